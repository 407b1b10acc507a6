// The bounded output engine, one instantiation per character width.
#ifndef ORVEX_NXGUARDC_PRINTF_ENGINE_H
#define ORVEX_NXGUARDC_PRINTF_ENGINE_H

#include <cstdio>
#include <memory>
#include <new>

#include "engine_results.h"
#include "printf_format.h"
#include "printf_output.h"

namespace nxguardc {

template <typename Ch>
class Engine {
public:
    // The room leaves out the terminator, which Format stores at End() after the run.
    Engine(Ch *dest, size_t room, ArgList &args) : out{dest, room}, argList(args) {}

    Status Run(const Ch *p);
    Ch *End() const { return out.cur; }

private:
    // The functions every conversion runs hold no array and no local whose
    // address is taken, so the stack protector has nothing to check there;
    // the conversions that need a buffer stay out of line and carry the
    // check themselves.
    Status Conversion(const Ch *&p);
    bool ApplySize(Field &s, const Ch *&p);
    Status Convert(Field &s, Ch type);
    Status ConvertInteger(const Field &s, Ch type);
    Status ConvertPointer(Field &s);
    __attribute__((noinline)) Status ConvertChar(const Field &s, Ch type);
    Status ConvertString(const Field &s, Ch type);
    __attribute__((noinline)) Status ConvertFloat(const Field &s, Ch type);
    Status PutInteger(const Field &s, uint64_t mag, unsigned base, bool upper, const Ch *prefix, size_t prefixLen);
    bool PutDigits(uint64_t mag, unsigned base, bool upper, size_t nd);
    Status PutPadded(const Field &s, const Ch *text, size_t n);
    template <typename Src>
    __attribute__((noinline)) Status PutTranscoded(const Field &s, const Src *text);
    bool WideArg(const Field &s, Ch type) const;

    Output<Ch> out;
    ArgList &argList;
    // The conversion being parsed. Conversion hands it on by reference; as
    // its local it would need a stack address, and so a canary checked on
    // every conversion.
    Field field;
};

// Copies each stretch of plain text in one piece. For "a%db" it puts "a", lets Conversion move p
// past the d, puts "b" and returns at the zero.
template <typename Ch>
Status Engine<Ch>::Run(const Ch *p)
{
    for (;;) {
        const Ch *run = p;
        p = CharTraits<Ch>::TextEnd(p);
        if (p != run && !out.Put(run, static_cast<size_t>(p - run))) {
            return kOverflow;
        }
        if (*p == 0) {
            return kOk;
        }
        ++p;
        Status st = Conversion(p);
        if (st != kOk) {
            return st;
        }
    }
}

// Drives the state table from just after a percent sign to the end of the
// conversion; p is left on the first character after it.
template <typename Ch>
Status Engine<Ch>::Conversion(const Ch *&p)
{
    Field &s = field;
    s = Field{};
    uint8_t state = kPercentSt;
    for (;; ++p) {
        Ch c = *p;
        if (c == 0) {
            return kFail;
        }
        state = kNextState[ClassOf(c)][state];
        unsigned digit = static_cast<unsigned>(c - '0');
        switch (state) {
            case kNormal:  // only "%%" gets here
                ++p;
                return out.PutChar(c) ? kOk : kOverflow;
            case kFlagSt:
                s.flags |= FlagBit(static_cast<unsigned>(c));
                break;
            case kWidthSt:
                if (!(c == '*' ? StarWidth(s, argList) : AddDigit(s.width, s.widthFromStar, digit))) {
                    return kFail;
                }
                break;
            case kDotSt:
                s.hasPrecision = true;
                s.precision = 0;
                break;
            case kPrecSt:
                if (!(c == '*' ? StarPrecision(s, argList) : AddDigit(s.precision, s.precisionFromStar, digit))) {
                    return kFail;
                }
                break;
            case kSizeSt:
                if (!ApplySize(s, p)) {
                    ++p;
                    return out.PutChar(c) ? kOk : kOverflow;
                }
                break;
            case kTypeSt:
                ++p;
                return Convert(s, c);
            default:
                return kFail;
        }
    }
}

// False when an I starts no size: the letter is then ordinary text.
template <typename Ch>
bool Engine<Ch>::ApplySize(Field &s, const Ch *&p)
{
    switch (*p) {
        // A second h adds kChar while kShort stays set, so code reading the size has to test kChar
        // first.
        case 'h':
            s.size |= (s.size & kShort) != 0 ? kChar : kShort;
            return true;
        // Sets two meanings at once: 64 bits for integers and wide for characters and strings.
        // Each conversion looks at the bit that concerns it.
        case 'l':
            s.size |= kInt64 | kWideArg;
            return true;
        case 'L':
        case 'q':
            s.size |= kInt64 | kLongDouble;
            return true;
        case 'w':
            s.size |= kWideArg;
            return true;
        case 'N':
            return true;
        case 'I':
            break;
        default:  // j z Z t
            s.size |= kInt64;
            return true;
    }
    if ((p[1] == '6' && p[2] == '4') || (p[1] == '3' && p[2] == '2')) {
        // I32 names the default integer size; an earlier 64-bit size still wins.
        s.size |= p[1] == '6' ? static_cast<unsigned>(kInt64) : 0U;
        // Leaves p on the last digit, because the loop in Conversion steps over one more
        // character.
        p += 2;
        return true;
    }
    // Here the letter is only looked at; Conversion reads it next as the type.
    switch (p[1]) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            s.size |= kInt64;
            return true;
        default:
            return false;
    }
}

