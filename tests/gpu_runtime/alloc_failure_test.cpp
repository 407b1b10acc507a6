// Runtime objects and arrays that cannot be allocated, on the fake driver:
// each allocation failed in turn, each failure reported with its message,
// and nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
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

// Makes chosen allocations fail while the runtime is loaded, brought up, built or saved, and
// compares the errors logged with the exact lists expected. A failure is picked by order, as the
// next allocation, or by size, which stays in force until it is stopped. The order of steps
// matters: the log is set up first, then failing is armed, the call is made and failing is stopped
// before the checks, which allocate strings themselves. Afterwards the driver's counts show that
// what had been created is released.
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

// Runs `call` once with each of its non-throwing allocations failed in turn
// (the n-th, for n = 1, 2, ... until the call makes fewer than n), `before`
// ahead of every run and `after` behind it with the run's result; returns
// every error line the failing runs logged.
std::set<std::string> EachAllocationFailed(const std::function<void()> &before, const std::function<bool()> &call,
                                           const std::function<void(bool ok)> &after)
{
    std::set<std::string> logged;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " failed");
        before();
        orvex_test::LogCapture log;
        orvex_test::FailNthNothrowAllocation(n);
        const bool ok = call();
        const int made = orvex_test::NothrowAllocationsSinceArmed();
        orvex_test::StopFailingAllocations();
        after(ok);
        if (made < n) {
            EXPECT_TRUE(ok) << "a call whose allocations all succeeded";
            return logged;
        }
        for (const std::string &m : At(log, kError)) {
            logged.insert(m);
        }
    }
}

// Whether `logged` holds `text` as it is, or as a line of `function` in
// opencl_interface.cpp with its prefix.
bool Holds(const std::set<std::string> &logged, const std::string &text)
{
    return std::any_of(logged.begin(), logged.end(), [&](const std::string &m) {
        return m == text || gpurt_test::IsPrefixed(m, "opencl_interface.cpp", "InitOpencl", text);
    });
}

// Every allocation the bring-up makes may fail: a bring-up that goes on
// without it is complete, one that cannot names its step, and neither
// leaves a driver object behind. Each step's message, and each named
// array's, is met on the way.
TEST_F(FakeDriverTest, BringUpObjectsNotCreated)
{
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t record = host.Allocator();
    gpurt_test::TempDir dir;
    const std::string source = dir.Write("k.cl", "kernel void k() {}\n");
    const std::set<std::string> logged =
        EachAllocationFailed([this] { fake.reset(); }, [&] { return InitOpencl(&record, source, ""); },
                             [this](bool ok) {
                                 EXPECT_EQ(GetOpenCL() != nullptr, ok);
                                 DestroyOpencl();
                                 EXPECT_TRUE(fake.balanced());
                                 EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
                             });
    const Texts documented = {
        "Create opencl->loader fail.",
        "Create opencl fail.",
        "Create allocator fail.",
        "cl->Init fail.",
        "SetAllocator fail.",
        "Init: failed to alloc platformIDs",
        "Init: failed to alloc maxWorkItemSizes",
        "Init: failed to alloc allocator",
    };
    for (const std::string &text : documented) {
        EXPECT_TRUE(Holds(logged, text)) << text;
    }
}

// The arrays of a build and of a saved binary: each failure names its
// array, and the build or save fails without leaving a kernel behind.
TEST_F(FakeDriverTest, BuildAndSaveArraysNotAllocated)
{
    gpurt_test::TempDir dir;
    const std::string source = dir.Write("k.cl", "kernel void a() {}\nkernel void b() {}\n");
    const std::string binary = dir.File("k.bin");
    RuntimeProbe built;
    ASSERT_TRUE(built.Init(LoadedLoader(), false));
    ASSERT_TRUE(built.BuildCLFile(source));
    const auto noKernelLeft = [this](bool) { EXPECT_EQ(fake.counts(CLOBJ_KERNEL).live, 0); };
    std::set<std::string> logged =
        EachAllocationFailed([] {}, [&] { return built.SaveBinary(source, binary); }, noKernelLeft);
    ASSERT_TRUE(built.SaveBinary(source, binary));

    const std::string text = "the build log";
    fake.set_build_log(text.c_str());
    const std::set<std::string> build =
        EachAllocationFailed([this] { fake.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 1); },
                             // Refused by the driver, its log read: as it should be when it reports the refusal.
                             [&] { return !built.BuildProgram(built.GetProgram()); }, [](bool) {});
    logged.insert(build.begin(), build.end());

    std::unique_ptr<RuntimeProbe> fresh;
    const std::set<std::string> binaryBuild = EachAllocationFailed(
        [&] {
            fresh = std::make_unique<RuntimeProbe>();
            ASSERT_TRUE(fresh->Init(LoadedLoader(), false));
        },
        [&] { return fresh->BuildCLFile(binary); }, [](bool) {});
    logged.insert(binaryBuild.begin(), binaryBuild.end());

    for (const char *m : {"SaveBinary: failed to alloc kernelFuncs", "SaveBinary: failed to alloc programBinary",
                          "BuildProgram: failed to alloc buildInfo", "BuildBinary: failed to alloc bufferBin",
                          "BuildCLFile: failed to build opencl kernel from binary"}) {
        EXPECT_TRUE(Holds(logged, m)) << m;
    }
}

}  // namespace
