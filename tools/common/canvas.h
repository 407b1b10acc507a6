// Pictures the tools draw with cairo: a page of one colour, a few strokes in
// pixel coordinates, written out as a PNG. Lines and boxes fall on whole
// pixels, so their colours come out unblended.
#ifndef ORVEX_TOOLS_CANVAS_H
#define ORVEX_TOOLS_CANVAS_H

#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace orvex_tools {

struct Rgb {
    uint8_t r, g, b;
};

// The ink of the tools' text and lines.
constexpr Rgb kInk{32, 32, 32};

enum class Align { kLeft, kCentre, kRight };

class Canvas {
public:
    static constexpr double kTextSize = 12;

    Canvas(int width, int height, Rgb background);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    // One pixel wide over the pixels from (x0, y0) to (x1, y1), which share
    // a row or a column; dash > 0 draws and skips that many pixels.
    void Line(int x0, int y0, int x1, int y1, Rgb c, double dash = 0);
    // The pixels [x, x + w) x [y, y + h).
    void Box(int x, int y, int w, int h, Rgb c);
    // The square of pixels within `half` of (x, y).
    void Square(int x, int y, int half, Rgb c) { Box(x - half, y - half, 2 * half + 1, 2 * half + 1, c); }
    void Text(double x, double baseline, const std::string &text, Rgb c, double size = kTextSize,
              Align align = Align::kLeft, bool bold = false);
    // Text read from the bottom up, centred on (x, y).
    void UpwardText(double x, double y, const std::string &text, Rgb c);
    // How far the text advances, in pixels.
    double TextWidth(const std::string &text, double size = kTextSize, bool bold = false);

    // Writes the picture; false with "cannot write <what> '<path>': <reason>"
    // in *error (also when drawing failed).
    bool WritePng(const std::string &path, const std::string &what, std::string *error);

private:
    void Colour(Rgb c);
    void Font(double size, bool bold);

    cairo_surface_t *surface;
    cairo_t *cr;
};

}  // namespace orvex_tools

#endif
