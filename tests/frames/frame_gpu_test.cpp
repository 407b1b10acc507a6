// The frame end to end on PoCL: Session::Process with the OpenCL raw2x
// object, whose kernel comes from the host root's program binary and runs
// on the host simulator's shared buffers imported without copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adapter_probe.h"
#include "frame_fixture.h"
#include "host_session.h"
#include "orvex/gpu/opencl_interface.h"
#include "recording_raw2x.h"

namespace {

using orvex_host::CacheOp;
using orvex_host::Raw2xSettings;
using orvex_test::HostFrame;

Raw2xSettings Tinted()
{
    Raw2xSettings s;
    s.pattern = orvex_host::BayerPattern::kGBRG;
    s.blackLevel = 48;
    s.gainR = 1.8f;
    s.gainB = 1.4f;
    return s;
}

class FrameOnGpu : public orvex_test::HostSessionTest {
protected:
    Raw2xObject *Object() override { return &object; }
    void TearDown() override
    {
        HostSessionTest::TearDown();
        EXPECT_TRUE(sim.Outstanding().empty());
        orvex_test::ExpectNoMappingLeft();
    }

    // One frame through the session; the image must match both the CPU
    // object on the same samples and the plain reference (on `every`-th
    // block rows and columns, plus the last ones).
    void RunAndCompare(int width, int height, int every)
    {
        HostFrame frame(width, height, orvex_test::kFormatRaw10, 17);
        Geometry(width, height);
        ASSERT_EQ(session->Process(&frame.meta, &frame.run), 0);
        EXPECT_TRUE(object.runtimeDuringCall);
        EXPECT_EQ(object.last, 0);
        EXPECT_EQ(GetOpenCL(), nullptr);
        EXPECT_TRUE(frame.OnlyImageWritten());

        std::vector<uint16_t> samples = frame.Samples();
        std::vector<uint8_t> cpuImage(frame.ImageBytes(), 0);
        Raw2xParam p;
        std::memset(&p, 0, sizeof(p));
        p.inStreamInfo = {width, height, width, kRaw2xFormatRaw16, samples.data(), 0, uint32_t(samples.size() * 2)};
        p.outStreamInfo = {width, height, width, kRaw2xFormatYuv420Sp, cpuImage.data(), 0, uint32_t(cpuImage.size())};
        ASSERT_EQ(orvex_host::CpuRaw2x(Tinted()).Process(&p, 0), 0);
        EXPECT_LE(orvex_test::MaxImageDifference(frame.output.data(), cpuImage.data(), width, height, width), 1);

        const orvex_test::ReferenceConversion reference(samples.data(), width, height, width,
                                                        orvex_test::ReferenceOf(Tinted()));
        int worst = 0;
        auto check = [&](int bx, int by) {
            uint8_t luma[4];
            uint8_t chroma[2];
            reference.Block(bx, by, luma, chroma);
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    const int got = frame.output[static_cast<size_t>(2 * by + j) * width + 2 * bx + i];
                    worst = std::max(worst, std::abs(got - luma[j * 2 + i]));
                }
            }
            for (int k = 0; k < 2; ++k) {
                const int got = frame.output[static_cast<size_t>(width) * (height + by) + 2 * bx + k];
                worst = std::max(worst, std::abs(got - chroma[k]));
            }
        };
        auto sampled = [every](int blocks) {
            std::vector<int> at;
            for (int b = 0; b < blocks; b += every) {
                at.push_back(b);
            }
            if (at.back() != blocks - 1) {
                at.push_back(blocks - 1);  // the far border
            }
            return at;
        };
        for (int by : sampled(height / 2)) {
            for (int bx : sampled(width / 2)) {
                check(bx, by);
            }
        }
        EXPECT_LE(worst, 1);

        // Both buffers flushed before the call, the output invalidated after
        // it (by the object on finishing, then by the stage).
        const auto cache = sim.CacheEvents();
        ASSERT_GE(cache.size(), 3U);
        EXPECT_EQ(cache[0].op, CacheOp::kFlush);
        EXPECT_EQ(cache[1].op, CacheOp::kFlush);
        EXPECT_NE(cache[0].buffer, cache[1].buffer);
        for (size_t i = 2; i < cache.size(); ++i) {
            EXPECT_EQ(cache[i].op, CacheOp::kInvalidate) << i;
            EXPECT_EQ(cache[i].buffer, cache[1].buffer) << i;
        }
        EXPECT_EQ(cache.back().op, CacheOp::kInvalidate);
    }

    orvex_test::RecordingRaw2x object{Tinted()};
};

TEST_F(FrameOnGpu, SmallFrame)
{
    RunAndCompare(96, 64, 1);
}

TEST_F(FrameOnGpu, FourThousandByThreeThousand)
{
    RunAndCompare(4000, 3000, 37);
}

// A failed frame takes the runtime down too, with the buffers it imported.
TEST_F(FrameOnGpu, FailedFrameTearsTheRuntimeDown)
{
    HostFrame frame(64, 32);
    Geometry(64, 32);
    object.forced = 5;
    EXPECT_EQ(session->Process(&frame.meta, &frame.run), ORVEX_FRAME_RAW2X_FAILED);
    EXPECT_TRUE(object.runtimeDuringCall);
    EXPECT_EQ(object.last, 0);
    EXPECT_TRUE(frame.OutputUntouched());
}

// Buffers without a shared descriptor cannot be imported: the kernel is not
// run, the frame fails, nothing stays behind.
TEST_F(FrameOnGpu, BufferWithoutDescriptorFailsTheFrame)
{
    sim.SetNoValidFd(true);
    HostFrame frame(64, 32);
    Geometry(64, 32);
    orvex_test::LogCapture log;
    EXPECT_EQ(session->Process(&frame.meta, &frame.run), ORVEX_FRAME_RAW2X_FAILED);
    EXPECT_EQ(object.last, orvex_host::kRaw2xKernelFailed);
    EXPECT_GT(log.CountContaining("getShareFD: shared fd is invalid"), 0U);
    EXPECT_TRUE(frame.OutputUntouched());
}

// The runtime closes the driver after every frame, but the driver stays
// loaded, as a device's does: from the second frame on, the frame's buffers
// (from one pool of the host's) are imported over the mapping the first frame
// made, and the image is the same.
TEST_F(FrameOnGpu, LaterFramesImportOverTheMappingOfTheFirst)
{
    sim.UsePool(1u << 20);
    Geometry(64, 32);
    const int before = orvex_test::MappingsMade();
    ASSERT_GE(before, 0);
    std::vector<uint8_t> first;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        HostFrame frame(64, 32);
        ASSERT_EQ(session->Process(&frame.meta, &frame.run), 0);
        ASSERT_EQ(GetOpenCL(), nullptr);
        ASSERT_EQ(orvex_test::LiveImportsSettled(), 0);
        EXPECT_EQ(orvex_test::MappingsMade(), before + 1);
        const std::vector<uint8_t> image(frame.output.begin(), frame.output.begin() + frame.ImageBytes());
        if (i == 0) {
            first = image;
        }
        EXPECT_EQ(image, first);
    }
}

}  // namespace
