/// @file
/// Driver memory: buffers in host-owned shared memory, allocated through the
/// allocator record installed by OrvexInit, plus a registry that maps any
/// address inside such a buffer back to its handle and offset. Also the
/// fixed-point shift helpers and the owning-array holder the frame stages use.
///
/// Any thread: the registry has one lock, held across the host's calls.
#ifndef ORVEX_OSTRA_MALLOC_H
#define ORVEX_OSTRA_MALLOC_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/orvex_visibility.h"

/// Owns one default (non-recursive) POSIX mutex; callers lock `mutex` directly.
class ORVEX_EXPORT Mutex {
public:
    /// Initialises the mutex.
    Mutex();
    /// Destroys the mutex; it must be unlocked.
    virtual ~Mutex();
    Mutex(const Mutex &) = delete;             ///< not copyable
    Mutex &operator=(const Mutex &) = delete;  ///< not copyable

    pthread_mutex_t mutex;  ///< the mutex itself
};

/// Exported for hosts that read it; the library leaves it at 0.
ORVEX_EXPORT extern int32_t g_totalMallocSize;

/// `size` bytes of driver memory through the host's driver_mem_malloc,
/// registered with their handle; the caller frees them with FreeAlign.
/// Null before OrvexInit, and (logged) when the host's allocation fails or
/// gives no handle for it (then the memory goes straight back).
ORVEX_EXPORT void *DriverMemMalloc(int size);
/// Frees the registered buffer holding `p` (any address inside it) through
/// the allocator record that allocated it; an address in no registered
/// buffer is ignored, a null one logged.
ORVEX_EXPORT void DriverMemFree(const void *p);
/// DriverMemMalloc for sizes up to INT_MAX; null (logged) above.
ORVEX_EXPORT void *MallocAlign(size_t size);
/// DriverMemFree; null does nothing.
ORVEX_EXPORT void FreeAlign(const void *p);
/// The host's handle of the registered buffer holding `p`, or null (a null
/// `p` logged). The handle stays the host's.
ORVEX_EXPORT nxa_ibuf *getIBufByAddr(const void *p);
/// The byte offset of `p` inside its registered buffer, to add to the
/// memory object of that buffer; 0 with a warning when `p` is in none.
ORVEX_EXPORT int GetMemShift(void *p);
/// Logs (debug) every buffer still registered.
ORVEX_EXPORT void ShowMemNotFree();

/// `value` / 2^`shift`, truncated toward zero; `shift` 0 to 31.
ORVEX_EXPORT int RightSft(int value, int shift);
/// `value` / 2^`shift`, truncated toward zero; `shift` 0 to 63.
ORVEX_EXPORT long long RightSft(long long value, int shift);
/// `value` x 2^`shift`, wrapping in 32 bits; `shift` 0 to 31.
ORVEX_EXPORT int LeftSft(int value, int shift);
/// `value` / 2^`shift` rounded to nearest, halves away from zero; `shift` 1
/// to 31.
ORVEX_EXPORT int RightRndSft(int value, int shift);

/// What the inline helpers of the public headers call out of line.
namespace orvex::detail {
/// MallocAlign(count * elementSize), or null with a logged error when count
/// is below 1; MakeUniqueArr's body, out of line so that this header does not
/// pull in the logger.
ORVEX_EXPORT void *MakeUniqueArr(int count, size_t elementSize);
}  // namespace orvex::detail

/// A driver-memory array that gives itself back through FreeAlign.
/// @tparam T the element type.
template <typename T>
using UniqueArr = std::unique_ptr<T[], void (*)(const void *)>;

/// An array of `count` elements of T in driver memory (not initialised),
/// owned by the holder; empty when count is below 1 (logged) or the
/// allocation fails.
/// @tparam T a trivially constructible element type.
template <typename T>
UniqueArr<T> MakeUniqueArr(int count)
{
    return UniqueArr<T>(static_cast<T *>(orvex::detail::MakeUniqueArr(count, sizeof(T))), FreeAlign);
}

#endif
