/// @file
/// The entry points a camera host calls, with unmangled names, and the
/// record it passes to OrvexInit.
///
/// No exception leaves these: a failure inside is logged (where the logger
/// can) and reported as the functions' results allow. Each may be called
/// from any thread.
#ifndef ORVEX_INTERFACE_H
#define ORVEX_INTERFACE_H

#include <cstddef>

#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/orvex_results.h"
#include "orvex/orvex_visibility.h"

class Session;

/// What OrvexInit takes. Laid out by the host (64-bit, natural alignment);
/// only these two fields are read.
struct OrvexInitInfo {
    /// The host's allocator record, copied by OrvexInit; required.
    nxa_algo_mem_allocator_t *mem_allocator;
    /// The host's raw2x algorithm object (see Raw2xObject): kept, never
    /// freed, called through entry 2 of its virtual table for every frame.
    void *raw2x;
};

static_assert(sizeof(OrvexInitInfo) == 16, "OrvexInitInfo size");
static_assert(offsetof(OrvexInitInfo, mem_allocator) == 0, "mem_allocator offset");
static_assert(offsetof(OrvexInitInfo, raw2x) == 8, "raw2x offset");

extern "C" {
/// Installs the host's allocator record (copied) and raw2x object, and
/// starts the release thread that destroys given-back sessions unless one
/// runs already. May be called again: a new record or object replaces the
/// old one, and what burst mode kept is torn down.
/// @param info not kept; null, a null mem_allocator, or a record without
///        driver_mem_malloc or driver_mem_free is refused with a logged
///        error and leaves the earlier state (before any OrvexInit, frames
///        then fail with ORVEX_FRAME_NO_HANDLE).
/// @return ORVEX_OK, always.
ORVEX_EXPORT int OrvexInit(OrvexInitInfo *info) noexcept;
/// A new session, owned by the library: give it back with
/// Session::Destory(), never delete it.
/// @return the session, or null (logged) when it could not be created.
ORVEX_EXPORT Session *OrvexGetSession() noexcept;
/// Stops the release thread for good and returns once it has ended (called
/// from a session's destructor or from a host callback of the driver-buffer
/// registry, it does not wait), and tears down what burst mode keeps. Sessions given back later stay registered until exit.
/// @return ORVEX_OK, always.
ORVEX_EXPORT int OrvexDestroy() noexcept;
/// Turns burst mode on for the process (on != 0) or off (0, the default).
///
/// In burst mode the GPU runtime stays up between frames (GetOpenCL()
/// returns it) while OrvexInit keeps the same allocator record and raw2x
/// object, and a session keeps its RAW and output buffers between frames of
/// the same geometry; each frame's records, cache maintenance, raw2x call
/// and copy are as without it. What is kept is torn down and freed when
/// burst mode is turned off, at OrvexDestroy, when OrvexInit replaces the
/// record or the object, when the session is given back, after a failed
/// frame and at unload. A teardown asked for while a frame runs (from
/// another thread or from inside the frame) happens at that frame's end;
/// one asked for from a host allocation or free callback of the library
/// happens once that callback has returned.
/// @return ORVEX_OK, or ORVEX_BURST_SWITCH_FAILED when the library's state
///         could not be created.
ORVEX_EXPORT int OrvexSetBurstMode(int on) noexcept;
}

#endif
