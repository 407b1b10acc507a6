#include "orvex/util/ostra_malloc.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/context_ai.h"
#include "log/orvex_log.h"
#include "utils/common/buffer_registry.h"

namespace {

struct BufferListEntry {
    nxa_ibuf *ibuf;
    void *addr;  // what getAddr reported at allocation; only listed
    // The record that allocated the buffer, which also frees it: a later
    // OrvexInit may install another one.
    std::shared_ptr<nxa_algo_mem_allocator_t> host;
};

// Created at load in this order and destroyed at unload; entries still
// present then stay the host's (ShowMemNotFree lists them beforehand).
const std::string g_ownerTag = "ORVEX_ALGO";
std::vector<BufferListEntry> g_bufferList;
Mutex g_bufferMutex;

// Set while this thread holds the registry lock.
thread_local bool t_registryHeld = false;

class RegistryLock {
public:
    RegistryLock()
    {
        pthread_mutex_lock(&g_bufferMutex.mutex);
        t_registryHeld = true;
    }
    ~RegistryLock()
    {
        t_registryHeld = false;
        pthread_mutex_unlock(&g_bufferMutex.mutex);
    }
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;
};

uintptr_t StartOf(nxa_ibuf *ibuf)
{
    return reinterpret_cast<uintptr_t>(ibuf->getAddr(ibuf));
}

// First entry whose buffer holds p (start <= p < start + size), in
// allocation order; asks each handle for its current address and size.
// Inlined: the probe loop is the whole cost of a lookup besides the lock.
inline __attribute__((always_inline)) std::vector<BufferListEntry>::iterator FindContaining(const void *p)
{
    const auto addr = reinterpret_cast<uintptr_t>(p);
    for (auto it = g_bufferList.begin(); it != g_bufferList.end(); ++it) {
        const uintptr_t start = StartOf(it->ibuf);
        if (start <= addr && addr < start + it->ibuf->getSize(it->ibuf)) {
            return it;
        }
    }
    return g_bufferList.end();
}

std::shared_ptr<nxa_algo_mem_allocator_t> HostAllocator()
{
    return ContextAI::GetInstance()->GetContext()->Allocator();
}

// Memory the host handed out but the library cannot track goes straight back.
void GiveBack(const nxa_algo_mem_allocator_t &host, void *p)
{
    host.driver_mem_free(p, g_ownerTag.c_str(), nullptr);
}

}  // namespace

bool orvex_registry::HeldHere()
{
    return t_registryHeld;
}

bool orvex_registry::HasRoom(const void *address, int64_t bytes)
{
    nxa_ibuf *ibuf = address != nullptr ? getIBufByAddr(address) : nullptr;
    if (ibuf == nullptr || bytes < 1) {
        return false;
    }
    const uintptr_t used = reinterpret_cast<uintptr_t>(address) - StartOf(ibuf);
    return used + static_cast<uint64_t>(bytes) <= ibuf->getSize(ibuf);
}

int32_t g_totalMallocSize = 0;

Mutex::Mutex()
{
    pthread_mutex_init(&mutex, nullptr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex);
}

void *DriverMemMalloc(int size)
{
    RegistryLock lock;
    const auto host = HostAllocator();
    if (!host) {
        return nullptr;
    }
    DriverMemAttr attr{0, 1};
    void *p = host->driver_mem_malloc(static_cast<uint32_t>(size), g_ownerTag.c_str(), &attr);
    if (p == nullptr) {
        ORVEX_LOGE("allocate buffer is failed for driver_mem_malloc. size:%d", size);
        return nullptr;
    }
    if (host->get_ibuf == nullptr) {
        ORVEX_LOGE("getIbuf is NULL , pls checkout your mem_allocator version.");
        GiveBack(*host, p);
        return nullptr;
    }
    nxa_ibuf *ibuf = host->get_ibuf(p);
    if (ibuf == nullptr) {
        ORVEX_LOGE("%s get ibuf fail p:%p", __func__, p);
        GiveBack(*host, p);
        return nullptr;
    }
    try {
        g_bufferList.push_back(BufferListEntry{ibuf, ibuf->getAddr(ibuf), host});
    } catch (const std::exception &e) {
        ORVEX_LOGE("registering the buffer failed: %s", e.what());
        GiveBack(*host, p);
        return nullptr;
    }
    return ibuf->getAddr(ibuf);
}

