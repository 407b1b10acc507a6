// The reference wrapped algorithm's conversions: RGB to YUV against the
// BT.601 studio-range definition (canonical colours, and a model computed in
// double precision), the output layout of format 513, refused records, and
// RAW to YUV being the CPU reference object's conversion.
#include "host_raw2x/wrapped_raw2x.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using orvex_host::WrappedRaw2x;

struct Rgb {
    int r, g, b;
};

// An RGB input, a YUV output and the record that describes both. The record holds raw pointers
// into the two vectors, so neither may be resized once the constructor has run, and a copied
// frame's record would still point at the original's buffers.
struct RgbFrame {
    // Both strides are in bytes and may exceed the row's own bytes. The output holds h luma rows
    // and h / 2 chroma rows: 4 x 4 with stride 4 gives 16 + 8 = 24 bytes. The 0xEE fill shows
    // afterwards which bytes the conversion left alone.
    RgbFrame(int w, int h, int inStride, int outStride) :
        rgb(static_cast<size_t>(inStride) * h), yuv(static_cast<size_t>(outStride) * (h + h / 2), 0xEE)
    {
        param.inStreamInfo = {
            w, h, inStride, orvex_host::kWrappedFormatRgb888, rgb.data(), 0, static_cast<uint32_t>(rgb.size())};
        param.outStreamInfo = {w, h, outStride, kRaw2xFormatYuv420Sp, yuv.data(), 0, static_cast<uint32_t>(yuv.size())};
    }
    void Set(int x, int y, Rgb c)
    {
        uint8_t *p = &rgb[static_cast<size_t>(y) * param.inStreamInfo.stride + 3 * static_cast<size_t>(x)];
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
    }
    Rgb Get(int x, int y) const
    {
        const uint8_t *p = &rgb[static_cast<size_t>(y) * param.inStreamInfo.stride + 3 * static_cast<size_t>(x)];
        return {p[0], p[1], p[2]};
    }
    int Y(int x, int y) const { return yuv[static_cast<size_t>(y) * param.outStreamInfo.stride + x]; }
    // Cb (c = 0) or Cr (c = 1) of the 2x2 block at (bx, by).
    int C(int bx, int by, int c) const
    {
        const size_t stride = static_cast<size_t>(param.outStreamInfo.stride);
        // Chroma rows start right after the last luma row and use the same stride, with Cb and Cr
        // interleaved. With stride 16 and height 6, Cr of block (1, 2) is at 96 + 32 + 2 + 1 =
        // 131.
        return yuv[stride * param.outStreamInfo.height + stride * by + 2 * static_cast<size_t>(bx) + c];
    }
    Raw2xParam param{};
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> yuv;
};

TEST(WrappedRaw2xRgb, CanonicalColoursGiveTheirStudioRangeCodes)
{
    // Flat 2x2 blocks of one colour: Y, Cb, Cr of BT.601 studio range.
    const struct {
        Rgb rgb;
        int y, cb, cr;
    } cases[] = {
        {{0, 0, 0}, 16, 128, 128},        {{255, 255, 255}, 235, 128, 128}, {{255, 0, 0}, 81, 90, 240},
        {{0, 255, 0}, 145, 54, 34},       {{0, 0, 255}, 41, 240, 110},      {{255, 255, 0}, 210, 16, 146},
        {{128, 128, 128}, 126, 128, 128},
    };
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    // Each colour fills one whole chroma block, so averaging never mixes neighbours. Seven colours
    // make a 14 x 2 image with strides of 42 and 14, which leaves no padding.
    RgbFrame f(2 * n, 2, 6 * n, 2 * n);
    for (int i = 0; i < n; ++i) {
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                f.Set(2 * i + dx, dy, cases[i].rgb);
            }
        }
    }
    WrappedRaw2x algo;
    ASSERT_EQ(algo.Rgb2Yuv(&f.param), 0);
    for (int i = 0; i < n; ++i) {
        // Opposite corners of the block are read, so both luma rows and both columns are covered.
        EXPECT_EQ(f.Y(2 * i, 0), cases[i].y) << i;
        EXPECT_EQ(f.Y(2 * i + 1, 1), cases[i].y) << i;
        EXPECT_EQ(f.C(i, 0, 0), cases[i].cb) << i;
        EXPECT_EQ(f.C(i, 0, 1), cases[i].cr) << i;
    }
}

