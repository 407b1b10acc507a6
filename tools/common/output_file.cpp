/*
 * Writes a block of bytes or an RGB image to a path and turns failures into a message. Both
 * functions open the file for writing, which empties an existing one, so a failure part way does
 * not bring the old content back. A unique_ptr holds the file, so it is closed on each return.
 */
#include "output_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orvex_tools {

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

std::string Reason(const std::string &path)
{
    // Reads errno, so it must be called right after the call that failed.
    return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace

bool WriteFile(const std::string &path, const void *data, size_t bytes, std::string *error)
{
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        *error = Reason(path);
        return false;
    }
    // The deleter drops the result of fclose, so the flush is what brings a late write error out.
    if (std::fwrite(data, 1, bytes, f.get()) != bytes || std::fflush(f.get()) != 0) {
        *error = Reason(path);
        return false;
    }
    return true;
}

bool WritePng(const std::string &path, const uint8_t *rgb, int width, int height, std::string *error)
{
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        *error = Reason(path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // info is null when either creation failed; png_destroy_write_struct accepts a png that is
    // null.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "cannot write " + path + ": out of memory";
        return false;
    }
    // libpng reports its errors by longjmp back here; nothing with a
    // destructor is created between the two.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot write " + path + ": PNG encoding failed";
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Row y starts y * width * 3 bytes in: for width 640, row 2 starts at 3840. Multiplying as
        // size_t keeps large images from overflowing int.
        png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A full disk shows when the buffered rows are written out.
    if (std::fflush(f.get()) != 0) {
        *error = Reason(path);
        return false;
    }
    return true;
}

}  // namespace orvex_tools
