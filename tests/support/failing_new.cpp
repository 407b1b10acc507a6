/*
 * Replaces the program's global new and delete with malloc-backed ones whose failures are armed
 * through atomics shared by all threads. Throwing forms consult only the any-form counter, in
 * Allocate. Non-throwing forms ask ShouldFail first and then call the throwing form, so an
 * allocation refused by ShouldFail never reaches that counter.
 */
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> g_failNext{0};
std::atomic<size_t> g_failFromSize{static_cast<size_t>(-1)};
std::atomic<bool> g_counting{false};
std::atomic<int> g_failAt{0};  // 0: none
std::atomic<int> g_made{0};
std::atomic<bool> g_countingNothrow{false};
std::atomic<int> g_nothrowFailAt{0};
std::atomic<int> g_nothrowMade{0};

// Counts an allocation of any form; true when it is the one to fail.
bool CountedFails()
{
    if (!g_counting.load()) {
        return false;
    }
    // fetch_add returns the old count: armed with 3, the third call gets 2 + 1 and fails, the
    // fourth passes. With 0, calls are counted and none fails.
    const int n = g_made.fetch_add(1) + 1;
    return n == g_failAt.load();
}

void *Allocate(size_t size)
{
    if (CountedFails()) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhaustion below.
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

bool ShouldFail(size_t size)
{
    // Runs before the other rules, so allocations they refuse still advance this count.
    if (g_countingNothrow.load() && g_nothrowMade.fetch_add(1) + 1 == g_nothrowFailAt.load()) {
        return true;
    }
    if (size >= g_failFromSize.load()) {
        return true;
    }
    int pending = g_failNext.load();
    while (pending > 0) {
        // A failed exchange reloads pending, so racing threads cannot take the count below zero.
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

void FailNthAllocation(int n)
{
    // Counting stays off until the count and target are both set.
    g_counting = false;
    g_made = 0;
    g_failAt = n;
    g_counting = true;
}

void FailNthNothrowAllocation(int n)
{
    g_countingNothrow = false;
    g_nothrowMade = 0;
    g_nothrowFailAt = n;
    g_countingNothrow = true;
}

int NothrowAllocationsSinceArmed()
{
    return g_nothrowMade.load();
}

int AllocationsSinceArmed()
{
    return g_made.load();
}

void StopFailingAllocations()
{
    // The made counts are kept, so they can still be read after disarming.
    g_failNext = 0;
    g_failFromSize = static_cast<size_t>(-1);
    g_counting = false;
    g_failAt = 0;
    g_countingNothrow = false;
    g_nothrowFailAt = 0;
}

}  // namespace orvex_test

// Every form takes its memory from malloc and gives it back with free, so
// that any new matches any delete.
void *operator new(size_t size)
{
    return Allocate(size);
}

void *operator new[](size_t size)
{
    return Allocate(size);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, size_t) noexcept
{
    std::free(p);
}

// The non-throwing forms go through the throwing ones.
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    if (ShouldFail(size)) {
        return nullptr;
    }
    try {
        // An exception leaving this noexcept function would terminate the program.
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
