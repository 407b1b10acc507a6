// One whole frame on PoCL with each OpenCL call of the frame failed in turn,
// and each host callback failed in turn: whatever fails, the frame neither
// crashes nor hangs, it fails or delivers the right image, the host's output
// is untouched on failure, every driver object and host buffer is given
// back, no mapping stays, and the next frame is the reference again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host_raw2x/opencl_raw2x.h"
#include "watchdog.h"
#include "wrapped_frame.h"

namespace {

using orvex_host::HostCall;
using orvex_test::HostFrame;

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr unsigned kSeed = 23;

// The host callbacks the sweeps fail in turn, with their names for the messages.
constexpr HostCall kHostCalls[] = {HostCall::kMalloc, HostCall::kGetIbuf, HostCall::kFlush, HostCall::kInvalidate};
const char *const kHostCallNames[] = {"allocation", "get_ibuf", "flushCache", "invalidateCache"};

// Pattern, black level, gains R, G, B.
orvex_host::Raw2xSettings Settings()
{
    return orvex_host::Raw2xSettings{orvex_host::BayerPattern::kGRBG, 40, 1.6f, 1.0f, 1.3f};
}

// The OpenCL object, or a failure of its entry before or after it ran.
class FailingEntry : public Raw2xObject {
public:
    enum Mode { kNone, kBefore, kAfter };
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override
    {
        if (mode == kBefore) {
            return 7;
        }
        const int32_t status = inner.Process(param, mountPosition);
        return mode == kAfter ? 9 : status;
    }
    orvex_host::OpenClRaw2x inner{Settings()};
    Mode mode = kNone;
};

class FrameFaults : public orvex_test::WrappedFrames {
protected:
    void SetUp() override
    {
        WrappedFrames::SetUp();
        slot.target = &entry;
        Geometry(kWidth, kHeight);
    }

    // One frame, bounded by a watchdog; its status.
    int Frame(HostFrame &frame, const std::string &what)
    {
        orvex_test::Watchdog watchdog(std::chrono::seconds(120), what);
        return session->Process(&frame.meta, &frame.run);
    }

    bool IsReference(const HostFrame &frame) const
    {
        return frame.OnlyImageWritten() && std::equal(reference.begin(), reference.end(), frame.output.begin());
    }

