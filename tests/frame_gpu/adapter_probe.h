// What the host root's OpenCL driver adapter reports of its own state.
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

#include <chrono>
#include <thread>

#include "orvex_cl_adapter.h"

namespace orvex_test {

// One of the adapter's counters by its exported name; -1 when it cannot be asked.
inline int AdapterCount(const char *name)
{
    void *adapter = dlopen(ORVEX_VENDOR_LIB_DIR "libOpenCL.so", RTLD_NOW);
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

// The same once the implementation has run the release callbacks it runs on
// threads of its own after the last reference goes (given a few seconds),
// down to `expected` (the imports meant to stay).
inline int LiveImportsSettled(int expected = 0)
{
    int n = LiveImports();
    for (int i = 0; i < 500 && n > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = LiveImports();
    }
    return n;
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

}  // namespace orvex_test

#endif
