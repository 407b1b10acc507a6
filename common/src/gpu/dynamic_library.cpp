// Shared libraries opened by path with the dynamic loader.
#include "orvex/gpu/dynamic_library.h"

#include <dlfcn.h>

#include <new>

#include "gpu_log.h"

namespace VXC {

// Opens a shared library through dlopen, looks up its symbols by name and closes it again when the
// owning object dies. UnixDynamicLibrary holds at most one handle, so Init has to succeed before
// symbols are looked up, and addresses obtained earlier must not be used once the library is
// unloaded.
DynamicLibrary::~DynamicLibrary() = default;

UnixDynamicLibrary::UnixDynamicLibrary() : closer(dlclose) {}

UnixDynamicLibrary::~UnixDynamicLibrary()
{
    if (handle != nullptr) {
        closer(handle);
    }
}

bool UnixDynamicLibrary::Init(const std::string &directory, const std::string &fileName)
{
    // The separator is added even after a trailing one; the loader accepts "//".
    const std::string path = directory.empty() ? fileName : directory + "/" + fileName;
    void *opened = dlopen(path.c_str(), RTLD_LAZY);
    // The old handle is closed even when dlopen failed, so after a false return the object holds
    // no library.
    if (handle != nullptr) {
        closer(handle);
    }
    handle = opened;
    if (handle == nullptr) {
        ORVEX_PLAIN_LOGE("failed to open library: %s", path.c_str());
        return false;
    }
    return true;
}

void *UnixDynamicLibrary::GetSymbolAddress(const std::string &name)
{
    return dlsym(handle, name.c_str());
}

std::unique_ptr<DynamicLibrary> DynamicLibraryCreate()
{
    // A failed allocation gives an empty pointer instead of an exception.
    return std::unique_ptr<DynamicLibrary>(new (std::nothrow) UnixDynamicLibrary());
}

void *DynamicLibraryGetSymbolAddress(DynamicLibrary &library, const std::string &name,
                                     std::vector<std::string> &missing, size_t &loadedCount)
{
    void *address = library.GetSymbolAddress(name);
    if (address != nullptr) {
        ++loadedCount;
    } else {
        // Both missing and loadedCount accumulate over calls and are not reset here: two lookups
        // with one failure add one name and raise the count by one.
        missing.push_back(name);
        ORVEX_PLAIN_LOGE("failed to load symbol: %s", name.c_str());
    }
    return address;
}

}  // namespace VXC
