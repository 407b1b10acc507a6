#include "kept_imports.h"

#include <iterator>
#include <mutex>

#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/OpenCL.h"

namespace VXC {
namespace {

// The runtime's allocator when it is the library's own.
NxAllocator *ImportsOf(OpenCL *cl, std::unique_ptr<Allocator> OpenCL::*member)
{
    return cl != nullptr ? dynamic_cast<NxAllocator *>((cl->*member).get()) : nullptr;
}

}  // namespace

void KeptImports::ReleaseIn(OpenCL *cl, const void *start, size_t size)
{
    NxAllocator *imports = ImportsOf(cl, &OpenCL::allocator);
    if (imports == nullptr) {
        return;
    }
    const auto from = reinterpret_cast<uintptr_t>(start);
    std::lock_guard<std::mutex> lock(imports->mutex);
    for (auto &entry : imports->memObjs) {
        const auto key = reinterpret_cast<uintptr_t>(entry.first);
        if (key >= from && key - from < size) {
            entry.second.Reset();
        }
    }
}

void KeptImports::ReleaseParentsExcept(OpenCL *cl, const int32_t *keptShareIds, size_t count)
{
    NxAllocator *imports = ImportsOf(cl, &OpenCL::allocator);
    if (imports == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(imports->mutex);
    auto &parents = imports->parentMemObjs;
    for (auto it = parents.begin(); it != parents.end();) {
        bool kept = false;
        for (size_t i = 0; i < count && !kept; ++i) {
            kept = keptShareIds[i] == it->first;
        }
        it = kept ? std::next(it) : parents.erase(it);
    }
}

}  // namespace VXC
