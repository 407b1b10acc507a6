/*
 * Paints a trace as a PNG picture, taking positions and colours from LayOut. WriteTimeline refuses
 * sizes that are too small, computes the layout, then paints the lanes with their spans, and after
 * them the title, frame edges, axis and legend on the same canvas. The title comes after the lanes
 * because it reports how many were left out, and the frame edges because they must lie over the
 * boxes. The legend works out its columns with the layout's formula, and the two must stay in
 * step.
 */
#include "timeline_png.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "timeline_metrics.h"

namespace orvex_timeline {

namespace {

using orvex_tools::Align;
using orvex_tools::Canvas;

using orvex_tools::kInk;

// For secondary text, and for boxes of spans that have neither a stage nor a known colour.
constexpr Rgb kQuiet{110, 110, 110};
constexpr Rgb kEdge{80, 80, 80};
constexpr Rgb kWhiteInk{255, 255, 255};
constexpr double kTitleSize = 16;
constexpr double kNameSize = 11;

// Axis steps of 1, 2 or 5 times a power of ten, about ten of them across.
double TickStep(double ms)
{
    // The lower bound keeps log10 away from 0. A window of 40 ms gives rough = 4 and decade = 1,
    // so the step is 5; for 90 ms rough is 9, none of the three is enough, and the step is 10.
    const double rough = std::max(ms / 10.0, 1e-6);
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (decade * m >= rough) {
            return decade * m;
        }
    }
    return decade * 10.0;
}

std::string Number(double value, double step)
{
    // As many decimals as the step needs to tell neighbouring ticks apart: none for 5, one for
    // 0.5, two for 0.05.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Dark ink on light boxes, white on dark ones.
Rgb InkOn(Rgb c)
{
    // A weighted brightness from 0 to 255. {58, 122, 204} comes to about 112 and gets white, {236,
    // 202, 72} to about 197 and gets dark ink.
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b > 140.0 ? kInk : kWhiteInk;
}

int LaneHeight(const Layout &l, const Lane &lane)
{
    return lane.rows * l.rowHeight;
}

void DrawTitle(Canvas &c, const Layout &l, const TimelineOptions &o, size_t hiddenLanes)
{
    c.Text(kMargin, 28, o.title, kInk, kTitleSize, Align::kLeft, true);
    std::string what;
    if (l.frames.empty()) {
        what = "the whole trace (no frame spans)";
    } else {
        what = "frames " + std::to_string(l.frames.front().number) + " to " + std::to_string(l.frames.back().number) +
               " of " + std::to_string(l.framesInTrace);
    }
    if (hiddenLanes > 0) {
        what += ", " + std::to_string(hiddenLanes) + " lanes left out for room";
    }
    c.Text(l.width - kRightMargin, 28, what, kQuiet, Canvas::kTextSize, Align::kRight);
}

void DrawSpans(Canvas &c, const Layout &l, const Trace &trace, const Lane &lane)
{
    const bool named = l.rowHeight >= kTextRowMin;
    // Rows of 14 pixels give size 8, rows of 17 or more the full 11. For very low rows this is
    // negative, but then named is false and it is not used.
    const double size = std::min(kNameSize, static_cast<double>(l.rowHeight - 6));
    for (const Span &s : trace.spans) {
        if (std::find(lane.threads.begin(), lane.threads.end(), s.thread) == lane.threads.end() || s.end < l.begin ||
            s.begin > l.end) {
            continue;
        }
        const size_t stage = l.StageIndex(s.name);
        Rgb colour = kEdge;
        // The stage is looked up by name, so a span in the padding shares the colour of its
        // namesakes within the frames.
        if (stage < l.stages.size()) {
            colour = l.stages[stage].colour;
        } else if (!KnownStageColour(s.name, &colour)) {
            colour = kQuiet;  // begins outside the frames drawn: no stage of the legend
        }
        // Cut to the window, as X does not clamp. A span shorter than a pixel still gets one
        // column.
        const int x0 = l.X(std::max(s.begin, l.begin));
        const int w = std::max(1, l.X(std::min(s.end, l.end)) - x0);
        const int y = lane.top + s.depth * l.rowHeight;
        // One pixel less than the row, so that nested boxes stay apart.
        const int h = std::max(1, l.rowHeight - 1);
        c.Box(x0, y, w, h, colour);
        if (named && c.TextWidth(s.name, size) + 6 <= w) {
            c.Text(x0 + w / 2.0, y + h / 2.0 + size * 0.36, s.name, InkOn(colour), size, Align::kCentre);
        }
    }
}

void DrawFrameEdges(Canvas &c, const Layout &l)
{
    for (const Frame &f : l.frames) {
        const int x0 = l.X(f.begin);
        const int x1 = l.X(f.end);
        c.Line(x0, l.lanesTop - 14, x0, l.lanesBottom, kEdge, 4);
        c.Line(x1, l.lanesTop - 14, x1, l.lanesBottom, kEdge, 4);
        const std::string label = "frame " + std::to_string(f.number);
        // A label wider than its frame is left out, so it cannot run into the next one.
        if (c.TextWidth(label) + 8 <= x1 - x0) {
            c.Text((x0 + x1) / 2.0, l.lanesTop - 6, label, kInk, Canvas::kTextSize, Align::kCentre);
        }
    }
}

void DrawAxis(Canvas &c, const Layout &l)
{
    c.Line(l.plotLeft, l.axisY, l.plotRight, l.axisY, kEdge);
    const double step = TickStep((l.end - l.begin) / 1000.0);
    // Ticks start at zero, the first frame's begin, so the padding to its left has none.
    for (double ms = 0.0; l.zero + ms * 1000.0 <= l.end; ms += step) {
        const int x = l.X(l.zero + ms * 1000.0);
        c.Line(x, l.axisY, x, l.axisY + 5, kEdge);
        c.Text(x, l.axisY + 19, Number(ms, step), kInk, Canvas::kTextSize, Align::kCentre);
    }
    const std::string from = l.frames.empty() ? "the first span" : "frame " + std::to_string(l.frames.front().number);
    c.Text((l.plotLeft + l.plotRight) / 2.0, l.axisY + 38, "time in ms from the start of " + from, kQuiet,
           Canvas::kTextSize, Align::kCentre);
}

void DrawLegend(Canvas &c, const Layout &l)
{
    // At least 1, as the count is divided by it; without frames the figure is then the plain
    // number of spans.
    const size_t frames = std::max<size_t>(l.frames.size(), 1);
    c.Text(kMargin, l.legendTop - 10,
           l.frames.empty() ? "stage: mean duration, spans" : "stage: mean duration, spans per frame", kQuiet);
    const int columns = std::max(1, (l.width - 2 * kMargin) / kLegendColumn);
    for (size_t i = 0; i < l.stages.size(); ++i) {
        const Stage &s = l.stages[i];
        // Filled row by row: with 4 columns, stage 5 goes to column 1 of row 1, at x = 24 + 460 =
        // 484.
        const int x = kMargin + static_cast<int>(i % static_cast<size_t>(columns)) * kLegendColumn;
        const int y = l.legendTop + static_cast<int>(i / static_cast<size_t>(columns)) * kLegendRow;
        c.Box(x, y + 2, 14, 14, s.colour);
        char figures[64];
        // 24 spans over 8 frames show as x3, 4 spans as x0.5.
        const double perFrame = static_cast<double>(s.count) / static_cast<double>(frames);
        std::snprintf(figures, sizeof figures, "%.3f ms, %s%g", s.meanMs, l.frames.empty() ? "" : "x", perFrame);
        c.Text(x + 20, y + 14, s.name, kInk);
        c.Text(x + kLegendFigures, y + 14, figures, kInk);
    }
}

}  // namespace

bool WriteTimeline(const std::string &path, const Trace &trace, const TimelineOptions &o, std::string *error)
{
    // The least is 354 wide and 252 high. A height of 0 or less passes, as LayOut then works out
    // the height itself.
    if (o.width < kLabelColumn + kRightMargin + 100 || (o.height > 0 && o.height < kLanesTop + kAxisRoom + 100)) {
        *error = "cannot write timeline '" + path + "': a picture of " + std::to_string(o.width) + " x " +
                 std::to_string(o.height) + " pixels is too small";
        return false;
    }
    const Layout l = LayOut(trace, o);
    Canvas c(l.width, l.height, kPage);
    size_t hidden = 0;
    for (const Lane &lane : l.lanes) {
        // A lane is drawn whole or not at all. Tops only grow, so once one is left out, those
        // after it are too.
        if (lane.top + LaneHeight(l, lane) > l.lanesBottom) {
            ++hidden;
            continue;
        }
        c.Box(l.plotLeft, lane.top, l.plotRight - l.plotLeft + 1, LaneHeight(l, lane), kLaneBackground);
        // In a tall lane the label stays beside the top kMaxRow pixels instead of moving to the
        // middle.
        const int labelRow = std::min(LaneHeight(l, lane), kMaxRow);
        c.Text(kMargin, lane.top + labelRow / 2.0 + 4, lane.label, kInk);
        DrawSpans(c, l, trace, lane);
    }
    DrawTitle(c, l, o, hidden);
    DrawFrameEdges(c, l);
    DrawAxis(c, l);
    DrawLegend(c, l);
    return c.WritePng(path, "timeline", error);
}

bool WriteTimelineOfFile(const std::string &path, const std::string &tracePath, const TimelineOptions &o,
                         std::string *error)
{
    Trace trace;
    // If reading fails, nothing is drawn and the reader's error is kept.
    return ReadTrace(tracePath, &trace, error) && WriteTimeline(path, trace, o, error);
}

}  // namespace orvex_timeline
