// The frame the demo hands the library: the built-in chart or a RAW10 file.
#ifndef ORVEX_DEMO_INPUT_H
#define ORVEX_DEMO_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace orvex_demo {

// Reads options.input (width x height samples, options.packing, rows
// options.inputStride bytes apart or tightly packed). False with a message
// in *error when the file is missing, unreadable or too short.
bool ReadRawFile(const DemoOptions &options, std::vector<uint16_t> *samples, std::string *error);

}  // namespace orvex_demo

#endif
