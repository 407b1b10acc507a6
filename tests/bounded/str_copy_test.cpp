// Copy, concatenation and argument-test routines, narrow and wide, over one
// table of condition rows. Every destination lives in a region framed by
// guard characters; after each call the whole region is compared with what
// the row says should be there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

// Runs the bounded copy, concatenation and argument-test routines and checks both the returned
// code and the characters left behind. Each table row names a routine, the starting content, the
// arguments and the expected result. RunRow lays the content out in memory, turns marker sizes
// into real ones, goes through Call to the routine for the character width, and compares the
// result with an expected image built from the starting content. The same rows serve both widths.
// Separate tests cover null destinations, a counted copy onto itself, and agreement with strcpy.
enum class Fn { Cpy, NCpy, Cat, NCat, CpyErr, NCpyErr };
// Untouched expects the starting content to stay as it was. Reset expects only the first
// destination character to become a terminator, with the old characters behind it left in place.
// Writes expects the wanted string plus its terminator, and no padding after it.
enum class Effect { Untouched, Reset, Writes };

// Measured in characters, not bytes. The cpy_long_string row needs all of it: 23 characters and a
// terminator. A longer init text would make InitialRegion write its terminator past the end.
constexpr size_t kRegion = 24;
constexpr size_t kGuard = 8;
// Cannot clash with a real source offset, because those count from 0 at the start of the region.
constexpr long kExternal = -1;
// The limit depends on the character width, so the shared table holds a marker and Resolve
// supplies the number for each run.
constexpr size_t kAboveLimit = ~size_t(0);    // replaced by limit + 1 of the width
constexpr size_t kMaxCount = ~size_t(0) - 1;  // replaced by the width's limit

// Offsets, capacities and counts are in characters, so one row means the same thing for char and
// wchar_t.
struct Row {
    const char *name;
    Fn fn;
    const char *init;  // region content, '~' an embedded terminator
    size_t destOff;
    // The capacity the routine is told, which may be smaller than the space really there. Where a
    // call is expected to accept it, destOff + destMax must stay within kRegion.
    size_t destMax;
    long srcOff;  // kExternal: src is `src` below, else region + srcOff
    // With kExternal, nullptr here passes a null source to the routine. With a region offset this
    // field is not used as the source.
    const char *src;
    // Reaches only the counted routines; Call drops it for the others, whose rows carry 0.
    size_t count;
    errno_t code;
    Effect effect;
    // Read only when effect is Writes, so the other rows leave it empty.
    const char *want;  // dest string after a write
};

