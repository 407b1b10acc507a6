// The scanners' own rules, where they differ from the C library or where
// it has no counterpart: the capacity argument, integer overflow results,
// full destinations, width limits, the count field, unfinished scan sets,
// refused strings and conversions between character widths.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvex/util/nxguardc.h"
#include "orvex/util/nxguardc_input.h"
#include "scan_harness.h"

namespace {

TEST(ScanRules, NullArgumentsGiveMinusOne)
{
    int v = 5;
    EXPECT_EQ(sscanf_s(nullptr, "%d", &v), -1);
    EXPECT_EQ(sscanf_s("1", nullptr), -1);
    EXPECT_EQ(swscanf_s(nullptr, L"%d", &v), -1);
    EXPECT_EQ(swscanf_s(L"1", nullptr), -1);
    EXPECT_EQ(fscanf_s(nullptr, "%d", &v), -1);
    EXPECT_EQ(fwscanf_s(nullptr, L"%d", &v), -1);
    EXPECT_EQ(scanf_s(nullptr), -1);
    EXPECT_EQ(wscanf_s(nullptr), -1);
    EXPECT_EQ(v, 5);
    va_list none{};  // not a pointer on aarch64; a null source is refused before it is read
    EXPECT_EQ(GrdInputS(nullptr, "%d", none), -2);
}

// Input that ends inside the first field gives -1 even when part of it was
// read (the C library reports 0 for a lone sign); once a conversion has
// been processed, even a suppressed one, the count stands.
TEST(ScanRules, EndOfInputResults)
{
    struct Row {
        const char *format;
        const char *input;
        int want;
    };
    const Row rows[] = {{"%d", "-", -1}, {"%d %d", "1 -", 1}, {"%d", " x", 0}, {"%*d%d", "5", 0}, {"%d%s", "5", 1}};
    for (const Row &r : rows) {
        int a = 0;
        int b = 0;
        char s[4];
        const int rc = std::string(r.format) == "%d%s" ? sscanf_s(r.input, r.format, &a, s, 4U)
                                                       : sscanf_s(r.input, r.format, &a, &b);
        EXPECT_EQ(rc, r.want) << r.format << " <- " << r.input;
    }
}

// An unsigned int takes the minus sign only up to a magnitude of 2^32;
// the C library negates every magnitude.
TEST(ScanRules, UnsignedIntMinusSignRule)
{
    struct Row {
        const char *input;
        unsigned want;
    };
    const Row rows[] = {
        {"-4294967296", 0U},
        {"-4294967297", 1U},
        {"-5000000000", static_cast<unsigned>(5000000000ULL & 0xFFFFFFFFULL)},
        {"-3", static_cast<unsigned>(-3)},
    };
    for (const Row &r : rows) {
        unsigned v = 7;
        ASSERT_EQ(sscanf_s(r.input, "%u", &v), 1) << r.input;
        EXPECT_EQ(v, r.want) << r.input;
    }
    // Pointers are 64-bit values read like %x.
    void *p = nullptr;
    ASSERT_EQ(sscanf_s("0x7fff1234", "%p", &p), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x7fff1234U);
}

// Each size code writes exactly its destination's bytes: "-1" stores all
// ones in them and leaves the rest of the slot alone.
TEST(ScanRules, SizeCodesWriteTheirWidth)
{
    struct Row {
        const char *format;
        size_t bytes;
    };
    const Row rows[] = {{"%hhd", 1}, {"%hd", 2}, {"%d", 4},    {"%I32d", 4}, {"%wd", 4},  {"%Nd", 4},
                        {"%Fd", 4},  {"%ld", 8}, {"%lld", 8},  {"%jd", 8},   {"%zd", 8},  {"%td", 8},
                        {"%qd", 8},  {"%Ld", 8}, {"%I64d", 8}, {"%Id", 8},   {"%hhn", 1}, {"%lln", 8}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.format);
        unsigned char slot[16];
        std::memset(slot, 0xA5, sizeof slot);
        // integers read "-1" (all ones); count fields store 1 after "%*c"
        const bool count = std::string(r.format).back() == 'n';
        const std::string format = count ? std::string("%*c") + r.format : r.format;
        ASSERT_EQ(sscanf_s(count ? "x" : "-1", format.c_str(), slot), count ? 0 : 1);
        for (size_t i = 0; i < sizeof slot; ++i) {
            const unsigned want = i >= r.bytes ? 0xA5 : (!count ? 0xFF : (i == 0 ? 1 : 0));
            EXPECT_EQ(slot[i], want) << i;
        }
    }
}

