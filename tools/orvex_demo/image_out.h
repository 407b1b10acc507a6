// The demo's PNG preview: the YUV image the host received, converted back
// to RGB.
#ifndef ORVEX_DEMO_IMAGE_OUT_H
#define ORVEX_DEMO_IMAGE_OUT_H

#include <cstdint>
#include <vector>

namespace orvex_demo {

// Studio-range BT.601 4:2:0 semi-planar (luma rows of `width`, then
// interleaved Cb, Cr rows) to 8-bit RGB, three bytes per pixel.
std::vector<uint8_t> Nv12ToRgb(const uint8_t *yuv, int width, int height);

}  // namespace orvex_demo

#endif
