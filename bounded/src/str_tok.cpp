// strtok_s and wcstok_s: the position between calls lives only in the
// caller's context.
#include "str_bound.h"

namespace nxguardc {
namespace {

inline bool IsDelimiter(char c, const char *delimiters)
{
    return std::strchr(delimiters, c) != nullptr;
}
inline bool IsDelimiter(wchar_t c, const wchar_t *delimiters)
{
    return std::wcschr(delimiters, c) != nullptr;
}

// A non-null token starts a new string, a null one resumes at *context. Delimiters are overwritten
// in place, so the text must be writable: "a,,b" split on "," gives "a", then "b", then null.
template <typename C>
C *NextToken(C *token, const C *delimiters, C **context)
{
    if (delimiters == nullptr || context == nullptr) {
        return nullptr;
    }
    C *p = token != nullptr ? token : *context;
    if (p == nullptr) {
        return nullptr;
    }
    // The end test comes first because strchr and wcschr also find the terminator: IsDelimiter is
    // true for it, and the scan would run past the text.
    while (*p != C(0) && IsDelimiter(*p, delimiters)) {
        ++p;
    }
    if (*p == C(0)) {
        *context = p;
        return nullptr;
    }
    C *start = p;
    while (*p != C(0) && !IsDelimiter(*p, delimiters)) {
        ++p;
    }
    if (*p != C(0)) {
        *p++ = C(0);
    }
    *context = p;
    return start;
}

}  // namespace
}  // namespace nxguardc

char *strtok_s(char *token, const char *delimiters, char **context) noexcept
{
    return nxguardc::NextToken(token, delimiters, context);
}

wchar_t *wcstok_s(wchar_t *token, const wchar_t *delimiters, wchar_t **context) noexcept
{
    return nxguardc::NextToken(token, delimiters, context);
}
