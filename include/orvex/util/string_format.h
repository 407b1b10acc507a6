/// @file
/// printf-style formatting into a std::string of any length.
#ifndef ORVEX_VXC_STRING_FORMAT_H
#define ORVEX_VXC_STRING_FORMAT_H

#include <cstdarg>
#include <string>

#include "orvex/util/logger.h"

namespace VXC {

/// Formatting through the bounded formatter (vsnprintf_s); any thread.
class ORVEX_EXPORT StringFormat {
public:
    /// The formatted text (up to a gigabyte), or an empty string when it
    /// cannot be formatted. `args` is not consumed.
    static std::string ToString(const std::string &fmt, va_list args);
};

}  // namespace VXC

#endif
