// Whole-word number parsing for the tools' command lines and files: the
// text must be one number and nothing else, in range.
#ifndef ORVEX_TOOLS_NUMBERS_H
#define ORVEX_TOOLS_NUMBERS_H

#include <cstdint>
#include <string>

namespace orvex_tools {

// Decimal, no sign.
bool ParseUnsigned(const std::string &text, uint64_t max, uint64_t *value);
bool ParseSigned(const std::string &text, int64_t min, int64_t max, int64_t *value);
// A finite number.
bool ParseReal(const std::string &text, double *value);

}  // namespace orvex_tools

#endif
