/* memset_s and its alternative entry points that fill small blocks inline. */
#include "mem_internal.h"

/* Fills memory with a byte value within a stated capacity. Each entry point tests its arguments
   once and fills directly, choosing the inline helper for small blocks; a failed test comes here
   for its code. A count that is too large still fills the whole capacity with c before the error
   is returned. */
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
    /* Unlike the copy, a zero count succeeds here, even with zero capacity, because the
       small-block helper accepts zero bytes. */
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

static NXG_INLINE errno_t NxgSetFast(void *dest, int c, size_t count)
{
    if (count > NXG_SMALL_BLOCK) {
        __builtin_memset(dest, c, count);
    } else {
        NxgSetSmallBlock((unsigned char *)dest, (unsigned char)c, count);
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
    /* When this test fails with a capacity above MEM_MAX_LEN, NxgSetCheck returns ERR_RANGE and
       writes nothing. */
    if (NXG_LIKELY(dest != NULL && count <= destMax)) {
        return NxgSetFast(dest, c, count);
    }
    return NxgSetCheck(dest, destMax, c, count);
}
