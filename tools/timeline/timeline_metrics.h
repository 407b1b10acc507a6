// The timeline's measures in pixels, shared by its layout and its drawing.
#ifndef ORVEX_TIMELINE_METRICS_H
#define ORVEX_TIMELINE_METRICS_H

namespace orvex_timeline {

constexpr int kMargin = 24;
constexpr int kLabelColumn = 230;  // lane labels left of the plot
constexpr int kRightMargin = 24;
constexpr int kLanesTop = 76;  // below the title and the frame labels
constexpr int kLaneGap = 6;
constexpr int kMinRow = 4;
constexpr int kMaxRow = 34;
constexpr int kTextRowMin = 14;  // rows at least this high carry span names
constexpr int kAxisRoom = 76;    // axis, its labels and the legend's heading
constexpr int kLegendColumn = 460;
constexpr int kLegendFigures = 250;  // from a legend entry's left edge
constexpr int kLegendRow = 22;
constexpr double kWindowPad = 0.015;  // of the frames' time on either side

}  // namespace orvex_timeline

#endif
