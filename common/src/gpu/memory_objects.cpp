// The runtime object's memory objects for kernel authors, made and released
// by its allocator.
#include <cstddef>
#include <cstdint>

#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/OpenCL.h"

namespace VXC {

// Forwards memory object requests to the allocator with the runtime's own context. Without an
// allocator, requests return null and releases return false, with no message here.
cl_mem OpenCL::GetMemObj(void *ptr, int size, cl_mem_flags memFlags, bool isIon)
{
    if (!allocator) {
        return nullptr;
    }
    return allocator->GetMemObjInterface(context.Get(), static_cast<unsigned char *>(ptr), size, memFlags, isIon);
}

cl_mem OpenCL::GetMemObj(const nxa_ibuf *ibuf, int size, cl_mem_flags memFlags)
{
    if (!allocator) {
        return nullptr;
    }
    return allocator->GetMemObjInterface(context.Get(), ibuf, size, memFlags);
}

bool OpenCL::ReleaseMemObj(cl_mem mem)
{
    return allocator ? allocator->ReleaseMemObj(mem) : false;
}

void OpenCL::ReleaseImportsIn(const void *start, size_t size)
{
    // The cast gives null both for an absent allocator and for one of another type, so in either
    // case the call does nothing.
    if (auto *imports = dynamic_cast<NxAllocator *>(allocator.get())) {
        imports->ReleaseImportsIn(start, size);
    }
}

void OpenCL::ReleaseParentsExcept(const int32_t *keptShareIds, size_t count)
{
    // As in ReleaseImportsIn, an allocator that is not an NxAllocator leaves this a no-op.
    if (auto *imports = dynamic_cast<NxAllocator *>(allocator.get())) {
        imports->ReleaseParentsExcept(keptShareIds, count);
    }
}

}  // namespace VXC
