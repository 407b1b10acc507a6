// A frame's stages in the system trace, read back from the stand-in's file:
// three frames of the OpenCL object on PoCL, per-frame and in burst mode,
// each a Session::Process span holding its stages in order on the host
// thread, the unpack and copy bands on their own threads inside their
// stage, and the frame's counters; and a frame that fails still closes every
// span it opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "burst_frames.h"
#include "hitrace/trace_standin.h"
#include "temp_dir.h"
#include "trace_json.h"

namespace {

using orvex_test::TraceRead;
using orvex_test::TraceSpan;

// Large enough for the output copy to run in bands (4 MiB and more).
constexpr int kWidth = 2048;
constexpr int kHeight = 1368;

class FrameTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.UsePool(16u << 20);
        record = sim.Allocator();
        OrvexInitInfo info{&record, &object};
        ASSERT_EQ(OrvexInit(&info), 0);
        session = OrvexGetSession();
        ASSERT_NE(session, nullptr);
        path = dir.Path() + "/frames.json";
    }
    void TearDown() override
    {
        HiTraceStandinClose();
        OrvexSetBurstMode(0);
        session->Destory();
    }

    // The trace of `frames` frames; each frame's result in `results`.
    TraceRead Trace(int frames, std::vector<int> *results)
    {
        EXPECT_EQ(HiTraceStandinOpen(path.c_str()), 0);
        for (int i = 0; i < frames; ++i) {
            results->push_back(orvex_test::RunFrame(sim, object, session, kWidth, kHeight, 20 + i).status);
        }
        EXPECT_EQ(HiTraceStandinClose(), 0);
        return orvex_test::ReadTraceFile(path);
    }

    orvex_test::TempDir dir;
    std::string path;
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record{};
    orvex_test::RecordingRaw2x object;
    Session *session = nullptr;
};

std::vector<TraceSpan> Named(const TraceRead &trace, const std::string &name)
{
    std::vector<TraceSpan> out;
    for (const TraceSpan &s : trace.spans) {
        if (s.name == name) {
            out.push_back(s);
        }
    }
    std::sort(out.begin(), out.end(), [](const TraceSpan &a, const TraceSpan &b) { return a.begin < b.begin; });
    return out;
}

bool Inside(const TraceSpan &inner, const TraceSpan &outer)
{
    return inner.begin >= outer.begin && inner.end <= outer.end;
}

// The spans of `outer`'s thread directly inside it (one level down), by start.
std::vector<TraceSpan> Children(const TraceRead &trace, const TraceSpan &outer)
{
    std::vector<TraceSpan> out;
    for (const TraceSpan &s : trace.spans) {
        if (s.tid == outer.tid && s.depth == outer.depth + 1 && Inside(s, outer)) {
            out.push_back(s);
        }
    }
    std::sort(out.begin(), out.end(), [](const TraceSpan &a, const TraceSpan &b) { return a.begin < b.begin; });
    return out;
}

std::vector<std::string> NamesOf(const std::vector<TraceSpan> &spans)
{
    std::vector<std::string> names;
    for (const TraceSpan &s : spans) {
        names.push_back(s.name);
    }
    return names;
}

// Spans named `name` on other threads than `outer`'s, inside it in time.
size_t OnOtherThreadsInside(const TraceRead &trace, const std::string &name, const TraceSpan &outer)
{
    size_t n = 0;
    for (const TraceSpan &s : Named(trace, name)) {
        n += s.tid != outer.tid && Inside(s, outer) ? 1 : 0;
    }
    return n;
}

TEST_F(FrameTrace, EachFrameHoldsItsStagesInOrder)
{
    for (bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "burst" : "per-frame");
        ASSERT_EQ(OrvexSetBurstMode(burst ? 1 : 0), 0);
        std::vector<int> results;
        const TraceRead trace = Trace(3, &results);
        ASSERT_EQ(trace.fault, "");
        EXPECT_TRUE(trace.open.empty()) << trace.open.size() << " spans never closed";
        EXPECT_EQ(results, std::vector<int>(3, 0));

        const std::vector<TraceSpan> frames = Named(trace, "orvex.process");
        ASSERT_EQ(frames.size(), 3u);
        const std::vector<std::string> stages = {"orvex.preprocess", "orvex.bringup", "orvex.flush.raw",
                                                 "orvex.flush.yuv",  "orvex.raw2x",   "orvex.invalidate.yuv",
                                                 "orvex.copy",       "orvex.end"};
        const std::string end = burst ? "orvex.burst.keep" : "orvex.teardown";
        for (size_t f = 0; f < frames.size(); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const TraceSpan &frame = frames[f];
            EXPECT_EQ(frame.depth, 0);
            const std::vector<TraceSpan> children = Children(trace, frame);
            EXPECT_EQ(NamesOf(children), stages);
            double sum = 0;
            for (const TraceSpan &s : children) {
                sum += s.end - s.begin;
            }
            EXPECT_LE(sum, frame.end - frame.begin) << "the stages take longer than their frame";
            for (const TraceSpan &s : children) {
                if (s.name == "orvex.preprocess") {
                    const std::vector<TraceSpan> unpack = Children(trace, s);
                    ASSERT_EQ(NamesOf(unpack), std::vector<std::string>{"orvex.unpack"});
                    EXPECT_EQ(OnOtherThreadsInside(trace, "orvex.unpack.band", unpack[0]), 4u);
                } else if (s.name == "orvex.copy") {
                    EXPECT_EQ(OnOtherThreadsInside(trace, "orvex.copy.band", s), 4u);
                } else if (s.name == "orvex.end") {
                    EXPECT_EQ(NamesOf(Children(trace, s)), (std::vector<std::string>{"orvex.drain", end}));
                }
            }
        }
        // The frame's bytes: its RAW samples and the output announced.
        const uint32_t rawBytes = kWidth * kHeight * 2;
        const uint32_t yuvBytes = kWidth * kHeight * 3 / 2;
        size_t byteCounts = 0;
        int64_t lastKept = -1;
        for (const auto &c : trace.counters) {
            if (c.name == "orvex.frame.bytes") {
                ++byteCounts;
                EXPECT_EQ(c.value, static_cast<int64_t>(rawBytes) + yuvBytes);
            } else if (c.name == "orvex.burst.kept") {
                lastKept = c.value;
            }
        }
        EXPECT_EQ(byteCounts, 3u);
        EXPECT_EQ(lastKept, burst ? 2 : -1) << "the buffers burst mode keeps";
    }
}

TEST_F(FrameTrace, FailingFrameClosesEverySpanItOpened)
{
    sim.SetCacheFails(true);
    std::vector<int> results;
    const TraceRead trace = Trace(1, &results);
    sim.SetCacheFails(false);
    ASSERT_EQ(trace.fault, "");
    EXPECT_EQ(results, std::vector<int>{ORVEX_FRAME_RAW2X_FAILED});
    EXPECT_TRUE(trace.open.empty()) << trace.open.size() << " spans never closed";
    const std::vector<TraceSpan> frames = Named(trace, "orvex.process");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(NamesOf(Children(trace, frames[0])),
              (std::vector<std::string>{"orvex.preprocess", "orvex.bringup", "orvex.flush.raw", "orvex.end"}));
}

}  // namespace
