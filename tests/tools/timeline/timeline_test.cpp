// The timeline of a known trace (fixtures/two_frames.json): its lanes, its
// stages and their means as the fixture's events define them, and the
// picture itself: its size, and along each row of each lane the stage's
// colour wherever the fixture has a span there and the lane's background
// wherever it has none, at given sizes and at the height the lanes need.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "png_image.h"
#include "temp_dir.h"
#include "timeline_layout.h"
#include "timeline_png.h"
#include "trace_model.h"

namespace {

using orvex_timeline::Layout;
using orvex_timeline::Rgb;
using orvex_timeline::TimelineOptions;
using orvex_timeline::Trace;

// The tests read this trace, lay it out with LayOut and compare the layout with the tables below.
// Those that look at pixels also have WriteTimelineOfFile draw the same file with the same
// options, and take the coordinates to probe from their own call of LayOut, so they rely on equal
// input giving an equal layout. The directory is a macro that the build has to define.
const std::string kFixture = std::string(ORVEX_TIMELINE_FIXTURES) + "/two_frames.json";

// The fixture's spans as it defines them: lane (in the order the timeline
// shows them: the frames' thread, then by first span), nesting depth,
// microseconds, name.
struct FixtureSpan {
    // Index into Layout::lanes when both frames are shown; with fewer frames the lanes can be
    // others.
    size_t lane;
    // Also the row within the lane: depth 0 is the top row, and a span nested in it lies one row
    // below.
    int depth;
    double begin;
    double end;
    const char *name;
};
// The order matters: the test of the written names picks spans 0, 8 and 12 by index. Spans of the
// same lane and depth never overlap, so a column lies inside at most one of them.
const FixtureSpan kSpans[] = {
    {0, 0, 1000, 11000, "demo.frame"},
    {0, 1, 1500, 4000, "orvex.unpack"},
    {0, 1, 5000, 9000, "demo.raw2x"},
    {0, 1, 9500, 10500, "orvex.copy"},
    {0, 0, 12000, 22000, "demo.frame"},
    {0, 1, 12500, 15000, "orvex.unpack"},
    {0, 1, 16000, 20000, "demo.raw2x"},
    {0, 1, 20500, 21500, "orvex.copy"},
    {1, 0, 1600, 3800, "orvex.unpack.band"},
    {2, 0, 1700, 3900, "orvex.unpack.band"},
    {1, 0, 12600, 14800, "orvex.unpack.band"},
    {2, 0, 12700, 14900, "orvex.unpack.band"},
    {3, 0, 6000, 8000, "kernel"},
};
// Begin and end of both demo.frame spans, in microseconds. The pixel test leaves out the columns
// near them in every lane, not just in the lane that holds the frames.
const double kFrameEdges[] = {1000, 11000, 12000, 22000};

Trace ReadFixture()
{
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failed read the caller goes on with whatever the trace holds.
    Trace trace;
    std::string error;
    EXPECT_TRUE(orvex_timeline::ReadTrace(kFixture, &trace, &error)) << error;
    return trace;
}

// A height of 0 asks for as much as the lanes need. The number of frames keeps its default, with
// which both frames of the fixture are shown.
TimelineOptions Options(int width, int height)
{
    TimelineOptions o;
    o.width = width;
    o.height = height;
    o.frameSpan = "demo.frame";
    o.title = "two frames";
    return o;
}

// The column of a time, as the layout's window and plot edges define it.
double Column(const Layout &l, double us)
{
    // Linear from the window to the plot, so the window must not be empty. For example, a window
    // of 1000 to 22000 on a plot from column 100 to 1150 puts 11500 at 100 + 10500 / 21000 * 1050
    // = 625. The result is not rounded.
    return l.plotLeft + (us - l.begin) / (l.end - l.begin) * (l.plotRight - l.plotLeft);
}

// Exact, with no tolerance, so a pixel blended from two colours matches neither of them.
bool Is(const uint8_t *p, Rgb c)
{
    return p[0] == c.r && p[1] == c.g && p[2] == c.b;
}

std::string Text(const uint8_t *p)
{
    // Converted to numbers because a uint8_t sent to a stream would print as a character.
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The worker spans of frame 1 end by 3900 and those of frame 2 begin at 12600, so workers of one
// name can follow each other in a lane; two that run at once cannot, which makes two lanes for
// four threads. The host lane has two rows because its stages are nested in demo.frame.
TEST(Timeline, LanesFollowTheThreadsAndWorkersOfOneNameShareThem)
{
    const Trace trace = ReadFixture();
    const Layout l = orvex_timeline::LayOut(trace, Options(1200, 600));
    ASSERT_EQ(l.lanes.size(), 4u);
    EXPECT_EQ(l.lanes[0].label, "host");
    EXPECT_EQ(l.lanes[1].label, "orvex-unpack 1 (2 threads)");
    EXPECT_EQ(l.lanes[2].label, "orvex-unpack 2 (2 threads)");
    EXPECT_EQ(l.lanes[3].label, "pocl-worker");
    EXPECT_EQ(l.lanes[0].rows, 2);
    EXPECT_EQ(l.lanes[1].rows, 1);
    EXPECT_EQ(l.framesInTrace, 2u);
    ASSERT_EQ(l.frames.size(), 2u);
    EXPECT_EQ(l.frames[0].number, 1u);
    EXPECT_EQ(l.zero, 1000.0);

    // The last frame alone: frame 1's workers are gone, frame 2's two run
    // at once and take a lane each.
    TimelineOptions last = Options(1200, 600);
    // Keeps the last frame, not the first, and it keeps its number in the trace, 2. The zero of
    // the time axis moves to its begin, 12000. The pocl-worker lane goes too, as its one span,
    // 6000 to 8000, lies in frame 1.
    last.frames = 1;
    const Layout one = orvex_timeline::LayOut(trace, last);
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_EQ(one.frames[0].number, 2u);
    EXPECT_EQ(one.zero, 12000.0);
    ASSERT_EQ(one.lanes.size(), 3u);
    EXPECT_EQ(one.lanes[1].label, "orvex-unpack 1");
    EXPECT_EQ(one.lanes[2].label, "orvex-unpack 2");
}

TEST(Timeline, StagesHaveTheMeansAndCountsOfTheirSpans)
{
    // The trace is a temporary that is gone after this statement, so the layout must not refer to
    // it for the names read below.
    const Layout l = orvex_timeline::LayOut(ReadFixture(), Options(1200, 600));
    const struct {
        const char *name;
        size_t count;
        // Span times are in microseconds and means in milliseconds: the four orvex.unpack.band
        // spans last 2200 each, which gives 2.2.
        double meanMs;
    } expected[] = {
        // In the order they first begin.
        {"demo.frame", 2, 10.0}, {"orvex.unpack", 2, 2.5}, {"orvex.unpack.band", 4, 2.2},
        {"demo.raw2x", 2, 4.0},  {"kernel", 1, 2.0},       {"orvex.copy", 2, 1.0},
    };
    // Fatal, because the loop indexes l.stages by the length of the expected table.
    ASSERT_EQ(l.stages.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(l.stages[i].name, expected[i].name);
        EXPECT_EQ(l.stages[i].count, expected[i].count) << expected[i].name;
        EXPECT_NEAR(l.stages[i].meanMs, expected[i].meanMs, 1e-9) << expected[i].name;
        // Compares with the earlier stages only, which covers each pair once. Distinct colours
        // also matter to the pixel test, which recognises a stage by its colour alone.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(l.stages[i].colour.r == l.stages[j].colour.r && l.stages[i].colour.g == l.stages[j].colour.g &&
                         l.stages[i].colour.b == l.stages[j].colour.b)
                << expected[i].name << " and " << expected[j].name << " share a colour";
        }
    }
}

