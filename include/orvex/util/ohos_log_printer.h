/// @file
/// Printer into the system log.
#ifndef ORVEX_VXC_OHOS_LOG_PRINTER_H
#define ORVEX_VXC_OHOS_LOG_PRINTER_H

#include "orvex/util/log_printer.h"

namespace VXC {

/// Printer into the system log (domain 0x2BA4, tag "REVodivaz." + tag), at
/// the message's level; the system log adds its own time.
class ORVEX_EXPORT OhosLogPrinter : public ITimingLogPrinter {
public:
    ~OhosLogPrinter() override;
    /// A message longer than 1023 characters is dropped whole, never cut.
    void PrintStringLiteral(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                            va_list args) override;
    /// As PrintStringLiteral.
    void PrintString(Logger::Level level, const std::string &levelText, const std::string &tag, const std::string &fmt,
                     va_list args) override;
};

}  // namespace VXC

#endif
