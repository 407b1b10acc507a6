// Bring-up and tear-down on the fake driver: each failing step of
// InitOpencl with its message and nothing of its own left behind, the
// previous runtime kept by a failed bring-up and replaced by a complete one, and the vendor
// queue library absent (no such library on this binary's search path).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_driver.h"
#include "host_sim/host_sim.h"
#include "log_lines.h"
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

// A bring-up that fails at a step: false, the step's message, none of its
// own objects left, and whatever was installed before (a frame that failed
// before its tear-down leaves its runtime installed) still installed and
// whole.
TEST_F(BringUpTest, FailedStepIsNamedAndKeepsWhatWasInstalled)
{
    const std::string text = dir.Write("kernels.txt", "kernel void k() {}");
    const struct {
        const char *name;
        std::function<void(FakeCl &)> script;
        std::string program;
        const char *message;  // InitOpencl's, without its prefix
    } cases[] = {
        {"no platform", [](FakeCl &f) { f.set_platforms(0, 0); }, source, "cl->Init fail."},
        {"context refused", [](FakeCl &f) { f.fail("clCreateContext", CL_OUT_OF_RESOURCES, 1); }, source,
         "cl->Init fail."},
        {"neither .cl nor .bin", [](FakeCl &) {}, text, "BuildCLFile fail."},
        {"program does not build", [](FakeCl &f) { f.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 1); }, source,
         "BuildCLFile fail."},
    };
    for (const auto &c : cases) {
        for (bool installed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (installed ? ", over an installed runtime" : ""));
            fake.reset();
            VXC::OpenCL *before = nullptr;
            if (installed) {
                ASSERT_TRUE(InitOpencl(&record, source, tuned));
                before = GetOpenCL();
            }
            const long live = installed ? 1 : 0;
            c.script(fake);
            orvex_test::LogCapture log;
            EXPECT_FALSE(InitOpencl(&record, c.program, tuned));
            EXPECT_EQ(
                orvex_test::CountLines(log, "opencl_interface.cpp", "InitOpencl", orvex_test::kLevelError, c.message),
                1u);
            EXPECT_EQ(GetOpenCL(), before);
            for (ClObjectType type : {CLOBJ_CONTEXT, CLOBJ_QUEUE, CLOBJ_PROGRAM}) {
                EXPECT_EQ(fake.counts(type).live, live) << type;
            }
            if (installed) {
                EXPECT_NE(before->GetProgram(), nullptr);
            }
            DestroyOpencl();
            EXPECT_TRUE(fake.balanced());
        }
    }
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

// A complete bring-up over an installed runtime replaces it: only the new
// runtime's objects remain.
TEST_F(BringUpTest, CompleteBringUpReplacesTheInstalledRuntime)
{
    ASSERT_TRUE(InitOpencl(&record, source, tuned));
    ASSERT_EQ(fake.counts(CLOBJ_CONTEXT).live, 1);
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
