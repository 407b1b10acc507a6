// Helpers shared by the logger tests: stdout capture, temporary files
// (temp_dir.h), and the parts of a printed line.
#ifndef ORVEX_TEST_LOG_TEST_UTIL_H
#define ORVEX_TEST_LOG_TEST_UTIL_H

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "orvex/util/string_format.h"
#include "temp_dir.h"

namespace orvex_test {

// Sends std::cout into a string for its lifetime.
class CoutCapture {
public:
    CoutCapture() : saved(std::cout.rdbuf(text.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(saved); }
    CoutCapture(const CoutCapture &) = delete;
    CoutCapture &operator=(const CoutCapture &) = delete;
    std::string Text() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf *saved;
};

// One printed line taken apart; ok is false when the line has another shape.
struct ParsedLine {
    bool ok = false;
    std::string stamp;  // "YYYY-MM-DD hh:mm:ss.mmm " or empty
    std::string pidField;
    std::string tidField;
    std::string levelText;
    std::string tag;
    std::string message;
};

inline ParsedLine ParseLine(const std::string &line)
{
    // The regex covers the head only: matching a long message with it would
    // recurse once per character.
    static const std::regex head(
        R"(^((?:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )?)(.{6,}?) (.{6,}?) ([VDIWE] )REVodivaz\.([^:]*): $)");
    ParsedLine p;
    const size_t tagStart = line.find("REVodivaz.");
    const size_t colon = tagStart == std::string::npos ? tagStart : line.find(": ", tagStart);
    if (colon == std::string::npos || line.empty() || line.back() != '\n') {
        return p;
    }
    const std::string prefix = line.substr(0, colon + 2);
    std::smatch m;
    if (std::regex_match(prefix, m, head)) {
        p = ParsedLine{true, m[1], m[2], m[3], m[4], m[5], line.substr(colon + 2, line.size() - colon - 3)};
    }
    return p;
}

// A number right-aligned in a field of width 6 with the given fill.
inline std::string Padded(long value, char fill = ' ')
{
    std::string digits = std::to_string(value);
    return digits.size() >= 6 ? digits : std::string(6 - digits.size(), fill) + digits;
}

// StringFormat::ToString over a variadic call.
inline std::string Format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = VXC::StringFormat::ToString(fmt, args);
    va_end(args);
    return s;
}

inline std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

}  // namespace orvex_test

#endif