// What a slot holds after a call: its leading bytes as given, the rest
// left alone.
struct SlotHolds {
    int slot;
    std::string bytes;
};

std::string Int(int32_t v)
{
    return std::string(reinterpret_cast<const char *>(&v), sizeof v);
}

std::string Untouched(size_t n)
{
    return std::string(n, static_cast<char>(scan_test::kFill));
}

// Single sscanf_s calls on the scanner's own rules: a field that does not
// fit empties its destination (only the first element), is not counted and
// ends the scan, and what came before stays assigned; a capacity of 0 or
// past the limit ends the scan with the count so far; suppressed fields
// take no arguments; a digit is refused once the width exceeds 21474836,
// and a width of 0 ends the scan; a literal mismatch inside a conversion
// ("%%" and unknown conversion characters) fails the call where ordinary
// format characters only end it; a format that ends inside a scan set
// empties the destination; a reversed range stands for its ends and the
// minus sign.
TEST(ScanRules, SingleCallCases)
{
    using namespace std::string_literals;
    const struct {
        const char *what;
        const char *input;
        const char *format;
        const char *arrays;  // 's' where a slot is a character array
        unsigned caps[scan_test::kSlots];
        int result;
        std::vector<SlotHolds> holds;
    } cases[] = {
        {"a string that does not fit",
         "1 abcde 2",
         "%d %s %d",
         "-s",
         {0, 4, 0},
         1,
         {{0, Int(1)}, {1, "\0b"s}, {2, Untouched(4)}}},
        {"a string with no room for its terminator", "abcd", "%s", "s", {4, 0, 0}, 0, {{0, "\0"s}}},
        {"a string with its terminator", "abc", "%s", "s", {4, 0, 0}, 1, {{0, "abc\0"s}}},
        {"characters that do not fit", "xyz", "%3c", "s", {2, 0, 0}, 0, {{0, "\0"s}}},
        {"capacity 0", "1 abc", "%d %s", "-s", {0, 0, 0}, 1, {{0, Int(1)}, {1, Untouched(8)}}},
        {"capacity past the limit", "1 abc", "%d %s", "-s", {0, 0x80000000U, 0}, 1, {{1, Untouched(8)}}},
        {"a suppressed field", "abc 7", "%*s %d", "", {0, 0, 0}, 1, {{0, Int(7)}}},
        {"a width of 214748369", "5", "%214748369d", "", {0, 0, 0}, 1, {{0, Int(5)}}},
        {"a width of 2147483690", "6", "%2147483690d", "", {0, 0, 0}, -1, {{0, Untouched(4)}}},
        {"a width of 0", "1 2", "%d %0d", "", {0, 0, 0}, 1, {{0, Int(1)}, {1, Untouched(4)}}},
        {"%% against another character", "5x", "%d%%", "", {0, 0, 0}, -1, {}},
        {"an unknown conversion character matched", "5 y", "%d%y", "", {0, 0, 0}, 1, {}},
        {"an unknown conversion character not matched", "5 z", "%d%y", "", {0, 0, 0}, -1, {}},
        {"an ordinary format character not matched", "5x", "%dy", "", {0, 0, 0}, 1, {}},
        {"a format ending inside a scan set", "abc", "%[abc", "s", {8, 0, 0}, 0, {{0, "\0"s + Untouched(1)}}},
        {"a reversed range", "z-ab", "%[z-a]", "s", {8, 0, 0}, 1, {{0, "z-a\0"s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ": \"" << c.input << "\" with " << c.format);
        scan_test::Slots slots;
        EXPECT_EQ(scan_test::CallBoundedCaps<char>(c.input, c.format, c.arrays, c.caps, slots), c.result);
        for (const SlotHolds &h : c.holds) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(slots.At(h.slot)), h.bytes.size()), h.bytes)
                << "slot " << h.slot;
        }
    }
}

TEST(ScanRules, NullDestinationsAndWideCapacities)
{
    char buf[8] = "keep";
    int n = 0;
    // a null destination is an error
    EXPECT_EQ(sscanf_s("1 abc", "%d %s", &n, static_cast<char *>(nullptr), 8U), -1);
    EXPECT_EQ(sscanf_s("5", "%d", static_cast<int *>(nullptr)), -1);
    EXPECT_STREQ(buf, "keep");
    // wide capacities count elements
    wchar_t wbuf[4] = L"kep";
    EXPECT_EQ(swscanf_s(L"abc", L"%s", wbuf, 0x20000000U), 0);
    EXPECT_EQ(swscanf_s(L"abc", L"%s", wbuf, 0x1FFFFFFFU), 1);
    EXPECT_STREQ(wbuf, L"abc");
    // a wide string that does not fit, and a wide format ending inside a
    // scan set, empty the destination
    wchar_t wide[3] = L"zz";
    EXPECT_EQ(swscanf_s(L"abc", L"%s", wide, 3U), 0);
    EXPECT_EQ(wide[0], L'\0');
    wchar_t set[4] = L"zzz";
    EXPECT_EQ(swscanf_s(L"abc", L"%[a-", set, 4U), 0);
    EXPECT_EQ(set[0], L'\0');
}

