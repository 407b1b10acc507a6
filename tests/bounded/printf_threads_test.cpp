// The engines keep no shared state: threads formatting at once each get
// exactly what the C library gives for the same call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

// Formats 2000 sets of arguments with snprintf and swprintf on one thread, then repeats them with
// sprintf_s and swprintf_s on four threads at once and counts the texts that differ. The expected
// texts are complete before the threads start and are only read afterwards, and each thread writes
// only its own counter, so no lock is needed.
constexpr int kThreads = 4;
constexpr int kRounds = 2000;
constexpr size_t kSize = 256;

std::string Narrow(int (*fn)(char *, size_t, const char *, ...), int i)
{
    char buf[kSize];
    // Adding 1 keeps the pointer from being null when i is 0.
    int n = fn(buf, kSize, "%s %5d|%-8lx|%ls|%lc|%.3f|%p", "thread", i, 0xABCDEFUL * i, L"wide", L'w', i / 7.0,
               reinterpret_cast<void *>(static_cast<uintptr_t>(i) + 1));
    return n < 0 ? std::string("failed") : std::string(buf);
}

std::wstring Wide(int (*fn)(wchar_t *, size_t, const wchar_t *, ...), int i)
{
    wchar_t buf[kSize];
    int n = fn(buf, kSize, L"%ls %5d|%lc|%.2e", L"thread", i, L'w', i * 3.5);
    return n < 0 ? std::wstring(L"failed") : std::wstring(buf);
}

TEST(PrintfThreads, ConcurrentCallsAgreeWithTheCLibrary)
{
    std::vector<std::string> narrow(kRounds);
    std::vector<std::wstring> wide(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        narrow[i] = Narrow(snprintf, i);
        wide[i] = Wide(swprintf, i);
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                mismatches[t] += Narrow(sprintf_s, i) != narrow[i];
                mismatches[t] += Wide(swprintf_s, i) != wide[i];
            }
        });
    }
    // The counters may be read only after every thread has been joined.
    for (std::thread &th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

}  // namespace
