/** @file
 * The formatted-input engines and their input source record. The scanf_s
 * family in nxguardc.h fills a record for its source and runs an engine.
 * C and C++; a record serves one call on one thread. */
#ifndef ORVEX_NXGUARDC_INPUT_H
#define ORVEX_NXGUARDC_INPUT_H

#include "orvex/util/nxguardc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Source kinds in GrdInputSource.flags. */
/** A string. */
#define GRD_INPUT_STRING 1U
/** A file, read in blocks through the engine's buffer. */
#define GRD_INPUT_FILE 2U
/** Standard input or an unbuffered file: one character at a time. */
#define GRD_INPUT_STDIN 4U
/** Added once the file buffer holds data. */
#define GRD_INPUT_BUFFERED 8U

/** Bytes of the narrow engine's file buffer. */
#define GRD_INPUT_BUFFER_BYTES 1028U
/** Bytes of the wide engine's file buffer. */
#define GRD_INPUT_BUFFER_BYTES_W 1030U
/** Bytes read per refill of the file buffer. */
#define GRD_INPUT_REFILL_BYTES 1024U

/** One input source, set up by an entry point for one call. Counts are in
 * characters of the engine's width (bytes for the narrow engine). */
typedef struct GrdInputSource {
    unsigned int flags; /**< GRD_INPUT_* kinds */
    size_t count;       /**< characters left in the string or buffer */
    const void *cur;    /**< read position in the string or buffer */
    FILE *file;         /**< file and standard-input sources; not owned */
    char *buffer;       /**< file buffer, allocated on the first read */
    size_t consumed;    /**< characters taken since startOffset */
    long startOffset;   /**< ftell at the first read */
} GrdInputSource;

/** The narrow engine: the number of fields assigned, -1 when input ended
 * before any conversion, -2 after an error. It releases the file buffer and
 * puts the stream back just after the last character consumed. */
NXGUARDC_API int GrdInputS(GrdInputSource *source, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** The wide engine, as GrdInputS. */
NXGUARDC_API int GrdInputSW(GrdInputSource *source, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;

/** Empties the destination of the format's first conversion when it is a
 * character array, for string entry points that refuse their input. */
NXGUARDC_API void GrdClearDestBuf(const char *buffer, const char *format, va_list args) NXGUARDC_NOEXCEPT;
/** GrdClearDestBuf in wide characters. */
NXGUARDC_API void GrdClearDestBufW(const wchar_t *buffer, const wchar_t *format, va_list args) NXGUARDC_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
