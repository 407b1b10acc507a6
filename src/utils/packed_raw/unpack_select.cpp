// Chooses the row converters once per process: the last supported set of
// the list, which is ordered from slowest to fastest.
#include <atomic>

#include "utils/packed_raw/unpack_kernels.h"

namespace orvex_unpack {
namespace {

const RowKernels *const kAll[] = {
    &kPortableKernels,
#if defined(__x86_64__)
    &kSsse3Kernels,
    &kAvx2Kernels,
#endif
#if defined(__aarch64__)
    &kNeonKernels,
#endif
};

const RowKernels &Fastest()
{
    const RowKernels *best = kAll[0];
    for (const RowKernels *k : kAll) {
        if (k->supported()) {
            best = k;
        }
    }
    return *best;
}

std::atomic<const RowKernels *> g_override{nullptr};

}  // namespace

const RowKernels *const *AllKernels(size_t *count)
{
    *count = sizeof(kAll) / sizeof(kAll[0]);
    return kAll;
}

const RowKernels &ActiveKernels()
{
    static const RowKernels &fastest = Fastest();
    const RowKernels *forced = g_override.load(std::memory_order_acquire);
    return forced != nullptr ? *forced : fastest;
}

void OverrideKernels(const RowKernels *kernels)
{
    g_override.store(kernels, std::memory_order_release);
}

}  // namespace orvex_unpack
