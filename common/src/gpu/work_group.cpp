// Work-group sizes: the divisors of the global sizes within the device's
// limits, the local sizes chosen or checked from them, and the tuned table
// that Call consults first.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu_log.h"
#include "orvex/gpu/OpenCL.h"

namespace VXC {
namespace {
// a * b, or SIZE_MAX when the product does not fit.
size_t SaturatingProduct(size_t a, size_t b)
{
    size_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SIZE_MAX : product;
}

// The least multiple of `multiple` not below `value` (0 for a multiple of
// 0), or SIZE_MAX when it does not fit. Computed without wrapping: a tuned
// size near 2^64 (a negative entry, sign-extended) would otherwise round a
// global size down to 0, a launch that runs nothing and still succeeds.
size_t RoundUpToMultiple(size_t value, size_t multiple)
{
    if (multiple == 0) {
        return 0;
    }
    const size_t blocks = value / multiple + (value % multiple != 0 ? 1 : 0);
    return SaturatingProduct(blocks, multiple);
}

// The argument checks of the selection functions, in their order; the local
// sizes only for the functions that take them.
bool SizeArgumentsValid(const char *operation, const size_t *globalWorkSizes, bool takesLocal,
                        const size_t *localWorkSizes, size_t workDim)
{
    if (globalWorkSizes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: globalWorkSizes is null", operation);
        return false;
    }
    if (takesLocal && localWorkSizes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: localWorkSizes is null", operation);
        return false;
    }
    if (workDim == 0) {
        ORVEX_PLAIN_LOGE("%s: workDim is 0", operation);
        return false;
    }
    return true;
}
}  // namespace

std::vector<size_t> OpenCL::GetFactors(size_t value, size_t maxFactor)
{
    std::vector<size_t> factors;
    if (value == 0 || maxFactor == 0) {
        return factors;
    }
    for (size_t i = 1; i <= maxFactor && i <= value / i; ++i) {
        if (value % i != 0) {
            continue;
        }
        factors.push_back(i);
        const size_t q = value / i;
        if (q != i && q <= maxFactor) {
            factors.push_back(q);
        }
    }
    std::sort(factors.begin(), factors.end(), [](size_t a, size_t b) { return a > b; });
    return factors;
}

std::vector<std::vector<size_t>> OpenCL::GetAllFactors(const size_t *globalWorkSizes, size_t workDim) const
{
    std::vector<std::vector<size_t>> all;
    all.reserve(workDim);
    for (size_t d = 0; d < workDim; ++d) {
        // A dimension the device does not report has a limit of 0, and so
        // only the size 1.
        std::vector<size_t> factors = GetFactors(globalWorkSizes[d], GetMaxWorkItemSizes(d));
        if (factors.empty()) {
            factors.push_back(1);
        }
        all.push_back(std::move(factors));
    }
    return all;
}

bool OpenCL::GetLocalWorkSizes(const size_t *globalWorkSizes, size_t *localWorkSizes, size_t workDim,
                               size_t primaryDim) const
{
    if (!SizeArgumentsValid("GetLocalWorkSizes", globalWorkSizes, true, localWorkSizes, workDim)) {
        return false;
    }
    // A primary dimension outside the launch would be written past the
    // caller's array: refused.
    if (primaryDim >= workDim) {
        ORVEX_PLAIN_LOGE("%s: primaryDim %zu is not below workDim %zu", "GetLocalWorkSizes", primaryDim, workDim);
        return false;
    }
    const std::vector<std::vector<size_t>> factors = GetAllFactors(globalWorkSizes, workDim);
    size_t p = primaryDim;
    if (p == 0 && factors[0].front() == 1 && workDim != 1) {
        p = 1;
    }
    localWorkSizes[p] = factors[p].front();
    size_t product = localWorkSizes[p];
    for (size_t d = 0; d < workDim; ++d) {
        if (d == p) {
            continue;
        }
        if (!multiDimLocalSize) {
            localWorkSizes[d] = 1;
            continue;
        }
        // The largest factor that keeps the group within the device limit;
        // 1 when even the primary size alone exceeds it.
        size_t chosen = 1;
        for (size_t f : factors[d]) {
            if (SaturatingProduct(product, f) <= maxWorkGroupSize) {
                chosen = f;
                break;
            }
        }
        localWorkSizes[d] = chosen;
        product = SaturatingProduct(product, chosen);
    }
    return true;
}

bool OpenCL::CheckLocalWorkSizes(const size_t *globalWorkSizes, const size_t *localWorkSizes, size_t workDim) const
{
    if (!SizeArgumentsValid("CheckLocalWorkSizes", globalWorkSizes, true, localWorkSizes, workDim)) {
        return false;
    }
    size_t product = 1;
    for (size_t i = 0; i < workDim; ++i) {
        const size_t local = localWorkSizes[i];
        const size_t global = globalWorkSizes[i];
        const size_t limit = GetMaxWorkItemSizes(i);
        if (local > global) {
            ORVEX_PLAIN_LOGE("%s: localWorkSizes[%zu]: %zu > globalWorkSizes[%zu]: %zu", "CheckLocalWorkSizes", i,
                             local, i, global);
            return false;
        }
        if (local > limit) {
            ORVEX_PLAIN_LOGE("%s: localWorkSizes[%zu]: %zu > maxWorkItemSizes[%zu]: %zu", "CheckLocalWorkSizes", i,
                             local, i, limit);
            return false;
        }
        const size_t remainder = local == 0 ? global : global % local;
        if (remainder != 0) {
            ORVEX_PLAIN_LOGE("%s: localWorkSizes[%zu]: %zu cannot be divided by globalWorkSizes[%zu]: %zu",
                             "CheckLocalWorkSizes", i, local, i, global);
            return false;
        }
        product = SaturatingProduct(product, local);
    }
    if (product > maxWorkGroupSize) {
        ORVEX_PLAIN_LOGE("%s: workGroupSize: %zu > maxWorkGroupSize: %zu", "CheckLocalWorkSizes", product,
                         maxWorkGroupSize);
        return false;
    }
    return true;
}

std::vector<size_t> OpenCL::GetAvailableLocalWorkSizes(const size_t *globalWorkSizes, size_t workDim) const
{
    std::vector<size_t> candidates;
    if (!SizeArgumentsValid("GetAvailableLocalWorkSizes", globalWorkSizes, false, nullptr, workDim)) {
        return candidates;
    }
    if (workDim > 3) {
        return candidates;
    }
    const std::vector<std::vector<size_t>> f = GetAllFactors(globalWorkSizes, workDim);
    const std::vector<size_t> one{1};
    const std::vector<size_t> &f1 = workDim > 1 ? f[1] : one;
    const std::vector<size_t> &f2 = workDim > 2 ? f[2] : one;
    for (size_t a : f[0]) {
        for (size_t b : f1) {
            for (size_t c : f2) {
                if (SaturatingProduct(SaturatingProduct(a, b), c) > maxWorkGroupSize) {
                    continue;
                }
                const size_t candidate[3] = {a, b, c};
                candidates.insert(candidates.end(), candidate, candidate + workDim);
            }
        }
    }
    return candidates;
}

bool OpenCL::GetLocalWorkSizeFromMap(const std::string &kernelName, const WorkGroup &workGroup, size_t *localWorkSizes,
                                     size_t *globalWorkSizes)
{
    auto found = optimizedLocalWorkSizes.find(kernelName);
    if (found == optimizedLocalWorkSizes.end()) {
        return false;
    }
    const std::vector<size_t> &tuned = found->second;
    // A launch without global sizes has nothing to round: it keeps its own
    // sizes, and the driver judges them.
    const bool applied =
        workGroup.workDim != 0 && tuned.size() == workGroup.workDim && workGroup.globalWorkSize != nullptr;
    if (applied) {
        for (size_t i = 0; i < workGroup.workDim; ++i) {
            const size_t t = tuned[i];
            localWorkSizes[i] = t;
            globalWorkSizes[i] = RoundUpToMultiple(workGroup.globalWorkSize[i], t);
        }
    }
    // Sizes past the launch's dimensions show as 0.
    const size_t first = workGroup.workDim > 0 ? localWorkSizes[0] : 0;
    const size_t second = workGroup.workDim > 1 ? localWorkSizes[1] : 0;
    ORVEX_LOGD("Founded kernelName:%s workDim: %d localWorkSz:%d %d", kernelName.c_str(),
               static_cast<int>(workGroup.workDim), static_cast<int>(first), static_cast<int>(second));
    return applied;
}

bool OpenCL::InsertOpenCLProfiling2DInfo(std::string kernelName, std::vector<int> &localWorkSizes)
{
    std::vector<size_t> sizes;
    sizes.reserve(localWorkSizes.size());
    for (int v : localWorkSizes) {
        sizes.push_back(static_cast<size_t>(static_cast<int64_t>(v)));  // sign-extended
    }
    return optimizedLocalWorkSizes.emplace(std::move(kernelName), std::move(sizes)).second;
}

bool OpenCL::IsKernelLocalMemSizeValid(size_t size)
{
    return localMemSize >= size;
}

size_t OpenCL::GetMaxWorkItemSizes(size_t dim) const
{
    return maxWorkItemSizes == nullptr || dim >= maxWorkItemDims ? 0 : maxWorkItemSizes[dim];
}

}  // namespace VXC
