/*
 * Parses a whole string as one number with the strto* functions, adding the checks they leave out.
 * The output is written on success only, so a caller's value survives a refused text.
 */
#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace orvex_tools {

namespace {

bool StartsLikeNumber(const std::string &text)
{
    // strto* skip leading white space of any kind, which a number never has.
    return !text.empty() && std::isspace(static_cast<unsigned char>(text[0])) == 0;
}

}  // namespace

bool ParseUnsigned(const std::string &text, uint64_t max, uint64_t *value)
{
    // strtoull takes a minus sign and negates, which no size means.
    if (!StartsLikeNumber(text) || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // The strto* functions set errno on overflow but do not clear it, so an older error would look
    // like a failure here.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // A stop before the terminator means trailing text, as in "12x".
    if (errno != 0 || *end != '\0' || v > max) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseSigned(const std::string &text, int64_t min, int64_t max, int64_t *value)
{
    if (!StartsLikeNumber(text)) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseReal(const std::string &text, double *value)
{
    if (!StartsLikeNumber(text)) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", which must not pass as numbers.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) {
        return false;
    }
    *value = v;
    return true;
}

}  // namespace orvex_tools
