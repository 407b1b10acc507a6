// Packed 10-bit RAW rows: the library's format 10 (a little-endian 10-bit
// stream, rows on 16-byte boundaries) and MIPI RAW10 (four samples in five
// bytes), both ways.
#ifndef ORVEX_DEMO_RAW10_H
#define ORVEX_DEMO_RAW10_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvex_demo {

enum class Packing { kLittleEndian, kMipi };

// Bytes that hold one row of `width` samples.
size_t Le10RowBytes(int width);
size_t MipiRowBytes(int width);

// Packs `height` rows of `width` samples (0..1023) with rows `pitch` bytes
// apart into exactly height * pitch bytes (MIPI: width a multiple of four).
// A little-endian row longer than the pitch loses its last bytes to the
// next row, and the last row those past the frame.
std::vector<uint8_t> PackLe10(const uint16_t *samples, int width, int height, size_t pitch);
std::vector<uint8_t> PackMipi(const uint16_t *samples, int width, int height, size_t pitch);

// Decodes one packed row into `width` samples (MIPI: a multiple of four).
void UnpackRow(Packing packing, const uint8_t *row, int width, uint16_t *out);

}  // namespace orvex_demo

#endif
