// A photograph as the camera would have seen it, for the quality of the
// RAW-to-YUV conversion: the photo's 8-bit values are taken as BT.601
// R'G'B' (gamma-encoded), decoded to linear light with the inverse of the
// BT.601 transfer curve and sampled as a 10-bit Bayer mosaic above a black
// level, white balance 1. Its ideal image is the photo's own studio-range
// BT.601 NV12 (luma per pixel, chroma from the mean R'G'B' of each 2x2
// block), which a perfect conversion of the mosaic would give. A frame larger
// than the photo tiles it, every other tile mirrored, so no seam appears.
#ifndef ORVEX_TEST_PHOTO_MOSAIC_H
#define ORVEX_TEST_PHOTO_MOSAIC_H

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex_test {

struct Photo {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row by row, R G B per pixel

    // Channel c of the pixel at (x, y) of the tiled plane.
    uint8_t At(int x, int y, int c) const
    {
        return rgb[(static_cast<size_t>(Tile(y, height)) * width + Tile(x, width)) * 3 + c];
    }

private:
    // Tiles alternate with their mirror images: period 2n, the edge repeated.
    static int Tile(int i, int n)
    {
        const int t = i % (2 * n);
        return t < n ? t : 2 * n - 1 - t;
    }
};

// Reads an 8-bit RGB (or any PNG libpng converts to it); false on failure.
inline bool LoadPhoto(const std::string &path, Photo *photo)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    photo->width = static_cast<int>(image.width);
    photo->height = static_cast<int>(image.height);
    photo->rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, photo->rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Linear light of an 8-bit BT.601 code: E = v / 255, L = E / 4.5 below
// E = 0.081 (4.5 x 0.018), ((E + 0.099) / 1.099)^(1 / 0.45) above.
inline double LinearOfCode(int v)
{
    const double e = v / 255.0;
    return e < 0.081 ? e / 4.5 : std::pow((e + 0.099) / 1.099, 1.0 / 0.45);
}

// The photo's mosaic on a width x height frame, rows of `stride` samples
// (padding 0), red at column redColumn and row redRow of each 2x2 cell.
inline std::vector<uint16_t> PhotoMosaic(const Photo &photo, int width, int height, int stride, int redColumn,
                                         int redRow, int black)
{
    std::array<uint16_t, 256> sample{};
    for (int v = 0; v < 256; ++v) {
        sample[static_cast<size_t>(v)] = static_cast<uint16_t>(black + std::lround(LinearOfCode(v) * (1023 - black)));
    }
    std::vector<uint16_t> raw(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool rx = x % 2 == redColumn;
            const bool ry = y % 2 == redRow;
            const int c = rx && ry ? 0 : (!rx && !ry ? 2 : 1);
            raw[static_cast<size_t>(y) * stride + x] = sample[photo.At(x, y, c)];
        }
    }
    return raw;
}

// The photo's studio-range NV12 image on the same frame, rows of `stride`
// bytes (padding 0).
inline std::vector<uint8_t> PhotoNv12(const Photo &photo, int width, int height, int stride)
{
    auto round = [](double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::floor(v + 0.5)))); };
    auto luma = [](const double *e) { return 0.299 * e[0] + 0.587 * e[1] + 0.114 * e[2]; };
    std::vector<uint8_t> out(static_cast<size_t>(stride) * height * 3 / 2, 0);
    for (int by = 0; by < height / 2; ++by) {
        for (int bx = 0; bx < width / 2; ++bx) {
            double mean[3] = {0, 0, 0};
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    double e[3];
                    for (int c = 0; c < 3; ++c) {
                        e[c] = photo.At(2 * bx + i, 2 * by + j, c) / 255.0;
                        mean[c] += e[c] / 4;
                    }
                    out[static_cast<size_t>(2 * by + j) * stride + 2 * bx + i] = round(16 + 219 * luma(e));
                }
            }
            uint8_t *chroma = &out[static_cast<size_t>(stride) * (height + by) + 2 * bx];
            chroma[0] = round(128 + 224 * (mean[2] - luma(mean)) / 1.772);
            chroma[1] = round(128 + 224 * (mean[0] - luma(mean)) / 1.402);
        }
    }
    return out;
}

struct PlanePsnr {
    double luma;    // dB over the luma plane
    double chroma;  // dB over both chroma components
};

// PSNR (peak 255) of an NV12 image against its ideal; bytes past the width
// are not compared. An exact plane counts as 99 dB.
inline PlanePsnr Nv12Psnr(const uint8_t *image, const uint8_t *ideal, int width, int height, int stride)
{
    auto psnr = [&](int firstRow, int rows) {
        double sum = 0;
        for (int row = firstRow; row < firstRow + rows; ++row) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(row) * stride + x;
                const double d = static_cast<double>(image[i]) - ideal[i];
                sum += d * d;
            }
        }
        const double mse = sum / (static_cast<double>(rows) * width);
        return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
    };
    return PlanePsnr{psnr(0, height), psnr(height, height / 2)};
}

}  // namespace orvex_test

#endif
