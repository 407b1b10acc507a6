/// @file
/// Printers of plain text lines:
///
///     <NowToString()><pid:6> <tid:6> <level text>REVodivaz.<tag>: <message>\n
///
/// each flushed at once, with no length limit.
#ifndef ORVEX_VXC_OSTREAM_LOG_PRINTER_H
#define ORVEX_VXC_OSTREAM_LOG_PRINTER_H

#include <fstream>
#include <ostream>
#include <string>

#include "orvex/util/log_printer.h"

namespace VXC {

/// A printer of lines into a stream; nothing is written once the stream
/// has failed.
class ORVEX_EXPORT OStreamLogPrinter : public ITimingLogPrinter {
public:
    /// The stream is not owned; it must outlive the printer.
    explicit OStreamLogPrinter(std::ostream *stream);
    ~OStreamLogPrinter() override;
    /// Writes one line; null texts are dropped.
    void PrintStringLiteral(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                            va_list args) override;
    /// Writes one line.
    void PrintString(Logger::Level level, const std::string &levelText, const std::string &tag, const std::string &fmt,
                     va_list args) override;

protected:
    std::ostream *stream;  ///< not owned
};

/// A printer of lines to standard output.
class ORVEX_EXPORT ConsoleLogPrinter : public OStreamLogPrinter {
public:
    /// Writes to std::cout.
    ConsoleLogPrinter();
    ~ConsoleLogPrinter() override;
};

/// A printer of lines into a file it owns.
class ORVEX_EXPORT FileLogPrinter : public OStreamLogPrinter {
public:
    /// Opens path like fopen "wb" (created or emptied). When that fails the
    /// printer stays usable and writes nothing.
    explicit FileLogPrinter(const std::string &path);
    /// Closes the file.
    ~FileLogPrinter() override;

private:
    std::ofstream file;
};

}  // namespace VXC

#endif
