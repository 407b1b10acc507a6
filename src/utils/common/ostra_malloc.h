// Driver memory: buffers in host-owned shared memory, allocated through the
// allocator record installed by OrvexInit, plus a registry that maps any
// address inside such a buffer back to its handle and offset. Also the
// fixed-point shift helpers and the owning-array holder the frame stages use.
#ifndef OSTRA_MALLOC_H
#define OSTRA_MALLOC_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/orvex_log.h"
#include "utils/common/nxa_mem_allocator.h"
#include "utils/common/orvex_visibility.h"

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

// A driver-memory array that gives itself back through FreeAlign.
template <typename T>
using UniqueArr = std::unique_ptr<T[], void (*)(const void *)>;

template <typename T>
UniqueArr<T> MakeUniqueArr(int count)
{
    if (count < 1) {
        ORVEX_LOGE("sz is less than zero.");
        return UniqueArr<T>(nullptr, FreeAlign);
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    return UniqueArr<T>(static_cast<T *>(MallocAlign(bytes)), FreeAlign);
}

#endif
