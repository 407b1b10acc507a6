#include "ffrt/scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace ffrt_standin {

namespace {

// The pool whose worker this thread is, and the queue of the task it runs.
thread_local const void *tlsScheduler = nullptr;
thread_local const void *tlsQueue = nullptr;

void RunAndDestroy(ffrt_function_header_t *f)
{
    f->exec(f);
    f->destroy(f);
    Scheduler::FreeStorage(f);
}

}  // namespace

Scheduler::Scheduler(size_t count)
{
    count = std::max<size_t>(count, 1);
    workers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        workers.emplace_back([this] { WorkerLoop(); });
    }
}

Scheduler::~Scheduler()
{
    Shutdown();
}

void *Scheduler::AllocStorage()
{
    // malloc's alignment suits any object a task can hold.
    return std::malloc(ffrt_auto_managed_function_storage_size);
}

void Scheduler::FreeStorage(void *storage)
{
    std::free(storage);
}

void Scheduler::Submit(ffrt_function_header_t *f, const void *addr)
{
    if (f == nullptr) {
        return;
    }
    // A task that names no address is ordered with nothing: it gets a queue
    // of its own, keyed by its storage.
    const void *key = addr != nullptr ? addr : f;
    std::unique_lock<std::mutex> lock(mutex);
    if (stopped) {
        lock.unlock();
        RunAndDestroy(f);
        return;
    }
    Queue &queue = queues[key];
    queue.tasks.push_back(Entry{f, nextSeq++, false});
    ++outstanding;
    if (queue.tasks.size() == 1) {  // a new queue: nobody runs it yet
        ready.push_back(key);
        WakeOneLocked();
    }
}

void Scheduler::WakeOneLocked()
{
    // One sleeper on its way at a time: it wakes the next one itself if it
    // finds more queues ready than it takes, so a burst of small tasks does
    // not wake the whole pool to fight over the lock.
    if (idle > 0 && waking == 0) {
        ++waking;
        workCv.notify_one();
    }
}

void Scheduler::WorkerLoop()
{
    tlsScheduler = this;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (!ready.empty()) {
            const void *key = ready.front();
            ready.pop_front();
            if (!ready.empty()) {
                WakeOneLocked();
            }
            RunTurnLocked(lock, key);
        } else if (stopped) {
            return;
        } else {
            ++idle;
            workCv.wait(lock);
            --idle;
            waking -= waking > 0 ? 1 : 0;
        }
    }
}

void Scheduler::RunTurnLocked(std::unique_lock<std::mutex> &lock, const void *key)
{
    // The queue was taken off `ready` by the caller. Elements of the map keep
    // their place while others come and go, so the reference stays good.
    Queue &queue = queues.find(key)->second;
    queue.running = true;
    ffrt_function_header_t *fn = queue.tasks.front().fn;
    const void *outer = tlsQueue;
    tlsQueue = key;
    lock.unlock();
    RunAndDestroy(fn);
    lock.lock();
    tlsQueue = outer;
    // A wait may have begun while the task ran: its mark is read only now.
    const bool waited = queue.tasks.front().waited;
    queue.tasks.pop_front();
    queue.running = false;
    --outstanding;
    const bool wake = waited || queue.wanted || (stopping && outstanding == 0);
    queue.wanted = false;
    if (queue.tasks.empty()) {
        queues.erase(key);
    } else {
        // Back in line behind the queues already waiting for a turn; the
        // worker takes the front one next.
        ready.push_back(key);
    }
    if (wake) {
        doneCv.notify_all();
    }
}

bool Scheduler::FinishedLocked(const void *addr, uint64_t target) const
{
    // Tasks leave their queue in order, so the target has finished once the
    // queue is gone or starts after it.
    const auto it = queues.find(addr);
    return it == queues.end() || it->second.tasks.front().seq > target;
}

void Scheduler::WaitForLocked(std::unique_lock<std::mutex> &lock, const void *addr, uint64_t target, bool helping)
{
    while (!FinishedLocked(addr, target)) {
        Queue &queue = queues.find(addr)->second;
        if (helping && !queue.running) {
            // A worker waiting inside a task runs the tasks it waits for
            // itself: with a fixed pool, workers that all sleep in waits
            // would leave those tasks to nobody.
            ready.erase(std::find(ready.begin(), ready.end(), addr));
            RunTurnLocked(lock, addr);
            if (!ready.empty()) {
                WakeOneLocked();  // for what this turn put back in line
            }
            continue;
        }
        queue.wanted = queue.wanted || helping;
        doneCv.wait(lock);
    }
}

void Scheduler::Wait(const std::vector<const void *> &addrs)
{
    std::unique_lock<std::mutex> lock(mutex);
    const bool inTask = tlsScheduler == this && tlsQueue != nullptr;
    std::vector<std::pair<const void *, uint64_t>> targets;
    for (const void *addr : addrs) {
        // A task's own queue holds only the task itself and what can only run
        // after it: waiting there would never end.
        if (inTask && addr == tlsQueue) {
            continue;
        }
        const auto it = queues.find(addr);
        if (it != queues.end()) {
            Entry &last = it->second.tasks.back();
            last.waited = true;
            targets.emplace_back(addr, last.seq);
        }
    }
    for (const auto &[addr, target] : targets) {
        WaitForLocked(lock, addr, target, inTask);
    }
}

void Scheduler::Shutdown()
{
    // From one of its own tasks (a task that calls exit) the pool cannot wait
    // for itself; it is left as it is.
    if (tlsScheduler == this) {
        return;
    }
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(mutex);
        stopping = true;
        // Tasks submitted meanwhile are queued and waited for too; from the
        // moment `stopped` is set they run on their submitter's thread.
        doneCv.wait(lock, [this] { return outstanding == 0; });
        stopped = true;
        threads.swap(workers);
        workCv.notify_all();
    }
    for (auto &t : threads) {
        t.join();
    }
}

bool Scheduler::ShuttingDown() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

}  // namespace ffrt_standin