template <typename Ch>
Status Engine<Ch>::Convert(Field &s, Ch type)
{
    switch (type) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            return ConvertInteger(s, type);
        case 'p':
            return ConvertPointer(s);
        case 'c':
        case 'C':
            return ConvertChar(s, type);
        case 's':
        case 'S':
            return ConvertString(s, type);
        default:  // e E f F g G
            return ConvertFloat(s, type);
    }
}

// Types smaller than int arrive promoted to int, so the value is read as int and then cut to size:
// "%hhd" of 300 gives 44.
inline int64_t ReadSigned(ArgList &a, unsigned size)
{
    if (size & kInt64) {
        return va_arg(a.ap, int64_t);
    }
    int v = va_arg(a.ap, int);
    return (size & kChar) ? static_cast<signed char>(v) : (size & kShort) ? static_cast<short>(v) : v;
}

// The unsigned counterpart: "%hu" of 65537 gives 1.
inline uint64_t ReadUnsigned(ArgList &a, unsigned size)
{
    if (size & kInt64) {
        return va_arg(a.ap, uint64_t);
    }
    unsigned v = va_arg(a.ap, unsigned);
    return (size & kChar) ? static_cast<unsigned char>(v) : (size & kShort) ? static_cast<unsigned short>(v) : v;
}

template <typename Ch>
Status Engine<Ch>::ConvertInteger(const Field &s, Ch type)
{
    static constexpr Ch kHexPrefix[] = {'0', 'x'};
    static constexpr Ch kUpperHexPrefix[] = {'0', 'X'};
    static constexpr Ch kNoPrefix[] = {0};
    static constexpr Ch kSigns[] = {'-', '+', ' '};
    if (type == 'd' || type == 'i') {
        int64_t v = ReadSigned(argList, s.size);
        const Ch *sign = &kSigns[v < 0 ? 0 : (s.flags & kPlus) ? 1 : 2];
        bool hasSign = v < 0 || (s.flags & (kPlus | kSpace)) != 0;
        uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        return PutInteger(s, mag, 10, false, sign, hasSign ? 1 : 0);
    }
    uint64_t v = ReadUnsigned(argList, s.size);
    if (type == 'u' || type == 'o') {
        return PutInteger(s, v, type == 'u' ? 10 : 8, false, kNoPrefix, 0);
    }
    bool upper = type == 'X';
    size_t prefixLen = (s.flags & kAlt) != 0 && v != 0 ? 2 : 0;
    return PutInteger(s, v, 16, upper, upper ? kUpperHexPrefix : kHexPrefix, prefixLen);
}

template <typename Ch>
Status Engine<Ch>::ConvertPointer(Field &s)
{
    static constexpr Ch kHexPrefix[] = {'0', 'x'};
    void *v = va_arg(argList.ap, void *);
    // The null text goes through PutPadded, so it is padded with spaces even under the zero flag.
    if (v == nullptr) {
        return PutPadded(s, CharTraits<Ch>::kNilText, 5);
    }
    // A given precision is dropped (a non-null pointer has digits anyway), so
    // the zero flag keeps working with one.
    s.hasPrecision = false;
    return PutInteger(s, reinterpret_cast<uintptr_t>(v), 16, false, kHexPrefix, 2);
}

// The two digits of n start at index 2n: 42 is found at 84 and 85.
inline constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                      "8081828384858687888990919293949596979899";

