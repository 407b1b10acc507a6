// A session given back in burst mode: the release thread destroys it, which
// releases the imports of its kept buffers and then frees them, while the
// runtime stays up for the other sessions. Its own binary: it needs the
// release thread, which an OrvexDestroy of an earlier test stops for good.
#include <gtest/gtest.h>

#include "burst_frames.h"
#include "eventually.h"

namespace {

using orvex_test::Eventually;
using orvex_test::FreeWatch;

TEST(BurstRelease, SessionGivenBackReleasesItsImportsThenItsBuffers)
{
    orvex_host::HostSim sim;
    sim.UsePool(4u << 20);
    nxa_algo_mem_allocator_t record = sim.Allocator();
    FreeWatch watch(record);
    orvex_test::RecordingRaw2x object;
    OrvexInitInfo info{&record, &object};
    ASSERT_EQ(OrvexInit(&info), 0);
    Session *first = OrvexGetSession();
    ASSERT_NE(first, nullptr);

    const orvex_test::FrameOutcome reference = orvex_test::RunFrame(sim, object, first, 64, 32, 11);
    ASSERT_EQ(reference.status, 0);
    ASSERT_EQ(OrvexSetBurstMode(1), 0);
    for (int i = 0; i < 2; ++i) {
        const auto got = orvex_test::RunFrame(sim, object, first, 64, 32, 11);
        ASSERT_EQ(got.status, 0);
        EXPECT_TRUE(got.image == reference.image);
    }
    VXC::OpenCL *runtime = GetOpenCL();
    ASSERT_NE(runtime, nullptr);
    ASSERT_EQ(sim.Outstanding().size(), 2U);
    // The pool's import is kept for the session's buffers.
    EXPECT_EQ(orvex_test::LiveImportsSettled(1), 1);

    const size_t earlierFrees = FreeWatch::LiveImportsAtFrees().size();
    first->Destory();
    ASSERT_TRUE(Eventually([&] { return sim.Outstanding().empty(); })) << "the session's buffers were not freed";
    const std::vector<int> frees = FreeWatch::LiveImportsAtFrees();
    ASSERT_EQ(frees.size(), earlierFrees + 2);
    for (int live : frees) {
        EXPECT_EQ(live, 0) << "a kept buffer was freed while the driver still had an import of it";
    }
    // Burst mode goes on: the runtime stays, another session's frames use it.
    EXPECT_EQ(GetOpenCL(), runtime);
    Session *second = OrvexGetSession();
    ASSERT_NE(second, nullptr);
    const auto got = orvex_test::RunFrame(sim, object, second, 64, 32, 11);
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.image == reference.image);
    EXPECT_EQ(GetOpenCL(), runtime);

    second->Destory();
    ASSERT_TRUE(Eventually([&] { return sim.Outstanding().empty(); }));
    ASSERT_EQ(OrvexSetBurstMode(0), 0);
    EXPECT_EQ(GetOpenCL(), nullptr);
    EXPECT_EQ(orvex_test::LiveImportsSettled(), 0);
    OrvexDestroy();
}

}  // namespace
