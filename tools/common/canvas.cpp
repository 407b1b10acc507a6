/*
 * Draws onto one in-memory cairo image and encodes it as a PNG file. The constructor creates the
 * surface and its context and fills the page; the drawing methods then paint through that shared
 * context, later strokes covering earlier ones. Drawing methods set the colour and font they use,
 * but report no errors: cairo holds the first one in the context until WritePng looks for it.
 */
#include "canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orvex_tools {

namespace {

constexpr double kQuarterTurn = 1.57079632679489661923;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Where cairo's PNG encoder writes: the file, and the first error met.
struct PngSink {
    FILE *file;
    int error;
};

cairo_status_t WriteToSink(void *closure, const unsigned char *data, unsigned int length)
{
    PngSink *sink = static_cast<PngSink *>(closure);
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error = errno;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Canvas::Canvas(int width, int height, Rgb background) :
    surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr(cairo_create(surface))
{
    Colour(background);
    cairo_paint(cr);
}

Canvas::~Canvas()
{
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void Canvas::Colour(Rgb c)
{
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void Canvas::Font(double size, bool bold)
{
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void Canvas::Line(int x0, int y0, int x1, int y1, Rgb c, double dash)
{
    Colour(c);
    cairo_set_line_width(cr, 1);
    // A count of zero turns dashing off; a count of one makes strokes and gaps equally long.
    cairo_set_dash(cr, &dash, dash > 0 ? 1 : 0, 0);
    // Along the middle of the pixels, from the first one's edge to the last
    // one's.
    const bool row = y0 == y1;
    // The row from (2, 3) to (5, 3) becomes a stroke from (2, 3.5) to (6, 3.5), which covers
    // pixels 2 to 5 of row 3 exactly. Without the half pixel it would straddle two rows and blend.
    // A single point counts as a row.
    cairo_move_to(cr, row ? std::min(x0, x1) : x0 + 0.5, row ? y0 + 0.5 : std::min(y0, y1));
    cairo_line_to(cr, row ? std::max(x0, x1) + 1 : x0 + 0.5, row ? y0 + 0.5 : std::max(y0, y1) + 1);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void Canvas::Box(int x, int y, int w, int h, Rgb c)
{
    Colour(c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void Canvas::Text(double x, double baseline, const std::string &text, Rgb c, double size, Align align, bool bold)
{
    Colour(c);
    Font(size, bold);
    cairo_text_extents_t extents;
    // Measured after Font, because the extents depend on the font in the context. An advance of 30
    // moves the start back by 15 when centred, by 30 when right-aligned.
    cairo_text_extents(cr, text.c_str(), &extents);
    const double shift = align == Align::kLeft     ? 0
                         : align == Align::kCentre ? extents.x_advance / 2
                                                   : extents.x_advance;
    cairo_move_to(cr, x - shift, baseline);
    cairo_show_text(cr, text.c_str());
}

void Canvas::UpwardText(double x, double y, const std::string &text, Rgb c)
{
    // Saving and restoring undoes the moved axes, and also the colour and font Text sets. Once
    // turned, the text's own x axis runs up the page, so centring at 0 centres it vertically on y.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -kQuarterTurn);
    Text(0, 0, text, c, kTextSize, Align::kCentre);
    cairo_restore(cr);
}

double Canvas::TextWidth(const std::string &text, double size, bool bold)
{
    Font(size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

bool Canvas::WritePng(const std::string &path, const std::string &what, std::string *error)
{
    const std::string prefix = "cannot write " + what + " '" + path + "': ";
    // Cairo keeps the first failure (of the surface, or of any drawing) in
    // the context, and draws nothing after it.
    const cairo_status_t drawn = cairo_status(cr);
    if (drawn != CAIRO_STATUS_SUCCESS) {
        *error = prefix + "drawing failed: " + cairo_status_to_string(drawn);
        return false;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = prefix + std::strerror(errno);
        return false;
    }
    PngSink sink{file.get(), 0};
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface, WriteToSink, &sink);
    // The sink's error stays 0 unless a write failed, so a failure inside cairo gets cairo's own
    // text.
    if (written != CAIRO_STATUS_SUCCESS) {
        *error = prefix + (sink.error != 0 ? std::strerror(sink.error) : cairo_status_to_string(written));
        return false;
    }
    // Closed by hand so that a failure to flush the last buffered bytes is reported; release()
    // keeps the deleter from closing the file again.
    if (std::fclose(file.release()) != 0) {
        *error = prefix + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace orvex_tools
