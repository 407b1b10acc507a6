/*
 * Builds each printer inside a TimingLogPrinter and passes ownership to the caller as an
 * ILogPrinter; the Category argument only picks the overload. Allocation does not throw, so a
 * caller must be ready for a null pointer.
 */
#include "orvex/util/log_printer_factory.h"

#include <new>

#include "orvex/util/timing_log_printer.h"

namespace VXC {

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<kSystem>)
{
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<OhosLogPrinter>());
}

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<kFile>, const std::string &path)
{
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<FileLogPrinter>(path));
}

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<kConsole>)
{
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<ConsoleLogPrinter>());
}

}  // namespace VXC
