// One allocator used by several threads at once, on the fake driver: every
// thread gets the one object of each address, one parent serves the whole
// allocation, and a Clear between two rounds starts the cache afresh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "fake_cl_control.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/NxAllocator.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/util/ostra_malloc.h"
#include "runtime_env.h"

namespace {

using namespace gpumem_test;

// Runs several threads over a few buffers and one allocator, each thread storing what it receives
// in its own row so that no locking is needed. Checks run on the main thread after the join: rows
// must agree with each other and with the cache, and the driver's call counts must show no
// duplicate creation. A second pass after Clear repeats this over the parent left from the first.
constexpr int kThreads = 8;
constexpr int kBuffers = 4;
constexpr int kRounds = 200;

TEST(AllocatorThreads, OneObjectPerAddressAndOneParentPerAllocation)
{
    FakeCl fake(ORVEX_FAKE_CL_DIR);
    ASSERT_TRUE(fake.ok());
    fake.reset();
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    OrvexInitInfo info{&record, nullptr};
    ASSERT_EQ(OrvexInit(&info), 0);
    const uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    sim.UsePool((kBuffers + 1) * page);
    void *pad = MallocAlign(page);  // the buffers below all sit at offsets
    unsigned char *buffers[kBuffers];
    for (auto &b : buffers) {
        b = static_cast<unsigned char *>(MallocAlign(page));
    }
    {
        // The block destroys the allocator and then the runtime before the balance is checked; in
        // that order the allocator can still release through the runtime's loader.
        RuntimeProbe runtime;
        ASSERT_TRUE(runtime.Init(new (std::nothrow) VXC::OpenCLLoader, false));
        VXC::NxAllocator allocator;
        allocator.SetLoader(runtime.Loader());
        ASSERT_TRUE(allocator.Init(&record));

        for (int frame = 1; frame <= 2; ++frame) {
            SCOPED_TRACE(frame);
            // got[t][i]: what thread t was given for buffer i, every time the same.
            std::vector<std::vector<cl_mem>> got(kThreads, std::vector<cl_mem>(kBuffers));
            std::vector<int> mismatches(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                // `t` is captured by value because the loop changes it while threads are running.
                threads.emplace_back([&, t] {
                    for (int round = 0; round < kRounds; ++round) {
                        // Threads start on different buffers, and with eight threads on four
                        // buffers they also meet on the same one. As four is even, `i` and `t +
                        // round` share parity: buffers 0 and 2 are requested by address, 1 and 3
                        // by handle.
                        const int i = (t + round) % kBuffers;
                        cl_mem mem =
                            (round + t) % 2 == 0
                                ? allocator.GetMemObj(runtime.GetContext(), buffers[i], 0, CL_MEM_READ_WRITE, true)
                                : allocator.GetMemObj(runtime.GetContext(), *getIBufByAddr(buffers[i]), 0,
                                                      CL_MEM_READ_WRITE, true);
                        if (got[t][i] == nullptr) {
                            got[t][i] = mem;
                        }
                        // A null result counts as a mismatch too, even on the first round, when
                        // `got` has just taken the same value.
                        mismatches[t] += mem == nullptr || mem != got[t][i];
                    }
                });
            }
            for (auto &thread : threads) {
                thread.join();
            }
            for (int t = 0; t < kThreads; ++t) {
                EXPECT_EQ(mismatches[t], 0);
                EXPECT_EQ(got[t], got[0]);
            }
            EXPECT_EQ(fake.calls("clImportMemoryARM"), 1);
            // The counts run on across both passes: 4 sub-buffers after the first and 8 after the
            // second, while the import stays at 1 because Clear keeps the parent.
            EXPECT_EQ(fake.calls("clCreateSubBuffer"), frame * kBuffers);
            for (int i = 0; i < kBuffers; ++i) {
                EXPECT_EQ(allocator.GetMemObjByAddr(buffers[i]), got[0][i]);
            }
            allocator.Clear();
            EXPECT_EQ(fake.counts(CLOBJ_MEM).live, 1);  // the parent
        }
    }
    EXPECT_TRUE(fake.balanced());
    for (auto *b : buffers) {
        FreeAlign(b);
    }
    FreeAlign(pad);
    OrvexDestroy();
}

}  // namespace