// The overlap rows come in pairs that differ by one position. With "ab" at offset 0 the source
// covers 0 to 2 including its terminator, so a destination at 2 overlaps and one at 3 is merely
// adjacent. Capacity rows do the same: "abc" needs 4 characters, so 4 succeeds and 3 resets the
// destination.
const Row kRows[] = {
    {"cpy_fits", Fn::Cpy, "", 0, 4, kExternal, "abc", 0, ERR_OK, Effect::Writes, "abc"},
    {"cpy_no_room_for_terminator", Fn::Cpy, "zzzz", 0, 3, kExternal, "abc", 0, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"cpy_capacity_zero", Fn::Cpy, "zz", 0, 0, kExternal, "a", 0, ERR_RANGE, Effect::Untouched, ""},
    {"cpy_capacity_above_limit", Fn::Cpy, "zz", 0, kAboveLimit, kExternal, "a", 0, ERR_RANGE, Effect::Untouched, ""},
    {"cpy_null_src", Fn::Cpy, "zz", 0, 4, kExternal, nullptr, 0, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"cpy_equal_pointers", Fn::Cpy, "abc", 0, 8, 0, nullptr, 0, ERR_OK, Effect::Untouched, ""},
    {"cpy_equal_pointers_too_long", Fn::Cpy, "abc", 0, 3, 0, nullptr, 0, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"cpy_src_before_touches_terminator", Fn::Cpy, "ab", 2, 8, 0, nullptr, 0, ERR_OVERLAP_CLEARED, Effect::Reset, ""},
    {"cpy_src_before_adjacent", Fn::Cpy, "ab", 3, 8, 0, nullptr, 0, ERR_OK, Effect::Writes, "ab"},
    {"cpy_src_after_overlaps", Fn::Cpy, "q~~ab", 1, 8, 3, nullptr, 0, ERR_OVERLAP_CLEARED, Effect::Reset, ""},
    {"cpy_src_after_adjacent", Fn::Cpy, "q~~ab", 0, 8, 3, nullptr, 0, ERR_OK, Effect::Writes, "ab"},
    {"cpy_long_string", Fn::Cpy, "", 0, 24, kExternal, "0123456789abcdefghijklm", 0, ERR_OK, Effect::Writes,
     "0123456789abcdefghijklm"},
    {"cpy_unaligned_dest", Fn::Cpy, "", 3, 16, kExternal, "0123456789ab", 0, ERR_OK, Effect::Writes, "0123456789ab"},

    {"ncpy_count_below_capacity", Fn::NCpy, "", 0, 4, kExternal, "abcdef", 3, ERR_OK, Effect::Writes, "abc"},
    {"ncpy_count_equals_capacity", Fn::NCpy, "zzzz", 0, 4, kExternal, "abcdef", 4, ERR_RANGE_CLEARED, Effect::Reset,
     ""},
    {"ncpy_count_zero", Fn::NCpy, "zzzz", 0, 4, kExternal, "abcdef", 0, ERR_OK, Effect::Reset, ""},
    {"ncpy_count_above_limit", Fn::NCpy, "zzzz", 0, 4, kExternal, "ab", kAboveLimit, ERR_RANGE_CLEARED, Effect::Reset,
     ""},
    {"ncpy_count_at_limit_src_fits", Fn::NCpy, "zzzz", 0, 8, kExternal, "abc", kMaxCount, ERR_OK, Effect::Writes,
     "abc"},
    {"ncpy_short_src_large_count", Fn::NCpy, "zzzzzzzz", 0, 8, kExternal, "ab", 20, ERR_OK, Effect::Writes, "ab"},
    {"ncpy_null_src", Fn::NCpy, "zz", 0, 4, kExternal, nullptr, 2, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"ncpy_capacity_zero", Fn::NCpy, "zz", 0, 0, kExternal, "a", 1, ERR_RANGE, Effect::Untouched, ""},
    {"ncpy_overlap", Fn::NCpy, "abcdef", 2, 8, 0, nullptr, 3, ERR_OVERLAP_CLEARED, Effect::Reset, ""},
    {"ncpy_adjacent", Fn::NCpy, "abcdef", 3, 8, 0, nullptr, 2, ERR_OK, Effect::Writes, "ab"},

    {"cat_fits", Fn::Cat, "abc", 0, 6, kExternal, "de", 0, ERR_OK, Effect::Writes, "abcde"},
    {"cat_no_room", Fn::Cat, "abc", 0, 5, kExternal, "de", 0, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"cat_dest_unterminated", Fn::Cat, "abcdef", 0, 3, kExternal, "de", 0, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"cat_equal_pointers", Fn::Cat, "ab", 0, 8, 0, nullptr, 0, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"cat_src_inside_dest", Fn::Cat, "ab", 0, 8, 1, nullptr, 0, ERR_OVERLAP_CLEARED, Effect::Reset, ""},
    {"cat_src_just_past_unterminated", Fn::Cat, "abcdefg", 0, 3, 3, nullptr, 0, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"cat_src_before_dest", Fn::Cat, "ab~c", 3, 8, 0, nullptr, 0, ERR_OK, Effect::Writes, "cab"},
    {"cat_src_before_reaching_dest", Fn::Cat, "ab~c", 2, 8, 0, nullptr, 0, ERR_OVERLAP_CLEARED, Effect::Reset, ""},
    {"cat_null_src", Fn::Cat, "ab", 0, 8, kExternal, nullptr, 0, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"cat_capacity_zero", Fn::Cat, "ab", 0, 0, kExternal, "c", 0, ERR_RANGE, Effect::Untouched, ""},

    {"ncat_count_limits_source", Fn::NCat, "ab", 0, 8, kExternal, "cdef", 2, ERR_OK, Effect::Writes, "abcd"},
    {"ncat_count_zero", Fn::NCat, "ab", 0, 8, kExternal, "cdef", 0, ERR_OK, Effect::Writes, "ab"},
    {"ncat_no_room", Fn::NCat, "ab", 0, 5, kExternal, "cdef", 3, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"ncat_count_above_limit", Fn::NCat, "ab", 0, 8, kExternal, "c", kAboveLimit, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"ncat_dest_unterminated", Fn::NCat, "abcd", 0, 4, kExternal, "c", 1, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"ncat_capacity_zero", Fn::NCat, "ab", 0, 0, kExternal, "c", 1, ERR_RANGE, Effect::Untouched, ""},

    {"cpyerr_fits", Fn::CpyErr, "zz", 0, 4, kExternal, "abc", 0, ERR_OK, Effect::Untouched, ""},
    {"cpyerr_empty_src", Fn::CpyErr, "zz", 0, 4, kExternal, "", 0, ERR_OK, Effect::Untouched, ""},
    {"cpyerr_too_long", Fn::CpyErr, "zzzz", 0, 3, kExternal, "abc", 0, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"cpyerr_null_src", Fn::CpyErr, "zz", 0, 4, kExternal, nullptr, 0, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"cpyerr_overlap_not_tested", Fn::CpyErr, "ab", 1, 8, 0, nullptr, 0, ERR_OK, Effect::Untouched, ""},
    {"cpyerr_capacity_zero", Fn::CpyErr, "zz", 0, 0, kExternal, "a", 0, ERR_RANGE, Effect::Untouched, ""},

    {"ncpyerr_fits", Fn::NCpyErr, "zz", 0, 4, kExternal, "abcdef", 3, ERR_OK, Effect::Untouched, ""},
    {"ncpyerr_too_long", Fn::NCpyErr, "zz", 0, 4, kExternal, "abcdef", 4, ERR_RANGE_CLEARED, Effect::Reset, ""},
    {"ncpyerr_count_zero", Fn::NCpyErr, "zz", 0, 4, kExternal, "abcdef", 0, ERR_OK, Effect::Reset, ""},
    {"ncpyerr_count_above_limit", Fn::NCpyErr, "zz", 0, 4, kExternal, "a", kAboveLimit, ERR_RANGE_CLEARED,
     Effect::Reset, ""},
    {"ncpyerr_null_src", Fn::NCpyErr, "zz", 0, 4, kExternal, nullptr, 1, ERR_INVAL_CLEARED, Effect::Reset, ""},
    {"ncpyerr_capacity_zero", Fn::NCpyErr, "zz", 0, 0, kExternal, "a", 1, ERR_RANGE, Effect::Untouched, ""},
};

