// Helpers shared by the bounded string routines: one template serves the
// narrow and the wide form, with the character type deciding the limits.
#ifndef ORVEX_NXGUARDC_STR_BOUND_H
#define ORVEX_NXGUARDC_STR_BOUND_H

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "orvex/util/nxguardc.h"

namespace nxguardc {

template <typename C>
struct StrLimit;
template <>
struct StrLimit<char> {
    static constexpr size_t kMax = MEM_MAX_LEN;
};
template <>
struct StrLimit<wchar_t> {
    static constexpr size_t kMax = WMEM_MAX_LEN;
};

template <typename C>
inline bool CapacityValid(size_t destMax)
{
    return destMax != 0 && destMax <= StrLimit<C>::kMax;
}

// Characters before the first terminator, at most `bound`.
inline size_t BoundedLen(const char *s, size_t bound)
{
    return strnlen(s, bound);
}
inline size_t BoundedLen(const wchar_t *s, size_t bound)
{
    return wcsnlen(s, bound);
}

template <typename C>
inline uintptr_t Addr(const C *p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// True when a copy of n characters plus the terminator from src to dest
// would touch shared characters (pointers known to differ).
template <typename C>
inline bool CopyOverlaps(const C *dest, const C *src, size_t n)
{
    const uintptr_t d = Addr(dest);
    const uintptr_t s = Addr(src);
    const uintptr_t span = n * sizeof(C);
    return (s < d && s + span >= d) || (d < s && d + span >= s);
}

// A string reset clears only the first character.
template <typename C>
inline errno_t Reset(C *dest, errno_t code)
{
    dest[0] = C(0);
    return code;
}

// What the argument checks below return when every check passed.
constexpr errno_t kArgsPass = -1;

// The first checks every copy and concatenation routine shares; returns
// kArgsPass when they all pass.
template <typename C>
inline errno_t CheckArgs(C *dest, size_t destMax, const C *src)
{
    if (!CapacityValid<C>(destMax)) {
        return ERR_RANGE;
    }
    if (dest == nullptr) {
        return ERR_INVAL;
    }
    if (src == nullptr) {
        return Reset(dest, ERR_INVAL_CLEARED);
    }
    return kArgsPass;
}

// CheckArgs plus the count checks of the counted routines: a count above
// the limit resets, and where zeroEnds a count of 0 leaves an empty string.
template <typename C>
inline errno_t CheckCountedArgs(C *dest, size_t destMax, const C *src, size_t count, bool zeroEnds)
{
    const errno_t early = CheckArgs(dest, destMax, src);
    if (early != kArgsPass) {
        return early;
    }
    if (count > StrLimit<C>::kMax) {
        return Reset(dest, ERR_RANGE_CLEARED);
    }
    if (zeroEnds && count == 0) {
        return Reset(dest, ERR_OK);
    }
    return kArgsPass;
}

}  // namespace nxguardc

#endif
