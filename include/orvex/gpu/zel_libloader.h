// The optional vendor library that supplies a replacement command-queue
// constructor. One reference-counted owner per process.
#ifndef ORVEX_ZEL_LIBLOADER_H
#define ORVEX_ZEL_LIBLOADER_H

#include <cstdint>
#include <mutex>

#include "orvex/gpu/cl_api.h"

class ORVEX_EXPORT ZelLibLoader {
public:
    static ZelLibLoader &GetInstance();

    // Takes a reference, opening the library on the first one.
    bool Load();
    // Gives a reference back, closing the library with the last one; false
    // only when closing failed (the library then stays open).
    bool UnLoad();
    bool GetLoadStatus();

    ZelLibLoader(const ZelLibLoader &) = delete;
    ZelLibLoader &operator=(const ZelLibLoader &) = delete;

    // The vendor's queue constructor; null while unresolved.
    decltype(&::clCreateCommandQueueWithProperties) createCommandQueue = nullptr;

private:
    ZelLibLoader() = default;
    ~ZelLibLoader();

    std::mutex mutex;
    int32_t loadCount = 0;
    void *handle = nullptr;
};

#endif
