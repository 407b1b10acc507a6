// Builds the printers the logger can install, one overload per kind.
#ifndef ORVEX_VXC_LOG_PRINTER_FACTORY_H
#define ORVEX_VXC_LOG_PRINTER_FACTORY_H

#include <memory>
#include <string>

#include "orvex/util/log_printer.h"

namespace VXC {

class ORVEX_EXPORT LogPrinterFactory {
public:
    enum Type : int {
        kSystem = 0,
        kFile = 1,
        kConsole = 2,
    };
    template <Type>
    struct Category {};

    // Each returns an empty pointer when the allocation fails.
    static std::unique_ptr<ILogPrinter> Create(Category<kSystem>);
    static std::unique_ptr<ILogPrinter> Create(Category<kFile>, const std::string &path);
    static std::unique_ptr<ILogPrinter> Create(Category<kConsole>);
};

}  // namespace VXC

#endif
