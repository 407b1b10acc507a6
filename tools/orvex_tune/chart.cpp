#include "chart.h"

#ifdef ORVEX_TUNE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace orvex_tune {

namespace {

struct Glyph {
    char c;
    uint8_t rows[7];  // bit 4 is the leftmost column
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}}, {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 'x' between digits (16x8) is the small cross; other lower case letters
// are drawn as capitals.
const Glyph *FindGlyph(const std::string &text, size_t i)
{
    char c = text[i];
    const bool cross = c == 'x' && i > 0 && i + 1 < text.size() && IsDigit(text[i - 1]) && IsDigit(text[i + 1]);
    if (c >= 'a' && c <= 'z' && !cross) {
        c = static_cast<char>(c - 'a' + 'A');
    }
    for (const Glyph &g : kGlyphs) {
        if (g.c == c) {
            return &g;
        }
    }
    return nullptr;  // drawn as a space
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{32, 32, 32};
constexpr Rgb kGrid{225, 225, 225};
constexpr Rgb kAxis{120, 120, 120};
constexpr Rgb kPoint{70, 110, 170};
constexpr Rgb kPruned{190, 190, 210};
constexpr Rgb kDefault{200, 40, 40};
constexpr Rgb kBest{20, 150, 60};

constexpr int kWidth = 960;
constexpr int kPanelHeight = 380;
constexpr int kLeft = 80;
constexpr int kRight = 24;
constexpr int kTop = 64;
constexpr int kBottom = 56;

std::string Ms(double micros)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", micros / 1000.0);
    return text;
}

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

void DrawPanel(Raster &r, int top, const KernelReport &k)
{
    const int x0 = kLeft;
    const int x1 = kWidth - kRight;
    const int y0 = top + kTop;
    const int y1 = top + kPanelHeight - kBottom;
    r.Text(x0, top + 12, k.name + "  global " + SizesText(k.global), kInk, 2);
    const CandidateResult *def = k.results.empty() ? nullptr : &k.results[0];
    const CandidateResult *best = k.results.empty() ? nullptr : &k.results[k.decision.bestIndex];
    if (def != nullptr) {
        char speedup[32];
        std::snprintf(speedup, sizeof speedup, "%.2fx", k.decision.speedup);
        r.Text(x0, top + 36,
               "default " + Ms(def->median) + "   best " + CandidateText(best->candidate) + " " + Ms(best->median) +
                   "   speed-up " + speedup + (k.decision.writeEntry ? "   entry written" : "   no entry"),
               kInk);
    }

    // Axes ranges from the candidates that have times.
    double maxGroup = 1;
    double lo = 0;
    double hi = 0;
    for (const CandidateResult &c : k.results) {
        if (c.status == CandidateStatus::kFailed || c.median <= 0) {
            continue;
        }
        maxGroup = std::max(maxGroup, WorkGroupSize(c.candidate));
        const double ms = c.median / 1000.0;
        lo = lo == 0 ? ms : std::min(lo, ms);
        hi = std::max(hi, ms);
    }
    r.Line(x0, y1, x1, y1, kAxis);
    r.Line(x0, y0, x0, y1, kAxis);
    r.Text(x0, y1 + 34, "work-group size (log 2)     median time in ms (log)", kAxis);
    if (hi <= 0) {
        r.Text(x0 + 12, y0 + 12, "no times to draw", kInk);
        return;
    }
    const double log2Max = std::max(1.0, std::ceil(std::log2(maxGroup)));
    const double yLo = std::log10(lo) - 0.05;
    const double yHi = std::log10(hi) + 0.05;
    auto xOf = [&](double group) {
        return x0 + 8 + static_cast<int>(std::lround(std::log2(group) / log2Max * (x1 - x0 - 16)));
    };
    auto yOf = [&](double ms) {
        return y1 - static_cast<int>(std::lround((std::log10(ms) - yLo) / (yHi - yLo) * (y1 - y0)));
    };
    const int step = log2Max > 16 ? 2 : 1;
    for (int e = 0; e <= static_cast<int>(log2Max); e += step) {
        const int x = xOf(std::ldexp(1.0, e));
        r.Line(x, y0, x, y1 - 1, kGrid);
        const std::string label = std::to_string(1ull << e);
        r.Text(x - static_cast<int>(label.size()) * 3, y1 + 8, label, kInk);
    }
    for (const double t : TimeTicks(std::pow(10.0, yLo), std::pow(10.0, yHi))) {
        const int y = yOf(t);
        r.Line(x0 + 1, y, x1, y, kGrid);
        const std::string label = TickText(t);
        r.Text(x0 - 8 - static_cast<int>(label.size()) * 6, y - 3, label, kInk);
    }
    // The implementation's choice has no local size to place: a line.
    if (def != nullptr && def->median > 0) {
        const int y = yOf(def->median / 1000.0);
        r.Line(x0 + 1, y, x1, y, kDefault, 6);
        r.Text(x1 - 7 * 6, y - 11, "default", kDefault);
    }
    for (size_t i = 1; i < k.results.size(); ++i) {
        const CandidateResult &c = k.results[i];
        if (c.status == CandidateStatus::kFailed || c.median <= 0) {
            continue;
        }
        const int x = xOf(WorkGroupSize(c.candidate));
        const int y = yOf(c.median / 1000.0);
        r.Fill(x - 2, y - 2, x + 2, y + 2, c.status == CandidateStatus::kPruned ? kPruned : kPoint);
    }
    if (best != nullptr && !best->candidate.local.empty() && best->median > 0) {
        const int x = xOf(WorkGroupSize(best->candidate));
        const int y = yOf(best->median / 1000.0);
        r.Fill(x - 4, y - 4, x + 4, y + 4, kBest);
        r.Text(x + 8, y + 6, CandidateText(best->candidate), kBest);
    }
}

}  // namespace

