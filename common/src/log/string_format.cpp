#include "orvex/util/string_format.h"

#include <cstring>
#include <memory>
#include <new>

#include "orvex/util/nxguardc.h"

namespace VXC {
namespace {

constexpr size_t kFirstSize = 1024;
constexpr size_t kLastSize = size_t{1} << 30;

// Formats into a zeroed array of size bytes; null when the text needs more
// room or the allocation fails. *retry tells whether a larger array can help.
std::unique_ptr<char[]> FormatInto(size_t size, const char *fmt, va_list args, bool *retry)
{
    *retry = false;
    std::unique_ptr<char[]> array(new (std::nothrow) char[size]());
    if (array == nullptr) {
        return nullptr;
    }
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf_s(array.get(), size, size - 1, fmt, copy);
    va_end(copy);
    if (n >= 0) {
        return array;
    }
    // A refused format leaves the array empty; so does a text that starts
    // with a NUL character. Either way the answer is the empty string, and
    // growing (up to a gigabyte) cannot change it.
    *retry = array[0] != '\0';
    return nullptr;
}

}  // namespace

std::string StringFormat::ToString(const std::string &fmt, va_list args)
{
    for (size_t size = kFirstSize; size <= kLastSize; size *= 2) {
        bool retry = false;
        std::unique_ptr<char[]> array = FormatInto(size, fmt.c_str(), args, &retry);
        if (array != nullptr) {
            return std::string(array.get());
        }
        if (!retry) {
            break;
        }
    }
    return std::string();
}

}  // namespace VXC
