// Calls the bounded scanners and the C library's on the same format with
// up to three destination slots, so tests can compare what each stores.
#ifndef ORVEX_TEST_SCAN_HARNESS_H
#define ORVEX_TEST_SCAN_HARNESS_H

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "orvex/util/nxguardc.h"

namespace scan_test {

constexpr size_t kSlotBytes = 64;
constexpr int kSlots = 3;
constexpr unsigned char kFill = 0xA5;

// Destination slots, pre-filled so that every byte written shows.
struct Slots {
    alignas(16) unsigned char bytes[kSlots][kSlotBytes];
    Slots() { std::memset(bytes, kFill, sizeof bytes); }
    void *At(int i) { return bytes[i]; }
};

// `arrays` names the slots that are character arrays ('s' in the mask
// string at their position): the bounded scanners get a capacity after
// those, in elements of `elem` bytes.
inline bool IsArray(const char *arrays, int i)
{
    return std::strlen(arrays) > static_cast<size_t>(i) && arrays[i] == 's';
}

// Calls fn(input, format, slot pointers...) with each array slot's
// capacity (in elements) after its pointer.
template <typename C, typename Fn>
int CallWithCaps(Fn fn, const C *input, const C *format, const char *arrays, const unsigned caps[kSlots], Slots &s)
{
    const int mask = (IsArray(arrays, 0) ? 1 : 0) | (IsArray(arrays, 1) ? 2 : 0) | (IsArray(arrays, 2) ? 4 : 0);
    void *a = s.At(0);
    void *b = s.At(1);
    void *c = s.At(2);
    const unsigned x = caps[0];
    const unsigned y = caps[1];
    const unsigned z = caps[2];
    switch (mask) {
        case 0:
            return fn(input, format, a, b, c);
        case 1:
            return fn(input, format, a, x, b, c);
        case 2:
            return fn(input, format, a, b, y, c);
        case 3:
            return fn(input, format, a, x, b, y, c);
        case 4:
            return fn(input, format, a, b, c, z);
        case 5:
            return fn(input, format, a, x, b, c, z);
        case 6:
            return fn(input, format, a, b, y, c, z);
        default:
            return fn(input, format, a, x, b, y, c, z);
    }
}

// Every array slot gets its whole size as capacity.
template <typename C, typename Fn>
int CallBounded(Fn fn, const C *input, const C *format, const char *arrays, Slots &s)
{
    const unsigned cap = kSlotBytes / sizeof(C);
    const unsigned caps[kSlots] = {cap, cap, cap};
    return CallWithCaps<C>(fn, input, format, arrays, caps, s);
}

inline int BoundedScan(const char *in, const char *f, ...)
{
    va_list args;
    va_start(args, f);
    const int r = vsscanf_s(in, f, args);
    va_end(args);
    return r;
}
inline int BoundedScan(const wchar_t *in, const wchar_t *f, ...)
{
    va_list args;
    va_start(args, f);
    const int r = vswscanf_s(in, f, args);
    va_end(args);
    return r;
}

// The bounded scanner of C's width with the given capacities.
template <typename C>
int CallBoundedCaps(const C *input, const C *format, const char *arrays, const unsigned caps[kSlots], Slots &s)
{
    return CallWithCaps<C>([](const C *in, const C *f, auto... a) { return BoundedScan(in, f, a...); }, input, format,
                           arrays, caps, s);
}

template <typename C>
std::basic_string<C> Widen(const char *s)
{
    return std::basic_string<C>(s, s + std::strlen(s));
}

}  // namespace scan_test

#endif