// The count field skips whitespace first, like every field but c, C and
// scan sets (the C library's does not), and stores its count even at the
// end of input; it is never counted itself.
TEST(ScanRules, CountFieldIsStoredButNotCounted)
{
    struct Row {
        const char *input;
        int count;
    };
    const Row rows[] = {{"123", 3}, {"123  ", 5}, {"123 x", 4}, {"123x", 3}};
    for (const Row &r : rows) {
        int v = 0;
        int n = -1;
        EXPECT_EQ(sscanf_s(r.input, "%d%n", &v, &n), 1) << r.input;
        EXPECT_EQ(n, r.count) << r.input;
    }
    long long big = -1;
    short small = -1;
    EXPECT_EQ(sscanf_s("abc", "abc%lln%hn", &big, &small), 0);
    EXPECT_EQ(big, 3);
    EXPECT_EQ(small, 3);
}

// The floating conversions are e, E, f and g: "%G" is a literal 'G', so on
// "7" it fails before any field, and nothing is stored, neither a float nor
// the character of the %c that follows.
int ScanCapitalG(char *dest)
{
    return sscanf_s("7", "%G%c", dest, 1u);
}
int ScanCapitalG(wchar_t *dest)
{
    return swscanf_s(L"7", L"%G%c", dest, 1u);
}

template <typename C>
void ExpectCapitalGIsALiteral()
{
    constexpr size_t kGuard = 8;
    C frame[kGuard + 1 + kGuard];
    for (C &c : frame) {
        c = C('#');
    }
    EXPECT_EQ(ScanCapitalG(frame + kGuard), -1);
    for (size_t i = 0; i < sizeof(frame) / sizeof(frame[0]); ++i) {
        EXPECT_EQ(frame[i], C('#')) << "element " << i;
    }
}

TEST(ScanRules, CapitalGIsNotAFloatingConversion)
{
    ExpectCapitalGIsALiteral<char>();
    ExpectCapitalGIsALiteral<wchar_t>();
}

// Empty input: -1, and the first conversion's character array is emptied
// (only the first, and not when suppressed or not a character array).
TEST(ScanRules, EmptyStringClearsTheFirstDestination)
{
    struct Row {
        const char *format;
        bool cleared;
    };
    const Row rows[] = {{"%s", true},    {"%5c", true},    {"%[a-z]", true}, {"%%%s", true},         {"%*s", false},
                        {"%d%s", false}, {"%[a-z", false}, {"%ls", true},    {"%2147483690s", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.format);
        alignas(8) char buf[8] = "zzzzzzz";
        const std::string f(r.format);
        int rc;
        if (f == "%*s") {
            rc = sscanf_s("", r.format);
        } else if (f == "%d%s") {
            int v = 0;
            rc = sscanf_s("", r.format, &v, buf, 8U);
        } else {
            rc = sscanf_s("", r.format, buf, 2U);
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(buf[0] == '\0', r.cleared);
        EXPECT_EQ(buf[1], f == "%ls" ? '\0' : 'z');
    }
    wchar_t wbuf[4] = L"zzz";
    EXPECT_EQ(swscanf_s(L"", L"%s", wbuf, 4U), -1);
    EXPECT_EQ(wbuf[0], L'\0');
    EXPECT_EQ(wbuf[1], L'z');
}

void ClearWith(const char *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    GrdClearDestBuf(buffer, format, args);
    va_end(args);
}

// For a refused non-empty (over-long) string only s and S fields qualify.
TEST(ScanRules, ClearForRefusedLongInputTouchesOnlyStrings)
{
    char buf[4] = "zzz";
    ClearWith("x", "%c", buf, 4U);
    ClearWith("x", "%[a]", buf, 4U);
    EXPECT_STREQ(buf, "zzz");
    ClearWith("x", "%s", buf, 0U);
    EXPECT_STREQ(buf, "zzz");
    ClearWith("x", "%s", buf, 4U);
    EXPECT_EQ(buf[0], '\0');
}

// Floating text longer than the frame buffer moves to the heap.
TEST(ScanRules, LongFloatingTextIsConvertedWhole)
{
    const std::string text = "1" + std::string(2000, '0') + ".25e-2000";
    double v = 0;
    ASSERT_EQ(sscanf_s(text.c_str(), "%lf", &v), 1);
    EXPECT_EQ(v, std::strtod(text.c_str(), nullptr));
    EXPECT_DOUBLE_EQ(v, 1.0);
    const std::wstring wtext(text.begin(), text.end());
    float f = 0;
    ASSERT_EQ(swscanf_s(wtext.c_str(), L"%f", &f), 1);
    EXPECT_EQ(f, std::strtof(text.c_str(), nullptr));
}

// L on a floating conversion stores a double and nothing past it (it used
// to store a long double, two bytes beyond the caller's double).
TEST(ScanRules, LongSizeFloatStoresADoubleOnly)
{
    struct {
        double value;
        unsigned char after[8];
    } dest;
    const auto check = [&dest](int r) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(dest.value, std::strtod("0.1", nullptr));
        for (unsigned char b : dest.after) {
            EXPECT_EQ(b, 0xA5);
        }
    };
    std::memset(&dest, 0xA5, sizeof dest);
    check(sscanf_s("0.1", "%Lf", &dest.value));
    std::memset(&dest, 0xA5, sizeof dest);
    check(swscanf_s(L"0.1", L"%Lg", &dest.value));
}