    // The unfaulted frame: its image, checked once against the CPU object.
    void TakeReference()
    {
        HostFrame frame(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        ASSERT_EQ(Frame(frame, "reference frame"), 0);
        std::vector<uint16_t> samples = frame.Samples();
        std::vector<uint8_t> cpuImage(frame.ImageBytes(), 0);
        Raw2xParam p;
        std::memset(&p, 0, sizeof(p));
        p.inStreamInfo = {kWidth, kHeight, kWidth, kRaw2xFormatRaw16, samples.data(), 0, uint32_t(samples.size() * 2)};
        p.outStreamInfo = {
            kWidth, kHeight, kWidth, kRaw2xFormatYuv420Sp, cpuImage.data(), 0, uint32_t(cpuImage.size())};
        ASSERT_EQ(orvex_host::CpuRaw2x(Settings()).Process(&p, 0), 0);
        ASSERT_LE(orvex_test::MaxImageDifference(frame.output.data(), cpuImage.data(), kWidth, kHeight, kWidth), 1);
        reference.assign(frame.output.begin(), frame.output.begin() + static_cast<std::ptrdiff_t>(frame.ImageBytes()));
        ExpectNothingLeft();
    }

    // A frame with the fault armed, then the unfaulted frame after it.
    void FaultedThenClean(const std::string &what, const std::function<void()> &disarm)
    {
        SCOPED_TRACE(what);
        HostFrame frame(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        const int status = Frame(frame, what);
        disarm();
        if (status == 0) {
            EXPECT_TRUE(IsReference(frame)) << "a frame reported done delivers the image";
        } else {
            EXPECT_TRUE(frame.OutputUntouched()) << "status " << status;
        }
        ExpectNothingLeft();

        HostFrame next(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        EXPECT_EQ(Frame(next, what + ", next frame"), 0);
        EXPECT_TRUE(IsReference(next));
        ExpectNothingLeft();
    }

    // A burst of three frames with the fault armed for the second: the
    // first and the third are the reference, a failed second takes
    // everything down, and once the burst is over nothing is left.
    void BurstFaultedInTheMiddle(const std::string &what, const std::function<void()> &arm,
                                 const std::function<void()> &disarm)
    {
        SCOPED_TRACE(what);
        wrap.reset();
        ASSERT_EQ(OrvexSetBurstMode(1), 0);
        HostFrame first(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        ASSERT_EQ(Frame(first, what + ", first frame"), 0);
        EXPECT_TRUE(IsReference(first));
        arm();
        HostFrame second(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        const int status = Frame(second, what);
        disarm();
        if (status == 0) {
            EXPECT_TRUE(IsReference(second)) << "a frame reported done delivers the image";
        } else {
            EXPECT_TRUE(second.OutputUntouched()) << "status " << status;
            ExpectNothingLeft();
        }
        HostFrame third(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        EXPECT_EQ(Frame(third, what + ", third frame"), 0);
        EXPECT_TRUE(IsReference(third));
        ASSERT_EQ(OrvexSetBurstMode(0), 0);
        ExpectNothingLeft();
    }

    FailingEntry entry;
    std::vector<uint8_t> reference;
};

TEST_F(FrameFaults, EachDriverCallFailedInTurn)
{
    ASSERT_NO_FATAL_FAILURE(TakeReference());
    wrap.reset();
    {
        HostFrame frame(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        ASSERT_EQ(Frame(frame, "counted frame"), 0);
    }
    const long calls = wrap.calls();
    std::vector<std::string> names;
    for (long n = 1; n <= calls; ++n) {
        names.push_back(wrap.call_name(n));
    }
    // Bring-up, program, imports, launch, finish and tear-down at least.
    ASSERT_GT(calls, 30);
    for (long n = 1; n <= calls; ++n) {
        wrap.reset();
        wrap.fail_call(n, CL_OUT_OF_RESOURCES);
        FaultedThenClean("driver call " + std::to_string(n) + " (" + names[static_cast<size_t>(n - 1)] + ")", [&] {
            EXPECT_EQ(wrap.refusals(), 1) << "the armed call was reached";
            wrap.clear_failures();
        });
    }
}

TEST_F(FrameFaults, EachHostCallbackFailedInTurn)
{
    ASSERT_NO_FATAL_FAILURE(TakeReference());
    int before[4] = {};
    for (int k = 0; k < 4; ++k) {
        before[k] = sim.Calls(kHostCalls[k]);
    }
    {
        HostFrame frame(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        ASSERT_EQ(Frame(frame, "counted frame"), 0);
    }
    int calls[4] = {};
    for (int k = 0; k < 4; ++k) {
        calls[k] = sim.Calls(kHostCalls[k]) - before[k];
    }
    // Two buffers allocated, looked up and flushed, the output invalidated.
    EXPECT_EQ(calls[0], 2);
    EXPECT_GE(calls[1], 2);
    EXPECT_EQ(calls[2], 2);
    EXPECT_GE(calls[3], 1);
    for (int k = 0; k < 4; ++k) {
        for (int n = 1; n <= calls[k]; ++n) {
            sim.FailNthCall(kHostCalls[k], n);
            FaultedThenClean(std::string(kHostCallNames[k]) + " call " + std::to_string(n),
                             [&] { sim.FailNthCall(kHostCalls[k], 0); });
        }
    }
    const struct {
        const char *name;
        FailingEntry::Mode mode;
    } entryFailures[] = {{"raw2x entry fails before running", FailingEntry::kBefore},
                         {"raw2x entry fails after its kernel ran", FailingEntry::kAfter}};
    for (const auto &c : entryFailures) {
        entry.mode = c.mode;
        FaultedThenClean(c.name, [&] { entry.mode = FailingEntry::kNone; });
    }
}

// The same sweep over the second frame of a burst, which runs on the kept
// runtime and buffers: each of its driver calls and host callbacks failed in
// turn, and the raw2x entry failed before and after its kernel.
TEST_F(FrameFaults, EachCallOfTheSecondBurstFrameFailedInTurn)
{
    ASSERT_NO_FATAL_FAILURE(TakeReference());
    long driverCalls = 0;
    int hostCalls[4] = {};
    {
        wrap.reset();
        ASSERT_EQ(OrvexSetBurstMode(1), 0);
        HostFrame first(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        ASSERT_EQ(Frame(first, "counted first frame"), 0);
        const long before = wrap.calls();
        int beforeHost[4] = {};
        for (int k = 0; k < 4; ++k) {
            beforeHost[k] = sim.Calls(kHostCalls[k]);
        }
        HostFrame second(kWidth, kHeight, orvex_test::kFormatRaw10, kSeed);
        ASSERT_EQ(Frame(second, "counted second frame"), 0);
        EXPECT_TRUE(IsReference(second));
        driverCalls = wrap.calls() - before;
        for (int k = 0; k < 4; ++k) {
            hostCalls[k] = sim.Calls(kHostCalls[k]) - beforeHost[k];
        }
        ASSERT_EQ(OrvexSetBurstMode(0), 0);
        ExpectNothingLeft();
    }
    // No bring-up and no allocation: imports, launch, finish, cache calls.
    EXPECT_GT(driverCalls, 3);
    EXPECT_EQ(hostCalls[0], 0);
    EXPECT_EQ(hostCalls[2], 2);
    for (long n = 1; n <= driverCalls; ++n) {
        BurstFaultedInTheMiddle(
            "second burst frame, driver call " + std::to_string(n), [&] { wrap.fail_call(n, CL_OUT_OF_RESOURCES); },
            [&] {
                EXPECT_EQ(wrap.refusals(), 1) << "the armed call was reached";
                wrap.clear_failures();
            });
    }
    for (int k = 0; k < 4; ++k) {
        for (int n = 1; n <= hostCalls[k]; ++n) {
            BurstFaultedInTheMiddle(
                std::string("second burst frame, ") + kHostCallNames[k] + " call " + std::to_string(n),
                [&] { sim.FailNthCall(kHostCalls[k], n); }, [&] { sim.FailNthCall(kHostCalls[k], 0); });
        }
    }
    for (FailingEntry::Mode mode : {FailingEntry::kBefore, FailingEntry::kAfter}) {
        BurstFaultedInTheMiddle(
            std::string("second burst frame, raw2x entry fails ") +
                (mode == FailingEntry::kBefore ? "before" : "after"),
            [&] { entry.mode = mode; }, [&] { entry.mode = FailingEntry::kNone; });
    }
}

}  // namespace
