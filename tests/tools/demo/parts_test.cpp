// The demo's packed rows against the library's unpacking and the packings'
// bit layouts, and its options.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "options.h"
#include "orvex/util/packed_raw.h"
#include "raw10.h"
#include "reference_unpack.h"

namespace {

using orvex_demo::DemoOptions;
using orvex_demo::ParseResult;

std::vector<uint16_t> RandomSamples(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> s(static_cast<size_t>(width) * height);
    for (auto &v : s) {
        v = static_cast<uint16_t>(rng() & 0x3FF);
    }
    return s;
}

// What the demo hands the library, height rows of the library's pitch and
// nothing more, is what the library unpacks: the samples, except those
// whose bits run past their row's pitch (into the next row, which writes
// over them, or past the frame). Widths with and without a tail group, and
// widths whose rows are longer than the pitch.
TEST(DemoPacking, LittleEndianFramesUnpackToTheirSamples)
{
    for (int width : {8, 12, 13, 14, 26, 27, 52, 64, 78, 100, 641, 1281, 1934, 4000, 8180}) {
        const int height = 6;
        const auto samples = RandomSamples(width, height, static_cast<unsigned>(width));
        const size_t pitch = Raw10PitchBytes(width);
        ASSERT_EQ(pitch, orvex_test::Raw10Pitch(width));
        auto packed = orvex_demo::PackLe10(samples.data(), width, height, pitch);
        ASSERT_EQ(packed.size(), orvex_test::Raw10FrameBytes(width, height));
        std::vector<uint16_t> unpacked(samples.size(), 0xFFFF);
        ASSERT_EQ(Raw10To16Opt(orvex_test::AsSource(packed), unpacked.data(), width, height, width, 10), 0);
        size_t kept = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (orvex_test::Raw10SampleInsideRow(width, x)) {
                    ASSERT_EQ(unpacked[i], samples[i]) << "width " << width << " row " << y << " sample " << x;
                    ++kept;
                }
            }
        }
        EXPECT_GE(kept, samples.size() - 2 * height) << width;  // a row loses two samples at most
    }
}

// Both packings decode back, and agree with the layouts bit by bit.
TEST(DemoPacking, RowsDecodeAsTheirLayoutsSay)
{
    const int width = 24;
    const int height = 3;
    const auto samples = RandomSamples(width, height, 3);
    const size_t mipiPitch = orvex_demo::MipiRowBytes(width) + 2;
    const auto mipi = orvex_demo::PackMipi(samples.data(), width, height, mipiPitch);
    const auto le = orvex_demo::PackLe10(samples.data(), width, height, Raw10PitchBytes(width));
    const auto mipiModel =
        orvex_test::ReferenceFrame(mipi, orvex_test::kFormatMipi, width, height, static_cast<int>(mipiPitch));
    const auto leModel = orvex_test::ReferenceFrame(le, orvex_test::kFormatRaw10, width, height, 0);
    EXPECT_EQ(mipiModel, samples);
    EXPECT_EQ(leModel, samples);
    std::vector<uint16_t> row(width);
    for (int y = 0; y < height; ++y) {
        orvex_demo::UnpackRow(orvex_demo::Packing::kMipi, &mipi[mipiPitch * y], width, row.data());
        EXPECT_TRUE(std::equal(row.begin(), row.end(), samples.begin() + y * width)) << y;
    }
}

ParseResult Parse(std::vector<const char *> args, DemoOptions *o, std::string *error)
{
    args.insert(args.begin(), "orvex_demo");
    return orvex_demo::ParseOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(DemoOptions, ValuesInBothSpellings)
{
    DemoOptions o;
    std::string error;
    ASSERT_EQ(Parse({"--width=640", "--height", "480", "--pattern", "gbrg", "--frames=3", "--raw2x", "cpu",
                     "--black=16", "--gains", "1.5,1,2.25", "--no-progress"},
                    &o, &error),
              ParseResult::kRun)
        << error;
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.settings.pattern, orvex_host::BayerPattern::kGBRG);
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.raw2x, orvex_demo::Raw2xKind::kCpu);
    EXPECT_EQ(o.settings.blackLevel, 16);
    EXPECT_FLOAT_EQ(o.settings.gainR, 1.5f);
    EXPECT_FLOAT_EQ(o.settings.gainG, 1.0f);
    EXPECT_FLOAT_EQ(o.settings.gainB, 2.25f);
    EXPECT_FALSE(o.progress);
}

}  // namespace
