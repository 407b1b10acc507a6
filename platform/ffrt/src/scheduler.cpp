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

Scheduler::Scheduler(size_t workers) : poolSize_(std::max<size_t>(workers, 1))
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < poolSize_; ++i) {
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
    for (auto it = threads_.begin(); it != threads_.end() && !retired_.empty();) {
        auto found = std::find(retired_.begin(), retired_.end(), it->get_id());
        if (found == retired_.end()) {
            ++it;
            continue;
        }
        retired_.erase(found);
        it->join();
        it = threads_.erase(it);
    }
    ++alive_;
    threads_.emplace_back([this] { WorkerLoop(); });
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
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_) {
        lock.unlock();
        RunAndDestroy(f);
        return;
    }
    task->seq = nextSeq_++;
    for (const void *a : task->addrs) {
        auto &chain = chains_[a];
        if (!chain.empty()) {
            chain.back()->successors.push_back(task);
            task->preds.push_back(chain.back());
            ++task->pending;
        }
        chain.push_back(task);
    }
    ++outstanding_;
    if (task->pending == 0) {
        ready_.push_back(task);
        readyHint_.store(ready_.size(), std::memory_order_relaxed);
        if (idle_ > 0) {
            workCv_.notify_one();
        }
    }
}

void Scheduler::WorkerLoop()
{
    tlsScheduler = this;
    std::unique_lock<std::mutex> lock(mutex_);
    // A spare started for a blocked worker leaves once that one is back;
    // everyone leaves once a shutdown has run every task.
    auto leave = [this] { return alive_ - blocked_ > poolSize_ || (stopping_ && outstanding_ == 0); };
    for (;;) {
        if (leave()) {
            break;
        }
        if (ready_.empty()) {
            // Tasks often come in streams: look again a few times before
            // sleeping, which saves a wake-up per task.
            if (!stopping_) {
                lock.unlock();
                for (int spin = 0; spin < kSpins && readyHint_.load(std::memory_order_relaxed) == 0; ++spin) {
                    std::this_thread::yield();
                }
                lock.lock();
            }
            if (ready_.empty() && !leave()) {
                ++idle_;
                workCv_.wait(lock);
                --idle_;
            }
            continue;
        }
        TaskPtr task = std::move(ready_.front());
        ready_.pop_front();
        readyHint_.store(ready_.size(), std::memory_order_relaxed);
        tlsTask = task.get();
        lock.unlock();
        RunAndDestroy(task->fn);
        lock.lock();
        tlsTask = nullptr;
        FinishLocked(task);
    }
    --alive_;
    if (!stopping_) {
        retired_.push_back(std::this_thread::get_id());
    }
    doneCv_.notify_all();
}

void Scheduler::FinishLocked(const TaskPtr &task)
{
    task->finished = true;
    --outstanding_;
    for (const void *a : task->addrs) {
        auto it = chains_.find(a);
        it->second.pop_front();
        if (it->second.empty()) {
            chains_.erase(it);
        }
    }
    // The finishing worker takes the first task that became ready itself.
    bool keptOne = false;
    for (const TaskPtr &next : task->successors) {
        if (--next->pending == 0) {
            ready_.push_back(next);
            readyHint_.store(ready_.size(), std::memory_order_relaxed);
            if (keptOne && idle_ > 0) {
                workCv_.notify_one();
            }
            keptOne = true;
        }
    }
    task->successors.clear();
    task->preds.clear();
    if (waiters_ > 0) {
        doneCv_.notify_all();
    }
    if (stopping_ && outstanding_ == 0) {
        workCv_.notify_all();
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
    auto it = chains_.find(addr);
    if (it == chains_.end()) {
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
    std::unique_lock<std::mutex> lock(mutex_);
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
        ++blocked_;
        if (idle_ == 0) {
            SpawnWorkerLocked();
        }
    }
    ++waiters_;
    doneCv_.wait(lock, done);
    --waiters_;
    if (inWorker) {
        --blocked_;
        workCv_.notify_all();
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
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_) {
            return;
        }
        stopping_ = true;
        workCv_.notify_all();
        doneCv_.wait(lock, [this] { return alive_ == 0; });
        stopped_ = true;
        threads.swap(threads_);
        retired_.clear();
    }
    for (auto &t : threads) {
        t.join();
    }
}

bool Scheduler::ShuttingDown() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

}  // namespace ffrt_standin