// Writes the decimal digits of v backwards ending at end, two at a time;
// returns their start. Zero has no digits: the precision supplies them.
template <typename U, typename Ch>
Ch *Decimal(U v, Ch *end)
{
    Ch *d = end;
    // For 12345 this writes 45, then 23, and leaves 1 for the code below.
    for (; v >= 100; v /= 100) {
        const char *pair = &kDigitPairs[(v % 100) * 2];
        *--d = pair[1];
        *--d = pair[0];
    }
    // At most two digits remain. A single one is written alone, since its pair would add a leading
    // zero.
    if (v >= 10) {
        *--d = kDigitPairs[v * 2 + 1];
        *--d = kDigitPairs[v * 2];
    } else if (v != 0) {
        *--d = static_cast<Ch>('0' + v);
    }
    return d;
}

// The same for any base; values that fit 32 bits take the cheaper arithmetic.
template <typename Ch>
Ch *ToDigits(uint64_t v, unsigned base, bool upper, Ch *end)
{
    if (base == 10) {
        return v <= UINT32_MAX ? Decimal(static_cast<uint32_t>(v), end) : Decimal(v, end);
    }
    const char *hex = upper ? "0123456789ABCDEFX" : "0123456789abcdefx";
    // The shift and the mask base - 1 work because the bases left are 16 and 8, both powers of
    // two.
    unsigned shift = base == 16 ? 4 : 3;
    Ch *d = end;
    for (; v != 0; v >>= shift) {
        *--d = hex[v & (base - 1)];
    }
    return d;
}

struct PowersOf10 {
    uint64_t of[20];  // 10^0 to 10^19, all that fit 64 bits
};

constexpr PowersOf10 MakePowersOf10()
{
    PowersOf10 t{};
    uint64_t p = 1;
    for (uint64_t &v : t.of) {
        v = p;
        p *= 10;
    }
    return t;
}

inline constexpr PowersOf10 kPowersOf10 = MakePowersOf10();

// How many digits ToDigits writes for v.
inline size_t DigitCount(uint64_t v, unsigned base)
{
    if (v == 0) {
        return 0;
    }
    const unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(v));
    if (base != 10) {
        const unsigned shift = base == 16 ? 4 : 3;
        return (bits + shift - 1) / shift;
    }
    // bits * 1233 / 4096 is bits * log10(2) rounded down: v has that many
    // digits, or one more when it reaches that power of ten.
    const unsigned guess = bits * 1233 >> 12;
    return guess + (v >= kPowersOf10.of[guess] ? 1 : 0);
}

// The value made of the leading digits of v, all but the last drop ones.
inline uint64_t LeadingDigits(uint64_t v, unsigned base, size_t drop)
{
    for (; drop != 0; --drop) {
        v /= base;
    }
    return v;
}

template <typename Ch>
Status Engine<Ch>::PutInteger(const Field &s, uint64_t mag, unsigned base, bool upper, const Ch *prefix,
                              size_t prefixLen)
{
    size_t nd = DigitCount(mag, base);
    size_t precision = s.hasPrecision ? (s.precision < kIntPrecisionCap ? s.precision : kIntPrecisionCap) : 1;
    size_t zeros = precision > nd ? precision - nd : 0;
    if (base == 8 && (s.flags & kAlt) != 0 && zeros == 0) {
        zeros = 1;  // the alternate octal form always starts with 0
    }
    size_t body = prefixLen + zeros + nd;
    size_t pad = s.width > body ? s.width - body : 0;
    bool left = (s.flags & kMinus) != 0;
    if ((s.flags & kZeroPad) != 0 && !left && !s.hasPrecision) {
        zeros += pad;
        pad = 0;
    }
    bool ok = (left || out.Fill(' ', pad)) && out.Put(prefix, prefixLen) && out.Fill('0', zeros) &&
              PutDigits(mag, base, upper, nd) && (!left || out.Fill(' ', pad));
    return ok ? kOk : kOverflow;
}

// Writes the nd digits of mag straight into the destination, so that no
// buffer is needed; when they do not all fit, the leading ones that do.
template <typename Ch>
bool Engine<Ch>::PutDigits(uint64_t mag, unsigned base, bool upper, size_t nd)
{
    const bool fits = nd <= out.left;
    if (__builtin_expect(!fits, 0)) {
        mag = LeadingDigits(mag, base, nd - out.left);
        nd = out.left;
    }
    ToDigits(mag, base, upper, out.cur + nd);
    out.cur += nd;
    out.left -= nd;
    return fits;
}