TEST(WrappedRaw2xRgb, RandomImageMatchesTheDefinitionAndLeavesPaddingAlone)
{
    // Rows are 35 bytes in and 16 out, for 30 and 10 bytes of pixels. A conversion that took the
    // width for the stride would read and write the wrong places from the second row on.
    const int w = 10, h = 6, inStride = 3 * w + 5, outStride = w + 6;
    RgbFrame f(w, h, inStride, outStride);
    // The fixed seed gives the same image on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            f.Set(x, y, {static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)});
        }
    }
    WrappedRaw2x algo;
    ASSERT_EQ(algo.Rgb2Yuv(&f.param), 0);
    auto luma = [](double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
    // Float arithmetic in the object may land a half-way value on the other
    // side: one code of slack.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = f.Get(x, y);
            const double want = 16 + 219 * luma(c.r / 255.0, c.g / 255.0, c.b / 255.0);
            EXPECT_NEAR(f.Y(x, y), std::floor(want + 0.5), 1) << x << "," << y;
        }
        // 0xEE is 238, above the highest studio-range luma code of 235, so a luma value written
        // here cannot pass for the fill.
        for (int x = w; x < outStride; ++x) {
            EXPECT_EQ(f.Y(x, y), 0xEE) << "padding written at " << x;
        }
    }
    for (int by = 0; by < h / 2; ++by) {
        for (int bx = 0; bx < w / 2; ++bx) {
            // Chroma is modelled from the mean RGB of the block's four pixels; k = 0 to 3 visits
            // them row by row, so k = 3 is the lower right one.
            double m[3] = {};
            for (int k = 0; k < 4; ++k) {
                const Rgb c = f.Get(2 * bx + k % 2, 2 * by + k / 2);
                m[0] += c.r / 255.0 / 4;
                m[1] += c.g / 255.0 / 4;
                m[2] += c.b / 255.0 / 4;
            }
            const double yy = luma(m[0], m[1], m[2]);
            // B - Y spans -0.886 to 0.886, and dividing by 1.772 brings it to -0.5 to 0.5, hence
            // codes 16 to 240. R - Y does the same with 0.701 and 1.402.
            EXPECT_NEAR(f.C(bx, by, 0), std::floor(128 + 224 * (m[2] - yy) / 1.772 + 0.5), 1);
            EXPECT_NEAR(f.C(bx, by, 1), std::floor(128 + 224 * (m[0] - yy) / 1.402 + 0.5), 1);
        }
    }
}

