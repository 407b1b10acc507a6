// Scan sets ("%[...]"): a bitmap of member characters, 256 bits for the
// narrow engine and 65536 (8192 bytes) for the wide one.
#ifndef ORVEX_NXGUARDC_INPUT_SCANSET_H
#define ORVEX_NXGUARDC_INPUT_SCANSET_H

#include <cstring>

#include "input_field.h"

namespace nxguardc {

template <typename C>
class ScanSet {
public:
    bool Has(long c) const
    {
        if (c < 0 || static_cast<size_t>(c) >= InTraits<C>::kSetSize) {
            return false;
        }
        return (((bits[c >> 3] >> (c & 7)) & 1U) != 0) != negate;
    }

    // Parses the set after '['; returns the position after the closing
    // bracket, or nullptr when the format ends inside the set.
    const C *Parse(const C *p)
    {
        std::memset(bits, 0, sizeof bits);
        negate = FmtChar(p) == '^';
        if (negate) {
            ++p;
        }
        if (FmtChar(p) == ']') {
            Add(']');
            ++p;
        }
        while (FmtChar(p) != ']') {
            const long c = FmtChar(p);
            if (c == 0) {
                return nullptr;
            }
            const long hi = FmtChar(p + 1) == '-' ? FmtChar(p + 2) : 0;
            if (hi != 0 && hi != ']') {
                AddRange(c, hi);
                p += 3;
            } else {
                Add(c);
                ++p;
            }
        }
        return p + 1;
    }

private:
    void Add(long c)
    {
        if (static_cast<size_t>(c) < InTraits<C>::kSetSize) {
            bits[c >> 3] = static_cast<unsigned char>(bits[c >> 3] | (1U << (c & 7)));
        }
    }

    // A reversed range stands for its two ends and the minus sign.
    void AddRange(long lo, long hi)
    {
        if (lo > hi) {
            Add(lo);
            Add('-');
            Add(hi);
            return;
        }
        const long top =
            hi < static_cast<long>(InTraits<C>::kSetSize) ? hi : static_cast<long>(InTraits<C>::kSetSize) - 1;
        for (long c = lo; c <= top; ++c) {
            Add(c);
        }
    }

    unsigned char bits[InTraits<C>::kSetSize / 8];
    bool negate = false;
};

}  // namespace nxguardc

#endif
