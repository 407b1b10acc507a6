// Task runtime stand-in: the three entry points over one process-wide pool.
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ffrt/ffrt_task.h"
#include "ffrt/scheduler.h"

namespace ffrt_standin {
namespace {

Scheduler *g_scheduler = nullptr;

size_t DefaultWorkers()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n < 2 ? 2 : (n > 8 ? 8 : n);
}

// Calls `fn` with each data address a list names.
template <typename Fn>
void ForEachAddress(const ffrt_deps_t *deps, Fn fn)
{
    if (deps == nullptr || deps->items == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < deps->len; ++i) {
        if (deps->items[i].type == ffrt_dependence_data && deps->items[i].ptr != nullptr) {
            fn(deps->items[i].ptr);
        }
    }
}

[[noreturn]] void Fatal(const char *why)
{
    std::fprintf(stderr, "ffrt stand-in: %s\n", why);
    std::abort();
}

// The one address a task is ordered on (null for none). Its client names
// the same address as input and output; ordering one task across several
// queues is beyond this stand-in, so such a task stops the process.
const void *TaskAddress(const ffrt_deps_t *in_deps, const ffrt_deps_t *out_deps)
{
    const void *addr = nullptr;
    auto take = [&addr](const void *a) {
        if (addr != nullptr && a != addr) {
            Fatal("a task names more than one address");
        }
        addr = a;
    };
    ForEachAddress(in_deps, take);
    ForEachAddress(out_deps, take);
    return addr;
}

// Runs after every static destructor of the program and of the libraries
// that link this one, so a client stopped there still finds the pool (or,
// once it is gone, runs its task on the calling thread).
__attribute__((destructor)) void ShutdownAtUnload()
{
    if (g_scheduler != nullptr) {
        g_scheduler->Shutdown();
    }
}

}  // namespace

Scheduler &ProcessScheduler()
{
    // Never deleted: a task submitted during unload must still find it.
    static Scheduler *instance = g_scheduler = new Scheduler(DefaultWorkers());
    return *instance;
}

}  // namespace ffrt_standin

extern "C" {

void *ffrt_alloc_auto_managed_function_storage_base(ffrt_function_kind_t kind)
{
    if (kind != ffrt_function_kind_general) {
        return nullptr;
    }
    return ffrt_standin::Scheduler::AllocStorage();
}

void ffrt_submit_base(ffrt_function_header_t *f, const ffrt_deps_t *in_deps, const ffrt_deps_t *out_deps,
                      const ffrt_task_attr_t *attr)
{
    (void)attr;  // no attributes are supported
    const void *addr = ffrt_standin::TaskAddress(in_deps, out_deps);
    try {
        ffrt_standin::ProcessScheduler().Submit(f, addr);
    } catch (...) {
        ffrt_standin::Fatal("out of memory");
    }
}

void ffrt_wait_deps(const ffrt_deps_t *deps)
{
    try {
        std::vector<const void *> addrs;
        ffrt_standin::ForEachAddress(deps, [&addrs](const void *a) { addrs.push_back(a); });
        if (!addrs.empty()) {
            ffrt_standin::ProcessScheduler().Wait(addrs);
        }
    } catch (...) {
        ffrt_standin::Fatal("out of memory");
    }
}

}  // extern "C"
