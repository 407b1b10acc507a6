/*
 * Simulates a host's buffer allocator on memfd memory, with call logs and failures on demand. The
 * allocation callbacks find the simulator through a global pointer, while a buffer's own callbacks
 * find it through the handle they are given. A hooked callback runs the hook first, without the
 * lock, and then the HostSim method that takes stateMutex to count, act and record. Buffers share
 * ownership of their mapping, so a pool stays mapped while a piece of it is live.
 */
#include "host_sim/host_sim.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace orvex_host {

namespace {

constexpr uint32_t kIovaBase = 0x10000000u;

// The allocation callbacks carry no context argument, so they reach the simulator through this
// pointer. It holds the most recently constructed HostSim until that one is destroyed.
std::atomic<HostSim *> g_current{nullptr};

uint32_t PageSize()
{
    return static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
}

// With 4096-byte pages, 1 becomes 4096, 4096 stays and 4097 becomes 8192. 0 stays 0, which UsePool
// passes on as "no pool".
uint32_t PageRound(uint32_t bytes)
{
    const uint64_t page = PageSize();
    return static_cast<uint32_t>((bytes + page - 1) / page * page);
}

}  // namespace

// One memfd and its mapping; unmapped when its last buffer goes.
struct HostSim::Shared {
    // The -1 here and MAP_FAILED below mark what has not been acquired, so the destructor also
    // cleans up after a setup that stopped halfway.
    int fd = -1;
    void *base = MAP_FAILED;
    uint32_t size = 0;
    int32_t id = 0;
    uint32_t iova = 0;
    uint32_t used = 0;  // bytes handed out so far (pools carve from here)

