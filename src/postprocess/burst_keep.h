// The frame path's hold on the GPU runtime and the frame buffers.
//
// Frames run one at a time across the process (FrameMutex). Each brings the
// process-wide runtime up and tears it down again, and allocates and frees
// its two buffers, unless burst mode is on: then the runtime stays up
// between frames while the context's allocator record and raw2x object stay
// the same, and each session keeps its RAW and output buffers while its
// geometry stays the same. Whatever is kept goes (the runtime drained first,
// the imports of a buffer before the buffer) when burst mode is turned off,
// at OrvexDestroy, when OrvexInit replaces the record or the object, when
// the session is destroyed, after a failed frame, and at unload.
#ifndef ORVEX_BURST_KEEP_H
#define ORVEX_BURST_KEEP_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "orvex/host/frame_records.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"
#include "utils/common/scoped_flag.h"

namespace VXC {
class OpenCL;
}

namespace orvex_burst {

// Serialises frames across the process.
std::mutex &FrameMutex();

// Marks the calling thread as running a frame: a teardown it asks for from
// inside the frame (from a host callback) is left to the frame's end, and so
// is one asked for on another thread while the frame runs.
class FrameScope {
public:
    FrameScope();
    ~FrameScope();

private:
    ScopedFlag inFrame;
};

// What decides a session's buffers: the frame's size and the output's.
struct Geometry {
    int32_t width = 0;
    int32_t height = 0;
    unsigned int yuvWidth = 0;
    unsigned int yuvHeight = 0;
    unsigned int yuvStride = 0;
    bool operator==(const Geometry &other) const;
};

class BurstKeep {
public:
    static BurstKeep &Instance();

    // The process-wide switch; off by default. Turning it off tears down what
    // is kept.
    void SetEnabled(bool on);
    bool Enabled() const { return enabled.load(); }
    // Tears down everything kept (OrvexDestroy).
    void TearDown();
    // After OrvexInit: what was kept for another record or object goes.
    void ContextChanged();
    // A session being destroyed: the imports of its buffers, then the
    // buffers. Safe on any thread, with the runtime up or gone.
    void ForgetSession(Session *session);

    // The frame side, with FrameMutex held.
    //
    // Before pre-processing: drops what no longer fits the frame and hands
    // the session's kept RAW buffer back to its working-buffer holder.
    void BeforeFrame(Session *session, const camera::MetaFrame *frame);
    // Tears everything down (a failed frame).
    void FrameFailed();

    // One frame's runtime, for the RAW-to-YUV stage. Declared after the
    // frame's buffer holders, so it ends before they free anything.
    class Frame {
    public:
        Frame(Session *session, Session::RawBuffer &raw, UniqueArr<uint8_t> &yuv);
        // Ends the frame: a frame that did not report success tears
        // everything down.
        ~Frame();
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;

        // Brings the runtime up for the raw2x object with this record (the
        // object reaches it through GetOpenCL), or keeps the one kept for
        // them. A failed bring-up is logged and does not fail the frame.
        void BringUp(std::shared_ptr<nxa_algo_mem_allocator_t> record, void *raw2x);
        // The output buffer kept for the session (moved out), or empty.
        UniqueArr<uint8_t> KeptOutput();
        // The frame succeeded with this geometry.
        void Succeeded(const Geometry &geometry);

    private:
        friend class BurstKeep;
        BurstKeep &keep;
        Session *session;
        Session::RawBuffer &raw;
        UniqueArr<uint8_t> &yuv;
        std::shared_ptr<nxa_algo_mem_allocator_t> record;
        void *raw2x = nullptr;
        bool burst = false;
        bool broughtUp = false;
        bool succeeded = false;
        Geometry geometry;
    };

    BurstKeep(const BurstKeep &) = delete;
    BurstKeep &operator=(const BurstKeep &) = delete;

private:
    struct Kept {
        Geometry geometry;
        Session::RawBuffer raw{nullptr, FreeAlign};
        UniqueArr<uint8_t> yuv{nullptr, FreeAlign};
    };

    BurstKeep();
    ~BurstKeep();

    bool ContextMatches() const;
    // With `mutex` held.
    void TearDownLocked();
    void ReleaseKeptLocked(Kept &kept, bool pruneParents = true);
    void KeepParentsLocked(VXC::OpenCL *cl);
    bool KeepFrame(Frame &frame, VXC::OpenCL *cl);

    std::atomic<bool> enabled{false};
    // A teardown asked for inside a frame, done at its end.
    std::atomic<bool> pending{false};
    // The runtime, its record and object, and the sessions' buffers.
    // Recursive because the host's free callback runs while it is held, and
    // a host that turns burst mode off from there must not hang the process.
    std::recursive_mutex mutex;
    VXC::OpenCL *runtime = nullptr;  // installed by a burst frame; not owned (GetOpenCL's)
    std::shared_ptr<nxa_algo_mem_allocator_t> keptRecord;
    void *keptRaw2x = nullptr;
    std::map<Session *, Kept> sessions;
};

}  // namespace orvex_burst

#endif
