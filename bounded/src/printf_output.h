// Bounded output cursor and the per-width character conversions of the
// output engines.
#ifndef ORVEX_NXGUARDC_PRINTF_OUTPUT_H
#define ORVEX_NXGUARDC_PRINTF_OUTPUT_H

#include <climits>
#include <cstddef>
#include <cstring>
#include <cwchar>

namespace nxguardc {

enum Status { kOk, kFail, kOverflow };

// Writes into the caller's buffer; `left` counts the characters that may
// still be written before the terminator's place.
template <typename Ch>
struct Output {
    Ch *cur;
    size_t left;

    bool Put(const Ch *s, size_t n)
    {
        if (__builtin_expect(n > left, 0)) {
            __builtin_memcpy(cur, s, left * sizeof(Ch));
            cur += left;
            left = 0;
            return false;
        }
        __builtin_memcpy(cur, s, n * sizeof(Ch));
        cur += n;
        left -= n;
        return true;
    }

    bool PutChar(Ch c)
    {
        if (__builtin_expect(left == 0, 0)) {
            return false;
        }
        *cur++ = c;
        --left;
        return true;
    }

    bool Fill(Ch c, size_t n)
    {
        bool fits = n <= left;
        size_t k = fits ? n : left;
        for (size_t i = 0; i < k; ++i) {
            cur[i] = c;
        }
        cur += k;
        left -= k;
        return fits;
    }
};

// Result of converting one source unit: the number of output units stored,
// 0 for an unfinished multibyte sequence, kBadChar for an unconvertible one.
constexpr size_t kBadChar = static_cast<size_t>(-1);
constexpr size_t kMaxUnits = MB_LEN_MAX;

template <typename Ch>
struct CharTraits;

// The state is the caller's own, so conversions share nothing between threads.
template <>
struct CharTraits<char> {
    static constexpr const char *kNullText = "(null)";
    static constexpr const char *kNilText = "(nil)";

    static size_t Convert(char c, char *units, mbstate_t *)
    {
        units[0] = c;
        return 1;
    }

    static size_t Convert(wchar_t wc, char *units, mbstate_t *st) { return wcrtomb(units, wc, st); }

    static size_t Length(const char *s) { return __builtin_strlen(s); }
    static size_t Length(const char *s, size_t max) { return strnlen(s, max); }
    // The end of a run of ordinary text: the next percent sign or the terminator.
    static const char *TextEnd(const char *s) { return strchrnul(s, '%'); }
};

template <>
struct CharTraits<wchar_t> {
    static constexpr const wchar_t *kNullText = L"(null)";
    static constexpr const wchar_t *kNilText = L"(nil)";

    static size_t Convert(char c, wchar_t *units, mbstate_t *st)
    {
        size_t r = mbrtowc(units, &c, 1, st);
        if (r == static_cast<size_t>(-1)) {
            return kBadChar;
        }
        if (r == static_cast<size_t>(-2)) {
            return 0;
        }
        if (r == 0) {
            units[0] = L'\0';
        }
        return 1;
    }

    static size_t Convert(wchar_t wc, wchar_t *units, mbstate_t *)
    {
        units[0] = wc;
        return 1;
    }

    static size_t Length(const wchar_t *s) { return wcslen(s); }
    static size_t Length(const wchar_t *s, size_t max) { return wcsnlen(s, max); }
    static const wchar_t *TextEnd(const wchar_t *s)
    {
        while (*s != 0 && *s != L'%') {
            ++s;
        }
        return s;
    }
};

// Feeds the characters of a terminated string of the other width to sink,
// converted to Ch; with a limit, at most that many source characters.
template <typename Ch, typename Src, typename Sink>
Status Transcode(const Src *s, bool limited, size_t limit, Sink &&sink)
{
    mbstate_t st{};
    Ch units[kMaxUnits];
    for (size_t chars = 0; !limited || chars < limit; ++s) {
        if (*s == 0 && mbsinit(&st)) {
            break;
        }
        size_t n = CharTraits<Ch>::Convert(*s, units, &st);
        if (n == kBadChar) {
            return kFail;
        }
        if (n == 0) {
            continue;
        }
        ++chars;
        if (!sink(units, n)) {
            return kOverflow;
        }
    }
    return kOk;
}

}  // namespace nxguardc

#endif
