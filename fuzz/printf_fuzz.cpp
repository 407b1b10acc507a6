// The bounded formatters on a fuzzed format, capacity and count. Every
// conversion may consume up to five argument slots (two stars and a long
// double with its alignment), so the call supplies enough for any format with
// at most kMaxPercents percent signs. Each slot is the same pointer to an
// exactly sized text that reads as "A" both narrow and wide, so it serves as
// any string, pointer, character or integer argument; eight doubles fill the
// floating-point registers, and further floating reads take a pointer slot,
// which is a valid bit pattern as well. Every result is checked against the
// rules of its entry point and against the engine's output into a large
// buffer: a smaller capacity must give a prefix of that text or an error.
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <limits>

#include "fuzz_input.h"
#include "orvex/util/nxguardc.h"

namespace {

using orvex_fuzz::HeapArray;
using orvex_fuzz::Input;

constexpr size_t kMaxPercents = 16;
constexpr size_t kMaxFormat = 256;
constexpr size_t kMaxDigitRun = 4;  // keeps widths and precisions cheap to format
constexpr size_t kMaxCapacity = 300;
constexpr size_t kReference = 8192;

// "A" as char* and L"A" as wchar_t*.
const char *Text()
{
    static char *text = [] {
        auto *t = static_cast<char *>(std::malloc(sizeof(wchar_t) * 2));
        const wchar_t wide[2] = {L'A', 0};
        std::memcpy(t, wide, sizeof wide);
        return t;
    }();
    return text;
}

// A star reads the low half of a slot as its int. A large value would make
// each floating conversion format that many characters, so such formats are
// left out when the text's address is far from zero in those bits.
bool StarIsCheap()
{
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Text())));
    return low > -65536 && low < 65536;
}

bool Acceptable(const std::string &fmt)
{
    if (fmt.size() > kMaxFormat || std::count(fmt.begin(), fmt.end(), '%') > static_cast<long>(kMaxPercents)) {
        return false;
    }
    size_t run = 0;
    for (char c : fmt) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > kMaxDigitRun) {
            return false;
        }
    }
    return StarIsCheap() || fmt.find('*') == std::string::npos;
}

const double kDoubles[] = {
    0.0,          -0.0, 1.5, -2.25, 1e300, -1e-300, 123456789.125, 4.9e-324, std::numeric_limits<double>::infinity(),
    std::nan(""), 0.1,  1e16};
constexpr size_t kDoubleCount = sizeof(kDoubles) / sizeof(kDoubles[0]);

double D(uint8_t pick, int i)
{
    return kDoubles[(pick + i * 5) % kDoubleCount];
}

#define ORVEX_FUZZ_D8(p) D(p, 0), D(p, 1), D(p, 2), D(p, 3), D(p, 4), D(p, 5), D(p, 6), D(p, 7)
#define ORVEX_FUZZ_P8(t) t, t, t, t, t, t, t, t
#define ORVEX_FUZZ_ARGS(p, t)                                                                                   \
    ORVEX_FUZZ_D8(p), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), \
        ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t), ORVEX_FUZZ_P8(t)

// One of the engines through a va_list of its own.
template <typename Ch>
int Engine(int (*engine)(Ch *, size_t, const Ch *, va_list), Ch *d, size_t size, const Ch *f, ...)
{
    va_list ap;
    va_start(ap, f);
    const int r = engine(d, size, f, ap);
    va_end(ap);
    return r;
}

int VsnprintfS(char *d, size_t destMax, size_t count, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    const int r = vsnprintf_s(d, destMax, count, f, ap);
    va_end(ap);
    return r;
}

// The engine's text at an ample capacity, or its negative result.
template <typename Ch>
struct Reference {
    Ch text[kReference];
    int result;
};

// A result r of a call into `d` with capacity `cap` that either fits (r is
// the length, terminated) or is -1 with the terminator at `cut`.
template <typename Ch>
void CheckShape(const Ch *d, size_t cap, int r, size_t cut)
{
    ORVEX_FUZZ_CHECK(r >= -1);
    if (r >= 0) {
        ORVEX_FUZZ_CHECK(static_cast<size_t>(r) < cap);
        ORVEX_FUZZ_CHECK(d[r] == 0);
    } else {
        ORVEX_FUZZ_CHECK(d[0] == 0 || d[cut] == 0);
    }
}

template <typename Ch>
bool SamePrefix(const Ch *a, const Ch *b, size_t n)
{
    return std::memcmp(a, b, n * sizeof(Ch)) == 0;
}

