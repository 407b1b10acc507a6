// The runtime's dispatch members on the system's OpenCL implementation
// through the driver adapter: kernels built from the test's own source,
// arguments in the host simulator's shared memory imported without copies,
// results read through the host's own mapping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapter_probe.h"
#include "cl_env.h"
#include "failing_new.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"
#include "runtime_env.h"

namespace {

using namespace gpumem_test;
using orvex_host::CacheOp;

// Fixture whose hooks put a fresh Recorder on each loader handed to Loaded and drop the calls
// noted so far in BroughtUp, so that a test body counts from zero. Recorder's state is static:
// Forget clears the call lists, but the created and released counts run on until the next Loaded.
class DispatchTest : public orvex_test::RuntimeOnHost {
protected:
    DispatchTest() : RuntimeOnHost(ORVEX_TEST_DISPATCH_KERNELS) {}

    // The counters are read before the base brings anything up. A fatal failure here returns at
    // once, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_GE(orvex_test::LiveImports(), 0) << "the adapter's counters cannot be read";
        RuntimeOnHost::SetUp();
    }
    // Two separate balances must agree: the recorder's count of objects made and successfully
    // released, and the adapter's own count of live imports. A release the driver refuses does not
    // count as released, so it shows up in the first.
    void ExpectDriverHoldsNothing() override
    {
        EXPECT_EQ(Recorder::Released(), Recorder::Created()) << "memory objects left";
        EXPECT_EQ(orvex_test::LiveImportsSettled(), 0) << "imported buffers left with the driver";
    }
    // Constructing the Recorder saves the loader's entries as the ones to forward to and zeroes
    // the balance. The loader must therefore still hold the driver's entries here; with a
    // recorder's functions already in its table, forwarding would call itself without end.
    void Loaded(VXC::OpenCLLoader &loader) override { recorder.emplace(loader); }
    void BroughtUp() override { recorder->Forget(); }

    nxa_ibuf *HandleOf(const void *p) const { return sim.Find(p).value().ibuf; }
    uint64_t SerialOf(const void *p) const { return sim.Find(p).value().serial; }
    const Recorded &Calls() const { return recorder->Calls(); }
    // Looks the address up in the runtime's allocator, so it needs a runtime that was brought up
    // with one.
    bool Cached(const void *p) { return runtime->Memory()->GetMemObjByAddr(p) != nullptr; }

    // fill(out, value) over n work-items, the buffer passed as `kind`.
    bool Fill(ArgKind kind, uint32_t *out, size_t n, uint32_t value)
    {
        // The size is in bytes, hence n * 4. A handle argument passes the buffer's nxa_ibuf, a
        // host address the pointer itself; both name the same memory. Item i ends up holding value
        // + i, and a true result says only that the launch was accepted: call Finish before
        // reading.
        Arg args[] = {
            Memory(kind, kind == ArgKind::kBufferHandle ? static_cast<void *>(HandleOf(out)) : out, int32_t(n * 4)),
            Scalar(ArgKind::kUint32, value)};
        // With no local size, the launch runs over exactly n items unless a tuned entry for "fill"
        // rounds n up, so a tuned size must divide n or the kernel would write past the buffer.
        const size_t global[] = {n};
        return runtime->Call("fill", Geometry(1, global, nullptr), args, 2);
    }

    // Optional because a Recorder can be built only once there is a loader, which first arrives in
    // Loaded.
    std::optional<Recorder> recorder;
};

