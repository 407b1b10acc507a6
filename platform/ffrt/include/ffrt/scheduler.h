// The worker pool behind the task runtime stand-in. The C entry points use
// one process-wide instance; tests may build their own to watch a shutdown.
//
// Every address a task names, input or output, is held exclusively: the
// callers of this runtime only ever name an address both ways, so readers
// that could share an address are not worth telling apart here.
#ifndef ORVEX_STANDIN_FFRT_SCHEDULER_H
#define ORVEX_STANDIN_FFRT_SCHEDULER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ffrt/ffrt_task.h"

namespace ffrt_standin {

class Scheduler {
public:
    // Starts `workers` threads (at least one).
    explicit Scheduler(size_t workers);
    // Shutdown().
    ~Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    // Takes ownership of `f` (see ffrt_submit_base). After Shutdown the task
    // runs at once on the calling thread: nothing else can be pending then.
    void Submit(ffrt_function_header_t *f, const std::vector<const void *> &addrs);
    void Wait(const std::vector<const void *> &addrs);

    // Runs every task submitted so far, and those they submit, to the end,
    // then stops the workers. Does nothing when called from one of its tasks.
    void Shutdown();
    bool ShuttingDown() const;
    size_t Workers() const { return poolSize; }

    static void *AllocStorage();
    static void FreeStorage(void *storage);

private:
    struct Task;
    using TaskPtr = std::shared_ptr<Task>;

    void WorkerLoop();
    void SpawnWorkerLocked();
    void FinishLocked(const TaskPtr &task);
    bool DependsOnLocked(const TaskPtr &task, const Task *ancestor) const;
    TaskPtr WaitTargetLocked(const void *addr, const Task *current) const;

    const size_t poolSize;
    mutable std::mutex mutex;
    std::condition_variable workCv;
    std::condition_variable doneCv;
    std::unordered_map<const void *, std::deque<TaskPtr>> chains;  // unfinished tasks per address
    std::deque<TaskPtr> ready;
    std::atomic<size_t> readyHint{0};  // ready.size() for spinning workers that do not hold the lock
    std::list<std::thread> workerThreads;
    std::vector<std::thread::id> retired;  // exited spare workers, joined at the next spawn
    uint64_t nextSeq = 1;
    size_t outstanding = 0;  // submitted, not finished
    size_t alive = 0;        // worker threads in their loop
    size_t idle = 0;         // of those, waiting for work
    size_t blocked = 0;      // of those, blocked in Wait inside a task
    size_t waiters = 0;
    bool stopping = false;
    bool stopped = false;
};

// The instance behind the C entry points, created on first use with a fixed
// number of workers and shut down when the runtime library is unloaded.
Scheduler &ProcessScheduler();

}  // namespace ffrt_standin

#endif
