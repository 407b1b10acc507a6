/*
 * Undoes the BT.601 studio-range matrix pixel by pixel, in floating point, so that the preview
 * shows the frame's colours.
 */
#include "image_out.h"

#include <algorithm>
#include <cmath>

namespace orvex_demo {

namespace {

uint8_t ToByte(double v)
{
    // Clamping comes before the cast, so out-of-gamut values end at 0 or 255 instead of wrapping.
    return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v * 255.0))));
}

}  // namespace

std::vector<uint8_t> Nv12ToRgb(const uint8_t *yuv, int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const uint8_t *chroma = yuv + static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A 2x2 block shares one Cb, Cr pair: pixel (5, 3) reads chroma row 1 at byte 4.
            const uint8_t *c =
                chroma + static_cast<size_t>(y / 2) * static_cast<size_t>(width) + static_cast<size_t>(x / 2) * 2;
            const double luma =
                (yuv[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] - 16.0) / 219.0;
            const double pb = (c[0] - 128.0) / 224.0;
            const double pr = (c[1] - 128.0) / 224.0;
            const double r = luma + 1.402 * pr;
            const double b = luma + 1.772 * pb;
            // Green is solved from the luma equation, so r and b must be known first.
            const double g = (luma - 0.299 * r - 0.114 * b) / 0.587;
            uint8_t *out = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
            out[0] = ToByte(r);
            out[1] = ToByte(g);
            out[2] = ToByte(b);
        }
    }
    return rgb;
}

}  // namespace orvex_demo
