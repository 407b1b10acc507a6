/*
 * Adds a timestamp and a separating space to a printer type; the template bodies live here, so
 * another base printer needs its own instantiation below.
 */
#include "orvex/util/timing_log_printer.h"

#include "orvex/util/chrono.h"

namespace VXC {

template <typename T>
TimingLogPrinter<T>::~TimingLogPrinter() = default;

template <typename T>
std::string TimingLogPrinter<T>::NowToString()
{
    return Chrono::NowToString() + ' ';
}

template class TimingLogPrinter<OhosLogPrinter>;
template class TimingLogPrinter<ConsoleLogPrinter>;
template class TimingLogPrinter<FileLogPrinter>;

}  // namespace VXC
