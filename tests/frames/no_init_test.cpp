// A frame before OrvexInit (no raw2x object, no allocator record) is
// refused: nothing is allocated, nothing is called, the host's output stays
// as it was. Its own binary, so that no test has initialised the process.
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "fresh_process.h"
#include "host_session.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"

namespace {

TEST(Raw2YuvBeforeInit, FrameIsRefused)
{
    orvex_host::HostSim sim;
    orvex_test::HostFrame frame(16, 8);
    Session session{[](long &) {}};
    orvex_test::SetGeometry(session, 16, 8, 16);
    orvex_test::LogCapture log;
    // No allocator record: no RAW buffer can exist, which is what ORVEX_FRAME_NO_HANDLE says.
    EXPECT_EQ(session.Process(&frame.meta, &frame.run), ORVEX_FRAME_NO_HANDLE);
    const std::vector<std::pair<int, std::string>> messages{
        {orvex_test::kLevelDebug, "Process: start to Process Raw2Yuv."},
        {orvex_test::kLevelError, "Process: no allocator record: call OrvexInit before Process."}};
    EXPECT_EQ(orvex_test::Among(orvex_test::LinesOf(log, "raw_2_yuv.cpp"), messages), messages);
    EXPECT_EQ(sim.MallocCalls(), 0);
    EXPECT_TRUE(frame.OutputUntouched());
    EXPECT_EQ(*session.GetMRawProcessOutParams(), nullptr);
}

}  // namespace

// A record without an allocation or a free callback is refused as a whole:
// OrvexInit still returns 0 and logs the refusal, and a frame then finds no
// allocator record and fails with ORVEX_FRAME_NO_HANDLE instead of calling
// through the null member. Each case in a process of its own, which no
// OrvexInit has reached.
TEST(Raw2YuvBeforeInit, RecordWithoutAllocationCallbacksIsRefused)
{
    using Member = void (*)(nxa_algo_mem_allocator_t &);
    const struct {
        const char *name;
        Member clear;
    } cases[] = {
        {"no driver_mem_malloc", [](nxa_algo_mem_allocator_t &r) { r.driver_mem_malloc = nullptr; }},
        {"no driver_mem_free", [](nxa_algo_mem_allocator_t &r) { r.driver_mem_free = nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        orvex_test::ExpectPassesInFreshProcess([&] {
            orvex_host::HostSim sim;
            nxa_algo_mem_allocator_t record = sim.Allocator();
            c.clear(record);
            orvex_test::ScriptedRaw2x raw2x(&sim);
            OrvexInitInfo info{&record, &raw2x};
            orvex_test::LogCapture log;
            EXPECT_EQ(OrvexInit(&info), ORVEX_OK);
            EXPECT_EQ(log.CountContaining("has no driver_mem_malloc or no driver_mem_free"), 1u);
            Session *session = OrvexGetSession();
            ASSERT_NE(session, nullptr);
            orvex_test::SetGeometry(*session, 16, 8, 16);
            orvex_test::HostFrame frame(16, 8);
            EXPECT_EQ(session->Process(&frame.meta, &frame.run), ORVEX_FRAME_NO_HANDLE);
            EXPECT_TRUE(frame.OutputUntouched());
            EXPECT_EQ(sim.MallocCalls(), 0);
            EXPECT_EQ(raw2x.calls, 0);
            session->Destory();
            OrvexDestroy();
        });
    }
}