// One launch carries each kind of argument, and the kernel writes what it received into out as
// 64-bit words. The test then checks the values, the size given for each argument, and the memory
// objects made and released along the way.
TEST_F(DispatchTest, EveryArgumentKindReachesTheKernel)
{
    sim.UsePool(4 * page);
    // The image's buffer must be a whole one (the implementation makes no
    // images over sub-buffers), so the input starts the allocation.
    uint32_t *in = Alloc(page / 4);             // offset 0: imported directly
    uint64_t *out = Alloc<uint64_t>(page / 8);  // offset 4096: a sub-buffer
    const uint32_t words[] = {11, 22, 33, 44};
    std::memcpy(in, words, sizeof(words));
    // This object belongs to the test, not to the launch: Finish leaves it alone and ReleaseMemObj
    // has to end it. Made before Forget, it stays out of the import counts below.
    cl_mem texels = runtime->GetMemObj(in, int32_t(page), CL_MEM_READ_ONLY, true);
    ASSERT_NE(texels, nullptr);
    recorder->Forget();

    Arg args[] = {
        Memory(ArgKind::kHostAddress, out, int32_t(page)),
        Memory(ArgKind::kBufferHandle, HandleOf(in), int32_t(page), CL_MEM_READ_ONLY),
        Scalar<int32_t>(ArgKind::kInt32, -5),
        Scalar<uint32_t>(ArgKind::kUint32, 0xFFFFFFF0u),
        Scalar<int64_t>(ArgKind::kInt64, -1234567890123LL),
        Scalar<float>(ArgKind::kFloat, 1.5f),
        Scalar<int16_t>(ArgKind::kInt16, -300),
        Scalar<uint64_t>(ArgKind::kUint64, 0x8000000000000001ULL),
        Image(texels, 4),
        Memory(ArgKind::kHostAddress, nullptr, 0),
    };
    const size_t global[] = {1};
    ASSERT_TRUE(runtime->Call("all_kinds", Geometry(1, global, nullptr), args, 10))
        << ::testing::PrintToString(At(log, kError));
    // Call returns without waiting for the kernel, so the results may be read only after this.
    ASSERT_TRUE(runtime->Finish());

    // Read through the host's mapping: no copy back from the device.
    const uint64_t expected[] = {static_cast<uint64_t>(-5),
                                 0xFFFFFFF0u,
                                 static_cast<uint64_t>(-1234567890123LL),
                                 0x3FC00000u,
                                 static_cast<uint64_t>(-300),
                                 0x8000000000000001ULL,
                                 33,
                                 1,
                                 11};
    // The signed values arrive sign-extended to 64 bits, while 0xFFFFFFF0 must stay zero-extended.
    // 0x3FC00000 is the bit pattern of 1.5f, and 33 and 11 are the third and first words of in.
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], expected[i]) << "out[" << i << "]";
    }
    EXPECT_EQ(Calls().reads, 0);

    std::vector<size_t> argSizes;
    for (const auto &a : Calls().kernelArgs) {
        argSizes.push_back(a.size);
    }
    // Sizes follow the argument order. Buffers and the image are set as cl_mem handles, 8 bytes on
    // a 64-bit host, and the null buffer at the end is still set, with the size of a handle.
    EXPECT_EQ(argSizes, (Sizes{8, 8, 4, 4, 8, 4, 2, 8, 8, 8}));
    // The null buffer asked nothing of the allocator: the parent and a
    // sub-buffer for out, a direct import for in, one image.
    EXPECT_EQ(Calls().imports.size(), 2u);
    EXPECT_EQ(Calls().subBuffers.size(), 1u);
    EXPECT_EQ(Calls().images.size(), 1u);
    // Finish let go of what the launch cached.
    EXPECT_FALSE(Cached(out));
    // Two imports, one sub-buffer and one image make four objects, of which three are released by
    // now. The balance in ExpectDriverHoldsNothing covers the fourth.
    EXPECT_EQ(Calls().releases.size(), 3u);
    // Comes after the count above, since it adds a release of its own.
    EXPECT_TRUE(runtime->ReleaseMemObj(texels));
    EXPECT_TRUE(At(log, kError).empty());
}

TEST_F(DispatchTest, KernelWritesIntoImportedBuffersAreSeenThroughTheHostMapping)
{
    const size_t n = 1024;
    // Must be allocated before UsePool, so that it does not come out of the pool.
    uint32_t *whole = Alloc(n);  // a shared allocation of its own
    // Room for four arrays of n words: 4 * 1024 * 4 = 16384 bytes.
    sim.UsePool(4 * n * 4);
    // Takes the start of the pool, which pushes the next allocation to an offset other than zero.
    Alloc(n);
    uint32_t *carved = Alloc(n);  // inside a larger allocation
    // At offset 0 the second launch would not exercise a buffer inside a larger allocation, and
    // the test would pass without showing anything.
    ASSERT_NE(sim.Find(carved)->offset, 0u);

    ASSERT_TRUE(Fill(ArgKind::kHostAddress, whole, n, 100));
    ASSERT_TRUE(Fill(ArgKind::kBufferHandle, carved, n, 5000));
    // One Finish covers both launches.
    ASSERT_TRUE(runtime->Finish());
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(whole[i], 100 + i) << i;
        ASSERT_EQ(carved[i], 5000 + i) << i;
    }
    EXPECT_EQ(Calls().reads, 0);
}

