// Format grammar shared by the narrow and wide output engines: character
// classes, parser states, the transition table and the parsed conversion.
#ifndef ORVEX_NXGUARDC_PRINTF_FORMAT_H
#define ORVEX_NXGUARDC_PRINTF_FORMAT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nxguardc {

enum CharClass : uint8_t { kOrdinary, kPercent, kDot, kStar, kZero, kDigit, kFlag, kSize, kType, kClassCount };

enum State : uint8_t { kNormal, kPercentSt, kFlagSt, kWidthSt, kDotSt, kPrecSt, kSizeSt, kTypeSt, kInvalid };
constexpr int kStateCount = kTypeSt + 1;  // invalid is never left, so it has no column

struct ClassTable {
    uint8_t cls[128];
};

constexpr ClassTable MakeClassTable()
{
    ClassTable t{};
    struct Group {
        const char *chars;
        CharClass cls;
    };
    constexpr Group groups[] = {
        {"%", kPercent},       {".", kDot},     {"*", kStar},           {"0", kZero},
        {"123456789", kDigit}, {" #+-", kFlag}, {"ILNZhjlqtwz", kSize}, {"CEFGSXcdefgiopsux", kType},
    };
    for (const Group &g : groups) {
        for (const char *c = g.chars; *c != '\0'; ++c) {
            t.cls[static_cast<unsigned char>(*c)] = g.cls;
        }
    }
    return t;
}

inline constexpr ClassTable kClassTable = MakeClassTable();

// Next state by class (rows) and current state (columns).
inline constexpr uint8_t kNextState[kClassCount][kStateCount] = {
    //            normal    percent     flag       width      dot        prec       size     type
    /* ordinary */ {kNormal, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kNormal},
    /* percent  */ {kPercentSt, kNormal, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kPercentSt},
    /* dot      */ {kNormal, kDotSt, kDotSt, kDotSt, kInvalid, kInvalid, kInvalid, kNormal},
    /* star     */ {kNormal, kWidthSt, kWidthSt, kInvalid, kPrecSt, kInvalid, kInvalid, kNormal},
    /* zero     */ {kNormal, kFlagSt, kFlagSt, kWidthSt, kPrecSt, kPrecSt, kInvalid, kNormal},
    /* digit    */ {kNormal, kWidthSt, kWidthSt, kWidthSt, kPrecSt, kPrecSt, kInvalid, kNormal},
    /* flag     */ {kNormal, kFlagSt, kFlagSt, kFlagSt, kInvalid, kInvalid, kInvalid, kNormal},
    /* size     */ {kNormal, kSizeSt, kSizeSt, kSizeSt, kSizeSt, kSizeSt, kSizeSt, kNormal},
    /* type     */ {kNormal, kTypeSt, kTypeSt, kTypeSt, kTypeSt, kTypeSt, kTypeSt, kNormal},
};

template <typename Ch>
inline CharClass ClassOf(Ch c)
{
    // Everything above 126 is ordinary text, in both widths.
    auto u = static_cast<uint32_t>(static_cast<typename std::make_unsigned<Ch>::type>(c));
    return u < 127 ? static_cast<CharClass>(kClassTable.cls[u]) : kOrdinary;
}

enum Flag : unsigned { kMinus = 1, kPlus = 2, kSpace = 4, kAlt = 8, kZeroPad = 16 };

enum SizeBit : unsigned {
    kShort = 1,       // h: short integer, narrow character and string
    kChar = 2,        // hh
    kInt64 = 4,       // l ll L q j z Z t I64, and I before an integer type
    kWideArg = 8,     // l w: wide character and string
    kLongDouble = 16  // L q
};

// Largest width or precision value before one more digit would be refused.
constexpr unsigned kDigitLimit = 21474836;
// Largest width or precision taken from an argument.
constexpr long long kStarLimit = 214748360;
// Integer conversions never produce more than this many digits.
constexpr int kIntPrecisionCap = 512;

// The parsed fields of one conversion: flags, size code, width, precision.
struct Field {
    unsigned flags = 0;
    unsigned size = 0;
    unsigned width = 0;
    unsigned precision = 0;
    bool hasPrecision = false;
    bool widthFromStar = false;
    bool precisionFromStar = false;
};

// Wraps the argument list so that every helper advances the same one, on
// targets where va_list is an array as well as where it is a struct.
struct ArgList {
    va_list ap;
};

// Applies one width or precision digit; false when the value would grow
// past the limit. Digits after a star are skipped.
inline bool AddDigit(unsigned &value, bool fromStar, unsigned digit)
{
    if (fromStar) {
        return true;
    }
    if (value > kDigitLimit) {
        return false;
    }
    value = value * 10 + digit;
    return true;
}

inline bool StarWidth(Field &s, ArgList &args)
{
    long long w = va_arg(args.ap, int);
    if (w < 0) {
        s.flags |= kMinus;
        w = -w;
    }
    if (w > kStarLimit) {
        return false;
    }
    s.width = static_cast<unsigned>(w);
    s.widthFromStar = true;
    return true;
}

inline bool StarPrecision(Field &s, ArgList &args)
{
    int p = va_arg(args.ap, int);
    s.precisionFromStar = true;
    if (p < 0) {
        s.hasPrecision = false;
        return true;
    }
    if (p > kStarLimit) {
        return false;
    }
    s.precision = static_cast<unsigned>(p);
    return true;
}

inline unsigned FlagBit(unsigned c)
{
    switch (c) {
        case '-':
            return kMinus;
        case '+':
            return kPlus;
        case ' ':
            return kSpace;
        case '#':
            return kAlt;
        default:
            return kZeroPad;
    }
}

}  // namespace nxguardc

#endif
