// The chart: a PNG that image readers take, one panel per kernel, each
// kind of candidate drawn in its colour in its kernel's panel only.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chart.h"
#include "temp_dir.h"

namespace {

using orvex_tune::CandidateResult;
using orvex_tune::CandidateStatus;
using orvex_tune::KernelReport;
using orvex_tune::Rgb;

CandidateResult Result(std::vector<size_t> local, double median, CandidateStatus status = CandidateStatus::kMeasured)
{
    CandidateResult r;
    r.candidate.local = std::move(local);
    r.runs = {median};
    r.median = median;
    r.status = status;
    return r;
}

KernelReport Report(const char *name, std::vector<CandidateResult> results)
{
    KernelReport k;
    k.name = name;
    k.global = {64, 64};
    k.results = std::move(results);
    k.decision = orvex_tune::Decide(k.results, 5);
    return k;
}

struct Image {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<uint8_t> rgb;
};

// Decodes the file as 8-bit RGB; an empty image when it is no PNG.
Image Decode(const std::string &path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        return image;
    }
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << png.message;
        png_image_free(&png);
        return Image{};
    }
    image.width = png.width;
    image.height = png.height;
    return image;
}

// Pixels of colour c in rows [top, bottom).
size_t Count(const Image &image, Rgb c, png_uint_32 top, png_uint_32 bottom)
{
    size_t n = 0;
    for (png_uint_32 y = top; y < bottom && y < image.height; ++y) {
        const uint8_t *p = &image.rgb[static_cast<size_t>(y) * image.width * 3];
        for (png_uint_32 x = 0; x < image.width; ++x, p += 3) {
            n += std::abs(p[0] - c.r) <= 2 && std::abs(p[1] - c.g) <= 2 && std::abs(p[2] - c.b) <= 2;
        }
    }
    return n;
}

TEST(TuneChart, OnePanelPerKernelWithEachKindOfCandidateInItsColour)
{
    // a: a best size well below the default and another measured one;
    // b: only a pruned candidate beside the default, which stays best;
    // c: nothing timed.
    const std::vector<KernelReport> reports = {
        Report("k_a", {Result({}, 1000), Result({8, 8}, 400), Result({64, 1}, 2000),
                       Result({4, 4}, 0, CandidateStatus::kFailed)}),
        Report("k_b", {Result({}, 100), Result({16}, 300, CandidateStatus::kPruned)}),
        Report("k_c", {Result({}, 0, CandidateStatus::kFailed)}),
    };
    orvex_test::TempDir dir;
    ASSERT_TRUE(dir.Made());
    std::string error;
    ASSERT_TRUE(orvex_tune::WriteChart(dir.File("one.png"), {reports[0]}, &error)) << error;
    ASSERT_TRUE(orvex_tune::WriteChart(dir.File("all.png"), reports, &error)) << error;
    const Image one = Decode(dir.File("one.png"));
    const Image all = Decode(dir.File("all.png"));
    ASSERT_GT(one.height, 0u);
    EXPECT_EQ(all.width, one.width);
    EXPECT_EQ(all.height, 3 * one.height);
    const png_uint_32 panel = one.height;

    const struct {
        const char *name;
        Rgb colour;
        bool inPanel[3];
    } marks[] = {
        {"measured", orvex_tune::kChartMeasured, {true, false, false}},
        {"pruned", orvex_tune::kChartPruned, {false, true, false}},
        {"default", orvex_tune::kChartDefault, {true, true, false}},
        {"best", orvex_tune::kChartBest, {true, false, false}},
    };
    for (const auto &m : marks) {
        for (png_uint_32 i = 0; i < 3; ++i) {
            const size_t n = Count(all, m.colour, i * panel, (i + 1) * panel);
            if (m.inPanel[i]) {
                // The smallest mark is a point of five by five pixels.
                EXPECT_GE(n, 25u) << m.name << " in panel " << i;
            } else {
                EXPECT_EQ(n, 0u) << m.name << " in panel " << i;
            }
        }
        // A panel is drawn the same whatever follows it.
        EXPECT_EQ(Count(all, m.colour, 0, panel), Count(one, m.colour, 0, panel)) << m.name;
    }
}

TEST(TuneChart, UnwritablePathIsNamed)
{
    std::string error;
    EXPECT_FALSE(orvex_tune::WriteChart("/proc/orvex_chart.png", {}, &error));
    EXPECT_EQ(error.rfind("cannot write chart '/proc/orvex_chart.png': ", 0), 0u) << error;
}

}  // namespace