// Each case spoils one thing in an otherwise usable launch and expects false, an exact list of
// errors and no flush. The silent refusals follow at the end.
TEST_F(DispatchTest, RefusedArgumentsAndLaunchesReportAndEnqueueNothing)
{
    uint32_t *out = Alloc(64);
    // Plain stack memory that the host never handed out, so no handle can be found for it.
    unsigned char unregistered[16] = {};
    const size_t global[] = {64};
    const size_t none[] = {0};
    const WorkGroup launch = Geometry(1, global, nullptr);
    // The errors member is the complete list at error level, in order, so an extra message fails
    // the case too. The image case gives nine arguments although all_kinds takes ten: the null
    // image at index 8 ends the call before the tenth is missed.
    struct Case {
        const char *name;
        std::string kernel;
        std::vector<Arg> args;
        WorkGroup geometry;
        Names errors;
    } cases[] = {
        {"kind 10",
         "fill",
         {Memory(ArgKind::kHostAddress, out, 256), Scalar<int32_t>(static_cast<ArgKind>(10), 1)},
         launch,
         {"Call, clSetKernelArg: 1, Invalid arg value"}},
        {"size not the kernel's",
         "fill",
         {Memory(ArgKind::kHostAddress, out, 256), Scalar<int16_t>(ArgKind::kInt16, 1)},
         launch,
         {"Call, clSetKernelArg: 1, Invalid arg size"}},
        {"unregistered buffer",
         "fill",
         {Memory(ArgKind::kHostAddress, unregistered, 16), Scalar<uint32_t>(ArgKind::kUint32, 1)},
         launch,
         {"GetMemObj, buf: " + Hex(unregistered) + ", get_ibuf: ibuf is null", "Call: memory object 0 is null"}},
        {"image without buffer",
         "all_kinds",
         {Memory(ArgKind::kHostAddress, out, 256), Memory(ArgKind::kBufferHandle, HandleOf(out), 256),
          Scalar<int32_t>(ArgKind::kInt32, 0), Scalar<uint32_t>(ArgKind::kUint32, 0),
          Scalar<int64_t>(ArgKind::kInt64, 0), Scalar<float>(ArgKind::kFloat, 0), Scalar<int16_t>(ArgKind::kInt16, 0),
          Scalar<uint64_t>(ArgKind::kUint64, 0), Image(nullptr, 4)},
         launch,
         {"Call: inputBuf is null"}},
        {"unknown kernel",
         "no_such_kernel",
         {Scalar<int32_t>(ArgKind::kInt32, 0)},
         launch,
         {"Error: clCreateKernel no_such_kernel status=-46",
          "Call, clCreateKernel: no_such_kernel, Invalid kernel name"}},
        {"no work dimension",
         "fill",
         {Memory(ArgKind::kHostAddress, out, 256), Scalar<uint32_t>(ArgKind::kUint32, 1)},
         Geometry(0, none, nullptr),
         {"Call, clEnqueueNDRangeKernel: Invalid work dimension"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        recorder->Forget();
        EXPECT_FALSE(runtime->Call(c.kernel, c.geometry, c.args.data(), c.args.size()));
        EXPECT_EQ(At(log, kError), c.errors);
        // Flushes are checked rather than launches because the recorder notes a launch before
        // forwarding it: an enqueue that the driver refuses, as with zero dimensions, would be
        // noted as well.
        EXPECT_EQ(Calls().flushes, 0);
    }

    // Nothing to launch: false without a word.
    log.Clear();
    // A valid argument, so that each of the three calls has a single reason to be refused: a count
    // of zero, a null array, an empty kernel name.
    Arg one = Scalar<int32_t>(ArgKind::kInt32, 0);
    EXPECT_FALSE(runtime->Call("fill", launch, &one, 0));
    EXPECT_FALSE(runtime->Call("fill", launch, nullptr, 1));
    EXPECT_FALSE(runtime->Call("", launch, &one, 1));
    // Looks at records of every level, not just errors.
    EXPECT_TRUE(log.Records().empty());
}

// The launch counts dimensions in 32 bits: a count whose low 32 bits say
// something else is refused before any argument or size array is made (with
// a tuned entry for the kernel, whose lookup reads the full count).
TEST_F(DispatchTest, WorkDimensionsPast32BitsAreRefusedBeforeAnythingIsMade)
{
    uint32_t *out = Alloc(64);
    // Holds a single size, so reading as many sizes as the counts below claim would run far past
    // its end.
    const size_t global[] = {64};
    runtime->Tune("fill", {16});
    // Cut to 32 bits these become 1, 0 and 0xFFFFFFFF. The first is the telling one: it would pass
    // for an ordinary one-dimensional launch.
    const size_t cases[] = {(size_t{1} << 32) + 1, size_t{1} << 32, SIZE_MAX};
    for (const size_t workDim : cases) {
        SCOPED_TRACE(workDim);
        log.Clear();
        recorder->Forget();
        Arg args[] = {Memory(ArgKind::kHostAddress, out, 256), Scalar<uint32_t>(ArgKind::kUint32, 1)};
        EXPECT_FALSE(runtime->Call("fill", Geometry(workDim, global, nullptr), args, 2));
        EXPECT_EQ(At(log, kError), Names{"Call: workDim " + std::to_string(workDim) + " does not fit in 32 bits"});
        // OpenCLCalls adds up memory-object calls only, so arguments, launches and flushes are
        // checked on their own.
        EXPECT_EQ(Calls().OpenCLCalls(), 0u);
        EXPECT_TRUE(Calls().kernelArgs.empty());
        EXPECT_TRUE(Calls().launches.empty());
        EXPECT_EQ(Calls().flushes, 0);
        EXPECT_FALSE(Cached(out));
    }
    // The same launch with its count in range runs.
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, 64, 1));
    ASSERT_TRUE(runtime->Finish());
    for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(out[i], 1 + i) << i;
    }
}

