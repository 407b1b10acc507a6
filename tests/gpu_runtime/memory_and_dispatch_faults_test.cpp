// Failures a real driver will not produce on demand, on the scriptable fake
// driver: the allocator hand-over, imports and sub-buffers refused, and
// dispatch calls failing after the launch. Every path reports its messages
// and leaves no driver object behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "failing_new.h"
#include "fake_cl_control.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"
#include "runtime_env.h"

namespace {

using namespace gpumem_test;

// Runs the runtime against the fake driver, whose calls can be counted and made to fail. Tests arm
// a failure with fake.fail, make one runtime call, clear the failures, then compare the error log
// and the driver's live object counts.
class MemoryOnFakeDriver : public orvex_test::RuntimeOnHost {
protected:
    MemoryOnFakeDriver() : RuntimeOnHost(ORVEX_TEST_DISPATCH_KERNELS) {}

    void SetUp() override
    {
        // If the fake is not usable, this returns before the base SetUp, and gtest skips the test
        // body.
        ASSERT_TRUE(fake.ok());
        // Resetting before the base SetUp keeps call counts and failures from an earlier test out
        // of this one.
        fake.reset();
        RuntimeOnHost::SetUp();
    }
    void ExpectDriverHoldsNothing() override
    {
        EXPECT_TRUE(fake.balanced()) << "driver objects left: memory " << fake.counts(CLOBJ_MEM).live << ", events "
                                     << fake.counts(CLOBJ_EVENT).live;
    }

    // Launches the "fill" kernel on 64 work items over 256 bytes, which is one four-byte value per
    // item. It returns the result instead of asserting it, because some tests expect the launch to
    // fail.
    bool Fill(uint32_t *out)
    {
        Arg args[] = {Memory(ArgKind::kHostAddress, out, 256), Scalar<uint32_t>(ArgKind::kUint32, 1)};
        const size_t global[] = {64};
        return runtime->Call("fill", Geometry(1, global, nullptr), args, 2);
    }
    long Live(ClObjectType type) const { return fake.counts(type).live; }

