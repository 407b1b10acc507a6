// Driver memory: buffers in host-owned shared memory, allocated through the
// allocator record installed by OrvexInit, plus a registry that maps any
// address inside such a buffer back to its handle and offset. Also the
// fixed-point shift helpers and the owning-array holder the frame stages use.
#ifndef ORVEX_OSTRA_MALLOC_H
#define ORVEX_OSTRA_MALLOC_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/orvex_visibility.h"

// Owns one default (non-recursive) POSIX mutex; callers lock `mutex` directly.
class Mutex {
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;

    pthread_mutex_t mutex;
};

ORVEX_EXPORT extern int32_t g_totalMallocSize;

ORVEX_EXPORT void *DriverMemMalloc(int size);
ORVEX_EXPORT void DriverMemFree(const void *p);
ORVEX_EXPORT void *MallocAlign(size_t size);
ORVEX_EXPORT void FreeAlign(const void *p);
ORVEX_EXPORT nxa_ibuf *getIBufByAddr(const void *p);
ORVEX_EXPORT int GetMemShift(void *p);
ORVEX_EXPORT void ShowMemNotFree();

ORVEX_EXPORT int RightSft(int value, int shift);
ORVEX_EXPORT long long RightSft(long long value, int shift);
ORVEX_EXPORT int LeftSft(int value, int shift);
ORVEX_EXPORT int RightRndSft(int value, int shift);

namespace orvex::detail {
// MallocAlign(count * elementSize), or null with a logged error when count
// is below 1; MakeUniqueArr's body, out of line so that this header does not
// pull in the logger.
ORVEX_EXPORT void *MakeUniqueArr(int count, size_t elementSize);
}  // namespace orvex::detail

// A driver-memory array that gives itself back through FreeAlign.
template <typename T>
using UniqueArr = std::unique_ptr<T[], void (*)(const void *)>;

template <typename T>
UniqueArr<T> MakeUniqueArr(int count)
{
    return UniqueArr<T>(static_cast<T *>(orvex::detail::MakeUniqueArr(count, sizeof(T))), FreeAlign);
}

#endif
