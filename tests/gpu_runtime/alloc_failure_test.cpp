// Runtime objects and arrays that cannot be allocated, on the fake driver:
// each failure is reported with its message, and nothing is left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "failing_new.h"
#include "fake_driver.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/gpu/zel_libloader.h"
#include "runtime_probe.h"

namespace {

using gpurt_test::At;
using gpurt_test::FakeDriverTest;
using gpurt_test::kError;
using orvex_test::RuntimeProbe;
using Texts = std::vector<std::string>;

TEST_F(FakeDriverTest, LoaderLibraryObjectNotCreated)
{
    VXC::OpenCLLoader cl;
    orvex_test::LogCapture log;
    orvex_test::FailNextAllocations(1);
    EXPECT_FALSE(cl.Load());
    orvex_test::StopFailingAllocations();
    EXPECT_EQ(At(log, kError), Texts{"failed to create library"});
    EXPECT_EQ(cl.library, nullptr);
    EXPECT_EQ(fake.calls("clGetPlatformIDs"), 0);
}

struct BringUpAllocCase {
    const char *name;
    std::function<void()> fail;
    // The errors after the vendor library's line, in order; "@" marks the
    // bring-up's own line (given without its prefix).
    Texts errors;
};

TEST_F(FakeDriverTest, BringUpObjectsNotCreated)
{
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t record = host.Allocator();
    gpurt_test::TempDir dir;
    const std::string source = dir.Write("k.cl", "kernel void k() {}\n");
    const std::string unused = "~NxAllocator: allocator is null";  // an allocator destroyed before its Init
    const BringUpAllocCase cases[] = {
        {"loader", [] { orvex_test::FailNextAllocations(1); }, {"@Create opencl->loader fail."}},
        {"runtime", [] { orvex_test::FailAllocationsOfSize(sizeof(VXC::OpenCL)); }, {"@Create opencl fail."}},
        {"allocator", [] { orvex_test::FailAllocationsOfSize(sizeof(VXC::NxAllocator)); }, {"@Create allocator fail."}},
        {"allocator's copy of the host record",
         [] { orvex_test::FailAllocationsOfSize(sizeof(nxa_algo_mem_allocator_t)); },
         {"Init: failed to alloc allocator", "SetAllocator, allocator->Init fail.", "@SetAllocator fail.", unused}},
        {"platform list",
         [] { orvex_test::FailAllocationsOfSize(sizeof(cl_platform_id)); },
         {"GetVendorName: failed to alloc platformIDs", "Init: failed to alloc platformIDs", "@cl->Init fail.",
          unused}},
        // Two dimensions: no other object of the bring-up has that size.
        {"work-item limits",
         [this] {
             FakeClDeviceLimits limits{4, 256, 2, {256, 256, 0}, 32768};
             fake.set_device_limits(&limits);
             orvex_test::FailAllocationsOfSize(2 * sizeof(size_t));
         },
         {"Init: failed to alloc maxWorkItemSizes", "@cl->Init fail.", unused}},
    };
    for (const BringUpAllocCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        orvex_test::LogCapture log;
        c.fail();
        EXPECT_FALSE(InitOpencl(&record, source, ""));
        orvex_test::StopFailingAllocations();
        Texts errors;
        for (const std::string &m : Errors(log)) {
            if (m.rfind("zel_libloader.cpp", 0) != 0) {
                errors.push_back(m);
            }
        }
        ASSERT_EQ(errors.size(), c.errors.size());
        for (size_t i = 0; i < errors.size(); ++i) {
            if (c.errors[i][0] == '@') {
                EXPECT_TRUE(
                    gpurt_test::IsPrefixed(errors[i], "opencl_interface.cpp", "InitOpencl", c.errors[i].substr(1)))
                    << errors[i];
            } else {
                EXPECT_EQ(errors[i], c.errors[i]);
            }
        }
        EXPECT_EQ(GetOpenCL(), nullptr);
        EXPECT_TRUE(fake.balanced());
        EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
    }
}

TEST_F(FakeDriverTest, BuildAndSaveArraysNotAllocated)
{
    gpurt_test::TempDir dir;
    const std::string source = dir.Write("k.cl", "kernel void a() {}\nkernel void b() {}\n");
    const std::string binary = dir.File("k.bin");
    {
        RuntimeProbe cl;
        ASSERT_TRUE(cl.Init(LoadedLoader(), false));
        ASSERT_TRUE(cl.BuildCLFile(source));
        orvex_test::LogCapture log;
        orvex_test::FailAllocationsOfSize(2 * sizeof(cl_kernel));
        EXPECT_FALSE(cl.SaveBinary(source, binary));
        orvex_test::StopFailingAllocations();
        ASSERT_TRUE(cl.SaveBinary(source, binary));
        const size_t binarySize = gpurt_test::ReadFile(binary).size();
        ASSERT_GT(binarySize, 2 * sizeof(cl_kernel));
        orvex_test::FailAllocationsOfSize(binarySize);
        EXPECT_FALSE(cl.SaveBinary(source, dir.File("again.bin")));
        orvex_test::StopFailingAllocations();
        EXPECT_EQ(Errors(log),
                  (Texts{"SaveBinary: failed to alloc kernelFuncs", "SaveBinary: failed to alloc programBinary"}));
        EXPECT_EQ(fake.counts(CLOBJ_KERNEL).live, 0);

        log.Clear();
        const std::string text = "the build log";
        fake.set_build_log(text.c_str());
        fake.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 1);
        // The driver's size counts the terminator; one byte more is allocated.
        orvex_test::FailAllocationsOfSize(text.size() + 2);
        EXPECT_FALSE(cl.BuildProgram(cl.GetProgram()));
        orvex_test::StopFailingAllocations();
        EXPECT_EQ(Errors(log), (Texts{"BuildProgram, clBuildProgram: Build program failure",
                                      "BuildProgram: failed to alloc buildInfo"}));
    }
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    orvex_test::LogCapture log;
    orvex_test::FailAllocationsOfSize(gpurt_test::ReadFile(binary).size());
    EXPECT_FALSE(cl.BuildCLFile(binary));
    orvex_test::StopFailingAllocations();
    EXPECT_EQ(Errors(log), (Texts{"BuildBinary: failed to alloc bufferBin",
                                  "BuildCLFile: failed to build opencl kernel from binary"}));
}

}  // namespace
