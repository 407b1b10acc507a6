// A frame before OrvexInit (no raw2x object, no allocator record) is
// refused: nothing is allocated, nothing is called, the host's output stays
// as it was. Its own binary, so that no test has initialised the process.
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "host_session.h"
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
