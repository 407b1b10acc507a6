// Portable row converters: plain integer code, the reference every vector
// set must match byte for byte.
#include <cstring>

#include "utils/packed_raw/unpack_kernels.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the packed streams are read with little-endian loads");

namespace orvex_unpack {
namespace {

constexpr int kRaw10GroupSamples = 8;
constexpr int kRaw10GroupBytes = 10;
constexpr int kMipiGroupSamples = 4;
constexpr int kMipiGroupBytes = 5;
constexpr uint64_t kTenBits = 0x3FF;

// Eight samples from ten bytes: one 64-bit and one 16-bit load.
inline void DecodeRaw10Group(const uint8_t *src, uint16_t out[kRaw10GroupSamples])
{
    uint64_t lo;
    uint16_t hi;
    std::memcpy(&lo, src, sizeof(lo));
    std::memcpy(&hi, src + sizeof(lo), sizeof(hi));
    for (int j = 0; j < 6; ++j) {
        out[j] = static_cast<uint16_t>((lo >> (10 * j)) & kTenBits);
    }
    out[6] = static_cast<uint16_t>(((lo >> 60) | (static_cast<uint64_t>(hi) << 4)) & kTenBits);
    out[7] = static_cast<uint16_t>((hi >> 6) & kTenBits);
}

inline void DecodeMipiGroup(const uint8_t *src, uint16_t *out)
{
    const unsigned low = src[4];
    for (int k = 0; k < kMipiGroupSamples; ++k) {
        out[k] = static_cast<uint16_t>((src[k] << 2) | ((low >> (2 * k)) & 3));
    }
}

// Decodes the first `samples` samples of a group from the `bytes` bytes that
// are there, through a zeroed scratch group, so that nothing past them is
// read; the missing bits read 0.
inline void DecodePartialRaw10Group(const uint8_t *src, size_t bytes, uint16_t *dst, int samples)
{
    uint8_t scratch[16] = {};
    uint16_t decoded[kRaw10GroupSamples];
    std::memcpy(scratch, src, bytes);
    DecodeRaw10Group(scratch, decoded);
    std::memcpy(dst, decoded, sizeof(uint16_t) * static_cast<size_t>(samples));
}

}  // namespace

void Raw10RowFrom(const uint8_t *src, uint16_t *dst, int width, int firstGroup)
{
    const int groups = width / kRaw10GroupSamples;
    for (int g = firstGroup; g < groups; ++g) {
        DecodeRaw10Group(src + static_cast<size_t>(g) * kRaw10GroupBytes, dst + static_cast<size_t>(g) * 8);
    }
    const int tail = width % kRaw10GroupSamples;
    if (tail == 0) {
        return;
    }
    // Nothing past the row's last sample byte is read.
    DecodePartialRaw10Group(src + static_cast<size_t>(groups) * kRaw10GroupBytes,
                            (static_cast<size_t>(tail) * 10 + 7) / 8,
                            dst + static_cast<size_t>(groups) * kRaw10GroupSamples, tail);
}

void Raw10RowClipped(RowFn row, const uint8_t *src, size_t readable, uint16_t *dst, int width)
{
    if (readable > Raw10RowBytes(width)) {
        readable = Raw10RowBytes(width);
    }
    const size_t inside = readable / kRaw10GroupBytes;
    const int groups = width / kRaw10GroupSamples;
    const int direct = inside < static_cast<size_t>(groups) ? static_cast<int>(inside) : groups;
    row(src, dst, direct * kRaw10GroupSamples);
    int done = direct * kRaw10GroupSamples;
    if (done == width) {
        return;
    }
    // Fewer than ten readable bytes are left: they all lie in this group, and
    // every later sample is made of bits past the end alone.
    const size_t offset = static_cast<size_t>(direct) * kRaw10GroupBytes;
    const int n = width - done < kRaw10GroupSamples ? width - done : kRaw10GroupSamples;
    DecodePartialRaw10Group(src + offset, readable - offset, dst + done, n);
    done += n;
    std::memset(dst + done, 0, sizeof(uint16_t) * static_cast<size_t>(width - done));
}

void MipiRowFrom(const uint8_t *src, uint16_t *dst, int width, int firstGroup)
{
    const int groups = width / kMipiGroupSamples;
    for (int g = firstGroup; g < groups; ++g) {
        DecodeMipiGroup(src + static_cast<size_t>(g) * kMipiGroupBytes, dst + static_cast<size_t>(g) * 4);
    }
    // Samples without a whole group are not decoded; they read 0.
    const int tail = width % kMipiGroupSamples;
    std::memset(dst + static_cast<size_t>(groups) * kMipiGroupSamples, 0, sizeof(uint16_t) * tail);
}

namespace {

bool Always()
{
    return true;
}

void Raw10Row(const uint8_t *src, uint16_t *dst, int width)
{
    Raw10RowFrom(src, dst, width, 0);
}

void MipiRow(const uint8_t *src, uint16_t *dst, int width)
{
    MipiRowFrom(src, dst, width, 0);
}

}  // namespace

const RowKernels kPortableKernels = {"portable", Always, Raw10Row, MipiRow};

}  // namespace orvex_unpack
