/* Helpers shared by the memory routines; not exported. */
#ifndef ORVEX_NXGUARDC_MEM_INTERNAL_H
#define ORVEX_NXGUARDC_MEM_INTERNAL_H

#include <stdint.h>

#include "orvex/util/nxguardc.h"

#define NXG_LIKELY(x) __builtin_expect(!!(x), 1)
/* Small-size paths are worth nothing if they cost a call of their own. */
#define NXG_INLINE inline __attribute__((always_inline))

/* The one overlap check of the memory routines: true when [a, a + n) and
 * [b, b + n) share a byte. Touching ranges do not, equal pointers do (for
 * n > 0), and n = 0 never does. Written with differences so that it cannot
 * wrap near the top of the address space. */
static inline int NxgOverlap(const void *a, const void *b, size_t n)
{
    uintptr_t pa = (uintptr_t)a;
    uintptr_t pb = (uintptr_t)b;
    return pa < pb ? pb - pa < n : pa - pb < n;
}

/* Blocks up to this size are moved inline by memcpy_s and memset_s: a call
 * into the C library costs more than the move itself. The Opt entry points
 * copy up to NXG_SHORT_COPY_MAX bytes inline. */
#define NXG_SMALL_BLOCK 32
#define NXG_SHORT_COPY_MAX 64

/* The one short-copy helper: copies 1 to NXG_SHORT_COPY_MAX bytes between
 * disjoint ranges with two possibly overlapping moves of the largest
 * fitting width. */
static inline void NxgCopyShort(unsigned char *d, const unsigned char *s, size_t n)
{
    if (n >= 32) {
        __builtin_memcpy(d, s, 32);
        __builtin_memcpy(d + n - 32, s + n - 32, 32);
    } else if (n >= 16) {
        __builtin_memcpy(d, s, 16);
        __builtin_memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        __builtin_memcpy(d, s, 8);
        __builtin_memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        __builtin_memcpy(d, s, 4);
        __builtin_memcpy(d + n - 4, s + n - 4, 4);
    } else {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

/* The one short-fill helper: fills 0 to NXG_SMALL_BLOCK bytes the same way. */
static inline void NxgSetSmallBlock(unsigned char *d, unsigned char c, size_t n)
{
    uint64_t v = 0x0101010101010101ULL * c;
    if (n >= 16) {
        __builtin_memcpy(d, &v, 8);
        __builtin_memcpy(d + 8, &v, 8);
        __builtin_memcpy(d + n - 16, &v, 8);
        __builtin_memcpy(d + n - 8, &v, 8);
    } else if (n >= 8) {
        __builtin_memcpy(d, &v, 8);
        __builtin_memcpy(d + n - 8, &v, 8);
    } else if (n >= 4) {
        __builtin_memcpy(d, &v, 4);
        __builtin_memcpy(d + n - 4, &v, 4);
    } else if (n != 0) {
        d[0] = c;
        d[n / 2] = c;
        d[n - 1] = c;
    }
}

/* Marks arguments that passed a shared check. */
#define NXG_PASS (-1)

/* The checks copy and move share: capacity, null pointers, count. Returns
 * NXG_PASS, or the code with the destination reset where the contract says. */
errno_t NxgCopyArgs(void *dest, size_t destMax, const void *src, size_t count);

/* The capacity and count checks of the wide copy and move, in elements.
 * Returns NXG_PASS or the code. */
errno_t NxgWideArgs(wchar_t *dest, size_t destMax, size_t count);

/* Decides the code of a copy that missed the fast path, resetting the
 * destination where the contract says so. */
errno_t NxgCopyCheck(void *dest, size_t destMax, const void *src, size_t count);

/* Shared tail of memset_s and its alternatives once the fast path failed. */
errno_t NxgSetCheck(void *dest, size_t destMax, int c, size_t count);

#endif
