// The three entry points a camera host calls, with unmangled names, and the
// record it passes to OrvexInit.
#ifndef ORVEX_INTERFACE_H
#define ORVEX_INTERFACE_H

#include <cstddef>

#include "orvex/nxa_mem_allocator.h"
#include "orvex/orvex_visibility.h"

class Session;

// Laid out by the host (64-bit, natural alignment); only these two fields
// are read.
struct OrvexInitInfo {
    nxa_algo_mem_allocator_t *mem_allocator;
    void *raw2x;
};

static_assert(sizeof(OrvexInitInfo) == 16, "OrvexInitInfo size");
static_assert(offsetof(OrvexInitInfo, mem_allocator) == 0, "mem_allocator offset");
static_assert(offsetof(OrvexInitInfo, raw2x) == 8, "raw2x offset");

// No exception leaves these: a failure inside is logged (where the logger
// can) and reported as the functions' results allow. OrvexInit starts the
// release thread that destroys given-back sessions, unless one runs already;
// OrvexDestroy stops it for good and returns once it has ended (when called
// from a session's destructor, it does not wait).
extern "C" {
ORVEX_EXPORT int OrvexInit(OrvexInitInfo *info) noexcept;
ORVEX_EXPORT Session *OrvexGetSession() noexcept;
ORVEX_EXPORT int OrvexDestroy() noexcept;
}

#endif
