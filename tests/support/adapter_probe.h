// What the OpenCL driver adapter (ORVEX_TEST_CL_ADAPTER, the host root's
// libOpenCL.so) reports of its own state. A test that includes this is set
// up with orvex_test_reads_adapter() (tests/CMakeLists.txt).
//
// The adapter keeps one mapping per shared buffer file for the file's later
// imports (as a device driver keeps its device mappings), so two questions
// have separate answers:
// - LiveImports: imported memory objects the driver still has. Zero after
//   the last release means nothing imported was left behind.
// - KeptMappings: the adapter's mappings of shared files, in use or idle.
//   With no live import these are only the idle ones it keeps by design, at
//   most ORVEX_CL_ADAPTER_IDLE_MAPPINGS; none is left once the adapter is
//   unloaded, at process exit.
#ifndef ORVEX_TEST_ADAPTER_PROBE_H
#define ORVEX_TEST_ADAPTER_PROBE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "orvex_cl_adapter.h"

namespace orvex_test {

// One of the adapter's counters by its exported name; -1 when it cannot be asked.
inline int AdapterCount(const char *name)
{
    void *adapter = dlopen(ORVEX_TEST_CL_ADAPTER, RTLD_NOW);
    if (adapter == nullptr) {
        return -1;
    }
    auto count = reinterpret_cast<int (*)()>(dlsym(adapter, name));
    const int n = count != nullptr ? count() : -1;
    dlclose(adapter);
    return n;
}

// Memory objects made by clImportMemoryARM that are not destroyed yet.
inline int LiveImports()
{
    return AdapterCount("orvexClAdapterLiveImports");
}

// Mappings of shared files the adapter holds, in use and idle.
inline int KeptMappings()
{
    return AdapterCount("orvexClAdapterKeptMappings");
}

// Mappings the adapter has made since it was loaded; an import over a kept
// mapping makes none.
inline int MappingsMade()
{
    return AdapterCount("orvexClAdapterMappingsMade");
}

// The implementation may destroy a released object later, on threads of its
// own, once the commands that used it are retired: waits (ten seconds at
// most) for a count of live driver resources to come down to `expected`,
// and returns it.
template <typename Count>
int Settled(Count count, int expected)
{
    int now = count();
    for (int i = 0; i < 1000 && now != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = count();
    }
    return now;
}

// LiveImports once the implementation's release callbacks have run, down
// to `expected` (the imports meant to stay).
inline int LiveImportsSettled(int expected = 0)
{
    return Settled(LiveImports, expected);
}

// What "no mapping left" means once the runtime is down, in one place:
// nothing imported is left with the driver, and what the adapter still maps
// is only the idle mappings it keeps by design.
inline void ExpectNoMappingLeft()
{
    EXPECT_EQ(LiveImportsSettled(), 0) << "the adapter still maps imported buffers";
    const int kept = KeptMappings();
    EXPECT_GE(kept, 0) << "the adapter's counters cannot be read";
    EXPECT_LE(kept, ORVEX_CL_ADAPTER_IDLE_MAPPINGS) << "the adapter keeps more idle mappings than its bound";
}

}  // namespace orvex_test

#endif
