/*
 * Holds the printer interfaces' destructors and a default timestamp that is empty.
 */
#include "orvex/util/log_printer.h"

namespace VXC {

ILogPrinter::~ILogPrinter() = default;

ITimingLogPrinter::~ITimingLogPrinter() = default;

std::string ITimingLogPrinter::NowToString()
{
    return std::string();
}

}  // namespace VXC
