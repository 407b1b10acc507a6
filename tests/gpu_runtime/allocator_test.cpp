// The zero-copy allocator on the system's OpenCL implementation through the
// driver adapter, over buffers in the host simulator's shared memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter_probe.h"
#include "cl_env.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"
#include "runtime_env.h"

namespace {

using namespace gpumem_test;
using orvex_host::CacheOp;

// Allocates buffers in simulated host memory, asks the allocator for OpenCL objects over them, and
// checks the outcome from several sides: the calls noted by the recorder, the driver's own object
// queries, the count of live imports and the log. The results follow from where a buffer sits: at
// offset zero the allocation is imported directly, at another offset the buffer becomes a
// sub-buffer of a parent that is imported once and kept. Objects from GetMemObj stay with the
// allocator until Clear or destruction, while those from GetMemObjInterface belong to the caller.
// The fixture brings up host, loader and allocator in that order, and its teardown checks after
// each test that nothing is left over.
constexpr int kWarn = orvex_test::kLevelWarn;

class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.Ready()) << "no OpenCL context through the adapter";
        ASSERT_GE(orvex_test::LiveImports(), 0) << "the adapter's counters cannot be read";
        OrvexInitInfo info{&record, nullptr};
        ASSERT_EQ(OrvexInit(&info), 0);
        allocator->SetLoader(&env.loader);
        ASSERT_TRUE(allocator->Init(&record));
        // Drops whatever set-up caused, so call counts and log lines in a test start from zero.
        recorder.Forget();
        log.Clear();
    }
    void TearDown() override
    {
        // The allocator goes first, releasing its memory objects while the buffers beneath them
        // still exist; the leak checks below make sense only after both are gone.
        allocator.reset();
        for (void *p : buffers) {
            FreeAlign(p);
        }
        EXPECT_EQ(recorder.Released(), recorder.Created()) << "memory objects not released";
        EXPECT_EQ(orvex_test::LiveImportsSettled(), 0) << "imported buffers left with the driver";
        EXPECT_TRUE(sim.Outstanding().empty());
        OrvexDestroy();
    }

    unsigned char *Alloc(size_t size)
    {
        void *p = MallocAlign(size);
        // Remembered so that TearDown frees it; a test must not free such a buffer itself.
        buffers.push_back(p);
        return static_cast<unsigned char *>(p);
    }
    orvex_host::BufferInfo Info(const void *p) const { return sim.Find(p).value(); }
    // Asks with size 0 and the last argument true, the path that looks up the buffer's handle. The
    // size of the resulting object then comes from the buffer: 1000 bytes for a 1000-byte buffer
    // at an offset.
    cl_mem Cached(unsigned char *p, cl_mem_flags flags = CL_MEM_READ_WRITE)
    {
        return allocator->GetMemObj(env.context, p, 0, flags, true);
    }

    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    ClEnv env;
    // Takes the loader inside `env`, so `env` must be declared before it.
    Recorder recorder{env.loader};
    // Held by pointer so that a test or TearDown can destroy it at a chosen moment and then
    // inspect what was released.
    std::unique_ptr<VXC::NxAllocator> allocator = std::make_unique<VXC::NxAllocator>();
    std::vector<void *> buffers;
    orvex_test::LogCapture log;
};

