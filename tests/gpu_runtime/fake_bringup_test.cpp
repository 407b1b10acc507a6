// Bring-up and tear-down on the fake driver: each failing step of
// InitOpencl with its messages and nothing left behind, the previous runtime
// kept by a failed bring-up and replaced by a complete one, and the vendor
// queue library absent (no such library on this binary's search path).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_driver.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/zel_libloader.h"

namespace {

using gpurt_test::IsPrefixed;
using Texts = std::vector<std::string>;

const char kVendorMissing[] =
    "dlopen is failed. dlerror:libzel_be.so: cannot open shared object file: No such file or directory";

class BringUpTest : public gpurt_test::FakeBringUpTest {
protected:
    // The messages of one InitOpencl call, each checked: the vendor library
    // lines first, then what the case expects from the platform on.
    void ExpectBringUpMessages(const orvex_test::LogCapture &log, const Texts &errors, const Texts &warnings)
    {
        const Texts e = Errors(log);
        ASSERT_GE(e.size(), 1u);
        EXPECT_TRUE(IsPrefixed(e[0], "zel_libloader.cpp", "Load", kVendorMissing)) << e[0];
        EXPECT_EQ(Texts(e.begin() + 1, e.end()), errors);
        EXPECT_EQ(gpurt_test::At(log, gpurt_test::kWarn), warnings);
    }
};

TEST_F(BringUpTest, CompleteRuntimeFromSourceAndTunedFile)
{
    orvex_test::LogCapture log;
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    ExpectBringUpMessages(log, {}, {"failed to load library: libzel_be.so"});
    // GetVendorName's line.
    EXPECT_TRUE(log.Contains("Vendor name = Fake OpenCL vendor 0\n", gpurt_test::kDebug));
    VXC::OpenCL *cl = GetOpenCL();
    ASSERT_NE(cl, nullptr);
    const size_t global[] = {100, 100};
    const VXC::OpenCL::WorkGroup wg{2, 0, nullptr, global, nullptr};
    size_t local[2] = {};
    size_t rounded[2] = {};
    EXPECT_TRUE(cl->GetLocalWorkSizeFromMap("k1", wg, local, rounded));
    EXPECT_EQ(local[0], 16u);
    EXPECT_EQ(rounded[1], 112u);
    // No vendor constructor: the standard one made the queue.
    EXPECT_EQ(fake.calls("clCreateCommandQueueWithProperties"), 1);
    EXPECT_FALSE(ZelLibLoader::GetInstance().GetLoadStatus());
    DestroyOpencl();
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_TRUE(fake.balanced());
    DestroyOpencl();
}

TEST_F(BringUpTest, FailedInitDestroysWhatItMade)
{
    fake.set_platforms(0, 0);
    orvex_test::LogCapture log;
    EXPECT_FALSE(InitOpencl(&record, source, tuned));
    const Texts e = Errors(log);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1], "GetVendorName, clGetPlatformIDs: Unknown error code");
    EXPECT_EQ(e[2], "Init, clGetPlatformIDs: Unknown error code");
    EXPECT_TRUE(IsPrefixed(e[3], "opencl_interface.cpp", "InitOpencl", "cl->Init fail.")) << e[3];
    // The allocator, never given the host record, is then destroyed unused.
    EXPECT_EQ(e[4], "~NxAllocator: allocator is null");
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_TRUE(fake.balanced());
}

TEST_F(BringUpTest, FailedBuildReleasesTheRuntime)
{
    const std::string text = dir.Write("kernels.txt", "kernel void k() {}");
    orvex_test::LogCapture log;
    EXPECT_FALSE(InitOpencl(&record, text, tuned));
    const Texts e = Errors(log);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1], "BuildCLFile: invalid opencl file " + text);
    EXPECT_TRUE(IsPrefixed(e[2], "opencl_interface.cpp", "InitOpencl", "BuildCLFile fail.")) << e[2];
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_TRUE(fake.balanced());

    fake.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 1);
    fake.set_build_log("k.cl:1: error: nothing good");
    log.Clear();
    EXPECT_FALSE(InitOpencl(&record, source, tuned));
    EXPECT_TRUE(log.Contains("BuildProgram\nk.cl:1: error: nothing good", gpurt_test::kError));
    EXPECT_TRUE(fake.balanced());
}

TEST_F(BringUpTest, BadTunedFileOnlyWarns)
{
    struct {
        std::string conf;
        std::string warning;
    } cases[] = {
        {dir.File("absent.conf"), "Warning: Open optimized config file is failed, opencl will run slowly."},
        {dir.Write("bad.conf", "k1;16\n"), "config is invalid. file:" + dir.File("bad.conf")},
    };
    for (const auto &c : cases) {
        orvex_test::LogCapture log;
        ASSERT_TRUE(InitOpencl(&record, source, c.conf));
        const Texts w = gpurt_test::At(log, gpurt_test::kWarn);
        ASSERT_EQ(w.size(), 3u);
        EXPECT_TRUE(IsPrefixed(w[1], "opencl_interface.cpp", "ReadOptimizedLocalWorkSz", c.warning)) << w[1];
        EXPECT_TRUE(IsPrefixed(w[2], "opencl_interface.cpp", "InitOpencl",
                               "ReadOptimizedLocalWorkSz is failed. Use default one, opencl kernels may run slowly."))
            << w[2];
        EXPECT_NE(GetOpenCL(), nullptr);
        DestroyOpencl();
        EXPECT_TRUE(fake.balanced());
    }
}

// A frame that failed before its tear-down leaves its runtime installed.
TEST_F(BringUpTest, NewRuntimeReplacesTheInstalledOneOnceComplete)
{
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    VXC::OpenCL *first = GetOpenCL();
    const ClObjectCounts contexts = fake.counts(CLOBJ_CONTEXT);
    ASSERT_EQ(contexts.live, 1);

    // A failed bring-up leaves it as it was.
    fake.fail("clCreateContext", CL_OUT_OF_RESOURCES, 1);
    EXPECT_FALSE(InitOpencl(&record, source, tuned));
    EXPECT_EQ(GetOpenCL(), first);
    EXPECT_EQ(fake.counts(CLOBJ_CONTEXT).live, 1);
    EXPECT_EQ(fake.counts(CLOBJ_QUEUE).live, 1);
    EXPECT_NE(first->GetProgram(), nullptr);

    // A complete one replaces it: only the new runtime's objects remain.
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    EXPECT_NE(GetOpenCL(), nullptr);
    EXPECT_EQ(fake.counts(CLOBJ_CONTEXT).live, 1);
    EXPECT_EQ(fake.counts(CLOBJ_QUEUE).live, 1);
    EXPECT_EQ(fake.counts(CLOBJ_PROGRAM).live, 1);
    EXPECT_EQ(fake.counts(CLOBJ_CONTEXT).created, 2);
    DestroyOpencl();
    EXPECT_TRUE(fake.balanced());
}

}  // namespace
