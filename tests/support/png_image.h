// A PNG file decoded with libpng, for the tests that read the pictures the
// tools draw: its size and its pixels as 8-bit RGB.
#ifndef ORVEX_TEST_PNG_IMAGE_H
#define ORVEX_TEST_PNG_IMAGE_H

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvex_test {

struct PngImage {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t *At(png_uint_32 x, png_uint_32 y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Decodes the file as 8-bit RGB; an empty image (and a test failure) when
// it is no PNG.
inline PngImage DecodePng(const std::string &path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    PngImage image;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return image;
    }
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        png_image_free(&png);
        return PngImage{};
    }
    image.width = png.width;
    image.height = png.height;
    return image;
}

// Pixels within 2 of the colour (r, g, b) in rows [top, bottom).
inline size_t CountPixels(const PngImage &image, int r, int g, int b, png_uint_32 top, png_uint_32 bottom)
{
    size_t n = 0;
    for (png_uint_32 y = top; y < bottom && y < image.height; ++y) {
        for (png_uint_32 x = 0; x < image.width; ++x) {
            const uint8_t *p = image.At(x, y);
            n += std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
        }
    }
    return n;
}

}  // namespace orvex_test

#endif
