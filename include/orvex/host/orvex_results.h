/** @file
 * The results a host receives from the library's entry points, from
 * Session::Process, from Raw10To16Opt and from NXMat::Create: 0 for success,
 * a negative value for a failure, each logged where it happens. Other
 * operations report failure as false or null; the bounds-checked routines
 * return their own errno_t codes (ERR_OK and the others in nxguardc.h).
 *
 * C and C++: the values are int constants, compared with the int the
 * functions return. Two names share -990: both say that a bounds-checked
 * memory routine refused, one for the frame's output copy, one for the
 * unpacking's clearing. */
#ifndef ORVEX_RESULTS_H
#define ORVEX_RESULTS_H

/** Every result named; the values are fixed. */
enum OrvexResult {
    /** Success, from every function named here. OrvexInit and OrvexDestroy
     * return nothing else. */
    ORVEX_OK = 0,

    /** OrvexSetBurstMode: the switch could not be made (the library's state
     * could not be created); logged "burst mode switch failed.". */
    ORVEX_BURST_SWITCH_FAILED = -1,

    /** Session::Process: a frame buffer has no driver-buffer handle. No RAW
     * buffer to convert (rawData null, a format that is not unpacked, no
     * frame or run record), or no output buffer (YUV size not positive,
     * driver allocation failed). Also every frame before OrvexInit has
     * installed an allocator record (none yet, or each record offered was
     * refused). The raw2x object was not called and the host's output
     * buffer is untouched. */
    ORVEX_FRAME_NO_HANDLE = -998,
    /** Session::Process: a cache flush or invalidation failed, the raw2x
     * object returned non-zero, or OrvexInit was given no raw2x object. The
     * host's output buffer is untouched. */
    ORVEX_FRAME_RAW2X_FAILED = -996,
    /** Session::Process: memcpy_s refused the copy of the image into the run
     * record's yuvData (a null yuvData, for one). */
    ORVEX_FRAME_COPY_REFUSED = -990,

    /** Raw10To16Opt (and a band's result): a band's first row lies past the
     * addressable range, or the width (or, for MIPI, the stride) is
     * negative; the band is not converted. */
    ORVEX_UNPACK_OUT_OF_BOUNDS = -992,
    /** Raw10To16Opt (and a band's result): memset_s refused the band's
     * output rows; the band is not converted. */
    ORVEX_UNPACK_CLEAR_FAILED = -990,

    /** NXMat::Create: a channel, height, width or stride below 1; nothing
     * changes. */
    ORVEX_MAT_BAD_DIMENSIONS = -995,
    /** NXMat::Create: the driver allocation failed; the matrix holds no
     * buffer. */
    ORVEX_MAT_ALLOC_FAILED = -1000
};

#endif
