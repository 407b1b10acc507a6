// Reads the library's "<file>, <function>, <line>, <text>" messages back
// from a LogCapture, without depending on source line numbers.
#ifndef ORVEX_TEST_LOG_LINES_H
#define ORVEX_TEST_LOG_LINES_H

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"

namespace orvex_test {

// (level, text) of every message logged from `function` in `file`, in order.
inline std::vector<std::pair<int, std::string>> LinesFrom(const LogCapture &log, const std::string &file,
                                                          const std::string &function)
{
    const std::string prefix = file + ", " + function + ", ";
    std::vector<std::pair<int, std::string>> out;
    for (const auto &r : log.Records()) {
        if (r.message.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const size_t comma = r.message.find(", ", prefix.size());
        if (comma == std::string::npos || comma == prefix.size()) {
            continue;
        }
        const auto digits = r.message.begin() + static_cast<std::ptrdiff_t>(prefix.size());
        if (std::all_of(digits, r.message.begin() + static_cast<std::ptrdiff_t>(comma),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            out.emplace_back(r.level, r.message.substr(comma + 2));
        }
    }
    return out;
}

inline size_t CountLines(const LogCapture &log, const std::string &file, const std::string &function, int level,
                         const std::string &text)
{
    const auto lines = LinesFrom(log, file, function);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::make_pair(level, text)));
}

}  // namespace orvex_test

#endif
