// A session given back while another session's burst frame runs: the release
// thread destroys it in the middle of that frame. The running frame's buffers
// share the pool's import with it; that import must stay for them. Its own
// binary: it needs the release thread, which an OrvexDestroy of an earlier
// test stops for good.
#include <gtest/gtest.h>

#include <atomic>

#include "burst_frames.h"
#include "eventually.h"

namespace {

TEST(BurstForget, SessionGivenBackDuringAnotherFrameLeavesThatFramesImport)
{
    orvex_host::HostSim sim;
    sim.UsePool(4u << 20);
    nxa_algo_mem_allocator_t record = sim.Allocator();
    orvex_test::RecordingRaw2x object;
    OrvexInitInfo info{&record, &object};
    ASSERT_EQ(OrvexInit(&info), 0);
    Session *running = OrvexGetSession();
    Session *givenBack = OrvexGetSession();
    ASSERT_NE(running, nullptr);
    ASSERT_NE(givenBack, nullptr);
    const orvex_test::FrameOutcome reference = orvex_test::RunFrame(sim, object, running, 64, 32, 11);
    ASSERT_EQ(reference.status, 0);

    ASSERT_EQ(OrvexSetBurstMode(1), 0);
    ASSERT_EQ(orvex_test::RunFrame(sim, object, running, 64, 32, 11).status, 0);
    ASSERT_EQ(orvex_test::RunFrame(sim, object, givenBack, 64, 32, 11).status, 0);
    ASSERT_EQ(sim.Outstanding().size(), 4U);
    // Both sessions' buffers lie in the one pool: one parent import.
    ASSERT_EQ(orvex_test::LiveImportsSettled(1), 1);

    // Inside the running frame, after its kernel: the other session goes, and
    // the release thread frees its two buffers before the frame goes on.
    std::atomic<bool> armed{true};
    bool freedDuringFrame = false;
    object.after = [&](Raw2xParam &) {
        if (!armed.exchange(false)) {
            return;
        }
        givenBack->Destory();
        freedDuringFrame = orvex_test::Eventually([&] { return sim.Outstanding().size() == 2; });
    };
    const orvex_test::FrameOutcome got = orvex_test::RunFrame(sim, object, running, 64, 32, 11);
    object.after = nullptr;
    ASSERT_TRUE(freedDuringFrame) << "the release thread did not free the session's buffers";
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.image == reference.image);
    // The running session's buffers are kept, and so is their pool's import.
    EXPECT_EQ(sim.Outstanding().size(), 2U);
    EXPECT_EQ(orvex_test::LiveImportsSettled(1), 1);
    // After the next frame it is still the one import.
    const auto next = orvex_test::RunFrame(sim, object, running, 64, 32, 11);
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(next.image == reference.image);
    EXPECT_EQ(orvex_test::LiveImportsSettled(1), 1);

    running->Destory();
    EXPECT_TRUE(orvex_test::Eventually([&] { return sim.Outstanding().empty(); }));
    ASSERT_EQ(OrvexSetBurstMode(0), 0);
    EXPECT_EQ(orvex_test::LiveImportsSettled(), 0);
    OrvexDestroy();
}

}  // namespace