// Capacity `cap` used by the engine: the full text when it fits, else -1 or
// (when the entry keeps truncated text) the first cap - 1 characters.
template <typename Ch>
void CheckAgainst(const Reference<Ch> &ref, const Ch *d, size_t cap, int r, bool keepsTruncated, int truncatedResult)
{
    if (ref.result < 0) {
        return;
    }
    const auto full = static_cast<size_t>(ref.result);
    if (full < cap) {
        ORVEX_FUZZ_CHECK(r == ref.result);
        ORVEX_FUZZ_CHECK(SamePrefix(d, ref.text, full + 1));
    } else if (keepsTruncated) {
        ORVEX_FUZZ_CHECK(r == truncatedResult);
        ORVEX_FUZZ_CHECK(SamePrefix(d, ref.text, cap - 1) && d[cap - 1] == 0);
    } else {
        ORVEX_FUZZ_CHECK(r == -1 && d[0] == 0);
    }
}

size_t Count(Input &in)
{
    const uint8_t pick = in.Byte();
    return pick == 0xFF ? size_t{0x7FFFFFFF} : pick == 0xFE ? size_t{0x7FFFFFFE} : in.U16() % kMaxCapacity;
}

void Narrow(const Reference<char> &ref, const std::string &fmt, size_t destMax, size_t count, uint8_t dp)
{
    const char *t = Text();
    {
        HeapArray<char> d(destMax);
        const int r = VsnprintfS(d.data, destMax, count, fmt.c_str(), ORVEX_FUZZ_ARGS(dp, t));
        if (destMax == 0 || count > 0x7FFFFFFE) {
            ORVEX_FUZZ_CHECK(r == -1);
        } else if (destMax > count) {
            CheckShape(d.data, count + 1, r, count);
            CheckAgainst(ref, d.data, count + 1, r, true, -1);
        } else {
            CheckShape(d.data, destMax, r, 0);
            CheckAgainst(ref, d.data, destMax, r, false, -1);
        }
    }
    HeapArray<char> d(destMax);
    const int r = snprintf_truncated_s(d.data, destMax, fmt.c_str(), ORVEX_FUZZ_ARGS(dp, t));
    if (destMax == 0) {
        ORVEX_FUZZ_CHECK(r == -1);
        return;
    }
    CheckShape(d.data, destMax, r, 0);
    CheckAgainst(ref, d.data, destMax, r, true, static_cast<int>(destMax) - 1);
}

void Wide(const Reference<wchar_t> &ref, const std::wstring &wfmt, size_t destMax, uint8_t dp)
{
    const char *t = Text();
    HeapArray<wchar_t> d(destMax);
    const int r = swprintf_s(d.data, destMax, wfmt.c_str(), ORVEX_FUZZ_ARGS(dp, t));
    if (destMax == 0) {
        ORVEX_FUZZ_CHECK(r == -1);
        return;
    }
    CheckShape(d.data, destMax, r, 0);
    CheckAgainst(ref, d.data, destMax, r, false, -1);
}

// On an ASCII format without character conversions (a character argument
// is the slot's low 32 bits, which only the wide engine keeps whole) the wide
// engine writes the narrow engine's text, widened.
void CheckEnginesAgree(const std::string &fmt, const Reference<char> &narrow, const Reference<wchar_t> &wide)
{
    const bool comparable = std::all_of(
        fmt.begin(), fmt.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != 'c' && c != 'C'; });
    if (!comparable) {
        return;
    }
    ORVEX_FUZZ_CHECK(narrow.result == wide.result);
    for (int i = 0; i < narrow.result; ++i) {
        ORVEX_FUZZ_CHECK(static_cast<wchar_t>(static_cast<unsigned char>(narrow.text[i])) == wide.text[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t mode = in.Byte();
    const size_t destMax = in.U16() % kMaxCapacity;
    const size_t count = Count(in);
    const uint8_t doubles = in.Byte();
    const std::string fmt = in.Rest();
    if (!Acceptable(fmt)) {
        return 0;
    }
    const std::wstring wfmt = orvex_fuzz::Widen(fmt);
    const char *t = Text();
    static Reference<char> narrow;
    static Reference<wchar_t> wide;
    narrow.result = Engine(GrdVsnprintfImpl, narrow.text, kReference, fmt.c_str(), ORVEX_FUZZ_ARGS(doubles, t));
    wide.result = Engine(GrdVswprintfImpl, wide.text, kReference, wfmt.c_str(), ORVEX_FUZZ_ARGS(doubles, t));
    CheckEnginesAgree(fmt, narrow, wide);
    if ((mode & 1) == 0) {
        Narrow(narrow, fmt, destMax, count, doubles);
    } else {
        Wide(wide, wfmt, destMax, doubles);
    }
    return 0;
}
