/** @file
 * Bounds-checked memory, string and formatted input/output routines.
 * Every routine takes its destination's capacity and refuses instead of
 * overflowing. C and C++; any thread (none keeps state between calls but in
 * the caller's own context, as strtok_s does).
 *
 * The memory and string routines return ERR_OK or a code below. A capacity
 * of 0 or above the largest (MEM_MAX_LEN, WMEM_MAX_LEN) is ERR_RANGE and a
 * null destination ERR_INVAL, both leaving the destination alone; a refusal
 * after that resets the destination (the memory routines zero all of it,
 * the string routines only its first character) and returns a *_CLEARED
 * code. The formatted output and input routines return a count, or -1 when
 * they fail. */
#ifndef ORVEX_NXGUARDC_H
#define ORVEX_NXGUARDC_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef NXGUARDC_API
/** The export marker of these routines, unless the includer set one. */
#define NXGUARDC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
/** No exception leaves these routines when they are called from C++. */
#define NXGUARDC_NOEXCEPT noexcept
#else
#define NXGUARDC_NOEXCEPT
#endif

#ifndef ERRNO_T_DEFINED
/** Set once errno_t is defined, here or by a header before this one. */
#define ERRNO_T_DEFINED
/** The result type of the memory and string routines. */
typedef int errno_t;
#endif

/* Result codes. The *_CLEARED codes (bit 7 set) mean the destination was reset. */
/** Done. */
#define ERR_OK 0
/** A null destination; nothing written. */
#define ERR_INVAL 22
/** A capacity of 0 or above the largest; nothing written. */
#define ERR_RANGE 34
/** A null source (or, for the concatenations, a destination without a
 * terminator); the destination was reset. */
#define ERR_INVAL_CLEARED 150
/** The result does not fit the capacity; the destination was reset. */
#define ERR_RANGE_CLEARED 162
/** Source and destination overlap; the destination was reset. */
#define ERR_OVERLAP_CLEARED 182

/** Largest destination capacity in bytes. */
#define MEM_MAX_LEN 0x7FFFFFFFUL
/** Largest destination capacity in wide characters (4 bytes each). */
#define WMEM_MAX_LEN 0x1FFFFFFFUL

/** Version number stored by GetNxGuardCVersion. */
#define NXGUARDC_VERSION 0x050B

/* Memory routines. */
/** Copies `count` bytes of `src` into `dest` of `destMax` bytes;
 * ERR_RANGE_CLEARED when count > destMax, ERR_OVERLAP_CLEARED when the two
 * overlap (the same address copies nothing). */
NXGUARDC_API errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
/** memcpy_s that allows overlap. */
NXGUARDC_API errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
/** Fills `count` bytes of `dest` with `c`; when count > destMax it fills
 * all destMax bytes and returns ERR_RANGE_CLEARED. */
NXGUARDC_API errno_t memset_s(void *dest, size_t destMax, int c, size_t count) NXGUARDC_NOEXCEPT;
/** memcpy_s in wide characters (capacity and count in wchar_t). */
NXGUARDC_API errno_t wmemcpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
/** memmove_s in wide characters (capacity and count in wchar_t). */
NXGUARDC_API errno_t wmemmove_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
/** memcpy_s with small blocks copied inline. */
NXGUARDC_API errno_t memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
/** memcpy_sOptAsm that trusts the capacity: one above MEM_MAX_LEN is
 * accepted when the copy is otherwise valid. */
NXGUARDC_API errno_t memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
/** memset_s with small blocks filled inline. */
NXGUARDC_API errno_t memset_sOptAsm(void *dest, size_t destMax, int c, size_t count) NXGUARDC_NOEXCEPT;
/** memset_sOptAsm that trusts the capacity, as memcpy_sOptTc. */
NXGUARDC_API errno_t memset_sOptTc(void *dest, size_t destMax, int c, size_t count) NXGUARDC_NOEXCEPT;
/** The version text (static); stores NXGUARDC_VERSION in `*verNumber`
 * unless it is null. */
NXGUARDC_API const char *GetNxGuardCVersion(unsigned short *verNumber) NXGUARDC_NOEXCEPT;

/* String routines. */
/** Copies the string `src`, terminator included, into `dest` of `destMax`
 * characters; ERR_RANGE_CLEARED when it does not fit, ERR_OVERLAP_CLEARED
 * when the two overlap. */
NXGUARDC_API errno_t strcpy_s(char *dest, size_t destMax, const char *src) NXGUARDC_NOEXCEPT;
/** strcpy_s of at most `count` characters of `src`, then a terminator;
 * count 0 leaves an empty string. */
NXGUARDC_API errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count) NXGUARDC_NOEXCEPT;
/** Appends the string `src` to the string in `dest`; ERR_RANGE_CLEARED when
 * the result does not fit, ERR_OVERLAP_CLEARED when the two overlap. */
