// The pre-processing stage over a real session and driver memory from the
// camera host simulator (shared memory).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "guard_page.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "log_lines.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "preprocess/pre_process_raw_data.h"
#include "reference_unpack.h"

namespace {

using orvex_test::kLevelDebug;
using orvex_test::kLevelError;
using orvex_test::kLevelInfo;
using Lines = std::vector<std::pair<int, std::string>>;

const std::pair<int, std::string> kStart{kLevelInfo, "start to pre process raw data."};
const std::pair<int, std::string> kDone{kLevelInfo, "pre process raw data successfully!."};
const std::pair<int, std::string> kFbd{kLevelInfo, "come in opt----------------isFbdFormat"};
const std::pair<int, std::string> kUnpack{kLevelDebug, "come in opt----------------Raw10To16Opt"};

camera::MetaFrame Frame(int format, int width, int height, int stride)
{
    camera::MetaFrame f;
    std::memset(&f, 0x5C, sizeof(f));  // the framework's part must stay as it was
    f.mountPosition = 90;
    f.format = format;
    f.width = width;
    f.height = height;
    f.stride = stride;
    return f;
}

class PreProcessStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        record = sim.Allocator();
        OrvexInitInfo info{&record, nullptr};
        ASSERT_EQ(OrvexInit(&info), 0);
    }
    void TearDown() override
    {
        Holder().reset();
        EXPECT_TRUE(sim.Outstanding().empty());
        OrvexDestroy();
    }

    Session::RawBuffer &Holder() { return *session.GetMRawProcessOutParams(); }

    // Runs the stage; returns its messages.
    Lines Run(camera::MetaFrame &frame, void *rawData)
    {
        orvex_test::LogCapture log;
        OrvexRunInfo run{rawData, nullptr, nullptr, nullptr};
        EXPECT_EQ(PreProcessRawData(&session).Process(&frame, &run), 0);
        lastLog = log.Records();
        return Stage(log);
    }

    // The stage's own messages, in order: which of them appear tells the
    // path the frame took. Other messages may come and go.
    static Lines Stage(const orvex_test::LogCapture &log)
    {
        return orvex_test::Among(orvex_test::LinesFrom(log, "pre_process_raw_data.cpp", "Process"),
                                 Lines{kStart, kDone, kFbd, kUnpack});
    }

    bool LoggedNoBuffer() const
    {
        for (const auto &r : lastLog) {
            if (r.level == kLevelError && r.message.find(", MakeUniqueArr, ") != std::string::npos &&
                r.message.size() >= 21 && r.message.compare(r.message.size() - 21, 21, "sz is less than zero.") == 0) {
                return true;
            }
        }
        return false;
    }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    Session session{[](long &) {}};
    std::vector<orvex_test::LogRecord> lastLog;
};

TEST_F(PreProcessStage, Format10FrameIsUnpackedIntoTheSession)
{
    const int width = 4000;
    const int height = 3000;
    std::vector<uint8_t> packed =
        orvex_test::RandomBytes(orvex_test::SourceBytes(orvex_test::kFormatRaw10, width, height, 0), 21);
    camera::MetaFrame frame = Frame(10, width, height, 5008);
    const camera::MetaFrame before = frame;

    EXPECT_EQ(Run(frame, orvex_test::AsSource(packed)), (Lines{kStart, kUnpack, kDone}));

    ASSERT_NE(Holder(), nullptr);
    const auto buffers = sim.Outstanding();
    ASSERT_EQ(buffers.size(), 1U);
    EXPECT_EQ(buffers[0].addr, static_cast<void *>(Holder().get()));
    EXPECT_EQ(buffers[0].size, 24000000U);
    EXPECT_EQ(frame.format, 6);
    EXPECT_EQ(frame.stride, width);
    EXPECT_EQ(frame.width, width);
    EXPECT_EQ(frame.height, height);
    EXPECT_EQ(frame.mountPosition, before.mountPosition);
    EXPECT_EQ(std::memcmp(frame.frameworkHeader, before.frameworkHeader, sizeof(before.frameworkHeader)), 0);
    const std::vector<uint16_t> expected =
        orvex_test::ReferenceFrame(packed, orvex_test::kFormatRaw10, width, height, 0);
    EXPECT_EQ(std::memcmp(Holder().get(), expected.data(), expected.size() * sizeof(uint16_t)), 0);
}