void DriverMemFree(const void *p)
{
    if (p == nullptr) {
        ORVEX_LOGE("Input ptr for driver_mem_free is NULL, return.");
        return;
    }
    RegistryLock lock;
    const auto it = FindContaining(p);
    if (it == g_bufferList.end()) {
        return;
    }
    GiveBack(*it->host, it->ibuf->getAddr(it->ibuf));
    g_bufferList.erase(it);
}

void *MallocAlign(size_t size)
{
    // The host takes the size as unsigned 32-bit; a larger one would be cut
    // short and hand back less memory than the caller is about to use.
    if (size > static_cast<size_t>(UINT32_MAX)) {
        ORVEX_LOGE("size %zu is too large for driver memory.", size);
        return nullptr;
    }
    // Narrowed to int as DriverMemMalloc takes it; the host receives it as
    // unsigned 32-bit again, so 2 to 4 GiB reach it whole.
    return DriverMemMalloc(static_cast<int>(static_cast<uint32_t>(size)));
}

void *orvex::detail::MakeUniqueArr(int count, size_t elementSize)
{
    if (count < 1) {
        ORVEX_LOGE("sz is less than zero.");
        return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
    return MallocAlign(bytes);
}

void FreeAlign(const void *p)
{
    if (p != nullptr) {
        DriverMemFree(p);
    }
}

nxa_ibuf *getIBufByAddr(const void *p)
{
    if (p == nullptr) {
        ORVEX_LOGE("getIBufByAddr is failed in %s() line(%d).", "getIBufByAddr", __LINE__);
        return nullptr;
    }
    RegistryLock lock;
    const auto it = FindContaining(p);
    return it == g_bufferList.end() ? nullptr : it->ibuf;
}

int GetMemShift(void *p)
{
    if (p == nullptr) {
        ORVEX_LOGE("getIBufByAddr is failed in %s() line(%d).", "getIBufByAddr", __LINE__);
    } else {
        RegistryLock lock;
        const auto it = FindContaining(p);
        if (it != g_bufferList.end()) {
            return static_cast<int>(reinterpret_cast<uintptr_t>(p) - StartOf(it->ibuf));
        }
    }
    ORVEX_LOGW("please make sure the ptr from galloc  %p\n", p);
    return 0;
}

void ShowMemNotFree()
{
    RegistryLock lock;
    for (size_t i = 0; i < g_bufferList.size(); ++i) {
        ORVEX_LOGD("g_bufferList[%d] %p ibuf:%p", static_cast<int>(i), g_bufferList[i].addr,
                   static_cast<void *>(g_bufferList[i].ibuf));
    }
}

int RightSft(int value, int shift)
{
    if (value >= 0) {
        return static_cast<int>(static_cast<uint32_t>(value) >> shift);
    }
    const uint32_t magnitude = 0u - static_cast<uint32_t>(value);
    return static_cast<int>(0u - (magnitude >> shift));
}

long long RightSft(long long value, int shift)
{
    if (value >= 0) {
        return static_cast<long long>(static_cast<uint64_t>(value) >> shift);
    }
    const uint64_t magnitude = 0u - static_cast<uint64_t>(value);
    return static_cast<long long>(0u - (magnitude >> shift));
}

int LeftSft(int value, int shift)
{
    if (value >= 0) {
        return static_cast<int>(static_cast<uint32_t>(value) << shift);
    }
    const auto scaled = static_cast<int64_t>(static_cast<double>(value) * std::ldexp(1.0, shift));
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(scaled)));
}

int RightRndSft(int value, int shift)
{
    const uint32_t half = 1u << (shift - 1);
    if (value >= 0) {
        return static_cast<int>((static_cast<uint32_t>(value) + half) >> shift);
    }
    return static_cast<int>(0u - ((half - static_cast<uint32_t>(value)) >> shift));
}
