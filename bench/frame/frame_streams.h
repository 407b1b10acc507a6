// What the frame benchmarks share: the 4000 x 3000 frame, its two streams in
// driver buffers, and a millisecond timer, so that each bench converts the
// same input.
#ifndef ORVEX_BENCH_FRAME_STREAMS_H
#define ORVEX_BENCH_FRAME_STREAMS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "orvex/host/raw2x_param.h"
#include "orvex/util/ostra_malloc.h"

namespace orvex_bench {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr size_t kSamples = static_cast<size_t>(kWidth) * kHeight;
constexpr size_t kImageBytes = kSamples * 3 / 2;  // 18 000 000
#ifdef ORVEX_CL_ASSET_DIR
const std::string kAssets = ORVEX_CL_ASSET_DIR;
#endif

inline double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both streams in driver buffers, as the stage hands them over: random
// 10-bit samples in, a zeroed image out.
struct Streams {
    UniqueArr<uint16_t> raw = MakeUniqueArr<uint16_t>(static_cast<int>(kSamples));
    UniqueArr<uint8_t> yuv = MakeUniqueArr<uint8_t>(static_cast<int>(kImageBytes));
    Raw2xParam param;
    Streams()
    {
        std::memset(&param, 0, sizeof(param));
        std::mt19937 gen(5);
        for (size_t i = 0; i < kSamples; ++i) {
            raw[i] = static_cast<uint16_t>(gen() & 0x3FF);
        }
        std::memset(yuv.get(), 0, kImageBytes);
        param.inStreamInfo = {kWidth, kHeight, kWidth, kRaw2xFormatRaw16, raw.get(), 0, uint32_t(kSamples * 2)};
        param.outStreamInfo = {kWidth, kHeight, kWidth, kRaw2xFormatYuv420Sp, yuv.get(), 0, uint32_t(kImageBytes)};
    }
};

}  // namespace orvex_bench

#endif
