// printf-style formatting into a std::string of any length.
#ifndef ORVEX_VXC_STRING_FORMAT_H
#define ORVEX_VXC_STRING_FORMAT_H

#include <cstdarg>
#include <string>

#include "orvex/util/logger.h"

namespace VXC {

class ORVEX_EXPORT StringFormat {
public:
    // The formatted text, or an empty string when it cannot be formatted.
    static std::string ToString(const std::string &fmt, va_list args);
};

}  // namespace VXC

#endif
