// Work split into bands, run on short-lived POSIX threads plus the caller.
#ifndef ORVEX_BAND_THREADS_H
#define ORVEX_BAND_THREADS_H

#include <cstddef>

namespace orvex_bands {

// Runs worker(jobs[i]) for the first `threaded` jobs on one new thread each
// and worker(jobs[threaded]) on the calling thread when callerJob is set,
// then the job of any thread that could not be started, also on the calling
// thread; returns once every job has run, with the number of threads that
// could not be started (a caller that logs them does so under its own
// name). The threads get the platform's default stack, so a worker must
// stay small (musl gives 128 KiB).
int Run(void *(*worker)(void *), void *const *jobs, int threaded, bool callerJob);

// Called first by a worker Run may start: names the thread `name` (15 bytes
// at most) when Run started it, so that a system trace or a debugger shows
// what it does; on Run's caller it does nothing.
void NameWorker(const char *name);

}  // namespace orvex_bands

#endif
