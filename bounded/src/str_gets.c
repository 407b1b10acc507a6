/* gets_s: one line (or the next piece of a long one) from standard input. */
#include <stdio.h>
#include <string.h>

#include "orvex/util/nxguardc.h"

char *gets_s(char *buffer, size_t size)
{
    if (buffer == NULL || size == 0 || size > MEM_MAX_LEN) {
        return NULL;
    }
    if (fgets(buffer, (int)size, stdin) == NULL) {
        return NULL;
    }
    size_t len = strnlen(buffer, size);
    while (len > 0 && (buffer[len - 1] == '\r' || buffer[len - 1] == '\n')) {
        buffer[--len] = '\0';
    }
    return buffer;
}
