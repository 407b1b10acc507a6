// Local wall-clock time as text.
#ifndef ORVEX_VXC_CHRONO_H
#define ORVEX_VXC_CHRONO_H

#include <string>

#include "orvex/util/logger.h"

namespace VXC {

class ORVEX_EXPORT Chrono {
public:
    // "YYYY-MM-DD hh:mm:ss.mmm", 23 characters, local time.
    static std::string NowToString();
};

}  // namespace VXC

#endif
