// The camera host simulator as the library sees it: through the allocator
// record and the buffer handles only.
#include "host_sim/host_sim.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

using orvex_host::CacheOp;
using orvex_host::HostSim;

// Drives the simulated host purely through its allocator record and compares three views of the
// same buffers: the handle's answers, the bytes in shared memory, and the simulator's own lists.
// Alloc pairs an address with its handle, and ReadThroughFd reads the bytes back through a second
// mapping, so descriptor, share size and offset are proved against real memory. The fixture gives
// each test a fresh simulator and frees whatever is still listed afterwards, so a test may end
// with live buffers. Fault switches act on later calls through the record already held, except for
// the missing get_ibuf member, which is checked on a newly fetched record.
const char kOwner[] = "TEST_OWNER";

struct Allocated {
    void *addr;
    nxa_ibuf *ibuf;
};

// A refused allocation comes back as two nulls without asking for a handle. An address with a null
// handle therefore means that get_ibuf itself gave nothing, and FaultSwitches depends on telling
// the two apart.
Allocated Alloc(const nxa_algo_mem_allocator_t &rec, uint32_t size)
{
    DriverMemAttr attr{0, 1};
    void *p = rec.driver_mem_malloc(size, kOwner, &attr);
    return Allocated{p, p == nullptr ? nullptr : rec.get_ibuf(p)};
}

// Reads one byte of the shared allocation through a mapping of our own.
unsigned char ReadThroughFd(int fd, uint32_t shareSize, uint32_t at)
{
    // The mapping starts at offset 0 of the descriptor, so `at` counts from the start of the
    // shared memory, not of the buffer. For a pool buffer the caller has to include getOffset.
    void *view = mmap(nullptr, shareSize, PROT_READ, MAP_SHARED, fd, 0);
    EXPECT_NE(view, MAP_FAILED);
    const unsigned char value = static_cast<const unsigned char *>(view)[at];
    munmap(view, shareSize);
    return value;
}

class HostSimTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Freeing with the recorded owner tag keeps these frees matched, whichever tag the test
        // used.
        for (const auto &b : sim.Outstanding()) {
            rec.driver_mem_free(b.addr, b.owner.c_str(), nullptr);
        }
    }
    // Has to stay above `rec`: members are initialised in declaration order, and `rec` is built
    // from `sim`.
    HostSim sim;
    nxa_algo_mem_allocator_t rec = sim.Allocator();
    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
};

TEST_F(HostSimTest, WholeAllocationsHaveTheirOwnSharedMemory)
{
    // Sizes below, at and just past a page boundary. With 4096-byte pages, 4097 bytes need a share
    // size of at least 8192, because it must be a whole number of pages and no smaller than the
    // buffer.
    const uint32_t sizes[] = {1, 100, page, page + 1, 3 * page};
    std::set<int> fds;
    std::set<int32_t> ids;
    std::set<uint32_t> iovas;
    for (uint32_t size : sizes) {
        const Allocated a = Alloc(rec, size);
        ASSERT_NE(a.ibuf, nullptr) << size;
        nxa_ibuf *h = a.ibuf;
        EXPECT_EQ(h->getAddr(h), a.addr);
        EXPECT_EQ(h->getSize(h), size);
        EXPECT_EQ(h->getOffset(h), 0u);
        EXPECT_GE(h->getShareSize(h), size);
        EXPECT_EQ(h->getShareSize(h) % page, 0u);
        EXPECT_GT(h->getShareFD(h), 0);
        fds.insert(h->getShareFD(h));
        ids.insert(h->getShareId(h));
        iovas.insert(h->getIova(h));
        static_cast<unsigned char *>(a.addr)[size - 1] = static_cast<unsigned char>(size);
        EXPECT_EQ(ReadThroughFd(h->getShareFD(h), h->getShareSize(h), size - 1), static_cast<unsigned char>(size));
    }
    // Nothing was freed in the loop, so no descriptor could be reused, and five distinct values
    // mean five separate memories.
    EXPECT_EQ(fds.size(), std::size(sizes));
    EXPECT_EQ(ids.size(), std::size(sizes));
    EXPECT_EQ(iovas.size(), std::size(sizes));
}

