/* memmove_s and wmemmove_s. */
#include "mem_internal.h"

NXGUARDC_API errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count)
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
    if (dest != src && count != 0) {
        __builtin_memmove(dest, src, count);
    }
    return ERR_OK;
}

NXGUARDC_API errno_t wmemmove_s(wchar_t *dest, size_t destMax, const wchar_t *src, size_t count)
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
    return memmove_s(dest, destMax * sizeof(wchar_t), src, count * sizeof(wchar_t));
}
