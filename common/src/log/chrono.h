// Local wall-clock time as text.
#ifndef VXC_CHRONO_H
#define VXC_CHRONO_H

#include <string>

#include "log/logger.h"

namespace VXC {

class VXC_EXPORT Chrono {
public:
    // "YYYY-MM-DD hh:mm:ss.mmm", 23 characters, local time.
    static std::string NowToString();
};

}  // namespace VXC

#endif
