// The optional PNG chart: one panel per kernel, the median time of every
// candidate against its work-group size (the product of its local sizes),
// both on logarithmic axes, with the implementation's choice as a line and
// the best candidate marked.
#ifndef ORVEX_TUNE_CHART_H
#define ORVEX_TUNE_CHART_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report.h"

namespace orvex_tune {

struct Rgb {
    uint8_t r, g, b;
};

// An 8-bit RGB raster; allocation failure leaves it empty.
class Raster {
public:
    Raster(int width, int height, Rgb background);
    bool Empty() const { return !pixels; }
    int Width() const { return width; }
    int Height() const { return height; }
    const uint8_t *Row(int y) const { return pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3; }
    Rgb At(int x, int y) const;

    void Put(int x, int y, Rgb c);                     // outside the raster: ignored
    void Fill(int x0, int y0, int x1, int y1, Rgb c);  // inclusive corners
    void Line(int x0, int y0, int x1, int y1, Rgb c, int dash = 0);
    // 5x7 capitals, digits and a few signs (lower case drawn as capitals,
    // an 'x' between digits as a small cross); 6 * scale pixels a character.
    void Text(int x, int y, const std::string &text, Rgb c, int scale = 1);

private:
    int width;
    int height;
    std::unique_ptr<uint8_t[]> pixels;
};

// Draws the chart of the reports.
Raster DrawChart(const std::vector<KernelReport> &reports);

bool WritePng(const std::string &path, const Raster &raster, std::string *error);
// False in builds without libpng, where WritePng always fails.
bool PngSupported();

}  // namespace orvex_tune

#endif
