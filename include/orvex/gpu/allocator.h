/// @file
/// The runtime's interface to the memory-object allocator, which turns host
/// buffers into OpenCL memory objects. The slot order is an interface.
#ifndef ORVEX_ALLOCATOR_H
#define ORVEX_ALLOCATOR_H

#include <cstddef>

#include "orvex/gpu/cl_api.h"

namespace VXC {

class OpenCLLoader;

/// The memory-object allocator a runtime owns (OpenCL::SetAllocator);
/// NxAllocator is the library's. Objects of GetMemObj and GetClImage are
/// cached: they stay with the allocator until Clear. Objects of
/// GetMemObjInterface belong to the caller, who gives them back with
/// ReleaseMemObj.
class ORVEX_EXPORT Allocator {
public:
    virtual ~Allocator();
    /// Takes what it needs of the host's allocator record; false when it
    /// cannot.
    virtual bool Init(nxa_algo_mem_allocator_t *hostAllocator) = 0;
    /// The driver's entry points the objects are made with; not owned.
    virtual void SetLoader(OpenCLLoader *loader) = 0;
    /// `size` bytes of the host's shared memory; null on failure.
    virtual void *FastMalloc(size_t size) = 0;
    /// Frees memory of FastMalloc; null does nothing.
    virtual void FastFree(void *address) = 0;
    /// Flushes the CPU's cache lines of the buffer holding `address`.
    virtual bool Flush(const void *address) const = 0;
    /// Discards the CPU's cache lines of the buffer holding `address`.
    virtual bool Invalidate(const void *address) const = 0;
    /// Cached: a memory object over `address` (with `isIon`, its shared
    /// buffer imported; otherwise `size` bytes of host memory wrapped).
    virtual cl_mem GetMemObj(cl_context context, unsigned char *address, int size, cl_mem_flags flags, bool isIon) = 0;
    /// Cached: the handle's buffer imported.
    virtual cl_mem GetMemObj(cl_context context, nxa_ibuf &buffer, int size, cl_mem_flags flags, bool isIon) = 0;
    /// Caller-owned: a memory object over `address`, as GetMemObj.
    virtual cl_mem GetMemObjInterface(cl_context context, unsigned char *address, int size, cl_mem_flags flags,
                                      bool isIon) = 0;
    /// Caller-owned: the handle's buffer imported.
    virtual cl_mem GetMemObjInterface(cl_context context, const nxa_ibuf *buffer, int size, cl_mem_flags flags) = 0;
    /// Gives back a caller-owned object; false when it cannot.
    virtual bool ReleaseMemObj(cl_mem memObj) = 0;
    /// The cached object asked for at `address`, or null; still the
    /// allocator's.
    virtual cl_mem GetMemObjByAddr(const void *address) = 0;
    /// Cached: an image over `hostMemory` (or the descriptor's buffer).
    virtual cl_mem GetClImage(cl_context context, void *hostMemory, const cl_image_format &format,
                              const cl_image_desc &descriptor, cl_mem_flags flags) = 0;
    /// Releases the cached objects.
    virtual void Clear() = 0;
};

}  // namespace VXC

#endif
