/// @file
/// One opened shared library, and the bookkeeping of a batch of symbol
/// resolutions from it. Not thread-safe.
#ifndef ORVEX_DYNAMIC_LIBRARY_H
#define ORVEX_DYNAMIC_LIBRARY_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "orvex/gpu/cl_api.h"

namespace VXC {

/// A shared library opened by path.
class ORVEX_EXPORT DynamicLibrary {
public:
    virtual ~DynamicLibrary();
    /// Opens fileName in directory ("" means the bare file name, found by
    /// the dynamic loader's search); false (logged) when it cannot.
    virtual bool Init(const std::string &directory, const std::string &fileName) = 0;
    /// The address of symbol `name`, or null. Only meaningful after a
    /// successful Init.
    virtual void *GetSymbolAddress(const std::string &name) = 0;
};

/// A DynamicLibrary of the dynamic loader (dlopen, dlsym).
class ORVEX_EXPORT UnixDynamicLibrary : public DynamicLibrary {
public:
    /// Nothing opened yet.
    UnixDynamicLibrary();
    /// Closes the library, if open.
    ~UnixDynamicLibrary() override;
    UnixDynamicLibrary(const UnixDynamicLibrary &) = delete;             ///< not copyable
    UnixDynamicLibrary &operator=(const UnixDynamicLibrary &) = delete;  ///< not copyable

    /// Opens directory + "/" + fileName lazily, closing what was open.
    bool Init(const std::string &directory, const std::string &fileName) override;
    /// dlsym on the open library.
    void *GetSymbolAddress(const std::string &name) override;

    void *handle = nullptr;                 ///< owned; closed with closer
    int (*closer)(void *handle) = nullptr;  ///< dlclose
};

/// A new UnixDynamicLibrary, or empty when memory is exhausted.
ORVEX_EXPORT std::unique_ptr<DynamicLibrary> DynamicLibraryCreate();

/// Resolves name; counts a success in loadedCount, records and logs a miss.
ORVEX_EXPORT void *DynamicLibraryGetSymbolAddress(DynamicLibrary &library, const std::string &name,
                                                  std::vector<std::string> &missing, size_t &loadedCount);

}  // namespace VXC

#endif
