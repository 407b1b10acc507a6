/* memmove_s and wmemmove_s. */
#include "mem_internal.h"

/* Moves memory between ranges that may overlap, using the argument checks of the copy routines but
   no overlap test. wmemmove_s checks its element counts first, then passes byte counts to
   memmove_s. */
NXGUARDC_API errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    errno_t code = NxgCopyArgs(dest, destMax, src, count);
    if (code != NXG_PASS) {
        return code;
    }
    if (dest != src && count != 0) {
        __builtin_memmove(dest, src, count);
    }
    return ERR_OK;
}

NXGUARDC_API errno_t wmemmove_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
{
    errno_t code = NxgWideArgs(dest, destMax, count);
    if (code != NXG_PASS) {
        return code;
    }
    return memmove_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}
