/*
 * Loads a RAW10 frame from disk as one 16-bit value per sample. The file's size is checked against
 * the layout first, then the bytes are read in one go and UnpackRow expands them row by row.
 * Dimensions and stride must already have passed ParseOptions.
 */
#include "input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orvex_demo {

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

}  // namespace

bool ReadRawFile(const DemoOptions &o, std::vector<uint16_t> *samples, std::string *error)
{
    const size_t rowBytes = o.packing == Packing::kMipi ? MipiRowBytes(o.width) : Le10RowBytes(o.width);
    const size_t stride = o.inputStride != 0 ? static_cast<size_t>(o.inputStride) : rowBytes;
    struct stat st {};
    if (stat(o.input.c_str(), &st) != 0) {
        *error = "cannot read " + o.input + ": " + std::strerror(errno);
        return false;
    }
    // The size check below means something for a regular file only, so directories and pipes stop
    // here.
    if (!S_ISREG(st.st_mode)) {
        *error = "cannot read " + o.input + ": not a regular file";
        return false;
    }
    // The last row needs no padding: 1080 le rows of 2400 bytes at stride 2560 take 2560 * 1079 +
    // 2400 = 2764640 bytes. Bytes after that are ignored.
    const size_t needed = stride * static_cast<size_t>(o.height - 1) + rowBytes;
    if (static_cast<uint64_t>(st.st_size) < needed) {
        *error = o.input + " is too short: " + std::to_string(st.st_size) + " bytes, but " + std::to_string(o.width) +
                 " x " + std::to_string(o.height) + " samples (" + (o.packing == Packing::kMipi ? "mipi" : "le") +
                 ", rows of " + std::to_string(stride) + " bytes) need " + std::to_string(needed);
        return false;
    }
    std::unique_ptr<FILE, FileCloser> f(std::fopen(o.input.c_str(), "rb"));
    if (!f) {
        *error = "cannot read " + o.input + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes(needed);
    // The file may have shrunk since stat, so the count is checked again.
    if (std::fread(bytes.data(), 1, needed, f.get()) != needed) {
        *error = "cannot read " + o.input + ": " + (std::ferror(f.get()) ? std::strerror(errno) : "file ended early");
        return false;
    }
    samples->assign(static_cast<size_t>(o.width) * static_cast<size_t>(o.height), 0);
    for (int y = 0; y < o.height; ++y) {
        UnpackRow(o.packing, &bytes[stride * static_cast<size_t>(y)], o.width,
                  &(*samples)[static_cast<size_t>(y) * static_cast<size_t>(o.width)]);
    }
    return true;
}

}  // namespace orvex_demo
