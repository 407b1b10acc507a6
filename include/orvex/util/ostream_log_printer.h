// Printers of plain text lines:
//   <NowToString()><pid:6> <tid:6> <level text>REVodivaz.<tag>: <message>\n
// each flushed at once.
#ifndef ORVEX_VXC_OSTREAM_LOG_PRINTER_H
#define ORVEX_VXC_OSTREAM_LOG_PRINTER_H

#include <fstream>
#include <ostream>
#include <string>

#include "orvex/util/log_printer.h"

namespace VXC {

class ORVEX_EXPORT OStreamLogPrinter : public ITimingLogPrinter {
public:
    // The stream is not owned; it must outlive the printer.
    explicit OStreamLogPrinter(std::ostream *stream);
    ~OStreamLogPrinter() override;
    void PrintStringLiteral(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                            va_list args) override;
    void PrintString(Logger::Level level, const std::string &levelText, const std::string &tag, const std::string &fmt,
                     va_list args) override;

protected:
    std::ostream *stream;
};

class ORVEX_EXPORT ConsoleLogPrinter : public OStreamLogPrinter {
public:
    ConsoleLogPrinter();
    ~ConsoleLogPrinter() override;
};

// Opens path like fopen "wb" (created or emptied). When that fails the
// printer stays usable and writes nothing.
class ORVEX_EXPORT FileLogPrinter : public OStreamLogPrinter {
public:
    explicit FileLogPrinter(const std::string &path);
    ~FileLogPrinter() override;

private:
    std::ofstream file;
};

}  // namespace VXC

#endif
