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
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvex/host/nxa_mem_allocator.h"

namespace orvex_host {

enum class CacheOp { kInvalidate, kFlush };

// The callbacks a host answers, for counting and failing them one by one.
enum class HostCall { kMalloc, kGetIbuf, kFlush, kInvalidate };
constexpr int kHostCallKinds = 4;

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
    void FailNthAllocation(int n);  // 1 = the next driver_mem_malloc call fails; 0 = off
    // The same for any callback: driver_mem_malloc returns null, get_ibuf
    // null, a cache call false (and is recorded so).
    void FailNthCall(HostCall call, int n);
    void SetGetIbufMissing(bool on);  // Allocator() has no get_ibuf (an older host)
    void SetGetIbufReturnsNull(bool on);
    void SetNoValidFd(bool on);   // buffers made from now on report descriptor -1
    void SetCacheFails(bool on);  // cache calls from now on return false

    // Runs at the start of every callback of these kinds, outside the
    // simulator's lock (so it may call into the library); empty: none.
    void SetCallHook(std::function<void(HostCall)> hook);

    // Accounting.
    int MallocCalls() const;  // including failed ones
    int GetIbufCalls() const;
    int Calls(HostCall call) const;  // including failed ones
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
    void RunHook(HostCall call);
    bool CountLocked(HostCall call);  // false: this call is to fail
    std::shared_ptr<Shared> PlaceLocked(uint32_t size, uint32_t *offset);
    std::shared_ptr<Shared> NewSharedLocked(uint32_t bytes);
    static BufferInfo InfoOf(const Buffer &buffer);

    mutable std::mutex stateMutex;
    std::map<uintptr_t, std::unique_ptr<Buffer>> live;
    std::shared_ptr<Shared> pool;
    uint32_t poolBlockBytes = 0;      // 0: whole allocations
    int failAt[kHostCallKinds] = {};  // call number that fails; 0: none
    int calls[kHostCallKinds] = {};
    std::function<void(HostCall)> hook;
    bool getIbufMissing = false;
    bool getIbufNull = false;
    bool noShareFd = false;
    bool cacheFails = false;
    uint64_t nextSerial = 1;
    int32_t nextShareId = 1;
    uint32_t nextIova;
    std::vector<FreeCall> frees;
    std::vector<CacheEvent> cache;
};

}  // namespace orvex_host

#endif
