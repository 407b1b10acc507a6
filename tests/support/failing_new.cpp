#include "failing_new.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int> g_failNext{0};
std::atomic<size_t> g_failFromSize{static_cast<size_t>(-1)};
std::atomic<size_t> g_failOfSize{0};

bool ShouldFail(size_t size)
{
    if (size >= g_failFromSize.load() || (size != 0 && size == g_failOfSize.load())) {
        return true;
    }
    int pending = g_failNext.load();
    while (pending > 0) {
        if (g_failNext.compare_exchange_weak(pending, pending - 1)) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace orvex_test {

void FailNextAllocations(int count)
{
    g_failNext = count;
}

void FailAllocationsFrom(size_t size)
{
    g_failFromSize = size;
}

void FailAllocationsOfSize(size_t size)
{
    g_failOfSize = size;
}

void StopFailingAllocations()
{
    g_failNext = 0;
    g_failOfSize = 0;
    g_failFromSize = static_cast<size_t>(-1);
}

}  // namespace orvex_test

// Memory comes from the throwing forms so that delete and delete[] match
// (sanitizers check the pairing).
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    if (ShouldFail(size)) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept
{
    if (ShouldFail(size)) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
