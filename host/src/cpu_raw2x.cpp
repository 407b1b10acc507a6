#include "host_raw2x/cpu_raw2x.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cpu_raw2x_lanes.h"

namespace orvex_host {

namespace {

using cpu_raw2x::PortableLanes;
#if ORVEX_CPU_RAW2X_AVX2
using cpu_raw2x::Avx2Lanes;
#endif
#if ORVEX_CPU_RAW2X_NEON
using cpu_raw2x::NeonLanes;
#endif

// A mosaic row normalised and balanced, split by column parity: even[j] is
// column 2 j - 2 and odd[j] column 2 j - 1 (mirrored past the edges), so
// that the taps of quad bx start at even[bx] and odd[bx].
struct BalancedRow {
    const float *even;
    const float *odd;
};

namespace portable {
using Lanes = PortableLanes;
#include "cpu_raw2x_quads.h"
}  // namespace portable

#if ORVEX_CPU_RAW2X_AVX2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace avx2 {
using Lanes = Avx2Lanes;
#include "cpu_raw2x_quads.h"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#if ORVEX_CPU_RAW2X_NEON
namespace neon {
using Lanes = NeonLanes;
#include "cpu_raw2x_quads.h"
}  // namespace neon
#endif

using QuadRowFunction = void (*)(const BalancedRow rows[6], int quads, int redColumn, int redRow, uint8_t *lumaTop,
                                 uint8_t *lumaBottom, uint8_t *chroma);

struct Path {
    QuadRowFunction convert;
    const char *name;
};

Path Portable()
{
    return Path{portable::ConvertQuadRow, PortableLanes::kName};
}

// The widest lanes this processor has.
Path Best()
{
#if ORVEX_CPU_RAW2X_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return Path{avx2::ConvertQuadRow, Avx2Lanes::kName};
    }
#endif
#if ORVEX_CPU_RAW2X_NEON
    return Path{neon::ConvertQuadRow, NeonLanes::kName};
#else
    return Portable();
#endif
}

// Readable floats past a row's last quad: the widest lanes read that far.
constexpr int kRowSlack = 8;

// Mirror index without repeating the edge: -1 -> 1, n -> n - 2, for n >= 2
// and indices up to 2 (n - 1) past either end. The period is even, so the
// Bayer phase of the index is kept.
int Mirror(int i, int n)
{
    i = std::abs(i);
    i = n - 1 - std::abs(n - 1 - i);
    return std::abs(i);
}

// The six-row window of a band of quad rows, sliding down two rows a step;
// each row is balanced once.
class Window {
public:
    Window(const Raw2xParam &param, const Raw2xSettings &s) :
        in(param.inStreamInfo), black(s.blackLevel), redColumn(RedColumn(s.pattern)), redRow(RedRow(s.pattern)),
        pitch(in.width / 2 + 2 + kRowSlack), storage(12 * static_cast<size_t>(pitch), 0.0f)
    {
        const float scale = 1.0f / static_cast<float>(1023 - s.blackLevel);
        redRowGains[redColumn] = s.gainR * scale;
        redRowGains[redColumn ^ 1] = s.gainG * scale;
        blueRowGains[redColumn] = s.gainG * scale;
        blueRowGains[redColumn ^ 1] = s.gainB * scale;
    }

    // Rows 2 by - 2 .. 2 by + 3 from those of the step before (if it was by - 1).
    void MoveTo(int by)
    {
        const int first = 2 * by - 2;
        for (int r = 0; r < 6; ++r) {
            const int y = first + r;
            const int slot = ((y % 6) + 6) % 6;
            if (!filled[slot] || rowOf[slot] != y) {
                Balance(y, slot);
            }
            rows[r] = BalancedRow{Even(slot), Odd(slot)};
        }
    }

    const BalancedRow *Rows() const { return rows; }

private:
    float *Even(int slot) { return &storage[2 * static_cast<size_t>(slot) * pitch]; }
    float *Odd(int slot) { return Even(slot) + pitch; }

