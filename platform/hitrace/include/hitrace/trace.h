/* System trace entry points as the library calls them (stand-in declarations).
 *
 * A span opens and closes on one thread, and spans nest per thread: a finish
 * closes the innermost span its thread has open. A counter is a named value
 * of the process, set anew at each call. While no trace is being taken each
 * call returns at once. */
#ifndef ORVEX_STANDIN_HITRACE_TRACE_H
#define ORVEX_STANDIN_HITRACE_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a span named `name` on the calling thread. */
void OH_HiTrace_StartTrace(const char *name);

/* Closes the calling thread's innermost open span. */
void OH_HiTrace_FinishTrace(void);

/* Sets the counter `name` to `count`. */
void OH_HiTrace_CountTrace(const char *name, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
