// Camera host simulator: what a camera host gives the library for driver
// memory, over real shared memory.
//
// Every shared allocation is one memfd mapped with mmap. A buffer is either a
// whole allocation (the default) or carved at a page-aligned offset from a
// pool allocation (UsePool), so the handle's descriptor, offset, share size
// and share id mean what a device allocator's would. Each buffer has its own
// 32-bit device address. Cache maintenance is recorded per buffer in call
// order and can be made to fail. Faults can be switched on, and at the end of
// a test Outstanding() lists every buffer not freed, with its owner tag.
//
// The allocator record's callbacks carry no context, so one simulator at a
// time is the process's host: the one constructed last and still alive.
// All callbacks and members are thread-safe.
#ifndef ORVEX_HOST_SIM_H
#define ORVEX_HOST_SIM_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvex/nxa_mem_allocator.h"

namespace orvex_host {

enum class CacheOp { kInvalidate, kFlush };

struct CacheEvent {
    uint64_t buffer;  // BufferInfo::serial of the buffer
    CacheOp op;
    bool ok;  // what the call returned
};

struct BufferInfo {
    uint64_t serial;  // allocation number, never reused
    nxa_ibuf *ibuf;
    void *addr;
    uint32_t size;    // bytes requested
    int fd;           // descriptor of the shared allocation
    uint32_t offset;  // inside the shared allocation
    uint32_t shareSize;
    int32_t shareId;
    uint32_t iova;
    std::string owner;   // tag passed to driver_mem_malloc
    DriverMemAttr attr;  // attribute record passed to driver_mem_malloc
};

struct FreeCall {
    void *addr;
    std::string owner;
    void *arg;
    bool known;         // addr was the start of a live buffer
    bool ownerMatched;  // the tag equals the one it was allocated with
};

class HostSim {
public:
    HostSim();
    // Unmaps whatever is still allocated; check Outstanding() before.
    ~HostSim();
    HostSim(const HostSim &) = delete;
    HostSim &operator=(const HostSim &) = delete;

    // The record a camera host passes to OrvexInit.
    nxa_algo_mem_allocator_t Allocator() const;

    // Placement of the next buffers.
    void UseWholeAllocations();
    void UsePool(uint32_t poolBytes);

    // Faults.
    void FailNthAllocation(int n);    // 1 = the next driver_mem_malloc call fails; 0 = off
    void SetGetIbufMissing(bool on);  // Allocator() has no get_ibuf (an older host)
    void SetGetIbufReturnsNull(bool on);
    void SetNoValidFd(bool on);   // buffers made from now on report descriptor -1
    void SetCacheFails(bool on);  // cache calls from now on return false

    // Accounting.
    int MallocCalls() const;  // including failed ones
    int GetIbufCalls() const;
    std::vector<FreeCall> Frees() const;
    std::vector<BufferInfo> Outstanding() const;             // in allocation order
    std::optional<BufferInfo> Find(const void *addr) const;  // buffer containing addr
    std::vector<CacheEvent> CacheEvents() const;
    std::vector<CacheOp> CacheCalls(uint64_t serial) const;

    struct Shared;
    struct Buffer;

private:
    friend struct Callbacks;
    void *Malloc(uint32_t size, const char *owner, const DriverMemAttr *attr);
    int Free(void *addr, const char *owner, void *arg);
    nxa_ibuf *GetIbuf(void *addr);
    bool RecordCache(Buffer &buffer, CacheOp op);
    std::shared_ptr<Shared> PlaceLocked(uint32_t size, uint32_t *offset);
    std::shared_ptr<Shared> NewSharedLocked(uint32_t bytes);
    static BufferInfo InfoOf(const Buffer &buffer);

    mutable std::mutex stateMutex;
    std::map<uintptr_t, std::unique_ptr<Buffer>> live;
    std::shared_ptr<Shared> pool;
    uint32_t poolBlockBytes = 0;  // 0: whole allocations
    int failAt = 0;
    bool getIbufMissing = false;
    bool getIbufNull = false;
    bool noShareFd = false;
    bool cacheFails = false;
    int mallocCalls = 0;
    int getIbufCalls = 0;
    uint64_t nextSerial = 1;
    int32_t nextShareId = 1;
    uint32_t nextIova;
    std::vector<FreeCall> frees;
    std::vector<CacheEvent> cache;
};

}  // namespace orvex_host

#endif
