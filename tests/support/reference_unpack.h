// Test-side model of the two packings, decoded bit by bit from their layout
// definitions, plus random frames to feed both the model and the library.
#ifndef ORVEX_TEST_REFERENCE_UNPACK_H
#define ORVEX_TEST_REFERENCE_UNPACK_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace orvex_test {

constexpr int kFormatRaw10 = 10;
constexpr int kFormatMipi = 0;  // any code but 10 selects MIPI

// Format-10 row pitch: width * 10 / 16 units of 16 bits (the quotient
// truncated), rounded up to a whole number of 8-unit (16-byte) blocks. Rows
// start at multiples of it; a row whose samples take more bytes than that
// runs on into the next row's first bytes.
inline size_t Raw10Pitch(int width)
{
    const size_t units = static_cast<size_t>(width) * 10 / 16;
    const size_t blocks = (units + 7) / 8;
    return blocks * 8 * 2;
}

// A format-10 frame is its rows at that pitch: height * pitch bytes.
inline size_t Raw10FrameBytes(int width, int height)
{
    return height < 1 ? 0 : Raw10Pitch(width) * static_cast<size_t>(height);
}

inline int Bit(const std::vector<uint8_t> &bytes, size_t bitIndex)
{
    return (bytes[bitIndex / 8] >> (bitIndex % 8)) & 1;
}

// Sample i of row r of a format-10 frame of `height` rows: bits 10i ..
// 10i+9 of the little-endian bit stream that starts at the row's first
// byte; a bit at or past the frame's end reads 0.
inline uint16_t Raw10Sample(const std::vector<uint8_t> &frame, int width, int height, int r, int i)
{
    const size_t endBit = Raw10FrameBytes(width, height) * 8;
    const size_t base = static_cast<size_t>(r) * Raw10Pitch(width) * 8 + static_cast<size_t>(i) * 10;
    unsigned v = 0;
    for (int b = 0; b < 10; ++b) {
        const size_t bit = base + static_cast<size_t>(b);
        v |= static_cast<unsigned>(bit < endBit ? Bit(frame, bit) : 0) << b;
    }
    return static_cast<uint16_t>(v);
}

// True when every bit of sample i lies inside its own row's pitch, so that
// neither the next row nor the frame's end cuts into it.
inline bool Raw10SampleInsideRow(int width, int i)
{
    return (static_cast<size_t>(i) + 1) * 10 <= Raw10Pitch(width) * 8;
}

// Sample i of row r of a MIPI frame: bits 9..2 from byte i % 4 of its group,
// bits 1..0 from bits 2k+1..2k of the group's fifth byte; 0 without a group.
inline uint16_t MipiSample(const std::vector<uint8_t> &frame, int width, int stride, int r, int i)
{
    if (i >= width / 4 * 4) {
        return 0;
    }
    const size_t group = static_cast<size_t>(r) * stride + static_cast<size_t>(i / 4) * 5;
    const int k = i % 4;
    unsigned v = 0;
    for (int b = 0; b < 10; ++b) {
        const size_t bit = b >= 2 ? (group + k) * 8 + (b - 2) : (group + 4) * 8 + 2 * k + b;
        v |= static_cast<unsigned>(Bit(frame, bit)) << b;
    }
    return static_cast<uint16_t>(v);
}

// Bytes of a frame as a host sizes it: format 10 is height rows of its
// pitch; a MIPI frame ends after its last row's whole groups.
inline size_t SourceBytes(int format, int width, int height, int stride)
{
    if (height < 1) {
        return 0;
    }
    if (format == kFormatRaw10) {
        return Raw10FrameBytes(width, height);
    }
    const size_t last = static_cast<size_t>(height - 1);
    return last * static_cast<size_t>(stride) + static_cast<size_t>(width / 4) * 5;
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(n);
    for (auto &b : out) {
        b = static_cast<uint8_t>(gen());
    }
    return out;
}

inline std::vector<uint16_t> ReferenceFrame(const std::vector<uint8_t> &frame, int format, int width, int height,
                                            int stride)
{
    std::vector<uint16_t> out(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r) {
        for (int i = 0; i < width; ++i) {
            out[static_cast<size_t>(r) * width + i] = format == kFormatRaw10 ? Raw10Sample(frame, width, height, r, i)
                                                                             : MipiSample(frame, width, stride, r, i);
        }
    }
    return out;
}

// The library takes the source as `unsigned short*` but addresses it in
// bytes; vector storage is aligned for either.
inline unsigned short *AsSource(std::vector<uint8_t> &bytes)
{
    return bytes.empty() ? nullptr : reinterpret_cast<unsigned short *>(bytes.data());
}

}  // namespace orvex_test

#endif
