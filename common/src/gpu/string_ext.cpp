// Byte-wise prefix and suffix tests of the runtime's file names.
#include "orvex/gpu/string_ext.h"

namespace VXC {

bool StringExt::StartsWith(const std::string &text, const std::string &prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StringExt::EndsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace VXC