// Brings the runtime up twice, each time lacking one part, and checks that Call names the part
// that is missing.
TEST_F(DispatchTest, CallNeedsAProgramAndAnAllocatorForItsBuffers)
{
    uint32_t *out = Alloc(64);
    const size_t global[] = {64};
    Arg buffer[] = {Memory(ArgKind::kHostAddress, out, 256), Scalar<uint32_t>(ArgKind::kUint32, 1)};
    cl_mem plain = nullptr;

    // Going by the outcomes in these tests, the three flags ask for profiling, an allocator and a
    // program, in that order; here only the allocator is present.
    ASSERT_TRUE(BringUp(false, true, false));
    EXPECT_FALSE(runtime->Call("fill", Geometry(1, global, nullptr), buffer, 2));
    EXPECT_EQ(At(log, kError), Names{"Call: failed to find program for "});

    ASSERT_TRUE(BringUp(false, false, true));
    EXPECT_FALSE(runtime->Call("fill", Geometry(1, global, nullptr), buffer, 2));
    // Any non-null buffer passes the first check; it is never used here.
    Arg image = Image(reinterpret_cast<cl_mem>(out), 4);
    EXPECT_FALSE(runtime->Call("fill", Geometry(1, global, nullptr), &image, 1));
    // Only the errors since the second BringUp are expected here; the message about the program
    // must be gone from the log by now.
    EXPECT_EQ(At(log, kError), (Names{"Call: allocator is null", "Call: allocator is null"}));
    // Without an allocator the memory-object members have nothing to give.
    EXPECT_EQ(runtime->GetMemObj(out, 256, CL_MEM_READ_WRITE, true), nullptr);
    EXPECT_EQ(runtime->GetMemObj(HandleOf(out), 256, CL_MEM_READ_WRITE), nullptr);
    EXPECT_FALSE(runtime->ReleaseMemObj(plain));
}

