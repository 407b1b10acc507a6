// Condition tables of the bounded memory routines, with every byte around
// the destination checked after the call.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

// One past the largest capacity the plain entry points accept. It is only ever passed as a
// capacity; no buffer here is that large, so it must not become the length of a memset in
// Expected.
constexpr size_t kTooBig = MEM_MAX_LEN + 1;

// What the destination looks like after the call.
enum class After { kUntouched, kZeroed, kCopied, kFilledCount, kFilledAll };

// A region with the destination in its middle, so that overlapping sources
// and stray writes on either side stay inside memory the test owns.
struct Region {
    static constexpr size_t kSize = 64;
    // Leaves 16 bytes before the destination and 48 from its start to the end. The tables use
    // capacities of at most 16 bytes apart from the above-limit rows, and sources from 8 bytes
    // before to 8 after, so a new row must stay within these bounds.
    static constexpr size_t kDest = 16;
    unsigned char bytes[kSize];
    unsigned char other[kSize];  // a source apart from the destination

    // bytes holds 1 to 64 and other 0xC0 to 0xFF: no value repeats, none is 0 and none is the 0xAB
    // of the fill rows. Clearing, filling or copying from a wrong offset therefore always shows.
    Region()
    {
        for (size_t i = 0; i < kSize; ++i) {
            bytes[i] = static_cast<unsigned char>(i + 1);
            other[i] = static_cast<unsigned char>(0xC0 + i);
        }
    }
    unsigned char *Dest() { return bytes + kDest; }
};

enum class Src { kApart, kNull, kSame, kOffset };

// One call with its outcome for the copy functions and for memmove_s. The two outcomes differ only
// where source and destination partly overlap: copying refuses that and clears, moving carries it
// out.
struct CopyRow {
    const char *name;
    size_t destMax;
    bool nullDest;
    Src src;
    long offset;  // for kOffset: src = dest + offset
    size_t count;
    errno_t copyCode;
    After copyAfter;
    errno_t moveCode;
    After moveAfter;
};

// Rows with two faults fix the order of the checks: capacity comes before a null destination, and
// a null source before a count that is too large. The codes ending in _CLEARED go with kZeroed,
// which covers the whole capacity and not just count. The touching rows mark the overlap limit:
// with offset -8 and count 8 the source is bytes 8 to 15 and the destination starts at 16; with -7
// they share byte 16.
const CopyRow kCopyRows[] = {
    {"copies", 16, false, Src::kApart, 0, 8, ERR_OK, After::kCopied, ERR_OK, After::kCopied},
    {"fills capacity", 16, false, Src::kApart, 0, 16, ERR_OK, After::kCopied, ERR_OK, After::kCopied},
    {"count zero", 16, false, Src::kApart, 0, 0, ERR_OK, After::kUntouched, ERR_OK, After::kUntouched},
    {"capacity zero", 0, false, Src::kApart, 0, 0, ERR_RANGE, After::kUntouched, ERR_RANGE, After::kUntouched},
    {"capacity zero count", 0, false, Src::kApart, 0, 4, ERR_RANGE, After::kUntouched, ERR_RANGE, After::kUntouched},
    {"capacity above limit", kTooBig, false, Src::kApart, 0, 4, ERR_RANGE, After::kUntouched, ERR_RANGE,
     After::kUntouched},
    {"null dest", 16, true, Src::kApart, 0, 4, ERR_INVAL, After::kUntouched, ERR_INVAL, After::kUntouched},
    {"null dest zero capacity", 0, true, Src::kApart, 0, 4, ERR_RANGE, After::kUntouched, ERR_RANGE, After::kUntouched},
    {"null src", 16, false, Src::kNull, 0, 4, ERR_INVAL_CLEARED, After::kZeroed, ERR_INVAL_CLEARED, After::kZeroed},
    {"null src count zero", 16, false, Src::kNull, 0, 0, ERR_INVAL_CLEARED, After::kZeroed, ERR_INVAL_CLEARED,
     After::kZeroed},
    {"null src beats count", 16, false, Src::kNull, 0, 17, ERR_INVAL_CLEARED, After::kZeroed, ERR_INVAL_CLEARED,
     After::kZeroed},
    {"count above capacity", 16, false, Src::kApart, 0, 17, ERR_RANGE_CLEARED, After::kZeroed, ERR_RANGE_CLEARED,
     After::kZeroed},
    {"src is dest", 16, false, Src::kSame, 0, 8, ERR_OK, After::kUntouched, ERR_OK, After::kUntouched},
    {"src touches before", 16, false, Src::kOffset, -8, 8, ERR_OK, After::kCopied, ERR_OK, After::kCopied},
    {"src touches after", 16, false, Src::kOffset, 8, 8, ERR_OK, After::kCopied, ERR_OK, After::kCopied},
    {"one byte overlap before", 16, false, Src::kOffset, -7, 8, ERR_OVERLAP_CLEARED, After::kZeroed, ERR_OK,
     After::kCopied},
    {"one byte overlap after", 16, false, Src::kOffset, 7, 8, ERR_OVERLAP_CLEARED, After::kZeroed, ERR_OK,
     After::kCopied},
    {"large overlap", 16, false, Src::kOffset, 1, 16, ERR_OVERLAP_CLEARED, After::kZeroed, ERR_OK, After::kCopied},
};

