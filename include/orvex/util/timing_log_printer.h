/// @file
/// Adds the local-time prefix "YYYY-MM-DD hh:mm:ss.mmm " to a printer.
#ifndef ORVEX_VXC_TIMING_LOG_PRINTER_H
#define ORVEX_VXC_TIMING_LOG_PRINTER_H

#include <string>

#include "orvex/util/ohos_log_printer.h"
#include "orvex/util/ostream_log_printer.h"

namespace VXC {

/// Printer T with the local-time prefix before each line.
/// @tparam T OhosLogPrinter, ConsoleLogPrinter or FileLogPrinter, the
///         printers the library builds this for.
template <typename T>
class ORVEX_EXPORT TimingLogPrinter : public T {
public:
    using T::T;
    ~TimingLogPrinter() override;
    /// "YYYY-MM-DD hh:mm:ss.mmm ", local time.
    std::string NowToString() override;
};

/// @cond
// The library instantiates the printers it installs; nothing else is built.
extern template class TimingLogPrinter<OhosLogPrinter>;
extern template class TimingLogPrinter<ConsoleLogPrinter>;
extern template class TimingLogPrinter<FileLogPrinter>;
/// @endcond

}  // namespace VXC

#endif
