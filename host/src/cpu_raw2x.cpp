/*
 * Converts a raw Bayer mosaic into a luma plane followed by an interleaved chroma plane, on the
 * CPU. Process validates the record, splits the picture into bands of two-row blocks and gives
 * each band to ConvertBlockRows, on worker threads and on the calling thread. There a Window holds
 * the normalised rows around the block, Demosaic rebuilds linear RGB from it, and the gamma table
 * encodes the result before the luma and chroma sums. Bands share only the settings and the gamma
 * table, which they read, and write separate output rows.
 */
#include "host_raw2x/cpu_raw2x.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace orvex_host {

namespace {

// Mirror index without repeating the edge: -1 -> 1, n -> n - 2. The period is
// even, so the Bayer phase of the index is kept.
int Mirror(int i, int n)
{
    // A single row or column would make the period 0 and the remainder below undefined.
    if (n == 1) {
        return 0;
    }
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) {
        i += period;
    }
    // With n = 4 the period is 6: index -2 becomes 4 and then 2, and index 5 becomes 1.
    return i < n ? i : period - i;
}

// Rounds halves up and clamps before the cast, since converting an out-of-range float to an
// integer is undefined. 254.5 gives 255 and -3.2 gives 0.
uint8_t Quantise(float v)
{
    const float r = std::floor(v + 0.5f);
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, r)));
}

// NaN comes out as 0, because std::max keeps its first argument when the comparison is false.
float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Six mirrored rows (y - 2 .. y + 3) of the normalised, balanced mosaic, each
// with two mirrored columns on either side.
class Window {
public:
    Window(int width) : pitch(width + 4), rows(6 * static_cast<size_t>(width + 4)) {}

    void Load(const Raw2xParam &param, const Raw2xSettings &s, int y0)
    {
        const Raw2xStreamInfo &in = param.inStreamInfo;
        const auto *src = static_cast<const uint16_t *>(in.virtAddr);
        // CheckRaw2xParam limits the black level to 1022, so the divisor is at least 1. With black
        // level 64, a sample of 1023 becomes 959 / 959 = 1.0 before its gain.
        const float scale = 1.0f / static_cast<float>(1023 - s.blackLevel);
        const int rx = RedColumn(s.pattern);
        const int ry = RedRow(s.pattern);
        for (int r = 0; r < 6; ++r) {
            const int y = Mirror(y0 - 2 + r, in.height);
            const uint16_t *row = src + static_cast<size_t>(y) * static_cast<size_t>(in.stride);
            // Gains of the even and odd columns of this row.
            float gain[2];
            if ((y & 1) == ry) {
                gain[rx] = s.gainR * scale;
                gain[rx ^ 1] = s.gainG * scale;
            } else {
                gain[rx] = s.gainG * scale;
                gain[rx ^ 1] = s.gainB * scale;
            }
            float *dst = &rows[static_cast<size_t>(r) * static_cast<size_t>(pitch)];
            for (int c = 0; c < pitch; ++c) {
                const int x = Mirror(c - 2, in.width);
                // Clips at both ends: values above 1023 count as 1023, and those below the black
                // level become 0 instead of going negative.
                const int sample = std::min<int>(row[x], 1023) - s.blackLevel;
                dst[c] = static_cast<float>(std::max(sample, 0)) * gain[x & 1];
            }
        }
    }

    // Sample at column x (0-based) of window row r, offset by (dx, dy).
    float At(int r, int x, int dx, int dy) const
    {
        // Performs no bounds check: r + dy must stay within 0..5 and dx within -2..2.
        // ConvertBlockRows passes r = 2 or 3, so Demosaic's reach of two rows just fits.
        return rows[static_cast<size_t>(r + dy) * static_cast<size_t>(pitch) + static_cast<size_t>(x + 2 + dx)];
    }

private:
    int pitch;
    std::vector<float> rows;
};

struct Rgb {
    float r, g, b;
};

// Gradient-corrected demosaic at (x, window row r); red at (rx, ry) phase.
Rgb Demosaic(const Window &w, int r, int x, bool redRow, bool redColumn)
{
    auto p = [&](int dx, int dy) { return w.At(r, x, dx, dy); };
    // In each formula below the weights add up to 8 before the division by 8, so a flat area keeps
    // its value. Near edges a result can fall below 0 or exceed 1; the encoding step clamps it.
    const float c = p(0, 0);
    const float cross1 = p(-1, 0) + p(1, 0) + p(0, -1) + p(0, 1);
    const float cross2 = p(-2, 0) + p(2, 0) + p(0, -2) + p(0, 2);
    const float diag = p(-1, -1) + p(1, -1) + p(-1, 1) + p(1, 1);
    const float horiz1 = p(-1, 0) + p(1, 0);
    const float vert1 = p(0, -1) + p(0, 1);
    const float horiz2 = p(-2, 0) + p(2, 0);
    const float vert2 = p(0, -2) + p(0, 2);
    // Both flags true means a red site, both false a blue one; when they differ the site is green.
    if (redRow == redColumn) {
        // A red or blue site: green from the cross, the other colour from the diagonals.
        const float g = (4.0f * c + 2.0f * cross1 - cross2) / 8.0f;
        const float other = (6.0f * c + 2.0f * diag - 1.5f * cross2) / 8.0f;
        return redRow ? Rgb{c, g, other} : Rgb{other, g, c};
    }
    // A green site: the colour of its row from the horizontal neighbours,
    // that of its column from the vertical ones.
    const float rowColour = (5.0f * c + 4.0f * horiz1 - diag - horiz2 + 0.5f * vert2) / 8.0f;
    const float columnColour = (5.0f * c + 4.0f * vert1 - diag - vert2 + 0.5f * horiz2) / 8.0f;
    return redRow ? Rgb{rowColour, c, columnColour} : Rgb{columnColour, c, rowColour};
}

}  // namespace

