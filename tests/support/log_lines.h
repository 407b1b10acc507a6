// Reads the library's messages back from a LogCapture: by level, by file
// and function without depending on source line numbers, and only the
// messages a test is about.
#ifndef ORVEX_TEST_LOG_LINES_H
#define ORVEX_TEST_LOG_LINES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"

namespace orvex_test {

// Messages logged at one level, in order.
inline std::vector<std::string> At(const LogCapture &log, int level)
{
    std::vector<std::string> out;
    for (const auto &r : log.Records()) {
        if (r.level == level) {
            out.push_back(r.message);
        }
    }
    return out;
}

// (level, message) of every record at `level` or above (kLevelWarn: the
// warnings and errors), in order.
inline std::vector<std::pair<int, std::string>> AtOrAbove(const LogCapture &log, int level)
{
    std::vector<std::pair<int, std::string>> out;
    for (const auto &r : log.Records()) {
        if (r.level >= level) {
            out.emplace_back(r.level, r.message);
        }
    }
    return out;
}

// The entries of `logged` that are among `known`, in the order logged. A
// test about some messages (the documented ones of a path) compares this
// with what it expects, so that other messages may come and go without
// breaking it, while a known message missing, repeated, out of order or at
// another level still shows.
template <typename T>
std::vector<T> Among(const std::vector<T> &logged, const std::vector<T> &known)
{
    std::vector<T> out;
    for (const T &entry : logged) {
        if (std::find(known.begin(), known.end(), entry) != known.end()) {
            out.push_back(entry);
        }
    }
    return out;
}

// The library's own %p text: 0x and lowercase hex digits, "(nil)" for null
// (not the C library's %p, whose null text differs between C libraries).
inline std::string Hex(const void *p)
{
    if (p == nullptr) {
        return "(nil)";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "0x%jx", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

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