// A host sizes a format-10 frame as height rows of the pitch. At widths
// whose rows are longer than that pitch the frame still ends right before
// an inaccessible page, and the session's buffer holds the samples the
// stream has, the last row's bits past the frame read as 0.
TEST_F(PreProcessStage, Format10FrameSizedByItsPitchIsReadWithinIt)
{
    const int height = 6;
    for (int width : {641, 1934, 4148}) {
        const size_t bytes = orvex_test::SourceBytes(orvex_test::kFormatRaw10, width, height, 0);
        const std::vector<uint8_t> packed = orvex_test::RandomBytes(bytes, static_cast<uint32_t>(width));
        orvex_test::GuardedBytes source(bytes);
        ASSERT_NE(source.Data(), nullptr);
        std::memcpy(source.Data(), packed.data(), bytes);
        camera::MetaFrame frame = Frame(10, width, height, static_cast<int>(orvex_test::Raw10Pitch(width)));
        EXPECT_EQ(Run(frame, source.Data()), (Lines{kStart, kUnpack, kDone})) << width;
        ASSERT_NE(Holder(), nullptr);
        const std::vector<uint16_t> expected =
            orvex_test::ReferenceFrame(packed, orvex_test::kFormatRaw10, width, height, 0);
        EXPECT_EQ(std::memcmp(Holder().get(), expected.data(), expected.size() * sizeof(uint16_t)), 0) << width;
        Holder().reset();
    }
}

// FBD frames: a held buffer is released, the holder ends empty and the
// record is left as it was.
TEST_F(PreProcessStage, FbdFramesLeaveTheHolderEmpty)
{
    for (int format : {15, 16, 17}) {
        for (bool held : {false, true}) {
            if (held) {
                Holder() = MakeUniqueArr<uint16_t>(64 * 8);
            }
            std::vector<uint8_t> packed(64 * 8 * 2, 0x11);
            camera::MetaFrame frame = Frame(format, 64, 8, 80);
            const camera::MetaFrame before = frame;
            EXPECT_EQ(Run(frame, packed.data()), (Lines{kStart, kFbd, kDone})) << format;
            EXPECT_EQ(Holder(), nullptr);
            EXPECT_TRUE(sim.Outstanding().empty()) << format;
            EXPECT_EQ(std::memcmp(&frame, &before, sizeof(frame)), 0) << format;
        }
    }
}

// Any other format: nothing is allocated, the holder keeps what it had and
// the record is untouched.
TEST_F(PreProcessStage, OtherFormatsTouchNothing)
{
    for (int format : {6, 0, 9, 11, 14, 18, -1}) {
        for (bool held : {false, true}) {
            Holder() = held ? MakeUniqueArr<uint16_t>(16) : Session::RawBuffer(nullptr, FreeAlign);
            const uint16_t *kept = Holder().get();
            const int mallocs = sim.MallocCalls();
            std::vector<uint8_t> packed(64, 0x22);
            camera::MetaFrame frame = Frame(format, 8, 4, 16);
            const camera::MetaFrame before = frame;
            EXPECT_EQ(Run(frame, packed.data()), (Lines{kStart, kDone})) << format;
            EXPECT_EQ(Holder().get(), kept) << format;
            EXPECT_EQ(sim.MallocCalls(), mallocs) << format;
            EXPECT_EQ(std::memcmp(&frame, &before, sizeof(frame)), 0) << format;
        }
    }
}

