// The entry points' argument checks and their capacity and truncation rules.
#include <string>

#include "printf_support.h"

namespace {

using printf_test::Guarded;
using printf_test::Result;
using printf_test::ViaList;

// Runs the six narrow entry points through tables of calls and compares the return value and the
// text with what each row expects. Call hides their different parameter lists, so one loop serves
// all six; the engine and the wide entry points get tests of their own. Destinations are Guarded
// buffers that start filled with a mark: the guards catch writes outside, and a mark still in
// element 0 tells an untouched destination from one that was reset.
constexpr size_t kCap = 64;
// Largest count the snprintf forms accept, INT_MAX - 1 for a 32-bit int; one more is refused.
constexpr size_t kMaxCount = 0x7FFFFFFE;
constexpr char kMark = Guarded<char, kCap>::kMark;

enum class Entry { kSprintf, kVsprintf, kSnprintf, kVsnprintf, kTruncated, kVtruncated };

const Entry kEntries[] = {Entry::kSprintf,   Entry::kVsprintf,  Entry::kSnprintf,
                          Entry::kVsnprintf, Entry::kTruncated, Entry::kVtruncated};

const char *NameOf(Entry e)
{
    // Indexed by the enumerator's value, so the names must stay in the order of Entry.
    static const char *const kNames[] = {"sprintf_s",   "vsprintf_s",           "snprintf_s",
                                         "vsnprintf_s", "snprintf_truncated_s", "vsnprintf_truncated_s"};
    return kNames[static_cast<int>(e)];
}

// Takes only the va_list forms. Anything that is neither kVsprintf nor kVsnprintf goes to the
// truncating one, so a new va_list form needs its own case here.
int CallV(Entry e, char *dest, size_t destMax, size_t count, const char *fmt, va_list ap)
{
    switch (e) {
        case Entry::kVsprintf:
            return vsprintf_s(dest, destMax, fmt, ap);
        case Entry::kVsnprintf:
            return vsnprintf_s(dest, destMax, count, fmt, ap);
        default:
            return vsnprintf_truncated_s(dest, destMax, fmt, ap);
    }
}

// Calls an entry point; count is used only by the snprintf forms.
int Call(Entry e, char *dest, size_t destMax, size_t count, const char *fmt, const char *arg)
{
    switch (e) {
        case Entry::kSprintf:
            return sprintf_s(dest, destMax, fmt, arg);
        case Entry::kSnprintf:
            return snprintf_s(dest, destMax, count, fmt, arg);
        case Entry::kTruncated:
            return snprintf_truncated_s(dest, destMax, fmt, arg);
        default: {
            // A va_list can only be made inside a variadic function, so this lambda turns the
            // single argument into one. It captures nothing and gets all it needs as parameters;
            // va_start needs f to be the last named one.
            auto viaList = [](Entry v, char *d, size_t m, size_t c, const char *f, ...) {
                va_list ap;
                va_start(ap, f);
                int r = CallV(v, d, m, c, f, ap);
                va_end(ap);
                return r;
            };
            return viaList(e, dest, destMax, count, fmt, arg);
        }
    }
}

bool Counted(Entry e)
{
    return e == Entry::kSnprintf || e == Entry::kVsnprintf;
}
bool Truncating(Entry e)
{
    return e == Entry::kTruncated || e == Entry::kVtruncated;
}

struct FitRow {
    const char *name;
    bool counted;  // rows for the snprintf forms; the others apply to the remaining four
    size_t destMax;
    size_t count;
    const char *fmt;
    Result<char> want;
    // Left empty in the counted rows, where it is never read, because no entry is both counted and
    // truncating.
    Result<char> wantTruncating;  // for snprintf_truncated_s where it differs
};

// Capacity includes the terminator: "abcd" needs 5, so at 4 the plain forms return -1 with an
// empty text, while the truncating ones return 3 and keep "abc". For the snprintf forms it matters
// which limit is hit first. Count 3 in a capacity of 10 cuts "abcdef" to "abc" and keeps it
// despite the -1; count 10 in a capacity of 4 overruns the destination, which is emptied. In
// "abcd%" the cut at 3 comes before the bad percent, so "abc" stays.
const FitRow kFitRows[] = {
    {"fits", false, 8, 0, "abc", {3, "abc"}, {3, "abc"}},
    {"fills the capacity", false, 4, 0, "abc", {3, "abc"}, {3, "abc"}},
    {"one too long", false, 4, 0, "abcd", {-1, ""}, {3, "abc"}},
    {"much too long", false, 4, 0, "abcdef%s", {-1, ""}, {3, "abc"}},
    {"format error", false, 8, 0, "ab%", {-1, ""}, {-1, ""}},
    {"fits the count", true, 10, 5, "abc", {3, "abc"}, {}},
    {"exactly the count", true, 10, 3, "abc", {3, "abc"}, {}},
    {"longer than the count keeps the cut", true, 10, 3, "abcdef", {-1, "abc"}, {}},
    {"count zero", true, 4, 0, "abc", {-1, ""}, {}},
    {"count at least capacity fits", true, 4, 10, "abc", {3, "abc"}, {}},
    {"count at least capacity too long", true, 4, 10, "abcdef", {-1, ""}, {}},
    {"count equal to capacity too long", true, 4, 4, "abcd", {-1, ""}, {}},
    {"format error within the count", true, 10, 3, "%", {-1, ""}, {}},
    {"format error beyond the count", true, 10, 3, "abcd%", {-1, "abc"}, {}},
};

TEST(PrintfEntry, CapacityAndTruncationRules)
{
    for (Entry e : kEntries) {
        for (const FitRow &row : kFitRows) {
            if (row.counted != Counted(e)) {
                continue;
            }
            SCOPED_TRACE(std::string(NameOf(e)) + ": " + row.name);
            Guarded<char, kCap> dest;
            int r = Call(e, dest.Data(), row.destMax, row.count, row.fmt, "ignored");
            // Result copies the text up to its first terminator, so this comparison relies on the
            // call having terminated the destination in every row.
            EXPECT_EQ((Result<char>{r, dest.Data()}), Truncating(e) ? row.wantTruncating : row.want);
        }
    }
}

struct BadArgs {
    const char *name;
    bool nullDest;
    size_t destMax;
    size_t count;
    bool nullFormat;
    bool emptied;  // the destination is usable, so it is reset
};

// Only the null format row passes a usable destination, so only it expects a reset. The capacity
// above the limit is far larger than the real 64 elements, so that call must be refused before
// anything is written.
const BadArgs kBadArgs[] = {
    {"null dest", true, kCap, 4, false, false},
    {"zero capacity", false, 0, 4, false, false},
    {"capacity above limit", false, MEM_MAX_LEN + 1, 4, false, false},
    {"null format", false, kCap, 4, true, true},
};

TEST(PrintfEntry, InvalidArgumentsAreRefused)
{
    for (Entry e : kEntries) {
        for (const BadArgs &row : kBadArgs) {
            SCOPED_TRACE(std::string(NameOf(e)) + ": " + row.name);
            Guarded<char, kCap> dest;
            char *d = row.nullDest ? nullptr : dest.Data();
            // The output "xy" fits both a count of 4 and the real buffer, which leaves the row's
            // bad argument as the only cause of -1.
            EXPECT_EQ(Call(e, d, row.destMax, row.count, row.nullFormat ? nullptr : "x%s", "y"), -1);
            EXPECT_EQ(dest.Data()[0], row.emptied ? '\0' : kMark);
        }
    }
}

TEST(PrintfEntry, CountLimitOfTheSnprintfForms)
{
    for (Entry e : {Entry::kSnprintf, Entry::kVsnprintf}) {
        SCOPED_TRACE(NameOf(e));
        Guarded<char, kCap> dest;
        EXPECT_EQ(Call(e, dest.Data(), kCap, kMaxCount + 1, "x%s", "y"), -1);
        EXPECT_EQ(dest.Data()[0], '\0');
        // The accepted count is far above the capacity of 64, which is allowed as long as the
        // output fits. The refused call before it must not stop the buffer from being used again.
        EXPECT_EQ(Call(e, dest.Data(), kCap, kMaxCount, "x%s", "y"), 2);
        EXPECT_STREQ(dest.Data(), "xy");
    }
}

// The logger formats into 1024 bytes with a count of 1023.
TEST(PrintfEntry, LoggerBufferTakes1023Characters)
{
    const std::string fits(1023, 'm');
    const std::string tooLong = fits + "!";
    Guarded<char, 1024> dest;
    EXPECT_EQ(Call(Entry::kVsnprintf, dest.Data(), 1024, 1023, "%s", fits.c_str()), 1023);
    EXPECT_EQ(std::string(dest.Data()), fits);
    // With "!" the text has 1024 characters, one above the count, so the result is -1 but the
    // first 1023 are kept.
    EXPECT_EQ(Call(Entry::kVsnprintf, dest.Data(), 1024, 1023, "%s", tooLong.c_str()), -1);
    EXPECT_EQ(std::string(dest.Data()), fits);
}

// The engine tells its failures apart: -2 means the output ran out of room and the part that fits
// is kept, -1 means a bad format or argument. A size of 1 holds just the terminator, so "a" gives
// -2 and the empty format gives 0.
TEST(PrintfEntry, EngineResults)
{
    using printf_test::Engine;
    EXPECT_EQ(Engine(4, "abc"), (Result<char>{3, "abc"}));
    EXPECT_EQ(Engine(4, "abcd"), (Result<char>{-2, "abc"}));
    EXPECT_EQ(Engine(4, "%d", 12345), (Result<char>{-2, "123"}));
    EXPECT_EQ(Engine(1, "a"), (Result<char>{-2, ""}));
    EXPECT_EQ(Engine(1, ""), (Result<char>{0, ""}));
    EXPECT_EQ(Engine(16, "abc%"), (Result<char>{-1, ""}));
    // Output ends the engine before it reaches a later format error.
    EXPECT_EQ(Engine(4, "abcdef%"), (Result<char>{-2, "abc"}));
    Guarded<char, kCap> dest;
    EXPECT_EQ(ViaList<char>(GrdVsnprintfImpl, dest.Data(), 0, "abc"), -1);
    // Must be checked before the null format call below, which empties the same destination.
    EXPECT_EQ(dest.Data()[0], kMark);
    EXPECT_EQ(ViaList<char>(GrdVsnprintfImpl, nullptr, kCap, "abc"), -1);
    EXPECT_EQ(ViaList<char>(GrdVsnprintfImpl, dest.Data(), kCap, nullptr), -1);
    EXPECT_EQ(dest.Data()[0], '\0');
}

TEST(PrintfEntry, WideEntryPoints)
{
    constexpr wchar_t kWideMark = Guarded<wchar_t, kCap>::kMark;
    struct Row {
        const char *name;
        bool nullDest;
        size_t destMax;
        const wchar_t *fmt;
        Result<wchar_t> want;
        // Element 0 must keep its mark, because the destination is null or its capacity is not
        // valid.
        bool untouched;
    } rows[] = {
        {"fits", false, 8, L"a%ls", {3, L"abc"}, false},
        {"fills the capacity", false, 4, L"a%ls", {3, L"abc"}, false},
        {"too long", false, 3, L"a%ls", {-1, L""}, false},
        {"format error", false, 8, L"a%", {-1, L""}, false},
        {"null format", false, 8, nullptr, {-1, L""}, false},
        {"null dest", true, 8, L"a%ls", {-1, L""}, true},
        {"zero capacity", false, 0, L"a%ls", {-1, L""}, true},
        {"capacity above limit", false, WMEM_MAX_LEN + 1, L"a%ls", {-1, L""}, true},
    };
    for (const Row &row : rows) {
        for (bool viaList : {false, true}) {
            SCOPED_TRACE(std::string(viaList ? "vswprintf_s: " : "swprintf_s: ") + row.name);
            Guarded<wchar_t, kCap> dest;
            wchar_t *d = row.nullDest ? nullptr : dest.Data();
            // With L"bc" the format a%ls gives three characters and needs a capacity of 4, so 3 is
            // too short.
            int r = viaList ? ViaList<wchar_t>(vswprintf_s, d, row.destMax, row.fmt, L"bc")
                            : swprintf_s(d, row.destMax, row.fmt, L"bc");
            // An untouched destination has no terminator, so building a Result from it would read
            // past its end; the return value and the first element are checked instead.
            if (row.untouched) {
                EXPECT_EQ(r, -1);
                EXPECT_EQ(dest.Data()[0], kWideMark);
            } else {
                EXPECT_EQ((Result<wchar_t>{r, dest.Data()}), row.want);
            }
        }
    }
}

}  // namespace