    void Balance(int y, int slot)
    {
        const int width = in.width;
        const uint16_t *src =
            static_cast<const uint16_t *>(in.virtAddr) + static_cast<size_t>(Mirror(y, in.height)) * in.stride;
        const float *gains = (Mirror(y, in.height) & 1) == redRow ? redRowGains : blueRowGains;
        float *even = Even(slot);
        float *odd = Odd(slot);
        auto balanced = [&](int x) {
            const int sample = std::min<int>(src[x], 1023) - black;
            return static_cast<float>(std::max(sample, 0)) * gains[x & 1];
        };
        // Columns -2, -1 and width, width + 1 are mirrored; those between are not.
        even[0] = balanced(Mirror(-2, width));
        odd[0] = balanced(Mirror(-1, width));
        const int quads = width / 2;
        for (int j = 0; j < quads; ++j) {
            even[j + 1] = balanced(2 * j);
            odd[j + 1] = balanced(2 * j + 1);
        }
        even[quads + 1] = balanced(Mirror(width, width));
        odd[quads + 1] = balanced(Mirror(width + 1, width));
        filled[slot] = true;
        rowOf[slot] = y;
    }

    const Raw2xStreamInfo &in;
    int black, redColumn, redRow;
    float redRowGains[2];
    float blueRowGains[2];
    int pitch;
    std::vector<float> storage;  // per slot: even columns, then odd ones
    bool filled[6] = {false, false, false, false, false, false};
    int rowOf[6] = {0, 0, 0, 0, 0, 0};
    BalancedRow rows[6];
};

}  // namespace

CpuRaw2x::CpuRaw2x(const Raw2xSettings &settings, unsigned threads, CpuRaw2xLanes lanes) :
    settings(settings), threadCount(threads), portableOnly(lanes == CpuRaw2xLanes::kPortable)
{
    if (threadCount == 0) {
        threadCount = std::max(1u, std::thread::hardware_concurrency());
    }
}

const char *CpuRaw2x::LanesName() const
{
    return (portableOnly ? Portable() : Best()).name;
}

void CpuRaw2x::ConvertBlockRows(const Raw2xParam &param, int firstBlockRow, int endBlockRow) const
{
    const Raw2xStreamInfo &out = param.outStreamInfo;
    const size_t stride = static_cast<size_t>(out.stride);
    auto *luma = static_cast<uint8_t *>(out.virtAddr);
    uint8_t *chroma = luma + stride * static_cast<size_t>(out.height);
    const QuadRowFunction convert = (portableOnly ? Portable() : Best()).convert;
    Window window(param, settings);
    for (int by = firstBlockRow; by < endBlockRow; ++by) {
        window.MoveTo(by);
        uint8_t *top = luma + stride * static_cast<size_t>(2 * by);
        convert(window.Rows(), out.width / 2, RedColumn(settings.pattern), RedRow(settings.pattern), top, top + stride,
                chroma + stride * static_cast<size_t>(by));
    }
}

int32_t CpuRaw2x::Process(Raw2xParam *param, int32_t /*mountPosition*/)
{
    const int32_t status = CheckRaw2xParam(param, settings);
    if (status != kRaw2xOk) {
        return status;
    }
    const int blockRows = param->outStreamInfo.height / 2;
    // An accepted height is at least 2, so there is at least one band and bandStart never divides
    // by 0.
    const int bands = static_cast<int>(std::min<unsigned>(threadCount, static_cast<unsigned>(blockRows)));
    // Bands of whole block rows; the calling thread takes the last one, and
    // any band whose thread cannot be had (no exception may leave entry 2).
    std::vector<std::thread> workers;
    std::vector<int> ownBands;
    try {
        // Reserving here means neither vector has to grow later, so the push_back inside the catch
        // block below cannot throw.
        workers.reserve(static_cast<size_t>(bands));
        ownBands.reserve(static_cast<size_t>(bands));
    } catch (...) {
        ConvertBlockRows(*param, 0, blockRows);
        return kRaw2xOk;
    }
    // The product is formed in 64 bits. Ten block rows in four bands start at 0, 2, 5 and 7, and
    // the end is 10, so bands meet without gap or overlap.
    auto bandStart = [&](int band) { return static_cast<int>(static_cast<int64_t>(blockRows) * band / bands); };
    for (int band = 0; band + 1 < bands; ++band) {
        try {
            workers.emplace_back(
                [this, param, &bandStart, band] { ConvertBlockRows(*param, bandStart(band), bandStart(band + 1)); });
        } catch (...) {
            ownBands.push_back(band);
        }
    }
    ownBands.push_back(bands - 1);
    for (int band : ownBands) {
        ConvertBlockRows(*param, bandStart(band), bandStart(band + 1));
    }
    // The workers refer to bandStart and the caller's record, so they must finish before this
    // returns. Destroying a joinable std::thread would also terminate the process.
    for (auto &worker : workers) {
        worker.join();
    }
    return kRaw2xOk;
}

}  // namespace orvex_host
