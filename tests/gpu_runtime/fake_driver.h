// Tests of the runtime on the scriptable fake driver: the fake opened (and
// reset) around each test, and helpers for the messages a failure logs.
#ifndef ORVEX_GPURT_FAKE_DRIVER_H
#define ORVEX_GPURT_FAKE_DRIVER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_cl_control.h"
#include "gpurt_test_util.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/opencl_interface.h"

namespace gpurt_test {

class FakeDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.ok()) << dlerror();
        fake.reset();
    }
    void TearDown() override { DestroyOpencl(); }

    // A loader that has loaded already, so that Init's own Load returns at
    // once and adds no messages of the vendor library's.
    static VXC::OpenCLLoader *LoadedLoader()
    {
        auto *loader = new VXC::OpenCLLoader();
        EXPECT_TRUE(loader->Load());
        return loader;
    }

    // Errors logged, without the context line Init logs at error level on
    // every path that reaches the context (counted in contextLines).
    static std::vector<std::string> Errors(const orvex_test::LogCapture &log, int *contextLines = nullptr)
    {
        std::vector<std::string> out;
        int lines = 0;
        for (const std::string &m : At(log, kError)) {
            if (m.rfind("Init, context: ", 0) == 0) {
                ++lines;
            } else {
                out.push_back(m);
            }
        }
        if (contextLines != nullptr) {
            *contextLines = lines;
        }
        return out;
    }

    FakeCl fake{ORVEX_FAKE_CL_DIR};
};

// For bring-ups: a host allocator record, a program source the fake knows
// two kernels of, and a tuned file for them.
class FakeBringUpTest : public FakeDriverTest {
protected:
    TempDir dir;
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t record = host.Allocator();
    std::string source = dir.Write("k.cl", "kernel void k1(global uint *p) {}\nkernel void k2() {}\n");
    std::string tuned = dir.Write("tuned.conf", "k1,16 16\nk2,8\n");
};

}  // namespace gpurt_test

#endif