using CopyFn = errno_t (*)(void *, size_t, const void *, size_t);

// The pointer leads into r itself, so the Region must outlive the call under test and must not be
// a copy of the one whose Dest() is passed.
const void *SourceOf(Region &r, const CopyRow &row)
{
    switch (row.src) {
        case Src::kApart:
            return r.other;
        case Src::kNull:
            return nullptr;
        case Src::kSame:
            return r.Dest();
        default:
            return r.Dest() + row.offset;
    }
}

// The region as the row says it must look after the call; src points into
// the image taken before the call.
std::vector<unsigned char> Expected(const Region &before, const void *src, size_t destMax, size_t count, After after,
                                    int fill)
{
    // Starts from the image before the call and changes only what the outcome allows, so the bytes
    // around the destination are expected to stay as they were.
    std::vector<unsigned char> want(before.bytes, before.bytes + Region::kSize);
    unsigned char *dest = want.data() + Region::kDest;
    switch (after) {
        case After::kZeroed:
            // destMax is a real length here, since the above-limit rows are never paired with
            // kZeroed or kFilledAll.
            std::memset(dest, 0, destMax);
            break;
        case After::kFilledAll:
            std::memset(dest, fill, destMax);
            break;
        case After::kFilledCount:
            std::memset(dest, fill, count);
            break;
        case After::kCopied:
            // Rows that copy always have a source; the test keeps GCC's
            // inliner from seeing a null one at -O3.
            if (src != nullptr) {
                // The source lies in the earlier image and dest in want, so an overlapping move is
                // expected to deliver the original bytes. With offset 7 and count 8, bytes 16 to
                // 23 must become 24 to 31, the values that stood at 23 to 30.
                std::memmove(dest, src, count);
            }
            break;
        default:
            break;
    }
    return want;
}

void RunCopyRow(CopyFn fn, const CopyRow &row, errno_t code, After after)
{
    Region r;
    const void *src = SourceOf(r, row);
    // Taken before the call, because an overlapping move or a clearing refusal overwrites source
    // bytes inside r.
    Region before = r;
    // Sources inside r map to the same offsets inside before.
    const void *beforeSrc = src == nullptr   ? nullptr
                            : src == r.other ? static_cast<const void *>(before.other)
                                             : before.bytes + (static_cast<const unsigned char *>(src) - r.bytes);
    // With nullDest the function gets a null pointer, yet r is still compared below and must be
    // unchanged.
    EXPECT_EQ(fn(row.nullDest ? nullptr : r.Dest(), row.destMax, src, row.count), code);
    std::vector<unsigned char> want = Expected(before, beforeSrc, row.destMax, row.count, after, 0);
    EXPECT_EQ(std::vector<unsigned char>(r.bytes, r.bytes + Region::kSize), want);
}

