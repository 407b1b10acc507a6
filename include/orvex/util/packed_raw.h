/// @file
/// Unpacking of packed 10-bit RAW frames into 16-bit samples (0..1023).
///
/// Format code 10 is a little-endian 10-bit bit stream (eight samples in ten
/// bytes) in rows width * 10 / 16 16-bit units apart (truncated, rounded up
/// to a multiple of 8 units, so on 16-byte boundaries); a frame is height
/// rows of that pitch. A row whose samples take more bytes than the pitch
/// reads its last ones from the next row; bits past the frame read 0. Every
/// other code is MIPI RAW10 (four samples in five bytes, row pitch given by
/// the caller in bytes).
#ifndef ORVEX_PACKED_RAW_H
#define ORVEX_PACKED_RAW_H

#include <cstddef>
#include <cstdint>

#include "orvex/host/orvex_results.h"
#include "orvex/orvex_visibility.h"

/// Row pitch of a format-10 frame in bytes: width * 10 / 16 16-bit units
/// (truncated), rounded up to a multiple of 8 units. A host stores a frame as
/// height rows this far apart; 0 for a width below 1. Example: 5008 for 4000.
ORVEX_EXPORT size_t Raw10PitchBytes(int width);

/// Work order of one unpacking thread: rows [startRow, endRow) of a frame.
struct UnpackBand {
    unsigned short *src;  ///< row 0 of the packed frame, addressed in bytes
    uint16_t *dst;        ///< row 0 of the output frame, rows of `width` samples
    int32_t width;        ///< samples per row
    int32_t stride;       ///< source row pitch in bytes (MIPI only)
    int32_t startRow;     ///< first row of the band
    int32_t endRow;       ///< one past its last row
    int32_t result;       ///< 0 before the worker runs, then its status (orvex_results.h)
};

/// Unpacks `height` rows from `src` into `dst` (width x height samples) on
/// four worker threads plus the calling thread; any thread. Neither buffer
/// is owned.
/// @return ORVEX_OK, or the status of the first band that failed
///         (ORVEX_UNPACK_OUT_OF_BOUNDS, ORVEX_UNPACK_CLEAR_FAILED).
ORVEX_EXPORT int Raw10To16Opt(unsigned short *src, unsigned short *dst, int width, int height, int stride, int format);

/// Thread entry of format 10: converts one UnpackBand and returns null.
/// Called on its own it reads nothing past the band's last row: that row's
/// bits past the band read 0, as if the frame ended with the band.
ORVEX_EXPORT void *Raw10To16Caller(void *band);
/// Thread entry of MIPI RAW10: converts one UnpackBand and returns null,
/// reading nothing past the band's last row.
ORVEX_EXPORT void *MipiRawTo16Caller(void *band);

#endif
