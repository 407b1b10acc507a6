/*
 * Holds the rules that converters share: Bayer pattern names, status texts, plane sizes and the
 * check of a conversion record. CheckRaw2xParam returns the status of the first rule broken, and
 * its order matters because the size formulas assume a geometry that has already passed.
 */
#include "host_raw2x/raw2x_settings.h"

#include <cctype>

namespace orvex_host {

namespace {

// The order must match the values of BayerPattern, since both functions below convert between
// index and enum by a cast.
constexpr const char *kPatternNames[] = {"RGGB", "GRBG", "GBRG", "BGGR"};

bool GeometryOk(const Raw2xStreamInfo &in, const Raw2xStreamInfo &out)
{
    // Even sizes let the picture divide into whole 2x2 blocks, one chroma pair for each.
    return in.width > 0 && in.height > 0 && in.width % 2 == 0 && in.height % 2 == 0 && in.width == out.width &&
           in.height == out.height && in.stride >= in.width && out.stride >= out.width;
}

}  // namespace

// Ignores case and requires the whole name. On failure *pattern is left untouched.
bool ParseBayerPattern(const std::string &text, BayerPattern *pattern)
{
    std::string upper;
    for (char c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (int i = 0; i < 4; ++i) {
        if (upper == kPatternNames[i]) {
            *pattern = static_cast<BayerPattern>(i);
            return true;
        }
    }
    return false;
}

const char *BayerPatternName(BayerPattern pattern)
{
    // The mask keeps any value inside the four-entry table; 5 would give entry 1.
    return kPatternNames[static_cast<int>(pattern) & 3];
}

const char *Raw2xStatusText(int32_t status)
{
    switch (status) {
        case kRaw2xOk:
            return "done";
        case kRaw2xBadParam:
            return "no record, or settings out of range";
        case kRaw2xBadFormat:
            return "a stream format other than 274 in, 513 out";
        case kRaw2xBadGeometry:
            return "stream sizes differ, are zero or odd, or a stride is below the width";
        case kRaw2xShortBuffer:
            return "a stream's size is below what its geometry needs";
        case kRaw2xNoBuffer:
            return "a stream without CPU address";
        case kRaw2xNoRuntime:
            return "no GPU runtime installed";
        case kRaw2xKernelFailed:
            return "the conversion kernel could not be run";
        case kRaw2xFinishFailed:
            return "waiting for the kernel or cache maintenance failed";
        default:
            return "unknown status";
    }
}

// The stride counts 16-bit samples, and the last row needs only its width. A 4x2 picture with
// stride 6 needs (6 + 4) * 2 = 20 bytes. The height must be at least 1.
uint64_t Raw16BytesNeeded(int32_t width, int32_t height, int32_t stride)
{
    return (static_cast<uint64_t>(height - 1) * static_cast<uint64_t>(stride) + static_cast<uint64_t>(width)) * 2u;
}

// Full luma rows, then half as many chroma rows, the last one without padding: 4x4 with stride 8
// needs 32 + 8 + 4 = 44 bytes. The height must be at least 2.
uint64_t Yuv420SpBytesNeeded(int32_t width, int32_t height, int32_t stride)
{
    const uint64_t s = static_cast<uint64_t>(stride);
    return s * static_cast<uint64_t>(height) + s * static_cast<uint64_t>(height / 2 - 1) + static_cast<uint64_t>(width);
}

int32_t CheckRaw2xParam(const Raw2xParam *param, const Raw2xSettings &settings)
{
    // Writing the gain tests as !(gain > 0) also rejects NaN, which would pass a test for gain <=
    // 0.
    if (param == nullptr || settings.blackLevel < 0 || settings.blackLevel > 1022 || !(settings.gainR > 0.0f) ||
        !(settings.gainG > 0.0f) || !(settings.gainB > 0.0f)) {
        return kRaw2xBadParam;
    }
    const Raw2xStreamInfo &in = param->inStreamInfo;
    const Raw2xStreamInfo &out = param->outStreamInfo;
    if (in.formatCode != kRaw2xFormatRaw16 || out.formatCode != kRaw2xFormatYuv420Sp) {
        return kRaw2xBadFormat;
    }
    // Must come before the size check: a height of 0 would turn the row counts there into huge
    // unsigned values.
    if (!GeometryOk(in, out)) {
        return kRaw2xBadGeometry;
    }
    if (in.size < Raw16BytesNeeded(in.width, in.height, in.stride) ||
        out.size < Yuv420SpBytesNeeded(out.width, out.height, out.stride)) {
        return kRaw2xShortBuffer;
    }
    if (in.virtAddr == nullptr || out.virtAddr == nullptr) {
        return kRaw2xNoBuffer;
    }
    return kRaw2xOk;
}

}  // namespace orvex_host