// The general template has no body, so a character type without its own specialisation fails to
// build instead of running with a wrong limit.
template <typename C>
size_t Limit();
template <>
size_t Limit<char>()
{
    return MEM_MAX_LEN;
}
template <>
size_t Limit<wchar_t>()
{
    return WMEM_MAX_LEN;
}

// Applied to both capacity and count. Ordinary values, zero included, pass through unchanged.
template <typename C>
size_t Resolve(size_t v)
{
    if (v == kAboveLimit) {
        // The smallest value beyond the limit, so these rows test the exact boundary together with
        // the kMaxCount row, which sits on the limit and is expected to succeed.
        return Limit<C>() + 1;
    }
    return v == kMaxCount ? Limit<C>() : v;
}

// Gives all the routines one signature so that a table row can pick one by value. The switch has
// no default, which lets a compiler warn when a new Fn value is left out.
errno_t Call(Fn fn, char *d, size_t m, const char *s, size_t n)
{
    switch (fn) {
        case Fn::Cpy:
            return strcpy_s(d, m, s);
        case Fn::NCpy:
            return strncpy_s(d, m, s, n);
        case Fn::Cat:
            return strcat_s(d, m, s);
        case Fn::NCat:
            return strncat_s(d, m, s, n);
        case Fn::CpyErr:
            return strcpy_error(d, m, s);
        case Fn::NCpyErr:
            return strncpy_error(d, m, s, n);
    }
    return -1;
}

// Overloaded on the pointer type, so RunRow<C> reaches the wide routines without choosing between
// widths itself.
errno_t Call(Fn fn, wchar_t *d, size_t m, const wchar_t *s, size_t n)
{
    switch (fn) {
        case Fn::Cpy:
            return wcscpy_s(d, m, s);
        case Fn::NCpy:
            return wcsncpy_s(d, m, s, n);
        case Fn::Cat:
            return wcscat_s(d, m, s);
        case Fn::NCat:
            return wcsncat_s(d, m, s, n);
        default:
            return -1;  // the testers have no wide form
    }
}

// Converts character by character, which is enough for the plain ASCII texts of the table. It
// gives '~' no special meaning; only InitialRegion does that.
template <typename C>
std::basic_string<C> Widen(const char *s, size_t n)
{
    return std::basic_string<C>(s, s + n);
}

// Region content from the row's init text ('~' stands for an embedded
// terminator), then a terminator, then 'x' filler.
template <typename C>
std::vector<C> InitialRegion(const Row &row)
{
    // The filler is not zero, so a routine that reads past the terminator finds no second one by
    // luck, and a stray zero written there shows.
    std::vector<C> region(kRegion, C('x'));
    const size_t n = std::char_traits<char>::length(row.init);
    for (size_t i = 0; i < n; ++i) {
        // For example "q~~ab" becomes q, 0, 0, a, b, which puts a separate string "ab" at offset
        // 3. The cast keeps a char with its high bit set from turning into a negative or huge wide
        // value.
        region[i] = row.init[i] == '~' ? C(0) : C(static_cast<unsigned char>(row.init[i]));
    }
    region[n] = C(0);
    return region;
}

template <typename C>
void RunRow(const Row &row)
{
    SCOPED_TRACE(row.name);
    std::vector<C> frame(kGuard, C('G'));
    // Kept apart from the memory the routine works on, so the expected image does not depend on
    // what the call did to the region.
    const std::vector<C> initial = InitialRegion<C>(row);
    frame.insert(frame.end(), initial.begin(), initial.end());
    frame.insert(frame.end(), kGuard, C('G'));
    // Points into the vector's storage, as does a source inside the region, so frame must not grow
    // or be reassigned after this line.
    C *region = frame.data() + kGuard;
    const std::basic_string<C> external =
        row.src != nullptr ? Widen<C>(row.src, std::char_traits<char>::length(row.src)) : std::basic_string<C>();
    // Three cases: a source inside the region, which is how rows create overlap; a separate
    // string; or null. The empty string that external holds for a row without src is not passed
    // on.
    const C *src = row.srcOff != kExternal ? region + row.srcOff : (row.src != nullptr ? external.c_str() : nullptr);

    const errno_t code = Call(row.fn, region + row.destOff, Resolve<C>(row.destMax), src, Resolve<C>(row.count));

    EXPECT_EQ(code, row.code);
    std::vector<C> want(frame.begin(), frame.end());
    // Starts from the content before the call, so a change inside the region that the row does not
    // announce makes the comparison fail.
    std::copy(initial.begin(), initial.end(), want.begin() + kGuard);
    C *wantDest = want.data() + kGuard + row.destOff;
    // For cpy_no_room_for_terminator, "zzzz" must end as 0, z, z, z: the string is emptied but the
    // rest is not wiped. Untouched rows take neither branch.
    if (row.effect == Effect::Reset) {
        wantDest[0] = C(0);
    } else if (row.effect == Effect::Writes) {
        const std::basic_string<C> text = Widen<C>(row.want, std::char_traits<char>::length(row.want));
        std::copy(text.begin(), text.end(), wantDest);
        wantDest[text.size()] = C(0);
    }
    EXPECT_EQ(frame, want);
}

