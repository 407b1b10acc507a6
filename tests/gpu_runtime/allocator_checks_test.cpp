// What the zero-copy allocator refuses before any OpenCL call: missing host
// record, handle service, loader or import entry point, and a record copy
// that cannot be allocated. No driver is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_new.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/opencl_loader.h"
#include "runtime_env.h"

namespace {

using namespace gpumem_test;

// Drives the allocator through incomplete set-ups and compares the error lines, in call order,
// with what each missing piece should produce. The fixture gives every test one 64-byte host
// buffer with its handle, a complete host record, a record without its last two services, and a
// loader that was never loaded. A test picks a record for Init and decides whether to call
// SetLoader, which fixes how far a request gets before a check stops it. No request reaches a
// driver, so null serves as the context.
class AllocatorChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriverMemAttr attr{0, 1};
        address = static_cast<unsigned char *>(record.driver_mem_malloc(64, "test", &attr));
        ASSERT_NE(address, nullptr);
        handle = record.get_ibuf(address);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override { record.driver_mem_free(address, "test", nullptr); }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    // Copies the first two services out of `record`, so it has to be declared after it; the two
    // nulls leave this record without get_ibuf.
    nxa_algo_mem_allocator_t older = {record.driver_mem_malloc, record.driver_mem_free, nullptr, nullptr};
    VXC::OpenCLLoader unloaded;  // every entry point null
    unsigned char *address = nullptr;
    nxa_ibuf *handle = nullptr;
};