// A tuned entry replaces the caller's local sizes and rounds each global size up to a multiple of
// its own, but only if it has as many dimensions as the launch. Otherwise the caller's sizes go
// through unchanged.
TEST_F(DispatchTest, TunedEntryRoundsGlobalSizesUpToItsLocalSizes)
{
    uint64_t *out = Alloc<uint64_t>(8);
    // In the 2D case 1000 is 62.5 times 16 and becomes 63 * 16 = 1008, and 30 becomes 32. In the
    // 1D case 100 becomes 2 * 64 = 128. The exact multiple keeps its global sizes, yet its local
    // sizes {2, 2} still give way to {8, 4}.
    struct Case {
        const char *name;
        Sizes tuned;  // empty: no entry
        Sizes global;
        Sizes local;  // empty: null
        Sizes launchedGlobal;
        Sizes launchedLocal;
    } cases[] = {
        {"2D entry", {16, 16}, {1000, 30}, {}, {1008, 32}, {16, 16}},
        {"1D entry", {64}, {100}, {}, {128}, {64}},
        {"exact multiple", {8, 4}, {64, 8}, {2, 2}, {64, 8}, {8, 4}},
        {"no entry", {}, {64, 8}, {8, 4}, {64, 8}, {8, 4}},
        {"no entry, no local size", {}, {64, 8}, {}, {64, 8}, {}},
        {"entry of other dimensions", {16, 16}, {8, 8, 2}, {4, 4, 1}, {8, 8, 2}, {4, 4, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tuned.empty()) {
            // An entry stays until it is removed, so without this the case would run with the one
            // tuned by the case before it.
            runtime->Untune("geometry");
        } else {
            runtime->Tune("geometry", c.tuned);
        }
        recorder->Forget();
        // Clears the previous case's results, which could otherwise pass for this one's.
        std::memset(out, 0, 64);
        Arg args[] = {Memory(ArgKind::kHostAddress, out, 64)};
        const WorkGroup geometry =
            Geometry(c.global.size(), c.global.data(), c.local.empty() ? nullptr : c.local.data());
        ASSERT_TRUE(runtime->Call("geometry", geometry, args, 1));
        ASSERT_TRUE(runtime->Finish());
        // What the driver was given, and what the kernel saw.
        ASSERT_EQ(Calls().launches.size(), 1u);
        EXPECT_EQ(Calls().launches[0].global, c.launchedGlobal);
        EXPECT_EQ(Calls().launches[0].local, c.launchedLocal);
        // The kernel reports its dimension count in out[0], two global sizes in out[1] and out[2],
        // and two local sizes in out[3] and out[4]. A dimension the launch does not have reads as
        // 1. The third size of the 3D case is checked only in the recorded launch.
        EXPECT_EQ(out[0], c.global.size());
        EXPECT_EQ(out[1], c.launchedGlobal[0]);
        EXPECT_EQ(out[2], c.launchedGlobal.size() > 1 ? c.launchedGlobal[1] : 1u);
        // When the implementation picks the local sizes, there is no fixed value to compare with.
        if (!c.launchedLocal.empty()) {
            EXPECT_EQ(out[3], c.launchedLocal[0]);
            EXPECT_EQ(out[4], c.launchedLocal.size() > 1 ? c.launchedLocal[1] : 1u);
        }
    }
}

// Contrasts the two modes through the recorder's counters: without sync the event and the cached
// buffer live until Finish, with sync the wait and the event's release happen inside Call.
TEST_F(DispatchTest, WithoutSyncCallReturnsAfterFlushAndFinishWaitsAndClears)
{
    uint32_t *out = Alloc(256);
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, 256, 1));
    ASSERT_EQ(Calls().launches.size(), 1u);
    // The event is kept, not waited for, until the queue is drained.
    EXPECT_TRUE(Calls().launches[0].eventRequested);
    EXPECT_EQ(Calls().flushes, 1);
    EXPECT_EQ(Calls().waits, 0);
    EXPECT_EQ(Calls().eventReleases, 0);
    EXPECT_EQ(Calls().finishes, 0);
    EXPECT_TRUE(Cached(out));

    ASSERT_TRUE(runtime->Finish());
    EXPECT_EQ(Calls().finishes, 1);
    EXPECT_EQ(Calls().eventReleases, 1);
    EXPECT_FALSE(Cached(out));
    // The last element holds value + index: 1 + 255.
    EXPECT_EQ(out[255], 256u);

    // In sync mode each call waits for its kernel and lets its event go.
    runtime->SetSyncEnabled(true);
    recorder->Forget();
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, 256, 7));
    EXPECT_TRUE(Calls().launches.at(0).eventRequested);
    EXPECT_EQ(Calls().waits, 1);
    EXPECT_EQ(Calls().eventReleases, 1);
    // 7 + 255, read before any Finish, so the value can be there only because Call itself waited.
    EXPECT_EQ(out[255], 262u);  // finished, not yet finished by Finish
    // Sync mode alone logs no timing; that takes a runtime brought up for profiling.
    EXPECT_TRUE(ProfilingLines(log).empty());
    EXPECT_TRUE(runtime->Finish());
}

