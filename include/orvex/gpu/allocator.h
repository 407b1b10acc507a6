// The runtime's interface to the memory-object allocator, which turns host
// buffers into OpenCL memory objects. The slot order is an interface.
#ifndef ORVEX_ALLOCATOR_H
#define ORVEX_ALLOCATOR_H

#include <cstddef>

#include "orvex/gpu/cl_api.h"

namespace VXC {

class OpenCLLoader;

class ORVEX_EXPORT Allocator {
public:
    virtual ~Allocator();
    virtual bool Init(nxa_algo_mem_allocator_t *hostAllocator) = 0;
    virtual void SetLoader(OpenCLLoader *loader) = 0;
    virtual void *FastMalloc(size_t size) = 0;
    virtual void FastFree(void *address) = 0;
    virtual bool Flush(const void *address) const = 0;
    virtual bool Invalidate(const void *address) const = 0;
    // Cached: the object stays with the allocator until Clear.
    virtual cl_mem GetMemObj(cl_context context, unsigned char *address, int size, cl_mem_flags flags, bool isIon) = 0;
    virtual cl_mem GetMemObj(cl_context context, nxa_ibuf &buffer, int size, cl_mem_flags flags, bool isIon) = 0;
    // Caller-owned: given back with ReleaseMemObj.
    virtual cl_mem GetMemObjInterface(cl_context context, unsigned char *address, int size, cl_mem_flags flags,
                                      bool isIon) = 0;
    virtual cl_mem GetMemObjInterface(cl_context context, const nxa_ibuf *buffer, int size, cl_mem_flags flags) = 0;
    virtual bool ReleaseMemObj(cl_mem memObj) = 0;
    virtual cl_mem GetMemObjByAddr(const void *address) = 0;
    virtual cl_mem GetClImage(cl_context context, void *hostMemory, const cl_image_format &format,
                              const cl_image_desc &descriptor, cl_mem_flags flags) = 0;
    virtual void Clear() = 0;
};

}  // namespace VXC

#endif
