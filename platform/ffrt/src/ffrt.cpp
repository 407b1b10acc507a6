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

void Collect(const ffrt_deps_t *deps, std::vector<const void *> &out)
{
    if (deps == nullptr || deps->items == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < deps->len; ++i) {
        if (deps->items[i].type == ffrt_dependence_data && deps->items[i].ptr != nullptr) {
            out.push_back(deps->items[i].ptr);
        }
    }
}

[[noreturn]] void OutOfMemory()
{
    std::fputs("ffrt stand-in: out of memory\n", stderr);
    std::abort();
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
    try {
        std::vector<const void *> addrs;
        ffrt_standin::Collect(in_deps, addrs);
        ffrt_standin::Collect(out_deps, addrs);
        ffrt_standin::ProcessScheduler().Submit(f, addrs);
    } catch (...) {
        ffrt_standin::OutOfMemory();
    }
}

void ffrt_wait_deps(const ffrt_deps_t *deps)
{
    try {
        std::vector<const void *> addrs;
        ffrt_standin::Collect(deps, addrs);
        if (!addrs.empty()) {
            ffrt_standin::ProcessScheduler().Wait(addrs);
        }
    } catch (...) {
        ffrt_standin::OutOfMemory();
    }
}

}  // extern "C"
