/// @file
/// Printer interfaces. The virtual slot order is fixed (the destructor, then
/// PrintStringLiteral, PrintString, then NowToString) because code outside the
/// library calls printers through these slots.
#ifndef ORVEX_VXC_LOG_PRINTER_H
#define ORVEX_VXC_LOG_PRINTER_H

#include <cstdarg>
#include <string>

#include "orvex/util/logger.h"

namespace VXC {

/// Where the logger's messages go. The logger calls its printer under its
/// lock, one message at a time; a printer on its own is not thread-safe.
class ORVEX_EXPORT ILogPrinter {
public:
    virtual ~ILogPrinter();
    /// Prints one message: `levelText` ("D ", "I ", ...), the caller's
    /// `tag`, and `fmt` formatted with `args`. A message that cannot be
    /// printed is dropped.
    virtual void PrintStringLiteral(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                                    va_list args) = 0;
    /// PrintStringLiteral with strings.
    virtual void PrintString(Logger::Level level, const std::string &levelText, const std::string &tag,
                             const std::string &fmt, va_list args) = 0;
};

/// A printer that may put a timestamp before each line; the base has none.
class ORVEX_EXPORT ITimingLogPrinter : public ILogPrinter {
public:
    ~ITimingLogPrinter() override;
    /// The text put before each line: empty here.
    virtual std::string NowToString();
};

}  // namespace VXC

#endif
