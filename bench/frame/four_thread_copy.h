// The baseline of the output copy: memcpy on four threads, started for the
// copy as the stage starts its own workers.
#ifndef ORVEX_BENCH_FOUR_THREAD_COPY_H
#define ORVEX_BENCH_FOUR_THREAD_COPY_H

#include <cstddef>
#include <cstring>
#include <thread>

namespace orvex_bench {

inline void FourThreadCopy(unsigned char *dst, const unsigned char *src, size_t bytes)
{
    constexpr size_t kThreads = 4;
    std::thread workers[kThreads];
    for (size_t t = 0; t < kThreads; ++t) {
        workers[t] = std::thread([=] {
            const size_t from = bytes * t / kThreads;
            const size_t to = bytes * (t + 1) / kThreads;
            std::memcpy(dst + from, src + from, to - from);
        });
    }
    for (auto &w : workers) {
        w.join();
    }
}

}  // namespace orvex_bench

#endif
