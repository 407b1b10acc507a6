/* A camera host written in C, compiled separately from the library, with its
 * own declarations of the library's records and entry points. */
#ifndef ORVEX_TEST_C_HOST_VIEW_H
#define ORVEX_TEST_C_HOST_VIEW_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CHostStats {
    int mallocs;
    int frees;
    uint32_t lastSize;
    uint32_t lastAttr0;
    uint32_t lastAttr1;
    char lastMallocOwner[32];
    char lastFreeOwner[32];
    void *lastFreeAddr;
    void *lastFreeArg;
} CHostStats;

/* Initialises the library with the C host's allocator, drives two sessions
 * through their virtual slots 2 to 11 and shuts the library down. Returns 0,
 * or the source line of the first failed check with a description in why. */
int CHostRunSessions(char *why, size_t whyCap);

CHostStats CHostGetStats(void);
/* The C host's handle of the buffer that starts at addr, or null. */
void *CHostHandleOf(void *addr);

#ifdef __cplusplus
}
#endif

#endif