// "kernel <name, 48 columns> <GWS, 16> <LWS, 16>: <duration, 6> us submit:<6> us submit to kernelStart:<6>"
std::string ProfilingLine(const std::string &kernel, const std::string &gws, const std::string &lws,
                          const std::vector<cl_ulong> &ns)
{
    // Pads on the right and never cuts: text longer than the column keeps its full length and
    // pushes the rest along.
    auto pad = [](std::string text, size_t width) {
        text.resize(std::max(width, text.size()), ' ');
        return text;
    };
    // Right-aligns a number in six columns; longer numbers are printed whole.
    auto right = [](uint64_t value) {
        std::string text = std::to_string(value);
        return std::string(text.size() < 6 ? 6 - text.size() : 0, ' ') + text;
    };
    // Queried in the order start, end, queued, submit.
    const uint64_t start = ns[0], end = ns[1], queued = ns[2], submit = ns[3];
    // Times come in nanoseconds and are cut, not rounded, to whole microseconds: a kernel that ran
    // 12999 ns shows as 12 after four spaces. Each difference is taken before dividing, since
    // dividing first could give a result that is off by one.
    return "kernel " + pad(kernel, 48) + " " + pad(gws, 16) + " " + pad(lws, 16) + ": " + right((end - start) / 1000) +
           " us submit:" + right((submit - queued) / 1000) +
           " us submit to kernelStart:" + right((start - submit) / 1000);
}

// Expected lines are built from the very timestamps the driver returned, as noted by the recorder,
// so the test depends on no real duration.
TEST_F(DispatchTest, ProfilingTurnsSyncOnAndLogsOneLinePerCall)
{
    ASSERT_TRUE(BringUp(true));
    // Asking for profiling does not switch sync on by itself; the first Call does, as checked in
    // the loop.
    EXPECT_FALSE(runtime->SyncEnabled());
    uint64_t *out = Alloc<uint64_t>(8);
    Arg args[] = {Memory(ArgKind::kHostAddress, out, 64)};
    // Applies to the one-dimensional case only, where 100 is rounded up to 128; the
    // two-dimensional launches do not match its single dimension.
    runtime->Tune("geometry", {64});
    // The gws and lws members are the texts expected in the log, which shows the sizes as
    // launched, not as requested.
    struct Case {
        const char *name;
        Sizes global;
        Sizes local;  // empty: null
        std::string gws;
        std::string lws;
    } cases[] = {
        {"2D", {64, 32}, {16, 16}, "GWS[64,32]", "LWS[16,16]"},
        {"tuned 1D", {100}, {}, "GWS[128]", "LWS[64]"},
        // No local size and no tuned entry: no sizes to show.
        {"implementation's choice", {64, 8}, {}, "GWS[64,8]", "LWS[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        recorder->Forget();
        const WorkGroup geometry =
            Geometry(c.global.size(), c.global.data(), c.local.empty() ? nullptr : c.local.data());
        ASSERT_TRUE(runtime->Call("geometry", geometry, args, 1));
        EXPECT_TRUE(runtime->SyncEnabled());
        EXPECT_TRUE(Calls().launches.at(0).eventRequested);
        EXPECT_EQ(Calls().waits, 1);
        EXPECT_EQ(Calls().eventReleases, 1);
        const auto &ns = Calls().profilingValues;
        // Guards the indexing below and in ProfilingLine, which need start, end, queued and submit
        // in this order.
        ASSERT_EQ(ns.size(), 4u);
        EXPECT_EQ(runtime->GetKernelDuration(), (ns[1] - ns[0]) / 1000);
        EXPECT_EQ(ProfilingLines(log), Names{ProfilingLine("geometry", c.gws, c.lws, ns)});
    }
    ASSERT_TRUE(runtime->Finish());
    // Release must also reset the last duration and the sync mode that profiling had turned on.
    runtime->Release();
    EXPECT_EQ(runtime->GetKernelDuration(), 0u);
    EXPECT_FALSE(runtime->SyncEnabled());
}

TEST_F(DispatchTest, ReadingBackFinishesAndClearsTheCache)
{
    const size_t n = 64;
    uint32_t *out = Alloc(n);
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, n, 40));
    // Borrowed from the allocator's cache: it is valid only until the cache is cleared, which is
    // why it is looked up again after the next Fill.
    cl_mem mem = runtime->Memory()->GetMemObjByAddr(out);
    ASSERT_NE(mem, nullptr);

    // The read member leaves the cache alone.
    uint32_t pair[2] = {};
    // The offset is in bytes, so 8 skips two words and the pair holds elements 2 and 3: 40 + 2 and
    // 40 + 3. No Finish comes first, so the read has to be ordered after the fill.
    EXPECT_TRUE(runtime->clEnqueueReadBuffer(CL_TRUE, 8, sizeof(pair), pair, mem, 0, nullptr, nullptr));
    EXPECT_EQ(pair[0], 42u);
    EXPECT_EQ(pair[1], 43u);
    // Asks for 1 MiB from a buffer of 256 bytes. The driver must refuse it outright, as pair has
    // room for 8 bytes only.
    EXPECT_FALSE(runtime->clEnqueueReadBuffer(CL_TRUE, 0, 1 << 20, pair, mem, 0, nullptr, nullptr));
    EXPECT_TRUE(Cached(out));

    std::vector<uint32_t> copy(n);
    EXPECT_TRUE(runtime->FinishAndReadBuffer(copy.data(), n * 4, mem));
    EXPECT_EQ(copy[63], 103u);
    EXPECT_FALSE(Cached(out));

    // A refused read still clears the cache.
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, n, 0));
    mem = runtime->Memory()->GetMemObjByAddr(out);
    EXPECT_FALSE(runtime->FinishAndReadBuffer(copy.data(), 1 << 20, mem));
    EXPECT_FALSE(Cached(out));
    const Names errors = At(log, kError);
    // One error comes from the direct read and two from the refused FinishAndReadBuffer: the
    // read's own message, then one from the wrapper.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Read from gpu for " + Hex(pair) + " fail. errinfo:Invalid value");
    EXPECT_EQ(errors[1], "Read from gpu for " + Hex(copy.data()) + " fail. errinfo:Invalid value");
    // Only the beginning and the end of the last message are compared; what stands between them is
    // left open.
    const std::string head = "OpenCL.cpp, FinishAndReadBuffer, ";
    const std::string tail = ", Read buffer(" + Hex(copy.data()) + ") fail.";
    EXPECT_EQ(errors[2].compare(0, head.size(), head), 0) << errors[2];
    EXPECT_EQ(errors[2].compare(errors[2].size() - tail.size(), tail.size(), tail), 0) << errors[2];
    // One for each FinishAndReadBuffer, including the refused one; the plain reads add none.
    EXPECT_EQ(Calls().finishes, 2);
}

