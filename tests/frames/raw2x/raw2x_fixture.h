// A RAW-to-YUV job in plain memory for the reference raw2x objects: a test
// mosaic, an output image prefilled with a sentinel, and the record that
// describes both as the library would.
#ifndef ORVEX_TEST_RAW2X_FIXTURE_H
#define ORVEX_TEST_RAW2X_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "host_raw2x/raw2x_settings.h"
#include "orvex/host/raw2x_param.h"
#include "reference_conversion.h"

namespace orvex_test {

constexpr uint8_t kSentinel = 0xA5;

// The reference model's settings for an object's.
inline ReferenceSettings ReferenceOf(const orvex_host::Raw2xSettings &s)
{
    ReferenceSettings r;
    r.redColumn = orvex_host::RedColumn(s.pattern);
    r.redRow = orvex_host::RedRow(s.pattern);
    r.black = s.blackLevel;
    r.gainR = s.gainR;
    r.gainG = s.gainG;
    r.gainB = s.gainB;
    return r;
}

struct Raw2xJob {
    int width, height, rawStride, yuvStride;
    std::vector<uint16_t> raw;
    std::vector<uint8_t> yuv;
    Raw2xParam param;

    Raw2xJob(int w, int h, int rs, int ys, unsigned seed) :
        width(w), height(h), rawStride(rs), yuvStride(ys), raw(TestMosaic(w, h, rs, seed)),
        yuv(static_cast<size_t>(ys) * h * 3 / 2, kSentinel)
    {
        std::memset(&param, 0, sizeof(param));
        param.inStreamInfo =
            Raw2xStreamInfo{w, h, rs, kRaw2xFormatRaw16, raw.data(), 0x1000u, static_cast<uint32_t>(raw.size() * 2)};
        param.outStreamInfo =
            Raw2xStreamInfo{w, h, ys, kRaw2xFormatYuv420Sp, yuv.data(), 0x2000u, static_cast<uint32_t>(yuv.size())};
    }

    std::vector<uint8_t> Reference(const orvex_host::Raw2xSettings &s) const
    {
        return ReferenceConversion(raw.data(), width, height, rawStride, ReferenceOf(s)).Nv12(yuvStride, kSentinel);
    }

    // True when every byte past the width of every row still holds the sentinel.
    bool PaddingUntouched() const
    {
        for (int row = 0; row < height * 3 / 2; ++row) {
            for (int x = width; x < yuvStride; ++x) {
                if (yuv[static_cast<size_t>(row) * yuvStride + x] != kSentinel) {
                    return false;
                }
            }
        }
        return true;
    }
};

}  // namespace orvex_test

#endif
