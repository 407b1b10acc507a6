/*
 * Converts between 16-bit samples and two packed 10-bit row layouts, a continuous little-endian
 * bit stream and five-byte groups of four samples. The two packers build a whole frame at a
 * caller-given pitch, while UnpackRow decodes one row, so stepping by the stride is left to its
 * caller. Nothing is kept between calls.
 */
#include "raw10.h"

#include <algorithm>
#include <cstring>

namespace orvex_demo {

// Rounds the bit count up to whole bytes: five samples take 50 bits, so 7 bytes.
size_t Le10RowBytes(int width)
{
    return (static_cast<size_t>(width) * 10 + 7) / 8;
}

size_t MipiRowBytes(int width)
{
    return static_cast<size_t>(width) / 4 * 5;
}

std::vector<uint8_t> PackLe10(const uint16_t *samples, int width, int height, size_t pitch)
{
    const size_t frameBytes = pitch * static_cast<size_t>(height);
    std::vector<uint8_t> out(frameBytes, 0);
    // Each row is built apart at its full length, so the sample loop needs no check against the
    // pitch.
    std::vector<uint8_t> row(Le10RowBytes(width));
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uint16_t *in = samples + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            // Sample x occupies bits 10x .. 10x + 9 of the row, least significant first.
            const size_t bit = static_cast<size_t>(x) * 10;
            // Bits above the tenth are dropped, not clamped: 1024 packs as 0.
            const uint32_t v = static_cast<uint32_t>(in[x] & 0x3FF) << (bit % 8);
            row[bit / 8] |= static_cast<uint8_t>(v);
            row[bit / 8 + 1] |= static_cast<uint8_t>(v >> 8);  // bit % 8 <= 6: two bytes hold it
        }
        // A row longer than the pitch runs on into the next row's first
        // bytes, which that row then writes over; the frame's last row loses
        // what would lie past the frame.
        const size_t start = pitch * static_cast<size_t>(y);
        const size_t kept = std::min(row.size(), frameBytes - start);
        if (kept != 0) {
            std::memcpy(out.data() + start, row.data(), kept);
        }
    }
    return out;
}

std::vector<uint8_t> PackMipi(const uint16_t *samples, int width, int height, size_t pitch)
{
    // The low-bit byte of each group is filled with OR, so it relies on this zero fill. Rows are
    // written in place untrimmed, so the pitch must be at least MipiRowBytes(width).
    std::vector<uint8_t> out(pitch * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = &out[pitch * static_cast<size_t>(y)];
        const uint16_t *in = samples + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int g = 0; g < width / 4; ++g) {
            uint8_t *group = row + static_cast<size_t>(g) * 5;
            for (int k = 0; k < 4; ++k) {
                const uint16_t s = in[g * 4 + k] & 0x3FF;
                group[k] = static_cast<uint8_t>(s >> 2);
                group[4] |= static_cast<uint8_t>((s & 3) << (2 * k));
            }
        }
    }
    return out;
}

void UnpackRow(Packing packing, const uint8_t *row, int width, uint16_t *out)
{
    for (int x = 0; x < width; ++x) {
        if (packing == Packing::kLittleEndian) {
            // Sample 1 starts at bit 10, so it is bytes 1 and 2 shifted right by 2.
            const size_t bit = static_cast<size_t>(x) * 10;
            const uint32_t v = row[bit / 8] | (static_cast<uint32_t>(row[bit / 8 + 1]) << 8);
            out[x] = static_cast<uint16_t>((v >> (bit % 8)) & 0x3FF);
        } else {
            const int k = x % 4;
            const uint8_t *group = row + static_cast<size_t>(x / 4) * 5;
            out[x] = static_cast<uint16_t>((group[k] << 2) | ((group[4] >> (2 * k)) & 3));
        }
    }
}

}  // namespace orvex_demo
