// The GPU runtime object with the state a test sets or reads directly: the
// device limits and the tuned table (set without a driver), and what the
// runtime holds (loader, allocator, programs, kernels).
#ifndef ORVEX_TEST_RUNTIME_PROBE_H
#define ORVEX_TEST_RUNTIME_PROBE_H

#include <string>
#include <unordered_map>
#include <vector>

#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/string_ext.h"

namespace orvex_test {

class RuntimeProbe : public VXC::OpenCL {
public:
    RuntimeProbe() = default;
    // Device limits as a driver would report them: the per-item sizes of
    // each dimension and the work-group size.
    RuntimeProbe(const std::vector<size_t> &itemLimits, size_t groupLimit, bool multiDim = false)
    {
        maxWorkItemDims = itemLimits.size();
        maxWorkItemSizes.reset(new size_t[itemLimits.size()]);
        for (size_t i = 0; i < itemLimits.size(); ++i) {
            maxWorkItemSizes[i] = itemLimits[i];
        }
        maxWorkGroupSize = groupLimit;
        multiDimLocalSize = multiDim;
    }
    void SetLocalMemSize(size_t bytes) { localMemSize = bytes; }
    void Tune(const std::string &kernel, const std::vector<size_t> &sizes) { optimizedLocalWorkSizes[kernel] = sizes; }
    void Untune(const std::string &kernel) { optimizedLocalWorkSizes.erase(kernel); }
    const std::unordered_map<std::string, std::vector<size_t>> &Tuned() const { return optimizedLocalWorkSizes; }
    size_t MaxWorkGroupSize() const { return maxWorkGroupSize; }
    size_t MaxWorkItemDims() const { return maxWorkItemDims; }
    bool Initialized() const { return initialized; }
    bool SyncEnabled() const { return syncEnabled; }
    bool HasLoader() const { return loader != nullptr; }
    VXC::OpenCLLoader *Loader() const { return loader.get(); }
    bool HasAllocator() const { return allocator != nullptr; }
    VXC::Allocator *Memory() const { return allocator.get(); }
    const std::string &ProgramFile() const { return programFile; }
    size_t ProgramCount() const { return programs.size(); }
    cl_program ProgramOf(const std::string &path) const
    {
        auto found = programs.find(path);
        return found == programs.end() ? nullptr : found->second.Get();
    }
    size_t KernelCount() const { return kernels.size(); }
};

}  // namespace orvex_test

#endif
