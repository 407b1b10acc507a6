// What the OpenCL driver adapter exports besides the OpenCL entry points:
// read-only views of its own state, for tests. Reach them with dlsym on the
// handle that opened the adapter.
#ifndef ORVEX_CL_ADAPTER_H
#define ORVEX_CL_ADAPTER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The Arm printf callback type: buffer, length, completion flag, user data. */
typedef void (*OrvexClPrintfCallback)(const char *buffer, unsigned int length, size_t complete, void *userData);

/* Mappings made by clImportMemoryARM that are still mapped. */
int orvexClAdapterLiveImports(void);

/* The printf callback kept for a live context (and its user data), or null. */
OrvexClPrintfCallback orvexClAdapterPrintfCallback(void *context, void **userData);

#ifdef __cplusplus
}
#endif

#endif