// Missing records: without a frame record nothing happens; without a run
// record the buffer is made but nothing is read.
TEST_F(PreProcessStage, MissingRecordsAreNotDereferenced)
{
    orvex_test::LogCapture log;
    EXPECT_EQ(PreProcessRawData(&session).Process(nullptr, nullptr), 0);
    EXPECT_EQ(Stage(log), (Lines{kStart, kDone}));
    EXPECT_EQ(sim.MallocCalls(), 0);
    camera::MetaFrame frame = Frame(10, 16, 2, 32);
    EXPECT_EQ(PreProcessRawData(&session).Process(&frame, nullptr), 0);
    EXPECT_NE(Holder(), nullptr);
    EXPECT_EQ(frame.format, 6);
}

// No samples, or more than 32 bits can count: no buffer (and no write
// through a wrapped size), the frame still reads as unpacked.
TEST_F(PreProcessStage, FrameWithoutSamplesGetsNoBuffer)
{
    const struct {
        int width;
        int height;
    } cases[] = {{0, 3000}, {4000, 0}, {-8, 4}, {-8, -4}, {-1, -1}, {65537, 65537}};
    for (const auto &c : cases) {
        std::vector<uint8_t> packed(256, 0x33);
        camera::MetaFrame frame = Frame(10, c.width, c.height, 77);
        EXPECT_EQ(Run(frame, packed.data()), (Lines{kStart, kUnpack, kDone}));
        EXPECT_TRUE(LoggedNoBuffer()) << c.width << " x " << c.height;
        EXPECT_EQ(Holder(), nullptr);
        EXPECT_EQ(sim.MallocCalls(), 0);
        EXPECT_EQ(frame.format, 6);
        EXPECT_EQ(frame.stride, c.width);
    }
}

// A buffer still held from an earlier frame is reused when it has room and
// replaced when it has not (a smaller one would be overrun).
TEST_F(PreProcessStage, HeldBufferIsReusedOnlyWhenLargeEnough)
{
    const int width = 40;
    const int height = 6;
    std::vector<uint8_t> packed =
        orvex_test::RandomBytes(orvex_test::SourceBytes(orvex_test::kFormatRaw10, width, height, 0), 8);
    const std::vector<uint16_t> expected =
        orvex_test::ReferenceFrame(packed, orvex_test::kFormatRaw10, width, height, 0);
    for (int heldSamples : {width * height, width * height + 100, width * height - 1}) {
        Holder() = MakeUniqueArr<uint16_t>(heldSamples);
        const uint64_t held = sim.Find(Holder().get())->serial;
        camera::MetaFrame frame = Frame(10, width, height, 64);
        Run(frame, orvex_test::AsSource(packed));
        ASSERT_NE(Holder(), nullptr);
        const auto buffers = sim.Outstanding();
        ASSERT_EQ(buffers.size(), 1U);
        EXPECT_EQ(buffers[0].addr, static_cast<void *>(Holder().get()));
        EXPECT_EQ(buffers[0].serial == held, heldSamples >= width * height) << heldSamples;
        EXPECT_GE(buffers[0].size, static_cast<uint32_t>(width * height * 2));
        EXPECT_EQ(std::memcmp(Holder().get(), expected.data(), expected.size() * sizeof(uint16_t)), 0);
    }
}

// Session::Process runs the stage first: the frame is unpacked (the record
// says so) before the RAW-to-YUV stage, which refuses it here for want of a
// raw2x object and gives the buffer back.
TEST_F(PreProcessStage, SessionProcessRunsTheStage)
{
    std::vector<uint8_t> packed =
        orvex_test::RandomBytes(orvex_test::SourceBytes(orvex_test::kFormatRaw10, 24, 5, 0), 3);
    camera::MetaFrame frame = Frame(10, 24, 5, 32);
    OrvexRunInfo run{orvex_test::AsSource(packed), nullptr, nullptr, nullptr};
    EXPECT_EQ(session.Process(&frame, &run), ORVEX_FRAME_RAW2X_FAILED);
    EXPECT_EQ(frame.format, 6);
    EXPECT_EQ(frame.stride, 24);
    EXPECT_EQ(sim.MallocCalls(), 1);
    EXPECT_EQ(Holder(), nullptr);
    EXPECT_TRUE(sim.Outstanding().empty());
}

}  // namespace
