// The lane types of the CPU raw2x object: what the conversion of
// cpu_raw2x_quads.h needs of a vector of floats, once portable (one lane)
// and once per instruction set (AVX2 with FMA, NEON). Every operation rounds
// as IEEE single precision does, and multiply-adds are fused in all of them,
// so each type gives the portable one's results bit for bit.
#ifndef ORVEX_HOST_CPU_RAW2X_LANES_H
#define ORVEX_HOST_CPU_RAW2X_LANES_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVEX_CPU_RAW2X_AVX2 1
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#define ORVEX_CPU_RAW2X_NEON 1
#endif

namespace orvex_host::cpu_raw2x {

struct PortableLanes {
    using V = float;
    static constexpr int kCount = 1;
    static constexpr const char *kName = "portable";

    static V Load(const float *p) { return *p; }
    static V Splat(float v) { return v; }
    static V Add(V a, V b) { return a + b; }
    static V Sub(V a, V b) { return a - b; }
    static V Mul(V a, V b) { return a * b; }
    static V MulAdd(V a, V b, V c) { return std::fma(a, b, c); }
    static V Min(V a, V b) { return std::min(a, b); }
    static V Max(V a, V b) { return std::max(a, b); }
    static V Sqrt(V a) { return std::sqrt(a); }
    // x < limit ? below : otherwise
    static V IfLess(V x, float limit, V below, V otherwise) { return x < limit ? below : otherwise; }
    static void Truncate(V v, int32_t *out) { out[0] = static_cast<int32_t>(v); }
};

#if ORVEX_CPU_RAW2X_AVX2
// The functions carry their instruction set; the object calls them only
// where the processor has it.
#define ORVEX_AVX2 __attribute__((target("avx2,fma"), always_inline)) inline

struct Avx2Lanes {
    using V = __m256;
    static constexpr int kCount = 8;
    static constexpr const char *kName = "avx2";

    static ORVEX_AVX2 V Load(const float *p) { return _mm256_loadu_ps(p); }
    static ORVEX_AVX2 V Splat(float v) { return _mm256_set1_ps(v); }
    static ORVEX_AVX2 V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static ORVEX_AVX2 V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static ORVEX_AVX2 V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static ORVEX_AVX2 V MulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    // Operands in the order of std::min and std::max: on equal or unordered
    // inputs both give their first.
    static ORVEX_AVX2 V Min(V a, V b) { return _mm256_min_ps(b, a); }
    static ORVEX_AVX2 V Max(V a, V b) { return _mm256_max_ps(b, a); }
    static ORVEX_AVX2 V Sqrt(V a) { return _mm256_sqrt_ps(a); }
    static ORVEX_AVX2 V IfLess(V x, float limit, V below, V otherwise)
    {
        return _mm256_blendv_ps(otherwise, below, _mm256_cmp_ps(x, _mm256_set1_ps(limit), _CMP_LT_OQ));
    }
    static ORVEX_AVX2 void Truncate(V v, int32_t *out)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_cvttps_epi32(v));
    }
};
#endif

#if ORVEX_CPU_RAW2X_NEON
struct NeonLanes {
    using V = float32x4_t;
    static constexpr int kCount = 4;
    static constexpr const char *kName = "neon";

    static V Load(const float *p) { return vld1q_f32(p); }
    static V Splat(float v) { return vdupq_n_f32(v); }
    static V Add(V a, V b) { return vaddq_f32(a, b); }
    static V Sub(V a, V b) { return vsubq_f32(a, b); }
    static V Mul(V a, V b) { return vmulq_f32(a, b); }
    static V MulAdd(V a, V b, V c) { return vfmaq_f32(c, a, b); }
    static V Min(V a, V b) { return vbslq_f32(vcltq_f32(b, a), b, a); }
    static V Max(V a, V b) { return vbslq_f32(vcltq_f32(a, b), b, a); }
    static V Sqrt(V a) { return vsqrtq_f32(a); }
    static V IfLess(V x, float limit, V below, V otherwise)
    {
        return vbslq_f32(vcltq_f32(x, vdupq_n_f32(limit)), below, otherwise);
    }
    static void Truncate(V v, int32_t *out) { vst1q_s32(out, vcvtq_s32_f32(v)); }
};
#endif

}  // namespace orvex_host::cpu_raw2x

#endif
