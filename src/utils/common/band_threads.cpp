#include "utils/common/band_threads.h"

#include <pthread.h>
#include <sys/prctl.h>

#include "utils/common/scoped_flag.h"

namespace orvex_bands {

namespace {
constexpr int kMaxThreads = 8;
// Set while Run's caller runs jobs itself.
thread_local bool t_runsJobsItself = false;
}  // namespace

int Run(void *(*worker)(void *), void *const *jobs, int threaded, bool callerJob)
{
    const int count = threaded < kMaxThreads ? threaded : kMaxThreads;
    pthread_t threads[kMaxThreads];
    bool started[kMaxThreads];
    for (int i = 0; i < count; ++i) {
        started[i] = pthread_create(&threads[i], nullptr, worker, jobs[i]) == 0;
    }
    const ScopedFlag caller(t_runsJobsItself);
    // Jobs past the thread limit are the caller's too.
    for (int i = count; i < threaded; ++i) {
        worker(jobs[i]);
    }
    if (callerJob) {
        worker(jobs[threaded]);
    }
    // A band whose thread could not be started is run here instead of being
    // left undone behind a successful result.
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        if (!started[i]) {
            ++failed;
            worker(jobs[i]);
        }
    }
    for (int i = 0; i < count; ++i) {
        if (started[i]) {
            pthread_join(threads[i], nullptr);
        }
    }
    return failed;
}

void NameWorker(const char *name)
{
    if (!t_runsJobsItself) {
        prctl(PR_SET_NAME, name, 0, 0, 0);
    }
}

}  // namespace orvex_bands
