// The bounded scanners against the C library on the conversions where the
// two agree: one table of formats x inputs, run narrow (sscanf_s / sscanf)
// and wide (swscanf_s / swscanf). Results and every destination byte must
// be the same.
#include <gtest/gtest.h>

#include "scan_harness.h"

namespace {

using scan_test::Slots;

struct Case {
    const char *format;
    const char *input;
    const char *arrays;  // 's' where a slot is a character array
    // A number outside the range of intmax_t: C leaves the result undefined.
    // glibc gives the saturated value, as this engine does; musl does not,
    // and the rules tests hold the engine's results there.
    bool beyondIntmax = false;
};

const Case kCases[] = {
    // integers
    {"%d", "42", ""},
    {"%d", "-17", ""},
    {"%d", "+5", ""},
    {"%d", "  12abc", ""},
    {"%d", "abc", ""},
    {"%d", "   ", ""},
    {"%d", "2147483647", ""},
    {"%d", "-2147483648", ""},
    {"%d", "3000000000", ""},
    {"%d", "9223372036854775808", "", true},
    {"%d", "1234567890123456789012345", "", true},
    {"%d", "-1234567890123456789012345", "", true},
    {"%u", "4294967295", ""},
    {"%u", "-1", ""},
    {"%u", "99999999999999999999999", "", true},
    {"%hd", "70000", ""},
    {"%hu", "65537", ""},
    {"%hhd", "300", ""},
    {"%hhu", "-2", ""},
    {"%ld", "-123456789012", ""},
    {"%lld", "9223372036854775807", ""},
    {"%lld", "9223372036854775808", "", true},
    {"%lld", "-9223372036854775808", ""},
    {"%lld", "-9223372036854775809", "", true},
    {"%llu", "18446744073709551615", ""},
    {"%llu", "18446744073709551616", "", true},
    {"%llu", "-1", ""},
    {"%jd %zu %td", "-7 8 9", ""},
    {"%x", "ff", ""},
    {"%x", "0x1F", ""},
    {"%X", "FFFFFFFF", ""},
    {"%lx", "-0x10", ""},
    {"%o", "777", ""},
    {"%o", "789", ""},
    {"%i", "0x10", ""},
    {"%i", "010", ""},
    {"%i", "10", ""},
    {"%i", "-0x10", ""},
    {"%3d", "12345", ""},
    {"%2d%d", "12345", ""},
    {"%d,%d", "1920,1080", ""},
    {"%d %d", "1 2", ""},
    {"%d %d", "12", ""},
    {"%d-%d", "1+2", ""},
    {"x%d", "x", ""},
    {"x%d", "y5", ""},
    {"%d%%", "5%", ""},
    {"%d %n", "5   x", ""},
    {"%d%n", "5", ""},
    {"%*d %d", "5 6", ""},
    // floating point
    {"%f", "3.25", ""},
    {"%f", "-1.5e3", ""},
    {"%f", "1e-2", ""},
    {"%f", ".5", ""},
    {"%f", "5.", ""},
    {"%f", "abc", ""},
    {"%lf", "2.718281828459045", ""},
    {"%5f", "123.456", ""},
    {"%le", "1E10", ""},
    {"%lg", "0.1", ""},
    {"%lf%lf", "1.5-2.5", ""},
    // characters, strings, scan sets
    {"%s", "hello world", "s"},
    {"%s%s", "a b", "ss"},
    {"%5s", "abcdefgh", "s"},
    {"%s %d", "name 7", "s"},
    {"%c", "xyz", "s"},
    {"%3c", "abcdef", "s"},
    {"%c%c", "a b", "ss"},
    {" %c", "  z", "s"},
    {"%[a-z]", "abc123", "s"},
    {"%[^,],%d", "name,5", "s"},
    {"%[]a]", "]a]b", "s"},
    {"%[^]a]", "xy]a", "s"},
    {"%[a-]", "a-b", "s"},
    {"%[-a]", "-ab", "s"},
    {"%[^\n]", "line one\nx", "s"},
    {"%[0-9a-f]", "deadBEEF", "s"},
    {"%4[a-z]", "abcdefg", "s"},
    {"%[a-z]", "123", "s"},
    {"%*s%s", "a b", "s"},
    {"%*[a-z]%d", "abc42", ""},
    {"%s %c", "ab", "ss"},
};

template <typename C>
struct Lib;
template <>
struct Lib<char> {
    template <typename... A>
    static int Ours(const char *in, const char *f, A... a)
    {
        return sscanf_s(in, f, a...);
    }
    template <typename... A>
    static int Theirs(const char *in, const char *f, A... a)
    {
        return std::sscanf(in, f, a...);
    }
};
template <>
struct Lib<wchar_t> {
    template <typename... A>
    static int Ours(const wchar_t *in, const wchar_t *f, A... a)
    {
        return swscanf_s(in, f, a...);
    }
    template <typename... A>
    static int Theirs(const wchar_t *in, const wchar_t *f, A... a)
    {
        return std::swscanf(in, f, a...);
    }
};

// In the C library's wide scanners c, s and [ store narrow characters
// unless marked l; ours store wide ones either way. The wide table marks
// them so that both store wide characters.
std::string MarkWide(const std::string &f)
{
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        out += f[i];
        if (f[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && (f[j] == '*' || (f[j] >= '0' && f[j] <= '9'))) {
            ++j;
        }
        if (j < f.size() && (f[j] == 's' || f[j] == 'c' || f[j] == '[')) {
            out += f.substr(i + 1, j - i - 1) + "l";
            i = j - 1;
        }
    }
    return out;
}

template <typename C>
void Compare(const Case &c)
{
#if !defined(__GLIBC__)
    if (c.beyondIntmax) {
        return;
    }
#endif
    const std::string narrowFormat = sizeof(C) == 1 ? c.format : MarkWide(c.format);
    SCOPED_TRACE(narrowFormat + " <- \"" + c.input + "\"");
    const std::basic_string<C> format = scan_test::Widen<C>(narrowFormat.c_str());
    const std::basic_string<C> input = scan_test::Widen<C>(c.input);
    Slots mine;
    Slots theirs;
    const int ours =
        scan_test::CallBounded<C>([](const C *in, const C *f, auto... a) { return Lib<C>::Ours(in, f, a...); },
                                  input.c_str(), format.c_str(), c.arrays, mine);
    const int lib = Lib<C>::Theirs(input.c_str(), format.c_str(), theirs.At(0), theirs.At(1), theirs.At(2));
    EXPECT_EQ(ours, lib);
    for (int i = 0; i < scan_test::kSlots; ++i) {
        EXPECT_EQ(0, std::memcmp(mine.bytes[i], theirs.bytes[i], scan_test::kSlotBytes)) << "slot " << i;
    }
}

TEST(ScanAgainstCLibrary, NarrowTable)
{
    for (const Case &c : kCases) {
        Compare<char>(c);
    }
}

TEST(ScanAgainstCLibrary, WideTable)
{
    for (const Case &c : kCases) {
        Compare<wchar_t>(c);
    }
}

}  // namespace
