/// @file
/// The optional vendor library that supplies a replacement command-queue
/// constructor.
#ifndef ORVEX_ZEL_LIBLOADER_H
#define ORVEX_ZEL_LIBLOADER_H

#include <cstdint>
#include <mutex>

#include "orvex/gpu/cl_api.h"

/// The vendor queue library "libzel_be.so": one reference-counted owner per
/// process. Load, UnLoad and GetLoadStatus may be called from any thread.
class ORVEX_EXPORT ZelLibLoader {
public:
    /// The process's owner.
    static ZelLibLoader &GetInstance();

    /// Takes a reference, opening the library on the first one. A library
    /// without the constructor still counts (createCommandQueue stays null).
    /// @return false (logged) when the library cannot be opened.
    bool Load();
    /// Gives a reference back, closing the library with the last one; false
    /// only when closing failed (the library then stays open).
    bool UnLoad();
    /// True while a reference is held.
    bool GetLoadStatus();

    ZelLibLoader(const ZelLibLoader &) = delete;             ///< not copyable
    ZelLibLoader &operator=(const ZelLibLoader &) = delete;  ///< not copyable

    /// The vendor's queue constructor; null while unresolved.
    decltype(&::clCreateCommandQueueWithProperties) createCommandQueue = nullptr;

private:
    ZelLibLoader() = default;
    ~ZelLibLoader();

    std::mutex mutex;
    int32_t loadCount = 0;
    void *handle = nullptr;
};

#endif
