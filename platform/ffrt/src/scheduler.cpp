#include "ffrt/scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace ffrt_standin {

// A task waits for the last unfinished task of each of its addresses (its
// predecessors); it is ready when all of them have finished. Since every
// task on an address waits for the one before it there, the tasks of one
// address finish in submission order and the finishing task is always the
// front of each of its chains.
struct Scheduler::Task {
    ffrt_function_header_t *fn = nullptr;
    uint64_t seq = 0;
    std::vector<const void *> addrs;
    size_t pending = 0;  // predecessors not yet finished
    std::vector<TaskPtr> preds;
    std::vector<TaskPtr> successors;
    bool finished = false;
};

namespace {

constexpr int kSpins = 64;

// The task the current thread is running, and for which scheduler.
thread_local const void *tlsScheduler = nullptr;
thread_local const void *tlsTask = nullptr;

void RunAndDestroy(ffrt_function_header_t *f)
{
    f->exec(f);
    f->destroy(f);
    Scheduler::FreeStorage(f);
}

}  // namespace

Scheduler::Scheduler(size_t workers) : poolSize(std::max<size_t>(workers, 1))
{
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < poolSize; ++i) {
        SpawnWorkerLocked();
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

void Scheduler::SpawnWorkerLocked()
{
    // Spare workers that retired have left their loop; joining them is quick.
    for (auto it = workerThreads.begin(); it != workerThreads.end() && !retired.empty();) {
        auto found = std::find(retired.begin(), retired.end(), it->get_id());
        if (found == retired.end()) {
            ++it;
            continue;
        }
        retired.erase(found);
        it->join();
        it = workerThreads.erase(it);
    }
    ++alive;
    workerThreads.emplace_back([this] { WorkerLoop(); });
}

void Scheduler::Submit(ffrt_function_header_t *f, const std::vector<const void *> &addrs)
{
    if (f == nullptr) {
        return;
    }
    auto task = std::make_shared<Task>();
    task->fn = f;
    for (const void *a : addrs) {
        if (a != nullptr && std::find(task->addrs.begin(), task->addrs.end(), a) == task->addrs.end()) {
            task->addrs.push_back(a);
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (stopped) {
        lock.unlock();
        RunAndDestroy(f);
        return;
    }
    task->seq = nextSeq++;
    for (const void *a : task->addrs) {
        auto &chain = chains[a];
        if (!chain.empty()) {
            chain.back()->successors.push_back(task);
            task->preds.push_back(chain.back());
            ++task->pending;
        }
        chain.push_back(task);
    }
    ++outstanding;
    if (task->pending == 0) {
        ready.push_back(task);
        readyHint.store(ready.size(), std::memory_order_relaxed);
        if (idle > 0) {
            workCv.notify_one();
        }
    }
}

void Scheduler::WorkerLoop()
{
    tlsScheduler = this;
    std::unique_lock<std::mutex> lock(mutex);
    // A spare started for a blocked worker leaves once that one is back;
    // everyone leaves once a shutdown has run every task.
    auto leave = [this] { return alive - blocked > poolSize || (stopping && outstanding == 0); };
    for (;;) {
        if (leave()) {
            break;
        }
        if (ready.empty()) {
            // Tasks often come in streams: look again a few times before
            // sleeping, which saves a wake-up per task.
            if (!stopping) {
                lock.unlock();
                for (int spin = 0; spin < kSpins && readyHint.load(std::memory_order_relaxed) == 0; ++spin) {
                    std::this_thread::yield();
                }
                lock.lock();
            }
            if (ready.empty() && !leave()) {
                ++idle;
                workCv.wait(lock);
                --idle;
            }
            continue;
        }
        TaskPtr task = std::move(ready.front());
        ready.pop_front();
        readyHint.store(ready.size(), std::memory_order_relaxed);
        tlsTask = task.get();
        lock.unlock();
        RunAndDestroy(task->fn);
        lock.lock();
        tlsTask = nullptr;
        FinishLocked(task);
    }
    --alive;
    if (!stopping) {
        retired.push_back(std::this_thread::get_id());
    }
    doneCv.notify_all();
}

void Scheduler::FinishLocked(const TaskPtr &task)
{
    task->finished = true;
    --outstanding;
    for (const void *a : task->addrs) {
        auto it = chains.find(a);
        it->second.pop_front();
        if (it->second.empty()) {
            chains.erase(it);
        }
    }
    // The finishing worker takes the first task that became ready itself.
    bool keptOne = false;
    for (const TaskPtr &next : task->successors) {
        if (--next->pending == 0) {
            ready.push_back(next);
            readyHint.store(ready.size(), std::memory_order_relaxed);
            if (keptOne && idle > 0) {
                workCv.notify_one();
            }
            keptOne = true;
        }
    }
    task->successors.clear();
    task->preds.clear();
    if (waiters > 0) {
        doneCv.notify_all();
    }
    if (stopping && outstanding == 0) {
        workCv.notify_all();
    }
}

bool Scheduler::DependsOnLocked(const TaskPtr &task, const Task *ancestor) const
{
    // Dependencies only point back in submission order, so nothing submitted
    // before the ancestor can lead to it.
    std::vector<const Task *> stack{task.get()};
    std::unordered_set<const Task *> seen;
    while (!stack.empty()) {
        const Task *t = stack.back();
        stack.pop_back();
        for (const TaskPtr &p : t->preds) {
            if (p.get() == ancestor) {
                return true;
            }
            if (!p->finished && p->seq > ancestor->seq && seen.insert(p.get()).second) {
                stack.push_back(p.get());
            }
        }
    }
    return false;
}

Scheduler::TaskPtr Scheduler::WaitTargetLocked(const void *addr, const Task *current) const
{
    auto it = chains.find(addr);
    if (it == chains.end()) {
        return nullptr;
    }
    const auto &chain = it->second;
    // From inside a task, tasks that can only run after it are not waited
    // for: the wait would never end. That covers a task waiting on its own
    // address, whose earlier tasks have all finished already.
    for (auto r = chain.rbegin(); r != chain.rend(); ++r) {
        if (current == nullptr) {
            return *r;
        }
        if (r->get() != current && !DependsOnLocked(*r, current)) {
            return *r;
        }
    }
    return nullptr;
}

void Scheduler::Wait(const std::vector<const void *> &addrs)
{
    std::unique_lock<std::mutex> lock(mutex);
    const Task *current = tlsScheduler == this ? static_cast<const Task *>(tlsTask) : nullptr;
    std::vector<TaskPtr> targets;
    for (const void *a : addrs) {
        if (TaskPtr t = WaitTargetLocked(a, current)) {
            targets.push_back(std::move(t));
        }
    }
    auto done = [&targets] {
        return std::all_of(targets.begin(), targets.end(), [](const TaskPtr &t) { return t->finished; });
    };
    if (done()) {
        return;
    }
    // A worker blocked here lends its place to a spare, so that the pool
    // keeps running the tasks this wait may be waiting for.
    const bool inWorker = current != nullptr;
    if (inWorker) {
        ++blocked;
        if (idle == 0) {
            SpawnWorkerLocked();
        }
    }
    ++waiters;
    doneCv.wait(lock, done);
    --waiters;
    if (inWorker) {
        --blocked;
        workCv.notify_all();
    }
}

void Scheduler::Shutdown()
{
    // From one of its own tasks (a task that calls exit) the pool cannot wait
    // for itself; it is left as it is.
    if (tlsScheduler == this) {
        return;
    }
    std::list<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopped) {
            return;
        }
        stopping = true;
        workCv.notify_all();
        doneCv.wait(lock, [this] { return alive == 0; });
        stopped = true;
        threads.swap(workerThreads);
        retired.clear();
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
