// strcat_s, strncat_s and their wide forms.
#include "str_bound.h"

namespace nxguardc {
namespace {

// Appends srcLen characters of src to dest, whose first destLen characters
// are its current string; decides overlap and fit first.
template <typename C>
errno_t Append(C *dest, size_t destMax, const C *src, size_t destLen, size_t srcLen)
{
    const uintptr_t d = Addr(dest);
    const uintptr_t s = Addr(src);
    // BoundedLen stops at destMax, so equality means no terminator was found within the capacity.
    const bool unterminated = destLen == destMax;
    // The bounds are inclusive to cover the terminator: with destLen 3 and srcLen 2, src at dest +
    // 5 overlaps, at dest + 6 it does not.
    if ((d < s && s <= d + (destLen + srcLen) * sizeof(C)) || (s < d && d <= s + srcLen * sizeof(C))) {
        const bool pastEnd = s >= d + destLen * sizeof(C);
        return Reset(dest, unterminated && pastEnd ? ERR_INVAL_CLEARED : ERR_OVERLAP_CLEARED);
    }
    // Equal pointers pass both strict comparisons above, so they are refused here. Using >= keeps
    // room for the terminator: with destMax 8 and destLen 5, srcLen 2 fits and 3 does not.
    if (dest == src || destLen + srcLen >= destMax) {
        return Reset(dest, unterminated ? ERR_INVAL_CLEARED : ERR_RANGE_CLEARED);
    }
    std::memcpy(dest + destLen, src, srcLen * sizeof(C));
    dest[destLen + srcLen] = C(0);
    return ERR_OK;
}

template <typename C>
errno_t Concat(C *dest, size_t destMax, const C *src)
{
    const errno_t early = CheckArgs(dest, destMax, src);
    if (early != kArgsPass) {
        return early;
    }
    const size_t destLen = BoundedLen(dest, destMax);
    // Bounding src by the remaining room limits the read, yet a longer source still fails: 5 used
    // of 8 gives srcLen 3, and 5 + 3 reaches destMax.
    return Append(dest, destMax, src, destLen, BoundedLen(src, destMax - destLen));
}

template <typename C>
errno_t ConcatCounted(C *dest, size_t destMax, const C *src, size_t count)
{
    const errno_t early = CheckCountedArgs(dest, destMax, src, count, false);
    if (early != kArgsPass) {
        return early;
    }
    // A count of 0 goes on to Append, so a terminated dest keeps its text and an unterminated one
    // is still reset.
    return Append(dest, destMax, src, BoundedLen(dest, destMax), BoundedLen(src, count));
}

}  // namespace
}  // namespace nxguardc

using namespace nxguardc;

errno_t strcat_s(char *dest, size_t destMax, const char *src) noexcept
{
    return Concat(dest, destMax, src);
}

errno_t wcscat_s(wchar_t *dest, size_t destMax, const wchar_t *src) noexcept
{
    return Concat(dest, destMax, src);
}

errno_t strncat_s(char *dest, size_t destMax, const char *src, size_t count) noexcept
{
    return ConcatCounted(dest, destMax, src, count);
}

errno_t wcsncat_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) noexcept
{
    return ConcatCounted(dest, destMax, src, count);
}
