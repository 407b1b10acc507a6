// One frame's GPU runtime: brought up before the raw2x call, drained after
// it, and at the frame's end torn down, or left up by burst mode with the
// frame's buffers. Every frame has one, burst mode or not.
#ifndef ORVEX_FRAME_RUNTIME_H
#define ORVEX_FRAME_RUNTIME_H

#include <memory>

#include "frame/burst_cache.h"
#include "frame/frame_buffers.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/session.h"

namespace orvex_frame {

class FrameRuntime {
public:
    explicit FrameRuntime(Session *session) : session(session) {}
    FrameRuntime(const FrameRuntime &) = delete;
    FrameRuntime &operator=(const FrameRuntime &) = delete;

    // Brings the runtime up with this record for the raw2x object, which
    // reaches it through GetOpenCL during the call (a CPU object needs
    // none), or takes the one burst mode kept for them. A failed bring-up
    // has been logged by InitOpencl and does not fail the frame.
    void BringUp(std::shared_ptr<nxa_algo_mem_allocator_t> record, void *raw2x);

    // Ends the frame; the caller frees what is left in `buffers` afterwards.
    // The queue is drained first: work the frame enqueued may still run (a
    // kernel whose flush or finish failed). A successful burst frame then
    // leaves the runtime up and `buffers` with burst mode, kept for this
    // geometry. Otherwise the runtime goes (a failed burst frame takes all
    // that burst mode kept with it), and `buffers` are kept for good, never
    // freed, when the queue could not be drained.
    void End(bool succeeded, const Geometry &geometry, FrameBuffers &buffers);

private:
    Session *session;  // not owned
    std::shared_ptr<nxa_algo_mem_allocator_t> record;
    void *raw2x = nullptr;
    bool broughtUp = false;
    bool burst = false;
};

}  // namespace orvex_frame

#endif