TEST_F(HostSimTest, PoolBuffersAreCarvedAtPageAlignedOffsets)
{
    sim.UsePool(64 * page);
    // With tight packing on page boundaries the earliest possible offsets are 0, 1, 7 and 8 pages:
    // the second buffer reaches 7 bytes into its sixth page.
    const uint32_t sizes[] = {100, 5 * page + 7, page, 1};
    std::vector<Allocated> bufs;
    for (uint32_t size : sizes) {
        bufs.push_back(Alloc(rec, size));
        ASSERT_NE(bufs.back().ibuf, nullptr);
    }
    nxa_ibuf *first = bufs[0].ibuf;
    // End of the previous buffer. Comparing each offset with it rules out overlap and also
    // requires the pool to be filled in allocation order.
    uint32_t end = 0;
    std::set<uint32_t> iovas;
    for (size_t i = 0; i < bufs.size(); ++i) {
        nxa_ibuf *h = bufs[i].ibuf;
        const uint32_t offset = h->getOffset(h);
        EXPECT_EQ(offset % page, 0u);
        EXPECT_GE(offset, end);
        end = offset + h->getSize(h);
        EXPECT_EQ(h->getShareFD(h), first->getShareFD(first));
        EXPECT_EQ(h->getShareId(h), first->getShareId(first));
        EXPECT_EQ(h->getShareSize(h), 64 * page);
        // Address and iova are both measured from the first buffer, which works only because that
        // buffer sits at offset 0; the first pass of the loop checks exactly that.
        EXPECT_EQ(h->getIova(h), first->getIova(first) + offset);
        EXPECT_EQ(h->getAddr(h), static_cast<char *>(bufs[0].addr) + offset);
        iovas.insert(h->getIova(h));
        static_cast<unsigned char *>(bufs[i].addr)[0] = static_cast<unsigned char>(0xA0 + i);
        EXPECT_EQ(ReadThroughFd(h->getShareFD(h), h->getShareSize(h), offset), 0xA0 + i);
    }
    EXPECT_EQ(iovas.size(), bufs.size());

    // A request the pool cannot hold opens another pool.
    const Allocated big = Alloc(rec, 64 * page);
    ASSERT_NE(big.ibuf, nullptr);
    EXPECT_NE(big.ibuf->getShareId(big.ibuf), first->getShareId(first));
}

TEST_F(HostSimTest, CacheCallsAreRecordedInOrderAndCanFail)
{
    const Allocated a = Alloc(rec, 64);
    const Allocated b = Alloc(rec, 64);
    ASSERT_NE(a.ibuf, nullptr);
    ASSERT_NE(b.ibuf, nullptr);
    EXPECT_TRUE(a.ibuf->flushCache(a.ibuf));
    EXPECT_TRUE(b.ibuf->invalidateCache(b.ibuf));
    EXPECT_TRUE(a.ibuf->invalidateCache(a.ibuf));
    // A failing cache call is still recorded. The last flush of `a` therefore appears in its list
    // and as the fourth event, with `ok` false.
    sim.SetCacheFails(true);
    EXPECT_FALSE(a.ibuf->flushCache(a.ibuf));
    sim.SetCacheFails(false);

    const auto serialA = sim.Find(a.addr)->serial;
    const auto serialB = sim.Find(b.addr)->serial;
    EXPECT_EQ(sim.CacheCalls(serialA), (std::vector<CacheOp>{CacheOp::kFlush, CacheOp::kInvalidate, CacheOp::kFlush}));
    EXPECT_EQ(sim.CacheCalls(serialB), std::vector<CacheOp>{CacheOp::kInvalidate});
    const auto events = sim.CacheEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[2].ok);
    EXPECT_FALSE(events[3].ok);
}

TEST_F(HostSimTest, FaultSwitches)
{
    // The count starts at this call and the failure happens once, so the third allocation works
    // again. The refused call still counts, giving 3.
    sim.FailNthAllocation(2);
    EXPECT_NE(Alloc(rec, 16).addr, nullptr);
    EXPECT_EQ(Alloc(rec, 16).addr, nullptr);
    EXPECT_NE(Alloc(rec, 16).addr, nullptr);
    EXPECT_EQ(sim.MallocCalls(), 3);

    sim.SetGetIbufMissing(true);
    // Only a freshly fetched record lacks the member; `rec` was copied earlier and keeps its own.
    EXPECT_EQ(sim.Allocator().get_ibuf, nullptr);
    sim.SetGetIbufMissing(false);

    sim.SetGetIbufReturnsNull(true);
    const Allocated noHandle = Alloc(rec, 16);
    EXPECT_NE(noHandle.addr, nullptr);
    EXPECT_EQ(noHandle.ibuf, nullptr);
    sim.SetGetIbufReturnsNull(false);

    sim.SetNoValidFd(true);
    const Allocated noFd = Alloc(rec, 16);
    sim.SetNoValidFd(false);
    const Allocated withFd = Alloc(rec, 16);
    ASSERT_NE(noFd.ibuf, nullptr);
    // Read after the switch is off again: lacking a descriptor belongs to the buffer, not to the
    // moment of asking.
    EXPECT_LE(noFd.ibuf->getShareFD(noFd.ibuf), 0);
    EXPECT_GT(withFd.ibuf->getShareFD(withFd.ibuf), 0);

    EXPECT_EQ(rec.get_ibuf(static_cast<char *>(withFd.addr) + 1), nullptr) << "only a buffer's start has a handle";
}