NXGUARDC_API errno_t strcat_s(char *dest, size_t destMax, const char *src) NXGUARDC_NOEXCEPT;
/** strcat_s of at most `count` characters of `src`. */
NXGUARDC_API errno_t strncat_s(char *dest, size_t destMax, const char *src, size_t count) NXGUARDC_NOEXCEPT;
/** strcpy_s in wide characters. */
NXGUARDC_API errno_t wcscpy_s(wchar_t *dest, size_t destMax, const wchar_t *src) NXGUARDC_NOEXCEPT;
/** strncpy_s in wide characters. */
NXGUARDC_API errno_t wcsncpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
/** strcat_s in wide characters. */
NXGUARDC_API errno_t wcscat_s(wchar_t *dest, size_t destMax, const wchar_t *src) NXGUARDC_NOEXCEPT;
/** strncat_s in wide characters. */
NXGUARDC_API errno_t wcsncat_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
/** The argument checks of strcpy_s without the copy: the code strcpy_s
 * would return for the arguments and length of `src`, `dest` reset on a
 * refusal. */
NXGUARDC_API errno_t strcpy_error(char *dest, size_t destMax, const char *src) NXGUARDC_NOEXCEPT;
/** The argument checks of strncpy_s without the copy, as strcpy_error. */
NXGUARDC_API errno_t strncpy_error(char *dest, size_t destMax, const char *src, size_t count) NXGUARDC_NOEXCEPT;
/** The next token of the string `token` (or, when null, of the one
 * `*context` continues) between characters of `delimiters`, terminated in
 * place; null when none is left or an argument is null. The position lives
 * in `*context` only. */
NXGUARDC_API char *strtok_s(char *token, const char *delimiters, char **context) NXGUARDC_NOEXCEPT;
/** strtok_s in wide characters. */
NXGUARDC_API wchar_t *wcstok_s(wchar_t *token, const wchar_t *delimiters, wchar_t **context) NXGUARDC_NOEXCEPT;
/** One line (or the next size - 1 characters of a longer one) from standard
 * input into `buffer`, without its line end; `buffer`, or null at the end
 * of input or for a null buffer or a bad size. */
NXGUARDC_API char *gets_s(char *buffer, size_t size) NXGUARDC_NOEXCEPT;

/* Formatted output. Results are character counts, or negative on failure. */
/** The narrow engine: formats into `dest` of `size` characters; the count
 * written, -1 for a refused or bad format (`dest` holds ""), -2 when the
 * text was cut at the capacity (terminated). No %n and no %a. */
NXGUARDC_API int GrdVsnprintfImpl(char *dest, size_t size, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** The wide engine, as GrdVsnprintfImpl. */
NXGUARDC_API int GrdVswprintfImpl(wchar_t *dest, size_t size, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;
/** Formats into `dest` of `destMax` characters; the count written, or -1
 * (`dest` emptied) when the text does not fit or the call is refused. */
NXGUARDC_API int sprintf_s(char *dest, size_t destMax, const char *format, ...) NXGUARDC_NOEXCEPT;
/** sprintf_s with a va_list. */
NXGUARDC_API int vsprintf_s(char *dest, size_t destMax, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** sprintf_s of at most `count` characters: a longer text is cut there and
 * returns -1, the cut text kept (when count < destMax). */
NXGUARDC_API int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...) NXGUARDC_NOEXCEPT;
/** snprintf_s with a va_list. */
NXGUARDC_API int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format,
                             va_list args) NXGUARDC_NOEXCEPT;
/** Formats into `dest`, cutting a text that does not fit: the count
 * written (destMax - 1 when cut), or -1 when refused. */
NXGUARDC_API int snprintf_truncated_s(char *dest, size_t destMax, const char *format, ...) NXGUARDC_NOEXCEPT;
/** snprintf_truncated_s with a va_list. */
NXGUARDC_API int vsnprintf_truncated_s(char *dest, size_t destMax, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** sprintf_s in wide characters. */
NXGUARDC_API int swprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
/** swprintf_s with a va_list. */
NXGUARDC_API int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;

/* Formatted input. Every c, s and [ conversion takes an unsigned int
 * capacity (in elements) right after its destination pointer. */
/** Scans the string `buffer`: the number of fields assigned, or -1 when the
 * input ended before any conversion, on an error, or for an empty or
 * overlong string (which also empties the first character-array field). */
NXGUARDC_API int sscanf_s(const char *buffer, const char *format, ...) NXGUARDC_NOEXCEPT;
/** sscanf_s with a va_list. */
NXGUARDC_API int vsscanf_s(const char *buffer, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** Scans standard input one character at a time; results as sscanf_s. */
NXGUARDC_API int scanf_s(const char *format, ...) NXGUARDC_NOEXCEPT;
/** scanf_s with a va_list. */
NXGUARDC_API int vscanf_s(const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** Scans `stream` through a 1024-byte buffer, leaving it just after the
 * last character consumed; results as sscanf_s. */
NXGUARDC_API int fscanf_s(FILE *stream, const char *format, ...) NXGUARDC_NOEXCEPT;
/** fscanf_s with a va_list. */
NXGUARDC_API int vfscanf_s(FILE *stream, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** sscanf_s in wide characters. */
NXGUARDC_API int swscanf_s(const wchar_t *buffer, const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
/** swscanf_s with a va_list. */
NXGUARDC_API int vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;
/** scanf_s in wide characters. */
NXGUARDC_API int wscanf_s(const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
/** wscanf_s with a va_list. */
NXGUARDC_API int vwscanf_s(const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;
/** fscanf_s in wide characters. */
NXGUARDC_API int fwscanf_s(FILE *stream, const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
/** fwscanf_s with a va_list. */
NXGUARDC_API int vfwscanf_s(FILE *stream, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
