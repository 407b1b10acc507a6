// Formatted-output entry points: argument checks and the capacity and
// truncation rules of each; the engines do the formatting.
#include "orvex/util/nxguardc.h"
#include "printf_engine.h"

namespace {

using nxguardc::kCallFailed;
using nxguardc::kFormatTruncated;

// The engines are called directly, not through their exported names, so
// that the call needs no indirection and the engine can be inlined.
int Narrow(char *dest, size_t size, const char *format, va_list args)
{
    return nxguardc::Format(dest, size, format, args);
}

int Wide(wchar_t *dest, size_t size, const wchar_t *format, va_list args)
{
    return nxguardc::Format(dest, size, format, args);
}

constexpr size_t kMaxCount = 0x7FFFFFFE;

template <typename Ch>
bool ValidDest(const Ch *dest, size_t destMax, size_t limit)
{
    return dest != nullptr && destMax >= 1 && destMax <= limit;
}

// Refuses the call, emptying the destination when it is usable.
template <typename Ch>
int Refuse(Ch *dest, size_t destMax, size_t limit)
{
    if (ValidDest(dest, destMax, limit)) {
        dest[0] = 0;
    }
    return kCallFailed;
}

// Output that does not fit is an error: nothing of it is kept.
template <typename Ch, int (*Engine)(Ch *, size_t, const Ch *, va_list)>
int WholeOrNothing(Ch *dest, size_t destMax, const Ch *format, va_list args)
{
    int r = Engine(dest, destMax, format, args);
    if (r < 0) {
        dest[0] = 0;
        return kCallFailed;
    }
    return r;
}

}  // namespace

extern "C" {

NXGUARDC_API int vsprintf_s(char *dest, size_t destMax, const char *format, va_list args) noexcept
{
    if (format == nullptr || !ValidDest(dest, destMax, MEM_MAX_LEN)) {
        return Refuse(dest, destMax, MEM_MAX_LEN);
    }
    return WholeOrNothing<char, Narrow>(dest, destMax, format, args);
}

NXGUARDC_API int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list args) noexcept
{
    if (format == nullptr || count > kMaxCount || !ValidDest(dest, destMax, MEM_MAX_LEN)) {
        return Refuse(dest, destMax, MEM_MAX_LEN);
    }
    if (destMax <= count) {
        return WholeOrNothing<char, Narrow>(dest, destMax, format, args);
    }
    // The caller asked for at most count characters: a longer text is cut
    // there and reported as failed, the cut text kept.
    int r = Narrow(dest, count + 1, format, args);
    return r < 0 ? kCallFailed : r;
}

NXGUARDC_API int vsnprintf_truncated_s(char *dest, size_t destMax, const char *format, va_list args) noexcept
{
    if (format == nullptr || !ValidDest(dest, destMax, MEM_MAX_LEN)) {
        return Refuse(dest, destMax, MEM_MAX_LEN);
    }
    int r = Narrow(dest, destMax, format, args);
    return r == kFormatTruncated ? static_cast<int>(destMax - 1) : r;
}

NXGUARDC_API int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list args) noexcept
{
    if (format == nullptr || !ValidDest(dest, destMax, WMEM_MAX_LEN)) {
        return Refuse(dest, destMax, WMEM_MAX_LEN);
    }
    return WholeOrNothing<wchar_t, Wide>(dest, destMax, format, args);
}

NXGUARDC_API int sprintf_s(char *dest, size_t destMax, const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    int r = vsprintf_s(dest, destMax, format, args);
    va_end(args);
    return r;
}

NXGUARDC_API int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    int r = vsnprintf_s(dest, destMax, count, format, args);
    va_end(args);
    return r;
}

NXGUARDC_API int snprintf_truncated_s(char *dest, size_t destMax, const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    int r = vsnprintf_truncated_s(dest, destMax, format, args);
    va_end(args);
    return r;
}

NXGUARDC_API int swprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    int r = vswprintf_s(dest, destMax, format, args);
    va_end(args);
    return r;
}

}  // extern "C"
