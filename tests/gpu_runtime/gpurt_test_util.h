// Helpers shared by the GPU runtime tests.
#ifndef ORVEX_GPURT_TEST_UTIL_H
#define ORVEX_GPURT_TEST_UTIL_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "log_lines.h"
#include "temp_dir.h"

namespace gpurt_test {

// Gives the GPU runtime tests short names for the shared log levels, log filter and temporary-file
// helpers, and matches messages that carry a source line number without fixing that number.
constexpr int kDebug = orvex_test::kLevelDebug;
constexpr int kInfo = orvex_test::kLevelInfo;
constexpr int kWarn = orvex_test::kLevelWarn;
constexpr int kError = orvex_test::kLevelError;

using orvex_test::At;

// "file, function, <line>, text" for any line number.
inline bool IsPrefixed(const std::string &message, const std::string &file, const std::string &function,
                       const std::string &text)
{
    const std::string head = file + ", " + function + ", ";
    if (message.compare(0, head.size(), head) != 0) {
        return false;
    }
    size_t pos = head.size();
    size_t digits = 0;
    while (pos < message.size() && message[pos] >= '0' && message[pos] <= '9') {
        ++pos;
        ++digits;
    }
    // At least one digit is required and the rest must equal the text exactly: with text "done",
    // "a.cpp, F, 12, done" matches, while "a.cpp, F, , done" does not.
    return digits > 0 && message.compare(pos, std::string::npos, ", " + text) == 0;
}

using orvex_test::ReadFile;
using orvex_test::TempDir;

}  // namespace gpurt_test

#endif
