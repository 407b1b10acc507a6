// Two and four host threads, each with its own session, processing frames at
// once, as a camera host with several cameras does: every frame gets its own
// correct image, every buffer goes back, no runtime is left, nothing hangs.
// Built with the OpenCL object on PoCL (kernels through the runtime each
// frame brings up), and with the CPU object (ORVEX_CONCURRENT_CPU_OBJECT),
// whose frames still bring the runtime up and down around the call. Also in
// burst mode, where the frames of all threads share the kept runtime, each
// session keeps its own buffers, and sessions given back while other
// threads' frames run give theirs back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "frame_fixture.h"
#include "host_session.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "watchdog.h"
#ifndef ORVEX_CONCURRENT_CPU_OBJECT
#include "host_raw2x/opencl_raw2x.h"
#endif

namespace {

using orvex_test::HostFrame;

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kFramesPerThread = 25;

// Pattern, black level, gains R, G, B.
orvex_host::Raw2xSettings Settings()
{
    return orvex_host::Raw2xSettings{orvex_host::BayerPattern::kBGGR, 32, 1.5f, 1.0f, 1.2f};
}

#ifdef ORVEX_CONCURRENT_CPU_OBJECT
using Object = orvex_host::CpuRaw2x;
#else
using Object = orvex_host::OpenClRaw2x;
#endif

class ConcurrentFrames : public ::testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override
    {
        record = sim.Allocator();
        OrvexInitInfo info{&record, &object};
        ASSERT_EQ(OrvexInit(&info), 0);
        // The process's first bring-up on this thread: the OpenCL
        // implementation's compiler gives the thread that first builds a
        // program an alternate signal stack from the heap, which
        // AddressSanitizer cannot unmap when that thread ends.
        Session *session = OrvexGetSession();
        orvex_test::SetGeometry(*session, kWidth, kHeight, kWidth);
        HostFrame frame(kWidth, kHeight);
        EXPECT_EQ(session->Process(&frame.meta, &frame.run), 0);
        session->Destory();
    }
    void TearDown() override { OrvexDestroy(); }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    Object object{Settings()};
};

TEST_P(ConcurrentFrames, EveryFrameGetsItsOwnImage)
{
    const int threads = std::get<0>(GetParam());
    const bool burst = std::get<1>(GetParam());
    ASSERT_EQ(OrvexSetBurstMode(burst ? 1 : 0), 0);
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    {
        orvex_test::Watchdog watchdog(std::chrono::seconds(120), std::to_string(threads) + " threads of frames");
        std::vector<std::thread> hosts;
        for (int t = 0; t < threads; ++t) {
            hosts.emplace_back([&, t] {
                Session *session = OrvexGetSession();
                orvex_test::SetGeometry(*session, kWidth, kHeight, kWidth);
                for (int i = 0; i < kFramesPerThread; ++i) {
                    // A different picture on every thread and frame.
                    HostFrame frame(kWidth, kHeight, orvex_test::kFormatRaw10, static_cast<unsigned>(1000 * t + i));
                    if (session->Process(&frame.meta, &frame.run) != 0) {
                        failed.fetch_add(1);
                        continue;
                    }
                    const std::vector<uint8_t> expected = frame.Expected(Settings());
                    const bool right =
                        frame.OnlyImageWritten() && orvex_test::MaxImageDifference(frame.output.data(), expected.data(),
                                                                                   kWidth, kHeight, kWidth) <= 1;
                    wrong.fetch_add(right ? 0 : 1);
                }
                session->Destory();
            });
        }
        for (std::thread &host : hosts) {
            host.join();
        }
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    if (burst) {
        EXPECT_NE(GetOpenCL(), nullptr) << "burst mode keeps the runtime";
        ASSERT_EQ(OrvexSetBurstMode(0), 0);
    }
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_TRUE(sim.Outstanding().empty());
}

INSTANTIATE_TEST_SUITE_P(Threads, ConcurrentFrames, ::testing::Combine(::testing::Values(2, 4), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_burst" : "");
                         });

}  // namespace
