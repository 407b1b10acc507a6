// The RAW-to-YUV stage through Session::Process, over a real session,
// driver memory from the camera host simulator and raw2x objects called
// through their virtual tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/context_ai.h"
#include "frame_fixture.h"
#include "host_session.h"
#include "log_lines.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "postprocess/image_copy.h"

namespace {

using orvex_host::CacheOp;
using orvex_test::FailureText;
using orvex_test::HostFrame;
using orvex_test::MessagesOf;
using Strings = std::vector<std::string>;
using Lines = std::vector<std::pair<int, std::string>>;

constexpr int kDebug = orvex_test::kLevelDebug;
constexpr int kInfo = orvex_test::kLevelInfo;
constexpr int kError = orvex_test::kLevelError;

// Fixture for one session against a simulated host. A test builds a HostFrame, sets the session's
// output size with Geometry, then calls Run, which leaves the status and three views of the log.
// The members are declared so that the session is destroyed first, then the scripted object, then
// the host that the object points to.
class Raw2YuvStage : public ::testing::Test {
protected:
    void SetUp() override { Init(); }
    void TearDown() override
    {
        // These checks come before OrvexDestroy on purpose: the frame itself must have dropped its
        // output parameters and returned its buffers, so nothing may depend on the teardown of the
        // library to release them.
        EXPECT_EQ(*session.GetMRawProcessOutParams(), nullptr);
        EXPECT_TRUE(sim.Outstanding().empty());
        OrvexDestroy();
    }

    void Init()
    {
        // The allocator record is fetched from the simulator at every Init, so a change made to
        // the host beforehand is picked up by calling Init again. It is a member rather than a
        // local because the library is handed its address.
        record = sim.Allocator();
        OrvexInitInfo info{&record, &object};
        ASSERT_EQ(OrvexInit(&info), 0);
    }

    // Sets the output size held by the session. The input size comes from the frame's own record,
    // so the two are given separately and must agree unless a test wants otherwise.
    void Geometry(unsigned w, unsigned h, unsigned stride) { orvex_test::SetGeometry(session, w, h, stride); }

    // Processes one frame and replaces the captured messages of the previous run. It passes
    // frame.runRecord rather than the address of frame.run, which lets a test set that pointer to
    // null. The capture lives only for this call, so messages logged by an earlier Init are not
    // included.
    int Run(HostFrame &frame)
    {
        orvex_test::LogCapture log;
        const int status = session.Process(&frame.meta, frame.runRecord);
        stage = MessagesOf(log, "raw_2_yuv.cpp");
        stageLines = orvex_test::LinesOf(log, "raw_2_yuv.cpp");
        all = log.Messages();
        return status;
    }

