// Burst mode on PoCL: frames of one geometry through one session keep the
// runtime and the session's buffers, and give the host exactly what frames
// without burst mode give it; whatever ends a burst gives everything back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "burst_frames.h"
#include "kernel_args.h"

namespace {

using orvex_test::FrameOutcome;
using orvex_test::FreeWatch;
using orvex_test::RecordingRaw2x;

constexpr uint32_t kPoolBytes = 4u << 20;

class BurstFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.UsePool(kPoolBytes);
        record = sim.Allocator();
        watch = std::make_unique<FreeWatch>(record);
        Init(&object);
        session = OrvexGetSession();
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override
    {
        OrvexSetBurstMode(0);
        session->Destory();
        OrvexDestroy();
        ExpectNothingKept();
    }

    void Init(Raw2xObject *raw2x)
    {
        OrvexInitInfo info{&record, raw2x};
        ASSERT_EQ(OrvexInit(&info), 0);
    }

    FrameOutcome Frame(int width, int height, unsigned seed)
    {
        return orvex_test::RunFrame(sim, object, session, width, height, seed);
    }

    // The frame without burst mode: the reference.
    FrameOutcome Reference(int width, int height, unsigned seed)
    {
        OrvexSetBurstMode(0);
        FrameOutcome out = Frame(width, height, seed);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(GetOpenCL(), nullptr);
        return out;
    }

    void ExpectSameFrame(const FrameOutcome &got, const FrameOutcome &want)
    {
        EXPECT_EQ(got.status, 0);
        EXPECT_TRUE(got.image == want.image) << "the image differs from the frame without burst mode";
        EXPECT_EQ(got.param, want.param) << "the record differs beyond the buffer addresses";
        EXPECT_EQ(got.cache, want.cache);
        EXPECT_EQ(got.cacheBuffer, want.cacheBuffer);
        EXPECT_EQ(got.rawData, got.rawBuffer);
        EXPECT_NE(got.rawIbufAtCall, nullptr);
        EXPECT_EQ(got.rawIbuf, got.rawIbufAtCall);
    }

    // No runtime, no host buffer, nothing imported left with the driver, and
    // every buffer of the library freed with no import left.
    void ExpectNothingKept()
    {
        EXPECT_EQ(GetOpenCL(), nullptr);
        EXPECT_TRUE(sim.Outstanding().empty()) << sim.Outstanding().size() << " host buffers not freed";
        orvex_test::ExpectNoMappingLeft();
        for (int live : FreeWatch::LiveImportsAtFrees()) {
            EXPECT_EQ(live, 0) << "a buffer was freed while the driver still had an import";
        }
    }

    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    std::unique_ptr<FreeWatch> watch;
    RecordingRaw2x object;
    Session *session = nullptr;
};

TEST_F(BurstFrames, GiveTheFramesOfNoBurstWithOneRuntimeAndOneSetOfBuffers)
{
    const unsigned seeds[] = {3, 4, 5, 6};
    std::vector<FrameOutcome> reference;
    for (unsigned seed : seeds) {
        reference.push_back(Reference(64, 32, seed));
    }
    ASSERT_EQ(OrvexSetBurstMode(1), 0);
    const int mallocs = sim.MallocCalls();
    VXC::OpenCL *runtime = nullptr;
    const void *rawBuffer = nullptr;
    const void *yuvBuffer = nullptr;
    for (size_t i = 0; i < reference.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameOutcome got = Frame(64, 32, seeds[i]);
        ExpectSameFrame(got, reference[i]);
        // The runtime stays up between frames, the buffers stay the session's.
        ASSERT_NE(GetOpenCL(), nullptr);
        if (i == 0) {
            runtime = GetOpenCL();
            rawBuffer = got.rawBuffer;
            yuvBuffer = got.yuvBuffer;
        }
        EXPECT_EQ(GetOpenCL(), runtime);
        EXPECT_EQ(got.rawBuffer, rawBuffer);
        EXPECT_EQ(got.yuvBuffer, yuvBuffer);
        EXPECT_EQ(sim.Outstanding().size(), 2U);
    }
    EXPECT_EQ(sim.MallocCalls() - mallocs, 2);
    ASSERT_EQ(OrvexSetBurstMode(0), 0);
    ExpectNothingKept();
    // And without burst mode again, frames are as before.
    ExpectSameFrame(Frame(64, 32, seeds[0]), reference[0]);
    EXPECT_EQ(GetOpenCL(), nullptr);
}

