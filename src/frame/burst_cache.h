// What burst mode keeps between frames, and nothing else: the GPU runtime of
// its frames, with the allocator record and raw2x object it was brought up
// for, and each session's RAW and output buffers with the geometry they
// were made for. The frame path consults it; it runs no frame itself.
//
// Burst mode is off by default. While it is on, the runtime stays up as long
// as the context's record and object stay the same, and a session's buffers
// stay while its geometry stays the same. What is kept goes (the runtime
// drained first, a buffer's imports before the buffer) when burst mode is
// turned off, at OrvexDestroy, when OrvexInit replaces the record or the
// object, after a failed frame and at unload; a session's own buffers go
// when the session is destroyed or its geometry changes.
#ifndef ORVEX_BURST_CACHE_H
#define ORVEX_BURST_CACHE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "frame/frame_buffers.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/session.h"

namespace VXC {
class OpenCL;
}

namespace orvex_frame {

// What a session's buffers are made for: the frame's size and the output
// geometry, as one frame read them.
struct Geometry {
    int32_t width = 0;
    int32_t height = 0;
    unsigned int yuvWidth = 0;
    unsigned int yuvHeight = 0;
    unsigned int yuvStride = 0;
    bool operator==(const Geometry &other) const;
};

class BurstCache {
public:
    static BurstCache &Instance();

    // The switch alone; turning it off also takes a teardown, which the
    // caller asks the frame gate for.
    void SetEnabled(bool on) { enabled.store(on); }
    bool Enabled() const { return enabled.load(); }

    // The frame side, with the frame gate held.
    //
    // The session's RAW buffer, kept for a frame of `geometry` in format 10
    // (moved out; its output buffer stays for TakeOutput), or empty. The
    // session's buffers of another geometry go; everything goes when burst
    // mode is off or the context's record or object has changed.
    Session::RawBuffer TakeRaw(Session *session, const Geometry &geometry, bool packed10);
    // The session's kept output buffer (moved out), or empty.
    UniqueArr<uint8_t> TakeOutput(Session *session);
    // A buffer taken out that the frame cannot use after all: its imports
    // go, then the buffer.
    void Drop(UniqueArr<uint8_t> &yuv);
    // The kept runtime, when it serves this record and object and is still
    // the installed one; otherwise null, and what was kept for another
    // record or object is gone.
    VXC::OpenCL *RuntimeFor(const std::shared_ptr<nxa_algo_mem_allocator_t> &record, void *raw2x);
    // A burst frame's new runtime (null: its bring-up failed), kept from now
    // on for this record and object.
    void Adopt(VXC::OpenCL *cl, const std::shared_ptr<nxa_algo_mem_allocator_t> &record, void *raw2x);
    // Whether `cl` is the kept runtime.
    bool Owns(const VXC::OpenCL *cl);
    // Keeps a successful burst frame's buffers for its session, its queue
    // drained. False, with nothing taken, when burst mode is off, the frame
    // ran on another runtime than the kept one, or the context's record or
    // object is no longer the frame's.
    bool Keep(Session *session, const Geometry &geometry, VXC::OpenCL *cl,
              const std::shared_ptr<nxa_algo_mem_allocator_t> &record, void *raw2x, FrameBuffers &buffers);
    // Everything goes: the runtime drained and destroyed, then the buffers,
    // which stay unfreed when the drain failed.
    void TearDown();
    // Everything goes if it was kept for another record or object than the
    // context's.
    void TearDownIfContextChanged();

    // Any thread: a session being destroyed. The imports of its buffers go,
    // then the buffers, with the runtime up or gone. Needs no frame gate: a
    // frame of another session may run.
    void ForgetSession(Session *session);

    BurstCache(const BurstCache &) = delete;
    BurstCache &operator=(const BurstCache &) = delete;

private:
    struct Kept {
        Geometry geometry;
        FrameBuffers buffers;
    };

    BurstCache();
    ~BurstCache();

    // With `mutex` held.
    bool ContextMatchesLocked() const;
    void TearDownLocked();
    VXC::OpenCL *InstalledRuntimeLocked() const;
    void ReleaseLocked(FrameBuffers &buffers, bool pruneParents);
    void PruneParentsLocked(VXC::OpenCL *cl);
    // The trace's count of kept buffers, after each change to them.
    void CountKeptLocked() const;

    std::atomic<bool> enabled{false};
    // Not recursive: host callbacks made under it never take it again, since
    // a teardown they ask for is left to the end of the call (frame gate).
    std::mutex mutex;
    VXC::OpenCL *runtime = nullptr;  // installed by a burst frame; GetOpenCL's, not owned
    std::shared_ptr<nxa_algo_mem_allocator_t> keptRecord;
    void *keptRaw2x = nullptr;
    std::map<Session *, Kept> sessions;
};

}  // namespace orvex_frame

#endif
