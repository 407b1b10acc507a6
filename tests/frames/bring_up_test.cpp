// Frames whose GPU runtime cannot be brought up: this runtime finds no
// OpenCL driver. The stage brings the runtime up only for the raw2x object;
// a failed bring-up is logged once a frame, by InitOpencl's own error that
// names the step, and the frame goes on: the object finds no runtime through
// GetOpenCL and converts on the CPU.
#include <gtest/gtest.h>

#include <string>

#include "frame_fixture.h"
#include "host_session.h"
#include "log_lines.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"

namespace {

class FailedBringUp : public orvex_test::HostSessionTest, public ::testing::WithParamInterface<bool> {
protected:
    Raw2xObject *Object() override { return &object; }
    void TearDown() override
    {
        EXPECT_EQ(OrvexSetBurstMode(0), ORVEX_OK);
        HostSessionTest::TearDown();
        EXPECT_TRUE(sim.Outstanding().empty()) << "every buffer went back to the host";
    }

    orvex_test::ScriptedRaw2x object{&sim};
};

TEST_P(FailedBringUp, IsLoggedOnceAFrameAndTheFrameGoesOn)
{
    const bool burst = GetParam();
    ASSERT_EQ(OrvexSetBurstMode(burst ? 1 : 0), ORVEX_OK);
    bool runtimeDuringCall = true;
    object.during = [&](Raw2xParam &) { runtimeDuringCall = GetOpenCL() != nullptr; };
    Geometry(32, 16);
    // In burst mode the second frame finds no kept runtime and tries again.
    for (unsigned frameIndex = 0; frameIndex < 2; ++frameIndex) {
        SCOPED_TRACE(std::string(burst ? "burst" : "per-frame") + " frame " + std::to_string(frameIndex));
        orvex_test::HostFrame frame(32, 16, orvex_test::kFormatRaw10, 40 + frameIndex);
        orvex_test::LogCapture log;
        ASSERT_EQ(session->Process(&frame.meta, &frame.run), ORVEX_OK);

        EXPECT_EQ(object.calls, static_cast<int>(frameIndex + 1));
        EXPECT_FALSE(runtimeDuringCall);
        const auto expected = frame.Expected(orvex_host::Raw2xSettings());
        EXPECT_LE(orvex_test::MaxImageDifference(frame.output.data(), expected.data(), 32, 16, 32), 1);
        // The bring-up's own error, which names the failing step.
        const auto bringUp = orvex_test::LinesFrom(log, "opencl_interface.cpp", "InitOpencl");
        ASSERT_EQ(bringUp.size(), 1U);
        EXPECT_EQ(bringUp[0].first, orvex_test::kLevelError);
        EXPECT_TRUE(orvex_test::At(log, orvex_test::kLevelWarn).empty()) << "nothing more of the failed bring-up";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FailedBringUp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Burst" : "PerFrame");
                         });

}  // namespace
