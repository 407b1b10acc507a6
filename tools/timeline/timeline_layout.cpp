/*
 * Turns a parsed trace into pixel positions, colours and mean durations, without drawing anything.
 * LayOut picks the last frames, widens their time into the window, then takes the stages from the
 * frames' time and the lanes from the wider window. The height is shared out only after that,
 * since it depends on the numbers of rows and stages: the legend and the axis reserve theirs and
 * the lanes divide the rest. The code relies on the trace's spans being ordered by begin, and the
 * window must be set before lanes are made or X is called.
 */
#include "timeline_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "timeline_metrics.h"

namespace orvex_timeline {

namespace {

struct NamedColour {
    const char *name;
    Rgb colour;
};

// The stages of a frame, in the order they run, and what the tools trace
// around them: related stages in related hues.
const NamedColour kKnown[] = {
    {"demo.frame", {196, 202, 212}},
    {"orvex.process", {150, 164, 186}},
    {"orvex.preprocess", {132, 186, 232}},
    {"orvex.unpack", {58, 122, 204}},
    {"orvex.unpack.band", {96, 164, 238}},
    {"orvex.bringup", {242, 152, 54}},
    {"orvex.flush.raw", {236, 202, 72}},
    {"orvex.flush.yuv", {214, 176, 44}},
    {"orvex.raw2x", {214, 72, 62}},
    {"demo.raw2x", {240, 138, 126}},
    {"orvex.invalidate.yuv", {186, 136, 212}},
    {"orvex.copy", {48, 150, 82}},
    {"orvex.copy.band", {118, 200, 128}},
    {"orvex.teardown", {138, 100, 184}},
    {"orvex.burst.keep", {226, 116, 176}},
};

// For the other names: each takes the one least like the colours in use.
const Rgb kPalette[] = {
    {31, 119, 180}, {255, 127, 14},  {44, 160, 44},   {214, 39, 40},  {148, 103, 189},
    {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {23, 190, 207},
};

// Squared, as the distances are only compared with each other; for channels of 0 to 255 it is at
// most 3 * 255 * 255, the value the search below starts from.
int Distance2(Rgb a, Rgb b)
{
    const int r = a.r - b.r;
    const int g = a.g - b.g;
    const int bl = a.b - b.b;
    return r * r + g * g + bl * bl;
}

// The palette colour least like any colour in use (the first of equals).
Rgb FarthestPaletteColour(const std::vector<Rgb> &used)
{
    Rgb best = kPalette[0];
    // Below any distance, so the first candidate is taken even at 0. Once the whole palette is in
    // use, all distances are 0 and the first colour is given again.
    int bestDistance = -1;
    for (const Rgb &candidate : kPalette) {
        int nearest = 3 * 255 * 255;
        for (const Rgb &u : used) {
            nearest = std::min(nearest, Distance2(candidate, u));
        }
        if (nearest > bestDistance) {
            best = candidate;
            bestDistance = nearest;
        }
    }
    return best;
}

// The frames to draw: the last `count` spans named `frameSpan`.
std::vector<Frame> ChooseFrames(const Trace &trace, const TimelineOptions &o, size_t *inTrace)
{
    std::vector<Frame> all;
    for (const Span &s : trace.spans) {
        // An empty frameSpan means no frames, even if the trace has spans without a name.
        if (!o.frameSpan.empty() && s.name == o.frameSpan) {
            all.push_back(Frame{s.begin, s.end, all.size() + 1});
        }
    }
    *inTrace = all.size();
    // A count of 0 is treated as 1. Ten frame spans and a count of 8 give frames 3 to 10.
    const size_t keep = std::min(all.size(), std::max<size_t>(o.frames, 1));
    return std::vector<Frame>(all.end() - static_cast<std::ptrdiff_t>(keep), all.end());
}

// Touching counts as overlapping. DrawSpans keeps to the same limits, so the rows counted from
// these spans are enough for those it draws.
bool Overlaps(const Span &s, double begin, double end)
{
    return s.end >= begin && s.begin <= end;
}

// A thread's activity in the window. The times mean nothing until seen is set, and can lie outside
// the window, since spans are not cut to it.
struct ThreadExtent {
    double first = 0.0;
    double last = 0.0;
    int depth = 0;
    bool seen = false;
};

// Lanes: threads grouped by name (the one that holds the frames first, then
// in order of their first span), each group packed into as few lanes as
// threads of it run at once.
std::vector<Lane> MakeLanes(const Trace &trace, const Layout &layout, size_t frameThread)
{
    std::vector<ThreadExtent> extent(trace.threads.size());
    for (const Span &s : trace.spans) {
        if (!Overlaps(s, layout.begin, layout.end)) {
            continue;
        }
        ThreadExtent &e = extent[s.thread];
        e.first = e.seen ? std::min(e.first, s.begin) : s.begin;
        e.last = e.seen ? std::max(e.last, s.end) : s.end;
        e.depth = std::max(e.depth, s.depth);
        e.seen = true;
    }
    std::vector<size_t> order;
    for (size_t t = 0; t < trace.threads.size(); ++t) {
        if (extent[t].seen) {
            order.push_back(t);
        }
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return extent[a].first < extent[b].first; });
    std::vector<std::string> groups;
    if (frameThread < trace.threads.size() && extent[frameThread].seen) {
        groups.push_back(trace.threads[frameThread].name);
    }
    for (const size_t t : order) {
        if (std::find(groups.begin(), groups.end(), trace.threads[t].name) == groups.end()) {
            groups.push_back(trace.threads[t].name);
        }
    }
    std::vector<Lane> lanes;
    for (const std::string &group : groups) {
        std::vector<Lane> packed;
        std::vector<double> busyUntil;
        for (const size_t t : order) {
            if (trace.threads[t].name != group) {
                continue;
            }
            size_t lane = 0;
            // A lane is free again when its last thread has ended, even at the very moment the
            // next begins. Threads of one name over 0-10, 5-15 and 10-20 get lane 0, lane 1 (as 10
            // > 5) and lane 0 again. This needs the threads in order of their first span.
            while (lane < packed.size() && busyUntil[lane] > extent[t].first) {
                ++lane;
            }
            if (lane == packed.size()) {
                packed.emplace_back();
                busyUntil.push_back(0.0);
            }
            packed[lane].threads.push_back(t);
            // Depths count from 0, so a deepest span at depth 2 needs three rows.
            packed[lane].rows = std::max(packed[lane].rows, extent[t].depth + 1);
            busyUntil[lane] = extent[t].last;
        }
        for (size_t i = 0; i < packed.size(); ++i) {
            Lane &lane = packed[i];
            // The number is added only when the group needs several lanes.
            lane.label = group + (packed.size() > 1 ? " " + std::to_string(i + 1) : std::string());
            if (lane.threads.size() > 1) {
                lane.label += " (" + std::to_string(lane.threads.size()) + " threads)";
            }
            lanes.push_back(std::move(lane));
        }
    }
    return lanes;
}

// Both limits are included, and a span that runs past the end still counts with its full duration.
std::vector<Stage> MakeStages(const Trace &trace, double begin, double end)
{
    std::vector<Stage> stages;
    std::map<std::string, size_t> index;
    std::vector<double> total;
    for (const Span &s : trace.spans) {
        if (s.begin < begin || s.begin > end) {
            continue;
        }
        auto it = index.find(s.name);
        if (it == index.end()) {
            it = index.emplace(s.name, stages.size()).first;
            stages.push_back(Stage{s.name, Rgb{0, 0, 0}, 0, 0.0});
            total.push_back(0.0);
        }
        ++stages[it->second].count;
        total[it->second] += s.end - s.begin;
    }
    // The fixed colours are claimed in a first pass, so that a palette colour is also kept apart
    // from those of stages later in the list.
    std::vector<Rgb> used;
    for (size_t i = 0; i < stages.size(); ++i) {
        // A stage is created with its first span, so count is never 0. Three spans of 6000 us
        // together give 2 ms.
        stages[i].meanMs = total[i] / static_cast<double>(stages[i].count) / 1000.0;
        if (KnownStageColour(stages[i].name, &stages[i].colour)) {
            used.push_back(stages[i].colour);
        }
    }
    for (Stage &stage : stages) {
        if (!KnownStageColour(stage.name, &stage.colour)) {
            stage.colour = FarthestPaletteColour(used);
            used.push_back(stage.colour);
        }
    }
    return stages;
}

}  // namespace

// Only whole names match. On false *colour is left as it was, so the caller must set it.
bool KnownStageColour(const std::string &name, Rgb *colour)
{
    for (const NamedColour &k : kKnown) {
        if (name == k.name) {
            *colour = k.colour;
            return true;
        }
    }
    return false;
}

// With columns 230 to 1896, the middle of the window falls on 230 + 833 = 1063. Times outside the
// window are not clamped and give columns outside the plot.
int Layout::X(double us) const
{
    if (end <= begin) {
        return plotLeft;
    }
    return plotLeft + static_cast<int>(std::lround((us - begin) / (end - begin) * (plotRight - plotLeft)));
}

size_t Layout::StageIndex(const std::string &name) const
{
    for (size_t i = 0; i < stages.size(); ++i) {
        if (stages[i].name == name) {
            return i;
        }
    }
    return stages.size();
}

Layout LayOut(const Trace &trace, const TimelineOptions &o)
{
    Layout l;
    l.width = o.width;
    l.height = o.height;
    l.frames = ChooseFrames(trace, o, &l.framesInTrace);
    // One past the last index stands for no frame thread.
    size_t frameThread = trace.threads.size();
    double first = 0.0;
    double last = 0.0;
    if (!l.frames.empty()) {
        first = l.frames.front().begin;
        last = l.frames.back().end;
        for (const Span &s : trace.spans) {
            if (s.name == o.frameSpan && s.begin == first) {
                frameThread = s.thread;
                break;
            }
        }
    } else if (!trace.spans.empty()) {
        // The first span begins earliest but need not end last, so the end is searched for.
        first = trace.spans.front().begin;
        for (const Span &s : trace.spans) {
            last = std::max(last, s.end);
        }
    }
    // A little room on both sides, so the first and last frame edges show.
    const double pad = std::max((last - first) * kWindowPad, 1.0);
    // The pad is at least 1 us, so even a trace without spans gets a window that X can divide by.
    l.begin = first - pad;
    l.end = last + pad;
    l.zero = first;
    l.plotLeft = kLabelColumn;
    l.plotRight = std::max(l.plotLeft + 1, o.width - kRightMargin);
    l.stages = MakeStages(trace, first, last);
    l.lanes = MakeLanes(trace, l, frameThread);

    // The lanes get the room the axis and the legend leave at the bottom;
    // the axis and the legend then follow the lanes.
    const int columns = std::max(1, (o.width - 2 * kMargin) / kLegendColumn);
    // Rounded up: a width of 1920 has (1920 - 48) / 460 = 4 columns, so 9 stages take 3 rows.
    const int legendRows = (static_cast<int>(l.stages.size()) + columns - 1) / columns;
    const int legendHeight = legendRows * kLegendRow;
    // Without a fixed height the limit is put out of reach, yet low enough that the sums below do
    // not overflow.
    const int lowestAxis = o.height > 0 ? o.height - kMargin - legendHeight - kAxisRoom : INT_MAX / 2;
    l.lanesTop = kLanesTop;
    int rows = 0;
    for (const Lane &lane : l.lanes) {
        rows += lane.rows;
    }
    const int gaps = l.lanes.empty() ? 0 : static_cast<int>(l.lanes.size() - 1) * kLaneGap;
    const int room = lowestAxis - kLaneGap - l.lanesTop - gaps;
    // With the axis at 914 and five lanes of 40 rows in all, room is 914 - 6 - 76 - 24 = 808, so
    // 20 pixels a row. If room is too small or negative, rows stay at kMinRow and the last lanes
    // run past the limit; WriteTimeline leaves those out.
    l.rowHeight = rows == 0 ? kMaxRow : std::clamp(room / rows, kMinRow, kMaxRow);
    int y = l.lanesTop;
    for (Lane &lane : l.lanes) {
        lane.top = y;
        y += lane.rows * l.rowHeight + kLaneGap;
    }
    // y includes a gap after the last lane, taken off here. The cap holds the axis and legend in
    // place when the lanes do not fit.
    l.lanesBottom = std::min(y - kLaneGap, lowestAxis - kLaneGap);
    l.axisY = l.lanesBottom + kLaneGap;
    l.legendTop = l.axisY + kAxisRoom;
    if (o.height <= 0) {
        l.height = l.legendTop + legendHeight + kMargin;
    }
    return l;
}

}  // namespace orvex_timeline
