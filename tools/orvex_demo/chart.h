// The built-in test chart: 24 colour patches, a grey ramp (smooth above,
// 16 steps below) and fine detail (a zone plate and a star of 36 spokes),
// seen through a Bayer sensor.
#ifndef ORVEX_DEMO_CHART_H
#define ORVEX_DEMO_CHART_H

#include <cstdint>
#include <vector>

#include "host_raw2x/raw2x_settings.h"

namespace orvex_demo {

// Linear-light colour of the chart at pixel (x, y) of a width x height frame.
struct Linear {
    double r, g, b;
};
Linear ChartColour(int x, int y, int width, int height);

// The chart as 10-bit mosaic samples (rows of `width`): each site sees its
// colour's light divided by that colour's white-balance gain (the sensor's
// response), on top of the black level, so the settings' gains make the
// greys neutral again.
std::vector<uint16_t> RenderChart(int width, int height, const orvex_host::Raw2xSettings &settings);

}  // namespace orvex_demo

#endif
