/*
 * Draws a test chart by formula and turns it into a raw colour mosaic. ChartColour picks a band by
 * height and returns the linear light of a pixel: colour patches, then two grey ramps, then a zone
 * plate beside a star of spokes. RenderChart asks it for each pixel and keeps the one channel that
 * the pixel's place in the 2x2 pattern records, scaled by gain and black level.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>

namespace orvex_demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Display values (0..255, the transfer curve applied) of the colour patches,
// four rows of six: naturals, saturated colours, primaries and secondaries,
// then six greys.
constexpr uint8_t kPatches[24][3] = {{120, 80, 60},   {200, 150, 125}, {95, 120, 160}, {85, 110, 65},   {130, 125, 180},
                                     {100, 190, 170}, {220, 125, 40},  {75, 90, 170},  {195, 85, 100},  {90, 55, 105},
                                     {160, 190, 60},  {230, 165, 40},  {50, 60, 155},  {65, 150, 70},   {180, 50, 55},
                                     {235, 200, 30},  {190, 80, 150},  {0, 135, 165},  {245, 245, 245}, {200, 200, 200},
                                     {160, 160, 160}, {120, 120, 120}, {85, 85, 85},   {50, 50, 50}};

// Inverse of the BT.601 transfer curve.
double ToLinear(double v)
{
    // 0.081 is 4.5 * 0.018, where the linear part of the curve ends. A display value of 0.5 gives
    // (0.599 / 1.099) ^ 2.22, about 0.26.
    return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
}

Linear Grey(double display)
{
    const double l = ToLinear(std::min(1.0, std::max(0.0, display)));
    return Linear{l, l, l};
}

Linear Patch(int x, int y, int x0, int y0, int w, int h)
{
    const int column = std::min(5, (x - x0) * 6 / w);
    const int row = std::min(3, (y - y0) * 4 / h);
    // A dark frame between patches.
    const int cx = (x - x0) * 6 - column * w;
    const int cy = (y - y0) * 4 - row * h;
    // cx and cy count in sixths and quarters of a pixel, which avoids rounding the patch size.
    // With w = 600 a patch is 600 units wide, and the frame's 60 units are 10 pixels.
    if (cx < w / 10 || cx > w - w / 10 || cy < h / 10 || cy > h - h / 10) {
        return Grey(0.08);
    }
    const uint8_t *p = kPatches[row * 6 + column];
    return Linear{ToLinear(p[0] / 255.0), ToLinear(p[1] / 255.0), ToLinear(p[2] / 255.0)};
}

Linear Detail(int x, int y, int x0, int y0, int w, int h)
{
    const double cx = x0 + w * 0.25;
    const double cy = y0 + h * 0.5;
    const double radius = std::min(w * 0.25, h * 0.5) * 0.95;
    if (x < x0 + w / 2) {
        // Zone plate: the frequency grows with the distance from the centre
        // up to the sampling limit at the rim.
        const double dx = x - cx;
        const double dy = y - cy;
        const double r2 = dx * dx + dy * dy;
        if (r2 > radius * radius) {
            return Grey(0.5);
        }
        // The phase grows by about pi * r / radius per pixel, which reaches pi, half a cycle per
        // pixel, at r = radius.
        return Grey(0.5 + 0.45 * std::cos(kPi * r2 / (2.0 * radius)));
    }
    const double sx = x - (x0 + w * 0.75);
    const double dy = y - cy;
    if (sx * sx + dy * dy > radius * radius) {
        return Grey(0.5);
    }
    const double angle = std::atan2(dy, sx);
    // sin(18 * angle) changes sign 36 times round the circle, giving 18 light and 18 dark spokes
    // of 10 degrees.
    return Grey(std::sin(angle * 18.0) >= 0.0 ? 0.9 : 0.1);
}

}  // namespace

Linear ChartColour(int x, int y, int width, int height)
{
    const int patchesEnd = height * 2 / 5;
    const int rampEnd = height * 3 / 5;
    if (y < patchesEnd) {
        return Patch(x, y, 0, 0, width, patchesEnd);
    }
    if (y < rampEnd) {
        const double t = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
        const bool stepped = y >= (patchesEnd + rampEnd) / 2;
        // The lower half has sixteen steps: t = 0.5 gives step 8, or 8 / 15. At t = 1 the floor is
        // 16, so min holds it to 15 and the last step ends at 1.
        return Grey(stepped ? std::min(15.0, std::floor(t * 16.0)) / 15.0 : t);
    }
    return Detail(x, y, 0, rampEnd, width, height - rampEnd);
}

std::vector<uint16_t> RenderChart(int width, int height, const orvex_host::Raw2xSettings &s)
{
    std::vector<uint16_t> mosaic(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int rx = orvex_host::RedColumn(s.pattern);
    const int ry = orvex_host::RedRow(s.pattern);
    const double range = 1023.0 - s.blackLevel;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Linear c = ChartColour(x, y, width, height);
            const bool redX = (x & 1) == rx;
            const bool redY = (y & 1) == ry;
            double light;
            if (redX && redY) {
                light = c.r / s.gainR;
            } else if (!redX && !redY) {
                light = c.b / s.gainB;
            } else {
                light = c.g / s.gainG;
            }
            // With a black level of 64 and light 0.5, v is 64 + 959 * 0.5 = 543.5, stored as 544.
            // A gain below 1 can lift light over 1, and the clamp then holds v at 1023.
            const double v = s.blackLevel + range * std::min(1.0, std::max(0.0, light));
            mosaic[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint16_t>(std::lround(v));
        }
    }
    return mosaic;
}

}  // namespace orvex_demo
