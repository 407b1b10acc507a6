// The OpenCL entry points of the library's loader table, taken with dlsym
// from a driver's handle as the loader takes them (members of the same
// names and types). Entries the loader fills from elsewhere are looked up
// too and may stay null.
#ifndef ORVEX_TEST_DRIVER_ENTRY_POINTS_H
#define ORVEX_TEST_DRIVER_ENTRY_POINTS_H

#include <dlfcn.h>

#include <utility>
#include <vector>

#include "orvex/gpu/opencl_loader.h"

struct DriverEntryPoints {
#define DRIVER_ENTRY_MEMBER(member, function, byName) decltype(&::function) member = nullptr;
    VXC_OPENCL_ENTRY_POINTS(DRIVER_ENTRY_MEMBER)
#undef DRIVER_ENTRY_MEMBER

    void Resolve(void *handle)
    {
#define DRIVER_ENTRY_RESOLVE(member, function, byName) \
    member = reinterpret_cast<decltype(member)>(dlsym(handle, #member));
        VXC_OPENCL_ENTRY_POINTS(DRIVER_ENTRY_RESOLVE)
#undef DRIVER_ENTRY_RESOLVE
    }

    // The names the loader resolves by name, with what dlsym gave for each.
    std::vector<std::pair<const char *, void *>> ByName() const
    {
        std::vector<std::pair<const char *, void *>> entries;
#define DRIVER_ENTRY_LISTED(member, function, byName)                    \
    if (byName) {                                                        \
        entries.emplace_back(#member, reinterpret_cast<void *>(member)); \
    }
        VXC_OPENCL_ENTRY_POINTS(DRIVER_ENTRY_LISTED)
#undef DRIVER_ENTRY_LISTED
        return entries;
    }
};

#endif
