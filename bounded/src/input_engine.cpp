// The narrow and wide formatted-input engines.
#include "input_engine.h"

int GrdInputS(GrdInputSource *source, const char *format, va_list args) noexcept
{
    // Where va_list is an array type, the parameter decays and &args has the wrong type; a local
    // copy can be passed by address.
    va_list own;
    va_copy(own, args);
    const int r = nxguardc::RunEngine(source, format, &own);
    va_end(own);
    return r;
}

int GrdInputSW(GrdInputSource *source, const wchar_t *format, va_list args) noexcept
{
    va_list own;
    va_copy(own, args);
    // Arguments are consumed from the copy, so the caller's list keeps its position.
    const int r = nxguardc::RunEngine(source, format, &own);
    va_end(own);
    return r;
}
