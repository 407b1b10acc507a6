// No character-array conversion writes outside the capacity it is given:
// every destination sits between guard bytes, over a table of capacities
// and input lengths, narrow and wide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan_harness.h"

namespace {

// Sweeps three conversions over capacities 1 to 9 and inputs of 1 to 10 characters, for both
// widths. RunGuarded builds the input and format, scans into a Guarded buffer through the matching
// Scan overload, then checks the guards first and the result second. Whether a scan should succeed
// is worked out from the input length and the terminator.
constexpr size_t kGuard = 16;

// For capacity 9 the frame has 41 elements: guards at 0 to 15 and 25 to 40, destination between
// them.
template <typename C> struct Guarded {
    explicit Guarded(size_t capacity) : frame(capacity + 2 * kGuard, C('G')) {}
    C *Dest()
    {
        return frame.data() + kGuard;
    }
    // Needs the capacity given to the constructor, since that locates the rear guard.
    bool GuardsIntact(size_t capacity) const
    {
        for (size_t i = 0; i < kGuard; ++i) {
            if (frame[i] != C('G') || frame[kGuard + capacity + i] != C('G')) {
                return false;
            }
        }
        return true;
    }
    std::vector<C> frame;
};

// The capacity travels through variadic arguments, so it must really be an unsigned when it gets
// there; the parameter type ensures that.
int Scan(const char *in, const char *f, char *d, unsigned cap)
{
    return sscanf_s(in, f, d, cap);
}
int Scan(const wchar_t *in, const wchar_t *f, wchar_t *d, unsigned cap)
{
    return swscanf_s(in, f, d, cap);
}

struct Field {
    const char *format;  // %c fields get the input length as width
    bool terminated;
};

template <typename C> void RunGuarded()
{
    const Field fields[] = {{"%s", true}, {"%[a-z]", true}, {"%c", false}};
    for (const Field &field : fields) {
        for (size_t cap = 1; cap <= 9; ++cap) {
            // Goes one past the largest capacity, so every capacity also meets input that does not
            // fit.
            for (size_t len = 1; len <= 10; ++len) {
                SCOPED_TRACE(std::string(field.format) + " cap " + std::to_string(cap) + " len " + std::to_string(len));
                const std::basic_string<C> input(len, C('k'));
                std::string fmt = field.format;
                if (!field.terminated) {
                    fmt = "%" + std::to_string(len) + "c";
                }
                const std::basic_string<C> format = scan_test::Widen<C>(fmt.c_str());
                Guarded<C> g(cap);
                const int rc = Scan(input.c_str(), format.c_str(), g.Dest(), static_cast<unsigned>(cap));
                EXPECT_TRUE(g.GuardsIntact(cap));
                // With capacity 4, "%s" fits 3 characters and fails on 4, while "%4c" fits because
                // it stores no terminator.
                const size_t need = len + (field.terminated ? 1 : 0);
                if (need <= cap) {
                    EXPECT_EQ(rc, 1);
                    // The length is given explicitly because a %c result has no terminator to stop
                    // at.
                    EXPECT_EQ(std::basic_string<C>(g.Dest(), len), input);
                    if (field.terminated) {
                        EXPECT_EQ(g.Dest()[len], C(0));
                    }
                } else {
                    // the character that found the array full ended the scan
                    EXPECT_EQ(rc, 0);
                    // Capacity starts at 1, so this element exists even in the smallest case.
                    EXPECT_EQ(g.Dest()[0], C(0));
                }
            }
        }
    }
}

TEST(ScanGuards, NarrowArraysStayWithinCapacity)
{
    RunGuarded<char>();
}

TEST(ScanGuards, WideArraysStayWithinCapacity)
{
    RunGuarded<wchar_t>();
}

} // namespace