TEST_F(DispatchTest, FinishAndInvalidateWaitsClearsAndInvalidates)
{
    uint32_t *out = Alloc(64);
    // A null address counts as success and does not even drain the queue.
    EXPECT_TRUE(runtime->FinishAndInvalidate(static_cast<const void *>(nullptr)));
    EXPECT_EQ(Calls().finishes, 0);

    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, 64, 0));
    // An address inside the buffer is enough to find its handle.
    EXPECT_TRUE(runtime->FinishAndInvalidate(out + 10));
    EXPECT_FALSE(Cached(out));
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, 64, 0));
    EXPECT_TRUE(runtime->FinishAndInvalidate(*HandleOf(out)));
    EXPECT_FALSE(Cached(out));
    EXPECT_EQ(Calls().finishes, 2);
    // Both forms reach the same buffer, once each. The null call left no event.
    EXPECT_EQ(sim.CacheCalls(SerialOf(out)), (std::vector<CacheOp>{CacheOp::kInvalidate, CacheOp::kInvalidate}));

    // The invalidation's failure is the result.
    sim.SetCacheFails(true);
    EXPECT_FALSE(runtime->FinishAndInvalidate(*HandleOf(out)));
    EXPECT_EQ(At(log, kError), Names{"Invalidate: allocator failed to invalidate"});
}

