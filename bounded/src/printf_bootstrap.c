/* TEMPORARY: stands in for the bounded formatting engine until it lands, so
 * that the logger can link. Delete this file together with the engine's arrival. */
#include <stdio.h>

#include "nxguardc.h"

int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *format, va_list args)
{
    if (dest == NULL || format == NULL || destMax == 0 || destMax > MEM_MAX_LEN || count > 0x7FFFFFFEUL) {
        if (dest != NULL && destMax != 0 && destMax <= MEM_MAX_LEN) {
            dest[0] = '\0';
        }
        return -1;
    }
    size_t size = destMax > count ? count + 1 : destMax;
    int n = vsnprintf(dest, size, format, args);
    if (n < 0) {
        dest[0] = '\0';
        return -1;
    }
    if ((size_t)n >= size) {
        if (destMax <= count) {
            dest[0] = '\0';
        }
        return -1;
    }
    return n;
}
