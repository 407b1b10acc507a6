#include "postprocess/image_copy.h"

#include <cstdint>

#include "utils/common/band_threads.h"
#include "utils/common/orvex_trace.h"

namespace orvex_copy {

namespace {

constexpr int kMaxBands = 8;
// Band edges on cache-line boundaries, so no two threads write one line.
constexpr size_t kEdgeAlign = 64;

struct CopyBand {
    unsigned char *dst;
    const unsigned char *src;
    size_t bytes;
    errno_t result;
};

void *CopyOneBand(void *job)
{
    orvex_bands::NameWorker("orvex-copy");
    ORVEX_TRACE_SPAN("orvex.copy.band");
    auto *band = static_cast<CopyBand *>(job);
    band->result = band->bytes == 0 ? 0 : memcpy_s(band->dst, band->bytes, band->src, band->bytes);
    return nullptr;
}

// Whether memcpy_s would take the whole copy: only then is it split, so
// that a refusal (and what memcpy_s clears on one) stays that of one call.
bool WholeCopyValid(const void *dst, const void *src, size_t count)
{
    if (dst == nullptr || src == nullptr || count == 0 || count > MEM_MAX_LEN) {
        return false;
    }
    const auto d = reinterpret_cast<uintptr_t>(dst);
    const auto s = reinterpret_cast<uintptr_t>(src);
    return d >= s ? d - s >= count : s - d >= count;
}

}  // namespace

errno_t CopyInBands(void *dst, const void *src, size_t count, int bands)
{
    if (bands < 1 || bands > kMaxBands || !WholeCopyValid(dst, src, count)) {
        return memcpy_s(dst, count, src, count);
    }
    CopyBand work[kMaxBands];
    void *jobs[kMaxBands] = {};
    size_t from = 0;
    for (int i = 0; i < bands; ++i) {
        size_t to = count * static_cast<size_t>(i + 1) / static_cast<size_t>(bands);
        if (i + 1 < bands) {
            to -= to % kEdgeAlign;
        }
        work[i] = CopyBand{static_cast<unsigned char *>(dst) + from, static_cast<const unsigned char *>(src) + from,
                           to - from, 0};
        jobs[i] = &work[i];
        from = to;
    }
    // The last band is the caller's.
    (void)orvex_bands::Run(CopyOneBand, jobs, bands - 1, true);
    for (int i = 0; i < bands; ++i) {
        if (work[i].result != 0) {
            return work[i].result;
        }
    }
    return 0;
}

errno_t CopyImage(void *dst, const void *src, size_t count)
{
    ORVEX_TRACE_SPAN("orvex.copy");
    if (count < kThreadedCopyMin) {
        return memcpy_s(dst, count, src, count);
    }
    return CopyInBands(dst, src, count, kCopyBands);
}

}  // namespace orvex_copy
