// The timeline picture: the lanes of a layout with a box per span in its
// stage's colour (with its name where it fits), the frames' edges as dashed
// lines, a time axis in milliseconds from the first frame drawn, and a
// legend of the stages with their means. Drawn with cairo, written as PNG.
#ifndef ORVEX_TIMELINE_PNG_H
#define ORVEX_TIMELINE_PNG_H

#include <string>

#include "timeline_layout.h"
#include "trace_model.h"

namespace orvex_timeline {

// Both return false with the reason in *error.
bool WriteTimeline(const std::string &path, const Trace &trace, const TimelineOptions &options, std::string *error);
// Reads the trace file first.
bool WriteTimelineOfFile(const std::string &path, const std::string &tracePath, const TimelineOptions &options,
                         std::string *error);

}  // namespace orvex_timeline

#endif
