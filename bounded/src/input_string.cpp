// String entry points: sscanf_s, swscanf_s and their va_list forms.
#include <cstring>
#include <cwchar>

#include "engine_results.h"
#include "input_engine.h"
#include "orvex/util/nxguardc_input.h"

namespace {

// Strings of this many characters or more are refused.
constexpr size_t kTooLong = MEM_MAX_LEN + 1;
constexpr size_t kTooLongW = WMEM_MAX_LEN + 1;

size_t LengthUpTo(const char *s, size_t bound)
{
    return strnlen(s, bound);
}
size_t LengthUpTo(const wchar_t *s, size_t bound)
{
    return wcsnlen(s, bound);
}
void ClearDest(const char *buffer, const char *format, va_list args)
{
    GrdClearDestBuf(buffer, format, args);
}
void ClearDest(const wchar_t *buffer, const wchar_t *format, va_list args)
{
    GrdClearDestBufW(buffer, format, args);
}

// Runs the engine itself rather than through its exported name, and is
// always inlined, so that the entry point's frame holds the argument list,
// the source record and the scanner under one stack canary.
template <typename C>
__attribute__((always_inline)) inline int ScanString(const C *buffer, const C *format, va_list *args, size_t tooLong)
{
    if (buffer == nullptr || format == nullptr) {
        return nxguardc::kCallFailed;
    }
    const size_t len = LengthUpTo(buffer, tooLong);
    if (len == 0 || len >= tooLong) {
        ClearDest(buffer, format, *args);
        return nxguardc::kCallFailed;
    }
    GrdInputSource src = {GRD_INPUT_STRING, len, buffer, nullptr, nullptr, 0, 0};
    const int r = nxguardc::RunEngine(&src, format, args);
    return r < 0 ? nxguardc::kCallFailed : r;
}

}  // namespace

int vsscanf_s(const char *buffer, const char *format, va_list args) noexcept
{
    va_list own;
    va_copy(own, args);
    const int r = ScanString(buffer, format, &own, kTooLong);
    va_end(own);
    return r;
}

int sscanf_s(const char *buffer, const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int r = ScanString(buffer, format, &args, kTooLong);
    va_end(args);
    return r;
}

int vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list args) noexcept
{
    va_list own;
    va_copy(own, args);
    const int r = ScanString(buffer, format, &own, kTooLongW);
    va_end(own);
    return r;
}

int swscanf_s(const wchar_t *buffer, const wchar_t *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int r = ScanString(buffer, format, &args, kTooLongW);
    va_end(args);
    return r;
}
