/* memset_s and its alternative entry points that fill small blocks inline. */
#include "mem_internal.h"

#define NXG_INLINE_SET_MAX 32

errno_t NxgSetCheck(void *dest, size_t destMax, int c, size_t count)
{
    (void)count;
    if (destMax == 0 || destMax > MEM_MAX_LEN) {
        return ERR_RANGE;
    }
    if (dest == NULL) {
        return ERR_INVAL;
    }
    /* Only count > destMax is left. */
    __builtin_memset(dest, c, destMax);
    return ERR_RANGE_CLEARED;
}

NXGUARDC_API errno_t memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (NXG_LIKELY(dest != NULL && destMax <= MEM_MAX_LEN && count <= destMax)) {
        if (count <= NXG_SMALL_BLOCK) {
            NxgSetSmallBlock((unsigned char *)dest, (unsigned char)c, count);
        } else {
            __builtin_memset(dest, c, count);
        }
        return ERR_OK;
    }
    return NxgSetCheck(dest, destMax, c, count);
}

/* Stores of 0 or all-ones need no byte replication, so aligned blocks of
 * those values are written a word at a time. */
static NXG_INLINE void NxgSetWide(unsigned char *d, uint64_t v, size_t n)
{
    for (; n >= 8; n -= 8, d += 8) {
        __builtin_memcpy(d, &v, 8);
    }
    if (n & 4) {
        __builtin_memcpy(d, &v, 4);
        d += 4;
    }
    if (n & 2) {
        __builtin_memcpy(d, &v, 2);
        d += 2;
    }
    if (n & 1) {
        *d = (unsigned char)v;
    }
}

static NXG_INLINE errno_t NxgSetFast(void *dest, int c, size_t count)
{
    unsigned char byte = (unsigned char)c;
    unsigned char *d = (unsigned char *)dest;
    if (count > NXG_INLINE_SET_MAX) {
        __builtin_memset(dest, c, count);
    } else if (((uintptr_t)d & 7) == 0 && (byte == 0 || byte == 0xFF)) {
        NxgSetWide(d, byte == 0 ? 0 : ~(uint64_t)0, count);
    } else {
        while (count-- != 0) {
            *d++ = byte;
        }
    }
    return ERR_OK;
}

NXGUARDC_API errno_t memset_sOptAsm(void *dest, size_t destMax, int c, size_t count)
{
    if (NXG_LIKELY(dest != NULL && destMax <= MEM_MAX_LEN && count <= destMax)) {
        return NxgSetFast(dest, c, count);
    }
    return NxgSetCheck(dest, destMax, c, count);
}

/* Trusts the capacity: one above MEM_MAX_LEN is accepted when the fill is
 * otherwise valid. */
NXGUARDC_API errno_t memset_sOptTc(void *dest, size_t destMax, int c, size_t count)
{
    if (NXG_LIKELY(dest != NULL && count <= destMax)) {
        return NxgSetFast(dest, c, count);
    }
    return NxgSetCheck(dest, destMax, c, count);
}
