// The worker pool behind the task runtime stand-in. The C entry points use
// one process-wide instance; tests may build their own to watch a shutdown.
//
// One FIFO per address: a task is queued on the one address it names, and a
// fixed set of workers takes turns on the queues that have a task ready,
// one task per turn, so a queue's tasks run one at a time in order while
// different queues run side by side.
#ifndef ORVEX_STANDIN_FFRT_SCHEDULER_H
#define ORVEX_STANDIN_FFRT_SCHEDULER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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

    // Takes ownership of `f` (see ffrt_submit_base) and queues it on `addr`;
    // a null `addr` orders it with nothing. After Shutdown the task runs at
    // once on the calling thread: nothing else can be pending then.
    void Submit(ffrt_function_header_t *f, const void *addr);
    // Returns once the tasks queued on `addrs` before the call have finished.
    // From inside a task it leaves out that task's own queue (the task
    // itself and what comes after it), and runs the tasks it waits for
    // itself whenever no other worker is running their queue.
    void Wait(const std::vector<const void *> &addrs);

    // Runs every task submitted so far, and those they submit, to the end,
    // then stops the workers. Does nothing when called from one of its tasks.
    void Shutdown();
    bool ShuttingDown() const;

    static void *AllocStorage();
    static void FreeStorage(void *storage);

private:
    struct Entry {
        ffrt_function_header_t *fn;
        uint64_t seq;
        bool waited;  // a wait ends when this task finishes
    };
    struct Queue {
        std::deque<Entry> tasks;  // the front one is running or next
        bool running = false;     // a worker has its front task
        bool wanted = false;      // a waiting worker would take its next turn
    };

    void WorkerLoop();
    void WakeOneLocked();
    void RunTurnLocked(std::unique_lock<std::mutex> &lock, const void *key);
    void WaitForLocked(std::unique_lock<std::mutex> &lock, const void *addr, uint64_t target, bool helping);
    bool FinishedLocked(const void *addr, uint64_t target) const;

    mutable std::mutex mutex;
    std::condition_variable workCv;  // a queue became ready, or the pool stops
    std::condition_variable doneCv;  // a waited task finished, a wanted queue came free, or all are done
    // The addresses with unfinished tasks, and of those the ones with a task
    // and no worker, in the order they became so.
    std::unordered_map<const void *, Queue> queues;
    std::deque<const void *> ready;
    std::vector<std::thread> workers;
    uint64_t nextSeq = 1;
    size_t outstanding = 0;  // submitted, not finished
    size_t idle = 0;         // workers waiting for a ready queue
    size_t waking = 0;       // of those, woken and not yet back
    bool stopping = false;   // Shutdown has begun: it waits for outstanding to reach 0
    bool stopped = false;    // then tasks run on their submitter's thread
};

// The instance behind the C entry points, created on first use with a fixed
// number of workers and shut down when the runtime library is unloaded.
Scheduler &ProcessScheduler();

}  // namespace ffrt_standin

#endif