TEST_F(AllocatorTest, BuffersAtOffsetsShareOneReadWriteParentOfTheWholeAllocation)
{
    // The offsets below are written as literals that hold only for 4 KiB pages.
    ASSERT_EQ(page, 4096u);
    sim.UsePool(4 * page);
    // Takes offset 0, so the next two buffers land at 4096 and 8192 and both need a parent.
    Alloc(page);
    unsigned char *b = Alloc(1000);
    unsigned char *c = Alloc(3000);
    ASSERT_EQ(Info(b).offset, 4096u);
    ASSERT_EQ(Info(c).offset, 8192u);

    cl_mem mb = Cached(b, CL_MEM_READ_ONLY);
    cl_mem mc = Cached(c, CL_MEM_WRITE_ONLY);
    ASSERT_NE(mb, nullptr);
    ASSERT_NE(mc, nullptr);

    const auto &calls = recorder.Calls();
    ASSERT_EQ(calls.imports.size(), 1u);
    // The parent is read-write although neither caller asked for that: OpenCL refuses a write-only
    // sub-buffer of a read-only parent and the reverse, and this one has to serve both kinds.
    EXPECT_EQ(calls.imports[0].flags, static_cast<cl_mem_flags>(CL_MEM_READ_WRITE));
    EXPECT_EQ(calls.imports[0].size, 4 * page);
    EXPECT_EQ(calls.imports[0].fd, Info(b).fd);
    cl_mem parent = calls.imports[0].result;
    ASSERT_EQ(calls.subBuffers.size(), 2u);
    const struct {
        cl_mem mem;
        cl_mem_flags flags;
        size_t origin;
        size_t size;
    } expected[] = {{mb, CL_MEM_READ_ONLY, 4096, 1000}, {mc, CL_MEM_WRITE_ONLY, 8192, 3000}};
    for (size_t i = 0; i < 2; ++i) {
        const auto &sub = calls.subBuffers[i];
        EXPECT_EQ(sub.parent, parent);
        EXPECT_EQ(sub.flags, expected[i].flags);
        EXPECT_EQ(sub.origin, expected[i].origin);
        EXPECT_EQ(sub.size, expected[i].size);
        EXPECT_EQ(sub.result, expected[i].mem);
        // The driver's own view of the object.
        EXPECT_EQ(env.MemInfo<cl_mem>(expected[i].mem, CL_MEM_ASSOCIATED_MEMOBJECT), parent);
        EXPECT_EQ(env.MemInfo<size_t>(expected[i].mem, CL_MEM_OFFSET), expected[i].origin);
        EXPECT_EQ(env.MemInfo<size_t>(expected[i].mem, CL_MEM_SIZE), expected[i].size);
    }
    EXPECT_EQ(orvex_test::LiveImports(), 1);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(AllocatorTest, BufferAtOffsetZeroIsImportedWholeWithTheCallersFlagsAndNoParent)
{
    sim.UseWholeAllocations();
    unsigned char *a = Alloc(10000);
    const uint32_t shareSize = Info(a).shareSize;
    // 10000 bytes round up to three pages, 3 * 4096 = 12288. The import covers that shared size,
    // so the object is larger than the buffer requested.
    ASSERT_EQ(shareSize, 12288u);

    cl_mem mem = Cached(a, CL_MEM_READ_ONLY);
    ASSERT_NE(mem, nullptr);
    // A reference into the recorder, so the release made by Clear further down shows up in it too.
    const auto &calls = recorder.Calls();
    ASSERT_EQ(calls.imports.size(), 1u);
    EXPECT_EQ(calls.imports[0].flags, static_cast<cl_mem_flags>(CL_MEM_READ_ONLY));
    EXPECT_EQ(calls.imports[0].size, shareSize);
    EXPECT_EQ(calls.imports[0].result, mem);
    EXPECT_TRUE(calls.subBuffers.empty());
    EXPECT_EQ(env.MemInfo<size_t>(mem, CL_MEM_SIZE), shareSize);

    // Nothing else holds the import: once the cache lets go, so does the driver.
    allocator->Clear();
    EXPECT_EQ(calls.releases, std::vector<cl_mem>{mem});
    EXPECT_EQ(orvex_test::LiveImportsSettled(), 0);
}

TEST_F(AllocatorTest, SecondRequestIsAnsweredFromTheCacheAndClearImportsAgainOverTheKeptParent)
{
    sim.UsePool(4 * page);
    Alloc(page);
    unsigned char *b = Alloc(page);
    cl_mem first = Cached(b);
    ASSERT_NE(first, nullptr);
    // Copied out before Forget discards the recorded import; it is needed later to recognise the
    // parent.
    const cl_mem parent = recorder.Calls().imports.at(0).result;
    recorder.Forget();

    EXPECT_EQ(Cached(b), first);
    // The handle leads to the same cache entry as the address, so mixing the two kinds of request
    // yields no second object.
    EXPECT_EQ(allocator->GetMemObj(env.context, *Info(b).ibuf, 0, CL_MEM_READ_WRITE, true), first);
    EXPECT_EQ(allocator->GetMemObjByAddr(b), first);
    EXPECT_EQ(recorder.Calls().OpenCLCalls(), 0u);

    allocator->Clear();
    EXPECT_EQ(recorder.Calls().releases, std::vector<cl_mem>{first});
    EXPECT_EQ(allocator->GetMemObjByAddr(b), nullptr);
    // Clear released the sub-buffer but not its parent, so the import stays live.
    EXPECT_EQ(orvex_test::LiveImports(), 1);

    cl_mem again = Cached(b);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(recorder.Calls().imports.empty());
    ASSERT_EQ(recorder.Calls().subBuffers.size(), 1u);
    // Checks the parent, not that `again` differs from `first`: a driver may hand out the same
    // pointer value once the old object is released.
    EXPECT_EQ(recorder.Calls().subBuffers[0].parent, parent);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(AllocatorTest, InteriorAddressGetsTheWholeBufferUnderItsOwnKey)
{
    sim.UsePool(4 * page);
    Alloc(page);
    unsigned char *b = Alloc(2000);

    // The sub-buffer starts at the buffer's own offset and spans its 2000 bytes, not the 1900 that
    // follow the address. A caller must therefore apply the 100 bytes itself.
    cl_mem interior = Cached(b + 100);
    ASSERT_NE(interior, nullptr);
    ASSERT_EQ(recorder.Calls().subBuffers.size(), 1u);
    EXPECT_EQ(recorder.Calls().subBuffers[0].origin, page);
    EXPECT_EQ(recorder.Calls().subBuffers[0].size, 2000u);
    EXPECT_EQ(allocator->GetMemObjByAddr(b + 100), interior);
    EXPECT_EQ(allocator->GetMemObjByAddr(b), nullptr);

    // The start address is a separate key, so it gets a second sub-buffer over the same range,
    // still on the one parent.
    cl_mem start = Cached(b);
    EXPECT_NE(start, interior);
    EXPECT_EQ(recorder.Calls().imports.size(), 1u);
    EXPECT_EQ(recorder.Calls().subBuffers.size(), 2u);
}

TEST_F(AllocatorTest, CallerOwnedObjectsStayOutOfTheCache)
{
    sim.UsePool(4 * page);
    Alloc(page);
    unsigned char *b = Alloc(page);
    std::vector<unsigned char> host(256);

    // Three ways to get a caller-owned object: by address, by handle, and around plain host
    // memory.
    cl_mem byAddress = allocator->GetMemObjInterface(env.context, b, 0, CL_MEM_READ_WRITE, true);
    cl_mem byHandle = allocator->GetMemObjInterface(env.context, Info(b).ibuf, 0, CL_MEM_READ_WRITE);
    cl_mem wrapped =
        allocator->GetMemObjInterface(env.context, host.data(), 256, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, false);
    ASSERT_NE(byAddress, nullptr);
    ASSERT_NE(byHandle, nullptr);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_NE(byAddress, byHandle);
    // The parent is still imported once and kept.
    EXPECT_EQ(recorder.Calls().imports.size(), 1u);
    EXPECT_EQ(allocator->GetMemObjByAddr(b), nullptr);

    allocator->Clear();
    // Clear must not touch these objects, or the ReleaseMemObj calls below would release them a
    // second time.
    EXPECT_TRUE(recorder.Calls().releases.empty());
    for (cl_mem mem : {byAddress, byHandle, wrapped}) {
        EXPECT_TRUE(allocator->ReleaseMemObj(mem));
    }
    EXPECT_EQ(recorder.Calls().releases.size(), 3u);
    // A null object is refused quietly; the log is still empty afterwards.
    EXPECT_FALSE(allocator->ReleaseMemObj(nullptr));
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(AllocatorTest, WrappedHostMemoryIsNewEachTimeAndKeptUntilClear)
{
    std::vector<unsigned char> host(256);
    const cl_mem_flags flags = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR;
    cl_mem one = allocator->GetMemObj(env.context, host.data(), 256, flags, false);
    // Same address, size and flags, yet a new object: wrapped memory is not looked up by address,
    // so repeated requests pile up until Clear.
    cl_mem two = allocator->GetMemObj(env.context, host.data(), 256, flags, false);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(env.MemInfo<void *>(one, CL_MEM_HOST_PTR), host.data());
    EXPECT_EQ(allocator->GetMemObjByAddr(host.data()), nullptr);

    // With CL_MEM_USE_HOST_PTR the objects use the vector's storage, so they have to be released
    // before `host` goes out of scope, which is earlier than TearDown.
    allocator->Clear();
    EXPECT_EQ(recorder.Calls().releases, (std::vector<cl_mem>{one, two}));
}

TEST_F(AllocatorTest, DestructionWarnsForCachedAddressesAndReleasesEverything)
{
    sim.UsePool(4 * page);
    unsigned char *a = Alloc(page);
    unsigned char *b = Alloc(page);
    std::vector<unsigned char> host(64);
    ASSERT_NE(Cached(a), nullptr);
    ASSERT_NE(Cached(b), nullptr);
    ASSERT_NE(allocator->GetMemObj(env.context, host.data(), 64, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, false),
              nullptr);
    EXPECT_EQ(orvex_test::LiveImports(), 2);  // a at offset 0 directly, b's parent

    // Destroyed here so that its warnings can be read; the reset in TearDown then finds an empty
    // pointer and does nothing.
    allocator.reset();
    auto warnings = At(log, kWarn);
    // Sorted on both sides because the order of the warnings is not part of the check. The wrapped
    // host object is released without a warning, so three held objects give two lines.
    std::sort(warnings.begin(), warnings.end());
    Names expected{"~NxAllocator: addr(" + Hex(a) + ")'s clmem is not release.",
                   "~NxAllocator: addr(" + Hex(b) + ")'s clmem is not release."};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(recorder.Released(), recorder.Created());
    EXPECT_EQ(orvex_test::LiveImportsSettled(), 0);
}

// Requests the driver or the host refuses: the message, a null result, and
// nothing new in the cache.
TEST_F(AllocatorTest, RefusedImportsAreReportedAndNothingIsCached)
{
    sim.UsePool(4 * page);
    unsigned char *start = Alloc(page);
    unsigned char *inside = Alloc(page);
    // Switched on for this one allocation, so the other buffers keep a usable descriptor.
    sim.SetNoValidFd(true);
    unsigned char *noFd = Alloc(page);
    sim.SetNoValidFd(false);
    std::vector<unsigned char> host(64);
    unsigned char unregistered[16] = {};
    const cl_mem_flags badFlags = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR;  // placement is the import's own

    struct Case {
        const char *name;
        unsigned char *address;
        cl_mem_flags flags;
        bool isIon;
        // Two lines where both the step that failed and the request built on it report. Plain host
        // memory is refused here because a host pointer is passed without a flag that says how to
        // use it; a null pointer is caught before that.
        Names errors;
    } cases[] = {
        {"import refused", start, badFlags, true, {"GetMemObj, clImportMemoryARM: Invalid value"}},
        {"sub-buffer refused", inside, badFlags, true, {"GetMemObj, clCreateSubBuffer: Invalid value"}},
        {"no descriptor", noFd, CL_MEM_READ_WRITE, true, {"GetMemObj, getShareFD: shared fd is invalid"}},
        {"not registered",
         unregistered,
         CL_MEM_READ_WRITE,
         true,
         {"GetMemObj, buf: " + Hex(unregistered) + ", get_ibuf: ibuf is null"}},
        {"host memory refused",
         host.data(),
         CL_MEM_READ_WRITE,
         false,
         {"[GPU]:create " + Hex(host.data()) + " error. status = -37", "[GPU]:create " + Hex(host.data()) + " error."}},
        {"null host memory",
         nullptr,
         CL_MEM_READ_WRITE,
         false,
         {"Input cpuBuf is nullptr.", "[GPU]:create (nil) error."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_EQ(allocator->GetMemObj(env.context, c.address, 64, c.flags, c.isIon), nullptr);
        EXPECT_EQ(At(log, kError), c.errors);
        EXPECT_EQ(orvex_test::AtOrAbove(log, kWarn).size(), c.errors.size()) << "no warning";
        EXPECT_EQ(allocator->GetMemObjByAddr(c.address), nullptr);
    }
    // No descriptor: refused before any OpenCL call. The refused sub-buffer
    // kept its newly imported parent, which the next request reuses.
    EXPECT_EQ(recorder.Calls().imports.size(), 2u);
    // Of the two import calls, the one for `start` was refused with the caller's flags, and the
    // one for the parent of `inside` succeeded as read-write, so one stays live.
    EXPECT_EQ(orvex_test::LiveImports(), 1);
    recorder.Forget();
    ASSERT_NE(Cached(inside), nullptr);
    EXPECT_TRUE(recorder.Calls().imports.empty());
}

TEST_F(AllocatorTest, RequestsByHandleAndCallerOwnedRequestsReportTheirOwnFaults)
{
    sim.UsePool(4 * page);
    unsigned char *a = Alloc(page);
    nxa_ibuf *handle = Info(a).ibuf;

    EXPECT_EQ(allocator->GetMemObj(env.context, *handle, 0, CL_MEM_READ_WRITE, false), nullptr);
    // The cast selects the overload that takes a handle; the plain nullptr with five arguments on
    // the next line selects the one that takes an address.
    EXPECT_EQ(allocator->GetMemObjInterface(env.context, static_cast<const nxa_ibuf *>(nullptr), 0, 0), nullptr);
    EXPECT_EQ(allocator->GetMemObjInterface(env.context, nullptr, 0, 0, false), nullptr);
    // One page past the start is still inside the four-page pool but belongs to no buffer, so the
    // lookup finds no handle.
    EXPECT_EQ(allocator->GetMemObjInterface(env.context, a + page, 0, 0, true), nullptr);
    const Names expected{
        "GetMemObj: ibuffer is not ion buffer.",
        "GetMemObjInterface: get_ibuf:" + Hex(reinterpret_cast<void *>(record.get_ibuf)) + ", cl:" + Hex(&env.loader) +
            ", ibuf:(nil)",
        "Input cpuBuf is nullptr.",
        "GetMemObjInterface, buf: " + Hex(a + page) + ", get_ibuf: ibuf is null",
    };
    EXPECT_EQ(At(log, kError), expected);
    EXPECT_EQ(recorder.Calls().OpenCLCalls(), 0u);
}

TEST_F(AllocatorTest, FlushAndInvalidateReachTheHandleOfTheBufferHoldingTheAddress)
{
    unsigned char *a = Alloc(5000);
    const uint64_t serial = Info(a).serial;
    EXPECT_TRUE(allocator->Flush(a));
    // The last byte of the 5000 still resolves to the buffer, while offset 5000 below does not:
    // the limit is the requested size.
    EXPECT_TRUE(allocator->Invalidate(a + 4999));
    EXPECT_EQ(sim.CacheCalls(serial), (std::vector<CacheOp>{CacheOp::kFlush, CacheOp::kInvalidate}));

    // The handle's own answer is not the operation's.
    sim.SetCacheFails(true);
    EXPECT_TRUE(allocator->Flush(a));
    sim.SetCacheFails(false);

    EXPECT_FALSE(allocator->Flush(a + 5000));
    EXPECT_FALSE(allocator->Invalidate(a + 5000));
    EXPECT_EQ(At(log, kError), (Names{"Flush, get_ibuf: ibuf is null", "Invalidate, get_ibuf: ibuf is null"}));
    // Two calls from the start plus the flush whose handle reported failure; the two refused
    // addresses never reached a handle.
    EXPECT_EQ(sim.CacheCalls(serial).size(), 3u);
}

TEST_F(AllocatorTest, FastMallocInvalidatesTheNewBufferThroughItsHandle)
{
    // Not recorded in `buffers`, so the test has to return it through FastFree or TearDown finds
    // it outstanding.
    void *p = allocator->FastMalloc(5000);
    ASSERT_NE(p, nullptr);
    const auto info = Info(p);
    EXPECT_EQ(info.size, 5000u);
    EXPECT_EQ(info.owner, "ORVEX_NEW_AP");
    EXPECT_EQ(info.attr.attr0, 0u);
    EXPECT_EQ(info.attr.attr1, 1u);
    EXPECT_EQ(sim.CacheCalls(info.serial), std::vector<CacheOp>{CacheOp::kInvalidate});
    EXPECT_TRUE(log.Records().empty());
    // Not a registered driver buffer.
    EXPECT_EQ(getIBufByAddr(p), nullptr);

    allocator->FastFree(p);
    const auto frees = sim.Frees();
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].addr, p);
    // FastFree has to pass the host the same owner text that FastMalloc used.
    EXPECT_TRUE(frees[0].ownerMatched);
    EXPECT_EQ(frees[0].arg, nullptr);
    allocator->FastFree(nullptr);
    EXPECT_EQ(sim.Frees().size(), 1u);
}

TEST_F(AllocatorTest, FastMallocRefusals)
{
    const int before = sim.MallocCalls();
    EXPECT_EQ(allocator->FastMalloc(0), nullptr);
    // The host takes 32-bit sizes: a larger request is refused, never
    // truncated into a smaller buffer.
    const size_t huge = (size_t{1} << 32) + 16;
    EXPECT_EQ(allocator->FastMalloc(huge), nullptr);
    // Neither the zero nor the huge size got as far as the host. Zero is also refused silently, so
    // the log below holds two lines and not three.
    EXPECT_EQ(sim.MallocCalls(), before);
    sim.FailNthAllocation(1);
    EXPECT_EQ(allocator->FastMalloc(64), nullptr);
    EXPECT_EQ(At(log, kError), (Names{"FastMalloc: failed to alloc buffer of size " + std::to_string(huge),
                                      "FastMalloc: failed to alloc buffer of size 64"}));

    // A host of an older version reports no handles: the buffer still comes.
    log.Clear();
    sim.SetGetIbufMissing(true);
    // Taken after the switch, since the fixture's `record` still carries get_ibuf. The second Init
    // replaces the allocator's record but keeps its loader.
    nxa_algo_mem_allocator_t older = sim.Allocator();
    ASSERT_TRUE(allocator->Init(&older));
    void *p = allocator->FastMalloc(64);
    EXPECT_NE(p, nullptr);
    // Here an error line does not mean a failed call: the buffer is returned without having been
    // invalidated.
    EXPECT_EQ(At(log, kError), Names{"FastMalloc, get_ibuf: ibuf is null"});
    allocator->FastFree(p);
}

}  // namespace