    FakeCl fake{ORVEX_FAKE_CL_DIR};
};

// A refused hand-over leaves the allocator with the caller and the runtime
// without one.
TEST_F(MemoryOnFakeDriver, SetAllocatorRefusals)
{
    // Each row names the refusal, what is passed to SetAllocator, and the errors expected in
    // order. When Init is what fails, SetAllocator adds its own message after the one from Init.
    struct Case {
        const char *name;
        bool allocator;
        nxa_algo_mem_allocator_t *record;
        bool copyFails;
        Names errors;
    } cases[] = {
        {"no allocator", false, &record, false, {"SetAllocator, memAllocator is null"}},
        {"no host record", true, nullptr, false, {"Init: allocator is null", "SetAllocator, allocator->Init fail."}},
        {"record copy not allocated",
         true,
         &record,
         true,
         {"Init: failed to alloc allocator", "SetAllocator, allocator->Init fail."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime per row, so Memory() being null at the end cannot depend on an earlier
        // row.
        runtime = std::make_unique<RuntimeProbe>();
        ASSERT_TRUE(runtime->Init(new (std::nothrow) VXC::OpenCLLoader, false));
        log.Clear();
        // Ownership stays with this pointer throughout. If the runtime kept or deleted the
        // allocator after refusing it, the object would be deleted twice.
        std::unique_ptr<VXC::NxAllocator> allocator(c.allocator ? new VXC::NxAllocator : nullptr);
        // Armed after the allocator itself has been created, so the allocation that fails is one
        // made inside SetAllocator.
        if (c.copyFails) {
            orvex_test::FailNextAllocations(1);
        }
        EXPECT_FALSE(runtime->SetAllocator(allocator.get(), c.record));
        // Switched off straight after the call, before the checks below allocate strings and
        // vectors of their own.
        orvex_test::StopFailingAllocations();
        EXPECT_EQ(At(log, kError), c.errors);
        EXPECT_EQ(runtime->Memory(), nullptr);
    }
}

// The allocator's imports refused by the driver: the message, a null
// result, nothing cached; a parent imported before a refused sub-buffer
// stays for the next request.
TEST_F(MemoryOnFakeDriver, RefusedImportsAndSubBuffers)
{
    sim.UsePool(4 * page);
    // Both blocks come from one pool. The first is imported directly, while the second lies
    // further in and needs a parent import plus a sub-buffer, as the call counts in the table
    // show.
    uint32_t *start = Alloc(page / 4);
    uint32_t *inside = Alloc(page / 4);
    // Rows with CL_SUCCESS make the driver return no object and yet report no error, which reaches
    // the separate null check in GetMemObj. In the sub-buffer rows the parent import has already
    // succeeded, so one memory object stays live.
    struct Case {
        const char *name;
        const char *entry;
        cl_int status;
        uint32_t *buffer;
        Names errors;
        long subBufferCalls;
        long importsLeft;  // live after the request
    } cases[] = {
        {"import refused",
         "clImportMemoryARM",
         CL_OUT_OF_RESOURCES,
         start,
         {"GetMemObj, clImportMemoryARM: Out of resources"},
         0,
         0},
        {"import gives nothing", "clImportMemoryARM", CL_SUCCESS, start, {"GetMemObj, memory object is null"}, 0, 0},
        {"parent refused",
         "clImportMemoryARM",
         CL_OUT_OF_HOST_MEMORY,
         inside,
         {"GetMemObj, clImportMemoryARM: Out of host memory"},
         0,
         0},
        {"sub-buffer refused",
         "clCreateSubBuffer",
         CL_MISALIGNED_SUB_BUFFER_OFFSET,
         inside,
         {"GetMemObj, clCreateSubBuffer: Misaligned sub buffer offset"},
         1,
         1},
        {"sub-buffer gives nothing",
         "clCreateSubBuffer",
         CL_SUCCESS,
         inside,
         {"GetMemObj, memory object is null"},
         1,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A separate allocator per row starts with an empty cache. Its destruction at the end of
        // the iteration releases the kept parent, so importsLeft can be compared with the driver's
        // total.
        VXC::NxAllocator allocator;
        allocator.SetLoader(runtime->Loader());
        ASSERT_TRUE(allocator.Init(&record));
        // The fake's call counters keep growing across rows, so the checks compare differences.
        const long subBuffers = fake.calls("clCreateSubBuffer");
        log.Clear();
        // The last argument limits the failure to one call; the drain test below passes 0 to make
        // it last until clear_failures.
        fake.fail(c.entry, c.status, 1);
        unsigned char *address = reinterpret_cast<unsigned char *>(c.buffer);
        EXPECT_EQ(allocator.GetMemObj(runtime->GetContext(), address, 0, CL_MEM_READ_WRITE, true), nullptr);
        fake.clear_failures();
        EXPECT_EQ(At(log, kError), c.errors);
        EXPECT_EQ(fake.calls("clCreateSubBuffer") - subBuffers, c.subBufferCalls);
        // The refused address must not be found in the cache, even in the rows where its parent
        // import is still live.
        EXPECT_EQ(allocator.GetMemObjByAddr(address), nullptr);
        EXPECT_EQ(Live(CLOBJ_MEM), c.importsLeft);
        if (c.importsLeft != 0) {
            // The kept parent serves the next request.
            const long imports = fake.calls("clImportMemoryARM");
            EXPECT_NE(allocator.GetMemObj(runtime->GetContext(), address, 0, CL_MEM_READ_WRITE, true), nullptr);
            // An unchanged import count together with a non-null result shows that the new
            // sub-buffer was cut from the parent kept earlier.
            EXPECT_EQ(fake.calls("clImportMemoryARM"), imports);
        }
    }
    // Checks the last row's allocator too, which was destroyed when the loop ended.
    EXPECT_EQ(Live(CLOBJ_MEM), 0);
}

// Failures of the calls around a launch and of the completion members.
TEST_F(MemoryOnFakeDriver, DispatchAndCompletionFailures)
{
    uint32_t *out = Alloc(64);
    const std::string host = Hex(out);
    // Rows are split by which runtime call meets the failure. The sync rows cover steps Call takes
    // itself, such as the flush and the wait; the other completion rows start from a launch that
    // was left unfinished.
    struct Case {
        const char *name;
        const char *entry;
        bool sync;
        int call;  // 0 Call, 1 Finish, 2 FinishAndInvalidate, 3 FinishAndReadBuffer
        Names errors;
        bool cacheCleared;
        bool launchMayRun;  // a launch was enqueued and not seen finished
    } cases[] = {
        {"set argument", "clSetKernelArg", false, 0, {"Call, clSetKernelArg: 0, Invalid mem object"}, false, false},
        {"launch", "clEnqueueNDRangeKernel", true, 0, {"Call, clEnqueueNDRangeKernel: Out of resources"}, false, false},
        {"flush", "clFlush", true, 0, {"Call, clFlush: Out of resources"}, false, true},
        {"wait", "clWaitForEvents", true, 0, {"Call, clWaitForEvents: Out of resources"}, false, true},
        {"finish", "clFinish", false, 1, {"Finish, clFinish: Out of resources"}, false, true},
        {"finish before invalidating",
         "clFinish",
         false,
         2,
         {"Finish, clFinish: Out of resources", "FinishAndInvalidate: failed to finish"},
         false,
         true},
        {"finish before reading",
         "clFinish",
         false,
         3,
         {"FinishAndReadBuffer, clFinish: Out of resources"},
         false,
         true},
        {"read", "clEnqueueReadBuffer", false, 3, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runtime->SetSyncEnabled(c.sync);
        // Completion rows need an earlier launch, made before the failure is armed so that it
        // succeeds. For call 0 the launch under test is the one in the switch below.
        ASSERT_TRUE(c.call == 0 || Fill(out));
        const size_t cacheEvents = sim.CacheEvents().size();
        log.Clear();
        const cl_int status = std::string(c.entry) == "clSetKernelArg" ? CL_INVALID_MEM_OBJECT : CL_OUT_OF_RESOURCES;
        fake.fail(c.entry, status, 1);
        uint32_t copy[4] = {};
        // May be null on a row where nothing has imported the buffer yet. Just the read rows use
        // it, and they have had a successful Fill by this point.
        cl_mem mem = runtime->Memory()->GetMemObjByAddr(out);
        bool ok = true;
        switch (c.call) {
            case 0:
                ok = Fill(out);
                break;
            case 1:
                ok = runtime->Finish();
                break;
            case 2:
                ok = runtime->FinishAndInvalidate(out);
                break;
            default:
                // Waits for the queue and then reads 16 bytes into copy, so its two rows fail at
                // different steps: once in clFinish, and once in clEnqueueReadBuffer after the
                // queue has drained.
                ok = runtime->FinishAndReadBuffer(copy, sizeof(copy), mem);
                break;
        }
        fake.clear_failures();
        EXPECT_FALSE(ok);
        Names errors = c.errors;
        // This message contains the address of copy, which is known only inside the loop, so the
        // table leaves the row's errors empty.
        if (std::string(c.entry) == "clEnqueueReadBuffer") {
            errors = {"Read from gpu for " + Hex(copy) + " fail. errinfo:Out of resources"};
        }
        const Names logged = At(log, kError);
        // Compares just the leading messages, so further errors may follow them. The size check
        // has to be fatal, since the range built below would otherwise run past the end of logged.
        ASSERT_GE(logged.size(), errors.size());
        EXPECT_EQ(Names(logged.begin(), logged.begin() + errors.size()), errors);
        // Checked in both directions: a failed read must drop the cached object, and the other
        // failures must leave it. Even the refused kernel argument leaves it cached, because the
        // import comes before the argument is set.
        EXPECT_EQ(runtime->Memory()->GetMemObjByAddr(out) == nullptr, c.cacheCleared);
        EXPECT_EQ(sim.CacheEvents().size(), cacheEvents) << "no invalidation after a failed finish";
        // A launch that may still run keeps its event until the queue is
        // drained; every event is let go then.
        EXPECT_EQ(Live(CLOBJ_EVENT), c.launchMayRun ? 1 : 0);
        // With the failures cleared this drains the queue, so the next row starts with no live
        // event.
        ASSERT_TRUE(runtime->Finish());
        EXPECT_EQ(Live(CLOBJ_EVENT), 0);
    }
}

// Drain waits for the queue, or for the most recent launch when the queue
// cannot be waited for, and says so when neither can.
TEST_F(MemoryOnFakeDriver, DrainWaitsForTheQueueOrTheLastLaunch)
{
    uint32_t *out = Alloc(64);
    // The expected values follow the fallback order. Drain tries clFinish first; if that fails and
    // a launch's event is held, it waits on that event. With no event held it still succeeds, with
    // zero waits, though the clFinish error is logged.
    struct Case {
        const char *name;
        bool launch;       // a Call since the queue last drained
        bool finishFails;  // every clFinish from now
        bool waitFails;    // every clWaitForEvents from now
        bool drained;      // Drain's result
        long waits;        // clWaitForEvents calls Drain made
        Names errors;
    } cases[] = {
        {"queue finishes", true, false, false, true, 0, {}},
        {"nothing launched", false, true, false, true, 0, {"Drain, clFinish: Out of resources"}},
        {"last launch waited for", true, true, false, true, 1, {"Drain, clFinish: Out of resources"}},
        {"neither can be waited for",
         true,
         true,
         true,
         false,
         1,
         {"Drain, clFinish: Out of resources", "Drain, clWaitForEvents: Out of resources"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(!c.launch || Fill(out));
        ASSERT_TRUE(!c.launch || Fill(out));  // the second launch's event replaces the first's
        // Two launches leave one live event, not two: the runtime holds the latest and releases
        // the one it replaces.
        EXPECT_EQ(Live(CLOBJ_EVENT), c.launch ? 1 : 0);
        log.Clear();
        const long waitsBefore = fake.calls("clWaitForEvents");
        if (c.finishFails) {
            // A count of 0 keeps the call failing until clear_failures, so a repeated attempt
            // inside Drain could not slip through.
            fake.fail("clFinish", CL_OUT_OF_RESOURCES, 0);
        }
        if (c.waitFails) {
            fake.fail("clWaitForEvents", CL_OUT_OF_RESOURCES, 0);
        }
        EXPECT_EQ(runtime->Drain(), c.drained);
        fake.clear_failures();
        // One wait in the rows where clFinish fails after a launch, and none when the queue itself
        // finishes.
        EXPECT_EQ(fake.calls("clWaitForEvents") - waitsBefore, c.waits);
        EXPECT_EQ(At(log, kError), c.errors);
        // Let go once waited for; kept while the launch may still run.
        EXPECT_EQ(Live(CLOBJ_EVENT), c.drained ? 0 : 1);
        // Releases the event kept by the row where neither wait worked, now that clFinish succeeds
        // again.
        ASSERT_TRUE(runtime->Finish());
        EXPECT_EQ(Live(CLOBJ_EVENT), 0);
    }
    // A runtime without a queue has nothing to wait for.
    runtime->Release();
    EXPECT_TRUE(runtime->Drain());
}

// Arms three failures one after the other and collects their messages in one log, so the list
// compared at the end also fixes their order.
TEST_F(MemoryOnFakeDriver, RefusedImagesBuffersAndReleases)
{
    uint32_t *out = Alloc(64);
    std::vector<unsigned char> host(64);
    const size_t global[] = {1};
    // Obtained before any failure is armed. It backs the image argument below and is later the
    // object whose release is refused.
    cl_mem texels = runtime->GetMemObj(out, 256, CL_MEM_READ_ONLY, true);
    ASSERT_NE(texels, nullptr);
    log.Clear();

    fake.fail("clCreateImage", CL_INVALID_IMAGE_FORMAT_DESCRIPTOR, 1);
    // The first eight arguments fill the places before the image. The image comes last, and
    // creating it is the step that is refused.
    Arg image[] = {Memory(ArgKind::kHostAddress, out, 256),
                   Memory(ArgKind::kBufferHandle, nullptr, 0),
                   Scalar<int32_t>(ArgKind::kInt32, 0),
                   Scalar<uint32_t>(ArgKind::kUint32, 0),
                   Scalar<int64_t>(ArgKind::kInt64, 0),
                   Scalar<float>(ArgKind::kFloat, 0),
                   Scalar<int16_t>(ArgKind::kInt16, 0),
                   Scalar<uint64_t>(ArgKind::kUint64, 0),
                   Image(texels, 4)};
    EXPECT_FALSE(runtime->Call("all_kinds", Geometry(1, global, nullptr), image, 9));
    fake.fail("clCreateBuffer", CL_OUT_OF_HOST_MEMORY, 1);
    // With isIon off the host pointer is wrapped through clCreateBuffer and not imported, which is
    // why that entry point is the one made to fail.
    Arg wrapped = Memory(ArgKind::kHostAddress, host.data(), 64, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR);
    wrapped.isIon = false;
    EXPECT_FALSE(runtime->Call("fill", Geometry(1, global, nullptr), &wrapped, 1));
    fake.fail("clReleaseMemObject", CL_INVALID_MEM_OBJECT, 1);
    EXPECT_FALSE(runtime->ReleaseMemObj(texels));
    fake.clear_failures();
    // The numbers are standard OpenCL codes: -6 is CL_OUT_OF_HOST_MEMORY and -38 is
    // CL_INVALID_MEM_OBJECT, the statuses armed above.
    EXPECT_EQ(At(log, kError), (Names{"[GPU]:clCreateImage error.", "Call: clCreateImage Failed!",
                                      "[GPU]:create " + Hex(host.data()) + " error. status = -6",
                                      "[GPU]:create " + Hex(host.data()) + " error.", "Call: memory object 0 is null",
                                      "clReleaseMemObject " + Hex(texels) + " fail:-38"}));
    // The refused release left the object alive, so a second one succeeds. Without it the driver
    // would still hold the memory.
    EXPECT_TRUE(runtime->ReleaseMemObj(texels));
    EXPECT_TRUE(runtime->Finish());
}

TEST_F(MemoryOnFakeDriver, ProfiledDurationIsTheKernelsInMicroseconds)
{
    ASSERT_TRUE(BringUp(true));
    // Set before the launch it applies to. The value shows that nanoseconds are cut down to whole
    // microseconds: 2,500,999 / 1000 gives 2500, where rounding would give 2501.
    fake.set_kernel_duration_ns(2'500'999);
    uint32_t *out = Alloc(64);
    ASSERT_TRUE(Fill(out));
    EXPECT_EQ(runtime->GetKernelDuration(), 2500u);
    const Names lines = ProfilingLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(":   2500 us submit:"), std::string::npos) << lines[0];
    EXPECT_TRUE(runtime->SyncEnabled());
    // No Finish has been called yet, so Call itself waited for the launch and released its event,
    // in line with sync being enabled.
    EXPECT_EQ(Live(CLOBJ_EVENT), 0);
    EXPECT_TRUE(runtime->Finish());
}

}  // namespace
