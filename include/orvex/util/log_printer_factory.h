/// @file
/// Builds the printers the logger can install, one overload per kind.
#ifndef ORVEX_VXC_LOG_PRINTER_FACTORY_H
#define ORVEX_VXC_LOG_PRINTER_FACTORY_H

#include <memory>
#include <string>

#include "orvex/util/log_printer.h"

namespace VXC {

/// Makes printers with a time prefix; each Create returns a printer the
/// caller owns, or an empty pointer when the allocation fails.
class ORVEX_EXPORT LogPrinterFactory {
public:
    /// The kinds of printer.
    enum Type : int {
        kSystem = 0,   ///< the system log
        kFile = 1,     ///< a file
        kConsole = 2,  ///< standard output
    };
    /// Selects a Create overload by kind.
    template <Type>
    struct Category {};

    /// A system-log printer.
    static std::unique_ptr<ILogPrinter> Create(Category<kSystem>);
    /// A printer into the file `path`, created or emptied.
    static std::unique_ptr<ILogPrinter> Create(Category<kFile>, const std::string &path);
    /// A printer to standard output.
    static std::unique_ptr<ILogPrinter> Create(Category<kConsole>);
};

}  // namespace VXC

#endif