    ~Shared()
    {
        if (base != MAP_FAILED) {
            munmap(base, size);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The handle the library sees is the first member, so a callback gets back
// to its buffer from the nxa_ibuf pointer alone. Address and size sit right
// beside it: the library asks for them on every registry probe.
struct Handle {
    nxa_ibuf ibuf;
    // Stays valid while the buffer is live: the map owns the Buffer through a unique_ptr, so the
    // object itself does not move.
    HostSim::Buffer *buffer;
    void *addr;
    uint32_t size;
};

// One live allocation. GetIbuf hands out a pointer into this object, so that pointer dangles once
// Free erases the entry.
struct HostSim::Buffer {
    Handle handle;
    HostSim *sim;
    std::shared_ptr<Shared> share;
    // Identifies the buffer in the cache log even after its address has been used again.
    uint64_t serial;
    uint32_t offset;
    uint32_t size;
    // Copied from the switch at allocation, so a later SetNoValidFd affects new buffers only.
    bool noFd;
    std::string owner;
    DriverMemAttr attr;

    void *Addr() const { return static_cast<char *>(share->base) + offset; }
};

struct Callbacks {
    static Handle &HandleOf(nxa_ibuf *self) { return *reinterpret_cast<Handle *>(self); }
    static HostSim::Buffer &Of(nxa_ibuf *self) { return *HandleOf(self).buffer; }

    static void *GetAddr(nxa_ibuf *self) { return HandleOf(self).addr; }
    // Both the CPU address and the device address are the allocation's base plus the same offset.
    static uint32_t GetIova(nxa_ibuf *self) { return Of(self).share->iova + Of(self).offset; }
    static uint32_t GetSize(nxa_ibuf *self) { return HandleOf(self).size; }
    static int GetShareFD(nxa_ibuf *self) { return Of(self).noFd ? -1 : Of(self).share->fd; }
    static bool Invalidate(nxa_ibuf *self)
    {
        // The hook must run before RecordCache, which takes the lock; a hook called under the lock
        // could not use the simulator.
        Of(self).sim->RunHook(HostCall::kInvalidate);
        return Of(self).sim->RecordCache(Of(self), CacheOp::kInvalidate);
    }
    static bool Flush(nxa_ibuf *self)
    {
        Of(self).sim->RunHook(HostCall::kFlush);
        return Of(self).sim->RecordCache(Of(self), CacheOp::kFlush);
    }
    static void Reserved(nxa_ibuf *) {}
    static uint32_t GetOffset(nxa_ibuf *self) { return Of(self).offset; }
    static uint32_t GetShareSize(nxa_ibuf *self) { return Of(self).share->size; }
    static int32_t GetShareId(nxa_ibuf *self) { return Of(self).share->id; }

    static void *Malloc(uint32_t size, const char *owner, DriverMemAttr *attr)
    {
        HostSim *sim = g_current.load();
        if (sim == nullptr) {
            return nullptr;
        }
        sim->RunHook(HostCall::kMalloc);
        return sim->Malloc(size, owner, attr);
    }
    // Runs no hook, unlike the other two allocation callbacks. Without a current simulator it
    // reports -1.
    static int Free(void *addr, const char *owner, void *arg)
    {
        HostSim *sim = g_current.load();
        return sim == nullptr ? -1 : sim->Free(addr, owner, arg);
    }
    static nxa_ibuf *GetIbuf(void *addr)
    {
        HostSim *sim = g_current.load();
        if (sim == nullptr) {
            return nullptr;
        }
        sim->RunHook(HostCall::kGetIbuf);
        return sim->GetIbuf(addr);
    }

    // Initialised by position, so the order must follow the members of nxa_ibuf. Malloc copies
    // this table into each new handle.
    static constexpr nxa_ibuf kHandle = {GetAddr,  GetIova,  GetSize,  GetShareFD, Invalidate,   Flush,
                                         Reserved, Reserved, Reserved, GetOffset,  GetShareSize, GetShareId};
};

HostSim::HostSim() : nextIova(kIovaBase)
{
    g_current.store(this);
}

HostSim::~HostSim()
{
    // Clears the pointer only if it still names this object, so destroying an older simulator
    // leaves a newer one in place.
    HostSim *self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

// The record is a snapshot: SetGetIbufMissing has to be called before this to leave the handle
// callback null.
nxa_algo_mem_allocator_t HostSim::Allocator() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return nxa_algo_mem_allocator_t{Callbacks::Malloc, Callbacks::Free, getIbufMissing ? nullptr : Callbacks::GetIbuf,
                                    nullptr};
}

// Affects later allocations only. Dropping the pool here releases one reference, and buffers
// carved from it keep it mapped.
void HostSim::UseWholeAllocations()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    poolBlockBytes = 0;
    pool.reset();
}

// Maps nothing yet; the first Malloc afterwards creates the pool.
void HostSim::UsePool(uint32_t poolBytes)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    poolBlockBytes = PageRound(poolBytes);
    pool.reset();
}

void HostSim::FailNthAllocation(int n)
{
    FailNthCall(HostCall::kMalloc, n);
}

// Counts from now on: after 5 calls, n = 2 stores 7, so the sixth call succeeds, the seventh fails
// and later ones succeed again. A new request replaces the old one for that kind, and n of 0 or
// less cancels it, since counts start at 1.
void HostSim::FailNthCall(HostCall call, int n)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const int kind = static_cast<int>(call);
    failAt[kind] = n > 0 ? calls[kind] + n : 0;
}

void HostSim::SetCallHook(std::function<void(HostCall)> newHook)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    hook = std::move(newHook);
}

// Copies the hook under the lock and calls the copy outside it, so the hook may call back into the
// simulator or replace itself without deadlock.
void HostSim::RunHook(HostCall call)
{
    std::function<void(HostCall)> run;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        run = hook;
    }
    if (run) {
        run(call);
    }
}

// Needs stateMutex held. Returns false for the one call chosen to fail, which is counted like the
// others.
bool HostSim::CountLocked(HostCall call)
{
    const int kind = static_cast<int>(call);
    return ++calls[kind] != failAt[kind];
}

// Generates the setters for the failure switches, each taking the lock that the readers of its
// flag hold.
#define ORVEX_HOST_SIM_SWITCH(Name, member)           \
    void HostSim::Name(bool on)                       \
    {                                                 \
        std::lock_guard<std::mutex> lock(stateMutex); \
        member = on;                                  \
    }
