// The narrow output engine.
#include "orvex/util/nxguardc.h"
#include "printf_engine.h"

// The char arguments select the narrow Format; its result is returned unchanged.
extern "C" NXGUARDC_API int GrdVsnprintfImpl(char *dest, size_t size, const char *format, va_list args) noexcept
{
    return nxguardc::Format(dest, size, format, args);
}
