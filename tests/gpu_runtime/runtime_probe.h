// A runtime object whose device limits and tuned table a test can set and
// read without a driver.
#ifndef ORVEX_GPURT_RUNTIME_PROBE_H
#define ORVEX_GPURT_RUNTIME_PROBE_H

#include <string>
#include <unordered_map>
#include <vector>

#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/string_ext.h"

namespace gpurt_test {

// A subclass that reaches the inherited limits, tables and loader of VXC::OpenCL, so a test can
// build an object with chosen values and look at its state. The second constructor and
// SetLocalMemSize write the fields that the size-selection methods are tested against, and the
// other members only read.
class RuntimeProbe : public VXC::OpenCL {
public:
    RuntimeProbe() = default;
    RuntimeProbe(const std::vector<size_t> &itemLimits, size_t groupLimit, bool multiDim = false)
    {
        maxWorkItemDims = itemLimits.size();
        // The limits go into an array the object owns, so the caller's vector may be a temporary.
        maxWorkItemSizes.reset(new size_t[itemLimits.size()]);
        for (size_t i = 0; i < itemLimits.size(); ++i) {
            maxWorkItemSizes[i] = itemLimits[i];
        }
        maxWorkGroupSize = groupLimit;
        multiDimLocalSize = multiDim;
    }
    void SetLocalMemSize(size_t bytes) { localMemSize = bytes; }
    const std::unordered_map<std::string, std::vector<size_t>> &Tuned() const { return optimizedLocalWorkSizes; }
    size_t MaxWorkGroupSize() const { return maxWorkGroupSize; }
    size_t MaxWorkItemDims() const { return maxWorkItemDims; }
    bool Initialized() const { return initialized; }
    bool HasLoader() const { return loader != nullptr; }
    VXC::OpenCLLoader *Loader() const { return loader.get(); }
    const std::string &ProgramFile() const { return programFile; }
    size_t ProgramCount() const { return programs.size(); }
    // Looks the path up with find, so asking for an unknown program yields null and leaves
    // ProgramCount as it was.
    cl_program ProgramOf(const std::string &path) const
    {
        auto found = programs.find(path);
        return found == programs.end() ? nullptr : found->second.Get();
    }
    size_t KernelCount() const { return kernels.size(); }
    bool HasAllocator() const { return allocator != nullptr; }
};

}  // namespace gpurt_test

#endif
