// The chart: a PNG that image readers take, one panel per kernel, each
// kind of candidate drawn in its colour in its kernel's panel only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "chart.h"
#include "png_image.h"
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

using Image = orvex_test::PngImage;

Image Decode(const std::string &path)
{
    return orvex_test::DecodePng(path);
}

// Pixels of colour c in rows [top, bottom).
size_t Count(const Image &image, Rgb c, png_uint_32 top, png_uint_32 bottom)
{
    return orvex_test::CountPixels(image, c.r, c.g, c.b, top, bottom);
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
