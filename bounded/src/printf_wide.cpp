// The wide output engine.
#include "orvex/util/nxguardc.h"
#include "printf_engine.h"

// The wchar_t arguments select the wide Format; its result is returned unchanged.
extern "C" NXGUARDC_API int GrdVswprintfImpl(wchar_t *dest, size_t size, const wchar_t *format, va_list args) noexcept
{
    return nxguardc::Format(dest, size, format, args);
}
