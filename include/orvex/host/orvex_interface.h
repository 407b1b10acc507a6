// The three entry points a camera host calls, with unmangled names, and the
// record it passes to OrvexInit.
#ifndef ORVEX_INTERFACE_H
#define ORVEX_INTERFACE_H

#include <cstddef>

#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/orvex_results.h"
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
// from a session's destructor, it does not wait), and tears down what burst
// mode keeps.
//
// OrvexInit and OrvexDestroy return ORVEX_OK.
//
// OrvexSetBurstMode(1) turns burst mode on for the process, 0 off (the
// default); it returns ORVEX_OK (ORVEX_BURST_SWITCH_FAILED if the library's
// state could not be created). In burst mode the GPU runtime stays up between
// frames (GetOpenCL() returns it) while OrvexInit keeps the same allocator
// record and raw2x object, and a session keeps its RAW and output buffers
// between frames of the same geometry; each frame's records, cache
// maintenance, raw2x call and copy are as without it. What is kept is torn
// down and freed when burst mode is turned off, at OrvexDestroy, when
// OrvexInit replaces the record or the object, when the session is given
// back, after a failed frame and at unload (asked for while a frame runs, at
// that frame's end).
extern "C" {
ORVEX_EXPORT int OrvexInit(OrvexInitInfo *info) noexcept;
ORVEX_EXPORT Session *OrvexGetSession() noexcept;
ORVEX_EXPORT int OrvexDestroy() noexcept;
ORVEX_EXPORT int OrvexSetBurstMode(int on) noexcept;
}

#endif
