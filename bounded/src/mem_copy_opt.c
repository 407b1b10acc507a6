/* Alternative entry points of memcpy_s that copy small blocks inline. */
#include "mem_internal.h"

static NXG_INLINE errno_t NxgCopyFast(void *dest, const void *src, size_t count)
{
    if (count > NXG_SHORT_COPY_MAX) {
        __builtin_memcpy(dest, src, count);
    } else {
        NxgCopyShort((unsigned char *)dest, (const unsigned char *)src, count);
    }
    return ERR_OK;
}

NXGUARDC_API errno_t memcpy_sOptAsm(void *dest, size_t destMax, const void *src, size_t count)
{
    if (NXG_LIKELY(count != 0 && destMax <= MEM_MAX_LEN && dest != NULL && src != NULL && count <= destMax &&
                   !NxgOverlap(dest, src, count))) {
        return NxgCopyFast(dest, src, count);
    }
    return NxgCopyCheck(dest, destMax, src, count);
}

/* Trusts the capacity: one above MEM_MAX_LEN is accepted when the copy is
 * otherwise valid. */
NXGUARDC_API errno_t memcpy_sOptTc(void *dest, size_t destMax, const void *src, size_t count)
{
    if (NXG_LIKELY(count != 0 && dest != NULL && src != NULL && count <= destMax && !NxgOverlap(dest, src, count))) {
        return NxgCopyFast(dest, src, count);
    }
    return NxgCopyCheck(dest, destMax, src, count);
}