Raster::Raster(int width, int height, Rgb background) :
    width(width), height(height),
    pixels(width > 0 && height > 0 ? new (std::nothrow)
                                         uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height) * 3]
                                   : nullptr)
{
    if (pixels) {
        Fill(0, 0, width - 1, height - 1, background);
    }
}

Rgb Raster::At(int x, int y) const
{
    const uint8_t *p = Row(y) + static_cast<size_t>(x) * 3;
    return Rgb{p[0], p[1], p[2]};
}

void Raster::Put(int x, int y, Rgb c)
{
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    uint8_t *p = pixels.get() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

void Raster::Fill(int x0, int y0, int x1, int y1, Rgb c)
{
    for (int y = std::max(0, y0); y <= std::min(height - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(width - 1, x1); ++x) {
            Put(x, y, c);
        }
    }
}

void Raster::Line(int x0, int y0, int x1, int y1, Rgb c, int dash)
{
    // Bresenham; a dash draws `dash` pixels and skips as many.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (int n = 0;; ++n) {
        if (dash == 0 || (n / dash) % 2 == 0) {
            Put(x0, y0, c);
        }
        if (x0 == x1 && y0 == y1) {
            return;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Raster::Text(int x, int y, const std::string &text, Rgb c, int scale)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph *g = FindGlyph(text, i);
        if (g == nullptr) {
            continue;
        }
        const int left = x + static_cast<int>(i) * 6 * scale;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if ((g->rows[row] >> (4 - col)) & 1) {
                    Fill(left + col * scale, y + row * scale, left + (col + 1) * scale - 1, y + (row + 1) * scale - 1,
                         c);
                }
            }
        }
    }
}

Raster DrawChart(const std::vector<KernelReport> &reports)
{
    const int panels = std::max<int>(1, static_cast<int>(reports.size()));
    Raster r(kWidth, panels * kPanelHeight, kWhite);
    if (r.Empty()) {
        return r;
    }
    for (size_t i = 0; i < reports.size(); ++i) {
        DrawPanel(r, static_cast<int>(i) * kPanelHeight, reports[i]);
    }
    return r;
}

bool PngSupported()
{
#ifdef ORVEX_TUNE_PNG
    return true;
#else
    return false;
#endif
}

bool WritePng(const std::string &path, const Raster &raster, std::string *error)
{
    if (raster.Empty()) {
        *error = "cannot draw the chart: out of memory";
        return false;
    }
#ifndef ORVEX_TUNE_PNG
    *error = "cannot write chart '" + path + "': this build of the tool has no PNG support";
    return false;
#else
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write chart '" + path + "': " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        *error = "cannot write chart '" + path + "': out of memory";
        return false;
    }
    // libpng reports errors by a long jump back here; nothing with a
    // destructor lives between the two.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        *error = "cannot write chart '" + path + "': PNG encoding failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.Width()), static_cast<png_uint_32>(raster.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < raster.Height(); ++y) {
        png_write_row(png, const_cast<png_bytep>(raster.Row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0) {
        *error = "cannot write chart '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
#endif
}

}  // namespace orvex_tune