TEST(Timeline, EachLaneRowHoldsItsStagesWhereTheTraceHasSpansAndBackgroundElsewhere)
{
    orvex_test::TempDir dir;
    ASSERT_TRUE(dir.Made());
    // Two given sizes, and one as high as the lanes need.
    for (const auto &size :
         {std::pair<int, int>{1200, 600}, std::pair<int, int>{1920, 1080}, std::pair<int, int>{1920, 0}}) {
        const TimelineOptions o = Options(size.first, size.second);
        const std::string png = dir.File("timeline.png");
        std::string error;
        ASSERT_TRUE(orvex_timeline::WriteTimelineOfFile(png, kFixture, o, &error)) << error;
        const orvex_test::PngImage image = orvex_test::DecodePng(png);
        // The same options as the picture's, or the columns and rows probed below would not be
        // those drawn.
        const Layout l = orvex_timeline::LayOut(ReadFixture(), o);
        ASSERT_EQ(image.width, static_cast<png_uint_32>(size.first));
        if (size.second > 0) {
            ASSERT_EQ(image.height, static_cast<png_uint_32>(size.second));
        } else {
            ASSERT_EQ(image.height, static_cast<png_uint_32>(l.height));
            ASSERT_LT(l.height, 600) << "four lanes and a legend of six stages";
        }

        // Fatal, since the lane numbers in kSpans mean nothing if the layout has other lanes.
        ASSERT_EQ(l.lanes.size(), 4u);
        ASSERT_GE(l.rowHeight, 14) << "rows high enough for names";
        // Counted afresh for each size; columns skipped near an edge count as neither.
        size_t coloured = 0;
        size_t background = 0;
        for (size_t lane = 0; lane < l.lanes.size(); ++lane) {
            for (int row = 0; row < l.lanes[lane].rows; ++row) {
                // The row's first pixel row lies above any name drawn in it.
                const png_uint_32 y = static_cast<png_uint_32>(l.lanes[lane].top + row * l.rowHeight + 1);
                for (int x = l.plotLeft + 1; x < l.plotRight; ++x) {
                    const FixtureSpan *here = nullptr;
                    bool nearEdge = false;
                    for (const FixtureSpan &s : kSpans) {
                        if (s.lane != lane || s.depth != row) {
                            continue;
                        }
                        const double x0 = Column(l, s.begin);
                        const double x1 = Column(l, s.end);
                        // Column gives fractions while pixels are whole, so the columns around an
                        // edge are left out rather than judged. An edge at 200.4 skips 198 to 202
                        // and leaves 203, which is 2.6 away.
                        nearEdge = nearEdge || std::fabs(x - x0) < 2.5 || std::fabs(x - x1) < 2.5;
                        if (x > x0 && x < x1) {
                            here = &s;
                        }
                    }
                    // Checked whatever the lane and row, unlike the span edges above, which count
                    // only in their own.
                    for (const double edge : kFrameEdges) {
                        nearEdge = nearEdge || std::fabs(x - Column(l, edge)) < 2.5;
                    }
                    if (nearEdge) {
                        continue;
                    }
                    const uint8_t *p = image.At(static_cast<png_uint_32>(x), y);
                    if (here != nullptr) {
                        const size_t stage = l.StageIndex(here->name);
                        // Fatal, as the next line uses the index to subscript the stages.
                        ASSERT_LT(stage, l.stages.size());
                        EXPECT_TRUE(Is(p, l.stages[stage].colour)) << here->name << " at column " << x << " of lane "
                                                                   << lane << " row " << row << ": " << Text(p);
                        ++coloured;
                    } else {
                        // No fixture span covers this column at this depth, so a span drawn in the
                        // wrong lane or row shows up here.
                        EXPECT_TRUE(Is(p, orvex_timeline::kLaneBackground))
                            << "column " << x << " of lane " << lane << " row " << row << ": " << Text(p);
                        ++background;
                    }
                }
            }
        }
        // Both kinds were looked at, in numbers.
        EXPECT_GT(coloured, 1000u);
        EXPECT_GT(background, 1000u);
    }
}

