// Row converters behind Raw10To16Opt: a portable set and, where the machine
// has them, vector sets. Every set writes exactly the same bytes.
#ifndef ORVEX_UNPACK_KERNELS_H
#define ORVEX_UNPACK_KERNELS_H

#include <cstddef>
#include <cstdint>

namespace orvex_unpack {

// Bytes of one format-10 row that hold samples: ceil(10 * width / 8).
inline size_t Raw10RowBytes(int width)
{
    return (static_cast<size_t>(width) * 10 + 7) / 8;
}

// Bytes of one MIPI row that hold whole groups: five per four samples.
inline size_t MipiRowBytes(int width)
{
    return static_cast<size_t>(width / 4) * 5;
}

// Converts one whole row of `width` samples. Reads only the row's sample
// bytes (Raw10RowBytes / MipiRowBytes) and writes exactly `width` words.
using RowFn = void (*)(const uint8_t *src, uint16_t *dst, int width);

struct RowKernels {
    const char *name;
    bool (*supported)();
    RowFn raw10Row;
    RowFn mipiRow;
};

// Portable converters from group `firstGroup` on, including the row's tail
// (format 10: the last width % 8 samples; MIPI: width % 4 samples set to 0).
// The vector sets finish their rows with these.
void Raw10RowFrom(const uint8_t *src, uint16_t *dst, int width, int firstGroup);
void MipiRowFrom(const uint8_t *src, uint16_t *dst, int width, int firstGroup);

// Converts a format-10 row of which only the first `readable` bytes may be
// read, fewer than Raw10RowBytes(width): the row that reaches the end of
// the frame. Bits past those bytes read as 0. The whole groups inside them
// go through `row`, the group they end in through a zeroed scratch copy.
void Raw10RowClipped(RowFn row, const uint8_t *src, size_t readable, uint16_t *dst, int width);

// Every set built for this machine's architecture, portable first; a set
// may be listed whose instructions this processor lacks (see `supported`).
const RowKernels *const *AllKernels(size_t *count);

// The set Raw10To16Opt uses: the fastest supported one, unless overridden.
const RowKernels &ActiveKernels();

// Makes Raw10To16Opt use `kernels` (null: back to the automatic choice).
// For tests and benchmarks; not to be called while a frame is unpacked.
void OverrideKernels(const RowKernels *kernels);

extern const RowKernels kPortableKernels;
#if defined(__x86_64__)
extern const RowKernels kSsse3Kernels;
extern const RowKernels kAvx2Kernels;
#endif
#if defined(__aarch64__)
extern const RowKernels kNeonKernels;
#endif

}  // namespace orvex_unpack

#endif
