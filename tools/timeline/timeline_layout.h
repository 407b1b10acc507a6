// Where the timeline puts things: which frames it shows, the time window
// and its pixel columns, one lane per thread (threads of one name that never
// run at the same time share a lane, as a frame's short-lived workers do),
// a row per nesting depth in each lane, and a stage (colour, mean) per span
// name. Drawing (timeline_png) follows this layout to the pixel.
#ifndef ORVEX_TIMELINE_LAYOUT_H
#define ORVEX_TIMELINE_LAYOUT_H

#include <cstddef>
#include <string>
#include <vector>

#include "canvas.h"
#include "trace_model.h"

namespace orvex_timeline {

using orvex_tools::Rgb;

struct TimelineOptions {
    int width = 1920;
    int height = 1080;  // 0: as high as the lanes need at their full row height
    // Spans of this name are the frames; without any, the whole trace is
    // one window and no frame is marked.
    std::string frameSpan;
    size_t frames = 8;  // the last this many frames are drawn
    std::string title;
};

// The page, and the inside of every lane where no span is.
constexpr Rgb kPage{255, 255, 255};
constexpr Rgb kLaneBackground{242, 243, 246};

struct Lane {
    std::string label;
    std::vector<size_t> threads;  // indexes into Trace::threads
    int top = 0;                  // first pixel row
    int rows = 1;                 // one per nesting depth
};

struct Stage {
    std::string name;
    Rgb colour;
    size_t count = 0;     // spans that begin in the frames drawn
    double meanMs = 0.0;  // their mean duration
};

struct Frame {
    double begin;
    double end;
    size_t number;  // 1 for the trace's first frame
};

struct Layout {
    int width = 0;
    int height = 0;
    double begin = 0.0;  // microseconds at the plot's left edge
    double end = 0.0;    // and at its right edge
    double zero = 0.0;   // the time the axis shows as 0 ms
    int plotLeft = 0;    // pixel column of `begin`
    int plotRight = 0;   // pixel column of `end`
    int rowHeight = 0;
    int lanesTop = 0;
    int lanesBottom = 0;
    int axisY = 0;
    int legendTop = 0;
    std::vector<Lane> lanes;
    std::vector<Frame> frames;  // those drawn, in order
    size_t framesInTrace = 0;
    std::vector<Stage> stages;  // in the order they first begin in the window

    // The pixel column of a time.
    int X(double us) const;
    // Index of the stage of a span name; stages.size() for none.
    size_t StageIndex(const std::string &name) const;
};

Layout LayOut(const Trace &trace, const TimelineOptions &options);

// The colour of a span name the library or the tools trace; others get
// the colours of a palette in turn.
bool KnownStageColour(const std::string &name, Rgb *colour);

}  // namespace orvex_timeline

#endif
