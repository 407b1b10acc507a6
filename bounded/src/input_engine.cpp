// The narrow and wide formatted-input engines.
#include "input_engine.h"

// Both entry points hand their arguments unchanged to RunEngine, where the format's character type
// selects the Scanner instantiation.
int GrdInputS(GrdInputSource *source, const char *format, va_list args) noexcept
{
    return nxguardc::RunEngine(source, format, args);
}

int GrdInputSW(GrdInputSource *source, const wchar_t *format, va_list args) noexcept
{
    return nxguardc::RunEngine(source, format, args);
}
