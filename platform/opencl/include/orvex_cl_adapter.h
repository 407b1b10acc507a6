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

/* The most idle mappings the adapter keeps (see orvexClAdapterKeptMappings). */
#define ORVEX_CL_ADAPTER_IDLE_MAPPINGS 4

/* Memory objects made by clImportMemoryARM that are not destroyed yet (the
   system implementation may destroy one on a thread of its own shortly after
   its last release). Zero means no imported buffer is left with the driver;
   the mappings kept for later imports are counted below. */
int orvexClAdapterLiveImports(void);

/* Mappings of shared buffer files the adapter holds: one for each file that
   a live import uses (two while a grown file's earlier mapping is still in
   use), and up to ORVEX_CL_ADAPTER_IDLE_MAPPINGS idle ones kept for later
   imports of their files, the least recently used unmapped first. The
   idle ones are unmapped when the adapter is unloaded, at process exit. */
int orvexClAdapterKeptMappings(void);

/* Mappings clImportMemoryARM has made since the adapter was loaded; an
   import that a kept mapping covers makes none. */
int orvexClAdapterMappingsMade(void);

/* The printf callback kept for a live context (and its user data), or null. */
OrvexClPrintfCallback orvexClAdapterPrintfCallback(void *context, void **userData);

#ifdef __cplusplus
}
#endif

#endif
