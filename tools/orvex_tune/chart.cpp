#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvex_tune {

#ifdef ORVEX_TUNE_CHART

namespace {

using orvex_tools::Align;
using orvex_tools::Canvas;
using orvex_tools::kInk;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrid{225, 225, 225};
constexpr Rgb kAxis{120, 120, 120};

constexpr int kWidth = 960;
constexpr int kPanelHeight = 380;
constexpr int kLeft = 80;
constexpr int kRight = 24;
constexpr int kTop = 64;
constexpr int kBottom = 56;
constexpr double kTitleSize = 16;
constexpr double kTextSize = Canvas::kTextSize;

// Medians are held in microseconds: 1234 is shown as 1.234 ms.
std::string Ms(double micros)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", micros / 1000.0);
    return text;
}

// The product of the local sizes. An empty list gives 1, which keeps the logarithm taken of it at
// 0.
double WorkGroupSize(const Candidate &c)
{
    double product = 1;
    for (const size_t s : c.local) {
        product *= static_cast<double>(s);
    }
    return product;
}

// Time ticks: 1, 2, 5 x 10^k within [lo, hi] when that gives a few (a wide
// range), else multiples of the largest step of that series that gives at
// least four (a narrow one).
std::vector<double> TimeTicks(double lo, double hi)
{
    std::vector<double> ticks;
    for (double decade = std::pow(10.0, std::floor(std::log10(lo))); decade <= hi; decade *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            if (decade * m >= lo && decade * m <= hi) {
                ticks.push_back(decade * m);
            }
        }
    }
    const double top = std::pow(10.0, std::floor(std::log10(hi)));
    // Each round divides the top decade by 1, 2, 5, 10, 20 and so on; i / 3 is a whole-number
    // division that picks the decade. From 3 to 4.5, step 1 gives only 3 and 4, then step 0.5
    // gives 3, 3.5, 4 and 4.5. After twelve rounds the last set stands, even if it has fewer than
    // four.
    for (int i = 0; ticks.size() < 4 && i < 12; ++i) {
        const double step = top / std::pow(10.0, i / 3) / (i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 5);
        ticks.clear();
        for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
            ticks.push_back(v);
        }
    }
    return ticks;
}

std::string TickText(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, ms >= 1 ? "%.0f" : "%g", ms);
    return text;
}