// Each way a burst ends: afterwards nothing is kept, and the next frame
// starts afresh with the same image.
TEST_F(BurstFrames, EveryTeardownGivesEverythingBack)
{
    const FrameOutcome reference = Reference(64, 32, 9);
    RecordingRaw2x otherObject;
    const struct {
        const char *name;
        std::function<void()> end;
    } cases[] = {
        {"burst mode turned off", [&] { OrvexSetBurstMode(0); }},
        {"OrvexInit again (a new copy of the allocator record)", [&] { Init(&object); }},
        {"OrvexInit with another raw2x object",
         [&] {
             Init(&otherObject);
             Init(&object);
         }},
        {"a failed frame",
         [&] {
             object.forced = 5;
             EXPECT_EQ(Frame(64, 32, 9).status, ORVEX_FRAME_RAW2X_FAILED);
             object.forced = 0;
         }},
        {"a frame without raw data",
         [&] {
             orvex_test::HostFrame frame(64, 32);
             frame.run.rawData = nullptr;
             EXPECT_EQ(session->Process(&frame.meta, &frame.run), ORVEX_FRAME_NO_HANDLE);
         }},
        {"OrvexDestroy", [&] { OrvexDestroy(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OrvexSetBurstMode(1), 0);
        ExpectSameFrame(Frame(64, 32, 9), reference);
        ExpectSameFrame(Frame(64, 32, 9), reference);
        ASSERT_NE(GetOpenCL(), nullptr);
        ASSERT_EQ(sim.Outstanding().size(), 2U);
        c.end();
        ExpectNothingKept();
        ASSERT_EQ(OrvexSetBurstMode(1), 0);
        const int mallocs = sim.MallocCalls();
        ExpectSameFrame(Frame(64, 32, 9), reference);
        EXPECT_EQ(sim.MallocCalls() - mallocs, 2) << "the next frame starts afresh";
        ASSERT_EQ(OrvexSetBurstMode(0), 0);
    }
}

// The same asked for by the raw2x object, inside a burst frame: that frame
// still delivers its image on the kept runtime, and at its end nothing is
// kept.
TEST_F(BurstFrames, TeardownAskedForInsideAFrameHappensAtItsEnd)
{
    const FrameOutcome reference = Reference(64, 32, 8);
    const struct {
        const char *name;
        std::function<void()> inside;
    } cases[] = {
        {"burst mode turned off", [] { OrvexSetBurstMode(0); }},
        {"OrvexInit again", [&] { Init(&object); }},
        {"OrvexDestroy", [] { OrvexDestroy(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OrvexSetBurstMode(1), 0);
        ExpectSameFrame(Frame(64, 32, 8), reference);
        VXC::OpenCL *runtime = GetOpenCL();
        bool keptDuringTheCall = false;
        object.after = [&](Raw2xParam &) {
            c.inside();
            keptDuringTheCall = GetOpenCL() == runtime && sim.Outstanding().size() == 2;
        };
        ExpectSameFrame(Frame(64, 32, 8), reference);
        object.after = nullptr;
        EXPECT_TRUE(keptDuringTheCall) << "the frame's runtime and buffers stay until its end";
        ExpectNothingKept();
    }
}

// New buffers when the geometry changes, the old ones' imports released
// before they are freed; every frame is the frame without burst mode.
TEST_F(BurstFrames, GeometryChangeMidBurst)
{
    const struct {
        int width, height;
        unsigned seed;
        bool newBuffers;
    } frames[] = {{64, 32, 1, true}, {64, 32, 2, false}, {96, 64, 3, true}, {96, 64, 4, false}, {64, 32, 5, true}};
    std::vector<FrameOutcome> reference;
    for (const auto &f : frames) {
        reference.push_back(Reference(f.width, f.height, f.seed));
    }
    ASSERT_EQ(OrvexSetBurstMode(1), 0);
    for (size_t i = 0; i < reference.size(); ++i) {
        SCOPED_TRACE(i);
        const int mallocs = sim.MallocCalls();
        ExpectSameFrame(Frame(frames[i].width, frames[i].height, frames[i].seed), reference[i]);
        EXPECT_EQ(sim.MallocCalls() - mallocs, frames[i].newBuffers ? 2 : 0);
        EXPECT_EQ(sim.Outstanding().size(), 2U) << "the previous geometry's buffers are freed";
        EXPECT_NE(GetOpenCL(), nullptr);
    }
    const std::vector<int> frees = FreeWatch::LiveImportsAtFrees();
    EXPECT_GE(frees.size(), 4U);
    for (int live : frees) {
        EXPECT_EQ(live, 0) << "a buffer was freed while the driver still had an import of its allocation";
    }
}

// The raw2x object fills a buffer of the host's own through the kept
// runtime; between frames the host frees it (with the pool it came from)
// and allocates a new one, which may get the same addresses. Each frame
// fills the buffer of that frame, and nothing imported from a freed pool
// stays with the driver.
TEST_F(BurstFrames, HostFreesAndAllocatesAgainBetweenFrames)
{
    constexpr uint32_t kSideBytes = 4096;
    const FrameOutcome reference = Reference(64, 32, 7);
    void *side = nullptr;
    uint32_t value = 0;
    object.after = [&](Raw2xParam &) {
        // By the host's own handle: the buffer is not the library's.
        nxa_ibuf *handle = record.get_ibuf(side);
        ASSERT_NE(handle, nullptr);
        const VXC::OpenCL::Arg args[2] = {
            orvex_test::Memory(VXC::OpenCL::ArgKind::kBufferHandle, handle, static_cast<int32_t>(kSideBytes)),
            orvex_test::Scalar(VXC::OpenCL::ArgKind::kUint32, value),
        };
        const size_t global[1] = {kSideBytes / 4};
        const VXC::OpenCL::WorkGroup group = orvex_test::Geometry(1, global);
        EXPECT_TRUE(GetOpenCL()->Call("orvex_test_fill", group, args, 2));
        EXPECT_TRUE(GetOpenCL()->FinishAndInvalidate(*handle));
    };
    ASSERT_EQ(OrvexSetBurstMode(1), 0);
    int liveAfterFirst = -1;
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        // A pool of its own, the buffer past its first page: imported as a
        // part of the pool's allocation.
        sim.UsePool(1u << 20);
        void *first = record.driver_mem_malloc(kSideBytes, "host", nullptr);
        side = record.driver_mem_malloc(kSideBytes, "host", nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(side, nullptr);
        ASSERT_NE(sim.Find(side)->offset, 0U);
        value = 0x1000 + frame;
        ExpectSameFrame(Frame(64, 32, 7), reference);
        const auto *words = static_cast<const uint32_t *>(side);
        for (uint32_t i = 0; i < kSideBytes / 4; ++i) {
            ASSERT_EQ(words[i], value) << "word " << i;
        }
        record.driver_mem_free(side, "host", nullptr);
        record.driver_mem_free(first, "host", nullptr);
        const int live = orvex_test::LiveImportsSettled(1);
        if (frame == 1) {
            liveAfterFirst = live;
        }
        EXPECT_EQ(live, liveAfterFirst) << "an import of a freed pool stays with the driver";
        EXPECT_LE(live, 1) << "at most the pool of the library's kept buffers";
    }
    EXPECT_NE(GetOpenCL(), nullptr);
}

}  // namespace