struct NamedCopy {
    const char *name;
    CopyFn fn;
};

const NamedCopy kCopies[] = {
    {"memcpy_s", memcpy_s}, {"memcpy_sOptAsm", memcpy_sOptAsm}, {"memcpy_sOptTc", memcpy_sOptTc}};

TEST(MemCopy, EveryConditionOfEveryCopyEntryPoint)
{
    for (const NamedCopy &c : kCopies) {
        for (const CopyRow &row : kCopyRows) {
            SCOPED_TRACE(std::string(c.name) + ": " + row.name);
            // memcpy_sOptTc does not refuse a capacity above the limit, so for that row the
            // table's ERR_RANGE is replaced by a successful copy of the 4 bytes.
            bool trusted = c.fn == memcpy_sOptTc && row.destMax == kTooBig;
            RunCopyRow(c.fn, row, trusted ? ERR_OK : row.copyCode, trusted ? After::kCopied : row.copyAfter);
        }
    }
}

TEST(MemMove, EveryCondition)
{
    for (const CopyRow &row : kCopyRows) {
        SCOPED_TRACE(row.name);
        RunCopyRow(memmove_s, row, row.moveCode, row.moveAfter);
    }
}

// An above-limit capacity gives no usable length to clear, so a null source or an overlap is
// answered with plain ERR_RANGE instead of the _CLEARED codes of the tables. The overlapping call
// has source and destination three bytes in common.
TEST(MemCopy, TrustedCapacityStillRefusesWhatElseIsWrong)
{
    Region r;
    EXPECT_EQ(memcpy_sOptTc(r.Dest(), kTooBig, nullptr, 4), ERR_RANGE);
    EXPECT_EQ(memcpy_sOptTc(r.Dest(), kTooBig, r.Dest() + 1, 4), ERR_RANGE);
    EXPECT_EQ(memset_sOptTc(nullptr, kTooBig, 1, 4), ERR_RANGE);
    // A fresh Region has the same contents each time, so it serves as the image of an untouched
    // one.
    EXPECT_EQ(std::memcmp(r.bytes, Region().bytes, Region::kSize), 0);
}

struct SetRow {
    const char *name;
    size_t destMax;
    bool nullDest;
    int c;
    size_t count;
    errno_t code;
    After after;
};

// Filling differs from copying in two ways: zero capacity with zero count succeeds, and a count
// above the capacity fills the whole capacity with the value instead of zeros, so capacity 8 with
// count 9 gives eight bytes of 0xAB. A null destination is reported before a count that is too
// large, but after a zero capacity.
const SetRow kSetRows[] = {
    {"fills count", 16, false, 0xAB, 8, ERR_OK, After::kFilledCount},
    {"fills capacity", 16, false, 0xAB, 16, ERR_OK, After::kFilledCount},
    {"low byte of value", 16, false, 0x1AB, 5, ERR_OK, After::kFilledCount},
    {"zero capacity zero count", 0, false, 0xAB, 0, ERR_OK, After::kUntouched},
    {"zero capacity", 0, false, 0xAB, 1, ERR_RANGE, After::kUntouched},
    {"capacity above limit", kTooBig, false, 0xAB, 4, ERR_RANGE, After::kUntouched},
    {"null dest", 16, true, 0xAB, 4, ERR_INVAL, After::kUntouched},
    {"null dest count above capacity", 16, true, 0xAB, 17, ERR_INVAL, After::kUntouched},
    {"null dest zero capacity", 0, true, 0xAB, 4, ERR_RANGE, After::kUntouched},
    {"count above capacity", 8, false, 0xAB, 9, ERR_RANGE_CLEARED, After::kFilledAll},
};

using SetFn = errno_t (*)(void *, size_t, int, size_t);

struct NamedSet {
    const char *name;
    SetFn fn;
};

const NamedSet kSets[] = {{"memset_s", memset_s}, {"memset_sOptAsm", memset_sOptAsm}, {"memset_sOptTc", memset_sOptTc}};

