/// @file
/// The library's memory-object allocator: zero-copy memory objects for host
/// buffers.
#ifndef ORVEX_NX_ALLOCATOR_H
#define ORVEX_NX_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "orvex/gpu/allocator.h"
#include "orvex/gpu/cl_handle.h"

namespace VXC {

/// Zero-copy memory objects for host buffers. A buffer in the host's shared
/// (dma-buf) memory is imported by its descriptor; a buffer at an offset
/// inside a larger shared allocation becomes a sub-buffer of one imported
/// parent per allocation. Plain host memory is wrapped with clCreateBuffer.
///
/// Objects made by the cached operations (GetMemObj, GetClImage) stay with
/// the allocator until Clear or destruction; parents live until destruction
/// (a runtime kept up between frames also lets go of those of buffers the
/// host no longer has). The GetMemObjInterface results belong to the
/// caller, who gives them back with ReleaseMemObj. The allocator must be
/// cleared or destroyed while the loader that made its objects is still
/// loaded.
///
/// Any thread: one lock guards its books and the host's allocation calls.
class ORVEX_EXPORT NxAllocator : public Allocator {
public:
    /// An allocator without a host record or loader.
    NxAllocator();
    /// Releases every object it holds, parents included.
    ~NxAllocator() override;
    NxAllocator(const NxAllocator &) = delete;             ///< not copyable
    NxAllocator &operator=(const NxAllocator &) = delete;  ///< not copyable

    /// Copies the host record's allocation, free and handle callbacks;
    /// false for a null record.
    bool Init(nxa_algo_mem_allocator_t *hostAllocator) override;
    /// The loader stays owned by the caller.
    void SetLoader(OpenCLLoader *loader) override;
    /// `size` bytes through the host's driver_mem_malloc (not registered
    /// with MallocAlign's registry), their cache lines invalidated; null
    /// for 0 or more than UINT32_MAX bytes, or a failed allocation.
    void *FastMalloc(size_t size) override;
    /// Frees memory of FastMalloc through the host's driver_mem_free.
    void FastFree(void *address) override;
    /// The host handle's flush of the registered buffer holding `address`.
    bool Flush(const void *address) const override;
    /// The host handle's invalidation of the registered buffer holding
    /// `address`.
    bool Invalidate(const void *address) const override;
    /// Cached, by `address`: with `isIon`, the registered shared buffer
    /// holding `address` imported whole; otherwise the host-memory form.
    cl_mem GetMemObj(cl_context context, unsigned char *address, int size, cl_mem_flags flags, bool isIon) override;
    /// Cached, by the handle's address: the handle's buffer imported;
    /// null unless `isIon`.
    cl_mem GetMemObj(cl_context context, nxa_ibuf &buffer, int size, cl_mem_flags flags, bool isIon) override;
    /// Caller-owned: with `isIon`, the registered shared buffer holding
    /// `address` imported whole; otherwise the host-memory form.
    cl_mem GetMemObjInterface(cl_context context, unsigned char *address, int size, cl_mem_flags flags,
                              bool isIon) override;
    /// Caller-owned: the handle's buffer imported.
    cl_mem GetMemObjInterface(cl_context context, const nxa_ibuf *buffer, int size, cl_mem_flags flags) override;
    /// Releases a caller-owned object; false for null or a refusal.
    bool ReleaseMemObj(cl_mem memObj) override;
    /// The cached import asked for at `address`, or null.
    cl_mem GetMemObjByAddr(const void *address) override;
    /// Cached: an image made with clCreateImage.
    cl_mem GetClImage(cl_context context, void *hostMemory, const cl_image_format &format,
                      const cl_image_desc &descriptor, cl_mem_flags flags) override;
    /// Releases the cached objects and images; the imported parents stay,
    /// so the next frame's sub-buffers reuse them.
    void Clear() override;

    /// Plain host memory: `size` bytes at `address` wrapped, cached.
    cl_mem GetMemObj(cl_context context, unsigned char *address, int size, cl_mem_flags flags);
    /// Plain host memory: `size` bytes at `address` wrapped, caller-owned.
    cl_mem GetMemObjInterface(cl_context context, unsigned char *address, int size, cl_mem_flags flags);

private:
    // The library's own pruning of the imports of a runtime kept up
    // between frames (burst mode), whose buffers come and go.
    friend class KeptImports;

    using MemObj = ClHandle<cl_mem>;
    using MemObjMap = std::unordered_map<void *, MemObj>;

    // Keeps a new object under `key`; with mutex held.
    ORVEX_LOCAL void Remember(MemObjMap::iterator place, void *key, cl_mem mem);

    std::unique_ptr<nxa_algo_mem_allocator_t> allocator;  // the copy of the host record
    OpenCLLoader *loader = nullptr;                       // not owned
    std::mutex mutex;                                     // the containers and host allocation calls
    std::unordered_map<int, MemObj> parentMemObjs;        // by share id: whole imported allocations
    MemObjMap memObjs;                                    // by the address asked for; an empty entry counts as absent
    std::list<MemObj> hostPtrMemObjs;                     // wrapped host memory, in creation order
    std::list<MemObj> images;                             // in creation order

    // Keys kept by Clear with empty entries, at most this many.
    static constexpr size_t kMaxKeptKeys = 64;
};

}  // namespace VXC

#endif
