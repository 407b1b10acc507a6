/// @file
/// Local wall-clock time as text.
#ifndef ORVEX_VXC_CHRONO_H
#define ORVEX_VXC_CHRONO_H

#include <string>

#include "orvex/util/logger.h"

namespace VXC {

/// The clock of the printers' time prefix; any thread.
class ORVEX_EXPORT Chrono {
public:
    /// "YYYY-MM-DD hh:mm:ss.mmm", 23 characters, local time.
    static std::string NowToString();
};

}  // namespace VXC

#endif
