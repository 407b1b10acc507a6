// x86-64 row converters (SSSE3 and AVX2, chosen at run time), built for
// x86-64 targets only. A vector step loads 16 bytes per 128-bit lane of
// which it uses 10, so it runs only while the whole load stays inside the
// row's sample bytes; the portable code finishes the row.
#include <immintrin.h>

#include "utils/packed_raw/unpack_kernels.h"

namespace orvex_unpack {
namespace {

constexpr size_t kLoadBytes = 16;

// Number of steps of `stepBytes` from the row start whose loads of
// `lastLoadEnd` bytes (measured from the step start) fit in `rowBytes`, capped
// at `maxSteps`.
int FittingSteps(size_t rowBytes, size_t stepBytes, size_t lastLoadEnd, int maxSteps)
{
    if (rowBytes < lastLoadEnd) {
        return 0;
    }
    const size_t fit = (rowBytes - lastLoadEnd) / stepBytes + 1;
    return fit < static_cast<size_t>(maxSteps) ? static_cast<int>(fit) : maxSteps;
}

// Format 10, one group per 128-bit lane: lane word j takes the two bytes
// holding sample j (byte offsets 0 1 2 3 5 6 7 8), shifted left so that the
// sample's top bit is bit 15, then right by 6.
#define ORVEX_RAW10_SHUFFLE 0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9
#define ORVEX_RAW10_SCALE 64, 16, 4, 1, 64, 16, 4, 1
// MIPI, two groups per 128-bit lane: the upper eight bits of each sample
// and, beside them, the group's byte of low bits, whose pair k is moved to
// bits 6 and 7 by the scale, then to bits 0 and 1.
#define ORVEX_MIPI_HIGH 0, -1, 1, -1, 2, -1, 3, -1, 5, -1, 6, -1, 7, -1, 8, -1
#define ORVEX_MIPI_LOW 4, -1, 4, -1, 4, -1, 4, -1, 9, -1, 9, -1, 9, -1, 9, -1
#define ORVEX_MIPI_SCALE 64, 16, 4, 1, 64, 16, 4, 1

__attribute__((target("ssse3"))) inline __m128i Raw10Lane(__m128i bytes)
{
    const __m128i words = _mm_shuffle_epi8(bytes, _mm_setr_epi8(ORVEX_RAW10_SHUFFLE));
    return _mm_srli_epi16(_mm_mullo_epi16(words, _mm_setr_epi16(ORVEX_RAW10_SCALE)), 6);
}

__attribute__((target("ssse3"))) inline __m128i MipiLane(__m128i bytes)
{
    const __m128i high = _mm_slli_epi16(_mm_shuffle_epi8(bytes, _mm_setr_epi8(ORVEX_MIPI_HIGH)), 2);
    const __m128i low = _mm_shuffle_epi8(bytes, _mm_setr_epi8(ORVEX_MIPI_LOW));
    const __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(low, _mm_setr_epi16(ORVEX_MIPI_SCALE)), 6);
    return _mm_or_si128(high, _mm_and_si128(pairs, _mm_set1_epi16(3)));
}

__attribute__((target("avx2"))) inline __m256i LoadTwoLanes(const uint8_t *lane0, const uint8_t *lane1)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lane0));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lane1));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

__attribute__((target("avx2"))) inline __m256i Raw10Lanes(__m256i bytes)
{
    const __m256i words = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(ORVEX_RAW10_SHUFFLE, ORVEX_RAW10_SHUFFLE));
    const __m256i scale = _mm256_setr_epi16(ORVEX_RAW10_SCALE, ORVEX_RAW10_SCALE);
    return _mm256_srli_epi16(_mm256_mullo_epi16(words, scale), 6);
}

__attribute__((target("avx2"))) inline __m256i MipiLanes(__m256i bytes)
{
    const __m256i highBytes = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(ORVEX_MIPI_HIGH, ORVEX_MIPI_HIGH));
    const __m256i low = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(ORVEX_MIPI_LOW, ORVEX_MIPI_LOW));
    const __m256i scale = _mm256_setr_epi16(ORVEX_MIPI_SCALE, ORVEX_MIPI_SCALE);
    const __m256i pairs = _mm256_srli_epi16(_mm256_mullo_epi16(low, scale), 6);
    return _mm256_or_si256(_mm256_slli_epi16(highBytes, 2), _mm256_and_si256(pairs, _mm256_set1_epi16(3)));
}

// Both packings take 10 source bytes per 128-bit lane and give 8 samples.
template <__m128i (*Lane)(__m128i)>
__attribute__((target("ssse3"))) void StepsSsse3(const uint8_t *src, uint16_t *dst, int steps)
{
    for (int s = 0; s < steps; ++s) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 10 * s));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 8 * s), Lane(bytes));
    }
}

template <__m256i (*Lanes)(__m256i)>
__attribute__((target("avx2"))) void StepsAvx2(const uint8_t *src, uint16_t *dst, int steps)
{
    for (int s = 0; s < steps; ++s) {
        const uint8_t *p = src + 20 * s;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 16 * s), Lanes(LoadTwoLanes(p, p + 10)));
    }
}

void Raw10RowSsse3(const uint8_t *src, uint16_t *dst, int width)
{
    const int steps = FittingSteps(Raw10RowBytes(width), 10, kLoadBytes, width / 8);
    StepsSsse3<Raw10Lane>(src, dst, steps);
    Raw10RowFrom(src, dst, width, steps);
}

void MipiRowSsse3(const uint8_t *src, uint16_t *dst, int width)
{
    const int steps = FittingSteps(MipiRowBytes(width), 10, kLoadBytes, width / 8);
    StepsSsse3<MipiLane>(src, dst, steps);
    MipiRowFrom(src, dst, width, 2 * steps);
}

void Raw10RowAvx2(const uint8_t *src, uint16_t *dst, int width)
{
    const int steps = FittingSteps(Raw10RowBytes(width), 20, 10 + kLoadBytes, width / 16);
    StepsAvx2<Raw10Lanes>(src, dst, steps);
    Raw10RowFrom(src, dst, width, 2 * steps);
}

void MipiRowAvx2(const uint8_t *src, uint16_t *dst, int width)
{
    const int steps = FittingSteps(MipiRowBytes(width), 20, 10 + kLoadBytes, width / 16);
    StepsAvx2<MipiLanes>(src, dst, steps);
    MipiRowFrom(src, dst, width, 4 * steps);
}

bool HasSsse3()
{
    return __builtin_cpu_supports("ssse3");
}

bool HasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

}  // namespace

const RowKernels kSsse3Kernels = {"ssse3", HasSsse3, Raw10RowSsse3, MipiRowSsse3};
const RowKernels kAvx2Kernels = {"avx2", HasAvx2, Raw10RowAvx2, MipiRowAvx2};

}  // namespace orvex_unpack