class Utf8Locale : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
            GTEST_SKIP() << "no C.UTF-8 locale";
        }
    }
    void TearDown() override { std::setlocale(LC_ALL, old.c_str()); }
    std::string old;
};

// Narrow input into wide destinations decodes multibyte characters; what
// does not decode is stored as '?'.
TEST_F(Utf8Locale, NarrowInputIntoWideDestinations)
{
    struct Row {
        const char *input;
        const wchar_t *want;
    };
    const Row rows[] = {
        {"h\xc3\xa9llo", L"h\u00e9llo"},
        {"a\xff"
         "b",
         L"a?b"},
        {"\xc3(", L"?("},
        {"\xe2\x82", L"?"},
    };
    for (const Row &r : rows) {
        wchar_t buf[8] = L"zzzzzzz";
        ASSERT_EQ(sscanf_s(r.input, "%ls", buf, 8U), 1) << r.input;
        EXPECT_STREQ(buf, r.want);
    }
    wchar_t one[2] = L"z";
    ASSERT_EQ(sscanf_s("\xc3\xa9", "%C", one, 1U), 1);
    EXPECT_EQ(one[0], L'\u00e9');
    wchar_t two[2] = L"z";
    EXPECT_EQ(sscanf_s("ab", "%S", two, 2U), 0);  // 'b' finds the array full
    EXPECT_EQ(two[0], L'\0');
}

// Wide input into narrow destinations stores the multibyte form; one that
// does not fit empties the destination.
TEST_F(Utf8Locale, WideInputIntoNarrowDestinations)
{
    char buf[8] = "zzzzzzz";
    ASSERT_EQ(swscanf_s(L"h\u00e9", L"%hs", buf, 8U), 1);
    EXPECT_STREQ(buf, "h\xc3\xa9");
    ASSERT_EQ(swscanf_s(L"ab", L"%S", buf, 8U), 1);
    EXPECT_STREQ(buf, "ab");
    char tight[3] = "zz";
    EXPECT_EQ(swscanf_s(L"a\u00e9", L"%hs", tight, 3U), 0);
    EXPECT_EQ(tight[0], '\0');
    char c = 'z';
    ASSERT_EQ(swscanf_s(L"q", L"%C", &c, 1U), 1);
    EXPECT_EQ(c, 'q');
}

// In the C locale a wide character without a narrow form is skipped.
TEST(ScanRules, WideCharacterWithoutNarrowFormIsSkipped)
{
    char buf[8] = "zzzzzzz";
    ASSERT_EQ(swscanf_s(L"a\u00e9b", L"%hs", buf, 8U), 1);
    EXPECT_STREQ(buf, "ab");
}

// Wide scan sets cover characters up to U+FFFF; larger ones never match.
TEST(ScanRules, WideScanSetIgnoresCharactersAboveTheBitmap)
{
    wchar_t buf[8] = L"zzzzzzz";
    EXPECT_EQ(swscanf_s(L"\U0001F600x", L"%[^a]", buf, 8U), 0);
    EXPECT_STREQ(buf, L"zzzzzzz");
    ASSERT_EQ(swscanf_s(L"\uFFFF\u4E00x", L"%[\u4E00-\uFFFF]", buf, 8U), 1);
    EXPECT_STREQ(buf, L"\uFFFF\u4E00");
}

}  // namespace
