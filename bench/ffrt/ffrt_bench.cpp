// Tasks per second through the task runtime stand-in, on one address (every
// task waits for the one before it) and spread over many, beside the same
// tasks run in place on the calling thread: storage, function object,
// execute, destroy, without the runtime.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <new>
#include <vector>

#include "ffrt/ffrt_task.h"

namespace {

constexpr int kBatch = 1000;

struct Stored {
    ffrt_function_header_t header;
    std::function<void()> fn;
};

ffrt_function_header_t *Wrap(std::function<void()> fn)
{
    auto *s = new (ffrt_alloc_auto_managed_function_storage_base(ffrt_function_kind_general)) Stored;
    s->header.exec = [](void *p) { static_cast<Stored *>(p)->fn(); };
    s->header.destroy = [](void *p) { static_cast<Stored *>(p)->~Stored(); };
    s->fn = std::move(fn);
    return &s->header;
}

void Submit(const void *addr, std::function<void()> fn)
{
    const ffrt_dependence_t item{ffrt_dependence_data, addr};
    const ffrt_deps_t deps{1, &item};
    ffrt_submit_base(Wrap(std::move(fn)), &deps, &deps, nullptr);
}

void Wait(const std::vector<ffrt_dependence_t> &items)
{
    const ffrt_deps_t deps{static_cast<uint32_t>(items.size()), items.data()};
    ffrt_wait_deps(&deps);
}

void BM_InPlace(benchmark::State &state)
{
    std::atomic<long> counter{0};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            ffrt_function_header_t *f = Wrap([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
            f->exec(f);
            f->destroy(f);
            std::free(f);
        }
    }
    benchmark::DoNotOptimize(counter.load());
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_InPlace);

// Arg: number of addresses the batch is spread over.
void BM_Runtime(benchmark::State &state)
{
    const int addresses = static_cast<int>(state.range(0));
    std::vector<char> keys(static_cast<size_t>(addresses));
    std::vector<ffrt_dependence_t> all;
    for (char &k : keys) {
        all.push_back({ffrt_dependence_data, &k});
    }
    std::atomic<long> counter{0};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Submit(&keys[static_cast<size_t>(i % addresses)],
                   [&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
        }
        Wait(all);
    }
    benchmark::DoNotOptimize(counter.load());
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Runtime)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace
