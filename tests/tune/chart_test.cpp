// The chart: a PNG that image readers take, one panel per kernel, with the
// best candidate marked where its work-group size and time put it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "chart.h"

namespace {

using orvex_tune::CandidateResult;
using orvex_tune::CandidateStatus;
using orvex_tune::KernelReport;

CandidateResult Result(std::vector<size_t> local, double median, CandidateStatus status = CandidateStatus::kMeasured)
{
    CandidateResult r;
    r.candidate.local = std::move(local);
    r.runs = {median};
    r.median = median;
    r.status = status;
    return r;
}

size_t CountColour(const orvex_tune::Raster &r, orvex_tune::Rgb c)
{
    size_t n = 0;
    for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) {
            const orvex_tune::Rgb p = r.At(x, y);
            n += p.r == c.r && p.g == c.g && p.b == c.b;
        }
    }
    return n;
}

TEST(TuneChart, OnePanelPerKernelAndTheBestMarked)
{
    KernelReport a;
    a.name = "k_a";
    a.global = {64, 64};
    a.results = {Result({}, 1000), Result({8, 8}, 400), Result({64, 1}, 2000),
                 Result({4, 4}, 0, CandidateStatus::kFailed)};
    a.decision = orvex_tune::Decide(a.results, 5);
    KernelReport b = a;
    b.name = "k_b";
    b.results = {Result({}, 100), Result({16}, 300, CandidateStatus::kPruned)};
    b.decision = orvex_tune::Decide(b.results, 5);

    const orvex_tune::Raster one = orvex_tune::DrawChart({a});
    const orvex_tune::Raster two = orvex_tune::DrawChart({a, b});
    ASSERT_FALSE(one.Empty());
    EXPECT_EQ(two.Width(), one.Width());
    EXPECT_EQ(two.Height(), 2 * one.Height());
    // The best marker is a 9x9 square plus its label, in the first panel only.
    const orvex_tune::Rgb best{20, 150, 60};
    EXPECT_GE(CountColour(one, best), 81u);
    EXPECT_EQ(CountColour(two, best), CountColour(one, best));

    char path[] = "/tmp/orvex_tune_chart.XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    ASSERT_TRUE(orvex_tune::WritePng(path, two, &error)) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path), 0) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(two.Width()));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(two.Height()));
    png_image_free(&image);
    unlink(path);

    EXPECT_FALSE(orvex_tune::WritePng("/proc/orvex_chart.png", two, &error));
    EXPECT_NE(error.find("cannot write chart"), std::string::npos);
}

}  // namespace
