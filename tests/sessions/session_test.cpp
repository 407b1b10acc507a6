// A session on its own, built with a release callback of the test's.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"

namespace {

// Exercises a Session constructed directly, so its release callback is a lambda that records the
// key and the session stays owned by the test. The fixture's tests cover stored values, hand-back
// and the result of Process without calling OrvexInit. The buffer test does call it, with the
// simulated host's allocator, and then counts what the host still has outstanding. In the fixture,
// the vector must stay declared before the session, so that it outlives the callback that writes
// to it.
class SessionTest : public ::testing::Test {
protected:
    std::vector<long> released;
    Session session{[this](long &key) { released.push_back(key); }};
};

TEST_F(SessionTest, StartsEmptyAndStoresWhatTheHostSets)
{
    EXPECT_EQ(session.GetCameraId(), 0);
    EXPECT_EQ(session.GetYuvWidth(), 0u);
    EXPECT_EQ(session.GetYuvHeight(), 0u);
    EXPECT_EQ(session.GetYuvStride(), 0u);
    EXPECT_EQ(*session.GetMRawProcessOutParams(), nullptr);

    // Width, height and stride differ within a round, so a mixed-up setter shows: 4000 gives 4000,
    // 2000 and 3999.
    for (unsigned int v : {1u, 4000u, UINT_MAX}) {
        session.SetYuvWidth(v);
        session.SetYuvHeight(v / 2);
        session.SetYuvStride(v - 1);
        EXPECT_EQ(session.GetYuvWidth(), v);
        EXPECT_EQ(session.GetYuvHeight(), v / 2);
        EXPECT_EQ(session.GetYuvStride(), v - 1);
    }
    for (int id : {-1, 7, INT_MIN}) {
        session.SetCameraId(id);
        EXPECT_EQ(session.GetCameraId(), id);
    }
}

TEST_F(SessionTest, DestoryHandsItsKeyToTheReleaseCallback)
{
    session.Destory();
    // Read without waiting, as the callback has run by the time Destory returns; the session
    // itself is still alive.
    EXPECT_EQ(released, std::vector<long>{session.GetKey()});
}

TEST_F(SessionTest, ProcessNeverReportsSuccessWithoutTheFrameStages)
{
    int frame[16] = {};
    void *runInfo[4] = {};
    EXPECT_EQ(session.Process(nullptr, nullptr), ORVEX_FRAME_NO_HANDLE);
    EXPECT_EQ(session.Process(frame, runInfo), ORVEX_FRAME_NO_HANDLE);
}

TEST(SessionBufferTest, DestructorReleasesAHeldBufferThroughItsHolder)
{
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    OrvexInitInfo info{&record, nullptr};
    ASSERT_EQ(OrvexInit(&info), 0);
    orvex_test::LogCapture capture;
    long key = 0;
    {
        Session s{[](long &) {}};
        key = s.GetKey();
        Session::RawBuffer *holder = s.GetMRawProcessOutParams();
        EXPECT_EQ(holder, s.GetMRawProcessOutParams());
        *holder = MakeUniqueArr<uint16_t>(100);
        ASSERT_NE(*holder, nullptr);
        // A stage may move the buffer out and back in.
        Session::RawBuffer taken = std::move(*holder);
        EXPECT_EQ(*holder, nullptr);
        *holder = std::move(taken);
        // Moving the holder passes ownership on, so the host still counts one buffer.
        EXPECT_EQ(sim.Outstanding().size(), 1u);
    }
    EXPECT_TRUE(sim.Outstanding().empty());
    ASSERT_EQ(sim.Frees().size(), 1u);
    EXPECT_EQ(sim.Frees()[0].owner, "ORVEX_ALGO");
    bool logged = false;
    for (const auto &r : capture.Records()) {
        // The key is narrowed to int to match the logged text: 4294967303 would appear as 7.
        logged |= r.level == orvex_test::kLevelInfo && r.message.find("session.cpp, ~Session, ") == 0 &&
                  r.message.substr(r.message.rfind(", ") + 2) ==
                      "session " + std::to_string(static_cast<int>(key)) + " notify ready remove";
    }
    EXPECT_TRUE(logged);
}

}  // namespace