// A thread count of 0 selects the hardware's count, with 1 as the floor because
// hardware_concurrency may return 0.
CpuRaw2x::CpuRaw2x(const Raw2xSettings &settings, unsigned threads) : settings(settings), threadCount(threads)
{
    if (threadCount == 0) {
        threadCount = std::max(1u, std::thread::hardware_concurrency());
    }
    // The table has one entry past kGammaSteps. At full scale the interpolation in
    // ConvertBlockRows has i = kGammaSteps and still reads entry i + 1, which the min below holds
    // at 1.0.
    for (int i = 0; i <= kGammaSteps + 1; ++i) {
        const double l = std::min(1.0, static_cast<double>(i) / kGammaSteps);
        gamma[static_cast<size_t>(i)] = static_cast<float>(l < 0.018 ? 4.5 * l : 1.099 * std::pow(l, 0.45) - 0.099);
    }
}

// Handles block rows firstBlockRow up to but excluding endBlockRow, each giving two luma rows and
// one chroma row. The work buffers are local, so calls on disjoint ranges can run at the same time
// without a lock.
void CpuRaw2x::ConvertBlockRows(const Raw2xParam &param, int firstBlockRow, int endBlockRow) const
{
    const Raw2xStreamInfo &out = param.outStreamInfo;
    const int width = out.width;
    const size_t stride = static_cast<size_t>(out.stride);
    auto *luma = static_cast<uint8_t *>(out.virtAddr);
    uint8_t *chroma = luma + stride * static_cast<size_t>(out.height);
    const int rx = RedColumn(settings.pattern);
    const int ry = RedRow(settings.pattern);
    // Looks up the gamma curve with linear interpolation between neighbouring entries. Clamping
    // first keeps the index inside the table.
    auto encode = [this](float l) {
        const float f = Clamp01(l) * kGammaSteps;
        const int i = static_cast<int>(f);
        const float lo = gamma[static_cast<size_t>(i)];
        return lo + (f - static_cast<float>(i)) * (gamma[static_cast<size_t>(i) + 1] - lo);
    };

    Window window(width);
    std::vector<Rgb> encoded(2 * static_cast<size_t>(width));
    for (int by = firstBlockRow; by < endBlockRow; ++by) {
        const int y0 = 2 * by;
        window.Load(param, settings, y0);
        for (int dy = 0; dy < 2; ++dy) {
            const bool redRow = ((y0 + dy) & 1) == ry;
            uint8_t *yRow = luma + stride * static_cast<size_t>(y0 + dy);
            for (int x = 0; x < width; ++x) {
                const Rgb lin = Demosaic(window, 2 + dy, x, redRow, (x & 1) == rx);
                const Rgb e{encode(lin.r), encode(lin.g), encode(lin.b)};
                encoded[static_cast<size_t>(dy) * static_cast<size_t>(width) + static_cast<size_t>(x)] = e;
                // Black encodes to 16 and full white to 16 + 219 = 235.
                yRow[x] = Quantise(16.0f + 219.0f * (0.299f * e.r + 0.587f * e.g + 0.114f * e.b));
            }
        }
        uint8_t *cRow = chroma + stride * static_cast<size_t>(by);
        // Chroma uses the mean of the four encoded pixels of a block. With width 8 and bx = 1, i
        // is 2 and j is 10, the same column one row down.
        for (int bx = 0; bx < width / 2; ++bx) {
            const size_t i = 2 * static_cast<size_t>(bx);
            const size_t j = i + static_cast<size_t>(width);
            const float r = (encoded[i].r + encoded[i + 1].r + encoded[j].r + encoded[j + 1].r) * 0.25f;
            const float g = (encoded[i].g + encoded[i + 1].g + encoded[j].g + encoded[j + 1].g) * 0.25f;
            const float b = (encoded[i].b + encoded[i + 1].b + encoded[j].b + encoded[j + 1].b) * 0.25f;
            const float y = 0.299f * r + 0.587f * g + 0.114f * b;
            // The blue difference takes the even byte, the red difference the odd one. Pure blue
            // gives 0.886 / 1.772 = 0.5, hence 128 + 112 = 240; grey gives 128.
            cRow[i] = Quantise(128.0f + 224.0f * (b - y) / 1.772f);
            cRow[i + 1] = Quantise(128.0f + 224.0f * (r - y) / 1.402f);
        }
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
