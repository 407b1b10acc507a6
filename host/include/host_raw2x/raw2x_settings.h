// Settings and results shared by the reference raw2x algorithm objects.
//
// The conversion, the same for every object (the OpenCL kernels follow it
// as well):
//   1. m = gain[site colour] * max(s - black, 0) / (1023 - black), for every
//      10-bit mosaic sample s (values above 1023 count as 1023);
//   2. demosaic of m with the gradient-corrected 5x5 filters (each missing
//      colour is the bilinear estimate corrected by the Laplacian of the
//      colour present at the site), borders mirrored without repeating the
//      edge sample, which keeps the Bayer phase;
//   3. R, G, B clamped to [0, 1] and gamma-encoded with the ITU-R BT.601
//      transfer curve (4.5 L below 0.018, 1.099 L^0.45 - 0.099 above);
//   4. BT.601 studio range: Y = 16 + 219 Y', Y' = 0.299 R' + 0.587 G' + 0.114 B'
//      per pixel; Cb = 128 + 224 (B' - Y') / 1.772 and Cr = 128 + 224 (R' - Y') / 1.402
//      from the mean R', G', B' of each 2x2 block (chroma sited at the block
//      centre); every sample rounded to nearest.
// Output layout (format 513): `stride` x height luma bytes, then height / 2
// rows of `stride` bytes holding width / 2 Cb, Cr pairs. Bytes between
// width and stride are not written. The mount position is not applied.
#ifndef ORVEX_HOST_RAW2X_SETTINGS_H
#define ORVEX_HOST_RAW2X_SETTINGS_H

#include <cstdint>
#include <string>

#include "orvex/host/raw2x_param.h"

namespace orvex_host {

// Colour of the top-left sample and its row: RGGB has R at (0, 0).
enum class BayerPattern { kRGGB, kGRBG, kGBRG, kBGGR };

// Parses "RGGB", "GRBG", "GBRG" or "BGGR" (any case); false otherwise.
bool ParseBayerPattern(const std::string &text, BayerPattern *pattern);
const char *BayerPatternName(BayerPattern pattern);
// Position of the red sample inside each 2x2 cell.
inline int RedColumn(BayerPattern p)
{
    return (p == BayerPattern::kGRBG || p == BayerPattern::kBGGR) ? 1 : 0;
}
inline int RedRow(BayerPattern p)
{
    return (p == BayerPattern::kGBRG || p == BayerPattern::kBGGR) ? 1 : 0;
}

struct Raw2xSettings {
    BayerPattern pattern = BayerPattern::kRGGB;
    int blackLevel = 64;  // 0..1022
    float gainR = 1.0f;   // white-balance gains, applied to the mosaic
    float gainG = 1.0f;
    float gainB = 1.0f;
};

// Results of the objects' entry 2 besides 0 (success).
enum Raw2xStatus : int32_t {
    kRaw2xOk = 0,
    kRaw2xBadParam = 1,      // null record or settings out of range
    kRaw2xBadFormat = 2,     // input not 274 or output not 513
    kRaw2xBadGeometry = 3,   // sizes differ, zero, odd, or a stride below the width
    kRaw2xShortBuffer = 4,   // a stream's size is below what its geometry needs
    kRaw2xNoBuffer = 5,      // a stream without CPU address
    kRaw2xNoRuntime = 6,     // OpenCL object: no GPU runtime installed
    kRaw2xKernelFailed = 7,  // OpenCL object: the kernel could not be run
    kRaw2xFinishFailed = 8,  // OpenCL object: waiting or cache maintenance failed
};

// What a Raw2xStatus means, for people.
const char *Raw2xStatusText(int32_t status);

// Checks the record and the settings for a conversion; kRaw2xOk or the
// first problem found.
int32_t CheckRaw2xParam(const Raw2xParam *param, const Raw2xSettings &settings);

// Bytes a stream of this geometry needs: input samples x 2, output luma and
// chroma up to the last byte written.
uint64_t Raw16BytesNeeded(int32_t width, int32_t height, int32_t stride);
uint64_t Yuv420SpBytesNeeded(int32_t width, int32_t height, int32_t stride);

}  // namespace orvex_host

#endif
