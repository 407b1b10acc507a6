// The optional PNG chart: one panel per kernel, the median time of every
// candidate against its work-group size (the product of its local sizes),
// both on logarithmic axes, with the implementation's choice as a line and
// the best candidate marked. Drawn with cairo.
#ifndef ORVEX_TUNE_CHART_H
#define ORVEX_TUNE_CHART_H

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "report.h"

namespace orvex_tune {

using Rgb = orvex_tools::Rgb;

// The colour of each kind of mark.
constexpr Rgb kChartMeasured{70, 110, 170};  // a measured candidate's point
constexpr Rgb kChartPruned{190, 190, 210};   // a pruned candidate's point
constexpr Rgb kChartDefault{200, 40, 40};    // the implementation's choice: a dashed line across
constexpr Rgb kChartBest{20, 150, 60};       // the best candidate's square and its sizes

// Draws the chart of the reports and writes it to path as a PNG; false
// with the reason in *error.
bool WriteChart(const std::string &path, const std::vector<KernelReport> &reports, std::string *error);
// False in builds without cairo, where WriteChart always fails.
bool ChartSupported();

}  // namespace orvex_tune

#endif
