// strcpy_s, strncpy_s, their wide forms and the two argument testers.
#include "str_bound.h"

namespace nxguardc {
namespace {

// Strings of up to this many bytes, terminator included, are copied inline.
constexpr size_t kInlineCopyMax = 32;

void CopyShort(char *dest, const char *src, size_t n)
{
    const bool aligned = ((Addr(dest) | Addr(src)) & 7U) == 0;
    size_t i = 0;
    if (aligned) {
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, src + i, 8);
            std::memcpy(dest + i, &w, 8);
        }
    }
    for (; i < n; ++i) {
        dest[i] = src[i];
    }
}

template <typename C>
void CopyChars(C *dest, const C *src, size_t n)
{
    std::memcpy(dest, src, n * sizeof(C));
}

// Rows 4 to 7 of the copy contract; the first three have passed.
template <typename C>
errno_t CopyChecked(C *dest, size_t destMax, const C *src)
{
    const size_t len = BoundedLen(src, destMax);
    if (len == destMax) {
        return Reset(dest, ERR_RANGE_CLEARED);
    }
    if (dest == src) {
        return ERR_OK;
    }
    if (CopyOverlaps(dest, src, len)) {
        return Reset(dest, ERR_OVERLAP_CLEARED);
    }
    CopyChars(dest, src, len + 1);
    return ERR_OK;
}

template <typename C>
errno_t CopyString(C *dest, size_t destMax, const C *src)
{
    const errno_t early = CheckArgs(dest, destMax, src);
    return early != kArgsPass ? early : CopyChecked(dest, destMax, src);
}

// The counted copy. WriteOnSelf says whether a call with dest == src still
// writes the terminator at dest[L] (the narrow form does, so it can shorten
// the string; the wide form leaves it alone).
template <typename C, bool WriteOnSelf>
errno_t CopyCounted(C *dest, size_t destMax, const C *src, size_t count)
{
    const errno_t early = CheckCountedArgs(dest, destMax, src, count, true);
    if (early != kArgsPass) {
        return early;
    }
    size_t len;
    if (count < destMax) {
        len = BoundedLen(src, count);
    } else {
        len = BoundedLen(src, destMax);
        if (len == destMax) {
            return Reset(dest, ERR_RANGE_CLEARED);
        }
    }
    if (dest == src) {
        if (WriteOnSelf) {
            dest[len] = C(0);
        }
        return ERR_OK;
    }
    if (CopyOverlaps(dest, src, len)) {
        return Reset(dest, ERR_OVERLAP_CLEARED);
    }
    CopyChars(dest, src, len);
    dest[len] = C(0);
    return ERR_OK;
}

// Argument tests of the copy contract without the copy.
template <typename C>
errno_t TestCopy(C *dest, size_t destMax, const C *src)
{
    const errno_t early = CheckArgs(dest, destMax, src);
    if (early != kArgsPass) {
        return early;
    }
    return BoundedLen(src, destMax) == destMax ? Reset(dest, ERR_RANGE_CLEARED) : ERR_OK;
}

template <typename C>
errno_t TestCounted(C *dest, size_t destMax, const C *src, size_t count)
{
    const errno_t early = CheckCountedArgs(dest, destMax, src, count, true);
    if (early != kArgsPass) {
        return early;
    }
    return BoundedLen(src, count) >= destMax ? Reset(dest, ERR_RANGE_CLEARED) : ERR_OK;
}

// The checking path of strcpy_s, kept out of line so that the common case
// stays short.
__attribute__((noinline, cold)) errno_t CopyStringSlow(char *dest, size_t destMax, const char *src)
{
    return CopyString(dest, destMax, src);
}

}  // namespace
}  // namespace nxguardc

using namespace nxguardc;

errno_t strcpy_s(char *dest, size_t destMax, const char *src) noexcept
{
    // Common case in one run: valid arguments, distinct pointers, a string
    // that fits and does not overlap.
    if (__builtin_expect(CapacityValid<char>(destMax) && dest != nullptr && src != nullptr && dest != src, 1)) {
        const size_t len = strnlen(src, destMax);
        if (__builtin_expect(len < destMax && !CopyOverlaps(dest, src, len), 1)) {
            if (len < kInlineCopyMax) {
                CopyShort(dest, src, len + 1);
            } else {
                std::memcpy(dest, src, len + 1);
            }
            return ERR_OK;
        }
    }
    return CopyStringSlow(dest, destMax, src);
}

errno_t wcscpy_s(wchar_t *dest, size_t destMax, const wchar_t *src) noexcept
{
    return CopyString(dest, destMax, src);
}

errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count) noexcept
{
    return CopyCounted<char, true>(dest, destMax, src, count);
}

errno_t wcsncpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) noexcept
{
    return CopyCounted<wchar_t, false>(dest, destMax, src, count);
}

errno_t strcpy_error(char *dest, size_t destMax, const char *src) noexcept
{
    return TestCopy(dest, destMax, src);
}

errno_t strncpy_error(char *dest, size_t destMax, const char *src, size_t count) noexcept
{
    return TestCounted(dest, destMax, src, count);
}
