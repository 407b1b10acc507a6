// The zero-copy allocator's books: which memory objects it made for which
// host buffers, kept until Clear, and the host's allocation and cache calls.
#include "orvex/gpu/NxAllocator.h"

#include <cstdint>
#include <new>

#include "dma_buf_import.h"
#include "gpu_log.h"
#include "log/orvex_log.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/opencl_loader.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/util/ostra_malloc.h"
#include "status_text.h"

namespace VXC {
namespace {

// Buffers of FastMalloc are owned under the log tag's text.
constexpr const char *kOwnerTag = ORVEX_LOG_TAG;

using CacheCall = bool (*nxa_ibuf::*)(nxa_ibuf *);

// Cache maintenance of the registered buffer that holds `address`.
bool CacheMaintenance(const char *operation, const nxa_algo_mem_allocator_t *host, const void *address, CacheCall call)
{
    // Checked before the registry lookup, so a host record that fails ends the operation with no
    // buffer touched.
    if (!CheckHostRecord(operation, host, true)) {
        return false;
    }
    nxa_ibuf *ibuf = getIBufByAddr(address);
    if (ibuf == nullptr) {
        ORVEX_PLAIN_LOGE("%s, get_ibuf: ibuf is null", operation);
        return false;
    }
    // The handle's own result is not part of this operation's.
    (void)(ibuf->*call)(ibuf);
    // True means the buffer was found and the call was made, not that the cache operation
    // succeeded.
    return true;
}

// Plain host memory wrapped as a buffer; the size is widened with its sign.
// Null when the driver refuses it (logged, and anything it gave released).
cl_mem CreateHostBuffer(const OpenCLLoader &loader, cl_context context, unsigned char *address, int size,
                        cl_mem_flags flags)
{
    cl_int status = CL_SUCCESS;
    // A size of -1 reaches the driver as SIZE_MAX; no range check is made here, so the driver's
    // status decides the outcome.
    const size_t bytes = static_cast<size_t>(static_cast<int64_t>(size));
    cl_mem mem = loader.clCreateBuffer(context, flags, bytes, address, &status);
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("[GPU]:create %p error. status = %d", static_cast<void *>(address), status);
        if (mem != nullptr) {
            loader.clReleaseMemObject(mem);
        }
        return nullptr;
    }
    // The caller takes over the one reference: GetMemObj files it in hostPtrMemObjs, while
    // GetMemObjInterface hands it on to its own caller.
    return mem;
}

}  // namespace

Allocator::~Allocator() = default;

NxAllocator::NxAllocator() = default;

NxAllocator::~NxAllocator()
{
    // Objects still held at this point are warned about first and then released. The release goes
    // through function pointers taken from the loader, so the OpenCL library must still be loaded.
    if (allocator) {
        for (const auto &entry : memObjs) {
            if (!entry.second) {
                continue;  // released by an earlier Clear
            }
            ORVEX_PLAIN_LOGW("%s: addr(%p)'s clmem is not release.", "~NxAllocator", entry.first);
        }
        std::lock_guard<std::mutex> lock(mutex);
        images.clear();
        // Parents may go before the sub-buffers in memObjs, because OpenCL keeps a parent buffer
        // alive until its last sub-buffer is released.
        parentMemObjs.clear();
        memObjs.clear();
        hostPtrMemObjs.clear();
    } else {
        // The members release what they hold as they are destroyed.
        ORVEX_PLAIN_LOGE("%s: allocator is null", "~NxAllocator");
    }
}

bool NxAllocator::Init(nxa_algo_mem_allocator_t *hostAllocator)
{
    if (hostAllocator == nullptr) {
        ORVEX_PLAIN_LOGE("%s: allocator is null", "Init");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // A repeated Init replaces the earlier record but leaves the held memory objects alone. If
    // this allocation fails, no record is left, and later calls report a null allocator.
    allocator.reset(new (std::nothrow) nxa_algo_mem_allocator_t{});
    if (!allocator) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc allocator", "Init");
        return false;
    }
    // Only the function pointers are copied, so the host's struct may go away after Init, but the
    // functions must stay callable as long as this object is used.
    allocator->driver_mem_malloc = hostAllocator->driver_mem_malloc;
    allocator->driver_mem_free = hostAllocator->driver_mem_free;
    // This one may be null: FastMalloc then skips the cache step, while the handle form of
    // GetMemObjInterface refuses to run.
    allocator->get_ibuf = hostAllocator->get_ibuf;
    return true;
}

