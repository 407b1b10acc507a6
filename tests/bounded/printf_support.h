// Helpers of the formatted-output tests: destinations with guard elements on
// both sides, and the engines' results captured as text.
#ifndef ORVEX_TEST_PRINTF_SUPPORT_H
#define ORVEX_TEST_PRINTF_SUPPORT_H

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <string>

#include "orvex/util/nxguardc.h"

namespace printf_test {

// A destination of N elements with guards around it; the guards must never change.
template <typename Ch, size_t N>
class Guarded {
public:
    static constexpr size_t kGuard = 8;
    static constexpr Ch kMark = static_cast<Ch>(0x7E);

    Guarded()
    {
        for (Ch &c : mem) {
            c = kMark;
        }
    }
    ~Guarded()
    {
        for (size_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(mem[i], kMark) << "guard before the destination written at " << i;
            EXPECT_EQ(mem[kGuard + N + i], kMark) << "guard after the destination written at " << i;
        }
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    Ch *Data() { return mem + kGuard; }

private:
    Ch mem[N + 2 * kGuard];
};

template <typename Ch>
struct Result {
    int ret;
    std::basic_string<Ch> text;  // the destination up to its first terminator
    bool operator==(const Result &o) const { return ret == o.ret && text == o.text; }
};

inline std::ostream &operator<<(std::ostream &os, const Result<char> &r)
{
    return os << r.ret << " \"" << r.text << "\"";
}

inline std::ostream &operator<<(std::ostream &os, const Result<wchar_t> &r)
{
    os << r.ret << " L\"";
    for (wchar_t c : r.text) {
        if (c >= 32 && c < 127) {
            os << static_cast<char>(c);
        } else {
            os << "\\x" << std::hex << static_cast<unsigned>(c) << std::dec;
        }
    }
    return os << "\"";
}

inline int EngineOf(char *dest, size_t size, const char *fmt, va_list ap)
{
    return GrdVsnprintfImpl(dest, size, fmt, ap);
}

inline int EngineOf(wchar_t *dest, size_t size, const wchar_t *fmt, va_list ap)
{
    return GrdVswprintfImpl(dest, size, fmt, ap);
}

// Calls a va_list routine with the arguments given after the format.
template <typename Ch>
int ViaList(int (*fn)(Ch *, size_t, const Ch *, va_list), Ch *dest, size_t size, const Ch *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = fn(dest, size, fmt, ap);
    va_end(ap);
    return r;
}

// The engine of the format's width on a destination of the given size (at most 1024).
template <typename Ch, typename... A>
Result<Ch> Engine(size_t size, const Ch *fmt, A... args)
{
    Guarded<Ch, 1024> dest;
    int r = ViaList<Ch>(EngineOf, dest.Data(), size, fmt, args...);
    return {r, dest.Data()};
}

inline std::wstring Widen(const char *s)
{
    return std::wstring(s, s + std::char_traits<char>::length(s));
}

// Switches the process to a UTF-8 locale for one scope.
class Utf8Locale {
public:
    Utf8Locale() : ok(std::setlocale(LC_ALL, "C.UTF-8") != nullptr) {}
    ~Utf8Locale() { std::setlocale(LC_ALL, "C"); }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;
    bool Ok() const { return ok; }

private:
    bool ok;
};

}  // namespace printf_test

#endif
