/* memcpy_s and wmemcpy_s. */
#include "mem_internal.h"

/* Copies memory after checking capacity, pointers, count and overlap. memcpy_s makes one combined
   test and copies at once when it holds; any other call goes to NxgCopyCheck, which repeats the
   checks one by one to choose the code. Here capacity and dest come first, because the later
   failures zero destMax bytes of dest. */
errno_t NxgCopyArgs(void *dest, size_t destMax, const void *src, size_t count)
{
    if (destMax == 0 || destMax > MEM_MAX_LEN) {
        return ERR_RANGE;
    }
    if (dest == NULL) {
        return ERR_INVAL;
    }
    if (src == NULL) {
        __builtin_memset(dest, 0, destMax);
        return ERR_INVAL_CLEARED;
    }
    if (count > destMax) {
        __builtin_memset(dest, 0, destMax);
        return ERR_RANGE_CLEARED;
    }
    return NXG_PASS;
}

/* Bounds both element counts before wmemcpy_s turns them into bytes. A null dest with a fitting
   count passes here and is caught by the byte routine. */
errno_t NxgWideArgs(wchar_t *dest, size_t destMax, size_t count)
{
    if (destMax == 0 || destMax > WMEM_MAX_LEN) {
        return ERR_RANGE;
    }
    if (count > destMax) {
        if (dest == NULL) {
            return ERR_RANGE;
        }
        __builtin_memset(dest, 0, destMax * sizeof(wchar_t));
        return ERR_RANGE_CLEARED;
    }
    return NXG_PASS;
}

errno_t NxgCopyCheck(void *dest, size_t destMax, const void *src, size_t count)
{
    errno_t code = NxgCopyArgs(dest, destMax, src, count);
    if (code != NXG_PASS) {
        return code;
    }
    /* NxgOverlap reports equal pointers as overlapping, so a copy onto itself is let through
       first. */
    if (dest != src && NxgOverlap(dest, src, count)) {
        __builtin_memset(dest, 0, destMax);
        return ERR_OVERLAP_CLEARED;
    }
    /* count is 0, or src equals dest: nothing to copy. */
    return ERR_OK;
}

NXGUARDC_API errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    /* A zero count must miss this path, since NxgCopyShort needs at least one byte. It also makes
       a separate test for zero capacity needless. */
    if (NXG_LIKELY(count != 0 && destMax <= MEM_MAX_LEN && dest != NULL && src != NULL && count <= destMax &&
                   !NxgOverlap(dest, src, count))) {
        if (count <= NXG_SMALL_BLOCK) {
            NxgCopyShort((unsigned char *)dest, (const unsigned char *)src, count);
        } else {
            __builtin_memcpy(dest, src, count);
        }
        return ERR_OK;
    }
    return NxgCopyCheck(dest, destMax, src, count);
}

NXGUARDC_API errno_t wmemcpy_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    errno_t code = NxgWideArgs(dest, destMax, count);
    if (code != NXG_PASS) {
        return code;
    }
    return memcpy_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}
