// The engines' own rules where they differ from the C library, as tables of
// calls and the results they must give.
#include <climits>
#include <cstdint>
#include <string>

#include "printf_support.h"

namespace {

using printf_test::Engine;
using printf_test::Result;
using printf_test::Utf8Locale;

// Checks the narrow and wide engines with tables whose rows hold a finished call beside the result
// it must give. The calls run while a table is being built, before ExpectCases compares anything,
// so a locale that rows depend on must be set before their table is defined. A result of 0 or more
// is the length written, -1 is a refused format, value or character with an empty text, and -2 is
// output cut to fit. kBig is the full size of the buffer inside Engine; smaller sizes are used to
// force a cut.
constexpr size_t kBig = 1024;

template <typename Ch>
struct CaseOf {
    const char *name;
    // Filled by the Engine call written in the row, so it already holds a copy of the text when
    // the row is compared.
    Result<Ch> got;
    Result<Ch> want;
};
using Case = CaseOf<char>;
using WideCase = CaseOf<wchar_t>;

// N is deduced from the array, so adding a row needs no other change. EXPECT_EQ lets the remaining
// rows run after a mismatch, and the name tells which one failed.
template <typename Ch, size_t N>
void ExpectCases(const CaseOf<Ch> (&cases)[N])
{
    for (const CaseOf<Ch> &c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
}

// Parts of a conversion must come in order, and a part out of place fails the whole call: "%h5d"
// has a digit after the size and "%.3-d" a flag after the precision. A flag after the width is
// accepted, so "%5-d|" gives "1    |". A percent is literal only straight after another percent.
// An error also discards text already written, as in "long text %q".
TEST(PrintfRules, ParserStatesAndFormatErrors)
{
    const Case cases[] = {
        {"ends after percent", Engine(kBig, "abc%"), {-1, ""}},
        {"ends inside a conversion", Engine(kBig, "%5.", 1), {-1, ""}},
        {"double percent", Engine(kBig, "a%%b"), {3, "a%b"}},
        {"percent after a flag", Engine(kBig, "%-%"), {-1, ""}},
        {"percent after a width", Engine(kBig, "%5%"), {-1, ""}},
        {"n is no conversion", Engine(kBig, "%n", nullptr), {-1, ""}},
        {"a is no conversion", Engine(kBig, "%a", 1.0), {-1, ""}},
        {"A is no conversion", Engine(kBig, "%A", 1.0), {-1, ""}},
        {"unknown letter", Engine(kBig, "%y"), {-1, ""}},
        {"digit after size", Engine(kBig, "%h5d", 1), {-1, ""}},
        {"star after width", Engine(kBig, "%5*d", 1, 2), {-1, ""}},
        {"star after precision digits", Engine(kBig, "%.5*d", 1, 2), {-1, ""}},
        {"second dot", Engine(kBig, "%.5.3d", 1), {-1, ""}},
        {"flag after precision", Engine(kBig, "%.3-d", 1), {-1, ""}},
        {"flag after width", Engine(kBig, "%5-d|", 1), {6, "1    |"}},
        {"N has no effect", Engine(kBig, "%Nd", 42), {2, "42"}},
        {"text after a conversion", Engine(kBig, "%dx%d", 1, 2), {3, "1x2"}},
        {"error after text keeps nothing", Engine(kBig, "long text %q"), {-1, ""}},
    };
    ExpectCases(cases);
}

// Literal values are accepted up to 214748369 but star values only up to 214748360, and one more
// is refused in either case. The limit holds for the size of a negative star width too; INT_MIN
// has no positive int counterpart and is refused. A negative star precision counts as not given,
// so "%05.*d" still pads with zeros, while the real precision in "%08.3d" turns the zero flag off.
TEST(PrintfRules, WidthAndPrecisionLimits)
{
    // A destination of 8 tells an accepted value (output too long, -2) from a refused one (-1).
    const Case cases[] = {
        {"largest literal width", Engine(8, "%214748369d", 1), {-2, "       "}},
        {"literal width too large", Engine(8, "%214748370d", 1), {-1, ""}},
        {"largest literal precision", Engine(8, "%.214748369d", 1), {-2, "0000000"}},
        {"literal precision too large", Engine(8, "%.214748370d", 1), {-1, ""}},
        {"largest star width", Engine(8, "%*d", 214748360, 1), {-2, "       "}},
        {"star width too large", Engine(8, "%*d", 214748361, 1), {-1, ""}},
        {"negative star width too large", Engine(8, "%*d", -214748361, 1), {-1, ""}},
        {"smallest int as width", Engine(8, "%*d", INT_MIN, 1), {-1, ""}},
        {"negative star width left-justifies", Engine(kBig, "%*d|", -4, 7), {5, "7   |"}},
        {"star precision too large", Engine(8, "%.*d", 214748361, 1), {-1, ""}},
        {"negative star precision is unset", Engine(kBig, "%05.*d", -1, 7), {5, "00007"}},
        {"digits after star width skipped", Engine(kBig, "%*5d", 3, 7), {3, "  7"}},
        {"digits after star precision skipped", Engine(kBig, "%.*5d", 3, 7), {3, "007"}},
        {"digits after star in floats skipped", Engine(kBig, "%*3.*9f", 8, 2, 1.5), {8, "    1.50"}},
        {"zero flag ignored with precision", Engine(kBig, "%08.3d", 7), {8, "     007"}},
        {"zero flag ignored when left-justified", Engine(kBig, "%-05d|", 7), {6, "7    |"}},
    };
    ExpectCases(cases);
}

TEST(PrintfRules, IntegerPrecisionIsCappedAt512Digits)
{
    EXPECT_EQ(Engine(kBig, "%.600d", 1), (Result<char>{512, std::string(511, '0') + "1"}));
    EXPECT_EQ(Engine(kBig, "%.600x", 0), (Result<char>{512, std::string(512, '0')}));
    // The sign is not part of the 512 digits: 1 + 512 makes 513, seven spaces fill the width of
    // 520, and the bar makes 521.
    EXPECT_EQ(Engine(kBig, "%-+520.600d|", 5), (Result<char>{521, "+" + std::string(511, '0') + "5" + "       |"}));
}

TEST(PrintfRules, SizeLetters)
{
    // The low 32 bits of this value are all zero, so a conversion that read only an int would
    // print 0.
    const long long big = 1LL << 40;
    const Case cases[] = {
        {"I64", Engine(kBig, "%I64d", big), {13, "1099511627776"}},
        {"I before d", Engine(kBig, "%Id", big), {13, "1099511627776"}},
        {"I before X", Engine(kBig, "%IX", 0xABCDEF0123ULL), {10, "ABCDEF0123"}},
        {"I32", Engine(kBig, "%I32d|%d", -5, 6), {4, "-5|6"}},
        {"I then q is text", Engine(kBig, "%Iq"), {2, "Iq"}},
        {"I then text after a width", Engine(kBig, "%5Iq %d", 3), {4, "Iq 3"}},
        {"I at the end", Engine(kBig, "x%I"), {2, "xI"}},
        {"I6 without 4 is text", Engine(kBig, "%I6d", 1), {3, "I6d"}},
        {"q is 64-bit", Engine(kBig, "%qd", -big), {14, "-1099511627776"}},
        {"L is 64-bit for integers", Engine(kBig, "%Lu", 1ULL << 63), {19, "9223372036854775808"}},
        {"Z is 64-bit", Engine(kBig, "%Zx", 0xFFFFFFFFFULL), {9, "fffffffff"}},
        {"w is a wide string", Engine(kBig, "%ws", L"wide"), {4, "wide"}},
        {"hh then l reads 64 bits", Engine(kBig, "%hhld", big), {13, "1099511627776"}},
    };
    ExpectCases(cases);
}

TEST(PrintfRules, NullPointersAndPadding)
{
    // The null texts follow different rules. "(null)" is cut by the precision before padding, so
    // "%5.3s" gives "(nu" after two spaces, while "(nil)" is padded with spaces even under the
    // zero flag. Pointers ignore the precision entirely, so "%08.2p" keeps its zeros, and the
    // width of 8 includes 0x. The last row returns 1 with an empty text because the character
    // written is itself a terminator.
    const Case cases[] = {
        {"null string", Engine(kBig, "%s", nullptr), {6, "(null)"}},
        {"null string width 5 precision 3", Engine(kBig, "%5.3s", nullptr), {5, "  (nu"}},
        {"null string short precision", Engine(kBig, "%.2s", nullptr), {2, "(n"}},
        {"null wide string", Engine(kBig, "%-8ls|", nullptr), {9, "(null)  |"}},
        {"null pointer", Engine(kBig, "%p", nullptr), {5, "(nil)"}},
        {"null pointer padded", Engine(kBig, "%-7p|%07p", nullptr, nullptr), {15, "(nil)  |  (nil)"}},
        {"pointer ignores precision", Engine(kBig, "%.10p", reinterpret_cast<void *>(0xAB)), {4, "0xab"}},
        {"pointer keeps zero flag with precision",
         Engine(kBig, "%08.2p", reinterpret_cast<void *>(0xAB)),
         {8, "0x0000ab"}},
        {"strings pad with spaces only", Engine(kBig, "%05s", "ab"), {5, "   ab"}},
        {"characters pad with spaces only", Engine(kBig, "%03c", 'x'), {3, "  x"}},
        {"alternate hex of zero", Engine(kBig, "%#x", 0), {1, "0"}},
        {"alternate octal of 8", Engine(kBig, "%#o", 8), {3, "010"}},
        {"alternate octal of zero", Engine(kBig, "%#.0o", 0), {1, "0"}},
        {"zero with precision 0", Engine(kBig, "[%.0d]", 0), {2, "[]"}},
        {"character zero is written", Engine(kBig, "%c", 0), {1, ""}},
    };
    ExpectCases(cases);
}

TEST(PrintfRules, FloatingConversionLimits)
{
    // These precisions lie below the parser's limit of 214748369, so they are no format error. The
    // conversion writes nothing, but the rest of the format still runs and later conversions get
    // their own arguments. The limit for long double is lower.
    const Case cases[] = {
        {"precision too large writes nothing", Engine(kBig, "a%.214748012fb", 1.0), {2, "ab"}},
        {"long double precision too large", Engine(kBig, "a%.214743389Lfb", 1.0L), {2, "ab"}},
        {"argument consumed anyway", Engine(kBig, "%.214748012f%d", 1.0, 5), {1, "5"}},
    };
    ExpectCases(cases);
}

TEST(PrintfRules, WideCharactersInTheNarrowEngine)
{
    // These rows run in the C locale, which cannot convert U+20AC; the failure also discards the
    // "ok" before it.
    const Case plain[] = {
        {"C is wide by default", Engine(kBig, "%C", static_cast<wint_t>(L'x')), {1, "x"}},
        {"hC is narrow", Engine(kBig, "%hC", 'y'), {1, "y"}},
        {"S is wide by default", Engine(kBig, "%S", L"abc"), {3, "abc"}},
        {"hS is narrow", Engine(kBig, "%hS", "abc"), {3, "abc"}},
        {"unconvertible wide character", Engine(kBig, "ok%lc", static_cast<wint_t>(0x20AC)), {-1, ""}},
        {"unconvertible wide string", Engine(kBig, "ok%ls", L"a\x20AC"), {-1, ""}},
    };
    ExpectCases(plain);

    // Has to stand after the plain rows and before the converted ones, since each table's calls
    // run where it is defined. Its destructor sets the C locale again, even when the assertion
    // below ends the test.
    Utf8Locale utf8;
    ASSERT_TRUE(utf8.Ok());
    // In "%6.2ls|" two wide characters become 1 + 3 = 4 bytes, two spaces fill the width of 6, and
    // the bar makes 7.
    const Case converted[] = {
        {"euro sign", Engine(kBig, "%lc", static_cast<wint_t>(0x20AC)), {3, "\xE2\x82\xAC"}},
        // The precision counts wide characters, the width output bytes.
        {"precision in characters", Engine(kBig, "%6.2ls|", L"h\x20ACllo"), {7, "  h\xE2\x82\xAC|"}},
        {"left-justified", Engine(kBig, "%-6ls|", L"\x20AC"), {7, "\xE2\x82\xAC   |"}},
    };
    ExpectCases(converted);
}

TEST(PrintfRules, WideEngine)
{
    // The defaults mirror the narrow engine: s and c take wide arguments, S and C narrow ones, and
    // h, l or w overrides that. Lengths count wide characters. The literal with 5 after \x20AC is
    // split because 5 would be read as another hex digit.
    const WideCase cases[] = {
        {"s is wide by default", Engine(kBig, L"%s|%5s", L"abc", L"de"), {9, L"abc|   de"}},
        {"hs is narrow", Engine(kBig, L"%hs", "abc"), {3, L"abc"}},
        {"S is narrow by default", Engine(kBig, L"%S", "abc"), {3, L"abc"}},
        {"lS is wide", Engine(kBig, L"%lS", L"abc"), {3, L"abc"}},
        {"c is wide by default", Engine(kBig, L"%c", static_cast<wint_t>(0x20AC)), {1, L"\x20AC"}},
        {"C is narrow by default", Engine(kBig, L"%C", 'q'), {1, L"q"}},
        {"wC is wide", Engine(kBig, L"%wC", static_cast<wint_t>(0x3A9)), {1, L"\x3A9"}},
        {"null string", Engine(kBig, L"%5.3s|%hs", nullptr, nullptr), {12, L"  (nu|(null)"}},
        {"null pointer", Engine(kBig, L"%p", nullptr), {5, L"(nil)"}},
        {"characters above 126 are text",
         Engine(kBig, L"\x20AC%d\x7F", 5),
         {3, L"\x20AC"
             L"5\x7F"}},
        {"floating point widened", Engine(kBig, L"%-8.2f|", 3.14159), {9, L"3.14    |"}},
        {"I then q is text", Engine(kBig, L"%Iq"), {2, L"Iq"}},
        {"n fails", Engine(kBig, L"ab%n", nullptr), {-1, L""}},
        {"precision cap", Engine(kBig, L"%.600d", 1), {512, std::wstring(511, L'0') + L"1"}},
        {"output too long", Engine(4, L"abcdef"), {-2, L"abc"}},
    };
    ExpectCases(cases);

    Utf8Locale utf8;
    ASSERT_TRUE(utf8.Ok());
    // Here the precision counts converted characters, not bytes: "%4.2hs|" takes the euro sign and
    // a, and two spaces and the bar make 5. A broken or cut sequence fails the call instead of
    // keeping the "a" before it.
    const WideCase converted[] = {
        {"narrow UTF-8 string",
         Engine(kBig, L"%4.2hs|",
                "\xE2\x82\xAC"
                "ab"),
         {5, L"  \x20AC"
             L"a|"}},
        {"invalid UTF-8", Engine(kBig, L"%hs", "a\xFF"), {-1, L""}},
        {"cut UTF-8 sequence", Engine(kBig, L"%hs", "a\xE2\x82"), {-1, L""}},
        {"lone lead byte as character", Engine(kBig, L"%hc", '\xE2'), {-1, L""}},
    };
    ExpectCases(converted);
}

}  // namespace
