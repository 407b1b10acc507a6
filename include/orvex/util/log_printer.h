// Printer interfaces. The virtual slot order is fixed (the destructor, then
// PrintStringLiteral, PrintString, then NowToString) because code outside the
// library calls printers through these slots.
#ifndef ORVEX_VXC_LOG_PRINTER_H
#define ORVEX_VXC_LOG_PRINTER_H

#include <cstdarg>
#include <string>

#include "orvex/util/logger.h"

namespace VXC {

class ORVEX_EXPORT ILogPrinter {
public:
    virtual ~ILogPrinter();
    virtual void PrintStringLiteral(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                                    va_list args) = 0;
    virtual void PrintString(Logger::Level level, const std::string &levelText, const std::string &tag,
                             const std::string &fmt, va_list args) = 0;
};

// A printer that may put a timestamp before each line; the base has none.
class ORVEX_EXPORT ITimingLogPrinter : public ILogPrinter {
public:
    ~ITimingLogPrinter() override;
    virtual std::string NowToString();
};

}  // namespace VXC

#endif