// Whether a name is drawn depends on its length against its box, not on the box alone: kernel fits
// in 2 ms, while the 17 characters of orvex.unpack.band do not fit in 2.2 ms.
TEST(Timeline, NamesAreWrittenInBoxesWideEnoughForThem)
{
    orvex_test::TempDir dir;
    ASSERT_TRUE(dir.Made());
    const TimelineOptions o = Options(1200, 600);
    const std::string png = dir.File("names.png");
    std::string error;
    ASSERT_TRUE(orvex_timeline::WriteTimelineOfFile(png, kFixture, o, &error)) << error;
    const orvex_test::PngImage image = orvex_test::DecodePng(png);
    const Layout l = orvex_timeline::LayOut(ReadFixture(), o);
    // The box's middle row, between its edges: ink where a name is.
    auto inked = [&](const FixtureSpan &s) {
        const png_uint_32 y = static_cast<png_uint_32>(l.lanes[s.lane].top + s.depth * l.rowHeight + l.rowHeight / 2);
        const Rgb fill = l.stages[l.StageIndex(s.name)].colour;
        size_t n = 0;
        // Starts three columns inside the left edge and stops short of the right one, so that the
        // box's edges are not counted as ink.
        for (int x = static_cast<int>(Column(l, s.begin)) + 3; x < static_cast<int>(Column(l, s.end)) - 2; ++x) {
            // Adds one for each pixel that is not exactly the fill, so softened edges of letters
            // count too.
            n += !Is(image.At(static_cast<png_uint_32>(x), y), fill);
        }
        return n;
    };
    EXPECT_GT(inked(kSpans[0]), 10u) << "demo.frame, ten milliseconds wide";
    EXPECT_GT(inked(kSpans[12]), 10u) << "kernel, a short name";
    // Zero ink means the name is left out altogether; one cut to fit would leave some in this row.
    EXPECT_EQ(inked(kSpans[8]), 0u) << "orvex.unpack.band is longer than its box";
}

