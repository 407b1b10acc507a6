// What the frame benchmarks share: the 4000 x 3000 frame packed and as its
// two streams in driver buffers, one call of Session::Process on it, and a
// millisecond timer, so that each bench converts the same input.
#ifndef ORVEX_BENCH_FRAME_STREAMS_H
#define ORVEX_BENCH_FRAME_STREAMS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvex/host/frame_records.h"
#include "orvex/host/raw2x_param.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "orvex/util/packed_raw.h"

namespace orvex_bench {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr size_t kSamples = static_cast<size_t>(kWidth) * kHeight;
constexpr size_t kImageBytes = kSamples * 3 / 2;       // 18 000 000
inline const size_t kPitch = Raw10PitchBytes(kWidth);  // format 10
constexpr uint32_t kPoolBytes = 48u << 20;             // a host pool for RAW 24 MB + output 18.5 MB
#ifdef ORVEX_CL_ASSET_DIR
const std::string kAssets = ORVEX_CL_ASSET_DIR;
#endif

inline double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The packed format-10 frame: random bytes, the same in every benchmark.
inline std::vector<uint8_t> PackedFrame()
{
    std::vector<uint8_t> packed(kPitch * kHeight);
    std::mt19937 gen(3);
    for (auto &b : packed) {
        b = static_cast<uint8_t>(gen());
    }
    return packed;
}

inline void SetGeometry(Session *session)
{
    session->SetYuvWidth(kWidth);
    session->SetYuvHeight(kHeight);
    session->SetYuvStride(kWidth);
}

// One frame through Session::Process; its status.
inline int ProcessFrame(Session *session, uint8_t *packed, uint8_t *yuv)
{
    camera::MetaFrame meta{};
    meta.format = 10;
    meta.width = kWidth;
    meta.height = kHeight;
    meta.stride = static_cast<int32_t>(kPitch);
    OrvexRunInfo run{packed, nullptr, yuv, nullptr};
    return session->Process(&meta, &run);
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
