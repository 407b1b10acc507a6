// What the narrow and the wide input engines differ in: how a character is
// read from a stream, tested for whitespace and widened to a value.
#ifndef ORVEX_NXGUARDC_INPUT_TRAITS_H
#define ORVEX_NXGUARDC_INPUT_TRAITS_H

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "orvex/util/nxguardc_input.h"

namespace nxguardc {

// Character values are non-negative; these mark the absence of one.
constexpr long kEnd = -1;        // the input ended
constexpr long kWidthDone = -2;  // the field width is used up; nothing read

template <typename C>
struct InTraits;

template <>
struct InTraits<char> {
    static constexpr size_t kBufferBytes = GRD_INPUT_BUFFER_BYTES;
    static constexpr size_t kSetSize = 256;
    static long Value(char c) { return static_cast<unsigned char>(c); }
    static bool IsSpace(long c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static long StreamGet(FILE *f)
    {
        const int c = std::fgetc(f);
        return c == EOF ? kEnd : c;
    }
    static void StreamUnget(long c, FILE *f) { std::ungetc(static_cast<int>(c), f); }
    // Characters of a byte order mark at the start of a file, if any.
    static size_t MarkLength(const char *p, size_t n)
    {
        const bool mark = n >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
                          static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF;
        return mark ? 3 : 0;
    }
};

template <>
struct InTraits<wchar_t> {
    static constexpr size_t kBufferBytes = GRD_INPUT_BUFFER_BYTES_W;
    static constexpr size_t kSetSize = 0x10000;  // larger characters never match a scan set
    static long Value(wchar_t c) { return static_cast<long>(static_cast<uint32_t>(c)); }
    static bool IsSpace(long c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
    static long StreamGet(FILE *f)
    {
        const wint_t c = std::fgetwc(f);
        return c == WEOF ? kEnd : static_cast<long>(static_cast<uint32_t>(c));
    }
    static void StreamUnget(long c, FILE *f) { std::ungetwc(static_cast<wint_t>(c), f); }
    // Wide files hold raw 4-byte units; a first unit of U+FEFF or its
    // byte-swapped 16-bit form U+FFFE is a byte order mark.
    static size_t MarkLength(const wchar_t *p, size_t n)
    {
        return n >= 1 && (p[0] == 0xFEFF || p[0] == 0xFFFE) ? 1 : 0;
    }
};

}  // namespace nxguardc

#endif
