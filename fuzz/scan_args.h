// Runs sscanf_s or swscanf_s on a format whose conversions a small pre-scan
// has classified, with one exactly sized heap destination per conversion:
// 8 bytes for any integer, float or count store, and `capacity` elements of
// the destination's character width for c, s, C, S and scan sets, that
// capacity following the pointer. Formats outside the pre-scan's grammar
// are refused, so the call never consumes an argument it was not given.
#ifndef ORVEX_FUZZ_SCAN_ARGS_H
#define ORVEX_FUZZ_SCAN_ARGS_H

#include <clocale>
#include <cwchar>
#include <vector>

#include "fuzz_input.h"
#include "orvex/util/nxguardc.h"

namespace orvex_fuzz {

constexpr size_t kMaxConversions = 12;
constexpr size_t kSlots = 2 * kMaxConversions;
constexpr size_t kCapacities = 8;
constexpr size_t kScalarBytes = 8;

struct Conversion {
    bool array = false;       // takes a capacity after its pointer
    bool wide = false;        // wide destination characters (arrays only)
    bool terminated = false;  // s and scan sets store a terminator
    bool counted = false;     // raises the result when assigned
    size_t typeAt = 0;        // index of the type character in the format
    bool sized = false;       // a size code was given
};

// Reads one conversion after its '%'; false for anything outside the
// grammar: [*] [up to 3 digits] [h l w hh ll L j z t q I I64 I32 N F] type,
// where arrays take only h, l or w.
inline bool ParseConversion(const std::string &f, size_t &i, bool wideEngine, bool &suppressed, Conversion &out)
{
    suppressed = i < f.size() && f[i] == '*';
    i += suppressed ? 1 : 0;
    for (size_t digits = 0; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
        if (++digits > 3) {
            return false;
        }
    }
    std::string size;
    for (const char *sized : {"I64", "I32"}) {
        if (size.empty() && f.compare(i, 3, sized) == 0) {
            size = sized;
            i += 3;
        }
    }
    if (size.empty() && i < f.size() && std::strchr("INF", f[i]) != nullptr && f[i] != '\0') {
        size += f[i++];
    }
    while (i < f.size() && std::strchr("hlwLjztq", f[i]) != nullptr && size.size() < 2 && f[i] != '\0') {
        size += f[i++];
    }
    static const char *const kSizes[] = {"",  "h", "l", "w", "hh", "ll", "L",   "j",
                                         "z", "t", "q", "I", "N",  "F",  "I64", "I32"};
    if (std::find(std::begin(kSizes), std::end(kSizes), size) == std::end(kSizes) || i >= f.size()) {
        return false;
    }
    out.typeAt = i;
    out.sized = !size.empty();
    const char type = f[i++];
    if (std::strchr("diouxXpeEfgn", type) != nullptr) {
        out.counted = type != 'n';
        return true;
    }
    if (std::strchr("csCS[", type) == nullptr || (size != "" && size != "h" && size != "l" && size != "w")) {
        return false;
    }
    out.array = true;
    out.counted = true;
    out.terminated = type == 's' || type == 'S' || type == '[';
    const bool upper = type == 'C' || type == 'S';
    out.wide = size == "h" ? false : size.empty() ? (upper != wideEngine) : true;
    if (type == '[') {
        // The set runs to the first ']' after an optional '^' and ']'.
        i += i < f.size() && f[i] == '^' ? 1 : 0;
        i += i < f.size() && f[i] == ']' ? 1 : 0;
        const size_t close = f.find(']', i);
        i = close == std::string::npos ? f.size() : close + 1;
    }
    return true;
}

// The conversions of a format that take arguments, or false when the format
// is outside the grammar or needs more than kSlots argument slots. With
// `explicitForm` it also gives the format with an h or l written into every
// array conversion that had no size, so that both scanners give it the same
// destinations.
inline bool PreScan(const std::string &f, bool wideEngine, std::vector<Conversion> &out,
                    std::string *explicitForm = nullptr)
{
    size_t slots = 0;
    size_t copied = 0;
    for (size_t i = 0; i < f.size();) {
        if (f[i++] != '%') {
            continue;
        }
        if (i < f.size() && f[i] == '%') {
            ++i;
            continue;
        }
        bool suppressed = false;
        Conversion c;
        if (!ParseConversion(f, i, wideEngine, suppressed, c)) {
            return false;
        }
        if (explicitForm != nullptr && c.array && !c.sized) {
            *explicitForm += f.substr(copied, c.typeAt - copied) + (c.wide ? 'l' : 'h');
            copied = c.typeAt;
        }
        if (!suppressed) {
            out.push_back(c);
            slots += c.array ? 2 : 1;
        }
    }
    if (explicitForm != nullptr) {
        *explicitForm += f.substr(copied);
    }
    return slots <= kSlots;
}

// Heap destinations and the argument slots that point at them.
class Destinations {
public:
    Destinations(const std::vector<Conversion> &convs, const uint8_t *caps)
    {
        for (size_t k = 0; k < convs.size(); ++k) {
            const Conversion &c = convs[k];
            const size_t cap = caps[k % kCapacities];
            const size_t bytes = c.array ? (cap == 0 ? 1 : cap) * (c.wide ? sizeof(wchar_t) : 1) : kScalarBytes;
            blocks.emplace_back(new HeapArray<uint8_t>(bytes));
            std::memset(blocks.back()->data, 0x5A, bytes);
            slotValues.push_back(reinterpret_cast<uintptr_t>(blocks.back()->data));
            capacities.push_back(cap);
            if (c.array) {
                slotValues.push_back(cap);
            }
        }
        slotValues.resize(kSlots, 0);
    }
    uintptr_t Slot(size_t i) const { return slotValues[i]; }
    // Whether destination k holds a terminator within its capacity.
    bool Terminated(size_t k, bool wide) const
    {
        const uint8_t *p = blocks[k]->data;
        for (size_t i = 0; i < capacities[k]; ++i) {
            if (wide ? reinterpret_cast<const wchar_t *>(p)[i] == 0 : p[i] == 0) {
                return true;
            }
        }
        return false;
    }

