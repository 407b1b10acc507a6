// Plain reference of the RAW-to-YUV conversion, written from its definition
// in double precision: the 5x5 gradient-corrected demosaic filters as
// matrices, the BT.601 transfer curve and studio-range YCbCr, 4:2:0
// semi-planar output (luma plane, then interleaved Cb, Cr).
#ifndef ORVEX_TEST_REFERENCE_CONVERSION_H
#define ORVEX_TEST_REFERENCE_CONVERSION_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace orvex_test {

struct ReferenceSettings {
    int redColumn = 0;  // position of R in the 2x2 Bayer cell
    int redRow = 0;
    int black = 64;
    double gainR = 1.0, gainG = 1.0, gainB = 1.0;
};

// Filters of the gradient-corrected demosaic, in sixteenths.
constexpr int kGreenAtRedOrBlue[5][5] = {
    {0, 0, -2, 0, 0}, {0, 0, 4, 0, 0}, {-2, 4, 8, 4, -2}, {0, 0, 4, 0, 0}, {0, 0, -2, 0, 0}};
// At a green site: the colour whose samples are its left and right neighbours.
constexpr int kRowColourAtGreen[5][5] = {
    {0, 0, 1, 0, 0}, {0, -2, 0, -2, 0}, {-2, 8, 10, 8, -2}, {0, -2, 0, -2, 0}, {0, 0, 1, 0, 0}};
// At a red (blue) site: blue (red).
constexpr int kOppositeAtRedOrBlue[5][5] = {
    {0, 0, -3, 0, 0}, {0, 4, 0, 4, 0}, {-3, 0, 12, 0, -3}, {0, 4, 0, 4, 0}, {0, 0, -3, 0, 0}};

class ReferenceConversion {
public:
    ReferenceConversion(const uint16_t *raw, int width, int height, int rawStride, const ReferenceSettings &s) :
        raw(raw), width(width), height(height), stride(rawStride), settings(s)
    {}

    // 0 red, 1 green, 2 blue.
    int Colour(int x, int y) const
    {
        const bool rx = x % 2 == settings.redColumn;
        const bool ry = y % 2 == settings.redRow;
        if (rx && ry) {
            return 0;
        }
        if (!rx && !ry) {
            return 2;
        }
        return 1;
    }

    static int Reflect(int i, int n)
    {
        while (i < 0 || i >= n) {
            if (i < 0) {
                i = -i;
            }
            if (i >= n) {
                i = 2 * (n - 1) - i;
            }
        }
        return i;
    }

    // Black-corrected, normalised, white-balanced mosaic value.
    double Mosaic(int x, int y) const
    {
        x = Reflect(x, width);
        y = Reflect(y, height);
        const double s = std::min<int>(raw[static_cast<size_t>(y) * stride + x], 1023);
        const double gains[3] = {settings.gainR, settings.gainG, settings.gainB};
        return gains[Colour(x, y)] * std::max(s - settings.black, 0.0) / (1023.0 - settings.black);
    }

    double Filter(const int (&k)[5][5], int x, int y, bool transpose) const
    {
        double sum = 0;
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 5; ++i) {
                sum += (transpose ? k[i][j] : k[j][i]) * Mosaic(x + i - 2, y + j - 2);
            }
        }
        return sum / 16.0;
    }

    // Linear R, G, B at a pixel.
    void Linear(int x, int y, double rgb[3]) const
    {
        const int c = Colour(x, y);
        if (c == 1) {
            rgb[1] = Mosaic(x, y);
            // The horizontal neighbours of a green site are red on red rows.
            const bool redRow = y % 2 == settings.redRow;
            const double rowColour = Filter(kRowColourAtGreen, x, y, false);
            const double columnColour = Filter(kRowColourAtGreen, x, y, true);
            rgb[0] = redRow ? rowColour : columnColour;
            rgb[2] = redRow ? columnColour : rowColour;
        } else {
            rgb[c] = Mosaic(x, y);
            rgb[1] = Filter(kGreenAtRedOrBlue, x, y, false);
            rgb[2 - c] = Filter(kOppositeAtRedOrBlue, x, y, false);
        }
    }

    static double Transfer(double l)
    {
        l = std::min(1.0, std::max(0.0, l));
        return l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099;
    }

    static uint8_t Round(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v + 0.5)))); }

    // One 2x2 block: its four luma samples (row by row) and its Cb, Cr.
    void Block(int bx, int by, uint8_t luma[4], uint8_t chroma[2]) const
    {
        double mean[3] = {0, 0, 0};
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i) {
                double rgb[3];
                Linear(2 * bx + i, 2 * by + j, rgb);
                double e[3];
                for (int k = 0; k < 3; ++k) {
                    e[k] = Transfer(rgb[k]);
                    mean[k] += e[k] / 4;
                }
                luma[j * 2 + i] = Round(16 + 219 * Luma(e));
            }
        }
        const double y = Luma(mean);
        chroma[0] = Round(128 + 224 * (mean[2] - y) / 1.772);
        chroma[1] = Round(128 + 224 * (mean[0] - y) / 1.402);
    }

    // The whole image, luma rows and chroma rows of yuvStride bytes; bytes
    // past the width keep `fill`.
    std::vector<uint8_t> Nv12(int yuvStride, uint8_t fill = 0) const
    {
        std::vector<uint8_t> out(static_cast<size_t>(yuvStride) * height * 3 / 2, fill);
        for (int by = 0; by < height / 2; ++by) {
            for (int bx = 0; bx < width / 2; ++bx) {
                uint8_t luma[4];
                uint8_t chroma[2];
                Block(bx, by, luma, chroma);
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) {
                        out[static_cast<size_t>(2 * by + j) * yuvStride + 2 * bx + i] = luma[j * 2 + i];
                    }
                }
                uint8_t *c = &out[static_cast<size_t>(yuvStride) * (height + by) + 2 * bx];
                c[0] = chroma[0];
                c[1] = chroma[1];
            }
        }
        return out;
    }

private:
    static double Luma(const double *e) { return 0.299 * e[0] + 0.587 * e[1] + 0.114 * e[2]; }

    const uint16_t *raw;
    int width, height, stride;
    ReferenceSettings settings;
};

// Largest difference over the image area of two NV12 images (bytes past the
// width are not compared).
inline int MaxImageDifference(const uint8_t *a, const uint8_t *b, int width, int height, int stride)
{
    int worst = 0;
    for (int row = 0; row < height * 3 / 2; ++row) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(row) * stride + x;
            worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
        }
    }
    return worst;
}

// A mosaic of random 10-bit samples with smooth patches, rows of `stride`
// samples (the padding holds 0xFFFF, which no conversion may read).
inline std::vector<uint16_t> TestMosaic(int width, int height, int stride, unsigned seed)
{
    std::vector<uint16_t> raw(static_cast<size_t>(stride) * height, 0xFFFF);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 1023);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Left half noise over the whole range, right half a ramp.
            raw[static_cast<size_t>(y) * stride + x] =
                static_cast<uint16_t>(x < width / 2 ? any(rng) : (x * 1023 / width + y * 7) % 1024);
        }
    }
    return raw;
}

}  // namespace orvex_test

#endif
