// arm64 row converters (NEON is always present there), built for arm64
// targets only. A step loads 16 bytes of which it uses 10, so it runs only
// while the load stays inside the row's sample bytes; the portable code
// finishes the row.
#include <arm_neon.h>

#include "utils/packed_raw/unpack_kernels.h"

namespace orvex_unpack {
namespace {

constexpr size_t kLoadBytes = 16;
constexpr size_t kStepBytes = 10;

int FittingSteps(size_t rowBytes, int maxSteps)
{
    if (rowBytes < kLoadBytes) {
        return 0;
    }
    const size_t fit = (rowBytes - kLoadBytes) / kStepBytes + 1;
    return fit < static_cast<size_t>(maxSteps) ? static_cast<int>(fit) : maxSteps;
}

// Lane word j of a format-10 group: the two bytes holding sample j,
// shifted right by its bit offset within them.
const uint8_t kRaw10Table[16] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9};
const int16_t kRaw10Shift[8] = {0, -2, -4, -6, 0, -2, -4, -6};
// MIPI, two groups per step: the upper eight bits of each sample, and the
// group's byte of low bits from which pair k is taken.
const uint8_t kMipiHigh[16] = {0, 0xFF, 1, 0xFF, 2, 0xFF, 3, 0xFF, 5, 0xFF, 6, 0xFF, 7, 0xFF, 8, 0xFF};
const uint8_t kMipiLow[16] = {4, 0xFF, 4, 0xFF, 4, 0xFF, 4, 0xFF, 9, 0xFF, 9, 0xFF, 9, 0xFF, 9, 0xFF};
const int16_t kMipiShift[8] = {0, -2, -4, -6, 0, -2, -4, -6};

void Raw10RowNeon(const uint8_t *src, uint16_t *dst, int width)
{
    const int steps = FittingSteps(Raw10RowBytes(width), width / 8);
    const uint8x16_t table = vld1q_u8(kRaw10Table);
    const int16x8_t shift = vld1q_s16(kRaw10Shift);
    const uint16x8_t mask = vdupq_n_u16(0x3FF);
    for (int g = 0; g < steps; ++g) {
        const uint16x8_t words = vreinterpretq_u16_u8(vqtbl1q_u8(vld1q_u8(src + kStepBytes * g), table));
        vst1q_u16(dst + 8 * g, vandq_u16(vshlq_u16(words, shift), mask));
    }
    Raw10RowFrom(src, dst, width, steps);
}

void MipiRowNeon(const uint8_t *src, uint16_t *dst, int width)
{
    const int steps = FittingSteps(MipiRowBytes(width), width / 8);
    const uint8x16_t high = vld1q_u8(kMipiHigh);
    const uint8x16_t low = vld1q_u8(kMipiLow);
    const int16x8_t shift = vld1q_s16(kMipiShift);
    const uint16x8_t mask = vdupq_n_u16(3);
    for (int s = 0; s < steps; ++s) {
        const uint8x16_t bytes = vld1q_u8(src + kStepBytes * s);
        const uint16x8_t top = vshlq_n_u16(vreinterpretq_u16_u8(vqtbl1q_u8(bytes, high)), 2);
        const uint16x8_t pairs = vshlq_u16(vreinterpretq_u16_u8(vqtbl1q_u8(bytes, low)), shift);
        vst1q_u16(dst + 8 * s, vorrq_u16(top, vandq_u16(pairs, mask)));
    }
    MipiRowFrom(src, dst, width, 2 * steps);
}

bool Always()
{
    return true;
}

}  // namespace

const RowKernels kNeonKernels = {"neon", Always, Raw10RowNeon, MipiRowNeon};

}  // namespace orvex_unpack
