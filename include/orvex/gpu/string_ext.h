/// @file
/// Byte-wise prefix and suffix tests (no case folding), as the runtime tells
/// a program source from a binary by its file name.
#ifndef ORVEX_STRING_EXT_H
#define ORVEX_STRING_EXT_H

#include <string>

#include "orvex/gpu/cl_api.h"

namespace VXC {

/// String tests; any thread.
class ORVEX_EXPORT StringExt {
public:
    /// True when `text` begins with `prefix` (always for an empty one).
    static bool StartsWith(const std::string &text, const std::string &prefix);
    /// True when `text` ends with `suffix` (always for an empty one).
    static bool EndsWith(const std::string &text, const std::string &suffix);
};

}  // namespace VXC

#endif
