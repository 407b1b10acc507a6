/* Bounds-checked memory, string and formatted input/output routines.
 * Every routine takes its destination's capacity and refuses instead of
 * overflowing. */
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
#define NXGUARDC_API __attribute__((visibility("default")))
#endif

/* No exception leaves these routines when they are called from C++. */
#ifdef __cplusplus
#define NXGUARDC_NOEXCEPT noexcept
#else
#define NXGUARDC_NOEXCEPT
#endif

#ifndef ERRNO_T_DEFINED
#define ERRNO_T_DEFINED
typedef int errno_t;
#endif

/* Result codes. The *_CLEARED codes (bit 7 set) mean the destination was reset. */
#define ERR_OK 0
#define ERR_INVAL 22
#define ERR_RANGE 34
#define ERR_INVAL_CLEARED 150
#define ERR_RANGE_CLEARED 162
#define ERR_OVERLAP_CLEARED 182

/* Largest destination capacities: bytes, and wide characters (4 bytes each). */
#define MEM_MAX_LEN 0x7FFFFFFFUL
#define WMEM_MAX_LEN 0x1FFFFFFFUL

/* Version number stored by GetNxGuardCVersion. */
#define NXGUARDC_VERSION 0x050B

/* Memory routines. */
NXGUARDC_API errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t memset_s(void *dest, size_t destMax, int c, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t wmemcpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t wmemmove_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t memset_sOptAsm(void *dest, size_t destMax, int c, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t memset_sOptTc(void *dest, size_t destMax, int c, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API const char *GetNxGuardCVersion(unsigned short *verNumber) NXGUARDC_NOEXCEPT;

/* String routines. */
NXGUARDC_API errno_t strcpy_s(char *dest, size_t destMax, const char *src) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t strcat_s(char *dest, size_t destMax, const char *src) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t strncat_s(char *dest, size_t destMax, const char *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t wcscpy_s(wchar_t *dest, size_t destMax, const wchar_t *src) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t wcsncpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t wcscat_s(wchar_t *dest, size_t destMax, const wchar_t *src) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t wcsncat_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t strcpy_error(char *dest, size_t destMax, const char *src) NXGUARDC_NOEXCEPT;
NXGUARDC_API errno_t strncpy_error(char *dest, size_t destMax, const char *src, size_t count) NXGUARDC_NOEXCEPT;
NXGUARDC_API char *strtok_s(char *token, const char *delimiters, char **context) NXGUARDC_NOEXCEPT;
NXGUARDC_API wchar_t *wcstok_s(wchar_t *token, const wchar_t *delimiters, wchar_t **context) NXGUARDC_NOEXCEPT;
NXGUARDC_API char *gets_s(char *buffer, size_t size) NXGUARDC_NOEXCEPT;

/* Formatted output. Results are character counts, or negative on failure. */
NXGUARDC_API int GrdVsnprintfImpl(char *dest, size_t size, const char *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int GrdVswprintfImpl(wchar_t *dest, size_t size, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int sprintf_s(char *dest, size_t destMax, const char *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vsprintf_s(char *dest, size_t destMax, const char *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int snprintf_s(char *dest, size_t destMax, size_t count, const char *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format,
                             va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int snprintf_truncated_s(char *dest, size_t destMax, const char *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vsnprintf_truncated_s(char *dest, size_t destMax, const char *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int swprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vswprintf_s(wchar_t *dest, size_t destMax, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;

/* Formatted input. Every c, s and [ conversion takes an unsigned int
 * capacity (in elements) right after its destination pointer. */
NXGUARDC_API int sscanf_s(const char *buffer, const char *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vsscanf_s(const char *buffer, const char *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int scanf_s(const char *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vscanf_s(const char *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int fscanf_s(FILE *stream, const char *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vfscanf_s(FILE *stream, const char *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int swscanf_s(const wchar_t *buffer, const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vswscanf_s(const wchar_t *buffer, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int wscanf_s(const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vwscanf_s(const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;
NXGUARDC_API int fwscanf_s(FILE *stream, const wchar_t *format, ...) NXGUARDC_NOEXCEPT;
NXGUARDC_API int vfwscanf_s(FILE *stream, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
