// Files the tools write whole: bytes as they are, and PNG images (libpng).
#ifndef ORVEX_TOOLS_OUTPUT_FILE_H
#define ORVEX_TOOLS_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvex_tools {

// Both return false with the reason in *error.
bool WriteFile(const std::string &path, const void *data, size_t bytes, std::string *error);
// An 8-bit RGB image (three bytes a pixel, rows of `width` pixels
// without padding).
bool WritePng(const std::string &path, const uint8_t *rgb, int width, int height, std::string *error);

}  // namespace orvex_tools

#endif
