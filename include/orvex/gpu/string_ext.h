// Byte-wise prefix and suffix tests (no case folding).
#ifndef ORVEX_STRING_EXT_H
#define ORVEX_STRING_EXT_H

#include <string>

#include "orvex/gpu/cl_api.h"

namespace VXC {

class ORVEX_EXPORT StringExt {
public:
    static bool StartsWith(const std::string &text, const std::string &prefix);
    static bool EndsWith(const std::string &text, const std::string &suffix);
};

}  // namespace VXC

#endif