ORVEX_HOST_SIM_SWITCH(SetGetIbufMissing, getIbufMissing)
ORVEX_HOST_SIM_SWITCH(SetGetIbufReturnsNull, getIbufNull)
ORVEX_HOST_SIM_SWITCH(SetNoValidFd, noShareFd)
ORVEX_HOST_SIM_SWITCH(SetCacheFails, cacheFails)
#undef ORVEX_HOST_SIM_SWITCH

std::shared_ptr<HostSim::Shared> HostSim::NewSharedLocked(uint32_t bytes)
{
    auto share = std::make_shared<Shared>();
    share->size = PageRound(bytes);
    share->fd = memfd_create("orvex-host-buffer", MFD_CLOEXEC);
    // A new memfd is empty, so it must be sized before the mapping is touched. On failure the
    // share's destructor closes the descriptor.
    if (share->fd < 0 || ftruncate(share->fd, share->size) != 0) {
        return nullptr;
    }
    // MAP_SHARED makes writes visible to anyone who maps the same descriptor; a private mapping
    // would keep them apart.
    share->base = mmap(nullptr, share->size, PROT_READ | PROT_WRITE, MAP_SHARED, share->fd, 0);
    if (share->base == MAP_FAILED) {
        return nullptr;
    }
    share->id = nextShareId++;
    // Device addresses wrap inside 32 bits; a test never maps 3.75 GiB at once.
    if (static_cast<uint64_t>(nextIova) + share->size > 0xFFFFFFFFull) {
        nextIova = kIovaBase;
    }
    share->iova = nextIova;
    nextIova += share->size;
    return share;
}

// A whole allocation of its own, or the next page-aligned piece of the pool
// (a fresh pool when the current one has no room).
std::shared_ptr<HostSim::Shared> HostSim::PlaceLocked(uint32_t size, uint32_t *offset)
{
    *offset = 0;
    if (poolBlockBytes == 0) {
        return NewSharedLocked(size);
    }
    // With a 16384-byte pool and 12288 used, a request for 5000 does not fit and starts a new
    // pool. The old one lives on through its buffers.
    if (!pool || static_cast<uint64_t>(pool->used) + size > pool->size) {
        // A request larger than the configured pool gets a pool of its own size.
        pool = NewSharedLocked(size > poolBlockBytes ? size : poolBlockBytes);
        if (!pool) {
            return nullptr;
        }
    }
    *offset = pool->used;
    // Rounding keeps the next offset page-aligned: 5000 bytes from offset 0 move it to 8192 with
    // 4096-byte pages.
    pool->used = PageRound(pool->used + size);
    return pool;
}

void *HostSim::Malloc(uint32_t size, const char *owner, const DriverMemAttr *attr)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Counting comes first, so a request for 0 bytes also advances the count and can use up a
    // planned failure.
    if (!CountLocked(HostCall::kMalloc) || size == 0) {
        return nullptr;
    }
    uint32_t offset = 0;
    auto share = PlaceLocked(size, &offset);
    if (!share) {
        return nullptr;
    }
    auto buffer = std::make_unique<Buffer>();
    buffer->sim = this;
    buffer->share = std::move(share);
    buffer->serial = nextSerial++;
    buffer->offset = offset;
    buffer->size = size;
    buffer->noFd = noShareFd;
    buffer->owner = owner == nullptr ? "" : owner;
    // A missing attribute record is stored as all ones, so it shows up in the buffer's info.
    buffer->attr = attr == nullptr ? DriverMemAttr{0xFFFFFFFFu, 0xFFFFFFFFu} : *attr;
    void *addr = buffer->Addr();
    // The share, offset and size must be set by now, because the address is computed from them and
    // the handle caches it.
    buffer->handle = Handle{Callbacks::kHandle, buffer.get(), addr, size};
    live.emplace(reinterpret_cast<uintptr_t>(addr), std::move(buffer));
    return addr;
}

