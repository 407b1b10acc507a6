/* Helpers shared by the memory routines; not exported. */
#ifndef NXGUARDC_MEM_INTERNAL_H
#define NXGUARDC_MEM_INTERNAL_H

#include <stdint.h>

#include "nxguardc.h"

#define NXG_LIKELY(x) __builtin_expect(!!(x), 1)

/* For n > 0: true when [a, a + n) and [b, b + n) share no byte (touching
 * ranges are disjoint, equal pointers are not). Written with differences so
 * that it cannot wrap near the top of the address space. */
static inline int NxgDisjoint(const void *a, const void *b, size_t n)
{
    uintptr_t pa = (uintptr_t)a;
    uintptr_t pb = (uintptr_t)b;
    return pa < pb ? pb - pa >= n : pa - pb >= n;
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
