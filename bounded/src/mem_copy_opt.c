/* Alternative entry points of memcpy_s that copy small blocks inline. */
#include "mem_internal.h"

#define NXG_INLINE_COPY_MAX 64

static NXG_INLINE void NxgCopyAligned(unsigned char *d, const unsigned char *s, size_t n)
{
    for (; n >= 16; n -= 16, d += 16, s += 16) {
        __builtin_memcpy(d, s, 16);
    }
    if (n & 8) {
        __builtin_memcpy(d, s, 8);
        d += 8;
        s += 8;
    }
    if (n & 4) {
        __builtin_memcpy(d, s, 4);
        d += 4;
        s += 4;
    }
    if (n & 2) {
        __builtin_memcpy(d, s, 2);
        d += 2;
        s += 2;
    }
    if (n & 1) {
        *d = *s;
    }
}

static NXG_INLINE void NxgCopySmall(void *dest, const void *src, size_t n)
{
    unsigned char *d = (unsigned char *)dest;
    const unsigned char *s = (const unsigned char *)src;
    if ((((uintptr_t)d | (uintptr_t)s) & 7) == 0) {
        NxgCopyAligned(d, s, n);
        return;
    }
    while (n-- != 0) {
        *d++ = *s++;
    }
}

static NXG_INLINE errno_t NxgCopyFast(void *dest, const void *src, size_t count)
{
    if (count > NXG_INLINE_COPY_MAX) {
        __builtin_memcpy(dest, src, count);
    } else {
        NxgCopySmall(dest, src, count);
    }
    return ERR_OK;
}

NXGUARDC_API errno_t memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count)
{
    if (NXG_LIKELY(count != 0 && destMax <= MEM_MAX_LEN && dest != NULL && src != NULL && count <= destMax &&
                   NxgDisjoint(dest, src, count))) {
        return NxgCopyFast(dest, src, count);
    }
    return NxgCopyCheck(dest, destMax, src, count);
}

/* Trusts the capacity: one above MEM_MAX_LEN is accepted when the copy is
 * otherwise valid. */
NXGUARDC_API errno_t memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count)
{
    if (NXG_LIKELY(count != 0 && dest != NULL && src != NULL && count <= destMax && NxgDisjoint(dest, src, count))) {
        return NxgCopyFast(dest, src, count);
    }
    return NxgCopyCheck(dest, destMax, src, count);
}