    bool SameAs(const Destinations &other) const
    {
        for (size_t k = 0; k < blocks.size(); ++k) {
            if (std::memcmp(blocks[k]->data, other.blocks[k]->data, blocks[k]->count) != 0) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<HeapArray<uint8_t>>> blocks;
    std::vector<uintptr_t> slotValues;
    std::vector<size_t> capacities;
};

#define ORVEX_FUZZ_SLOTS4(d, b) d.Slot(b), d.Slot(b + 1), d.Slot(b + 2), d.Slot(b + 3)
#define ORVEX_FUZZ_SLOTS(d)                                                                              \
    ORVEX_FUZZ_SLOTS4(d, 0), ORVEX_FUZZ_SLOTS4(d, 4), ORVEX_FUZZ_SLOTS4(d, 8), ORVEX_FUZZ_SLOTS4(d, 12), \
        ORVEX_FUZZ_SLOTS4(d, 16), ORVEX_FUZZ_SLOTS4(d, 20)
static_assert(kSlots == 24, "ORVEX_FUZZ_SLOTS passes 24 slots");

// Switches between the C locale and UTF-8, where decoding a wide
// destination's character may read several bytes; only on a change, since
// setlocale is not cheap.
inline void UseLocale(bool utf8)
{
    static int current = -1;
    if (current != static_cast<int>(utf8)) {
        current = std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C") != nullptr ? static_cast<int>(utf8) : -1;
    }
}

inline int Scan(bool wide, const std::string &format, const std::string &text, const Destinations &d)
{
    if (!wide) {
        return sscanf_s(text.c_str(), format.c_str(), ORVEX_FUZZ_SLOTS(d));
    }
    const std::wstring wtext = Widen(text);
    const std::wstring wformat = Widen(format);
    return swscanf_s(wtext.c_str(), wformat.c_str(), ORVEX_FUZZ_SLOTS(d));
}

// A result lies within -1 and the number of counted conversions; when every
// one of them was assigned, each s and scan-set destination is terminated.
inline void CheckResult(int r, const std::vector<Conversion> &convs, const Destinations &d)
{
    const auto counted = std::count_if(convs.begin(), convs.end(), [](const Conversion &c) { return c.counted; });
    ORVEX_FUZZ_CHECK(r >= -1 && r <= counted);
    if (r == counted && r > 0) {
        for (size_t k = 0; k < convs.size(); ++k) {
            ORVEX_FUZZ_CHECK(!convs[k].terminated || d.Terminated(k, convs[k].wide));
        }
    }
}

inline bool Ascii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Scans `text` with `format` (widened for the wide scanner) and checks the
// result. On ASCII text and format the two scanners must also agree: the
// same result and the same bytes in every destination, with the array
// conversions' widths written out so that both get the same destinations.
inline void ScanAndCheck(bool wide, bool utf8, const std::string &format, const uint8_t *caps, const std::string &text)
{
    std::vector<Conversion> convs;
    if (!PreScan(format, wide, convs)) {
        return;
    }
    UseLocale(utf8);
    const Destinations d(convs, caps);
    CheckResult(Scan(wide, format, text, d), convs, d);
    if (!Ascii(format) || !Ascii(text)) {
        return;
    }
    std::vector<Conversion> same;
    std::string explicitForm;
    PreScan(format, false, same, &explicitForm);
    const Destinations narrow(same, caps);
    const Destinations wideDest(same, caps);
    const int rn = Scan(false, explicitForm, text, narrow);
    const int rw = Scan(true, explicitForm, text, wideDest);
    CheckResult(rn, same, narrow);
    ORVEX_FUZZ_CHECK(rn == rw && narrow.SameAs(wideDest));
}

}  // namespace orvex_fuzz

#endif