TEST(MemSet, EveryConditionOfEverySetEntryPoint)
{
    for (const NamedSet &s : kSets) {
        for (const SetRow &row : kSetRows) {
            SCOPED_TRACE(std::string(s.name) + ": " + row.name);
            // As with the copies, memset_sOptTc accepts the above-limit capacity and fills count
            // bytes.
            bool trusted = s.fn == memset_sOptTc && row.destMax == kTooBig;
            Region r;
            Region before = r;
            EXPECT_EQ(s.fn(row.nullDest ? nullptr : r.Dest(), row.destMax, row.c, row.count),
                      trusted ? ERR_OK : row.code);
            After after = trusted ? After::kFilledCount : row.after;
            // Only the low byte of the value is stored, so 0x1AB must leave 0xAB; the cast gives
            // Expected that byte.
            std::vector<unsigned char> want =
                Expected(before, nullptr, row.destMax, row.count, after, static_cast<unsigned char>(row.c));
            EXPECT_EQ(std::vector<unsigned char>(r.bytes, r.bytes + Region::kSize), want);
        }
    }
}

struct WideRow {
    const char *name;
    size_t destMax;  // in wide characters
    bool nullDest;
    Src src;
    long offset;  // in wide characters
    size_t count;
    errno_t copyCode;
    errno_t moveCode;
    After after;  // for copy; move copies wherever copy refuses an overlap
};

// The order of checks differs from the byte copies: a count above the capacity is reported before
// a null source or a null destination. Count 5 with capacity 4 and a null source gives
// ERR_RANGE_CLEARED here, while the matching byte row gives ERR_INVAL_CLEARED.
const WideRow kWideRows[] = {
    {"copies", 4, false, Src::kApart, 0, 2, ERR_OK, ERR_OK, After::kCopied},
    {"zero capacity", 0, false, Src::kApart, 0, 0, ERR_RANGE, ERR_RANGE, After::kUntouched},
    {"capacity above limit", WMEM_MAX_LEN + 1, false, Src::kApart, 0, 2, ERR_RANGE, ERR_RANGE, After::kUntouched},
    {"null dest count above capacity", 4, true, Src::kApart, 0, 5, ERR_RANGE, ERR_RANGE, After::kUntouched},
    {"null dest", 4, true, Src::kApart, 0, 2, ERR_INVAL, ERR_INVAL, After::kUntouched},
    {"count above capacity", 4, false, Src::kApart, 0, 5, ERR_RANGE_CLEARED, ERR_RANGE_CLEARED, After::kZeroed},
    {"count above capacity null src", 4, false, Src::kNull, 0, 5, ERR_RANGE_CLEARED, ERR_RANGE_CLEARED, After::kZeroed},
    {"null src", 4, false, Src::kNull, 0, 2, ERR_INVAL_CLEARED, ERR_INVAL_CLEARED, After::kZeroed},
    {"overlap", 4, false, Src::kOffset, 1, 2, ERR_OVERLAP_CLEARED, ERR_OK, After::kZeroed},
};

using WideFn = errno_t (*)(wchar_t *, size_t, const wchar_t *, size_t);

TEST(WideMem, EveryConditionOfCopyAndMove)
{
    for (const WideRow &row : kWideRows) {
        for (WideFn fn : {wmemcpy_s, wmemmove_s}) {
            bool move = fn == wmemmove_s;
            SCOPED_TRACE(std::string(move ? "wmemmove_s: " : "wmemcpy_s: ") + row.name);
            Region r;
            Region before = r;
            auto *dest = reinterpret_cast<wchar_t *>(r.Dest());
            const wchar_t *src = row.src == Src::kNull    ? nullptr
                                 : row.src == Src::kApart ? reinterpret_cast<const wchar_t *>(r.other)
                                                          : dest + row.offset;
            errno_t want = move ? row.moveCode : row.copyCode;
            // The table has one outcome column, written for the copy. The only kOffset row is the
            // overlap, which the move carries out, so its expected image is the copied one and not
            // the zeroed one.
            After after = move && row.src == Src::kOffset ? After::kCopied : row.after;
            EXPECT_EQ(fn(row.nullDest ? nullptr : dest, row.destMax, src, row.count), want);
            const void *beforeSrc = src == nullptr ? nullptr
                                    : row.src == Src::kApart
                                        ? static_cast<const void *>(before.other)
                                        : before.bytes + Region::kDest + row.offset * sizeof(wchar_t);
            // Expected works in bytes, so capacity and count are scaled from wide characters. The
            // above-limit row is kUntouched and its scaled capacity is never used as a length.
            std::vector<unsigned char> image =
                Expected(before, beforeSrc, row.destMax * sizeof(wchar_t), row.count * sizeof(wchar_t), after, 0);
            EXPECT_EQ(std::vector<unsigned char>(r.bytes, r.bytes + Region::kSize), image);
        }
    }
}

