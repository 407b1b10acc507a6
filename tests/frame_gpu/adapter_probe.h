// What the host root's OpenCL driver adapter reports of its own state.
#ifndef ORVEX_TEST_ADAPTER_PROBE_H
#define ORVEX_TEST_ADAPTER_PROBE_H

#include <dlfcn.h>

#include <chrono>
#include <thread>

namespace orvex_test {

// Mappings of imported buffers the adapter still holds; -1 when it cannot be asked.
inline int LiveImports()
{
    void *adapter = dlopen(ORVEX_VENDOR_LIB_DIR "libOpenCL.so", RTLD_NOW);
    if (adapter == nullptr) {
        return -1;
    }
    auto live = reinterpret_cast<int (*)()>(dlsym(adapter, "orvexClAdapterLiveImports"));
    const int n = live != nullptr ? live() : -1;
    dlclose(adapter);
    return n;
}

// The same once the implementation has run the release callbacks it runs on
// threads of its own after the last reference goes (given a few seconds).
inline int LiveImportsSettled()
{
    int n = LiveImports();
    for (int i = 0; i < 500 && n > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = LiveImports();
    }
    return n;
}

}  // namespace orvex_test

#endif
