// GrdClearDestBuf and GrdClearDestBufW: when a string entry point refuses
// its input, the first conversion's character array is left empty rather
// than holding whatever it held before.
#include <cstdarg>

#include "input_scanset.h"

namespace nxguardc {
namespace {

// The first '%' that starts a conversion ("%%" is not one), or nullptr.
template <typename C>
const C *FirstConversion(const C *p)
{
    for (; FmtChar(p) != 0; ++p) {
        if (FmtChar(p) != '%') {
            continue;
        }
        if (FmtChar(p + 1) != '%') {
            return p + 1;
        }
        ++p;
    }
    return nullptr;
}

// Whether the conversion gets its destination emptied: s and S always;
// c, C and complete scan sets only when the input was empty.
template <typename C>
bool Qualifies(const FieldFormat &field, const C *afterType, bool emptyInput)
{
    if (field.badWidth || field.suppress) {
        return false;
    }
    const long t = field.type;
    if (t == 's' || t == 'S') {
        return true;
    }
    if (!emptyInput) {
        return false;
    }
    if (t == '[') {
        ScanSet<C> set;
        return set.Parse(afterType) != nullptr;
    }
    return t == 'c' || t == 'C';
}

template <typename C>
void ClearFirst(const C *buffer, const C *format, va_list args)
{
    const C *p = format != nullptr ? FirstConversion(format) : nullptr;
    if (p == nullptr) {
        return;
    }
    FieldFormat field;
    const C *after = ParseField(p, &field);
    if (!Qualifies(field, after, buffer == nullptr || *buffer == C(0))) {
        return;
    }
    va_list own;
    va_copy(own, args);
    void *dest = va_arg(own, void *);
    const unsigned int capacity = va_arg(own, unsigned int);
    va_end(own);
    if (dest == nullptr || capacity == 0) {
        return;
    }
    if (WideDest<C>(field)) {
        *static_cast<wchar_t *>(dest) = L'\0';
    } else {
        *static_cast<char *>(dest) = '\0';
    }
}

}  // namespace
}  // namespace nxguardc

void GrdClearDestBuf(const char *buffer, const char *format, va_list args) noexcept
{
    nxguardc::ClearFirst(buffer, format, args);
}

void GrdClearDestBufW(const wchar_t *buffer, const wchar_t *format, va_list args) noexcept
{
    nxguardc::ClearFirst(buffer, format, args);
}
