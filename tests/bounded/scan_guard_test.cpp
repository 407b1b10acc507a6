// No character-array conversion writes outside the capacity it is given:
// every destination sits between guard bytes, over a table of capacities
// and input lengths, narrow and wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scan_harness.h"

namespace {

constexpr size_t kGuard = 16;

template <typename C>
struct Guarded {
    explicit Guarded(size_t capacity) : frame(capacity + 2 * kGuard, C('G')) {}
    C *Dest() { return frame.data() + kGuard; }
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

template <typename C>
void RunGuarded()
{
    const Field fields[] = {{"%s", true}, {"%[a-z]", true}, {"%c", false}};
    for (const Field &field : fields) {
        for (size_t cap = 1; cap <= 9; ++cap) {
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
                const size_t need = len + (field.terminated ? 1 : 0);
                if (need <= cap) {
                    EXPECT_EQ(rc, 1);
                    EXPECT_EQ(std::basic_string<C>(g.Dest(), len), input);
                    if (field.terminated) {
                        EXPECT_EQ(g.Dest()[len], C(0));
                    }
                } else {
                    // the character that found the array full ended the scan
                    EXPECT_EQ(rc, 0);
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

}  // namespace

namespace {

// Random formats over random inputs (fixed seed): whatever the mix of
// fields, malformed pieces and capacities, the call returns -1 to the
// number of fields and nothing outside a destination's capacity changes.
struct Token {
    const char *text;
    char arg;          // 0 no argument, 'v' a value slot, 's' a character array
    size_t elemBytes;  // element size of an array destination in the narrow engine
};

const Token kTokens[] = {
    {"%d", 'v', 0},     {"%lld", 'v', 0},  {"%hhu", 'v', 0}, {"%x", 'v', 0},  {"%i", 'v', 0},  {"%lf", 'v', 0},
    {"%Lf", 'v', 0},    {"%n", 'v', 0},    {"%s", 's', 1},   {"%3s", 's', 1}, {"%c", 's', 1},  {"%4c", 's', 1},
    {"%[a-z]", 's', 1}, {"%[^ ]", 's', 1}, {"%[^", 's', 1},  {"%ls", 's', 4}, {"%lc", 's', 4}, {"%*s", 0, 0},
    {"%%", 0, 0},       {" ", 0, 0},       {",", 0, 0},      {"x", 0, 0},     {"%0d", 0, 0},   {"%99999999999d", 0, 0},
};

constexpr size_t kValueBytes = 16;  // no value field writes more

template <typename C>
void RunRandom(unsigned seed)
{
    std::srand(seed);
    const char alphabet[] = "ab -12x\t0\xc3\xa9\xff,[]%";
    for (int iter = 0; iter < 4000; ++iter) {
        std::string format;
        std::string arrays;
        size_t limits[scan_test::kSlots] = {kValueBytes, kValueBytes, kValueBytes};
        unsigned caps[scan_test::kSlots] = {0, 0, 0};
        int slot = 0;
        const int pieces = 1 + std::rand() % 5;
        for (int p = 0; p < pieces; ++p) {
            const Token &t = kTokens[std::rand() % (sizeof kTokens / sizeof kTokens[0])];
            if (t.arg != 0 && slot == scan_test::kSlots) {
                continue;
            }
            format += t.text;
            if (t.arg == 's') {
                // wide engine arrays hold wide characters unless marked h
                const size_t elem = sizeof(C) == 1 ? t.elemBytes : 4;
                caps[slot] = 1 + static_cast<unsigned>(std::rand()) % (scan_test::kSlotBytes / 4);
                limits[slot] = caps[slot] * elem;
            }
            if (t.arg != 0) {
                arrays += t.arg;
                ++slot;
            }
            // An open scanset takes in the text after it up to the next ']',
            // which would make the next tokens' slots other than the model
            // says: it stays the last piece.
            if (std::strcmp(t.text, "%[^") == 0) {
                break;
            }
        }
        std::string text;
        for (int n = std::rand() % 20; n > 0; --n) {
            text += alphabet[std::rand() % (sizeof alphabet - 1)];
        }
        SCOPED_TRACE(format + " <- \"" + text + "\"");
        const std::basic_string<C> f = scan_test::Widen<C>(format.c_str());
        const std::basic_string<C> in = scan_test::Widen<C>(text.c_str());
        scan_test::Slots slots;
        const int rc = scan_test::CallBoundedCaps<C>(in.c_str(), f.c_str(), arrays.c_str(), caps, slots);
        ASSERT_GE(rc, -1);
        ASSERT_LE(rc, slot);
        for (int i = 0; i < scan_test::kSlots; ++i) {
            for (size_t b = limits[i]; b < scan_test::kSlotBytes; ++b) {
                ASSERT_EQ(slots.bytes[i][b], scan_test::kFill) << "slot " << i << " byte " << b;
            }
        }
    }
}

TEST(ScanGuards, RandomFormatsNarrow)
{
    RunRandom<char>(12345);
}

TEST(ScanGuards, RandomFormatsWide)
{
    RunRandom<wchar_t>(54321);
}

}  // namespace
