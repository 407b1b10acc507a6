// The engines against the C library's snprintf and swprintf, over tables of
// formats and values on which the C standard and this engine agree.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "printf_support.h"

namespace {

using printf_test::Guarded;
using printf_test::Result;
using printf_test::Widen;

constexpr size_t kSize = 8192;  // room for the longest long double in fixed point

template <typename... A>
void ExpectAsSnprintf(const char *fmt, A... args)
{
    char want[kSize];
    int n = snprintf(want, sizeof(want), fmt, args...);
    ASSERT_GE(n, 0) << fmt;
    ASSERT_LT(static_cast<size_t>(n), kSize) << fmt;
    Guarded<char, kSize> got;
    int r = sprintf_s(got.Data(), kSize, fmt, args...);
    EXPECT_EQ((Result<char>{r, got.Data()}), (Result<char>{n, want})) << "format \"" << fmt << "\"";
}

template <typename... A>
void ExpectAsSwprintf(const wchar_t *fmt, A... args)
{
    wchar_t want[kSize];
    int n = swprintf(want, kSize, fmt, args...);
    ASSERT_GE(n, 0);
    Guarded<wchar_t, kSize> got;
    int r = swprintf_s(got.Data(), kSize, fmt, args...);
    EXPECT_EQ((Result<wchar_t>{r, got.Data()}), (Result<wchar_t>{n, want}));
}

// The wide one on the widened copy of a narrow format.
template <typename... A>
void ExpectAsSwprintfWidened(const char *fmt, A... args)
{
    SCOPED_TRACE(std::string("wide format \"") + fmt + "\"");
    ExpectAsSwprintf(Widen(fmt).c_str(), args...);
}

// Both engines on one narrow format, the wide one on its widened copy.
template <typename... A>
void ExpectBoth(const char *fmt, A... args)
{
    ExpectAsSnprintf(fmt, args...);
    ExpectAsSwprintfWidened(fmt, args...);
}

// musl's wide formatter fails on %p and ignores the width of %lc, and its
// narrow one prints a null %p as "0" (the text is the C library's choice;
// the rules tests hold this engine's "(nil)"). Those cases are compared
// where the C library is glibc, which prints them as this engine does.
#if defined(__GLIBC__)
constexpr bool kCLibraryAgreesOnPointersAndWideWidths = true;
#else
constexpr bool kCLibraryAgreesOnPointersAndWideWidths = false;
#endif

const char *const kIntFormats[] = {
    "%d",     "%i",     "%u",    "%x",    "%X",      "%o",   "%5d",   "%-5d|", "%05d", "%+d",   "% d",  "%+5d",
    "%-+6d|", "% 05d",  "%.3d",  "%8.3d", "%-8.3d|", "%.0d", "%+.0d", "%#x",   "%#X",  "%#o",   "%#8x", "%#08x",
    "%-#8o|", "%08.3x", "%#.0o", "%#.0x", "%hd",     "%hhd", "%hu",   "%hhx",  "%hho", "%.10u", "%d%%",
};
const int kIntValues[] = {0, 1, -1, 7, -42, 255, 4096, 0x7FFF, 70000, INT_MAX, INT_MIN};

TEST(PrintfAsC, IntegersOfIntSize)
{
    for (const char *fmt : kIntFormats) {
        for (int v : kIntValues) {
            ExpectBoth(fmt, v);
        }
    }
}

const char *const kInt64Formats[] = {
    "%lld",  "%lli",  "%llu",    "%llx",    "%llX",  "%llo",  "%ld",          "%lu",
    "%lx",   "%jd",   "%ju",     "%zu",     "%zd",   "%td",   "%20lld",       "%-20llx|",
    "%#llx", "%#llo", "%.25lld", "%020lld", "%+lld", "% lld", "%-+25.20lld|",
};
const long long kInt64Values[] = {0, 1, -1, LLONG_MAX, LLONG_MIN, 1LL << 40, -(1LL << 33), 0xDEADBEEFCAFELL};

TEST(PrintfAsC, IntegersOf64Bits)
{
    for (const char *fmt : kInt64Formats) {
        for (long long v : kInt64Values) {
            ExpectBoth(fmt, v);
        }
    }
}

// Where a number gains a digit (each power of 8, 10 and 16, one either
// side) and at every size a cut can leave, the text written is the C
// library's: the digits are counted before they are written, so a miscount
// shows as a digit too many, too few or in the wrong place.
TEST(PrintfAsC, IntegersWhereTheyGainADigitCutAtEverySize)
{
    std::vector<long long> values;
    for (unsigned long long base : {8ULL, 10ULL, 16ULL}) {
        for (unsigned long long p = 1; p <= static_cast<unsigned long long>(LLONG_MAX) / base; p *= base) {
            for (long long v :
                 {static_cast<long long>(p) - 1, static_cast<long long>(p), static_cast<long long>(p) + 1}) {
                values.push_back(v);
                values.push_back(-v);
            }
        }
    }
    for (const char *fmt : {"%lld", "%llu", "%llx", "%#llo", "%+.3lld", "%12lld|"}) {
        for (long long v : values) {
            char full[64];
            const int n = snprintf(full, sizeof(full), fmt, v);
            ASSERT_GT(n, 0);
            for (size_t size = 1; size <= static_cast<size_t>(n) + 1; ++size) {
                char want[64];
                (void)snprintf(want, size, fmt, v);
                Guarded<char, 64> got;
                const int r = snprintf_truncated_s(got.Data(), size, fmt, v);
                const int cut = std::min(n, static_cast<int>(size) - 1);
                ASSERT_EQ((Result<char>{r, got.Data()}), (Result<char>{cut, want}))
                    << "format \"" << fmt << "\", value " << v << ", size " << size;
            }
        }
    }
}

TEST(PrintfAsC, StarWidthsAndPrecisions)
{
    const int widths[] = {0, 1, 6, -6, 30};
    const int precisions[] = {-1, 0, 3, 12};
    const int values[] = {0, 42, -42};
    for (int v : values) {
        for (int w : widths) {
            for (const char *fmt : {"%*d|", "%-*d|", "%0*d|", "%*x|", "%+*u|"}) {
                ExpectBoth(fmt, w, v);
            }
            for (int p : precisions) {
                ExpectBoth("%*.*d|", w, p, v);
                ExpectBoth("%0*.*x|", w, p, v);
            }
        }
        for (int p : precisions) {
            ExpectBoth("%.*d|", p, v);
            ExpectBoth("%08.*d|", p, v);
        }
    }
}

TEST(PrintfAsC, CharactersAndStrings)
{
    for (int c : {'a', 'Z', ' ', '%'}) {
        for (const char *fmt : {"%c", "%5c", "%-5c|", "%lc"}) {
            ExpectBoth(fmt, c);
        }
        ExpectAsSnprintf("%3lc", c);
        if (kCLibraryAgreesOnPointersAndWideWidths) {
            ExpectAsSwprintfWidened("%3lc", c);
        }
    }
    for (const char *s : {"", "a", "hello", "a string longer than ten"}) {
        for (const char *fmt : {"%s", "%10s", "%-10s|", "%.2s", "%10.2s", "%-10.3s|", "%.0s", "%.30s"}) {
            ExpectAsSnprintf(fmt, s);
        }
        for (int p : {-1, 0, 4}) {
            ExpectAsSnprintf("%.*s|", p, s);
            ExpectAsSnprintf("%*s|", p, s);
        }
        std::wstring ws = Widen(s);
        for (const char *fmt : {"%ls", "%12ls", "%-12ls|", "%.3ls", "%8.2ls"}) {
            ExpectBoth(fmt, ws.c_str());
        }
    }
}

TEST(PrintfAsC, Pointers)
{
    const uintptr_t values[] = {0, 1, 0x1234, 0xDEADBEEF0000, UINTPTR_MAX};
    for (uintptr_t v : values) {
        for (const char *fmt : {"%p", "%20p", "%-20p|", "[%p %p]"}) {
            void *const p = reinterpret_cast<void *>(v);
            if (v != 0 || kCLibraryAgreesOnPointersAndWideWidths) {
                ExpectAsSnprintf(fmt, p, p);
            }
            if (kCLibraryAgreesOnPointersAndWideWidths) {
                ExpectAsSwprintfWidened(fmt, p, p);
            }
        }
    }
    ExpectAsSnprintf("%020p", reinterpret_cast<void *>(0xABC));
    if (kCLibraryAgreesOnPointersAndWideWidths) {
        ExpectAsSwprintfWidened("%020p", reinterpret_cast<void *>(0xABC));
    }
}

const char *const kFloatFormats[] = {
    "%f",  "%e",  "%E",  "%g",    "%G",      "%F",    "%.0f",      "%.3e",    "%10.4f", "%-12.3g|",
    "%+f", "% e", "%#g", "%#.0f", "%012.3f", "%.15g", "%-+14.2E|", "%600.2f", "%.40f",
};
const double kDoubleValues[] = {
    0.0, -0.0, 1.0, -2.5, 3.14159265358979, 1e-300, 1.7976931348623157e308, INFINITY, -INFINITY, NAN, 123456789.125};

TEST(PrintfAsC, Doubles)
{
    for (const char *fmt : kFloatFormats) {
        for (double v : kDoubleValues) {
            ExpectBoth(fmt, v);
        }
    }
    for (int w : {-12, 0, 12}) {
        for (int p : {-1, 0, 3}) {
            ExpectBoth("%*.*f|", w, p, 2.75);
        }
    }
}

TEST(PrintfAsC, LongDoubles)
{
    const long double values[] = {0.0L, 1.5L, -1e300L, 1e4000L, 3.25e-4000L};
    for (const char *fmt : {"%Lf", "%Le", "%Lg", "%.20Lf", "%30.10Le", "%-+20.3LG|"}) {
        for (long double v : values) {
            ExpectBoth(fmt, v);
        }
    }
}

TEST(PrintfAsC, MixedArgumentsStayInStep)
{
    ExpectAsSnprintf("%s=%d (%5.2f) %llx %c %p %-4u|%Lg %hhd %ls", "key", -3, 2.5, 0xABCDEFULL, 'q',
                     reinterpret_cast<void *>(0x99), 17u, 1.25L, 300, L"w");
    if (kCLibraryAgreesOnPointersAndWideWidths) {
        ExpectAsSwprintf(L"%ls=%d (%5.2f) %llx %lc %p %-4u|%Lg %hhd", L"key", -3, 2.5, 0xABCDEFULL, L'q',
                         reinterpret_cast<void *>(0x99), 17u, 1.25L, 300);
    }
    ExpectAsSwprintf(L"%ls=%d (%5.2f) %llx %lc %#lx %-4u|%Lg %hhd", L"key", -3, 2.5, 0xABCDEFULL, L'q', 0x99UL, 17u,
                     1.25L, 300);
}

}  // namespace