void NxAllocator::SetLoader(OpenCLLoader *openclLoader)
{
    // The pointer is borrowed, so the loader has to outlive its use here. Objects already held
    // keep the release function they were created with.
    loader = openclLoader;
}

void *NxAllocator::FastMalloc(size_t size)
{
    static constexpr const char *kName = "FastMalloc";
    // A size of 0 gives null without a log line; the other failures below are logged.
    if (size == 0) {
        return nullptr;
    }
    if (!allocator) {
        ORVEX_PLAIN_LOGE("%s: allocator is null", kName);
        return nullptr;
    }
    // Nothing of the loader is used for the allocation itself, but SetLoader must still come
    // before FastMalloc.
    if (loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: OpenCL loader is null", kName);
        return nullptr;
    }
    // The host takes a 32-bit size: a larger request would come back as a
    // buffer of the truncated size, smaller than the caller will use.
    if (size > UINT32_MAX) {
        // For example, 4294971392 bytes (2^32 + 4096) would reach the host as 4096.
        ORVEX_PLAIN_LOGE("%s: failed to alloc buffer of size %zu", kName, size);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    DriverMemAttr attr{0, 1};
    void *address = allocator->driver_mem_malloc(static_cast<uint32_t>(size), kOwnerTag, &attr);
    if (address == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc buffer of size %zu", kName, size);
        return nullptr;
    }
    // These buffers are not in the driver-buffer registry, so the new
    // buffer's lines are discarded through the handle the host reports.
    nxa_ibuf *ibuf = allocator->get_ibuf == nullptr ? nullptr : allocator->get_ibuf(address);
    if (ibuf == nullptr) {
        // A missing handle does not fail the allocation: the buffer is still returned, only
        // without its cache lines discarded.
        ORVEX_PLAIN_LOGE("%s, get_ibuf: ibuf is null", kName);
    } else {
        (void)ibuf->invalidateCache(ibuf);
    }
    return address;
}

void NxAllocator::FastFree(void *address)
{
    if (address == nullptr) {
        return;
    }
    if (!allocator) {
        ORVEX_PLAIN_LOGE("%s: allocator is null", "FastFree");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Uses the same owner text as the allocation. The books are not touched, so a memory object
    // made for this address stays in memObjs until Clear.
    allocator->driver_mem_free(address, kOwnerTag, nullptr);
}

bool NxAllocator::Flush(const void *address) const
{
    // flushCache is a function pointer stored in the handle; the pointer to that member lets one
    // helper serve both Flush and Invalidate.
    return CacheMaintenance("Flush", allocator.get(), address, &nxa_ibuf::flushCache);
}

bool NxAllocator::Invalidate(const void *address) const
{
    return CacheMaintenance("Invalidate", allocator.get(), address, &nxa_ibuf::invalidateCache);
}

cl_mem NxAllocator::GetMemObj(cl_context context, unsigned char *address, int size, cl_mem_flags flags)
{
    if (address == nullptr) {
        ORVEX_PLAIN_LOGE("Input cpuBuf is nullptr.");
        ORVEX_PLAIN_LOGE("[GPU]:create %p error.", static_cast<void *>(address));
        return nullptr;
    }
    if (loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: OpenCL loader is null", "GetMemObj");
        return nullptr;
    }
    // There is no lookup first: two calls with the same address create two objects. The driver
    // call runs before the lock is taken, so it does not hold up other threads.
    cl_mem mem = CreateHostBuffer(*loader, context, address, size, flags);
    if (mem == nullptr) {
        ORVEX_PLAIN_LOGE("[GPU]:create %p error.", static_cast<void *>(address));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The list now owns the reference and drops it at Clear, so the caller must not release the
    // object itself.
    hostPtrMemObjs.emplace_back(mem, loader->clReleaseMemObject);
    return mem;
}

cl_mem NxAllocator::GetMemObj(cl_context context, unsigned char *address, int size, cl_mem_flags flags, bool isIon)
{
    static constexpr const char *kName = "GetMemObj";
    if (!isIon) {
        // Forwarded before the lock is taken, since the plain form locks the same non-recursive
        // mutex.
        return GetMemObj(context, address, size, flags);
    }
    if (!CheckImport(kName, allocator.get(), loader, true)) {
        return nullptr;
    }
    // Held from the lookup to Remember: the iterator must stay valid in between, and two threads
    // asking for the same address must not both import it.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = memObjs.find(address);
    // A hit returns the object as first created; the context and flags of this call are ignored. A
    // key with an empty entry, left by Clear, falls through to a new import.
    if (it != memObjs.end() && it->second) {
        return it->second.Get();
    }
    // Any address inside a registered buffer finds it; the object covers the
    // whole buffer and is kept under the address asked for.
    nxa_ibuf *ibuf = getIBufByAddr(address);
    if (ibuf == nullptr) {
        ORVEX_PLAIN_LOGE("%s, buf: %p, get_ibuf: ibuf is null", kName, static_cast<void *>(address));
        return nullptr;
    }
    cl_mem mem = ImportBuffer(kName, *loader, parentMemObjs, context, *ibuf, flags);
    // Only a success is stored, so a failed import is tried again on the next request.
    if (mem != nullptr) {
        Remember(it, address, mem);
    }
    return mem;
}

cl_mem NxAllocator::GetMemObj(cl_context context, nxa_ibuf &buffer, int /*size*/, cl_mem_flags flags, bool isIon)
{
    static constexpr const char *kName = "GetMemObj";
    // A handle has no plain-memory form to fall back on, so false is an error here, unlike in the
    // address form.
    if (!isIon) {
        ORVEX_PLAIN_LOGE("%s: ibuffer is not ion buffer.", kName);
        return nullptr;
    }
    if (!CheckImport(kName, allocator.get(), loader, false)) {
        return nullptr;
    }
    void *key = buffer.getAddr(&buffer);
    if (key == nullptr) {
        ORVEX_PLAIN_LOGE("%s: iBuf->getAddr is null", kName);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Shares its entries with the address form when that is asked for exactly this address. A
    // request for an address 4096 bytes further in gets an entry of its own.
    auto it = memObjs.find(key);
    if (it != memObjs.end() && it->second) {
        return it->second.Get();
    }
    cl_mem mem = ImportBuffer(kName, *loader, parentMemObjs, context, buffer, flags);
    if (mem != nullptr) {
        Remember(it, key, mem);
    }
    return mem;
}

cl_mem NxAllocator::GetMemObjInterface(cl_context context, unsigned char *address, int size, cl_mem_flags flags)
{
    if (address == nullptr) {
        ORVEX_PLAIN_LOGE("Input cpuBuf is nullptr.");
        return nullptr;
    }
    if (loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: OpenCL loader is null", "GetMemObjInterface");
        return nullptr;
    }
    // Nothing is recorded, so the object outlives Clear and the caller must release it, for
    // instance with ReleaseMemObj.
    return CreateHostBuffer(*loader, context, address, size, flags);
}

cl_mem NxAllocator::GetMemObjInterface(cl_context context, unsigned char *address, int size, cl_mem_flags flags,
                                       bool isIon)
{
    static constexpr const char *kName = "GetMemObjInterface";
    if (!isIon) {
        return GetMemObjInterface(context, address, size, flags);
    }
    if (!CheckImport(kName, allocator.get(), loader, true)) {
        return nullptr;
    }
    const nxa_ibuf *ibuf = getIBufByAddr(address);
    if (ibuf == nullptr) {
        ORVEX_PLAIN_LOGE("%s, buf: %p, get_ibuf: ibuf is null", kName, static_cast<void *>(address));
        return nullptr;
    }
    // No lock may be held here, because the handle form takes the mutex itself. It also ignores
    // size.
    return GetMemObjInterface(context, ibuf, size, flags);
}

cl_mem NxAllocator::GetMemObjInterface(cl_context context, const nxa_ibuf *buffer, int /*size*/, cl_mem_flags flags)
{
    static constexpr const char *kName = "GetMemObjInterface";
    if (!allocator) {
        ORVEX_PLAIN_LOGE("%s: allocator is empty", kName);
        return nullptr;
    }
    if (allocator->get_ibuf == nullptr || buffer == nullptr || loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: get_ibuf:%p, cl:%p, ibuf:%p", kName, reinterpret_cast<void *>(allocator->get_ibuf),
                         static_cast<void *>(loader), static_cast<const void *>(buffer));
        return nullptr;
    }
    if (loader->clImportMemoryARM == nullptr) {
        ORVEX_PLAIN_LOGE("%s: clImportMemoryARM is nullptr", kName);
        return nullptr;
    }
    // Guards parentMemObjs, which the import works on; the returned object is not entered in
    // memObjs.
    std::lock_guard<std::mutex> lock(mutex);
    // The handle's members take a mutable handle; none of them changes it.
    return ImportBuffer(kName, *loader, parentMemObjs, context, *const_cast<nxa_ibuf *>(buffer), flags);
}

bool NxAllocator::ReleaseMemObj(cl_mem memObj)
{
    if (memObj == nullptr) {
        return false;
    }
    if (loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: OpenCL loader is null", "ReleaseMemObj");
        return false;
    }
    // No book is updated. An object from GetMemObj or GetClImage must not be passed in, as its
    // holder would release the same reference again at Clear.
    const cl_int status = loader->clReleaseMemObject(memObj);
    if (status != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("clReleaseMemObject %p fail:%d", static_cast<void *>(memObj), status);
        return false;
    }
    return true;
}

cl_mem NxAllocator::GetMemObjByAddr(const void *address)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = memObjs.find(const_cast<void *>(address));
    // Only the exact key matches, not another address within the same buffer. The map keeps
    // ownership of what is returned.
    return it == memObjs.end() ? nullptr : it->second.Get();
}

cl_mem NxAllocator::GetClImage(cl_context context, void *hostMemory, const cl_image_format &format,
                               const cl_image_desc &descriptor, cl_mem_flags flags)
{
    if (loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: OpenCL loader is null", "GetClImage");
        return nullptr;
    }
    cl_int status = CL_SUCCESS;
    cl_mem image = loader->clCreateImage(context, flags, &format, &descriptor, hostMemory, &status);
    // clCreateImage returns null on failure, so the handle alone decides.
    if (image == nullptr) {
        ORVEX_PLAIN_LOGE("[GPU]:clCreateImage error.");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    images.emplace_back(image, loader->clReleaseMemObject);
    return image;
}

void NxAllocator::Clear()
{
    // Handles given out by GetMemObj and GetClImage lose the allocator's reference here, so
    // callers must be done with them unless they retained their own.
    std::lock_guard<std::mutex> lock(mutex);
    if (!allocator) {
        ORVEX_PLAIN_LOGE("%s: allocator is null", "Clear");
        return;
    }
    // Parents stay, so the next frame's sub-buffers reuse them.
    if (!images.empty()) {
        images.clear();
    }
    // Keys stay with empty entries, so the next frame's requests for the
    // same buffers find their place again; a table grown past its bound
    // starts afresh.
    if (memObjs.size() > kMaxKeptKeys) {
        memObjs.clear();
    } else {
        for (auto &entry : memObjs) {
            entry.second.Reset();
        }
    }
    if (!hostPtrMemObjs.empty()) {
        hostPtrMemObjs.clear();
    }
}

void NxAllocator::Remember(MemObjMap::iterator place, void *key, cl_mem mem)
{
    // Needs the mutex held and a place found for this same key with memObjs unchanged since.
    // Wrapping the object first means it is released if the insertion throws.
    MemObj held(mem, loader->clReleaseMemObject);
    if (place != memObjs.end()) {
        // No live object is overwritten, because both callers return early when the entry they
        // find is filled.
        place->second = std::move(held);
    } else {
        memObjs.emplace(key, std::move(held));
    }
}

}  // namespace VXC
