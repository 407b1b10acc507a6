// Integer fields: the 64-bit magnitude with its overflow mark, and how it
// is stored into a destination of each size.
#ifndef ORVEX_NXGUARDC_INPUT_INTEGER_H
#define ORVEX_NXGUARDC_INPUT_INTEGER_H

#include <cstdint>
#include <cstring>

#include "input_field.h"

namespace nxguardc {

struct Magnitude {
    uint64_t value = 0;
    bool overflow = false;
    bool negative = false;
    bool isSigned = false;

    void AddDigit(unsigned base, unsigned digit)
    {
        if (value > (UINT64_MAX - digit) / base) {
            overflow = true;
        } else if (!overflow) {
            value = value * base + digit;
        }
    }
};

// Value of c as a digit of base, or -1.
inline int DigitValue(long c, unsigned base)
{
    int d = -1;
    if (c >= '0' && c <= '9') {
        d = static_cast<int>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        d = static_cast<int>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        d = static_cast<int>(c - 'A' + 10);
    }
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

inline size_t IntegerBytes(SizeCode size, long type)
{
    if (type == 'p') {
        return 8;
    }
    switch (size) {
        case SizeCode::Char:
            return 1;
        case SizeCode::Short:
            return 2;
        case SizeCode::Long:
        case SizeCode::Int64:
        case SizeCode::LongDouble:
            return 8;
        default:
            return 4;
    }
}

// The bits to store for a destination of `bytes` bytes.
inline uint64_t IntegerBits(Magnitude m, size_t bytes)
{
    const uint64_t kSignBit = uint64_t(1) << 63;
    if (m.isSigned && (m.negative ? m.value > kSignBit : m.value >= kSignBit)) {
        m.overflow = true;
    }
    const uint64_t negated = uint64_t(0) - m.value;
    if (bytes == 8) {
        if (m.overflow) {
            return m.isSigned ? (m.negative ? kSignBit : kSignBit - 1) : UINT64_MAX;
        }
        return m.negative ? negated : m.value;
    }
    if (m.overflow) {
        return m.isSigned && m.negative ? 0 : UINT64_MAX;
    }
    // An unsigned int takes the minus sign only on magnitudes up to 2^32.
    if (!m.isSigned && bytes == 4 && m.negative && m.value > (uint64_t(1) << 32)) {
        return m.value;
    }
    return m.negative ? negated : m.value;
}

inline void StoreInteger(void *dest, size_t bytes, uint64_t bits)
{
    switch (bytes) {
        case 1:
            *static_cast<uint8_t *>(dest) = static_cast<uint8_t>(bits);
            break;
        case 2:
            *static_cast<uint16_t *>(dest) = static_cast<uint16_t>(bits);
            break;
        case 4:
            *static_cast<uint32_t *>(dest) = static_cast<uint32_t>(bits);
            break;
        default:
            *static_cast<uint64_t *>(dest) = bits;
            break;
    }
}

}  // namespace nxguardc

#endif
