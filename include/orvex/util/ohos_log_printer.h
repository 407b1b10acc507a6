// Printer into the system log (domain 0x2BA4, tag "REVodivaz." + tag).
#ifndef ORVEX_VXC_OHOS_LOG_PRINTER_H
#define ORVEX_VXC_OHOS_LOG_PRINTER_H

#include "orvex/util/log_printer.h"

namespace VXC {

class ORVEX_EXPORT OhosLogPrinter : public ITimingLogPrinter {
public:
    ~OhosLogPrinter() override;
    // A message longer than 1023 characters is dropped whole, never cut.
    void PrintStringLiteral(Logger::Level level, const char *levelText, const char *tag, const char *fmt,
                            va_list args) override;
    void PrintString(Logger::Level level, const std::string &levelText, const std::string &tag, const std::string &fmt,
                     va_list args) override;
};

}  // namespace VXC

#endif
