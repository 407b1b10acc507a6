// Session lifecycle and buffer lookup, each beside a plain baseline measured
// in the same run. Log output goes to a sink that drops it, so the figures
// show the library's work rather than the terminal's.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hilog/hilog_capture.h"
#include "host_sim/host_sim.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "orvex_proto/meta_session.h"

namespace {

void DropLog(void *, int, int, unsigned int, const char *, const char *) {}

struct Library {
    Library()
    {
        HilogCaptureSetSink(DropLog, nullptr);
        OrvexInitInfo info{&record, nullptr};
        OrvexInit(&info);
    }
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
};

Library &Lib()
{
    static Library lib;
    return lib;
}

void WaitForReleases(long live)
{
    while (orvex::MetaSession::LiveCount() != live) {
        std::this_thread::yield();
    }
}

// One host thread: create a session, set its geometry, hand it back; the
// release thread destroys it. Timed until the last one is gone.
void BM_SessionLifecycle(benchmark::State &state)
{
    Lib();
    const long live = orvex::MetaSession::LiveCount();
    for (auto _ : state) {
        Session *s = OrvexGetSession();
        s->SetYuvWidth(4000);
        s->Destory();
    }
    WaitForReleases(live);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionLifecycle)->UseRealTime();

// Baseline: the same ownership moves with plain standard parts: a shared
// object in a locked map, its key through a bounded queue of 10 to a
// consumer thread that erases it.
class PlainReleaser {
public:
    PlainReleaser() : consumer([this] { Run(); }) {}
    ~PlainReleaser()
    {
        {
            std::lock_guard<std::mutex> lock(qMutex);
            stop = true;
        }
        notEmpty.notify_all();
        consumer.join();
    }
    void Create(long key)
    {
        auto obj = std::make_shared<std::vector<char>>(64);
        std::lock_guard<std::mutex> lock(mapMutex);
        map.emplace(key, std::move(obj));
    }
    void Release(long key)
    {
        std::unique_lock<std::mutex> lock(qMutex);
        notFull.wait(lock, [this] { return queue.size() < 10; });
        queue.push_back(key);
        notEmpty.notify_one();
    }
    void WaitEmpty()
    {
        for (;;) {
            std::lock_guard<std::mutex> lock(mapMutex);
            if (map.empty()) {
                return;
            }
        }
    }

private:
    void Run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(qMutex);
            notEmpty.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty()) {
                return;
            }
            const long key = queue.front();
            queue.pop_front();
            notFull.notify_one();
            lock.unlock();
            std::lock_guard<std::mutex> mapLock(mapMutex);
            map.erase(key);
        }
    }
    std::mutex mapMutex;
    std::unordered_map<long, std::shared_ptr<std::vector<char>>> map;
    std::mutex qMutex;
    std::condition_variable notFull;
    std::condition_variable notEmpty;
    std::deque<long> queue;
    bool stop = false;
    std::thread consumer;
};

void BM_PlainHandoff(benchmark::State &state)
{
    PlainReleaser releaser;
    long key = 0;
    for (auto _ : state) {
        releaser.Create(++key);
        releaser.Release(key);
    }
    releaser.WaitEmpty();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainHandoff)->UseRealTime();

constexpr int kBuffers = 16;
constexpr int kProbes = 64;

struct Range {
    uintptr_t start;
    uint32_t size;
};

// Sixteen registered buffers and probe addresses spread over all of them.
struct Registered {
    Registered()
    {
        Lib();
        for (int i = 0; i < kBuffers; ++i) {
            const uint32_t size = 4096u * static_cast<uint32_t>(i + 1);
            char *p = static_cast<char *>(MallocAlign(size));
            buffers.push_back(p);
            ranges.push_back(Range{reinterpret_cast<uintptr_t>(p), size});
        }
        for (int i = 0; i < kProbes; ++i) {
            const Range &r = ranges[static_cast<size_t>((i * 7) % kBuffers)];
            probes.push_back(reinterpret_cast<const void *>(r.start + (r.size / 3u * static_cast<uint32_t>(i % 3))));
        }
    }
    ~Registered()
    {
        for (char *p : buffers) {
            FreeAlign(p);
        }
    }
    std::vector<char *> buffers;
    std::vector<Range> ranges;
    std::vector<const void *> probes;
};

void BM_GetIBufByAddr16(benchmark::State &state)
{
    Registered reg;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getIBufByAddr(reg.probes[i++ % kProbes]));
    }
}
BENCHMARK(BM_GetIBufByAddr16);

// Baseline: the same probes against a plain array of the sixteen ranges.
void BM_PlainRangeLoop16(benchmark::State &state)
{
    Registered reg;
    size_t i = 0;
    for (auto _ : state) {
        const auto p = reinterpret_cast<uintptr_t>(reg.probes[i++ % kProbes]);
        const Range *hit = nullptr;
        for (const Range &r : reg.ranges) {
            if (r.start <= p && p < r.start + r.size) {
                hit = &r;
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PlainRangeLoop16);

}  // namespace