TEST(BoundedStringCopy, NarrowRowsLeaveExactlyTheDocumentedBytes)
{
    for (const Row &row : kRows) {
        RunRow<char>(row);
    }
}

TEST(BoundedStringCopy, WideRowsLeaveExactlyTheDocumentedCharacters)
{
    for (const Row &row : kRows) {
        // The argument testers exist only for char, and the wide Call would answer -1 for them.
        if (row.fn != Fn::CpyErr && row.fn != Fn::NCpyErr) {
            RunRow<wchar_t>(row);
        }
    }
}

TEST(BoundedStringCopy, NullDestinationIsRefusedWithoutWriting)
{
    const Fn narrow[] = {Fn::Cpy, Fn::NCpy, Fn::Cat, Fn::NCat, Fn::CpyErr, Fn::NCpyErr};
    for (Fn fn : narrow) {
        EXPECT_EQ(Call(fn, static_cast<char *>(nullptr), 8, "ab", 2), ERR_INVAL);
        // A null destination with capacity 0 gives ERR_RANGE rather than ERR_INVAL, so the
        // capacity error takes precedence over the null pointer.
        EXPECT_EQ(Call(fn, static_cast<char *>(nullptr), 0, "ab", 2), ERR_RANGE);
    }
    const Fn wide[] = {Fn::Cpy, Fn::NCpy, Fn::Cat, Fn::NCat};
    for (Fn fn : wide) {
        EXPECT_EQ(Call(fn, static_cast<wchar_t *>(nullptr), 8, L"ab", 2), ERR_INVAL);
    }
}

// The narrow counted copy writes the terminator even onto itself and can
// shorten the string; the wide one returns without writing.
TEST(BoundedStringCopy, CountedCopyOntoItself)
{
    char narrow[10] = "abcd";
    EXPECT_EQ(strncpy_s(narrow, sizeof narrow, narrow, 2), ERR_OK);
    EXPECT_STREQ(narrow, "ab");
    // The terminator went to index 2; the old character behind it must survive, as the copy does
    // not pad.
    EXPECT_EQ(narrow[3], 'd');

    wchar_t wide[10] = L"abcd";
    EXPECT_EQ(wcsncpy_s(wide, 10, wide, 2), ERR_OK);
    EXPECT_STREQ(wide, L"abcd");
}

// The inline path of strcpy_s over every length and both alignments, next
// to the C library's strcpy.
TEST(BoundedStringCopy, CopyMatchesStrcpyAtEveryShortLength)
{
    alignas(8) char src[80];
    for (size_t i = 0; i < sizeof src; ++i) {
        // Letters only, so the string ends just where the loop below plants a terminator.
        src[i] = static_cast<char>('A' + i % 26);
    }
    // With the buffers aligned to 8, offset 0 gives aligned pointers and offset 1 misaligned ones,
    // for source and destination alike.
    for (size_t off : {size_t(0), size_t(1)}) {
        for (size_t len = 0; len < 70; ++len) {
            alignas(8) char mine[96];
            alignas(8) char theirs[96];
            // Both buffers get the same fill, so comparing them whole also catches bytes written
            // before the string or after its terminator.
            std::memset(mine, '#', sizeof mine);
            std::memset(theirs, '#', sizeof theirs);
            // The terminator is planted only for this length. Without putting the letter back, the
            // next longer string would end early.
            const char saved = src[off + len];
            src[off + len] = '\0';
            // len + 1 is the tightest capacity that may succeed.
            ASSERT_EQ(strcpy_s(mine + off, len + 1, src + off), ERR_OK) << len;
            std::strcpy(theirs + off, src + off);
            src[off + len] = saved;
            ASSERT_EQ(0, std::memcmp(mine, theirs, sizeof mine)) << "length " << len << " offset " << off;
        }
    }
}

}  // namespace
