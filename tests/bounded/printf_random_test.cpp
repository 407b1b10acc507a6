// Random formats into destinations of every small size: the result is
// always in range, the text agrees with it, and nothing outside the
// destination changes (the sanitizer builds check the reads as well).
#include <random>
#include <string>

#include "printf_support.h"

namespace {

using printf_test::Guarded;

// Every argument is the same pointer to a text that is terminated both as a
// narrow and as a wide string, so any conversion of these letters may read
// it: integers, characters, strings, pointers and star values alike.
// Floating conversions are left out: a random star width would make each
// of them allocate and format hundreds of megabytes.
const wchar_t kText[] = L"ab";
const char kAlphabet[] = "%%%%%%-+ #0123456789..**hlLqjzZtwNI64cCsSdiouxXpnaA xyz";

std::string RandomFormat(std::mt19937 &rng)
{
    std::uniform_int_distribution<size_t> length(1, 16);
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string fmt;
    for (size_t n = length(rng); n > 0; --n) {
        fmt += kAlphabet[pick(rng)];
    }
    return fmt;
}

template <typename Ch>
void ExpectConsistent(const Ch *dest, size_t size, int r)
{
    ASSERT_GE(r, -2);
    ASSERT_LT(r, static_cast<int>(size));
    if (r >= 0) {
        EXPECT_EQ(dest[r], Ch(0));
    } else {
        EXPECT_EQ(dest[r == -1 ? 0 : size - 1], Ch(0));
    }
}

#define ORVEX_ARGS8 kText, kText, kText, kText, kText, kText, kText, kText
#define ORVEX_ARGS ORVEX_ARGS8, ORVEX_ARGS8, ORVEX_ARGS8, ORVEX_ARGS8, ORVEX_ARGS8, ORVEX_ARGS8

TEST(PrintfRandom, ResultsInRangeAndNothingWrittenOutside)
{
    std::mt19937 rng(20261222);
    constexpr size_t kMaxSize = 40;
    for (int round = 0; round < 20000; ++round) {
        std::string fmt = RandomFormat(rng);
        std::wstring wfmt(fmt.begin(), fmt.end());
        size_t size = static_cast<size_t>(round) % kMaxSize + 1;
        SCOPED_TRACE("format \"" + fmt + "\" size " + std::to_string(size));
        {
            Guarded<char, kMaxSize> dest;
            int r = printf_test::ViaList<char>(GrdVsnprintfImpl, dest.Data(), size, fmt.c_str(), ORVEX_ARGS);
            ExpectConsistent(dest.Data(), size, r);
        }
        {
            Guarded<wchar_t, kMaxSize> dest;
            int r = printf_test::ViaList<wchar_t>(GrdVswprintfImpl, dest.Data(), size, wfmt.c_str(), ORVEX_ARGS);
            ExpectConsistent(dest.Data(), size, r);
        }
    }
}

}  // namespace
