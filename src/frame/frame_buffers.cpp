/*
 * Gives up ownership of a frame's two buffers without running their deleters, so the memory stays
 * allocated.
 */
#include "frame/frame_buffers.h"

#include "log/orvex_log.h"

namespace orvex_frame {

void KeepForGood(FrameBuffers &buffers)
{
    // Logged before the releases, since release() leaves both pointers null.
    ORVEX_LOGE("GPU work of the frame may still run: buffers %p and %p are kept, not freed.",
               static_cast<void *>(buffers.raw.get()), static_cast<void *>(buffers.yuv.get()));
    (void)buffers.raw.release();
    (void)buffers.yuv.release();
}

}  // namespace orvex_frame