// Every copy and fill entry point against the C library's memcpy and memset,
// over sizes across the inline limits and every alignment of the destination.
TEST(MemOpt, SmallAndInlinePathsAgreeWithTheCLibrary)
{
    constexpr size_t kGuard = 16;
    constexpr size_t kMaxSize = 80;
    const int kFills[] = {0, 0xFF, 0x5A};
    // Eight spare bytes leave room for the source offsets: the largest, 6, with size 80 ends at
    // byte 86 of 88.
    unsigned char src[kMaxSize + 8];
    for (size_t i = 0; i < sizeof(src); ++i) {
        // The step 7 is odd, so the 88 values are all different modulo 256 and a copy taken from a
        // shifted source cannot match.
        src[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    // Both arrays start on a 16-byte boundary and kGuard is 16, so dOff alone sets the
    // destination's alignment. The furthest write ends at 16 + 7 + 80 = 103 of 120 bytes, leaving
    // guard bytes behind it.
    alignas(16) unsigned char want[kGuard + kMaxSize + 8 + kGuard];
    alignas(16) unsigned char got[sizeof(want)];
    // Starts at 1 because the copies get size as their capacity too, and a zero capacity is
    // refused with ERR_RANGE.
    for (size_t size = 1; size <= kMaxSize; ++size) {
        for (size_t dOff = 0; dOff < 8; ++dOff) {
            for (size_t sOff = 0; sOff < 8; sOff += 3) {
                SCOPED_TRACE("size " + std::to_string(size) + " dest+" + std::to_string(dOff) + " src+" +
                             std::to_string(sOff));
                std::memset(want, 0xEE, sizeof(want));
                std::memcpy(want + kGuard + dOff, src + sOff, size);
                for (const NamedCopy &c : kCopies) {
                    // Reset before each function, so that a correct result left by the previous
                    // one cannot hide a missing write.
                    std::memset(got, 0xEE, sizeof(got));
                    EXPECT_EQ(c.fn(got + kGuard + dOff, size, src + sOff, size), ERR_OK) << c.name;
                    EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0) << c.name;
                }
            }
            for (int fill : kFills) {
                std::memset(want, 0xEE, sizeof(want));
                std::memset(want + kGuard + dOff, fill, size);
                for (const NamedSet &s : kSets) {
                    std::memset(got, 0xEE, sizeof(got));
                    // The capacity is one more than the count, so a fill that ran to the capacity
                    // would overwrite the 0xEE after the last byte; none of the fill values equals
                    // 0xEE.
                    EXPECT_EQ(s.fn(got + kGuard + dOff, size + 1, fill, size), ERR_OK) << s.name;
                    EXPECT_EQ(std::memcmp(want, got, sizeof(want)), 0) << s.name << " size " << size;
                }
            }
        }
    }
}

TEST(NxGuardCVersion, StoresNumberOnlyWhenAsked)
{
    unsigned short number = 0;
    const char *banner = GetNxGuardCVersion(&number);
    // A null banner ends the test here, before strlen would read through it.
    ASSERT_NE(banner, nullptr);
    EXPECT_GT(std::strlen(banner), 0u);
    EXPECT_EQ(number, 0x050B);
    // A null pointer is allowed when only the text is wanted, and the text does not depend on it.
    EXPECT_STREQ(GetNxGuardCVersion(nullptr), banner);
}

}  // namespace