// The four import operations in each state of set-up; every one refuses
// with the first failed check's message.
TEST_F(AllocatorChecks, ImportsCheckTheirPreconditionsInOrder)
{
    enum State { kNoRecord, kNoHandleService, kNoLoader, kNoImportEntry };
    // The expected lines print pointers, which differ from run to run, so their text is built here
    // from the live objects.
    const std::string loaderText = Hex(&unloaded);
    const std::string handleText = Hex(handle);
    struct Case {
        State state;
        // The columns differ because the overloads need different things. GetMemObj by handle has
        // no use for get_ibuf, so without that service it goes on to the missing import entry.
        // GetMemObjInterface by handle tests service, loader and handle together and prints the
        // three pointers in one line.
        Names expected;  // GetMemObj by address, by handle; GetMemObjInterface by address, by handle
    } cases[] = {
        {kNoRecord,
         {"GetMemObj: allocator is empty", "GetMemObj: allocator is empty", "GetMemObjInterface: allocator is empty",
          "GetMemObjInterface: allocator is empty"}},
        {kNoHandleService,
         {"GetMemObj: get_ibuf is null", "GetMemObj: clImportMemoryARM is null", "GetMemObjInterface: get_ibuf is null",
          "GetMemObjInterface: get_ibuf:(nil), cl:" + loaderText + ", ibuf:" + handleText}},
        {kNoLoader,
         {"GetMemObj: OpenCL loader is null", "GetMemObj: OpenCL loader is null",
          "GetMemObjInterface: OpenCL loader is null",
          "GetMemObjInterface: get_ibuf:" + Hex(reinterpret_cast<void *>(record.get_ibuf)) +
              ", cl:(nil), ibuf:" + handleText}},
        {kNoImportEntry,
         {"GetMemObj: clImportMemoryARM is null", "GetMemObj: clImportMemoryARM is null",
          "GetMemObjInterface: clImportMemoryARM is null", "GetMemObjInterface: clImportMemoryARM is nullptr"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // A new allocator per case keeps a record or loader set for one state from leaking into
        // the next.
        VXC::NxAllocator allocator;
        if (c.state != kNoRecord) {
            ASSERT_TRUE(allocator.Init(c.state == kNoHandleService ? &older : &record));
        }
        // The loader is also set when the record or the handle service is missing, so the message
        // can't be blamed on the loader.
        if (c.state != kNoLoader) {
            allocator.SetLoader(&unloaded);
        }
        // Capture starts after set-up, so the lines of the four calls below are the ones compared.
        orvex_test::LogCapture log;
        EXPECT_EQ(allocator.GetMemObj(nullptr, address, 64, CL_MEM_READ_WRITE, true), nullptr);
        EXPECT_EQ(allocator.GetMemObj(nullptr, *handle, 64, CL_MEM_READ_WRITE, true), nullptr);
        EXPECT_EQ(allocator.GetMemObjInterface(nullptr, address, 64, CL_MEM_READ_WRITE, true), nullptr);
        EXPECT_EQ(allocator.GetMemObjInterface(nullptr, handle, 64, CL_MEM_READ_WRITE), nullptr);
        EXPECT_EQ(At(log, kError), c.expected);
        EXPECT_EQ(orvex_test::AtOrAbove(log, orvex_test::kLevelWarn).size(), c.expected.size()) << "no warning";
    }
}

TEST_F(AllocatorChecks, OperationsBeforeInitOrWithoutALoader)
{
    orvex_test::LogCapture log;
    {
        // The inner scope ends the allocator's life before the log is read, which is why the
        // destructor's line comes last in the expected list. GetMemObjByAddr has no line there:
        // without a record it returns null silently.
        VXC::NxAllocator allocator;
        EXPECT_FALSE(allocator.Init(nullptr));
        allocator.Clear();
        EXPECT_EQ(allocator.FastMalloc(64), nullptr);
        allocator.FastFree(address);
        EXPECT_FALSE(allocator.Flush(address));
        EXPECT_FALSE(allocator.Invalidate(address));
        EXPECT_EQ(allocator.GetMemObjByAddr(address), nullptr);
    }
    EXPECT_EQ(At(log, kError),
              (Names{"Init: allocator is null", "Clear: allocator is null", "FastMalloc: allocator is null",
                     "FastFree: allocator is null", "Flush: allocator is empty", "Invalidate: allocator is empty",
                     "~NxAllocator: allocator is null"}));
    EXPECT_EQ(sim.MallocCalls(), 1);  // the fixture's own buffer
    // FastFree without a record left the buffer alone, which TearDown relies on when it frees it.
    EXPECT_EQ(sim.Frees().size(), 0u);

    // Set up with a host record but no loader: nothing reaches a null table.
    log.Clear();
    VXC::NxAllocator allocator;
    // This record lacks get_ibuf as well, so the lines also show the order of checks: FastMalloc
    // stops at the loader first, while Flush needs the handle service and names that.
    ASSERT_TRUE(allocator.Init(&older));
    cl_image_format format{CL_R, CL_UNORM_INT8};
    cl_image_desc desc{};
    EXPECT_EQ(allocator.FastMalloc(64), nullptr);
    EXPECT_FALSE(allocator.Flush(address));
    EXPECT_EQ(allocator.GetMemObj(nullptr, address, 64, CL_MEM_USE_HOST_PTR, false), nullptr);
    EXPECT_EQ(allocator.GetMemObjInterface(nullptr, address, 64, CL_MEM_USE_HOST_PTR, false), nullptr);
    EXPECT_EQ(allocator.GetClImage(nullptr, nullptr, format, desc, 0), nullptr);
    // The cast only supplies a non-null value; the loader check returns before it is used as a
    // memory object.
    EXPECT_FALSE(allocator.ReleaseMemObj(reinterpret_cast<cl_mem>(address)));
    EXPECT_EQ(At(log, kError), (Names{"FastMalloc: OpenCL loader is null", "Flush: get_ibuf is null",
                                      "GetMemObj: OpenCL loader is null", "GetMemObjInterface: OpenCL loader is null",
                                      "GetClImage: OpenCL loader is null", "ReleaseMemObj: OpenCL loader is null"}));
}

TEST_F(AllocatorChecks, RecordCopyThatCannotBeAllocatedLeavesNoRecord)
{
    VXC::NxAllocator allocator;
    ASSERT_TRUE(allocator.Init(&record));
    allocator.SetLoader(&unloaded);
    orvex_test::LogCapture log;
    // Armed after the first Init and the log capture, so the one failing allocation falls on the
    // copy made by the second Init.
    orvex_test::FailNextAllocations(1);
    EXPECT_FALSE(allocator.Init(&record));
    orvex_test::StopFailingAllocations();
    // The previous copy is gone with the failed one.
    EXPECT_EQ(allocator.GetMemObj(nullptr, address, 64, CL_MEM_READ_WRITE, true), nullptr);
    EXPECT_EQ(At(log, kError), (Names{"Init: failed to alloc allocator", "GetMemObj: allocator is empty"}));
}

}  // namespace
