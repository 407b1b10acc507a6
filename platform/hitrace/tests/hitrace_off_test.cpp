// The system-trace stand-in while no trace is taken: the library's calls
// open no file, start no thread and allocate nothing. This binary counts
// every allocation of the process: through the sanitizer's allocator hooks
// under a sanitizer, otherwise by defining the C allocation functions and
// forwarding them to the C library's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "hitrace/trace.h"
#include "hitrace/trace_standin.h"
#include "open_descriptors.h"
#include "temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEX_TEST_SANITIZED 1
#endif
#endif

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

#ifdef ORVEX_TEST_SANITIZED
#include <sanitizer/allocator_interface.h>

namespace {
void CountAllocation(const volatile void *, size_t)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void *) {}
[[maybe_unused]] const int g_hooked = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
}  // namespace
#else
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);

void *malloc(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *p, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void *aligned_alloc(size_t alignment, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void *memalign(size_t alignment, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *out = p;
    return 0;
}
}
#endif

namespace {

void TraceALot(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        OH_HiTrace_StartTrace("orvex.unpack.band");
        OH_HiTrace_CountTrace("orvex.frame.bytes", i);
        OH_HiTrace_StartTrace("a name that would be copied if a trace were taken");
        OH_HiTrace_FinishTrace();
        OH_HiTrace_FinishTrace();
    }
}

TEST(HitraceStandinOff, CallsOpenNoFileStartNoThreadAllocateNothing)
{
    ASSERT_EQ(std::getenv(HITRACE_STANDIN_FILE_ENV), nullptr) << "the test runs without a trace file named";
    orvex_test::TempDir dir;
    ASSERT_TRUE(dir.Made());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);

    // A second thread traces too, running (and its thread-local storage
    // made by a first call) before the counting begins: what starting a
    // thread allocates is not the trace's.
    std::atomic<int> step{0};
    std::thread other([&] {
        TraceALot(1);
        step.store(1);
        while (step.load() != 2) {
        }
        TraceALot(1000);
        step.store(3);
        while (step.load() != 4) {
        }
    });
    while (step.load() != 1) {
    }
    const int threads = orvex_test::ThreadEntries();
    const int descriptors = orvex_test::OpenDescriptors();

    const long before = g_allocations.load();
    TraceALot(1000);
    step.store(2);
    while (step.load() != 3) {
    }
    const long after = g_allocations.load();

    EXPECT_EQ(after - before, 0) << "allocations while no trace is taken";
    EXPECT_EQ(orvex_test::ThreadEntries(), threads);
    EXPECT_EQ(orvex_test::OpenDescriptors(), descriptors);
    step.store(4);
    other.join();
    EXPECT_TRUE(dir.Names().empty());
    ASSERT_EQ(chdir(here), 0);
}

// The counter counts: the same window with an allocation in it sees it, so
// a zero above is not a hook that never fires.
TEST(HitraceStandinOff, CounterSeesAnAllocation)
{
    const long before = g_allocations.load();
    void *volatile p = std::malloc(24);
    const long after = g_allocations.load();
    std::free(p);
    EXPECT_GE(after - before, 1);
}

}  // namespace