    bool Logged(const std::string &text) const
    {
        // A substring match over the messages from every source file in the last Run, where
        // `stage` holds only those from raw_2_yuv.cpp.
        for (const auto &m : all) {
            if (m.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    orvex_test::ScriptedRaw2x object{&sim};
    Session session{[](long &) {}};
    Strings stage;
    Lines stageLines;
    Strings all;
};

// A whole frame: the image is the reference conversion's, exactly the image
// bytes reach the host, the caches run flush, flush, invalidate, and every
// buffer goes back to the host.
TEST_F(Raw2YuvStage, FrameReachesTheHost)
{
    HostFrame frame(64, 48);
    Geometry(64, 48, 64);
    ASSERT_EQ(Run(frame), 0);
    EXPECT_EQ(object.calls, 1);
    EXPECT_EQ(object.seenMount, 270);

    const auto expected = frame.Expected(orvex_host::Raw2xSettings());
    // One step of difference per byte is allowed, because the reference computes in double
    // precision and rounds only at the end.
    EXPECT_LE(orvex_test::MaxImageDifference(frame.output.data(), expected.data(), 64, 48, 64), 1);
    EXPECT_TRUE(frame.OnlyImageWritten());

    ASSERT_EQ(object.buffersDuringCall.size(), 2U);
    const auto &raw = object.buffersDuringCall[0];
    const auto &out = object.buffersDuringCall[1];
    // Two bytes per sample: the RAW buffer holds the unpacked 16-bit samples, not the packed
    // input.
    EXPECT_EQ(raw.size, 64U * 48U * 2U);
    EXPECT_EQ(raw.owner, "ORVEX_ALGO");
    // The width 64 is rounded up to 128. The 48 luma rows are already a multiple of 16, while the
    // 24 chroma rows are rounded up on their own to 32, giving 128 x 80 = 10240 bytes.
    EXPECT_EQ(out.size, 128U * (48U + 32U));
    // The frame replaces the RAW pointer and handle in the run record with those of the buffer it
    // allocated. Only the addresses are compared, since that buffer has gone back to the host by
    // now.
    EXPECT_EQ(frame.run.rawData, raw.addr);
    EXPECT_EQ(frame.run.rawIbuf, raw.ibuf);

    // The order matters on a device without coherent caches. Flushing the RAW buffer makes the
    // CPU's samples visible to the device, flushing the output keeps stale dirty lines from later
    // overwriting the result, and the invalidate after the call makes the CPU read what the device
    // wrote.
    const std::vector<orvex_host::CacheEvent> cache = sim.CacheEvents();
    ASSERT_EQ(cache.size(), 3U);
    EXPECT_EQ(cache[0].buffer, raw.serial);
    EXPECT_EQ(cache[0].op, CacheOp::kFlush);
    EXPECT_EQ(cache[1].buffer, out.serial);
    EXPECT_EQ(cache[1].op, CacheOp::kFlush);
    EXPECT_EQ(cache[2].buffer, out.serial);
    EXPECT_EQ(cache[2].op, CacheOp::kInvalidate);

    const std::string rawText = "iova = " + std::to_string(raw.iova) + ", virtual = " + orvex_test::Hex(raw.addr) +
                                ", ibuf = " + orvex_test::Hex(raw.ibuf);
    // The output address is expected as a signed int, unlike the input address above, so a device
    // address of 2^31 or more appears negative in this message.
    const std::string outText = "iova = " + std::to_string(static_cast<int>(out.iova)) +
                                ", virtual = " + orvex_test::Hex(out.addr) + ", ibuf = " + orvex_test::Hex(out.ibuf);
    // The stage's documented messages, in order; others may come between.
    const Lines documented{{kDebug, "Process: start to Process Raw2Yuv."},
                           {kInfo, "InitRaw2xParamBase: rgb2YuvParam metaCameraBuffer : 0x5eed0"},
                           {kInfo, "InitRaw2xParamBase: inStreamInfo width:64, height: 48, stride = 64, size: 6144"},
                           {kInfo, "InitRaw2xParamBase: outStreamInfo width: 64, height: 48, stride = 64, size: 4608"},
                           {kDebug, "InitRaw2xParamIBuf: rgb2YuvParam input addr: " + rawText},
                           {kDebug, "InitRaw2xParamIBuf: rgb2YuvParam output addr: " + outText},
                           {kInfo, "Raw2xProcess: raw2xClient->Process ends!"},
                           {kInfo, "Raw2xProcess: Exit Raw2xProcess!"}};
    EXPECT_EQ(orvex_test::Among(stageLines, documented), documented);
}

// An image large enough to be copied on worker threads: delivered whole;
// refused (no output buffer), the same failure row as a small one.
TEST_F(Raw2YuvStage, ImageCopiedInBandsOrRefusedWhole)
{
    constexpr int kWidth = 2048;
    constexpr int kHeight = 1408;
    // The image is 2048 x 1408 x 3 / 2 = 4325376 bytes. If the threshold is ever raised above
    // that, the build stops here instead of the test silently covering the single-threaded copy.
    static_assert(size_t{kWidth} * kHeight * 3 / 2 >= orvex_copy::kThreadedCopyMin, "an image copied in bands");
    Geometry(kWidth, kHeight, kWidth);
    HostFrame frame(kWidth, kHeight);
    ASSERT_EQ(Run(frame), 0);
    const auto expected = frame.Expected(orvex_host::Raw2xSettings());
    EXPECT_LE(orvex_test::MaxImageDifference(frame.output.data(), expected.data(), kWidth, kHeight, kWidth), 1);
    EXPECT_TRUE(frame.OnlyImageWritten());

    HostFrame refused(kWidth, kHeight);
    // Only the pointer in the run record is cleared. The frame still owns its output array, so
    // OutputUntouched can check that no band was written before the refusal.
    refused.run.yuvData = nullptr;
    EXPECT_EQ(Run(refused), ORVEX_FRAME_COPY_REFUSED);
    EXPECT_TRUE(Logged("guardc function failed, err = 22\n"));
    EXPECT_TRUE(refused.OutputUntouched());
}

void Put32(uint8_t *record, size_t offset, uint32_t v)
{
    // memcpy works at any offset of the byte array, whatever its alignment, and stores the value
    // in the machine's own byte order, as a struct field would be.
    std::memcpy(record + offset, &v, 4);
}

void Put64(uint8_t *record, size_t offset, uint64_t v)
{
    std::memcpy(record + offset, &v, 8);
}

// The record entry 2 receives, byte for byte, against one built from the
// offsets of its definition.
TEST_F(Raw2YuvStage, RecordIsLaidOutByteForByte)
{
    // Width 40, height 30 and output stride 48 all differ, so two exchanged fields cannot cancel
    // out in the comparison.
    HostFrame frame(40, 30);
    frame.meta.mountPosition = -90;
    Geometry(40, 30, 48);
    object.convert = false;
    ASSERT_EQ(Run(frame), 0);
    ASSERT_EQ(object.buffersDuringCall.size(), 2U);
    const auto &raw = object.buffersDuringCall[0];
    const auto &out = object.buffersDuringCall[1];

    // Starting from zeros makes the test cover the gaps too: a byte not set below, padding
    // included, must be zero in the record the object receives.
    uint8_t expected[432] = {};
    // The negative angle is stored as two's complement, 0xFFFFFFA6 for -90, and must not be
    // normalised to 270.
    Put32(expected, 0, static_cast<uint32_t>(-90));
    Put32(expected, 256, 3);
    Put32(expected, 260, 1);
    // Input stream at 280: width, height, stride (the width after unpacking),
    // format 274, CPU address, device address, bytes of 16-bit samples.
    Put32(expected, 280, 40);
    Put32(expected, 284, 30);
    Put32(expected, 288, 40);
    Put32(expected, 292, 274);
    Put64(expected, 296, reinterpret_cast<uint64_t>(raw.addr));
    Put32(expected, 304, raw.iova);
    // 30 x 40 x 2 = 2400 bytes. The session's stride of 48 plays no part in the input stream.
    Put32(expected, 308, 30 * 40 * 2);
    // Output stream at 312: the session's geometry, format 513, stride x
    // height x 3 / 2 bytes.
    Put32(expected, 312, 40);
    Put32(expected, 316, 30);
    Put32(expected, 320, 48);
    Put32(expected, 324, 513);
    Put64(expected, 328, reinterpret_cast<uint64_t>(out.addr));
    Put32(expected, 336, out.iova);
    // 48 x 30 x 3 / 2 = 2160 bytes, the announced size. The buffer behind it is larger because its
    // dimensions are rounded up.
    Put32(expected, 340, 48 * 30 * 3 / 2);
    Put64(expected, 344, 0x5EED0);
    expected[352] = 2;
    for (size_t i = 0; i < sizeof(expected); ++i) {
        // EXPECT rather than ASSERT, so that one run lists every differing byte and shows which
        // fields moved.
        EXPECT_EQ(object.seen[i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(object.seenMount, -90);
}

// The output buffer holds the luma and half-height chroma planes of the
// width rounded to 128, and never less than what the record announces: a
// stride above the rounded width would otherwise be written past the buffer.
TEST_F(Raw2YuvStage, OutputBufferHoldsWhatTheRecordAnnounces)
{
    // In the first two rows the rounded dimensions decide the size; in the last the announced size
    // does. For 40 x 30 with stride 48, rounding gives 128 x 48 = 6144 bytes against 2160
    // announced, but stride 400 announces 400 x 45 = 18000, so the larger value must win.
    const struct {
        unsigned width, height, stride;
        uint32_t bytes;
    } cases[] = {
        {4000, 3000, 4000, 18481152u},  // 4096 x (3008 + 1504)
        {40, 30, 48, 128u * (32u + 16u)},
        {40, 30, 400, 400u * 30u * 3u / 2u},  // announced 18000 > 6144
    };
    object.convert = false;
    for (const auto &c : cases) {
        HostFrame frame(static_cast<int>(c.width), static_cast<int>(c.height));
        Geometry(c.width, c.height, c.stride);
        // Writes every byte it was told it may, where the host has them.
        object.during = [this](Raw2xParam &p) {
            // The size held by the host is looked up by address and compared before the memset. A
            // failed ASSERT leaves only this lambda, which is enough to skip the write and keep a
            // short buffer from corrupting the test's memory.
            const auto held = sim.Find(p.outStreamInfo.virtAddr);
            ASSERT_TRUE(held.has_value());
            ASSERT_GE(held->size, p.outStreamInfo.size) << "the raw2x object would write past the buffer";
            std::memset(p.outStreamInfo.virtAddr, 0x77, p.outStreamInfo.size);
        };
        ASSERT_EQ(Run(frame), 0) << c.stride;
        ASSERT_EQ(object.buffersDuringCall.size(), 2U);
        EXPECT_EQ(object.buffersDuringCall[1].size, c.bytes) << c.width << " x " << c.height << " / " << c.stride;
        EXPECT_TRUE(frame.OnlyImageWritten());
        // The last byte of the image carries the fill value, so the copy to the host ran to the
        // end and did not stop at a smaller size.
        EXPECT_EQ(frame.output[frame.ImageBytes() - 1], 0x77);
    }
}

// A run record without RAW data is refused before anything is allocated or
// called, so a pooled host never gets an image made of whatever its
// recycled memory held (here the previous frame's).
TEST_F(Raw2YuvStage, FrameWithoutRawDataIsRefused)
{
    sim.UsePool(1u << 20);
    Geometry(16, 8, 16);
    HostFrame previous(16, 8, orvex_test::kFormatRaw10, 3);
    ASSERT_EQ(Run(previous), 0);

    HostFrame frame(16, 8);
    frame.run.rawData = nullptr;
    // The counters already include the previous frame, so they are saved here and must be
    // unchanged after the refusal.
    const int mallocs = sim.MallocCalls();
    const int lookups = sim.GetIbufCalls();
    orvex_test::LogCapture log;
    // Process is called directly because the refusal is logged by session.cpp, and Run keeps log
    // levels only for the lines of raw_2_yuv.cpp.
    EXPECT_EQ(session.Process(&frame.meta, &frame.run), ORVEX_FRAME_NO_HANDLE);
    EXPECT_TRUE(frame.OutputUntouched());
    EXPECT_EQ(sim.MallocCalls(), mallocs);
    EXPECT_EQ(sim.GetIbufCalls(), lookups);
    // The single call belongs to the previous frame.
    EXPECT_EQ(object.calls, 1);
    EXPECT_EQ(frame.meta.format, orvex_test::kFormatRaw10) << "the frame record is left as it was";
    const Lines refusal{{kError, "Process: no raw data: the run record's rawData is null."}};
    EXPECT_EQ(orvex_test::Among(orvex_test::LinesOf(log, "session.cpp"), refusal), refusal);
}

// The object called is the one the frame read and checked, even when the
// host initialises again from a callback during the frame (here its first
// cache flush) with another object or with none.
TEST_F(Raw2YuvStage, ObjectReplacedDuringTheFrameIsNotCalled)
{
    orvex_test::ScriptedRaw2x other{&sim};
    // Keep the null row last. `other` is local and gone when TearDown calls OrvexDestroy; by then
    // the last initialisation has given the library no object instead of a pointer to it.
    const struct {
        const char *name;
        Raw2xObject *replacement;
    } cases[] = {{"another object", &other}, {"no object", nullptr}};
    Geometry(16, 8, 16);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Installs `object` again, since the previous round ended with its replacement.
        Init();
        const int calls = object.calls;
        bool replaced = false;
        sim.SetCallHook([&](orvex_host::HostCall call) {
            // A frame flushes twice, so the flag limits the replacement to the first flush. It is
            // set before OrvexInit so that a flush made during that call could not start another
            // one.
            if (call == orvex_host::HostCall::kFlush && !replaced) {
                replaced = true;
                OrvexInitInfo info{&record, c.replacement};
                OrvexInit(&info);
            }
        });
        HostFrame frame(16, 8);
        EXPECT_EQ(Run(frame), 0);
        // The hook refers to locals of this round, so it must be removed before they go out of
        // scope.
        sim.SetCallHook(nullptr);
        // Without this check the test would also pass if the hook never ran and nothing was
        // replaced.
        EXPECT_TRUE(replaced);
        EXPECT_EQ(object.calls, calls + 1);
        EXPECT_EQ(other.calls, 0);
        const auto expected = frame.Expected(orvex_host::Raw2xSettings());
        EXPECT_LE(orvex_test::MaxImageDifference(frame.output.data(), expected.data(), 16, 8, 16), 1);
    }
}

struct FailureCase {
    const char *name;
    // Takes the base fixture because Raw2YuvFailure, which uses this struct as its parameter type,
    // is defined later. Rows that need the session, host or object cast the reference down to it.
    std::function<void(HostFrame &, Raw2YuvStage &)> setUp;  // may change frame, session, host, object
    int status;
    Strings stageMessages;     // after the two common ones
    const char *otherMessage;  // a message from elsewhere in the library, or null
    bool raw2xCalled;
    // GoogleTest prints a parameter through this operator; without it a failing row would be shown
    // as raw bytes.
    friend std::ostream &operator<<(std::ostream &os, const FailureCase &c) { return os << c.name; }
};

}  // namespace

// Reached by the failure table (the fixture's members are protected).
class Raw2YuvFailure : public Raw2YuvStage, public ::testing::WithParamInterface<FailureCase> {
public:
    Session &TheSession() { return session; }
    orvex_host::HostSim &Host() { return sim; }
    orvex_test::ScriptedRaw2x &Object() { return object; }
    // Needed after a change to what the host's allocator record offers, because Init fetches the
    // record anew.
    void Reinit() { Init(); }
    void ReinitWithout()
    {
        OrvexInitInfo info{&record, nullptr};
        OrvexInit(&info);
    }
};

namespace {

// These two texts are fragments cut before or between the variable parts of a message, such as the
// line number, so that edits to the library do not break the rows.
const char *const kNullLookup = "getIBufByAddr is failed in getIBufByAddr() line(";
const char *const kNoSize = ", MakeUniqueArr, ";

TEST_P(Raw2YuvFailure, HostOutputUntouched)
{
    const FailureCase &c = GetParam();
    HostFrame frame(16, 8);
    Geometry(16, 8, 16);
    // Runs after the frame and the geometry are in place, so a row states only what it changes
    // from a valid 16 x 8 frame.
    c.setUp(frame, *this);
    const int status = Run(frame);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(frame.OutputUntouched());
    EXPECT_EQ(object.calls, c.raw2xCalled ? 1 : 0);
    // ASSERT, because the next line reads the first element.
    ASSERT_GE(stage.size(), 1U);
    EXPECT_EQ(stage[0], "Process: start to Process Raw2Yuv.");
    Strings failures;
    // Keeps just the messages that report a failure and ignores progress lines. The result is
    // compared whole, so a row with an empty list also demands that raw_2_yuv.cpp reports no
    // failure of its own; such rows name the message logged elsewhere.
    for (const auto &m : stage) {
        if (m.find("ERROR: ") != std::string::npos || m.find("guardc") != std::string::npos ||
            m.find("OrvexInit") != std::string::npos || m.find(" record.") != std::string::npos) {
            failures.push_back(m);
        }
    }
    EXPECT_EQ(failures, c.stageMessages);
    if (c.otherMessage != nullptr) {
        EXPECT_TRUE(Logged(c.otherMessage)) << c.otherMessage;
    }
}

auto Format(int code)
{
    // The code is captured by value because the returned function is called long after this one
    // has returned.
    return [code](HostFrame &f, Raw2YuvStage &) { f.meta.format = code; };
}

// The failure is logged twice on its way out: the inner line carries the object's own result, 5,
// and the outer one the status that the frame returns.
const Strings kRaw2xFailed5 = {"Raw2xProcess: " + FailureText("raw2yuv error", "Raw2xProcess", 5),
                               "Process: " + FailureText("raw2yuv error", "Process", ORVEX_FRAME_RAW2X_FAILED)};

// Each row's name becomes part of its test's name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, Raw2YuvFailure,
    ::testing::Values(
        FailureCase{"fbd_15", Format(15), ORVEX_FRAME_NO_HANDLE, {}, kNullLookup, false},
        FailureCase{"fbd_16", Format(16), ORVEX_FRAME_NO_HANDLE, {}, kNullLookup, false},
        FailureCase{"fbd_17", Format(17), ORVEX_FRAME_NO_HANDLE, {}, kNullLookup, false},
        FailureCase{"already_unpacked_6", Format(6), ORVEX_FRAME_NO_HANDLE, {}, kNullLookup, false},
        FailureCase{"unknown_99", Format(99), ORVEX_FRAME_NO_HANDLE, {}, kNullLookup, false},
        FailureCase{"frame_width_0", [](HostFrame &f, Raw2YuvStage &) { f.meta.width = 0; }, ORVEX_FRAME_NO_HANDLE, {}, kNoSize,
                    false},
        FailureCase{"yuv_width_0",
                    [](HostFrame &, Raw2YuvStage &s) { static_cast<Raw2YuvFailure &>(s).TheSession().SetYuvWidth(0); },
                    ORVEX_FRAME_NO_HANDLE, {}, kNoSize, false},
        FailureCase{"yuv_height_0",
                    [](HostFrame &, Raw2YuvStage &s) {
                        static_cast<Raw2YuvFailure &>(s).TheSession().SetYuvHeight(0);
                    },
                    ORVEX_FRAME_NO_HANDLE, {}, kNoSize, false},
        // 65536 x (43696 + 21856) bytes: 2^32 + 983040, which 32-bit arithmetic
        // would wrap to a small buffer for a frame that needs 4 GiB.
        FailureCase{"yuv_size_past_32_bits",
                    [](HostFrame &, Raw2YuvStage &s) {
                        Session &session = static_cast<Raw2YuvFailure &>(s).TheSession();
                        session.SetYuvWidth(65536);
                        // 43691 luma rows round up to 43696 and 21845 chroma rows to 21856,
                        // together 65552, just over the 65536 rows of 65536 bytes that make 2^32.
                        // The announced size, stride x height x 3 / 2, passes 2^32 as well, by
                        // 32768 bytes.
                        session.SetYuvHeight(43691);
                        session.SetYuvStride(65536);
                    },
                    ORVEX_FRAME_NO_HANDLE, {}, kNoSize, false},
        FailureCase{"raw2x_returns_5",
                    [](HostFrame &, Raw2YuvStage &s) { static_cast<Raw2YuvFailure &>(s).Object().result = 5; }, ORVEX_FRAME_RAW2X_FAILED,
                    kRaw2xFailed5, nullptr, true},
        FailureCase{"cache_calls_fail",
                    [](HostFrame &, Raw2YuvStage &s) { static_cast<Raw2YuvFailure &>(s).Host().SetCacheFails(true); },
                    ORVEX_FRAME_RAW2X_FAILED,
                    {"Raw2xProcess: " + FailureText("iBufRaw flushCache error", "Raw2xProcess", 0),
                     "Process: " + FailureText("raw2yuv error", "Process", ORVEX_FRAME_RAW2X_FAILED)},
                    nullptr, false},
        FailureCase{"invalidate_fails",
                    [](HostFrame &, Raw2YuvStage &s) {
                        auto &t = static_cast<Raw2YuvFailure &>(s);
                        // Cache calls start to fail only once the object has been called, so both
                        // flushes succeed and the invalidate is the one that fails. Setting it
                        // earlier would repeat the row above.
                        t.Object().during = [&t](Raw2xParam &) { t.Host().SetCacheFails(true); };
                    },
                    ORVEX_FRAME_RAW2X_FAILED,
                    {"Raw2xProcess: " + FailureText("imageOutYuv invalidateCache error", "Raw2xProcess", 0),
                     "Process: " + FailureText("raw2yuv error", "Process", ORVEX_FRAME_RAW2X_FAILED)},
                    nullptr, true},
        FailureCase{"no_host_output",
                    [](HostFrame &f, Raw2YuvStage &) { f.run.yuvData = nullptr; }, ORVEX_FRAME_COPY_REFUSED,
                    {"Process: guardc function failed, err = 22\n"}, nullptr, true},
        FailureCase{"raw_allocation_fails",
                    [](HostFrame &, Raw2YuvStage &s) {
                        // The first allocation of a frame is the RAW buffer: 16 x 8 samples of two
                        // bytes, the 256 in the expected message.
                        static_cast<Raw2YuvFailure &>(s).Host().FailNthAllocation(1);
                    },
                    ORVEX_FRAME_NO_HANDLE, {}, "allocate buffer is failed for driver_mem_malloc. size:256", false},
        FailureCase{"output_allocation_fails",
                    [](HostFrame &, Raw2YuvStage &s) {
                        // The second is the output buffer: width 16 becomes 128, and the 8 luma
                        // and 4 chroma rows become 16 each, so 128 x 32 = 4096 bytes. The RAW
                        // buffer already exists here, and TearDown checks that it is returned.
                        static_cast<Raw2YuvFailure &>(s).Host().FailNthAllocation(2);
                    },
                    ORVEX_FRAME_NO_HANDLE, {}, "allocate buffer is failed for driver_mem_malloc. size:4096", false},
        FailureCase{"host_has_no_handle",
                    [](HostFrame &, Raw2YuvStage &s) {
                        // The allocation itself succeeds and the handle lookup fails, so TearDown
                        // also checks that memory without a handle goes back to the host.
                        static_cast<Raw2YuvFailure &>(s).Host().SetGetIbufReturnsNull(true);
                    },
                    ORVEX_FRAME_NO_HANDLE, {}, "DriverMemMalloc get ibuf fail p:", false},
        FailureCase{"no_raw2x_object",
                    [](HostFrame &, Raw2YuvStage &s) { static_cast<Raw2YuvFailure &>(s).ReinitWithout(); }, ORVEX_FRAME_RAW2X_FAILED,
                    {"Process: no raw2x object: OrvexInit was given none."}, nullptr, false},
        FailureCase{"no_run_record", [](HostFrame &f, Raw2YuvStage &) { f.runRecord = nullptr; }, ORVEX_FRAME_NO_HANDLE,
                    {"Process: no frame record or no run record."}, nullptr, false},
        FailureCase{"host_without_get_ibuf",
                    [](HostFrame &, Raw2YuvStage &s) {
                        auto &t = static_cast<Raw2YuvFailure &>(s);
                        // Must come before Reinit, which hands the library a record fetched after
                        // the change.
                        t.Host().SetGetIbufMissing(true);
                        t.Reinit();
                    },
                    ORVEX_FRAME_NO_HANDLE, {}, "getIbuf is NULL , pls checkout your mem_allocator version.", false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

}  // namespace
