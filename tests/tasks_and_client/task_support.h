// Tasks as a library caller builds them, and what the runtime tests watch
// them with: a latch, and a record of each stored function's life.
#ifndef ORVEX_TEST_TASK_SUPPORT_H
#define ORVEX_TEST_TASK_SUPPORT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "ffrt/ffrt_task.h"

namespace orvex_test {

// A one-shot latch. Waiting has a generous bound, a safety net that turns a
// hang into a failure; it is never a speed check.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(60), [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
};

// A task as a library caller builds one: a function object in runtime
// storage, with execute and destroy wrappers.
struct Stored {
    ffrt_function_header_t header;
    std::function<void()> fn;
};
static_assert(sizeof(Stored) <= ffrt_auto_managed_function_storage_size, "a task fits its storage");

inline ffrt_function_header_t *Wrap(std::function<void()> fn)
{
    void *storage = ffrt_alloc_auto_managed_function_storage_base(ffrt_function_kind_general);
    if (storage == nullptr) {
        return nullptr;
    }
    auto *s = new (storage) Stored;
    s->header.exec = [](void *p) { static_cast<Stored *>(p)->fn(); };
    s->header.destroy = [](void *p) { static_cast<Stored *>(p)->~Stored(); };
    s->fn = std::move(fn);
    return &s->header;
}

// Names `addr` as input and output, as the library does; with none (null),
// both lists are null. The runtime takes at most one address a task.
inline void Submit(std::function<void()> fn, const void *addr)
{
    const ffrt_dependence_t item{ffrt_dependence_data, addr};
    const ffrt_deps_t deps{1, &item};
    const ffrt_deps_t *lists = addr != nullptr ? &deps : nullptr;
    ffrt_submit_base(Wrap(std::move(fn)), lists, lists, nullptr);
}

inline void WaitOn(std::initializer_list<const void *> addrs)
{
    std::vector<ffrt_dependence_t> items;
    for (const void *a : addrs) {
        items.push_back({ffrt_dependence_data, a});
    }
    const ffrt_deps_t deps{static_cast<uint32_t>(items.size()), items.data()};
    ffrt_wait_deps(&deps);
}

// Counts how often the object it belongs to was destroyed, and whether that
// happened after its task ran.
struct LifeLog {
    std::atomic<int> runs{0};
    std::atomic<int> destroys{0};
    std::atomic<int> destroyedBeforeRun{0};
    void (*onDestroy)() = nullptr;
};

struct Tracked {
    explicit Tracked(LifeLog *l) : log(l) {}
    Tracked(const Tracked &o) : log(o.log), live(o.live) { o.live = false; }
    ~Tracked()
    {
        if (live) {
            log->destroyedBeforeRun += log->runs.load() == 0 ? 1 : 0;
            ++log->destroys;
            if (log->onDestroy != nullptr) {
                log->onDestroy();
            }
        }
    }
    LifeLog *log;
    mutable bool live = true;  // only the last copy counts
};

inline std::function<void()> TrackedTask(LifeLog *log, std::function<void()> body = {})
{
    Tracked t(log);
    return [t, body] {
        if (body) {
            body();
        }
        ++t.log->runs;
    };
}

}  // namespace orvex_test

#endif