int HostSim::Free(void *addr, const char *owner, void *arg)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const std::string tag = owner == nullptr ? "" : owner;
    const auto it = live.find(reinterpret_cast<uintptr_t>(addr));
    const bool known = it != live.end();
    // Logged before the outcome is decided, so unknown addresses appear too. A wrong owner tag is
    // only recorded; the buffer is still freed.
    frees.push_back(FreeCall{addr, tag, arg, known, known && it->second->owner == tag});
    if (!known) {
        return -1;
    }
    // Two references mean the pool member and this buffer, so the last piece is going. This must
    // precede the erase, which destroys the buffer.
    if (it->second->share == pool && pool.use_count() == 2) {
        pool->used = 0;  // the pool is empty again: carve from its start
    }
    live.erase(it);
    return 0;
}

// Matches only a buffer's exact start address; Find also accepts addresses inside one. Failed
// lookups are counted as well.
nxa_ibuf *HostSim::GetIbuf(void *addr)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const bool fails = !CountLocked(HostCall::kGetIbuf);
    const auto it = live.find(reinterpret_cast<uintptr_t>(addr));
    if (fails || getIbufNull || it == live.end()) {
        return nullptr;
    }
    return &it->second->handle.ibuf;
}

bool HostSim::RecordCache(Buffer &buffer, CacheOp op)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // CountLocked stands first so that the count advances even while cacheFails is set.
    const bool ok = CountLocked(op == CacheOp::kFlush ? HostCall::kFlush : HostCall::kInvalidate) && !cacheFails;
    cache.push_back(CacheEvent{buffer.serial, op, ok});
    return ok;
}

// Reports the real descriptor even for a buffer whose handle returns -1. The handle and address in
// the result are usable only while the buffer is live.
BufferInfo HostSim::InfoOf(const Buffer &b)
{
    return BufferInfo{b.serial,
                      const_cast<nxa_ibuf *>(&b.handle.ibuf),
                      b.Addr(),
                      b.size,
                      b.share->fd,
                      b.offset,
                      b.share->size,
                      b.share->id,
                      b.share->iova + b.offset,
                      b.owner,
                      b.attr};
}

int HostSim::MallocCalls() const
{
    return Calls(HostCall::kMalloc);
}

int HostSim::GetIbufCalls() const
{
    return Calls(HostCall::kGetIbuf);
}

int HostSim::Calls(HostCall call) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return calls[static_cast<int>(call)];
}

std::vector<FreeCall> HostSim::Frees() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return frees;
}

std::vector<BufferInfo> HostSim::Outstanding() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // The live map is ordered by address; sorting by serial returns the buffers in allocation
    // order.
    std::map<uint64_t, BufferInfo> bySerial;
    for (const auto &entry : live) {
        bySerial.emplace(entry.second->serial, InfoOf(*entry.second));
    }
    std::vector<BufferInfo> out;
    for (auto &entry : bySerial) {
        out.push_back(std::move(entry.second));
    }
    return out;
}

std::optional<BufferInfo> HostSim::Find(const void *addr) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto p = reinterpret_cast<uintptr_t>(addr);
    // Finds the first buffer starting above p, so the one before it is the only candidate. A
    // 100-byte buffer at 0x1000 matches 0x1063 but not 0x1064.
    auto it = live.upper_bound(p);
    if (it == live.begin()) {
        return std::nullopt;
    }
    --it;
    if (p - it->first >= it->second->size) {
        return std::nullopt;
    }
    return InfoOf(*it->second);
}

std::vector<CacheEvent> HostSim::CacheEvents() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return cache;
}

// Includes failed operations, in call order, and still works after the buffer has been freed.
std::vector<CacheOp> HostSim::CacheCalls(uint64_t serial) const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    std::vector<CacheOp> out;
    for (const auto &event : cache) {
        if (event.buffer == serial) {
            out.push_back(event.op);
        }
    }
    return out;
}

}  // namespace orvex_host