// Puts exactly n units and relies on no terminator. A width smaller than n adds nothing and cuts
// nothing.
template <typename Ch>
Status Engine<Ch>::PutPadded(const Field &s, const Ch *text, size_t n)
{
    // Characters and strings always pad with spaces.
    size_t pad = s.width > n ? s.width - n : 0;
    bool left = (s.flags & kMinus) != 0;
    bool ok = (left || out.Fill(' ', pad)) && out.Put(text, n) && (!left || out.Fill(' ', pad));
    return ok ? kOk : kOverflow;
}

// Lower-case c and s take the engine's own width unless a size says
// otherwise; upper-case C and S take the other width.
template <typename Ch>
bool Engine<Ch>::WideArg(const Field &s, Ch type) const
{
    constexpr bool kWideEngine = sizeof(Ch) == sizeof(wchar_t);
    bool otherWidth = (type == 'C' || type == 'S');
    // True when exactly one of the two holds: a wide engine with c or s, or a narrow one with C or
    // S. Such an argument is wide unless h is given; the others are narrow unless l or w is given.
    bool wantWide = kWideEngine != otherWidth;
    if (wantWide) {
        return (s.size & kShort) == 0;
    }
    return (s.size & kWideArg) != 0;
}

template <typename Ch>
Status Engine<Ch>::ConvertChar(const Field &s, Ch type)
{
    Ch units[kMaxUnits];
    mbstate_t st{};
    // Variadic characters arrive promoted, so they are read as wint_t or int and narrowed
    // afterwards.
    size_t n = WideArg(s, type) ? CharTraits<Ch>::Convert(static_cast<wchar_t>(va_arg(argList.ap, wint_t)), units, &st)
                                : CharTraits<Ch>::Convert(static_cast<char>(va_arg(argList.ap, int)), units, &st);
    // A character that cannot be converted fails the whole call, and Format then empties the
    // destination.
    if (n == kBadChar || n == 0) {
        return kFail;
    }
    return PutPadded(s, units, n);
}

template <typename Ch>
template <typename Src>
Status Engine<Ch>::PutTranscoded(const Field &s, const Src *text)
{
    // Measure first so that the padding can go before the text.
    size_t total = 0;
    // This pass only counts. It must use the same text and precision as the second pass, or the
    // padding would not match the output. Its callback accepts everything, so running out of room
    // cannot show up here.
    Status st = Transcode<Ch>(text, s.hasPrecision, s.precision, [&total](const Ch *, size_t n) {
        total += n;
        return true;
    });
    // Text that does not convert is reported before any padding is written.
    if (st != kOk) {
        return st;
    }
    size_t pad = s.width > total ? s.width - total : 0;
    bool left = (s.flags & kMinus) != 0;
    if (!left && !out.Fill(' ', pad)) {
        return kOverflow;
    }
    st = Transcode<Ch>(text, s.hasPrecision, s.precision, [this](const Ch *u, size_t n) { return out.Put(u, n); });
    if (st != kOk) {
        return st;
    }
    return (!left || out.Fill(' ', pad)) ? kOk : kOverflow;
}

template <typename Ch>
Status Engine<Ch>::ConvertString(const Field &s, Ch type)
{
    using Other = typename std::conditional<sizeof(Ch) == 1, wchar_t, char>::type;
    constexpr bool kWideEngine = sizeof(Ch) == sizeof(wchar_t);
    const void *arg = va_arg(argList.ap, const void *);
    bool sameWidth = WideArg(s, type) == kWideEngine;
    // A null pointer is handled before the width matters, because kNullText is already in the
    // engine's own width. A precision shortens it like any other string.
    if (arg == nullptr || sameWidth) {
        const Ch *text = arg == nullptr ? CharTraits<Ch>::kNullText : static_cast<const Ch *>(arg);
        // A precision is passed on as the limit of the length search, so "%.3s" of "abcdef" puts
        // "abc".
        size_t n = s.hasPrecision ? CharTraits<Ch>::Length(text, s.precision) : CharTraits<Ch>::Length(text);
        return PutPadded(s, text, n);
    }
    return PutTranscoded(s, static_cast<const Other *>(arg));
}

