// Stream entry points: scanf_s, fscanf_s, wscanf_s, fwscanf_s and their
// va_list forms. Standard input is read one character at a time with
// push-back (it may be shared with other readers); other files go through
// the engine's buffer and are repositioned after the call.
#include "engine_results.h"
#include "orvex/util/nxguardc_input.h"

namespace {

int Engine(GrdInputSource *src, const char *format, va_list args)
{
    return GrdInputS(src, format, args);
}
int Engine(GrdInputSource *src, const wchar_t *format, va_list args)
{
    return GrdInputSW(src, format, args);
}

template <typename C>
int ScanStream(FILE *stream, unsigned int kind, const C *format, va_list args)
{
    if (stream == nullptr || format == nullptr) {
        return nxguardc::kCallFailed;
    }
    GrdInputSource src = {kind, 0, nullptr, stream, nullptr, 0, 0};
    const int r = Engine(&src, format, args);
    return r < 0 ? nxguardc::kCallFailed : r;
}

template <typename C>
int ScanFile(FILE *stream, const C *format, va_list args)
{
    return ScanStream(stream, stream == stdin ? GRD_INPUT_STDIN : GRD_INPUT_FILE, format, args);
}

}  // namespace

int vscanf_s(const char *format, va_list args) noexcept
{
    return ScanStream(stdin, GRD_INPUT_STDIN, format, args);
}

int vwscanf_s(const wchar_t *format, va_list args) noexcept
{
    return ScanStream(stdin, GRD_INPUT_STDIN, format, args);
}

int vfscanf_s(FILE *stream, const char *format, va_list args) noexcept
{
    return ScanFile(stream, format, args);
}

int vfwscanf_s(FILE *stream, const wchar_t *format, va_list args) noexcept
{
    return ScanFile(stream, format, args);
}

int scanf_s(const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int r = vscanf_s(format, args);
    va_end(args);
    return r;
}

int wscanf_s(const wchar_t *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int r = vwscanf_s(format, args);
    va_end(args);
    return r;
}

int fscanf_s(FILE *stream, const char *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int r = vfscanf_s(stream, format, args);
    va_end(args);
    return r;
}

int fwscanf_s(FILE *stream, const wchar_t *format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int r = vfwscanf_s(stream, format, args);
    va_end(args);
    return r;
}
