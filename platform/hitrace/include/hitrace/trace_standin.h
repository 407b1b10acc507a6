/* The stand-in's own entries, beside the system trace's: no device has them.
 *
 * On the host the stand-in takes a trace when the environment variable
 * ORVEX_TRACE_FILE names a file as it is loaded, or from HiTraceStandinOpen
 * on. The trace is one file in the Chrome trace-event JSON format (an object
 * whose "traceEvents" array holds "B" and "E" events for the spans, "C"
 * events for the counters and "M" events naming the process and each thread;
 * times in microseconds of CLOCK_MONOTONIC), which Perfetto's UI,
 * chrome://tracing and speedscope open. Events are written out in batches;
 * after every batch, every flush and at process exit the file is complete
 * JSON. Span and counter names longer than HITRACE_STANDIN_NAME_MAX bytes
 * are cut there. A forked child takes no trace of its own: what it traces
 * is dropped, and the parent's file stays the parent's. */
#ifndef ORVEX_STANDIN_HITRACE_TRACE_STANDIN_H
#define ORVEX_STANDIN_HITRACE_TRACE_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif

#define HITRACE_STANDIN_FILE_ENV "ORVEX_TRACE_FILE"
#define HITRACE_STANDIN_NAME_MAX 63

/* Starts a trace into `path` (created, or emptied). A trace already being
 * taken is closed first, complete. Returns 0, or -1 with errno set when the
 * file cannot be written (no trace is taken then). */
int HiTraceStandinOpen(const char *path);

/* Writes out the events recorded so far. Returns 0 (also when no trace is
 * being taken), or -1 with errno set when the file could not be written. */
int HiTraceStandinFlush(void);

/* Writes out what is left and ends the trace; later calls record nothing.
 * Returns as HiTraceStandinFlush does. */
int HiTraceStandinClose(void);

#ifdef __cplusplus
}
#endif

#endif
