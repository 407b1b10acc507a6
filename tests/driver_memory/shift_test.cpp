// The fixed-point shift helpers against exact integer arithmetic, and the
// documented examples.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "orvex/util/ostra_malloc.h"

namespace {

// Checks RightSft, LeftSft and RightRndSft twice: against a table of fixed results, then over
// ranges of shift counts against references computed in a wider type. The values cluster around
// zero and at both ends of int, where rounding of negatives and overflow show up.
const int kValues[] = {0,         1,          -1,          2,           -2,      3,       -3,         4,
                       -4,        5,          -5,          6,           -6,      1000,    -1000,      12345678,
                       -12345678, 0x40000000, -0x40000000, INT_MAX - 1, INT_MAX, INT_MIN, INT_MIN + 1};

// Exact references: division truncates toward zero; the rounding shift
// rounds halves away from zero; the left shift keeps the low 32 bits.
int RefRightSft(int v, int s)
{
    // The divisor is 64-bit because 1 << 31 does not fit in int; INT_MIN with s = 31 gives -1.
    return static_cast<int>(static_cast<int64_t>(v) / (int64_t{1} << s));
}

long long RefRightSft64(long long v, int s)
{
    // At s = 63 the divisor 2^63 exceeds long long, hence 128 bits.
    return static_cast<long long>(static_cast<__int128>(v) / (static_cast<__int128>(1) << s));
}

int RefLeftSft(int v, int s)
{
    // The widest product, INT_MIN * 2^31 = -2^62, still fits in int64_t, so bits are lost only in
    // the cast to uint32_t: 3 with s = 31 leaves 0x80000000, INT_MIN.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v) * (int64_t{1} << s))));
}

int RefRightRndSft(int v, int s)
{
    // Widened before negating, since -INT_MIN overflows int.
    const int64_t magnitude = v < 0 ? -static_cast<int64_t>(v) : v;
    // Adds half the divisor: -6 with s = 2 gives (6 + 2) >> 2 = 2, then -2. Needs s >= 1.
    const int64_t rounded = (magnitude + (int64_t{1} << (s - 1))) >> s;
    return static_cast<int>(v < 0 ? -rounded : rounded);
}

TEST(ShiftTest, DocumentedExamples)
{
    struct Case {
        const char *what;
        long long got;
        long long want;
    } cases[] = {
        {"RightSft(-5, 1)", RightSft(-5, 1), -2},
        {"RightSft(-1, 1)", RightSft(-1, 1), 0},
        {"RightSft(INT_MIN, 1)", RightSft(INT_MIN, 1), -(1LL << 30)},
        {"LeftSft(-3, 2)", LeftSft(-3, 2), -12},
        {"LeftSft(1, 31)", LeftSft(1, 31), INT_MIN},
        {"RightRndSft(5, 1)", RightRndSft(5, 1), 3},
        {"RightRndSft(-5, 1)", RightRndSft(-5, 1), -3},
        {"RightRndSft(-4, 1)", RightRndSft(-4, 1), -2},
        {"RightRndSft(1, 1)", RightRndSft(1, 1), 1},
        {"RightRndSft(-6, 2)", RightRndSft(-6, 2), -2},
        {"RightSft(LLONG_MIN, 1)", RightSft(LLONG_MIN, 1), -(1LL << 62)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
}

TEST(ShiftTest, AgreeWithExactArithmeticOverTheValidShifts)
{
    for (int v : kValues) {
        for (int s = 0; s <= 31; ++s) {
            EXPECT_EQ(RightSft(v, s), RefRightSft(v, s)) << v << " >> " << s;
            EXPECT_EQ(LeftSft(v, s), RefLeftSft(v, s)) << v << " << " << s;
            // At s = 0 the rounding reference would shift by -1, which is undefined.
            if (s >= 1) {
                EXPECT_EQ(RightRndSft(v, s), RefRightRndSft(v, s)) << v << " >>r " << s;
            }
        }
    }
    // Passing long long selects the 64-bit RightSft; -5 tells truncation (-2 at s = 1) from
    // flooring (-3).
    const long long wide[] = {0, 1, -1, -5, 1LL << 40, -(1LL << 40) - 3, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1};
    for (long long v : wide) {
        for (int s = 0; s <= 63; ++s) {
            EXPECT_EQ(RightSft(v, s), RefRightSft64(v, s)) << v << " >> " << s;
        }
    }
}

}  // namespace