void DrawPanel(Canvas &pen, int top, const KernelReport &k)
{
    const int x0 = kLeft;
    const int x1 = kWidth - kRight;
    const int y0 = top + kTop;
    const int y1 = top + kPanelHeight - kBottom;
    pen.Text(x0, top + 24, k.name + "  global " + SizesText(k.global), kInk, kTitleSize, Align::kLeft, true);
    const CandidateResult *def = k.results.empty() ? nullptr : &k.results[0];
    // bestIndex must be a valid index whenever there are results.
    const CandidateResult *best = k.results.empty() ? nullptr : &k.results[k.decision.bestIndex];
    if (def != nullptr) {
        char speedup[32];
        std::snprintf(speedup, sizeof speedup, "%.2fx", k.decision.speedup);
        pen.Text(x0, top + 46,
                 "default " + Ms(def->median) + "    best " + CandidateText(best->candidate) + " " + Ms(best->median) +
                     "    speed-up " + speedup + (k.decision.writeEntry ? "    entry written" : "    no entry"),
                 kInk);
    }

    // Axes ranges from the candidates that have times.
    double maxGroup = 1;
    // Zero means that no time has been seen yet, which works because medians of zero or less are
    // skipped below.
    double lo = 0;
    double hi = 0;
    for (const CandidateResult &c : k.results) {
        // Failed candidates and those without a positive median have no place on a logarithmic
        // axis; the same test is repeated when the squares are drawn.
        if (c.status == CandidateStatus::kFailed || c.median <= 0) {
            continue;
        }
        maxGroup = std::max(maxGroup, WorkGroupSize(c.candidate));
        const double ms = c.median / 1000.0;
        lo = lo == 0 ? ms : std::min(lo, ms);
        hi = std::max(hi, ms);
    }
    pen.Text((x0 + x1) / 2.0, y1 + 40, "work-group size (log 2)", kAxis, kTextSize, Align::kCentre);
    pen.UpwardText(18, (y0 + y1) / 2.0, "median time in ms (log)", kAxis);
    if (hi <= 0) {
        pen.Line(x0, y1, x1, y1, kAxis);
        pen.Line(x0, y0, x0, y1, kAxis);
        pen.Text(x0 + 12, y0 + 20, "no times to draw", kInk);
        return;
    }
    // Rounded up to a whole power of two, so a largest group of 48 gives 6. The minimum of 1 keeps
    // xOf from dividing by zero when every group size is 1.
    const double log2Max = std::max(1.0, std::ceil(std::log2(maxGroup)));
    // The margin of 0.05 at both ends keeps marks off the frame, and keeps the range above zero
    // when all times are equal.
    const double yLo = std::log10(lo) - 0.05;
    const double yHi = std::log10(hi) + 0.05;
    auto xOf = [&](double group) {
        // Leaves 8 pixels free at each side. With log2Max 8, a group of 64 lands at 80 + 8 + 6/8 *
        // 840 = 718.
        return x0 + 8 + static_cast<int>(std::lround(std::log2(group) / log2Max * (x1 - x0 - 16)));
    };
    auto yOf = [&](double ms) {
        // Pixel rows grow downwards, so longer times are subtracted from the bottom edge y1.
        return y1 - static_cast<int>(std::lround((std::log10(ms) - yLo) / (yHi - yLo) * (y1 - y0)));
    };
    // Above 16 powers of two, every second one gets a line and a label.
    const int step = log2Max > 16 ? 2 : 1;
    for (int e = 0; e <= static_cast<int>(log2Max); e += step) {
        const int x = xOf(std::ldexp(1.0, e));
        pen.Line(x, y0, x, y1 - 1, kGrid);
        pen.Text(x, y1 + 18, std::to_string(1ull << e), kInk, kTextSize, Align::kCentre);
    }
    for (const double t : TimeTicks(std::pow(10.0, yLo), std::pow(10.0, yHi))) {
        const int y = yOf(t);
        pen.Line(x0 + 1, y, x1, y, kGrid);
        pen.Text(x0 - 8, y + 4, TickText(t), kInk, kTextSize, Align::kRight);
    }
    pen.Line(x0, y1, x1, y1, kAxis);
    pen.Line(x0, y0, x0, y1, kAxis);
    // The implementation's choice has no local size to place: a line.
    if (def != nullptr && def->median > 0) {
        const int y = yOf(def->median / 1000.0);
        pen.Line(x0 + 1, y, x1, y, kChartDefault, 6);
        pen.Text(x1, y - 5, "default", kChartDefault, kTextSize, Align::kRight);
    }
    // Starts at 1 because result 0 is the default, already drawn as a line.
    for (size_t i = 1; i < k.results.size(); ++i) {
        const CandidateResult &c = k.results[i];
        if (c.status == CandidateStatus::kFailed || c.median <= 0) {
            continue;
        }
        pen.Square(xOf(WorkGroupSize(c.candidate)), yOf(c.median / 1000.0), 2,
                   c.status == CandidateStatus::kPruned ? kChartPruned : kChartMeasured);
    }
    // Drawn last and larger, so it covers the candidate's ordinary square. A best candidate
    // without local sizes gets no square.
    if (best != nullptr && !best->candidate.local.empty() && best->median > 0) {
        const int x = xOf(WorkGroupSize(best->candidate));
        const int y = yOf(best->median / 1000.0);
        pen.Square(x, y, 4, kChartBest);
        pen.Text(x + 9, y + 16, CandidateText(best->candidate), kChartBest);
    }
}

}  // namespace

bool ChartSupported()
{
    return true;
}

bool WriteChart(const std::string &path, const std::vector<KernelReport> &reports, std::string *error)
{
    // At least one panel, since an empty report list would otherwise ask for a canvas of height 0.
    const int panels = std::max<int>(1, static_cast<int>(reports.size()));
    Canvas canvas(kWidth, panels * kPanelHeight, kWhite);
    for (size_t i = 0; i < reports.size(); ++i) {
        DrawPanel(canvas, static_cast<int>(i) * kPanelHeight, reports[i]);
    }
    return canvas.WritePng(path, "chart", error);
}

#else

bool ChartSupported()
{
    return false;
}

// Writes nothing to path; error must point to a string, as it is set unconditionally.
bool WriteChart(const std::string &path, const std::vector<KernelReport> &, std::string *error)
{
    *error = "cannot write chart '" + path + "': this build of the tool has no PNG support";
    return false;
}

#endif

}  // namespace orvex_tune
