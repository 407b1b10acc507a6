// What the demo writes: the YUV image as the host received it, and a PNG
// preview converted back to RGB.
#ifndef ORVEX_DEMO_IMAGE_OUT_H
#define ORVEX_DEMO_IMAGE_OUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace orvex_demo {

// Studio-range BT.601 4:2:0 semi-planar (luma rows of `width`, then
// interleaved Cb, Cr rows) to 8-bit RGB, three bytes per pixel.
std::vector<uint8_t> Nv12ToRgb(const uint8_t *yuv, int width, int height);

// Both return false with a reason in *error.
bool WriteFile(const std::string &path, const void *data, size_t bytes, std::string *error);
bool WritePng(const std::string &path, const uint8_t *rgb, int width, int height, std::string *error);

}  // namespace orvex_demo

#endif