// Flush and Invalidate by address go through the allocator to the buffer's
// handle; by handle they call the handle itself but still need an allocator.
TEST_F(DispatchTest, FlushAndInvalidateReachTheHandles)
{
    uint32_t *buffer = Alloc(64);
    nxa_ibuf &handle = *HandleOf(buffer);
    unsigned char unregistered[8] = {};
    EXPECT_TRUE(runtime->Flush(buffer));
    // The last element, still inside the buffer.
    EXPECT_TRUE(runtime->Invalidate(buffer + 63));
    EXPECT_TRUE(runtime->Flush(handle));
    EXPECT_TRUE(runtime->Invalidate(handle));
    EXPECT_TRUE(runtime->Flush(static_cast<const void *>(nullptr)));
    EXPECT_TRUE(runtime->Invalidate(static_cast<const void *>(nullptr)));
    // Four operations in call order; the two null calls succeed without reaching the handle.
    EXPECT_EQ(sim.CacheCalls(SerialOf(buffer)),
              (std::vector<CacheOp>{CacheOp::kFlush, CacheOp::kInvalidate, CacheOp::kFlush, CacheOp::kInvalidate}));
    EXPECT_TRUE(log.Records().empty());

    EXPECT_FALSE(runtime->Flush(unregistered));
    EXPECT_FALSE(runtime->Invalidate(unregistered));
    sim.SetCacheFails(true);
    EXPECT_FALSE(runtime->Flush(handle));
    EXPECT_FALSE(runtime->Invalidate(handle));
    // The switch stays on until it is turned off, so it is reset before the next part.
    sim.SetCacheFails(false);
    // An unregistered address gives two errors, one from the lookup and one from the caller above
    // it. A failing handle gives just the second.
    EXPECT_EQ(At(log, kError),
              (Names{"Flush, get_ibuf: ibuf is null", "Flush: allocator failed to flush",
                     "Invalidate, get_ibuf: ibuf is null", "Invalidate: allocator failed to invalidate",
                     "Flush: allocator failed to flush", "Invalidate: allocator failed to invalidate"}));

    log.Clear();
    ASSERT_TRUE(BringUp(false, false, false));
    // Taken after BringUp, so that cache traffic from the change of runtime cannot blur the
    // comparison at the end.
    const size_t calls = sim.CacheEvents().size();
    EXPECT_FALSE(runtime->Flush(buffer));
    EXPECT_FALSE(runtime->Flush(handle));
    EXPECT_FALSE(runtime->Invalidate(buffer));
    EXPECT_FALSE(runtime->Invalidate(handle));
    EXPECT_EQ(At(log, kError), (Names{"Flush: allocator is null", "Flush: allocator is null",
                                      "Invalidate: allocator is null", "Invalidate: allocator is null"}));
    EXPECT_EQ(sim.CacheEvents().size(), calls);
}

TEST_F(DispatchTest, CallerOwnedMemoryObjectsComeAndGoThroughTheAllocator)
{
    sim.UsePool(4 * page);
    // Occupies the start of the pool so that the next buffer lies inside it.
    Alloc(page / 4);
    uint32_t *carved = Alloc(page / 4);
    cl_mem byAddress = runtime->GetMemObj(carved, int32_t(page), CL_MEM_READ_WRITE, true);
    cl_mem byHandle = runtime->GetMemObj(HandleOf(carved), int32_t(page), CL_MEM_READ_ONLY);
    ASSERT_NE(byAddress, nullptr);
    ASSERT_NE(byHandle, nullptr);
    // The same memory asked for twice gives two objects, and each must be released on its own.
    EXPECT_NE(byAddress, byHandle);
    // Objects handed to the caller are not entered in the cache by address, so Finish has no hold
    // on them and releases nothing below.
    EXPECT_FALSE(Cached(carved));
    ASSERT_TRUE(runtime->Finish());
    EXPECT_TRUE(Calls().releases.empty());
    EXPECT_TRUE(runtime->ReleaseMemObj(byAddress));
    EXPECT_TRUE(runtime->ReleaseMemObj(byHandle));
    EXPECT_FALSE(runtime->ReleaseMemObj(nullptr));
}

TEST_F(DispatchTest, LaunchSizesThatCannotBeAllocatedAreReported)
{
    uint32_t *out = Alloc(64);
    ASSERT_TRUE(Fill(ArgKind::kHostAddress, out, 64, 0));  // the kernel is cached from here on
    // Done, so that nothing of the driver's runs beside the failed launch
    // (PoCL may still be compiling the first one on a thread of its own).
    ASSERT_TRUE(runtime->Finish());
    recorder->Forget();
    // Armed right before the launch and for a single allocation, which has to be the one for the
    // size arrays.
    orvex_test::FailNextAllocations(1);
    EXPECT_FALSE(Fill(ArgKind::kHostAddress, out, 64, 0));
    // Turned off before the checks, which build strings and lists and so allocate memory
    // themselves.
    orvex_test::StopFailingAllocations();
    EXPECT_EQ(At(log, kError), Names{"Call, Allocate localWorkSz and globalWorkSz is failed!"});
    EXPECT_TRUE(Calls().launches.empty());
    // The failed launch must leave the runtime usable.
    EXPECT_TRUE(runtime->Finish());
}

}  // namespace