TEST(Timeline, TracesInEitherFormAndFaultsOfTheFile)
{
    Trace trace;
    std::string error;
    // The bare array, X events only, no frames: one window over everything.
    ASSERT_TRUE(orvex_timeline::ParseTrace(
        R"([{"ph":"X","name":"a","pid":1,"tid":2,"ts":10,"dur":5},{"ph":"X","name":"b","pid":1,"tid":2,"ts":11,"dur":2},
            {"ph":"B","name":"left open","pid":1,"tid":3,"ts":12}])",
        &trace, &error))
        << error;
    ASSERT_EQ(trace.spans.size(), 3u);
    EXPECT_EQ(trace.spans[1].name, "b");
    // b runs from 11 to 13, inside a's 10 to 15 on the same thread, so it is nested one deep.
    EXPECT_EQ(trace.spans[1].depth, 1);
    // The B event at 12 has no matching end, so it gets the latest end in the trace, 10 + 5 = 15.
    EXPECT_EQ(trace.spans[2].end, 15.0) << "an open span ends with the trace";
    // The trace gives the thread no name, so one is made from its tid.
    EXPECT_EQ(trace.threads[0].name, "thread 2");
    const Layout l = orvex_timeline::LayOut(trace, Options(1200, 600));
    EXPECT_TRUE(l.frames.empty());
    // Without frames the axis starts at the earliest span, and threads 2 and 3 get a lane each.
    EXPECT_EQ(l.zero, 10.0);
    EXPECT_EQ(l.lanes.size(), 2u);

    // One fault for each step of reading: text that does not parse, an object without the key, and
    // a key whose value is no array.
    const struct {
        const char *text;
        const char *error;
    } faults[] = {
        {"{\"traceEvents\": [", "not JSON"},
        {"{\"events\": []}", "no \"traceEvents\" in the JSON object"},
        {"{\"traceEvents\": 3}", "the trace events are not an array"},
    };
    for (const auto &f : faults) {
        EXPECT_FALSE(orvex_timeline::ParseTrace(f.text, &trace, &error)) << f.text;
        EXPECT_EQ(error, f.error);
    }
    EXPECT_FALSE(orvex_timeline::ReadTrace("/nonexistent/trace.json", &trace, &error));
    EXPECT_EQ(error, "cannot read trace '/nonexistent/trace.json'");
    // The fixture itself is readable, so the failure comes from the output path. Only the start of
    // the message is compared, as the system's reason after it may vary.
    EXPECT_FALSE(orvex_timeline::WriteTimelineOfFile("/proc/timeline.png", kFixture, Options(1200, 600), &error));
    EXPECT_EQ(error.rfind("cannot write timeline '/proc/timeline.png': ", 0), 0u) << error;
}

}  // namespace