TEST(WrappedRaw2xRgb, RefusedRecords)
{
    WrappedRaw2x algo;
    EXPECT_EQ(algo.Rgb2Yuv(nullptr), orvex_host::kRaw2xBadParam);
    const struct {
        const char *what;
        // Changes one property of a record that is otherwise valid, so the expected status can
        // only come from that change. The odd width is set on both sides to keep the sizes equal.
        void (*spoil)(Raw2xParam &);
        int32_t status;
    } cases[] = {
        {"RAW input", [](Raw2xParam &p) { p.inStreamInfo.formatCode = kRaw2xFormatRaw16; },
         orvex_host::kRaw2xBadFormat},
        {"odd width", [](Raw2xParam &p) { p.inStreamInfo.width = p.outStreamInfo.width = 3; },
         orvex_host::kRaw2xBadGeometry},
        {"sizes differ", [](Raw2xParam &p) { p.outStreamInfo.height = 2; }, orvex_host::kRaw2xBadGeometry},
        {"short input stride", [](Raw2xParam &p) { p.inStreamInfo.stride = 11; }, orvex_host::kRaw2xBadGeometry},
        {"short output", [](Raw2xParam &p) { p.outStreamInfo.size -= 1; }, orvex_host::kRaw2xShortBuffer},
        {"no input address", [](Raw2xParam &p) { p.inStreamInfo.virtAddr = nullptr; }, orvex_host::kRaw2xNoBuffer},
    };
    for (const auto &c : cases) {
        // A fresh frame for each case, so no change carries over: 4 x 4 with the smallest strides,
        // 12 and 4, which is why a stride of 11 is already too short.
        RgbFrame f(4, 4, 12, 4);
        c.spoil(f.param);
        EXPECT_EQ(algo.Rgb2Yuv(&f.param), c.status) << c.what;
        // A refusal must come before the first write: the whole output still holds its fill.
        EXPECT_EQ(f.yuv, std::vector<uint8_t>(f.yuv.size(), 0xEE)) << c.what;
    }
}

TEST(WrappedRaw2xRaw, EntryFourIsTheCpuReferenceConversion)
{
    const int w = 16, h = 8;
    std::vector<uint16_t> raw(static_cast<size_t>(w) * h);
    std::mt19937 rng(3);
    for (auto &s : raw) {
        s = static_cast<uint16_t>(rng() % 1024);
    }
    std::vector<uint8_t> viaEntry(static_cast<size_t>(w) * h * 3 / 2), direct(viaEntry.size());
    // The returned record points into `raw` and `out`, which must outlive it. Its input stride is
    // 16 for rows of 16 two-byte samples, while its size is in bytes, 256.
    auto record = [&](std::vector<uint8_t> &out) {
        Raw2xParam p{};
        p.mountPosition = 90;
        p.inStreamInfo = {w, h, w, kRaw2xFormatRaw16, raw.data(), 0, static_cast<uint32_t>(raw.size() * 2)};
        p.outStreamInfo = {w, h, w, kRaw2xFormatYuv420Sp, out.data(), 0, static_cast<uint32_t>(out.size())};
        return p;
    };
    orvex_host::Raw2xSettings settings;
    settings.pattern = orvex_host::BayerPattern::kGRBG;
    // The two objects share the settings but differ in their second argument, 2 against 1, which
    // must not change the image.
    WrappedRaw2x algo(settings, 2);
    Raw2xParam a = record(viaEntry);
    ASSERT_EQ(algo.Raw2Yuv(&a), 0);
    orvex_host::CpuRaw2x cpu(settings, 1);
    Raw2xParam b = record(direct);
    ASSERT_EQ(cpu.Process(&b, 90), 0);
    EXPECT_EQ(viaEntry, direct);
    // Both outputs start as zeros and would also be equal if neither call had written anything.
    EXPECT_NE(viaEntry, std::vector<uint8_t>(viaEntry.size(), 0));

    // Or any raw2x object the host names for it.
    orvex_host::Raw2xSettings other;
    other.blackLevel = 200;
    orvex_host::CpuRaw2x named(other, 1);
    // Keeps to the object it is given, so `named` is declared first and is destroyed after it.
    WrappedRaw2x wrapping(&named);
    std::vector<uint8_t> viaNamed(viaEntry.size()), byNamed(viaEntry.size());
    Raw2xParam c = record(viaNamed), d = record(byNamed);
    ASSERT_EQ(wrapping.Raw2Yuv(&c), 0);
    ASSERT_EQ(named.Process(&d, 90), 0);
    EXPECT_EQ(viaNamed, byNamed);
    // The same samples under other settings give another image, so the match above is not just the
    // first conversion again.
    EXPECT_NE(viaNamed, viaEntry);
    EXPECT_EQ(algo.Raw2Yuv(nullptr), orvex_host::kRaw2xBadParam);
}

}  // namespace