// Builds "%<flags>*.*[L]<type>" so the platform formatter sees exactly the
// flags, width and precision this engine parsed.
inline void FloatSpec(char *fmt, unsigned flags, bool longDouble, char type)
{
    // With all five flags and the L the result takes 12 characters including the terminator, which
    // fits the 16 that ConvertFloat provides.
    static constexpr struct {
        unsigned bit;
        char c;
    } kFlagChars[] = {{kMinus, '-'}, {kPlus, '+'}, {kSpace, ' '}, {kAlt, '#'}, {kZeroPad, '0'}};
    *fmt++ = '%';
    for (const auto &f : kFlagChars) {
        if (flags & f.bit) {
            *fmt++ = f.c;
        }
    }
    for (const char *tail = longDouble ? "*.*L" : "*.*"; *tail != '\0'; ++tail) {
        *fmt++ = *tail;
    }
    *fmt++ = type;
    *fmt = '\0';
}

template <typename Ch>
Status Engine<Ch>::ConvertFloat(const Field &s, Ch type)
{
    // Room for the longest fixed-point text of the type besides the precision.
    constexpr unsigned kDoubleExtra = 351;
    constexpr unsigned kLongDoubleExtra = 4974;
    constexpr unsigned kMaxBuffer = 214748362;
    constexpr size_t kFrameBuffer = 512;
    bool ld = (s.size & kLongDouble) != 0;
    // Just one of these two lines reads an argument. Reading the wrong type, or both, would shift
    // every later argument.
    long double lv = ld ? va_arg(argList.ap, long double) : 0.0L;
    double dv = ld ? 0.0 : va_arg(argList.ap, double);
    unsigned precision = s.hasPrecision ? s.precision : 6;
    unsigned extra = ld ? kLongDoubleExtra : kDoubleExtra;
    // Subtracting on the constant side keeps the test free of wraparound. The argument has been
    // read by now, so later conversions still get theirs.
    if (precision > kMaxBuffer - extra) {
        return kOk;  // too long to format: this conversion writes nothing
    }
    // A double with the default precision needs 6 + 351 = 357 bytes and stays in the local buffer;
    // a long double needs 4980 and goes to the heap.
    size_t size = precision + extra;
    if (s.width > size) {
        size = s.width + 2;
    }
    char local[kFrameBuffer];
    std::unique_ptr<char[]> heap;
    char *buf = local;
    if (size > kFrameBuffer) {
        heap.reset(new (std::nothrow) char[size]);
        if (!heap) {
            return kOk;  // a failed allocation drops only this conversion
        }
        buf = heap.get();
    }
    char fmt[16];
    FloatSpec(fmt, s.flags, ld, static_cast<char>(type));
    // The star arguments of snprintf must be of type int.
    int width = static_cast<int>(s.width);
    int prec = static_cast<int>(precision);
    int n = ld ? snprintf(buf, size, fmt, width, prec, lv) : snprintf(buf, size, fmt, width, prec, dv);
    // snprintf returns the length the full text needs, so a value of size or more means it was
    // cut; the conversion is then left out.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        return kOk;
    }
    if constexpr (sizeof(Ch) == 1) {
        return out.Put(buf, static_cast<size_t>(n)) ? kOk : kOverflow;
    }
    // The precision was applied by snprintf already, so the wide engine converts the whole text
    // without a limit.
    return Transcode<Ch>(buf, false, 0, [this](const Ch *u, size_t k) { return out.Put(u, k); });
}

// Capacities are capped so that every count fits the int result.
constexpr size_t kMaxEngineSize = 0x7FFFFFFF;

template <typename Ch>
int Format(Ch *dest, size_t size, const Ch *format, va_list ap)
{
    if (dest == nullptr || size == 0) {
        return kFormatFailed;  // no room even for the terminator
    }
    if (format == nullptr) {
        dest[0] = 0;
        return kFormatFailed;
    }
    // The cap applies to the room and not to the text, so an oversized capacity is accepted and
    // merely used in part.
    size = size < kMaxEngineSize ? size : kMaxEngineSize;
    ArgList args;
    // The engine consumes its own copy, so the caller's list stays where it was.
    va_copy(args.ap, ap);
    Engine<Ch> engine(dest, size - 1, args);
    Status st = engine.Run(format);
    va_end(args.ap);
    if (st == kFail) {
        dest[0] = 0;
        return kFormatFailed;
    }
    *engine.End() = 0;
    // The count leaves out the terminator. A truncated result is terminated too, but reports its
    // own code in place of a length.
    return st == kOverflow ? kFormatTruncated : static_cast<int>(engine.End() - dest);
}

}  // namespace nxguardc

#endif