// Each kind of callback fails on its own n-th call, is counted with its
// failures, and runs the hook first (which may call back into the host).
TEST_F(HostSimTest, NthCallOfEachCallbackFailsAndTheHookSeesEveryCall)
{
    using orvex_host::HostCall;
    // Allocated before the hook is set, so these calls stay out of `hooked`.
    const Allocated a = Alloc(rec, 64);
    ASSERT_NE(a.ibuf, nullptr);
    std::vector<HostCall> hooked;
    sim.SetCallHook([&](HostCall call) {
        hooked.push_back(call);
        if (call == HostCall::kInvalidate) {
            (void)sim.Find(a.addr);  // the simulator's lock is not held here
        }
    });
    struct Case {
        HostCall call;
        std::function<bool()> succeeds;
    } cases[] = {
        {HostCall::kMalloc,
         [&] {
             void *p = rec.driver_mem_malloc(16, kOwner, nullptr);
             return p != nullptr && rec.driver_mem_free(p, kOwner, nullptr) == 0;
         }},
        {HostCall::kGetIbuf, [&] { return rec.get_ibuf(a.addr) == a.ibuf; }},
        {HostCall::kFlush, [&] { return a.ibuf->flushCache(a.ibuf); }},
        {HostCall::kInvalidate, [&] { return a.ibuf->invalidateCache(a.ibuf); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        hooked.clear();
        // Counters are cumulative and the allocation above has already added to some of them,
        // hence the difference.
        const int before = sim.Calls(c.call);
        sim.FailNthCall(c.call, 2);
        EXPECT_TRUE(c.succeeds());
        EXPECT_FALSE(c.succeeds());
        EXPECT_TRUE(c.succeeds());
        EXPECT_EQ(sim.Calls(c.call) - before, 3);
        // The malloc case also frees its buffer, yet only three entries are expected: frees do not
        // reach the hook.
        EXPECT_EQ(hooked, std::vector<HostCall>(3, c.call));
    }
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    sim.SetCallHook(nullptr);
    const auto events = sim.CacheEvents();
    // Three flushes, then three invalidates. The second call of each group fails, which gives
    // indexes 1 and 3 + 1 = 4.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1].ok, false);
    EXPECT_EQ(events[4].ok, false);
}

TEST_F(HostSimTest, AccountsForEveryBufferWithItsOwnerTag)
{
    DriverMemAttr attr{0, 1};
    void *first = rec.driver_mem_malloc(10, "FIRST", &attr);
    void *second = rec.driver_mem_malloc(20, "SECOND", &attr);
    void *third = rec.driver_mem_malloc(30, "THIRD", &attr);
    ASSERT_NE(third, nullptr);

    // A wrong tag does not stop the free: the call returns 0, the buffer is gone, and only
    // `ownerMatched` records the mismatch. An unknown address is refused but still listed among
    // the frees.
    EXPECT_EQ(rec.driver_mem_free(second, "WRONG", nullptr), 0);
    int local = 0;
    EXPECT_NE(rec.driver_mem_free(&local, "FIRST", nullptr), 0);

    const auto left = sim.Outstanding();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].addr, first);
    EXPECT_EQ(left[0].owner, "FIRST");
    EXPECT_EQ(left[0].attr.attr0, 0u);
    EXPECT_EQ(left[0].attr.attr1, 1u);
    EXPECT_EQ(left[1].addr, third);
    EXPECT_EQ(left[1].owner, "THIRD");
    const auto frees = sim.Frees();
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_TRUE(frees[0].known);
    EXPECT_FALSE(frees[0].ownerMatched);
    EXPECT_FALSE(frees[1].known);

    rec.driver_mem_free(first, "FIRST", nullptr);
    rec.driver_mem_free(third, "THIRD", nullptr);
    EXPECT_TRUE(sim.Outstanding().empty());
}

TEST_F(HostSimTest, CallbacksFromManyThreads)
{
    sim.UsePool(256 * page);
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Sizes stay at or below 64 + 56 + 199 = 319 bytes, and each thread holds one
                // buffer at a time, so the eight threads stay far below the pool's 256 pages.
                const Allocated a = Alloc(rec, static_cast<uint32_t>(64 + t * 8 + i));
                ASSERT_NE(a.ibuf, nullptr);
                // Each thread fills its buffer with its own number, so overlapping live buffers
                // can show up as a foreign first byte.
                std::memset(a.addr, t, a.ibuf->getSize(a.ibuf));
                EXPECT_TRUE(a.ibuf->flushCache(a.ibuf));
                EXPECT_EQ(static_cast<unsigned char *>(a.addr)[0], t);
                EXPECT_EQ(rec.driver_mem_free(a.addr, kOwner, nullptr), 0);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    EXPECT_EQ(sim.MallocCalls(), kThreads * kRounds);
    EXPECT_EQ(sim.CacheEvents().size(), static_cast<size_t>(kThreads * kRounds));
    EXPECT_TRUE(sim.Outstanding().empty());
    for (const auto &f : sim.Frees()) {
        EXPECT_TRUE(f.known && f.ownerMatched);
    }
}

}  // namespace
