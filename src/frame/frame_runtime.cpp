#include "frame/frame_runtime.h"

#include <string>
#include <utility>

#include "device_paths.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/opencl_interface.h"
#include "utils/common/orvex_trace.h"

namespace orvex_frame {

void FrameRuntime::BringUp(std::shared_ptr<nxa_algo_mem_allocator_t> frameRecord, void *frameRaw2x)
{
    ORVEX_TRACE_SPAN("orvex.bringup");
    record = std::move(frameRecord);
    raw2x = frameRaw2x;
    broughtUp = true;
    BurstCache &cache = BurstCache::Instance();
    burst = cache.Enabled();
    if (!burst) {
        cache.TearDown();  // what an earlier burst left over goes first
    } else if (cache.RuntimeFor(record, raw2x) != nullptr) {
        return;
    }
    const std::string dir = VXC::ClAssetDir();
    const bool up = InitOpencl(record.get(), dir + "orvexV3.bin", dir + "orvex_opencl_optimized.conf");
    if (burst) {
        cache.Adopt(up ? GetOpenCL() : nullptr, record, raw2x);
    }
}

void FrameRuntime::End(bool succeeded, const Geometry &geometry, FrameBuffers &buffers)
{
    BurstCache &cache = BurstCache::Instance();
    if (!broughtUp) {
        ORVEX_TRACE_SPAN("orvex.teardown");
        // Refused before the bring-up: nothing of this frame ran on a
        // runtime, but a failed frame still ends a burst.
        cache.TearDown();
        return;
    }
    VXC::OpenCL *cl = GetOpenCL();
    bool drained = true;
    {
        ORVEX_TRACE_SPAN("orvex.drain");
        drained = cl == nullptr || cl->Drain();
    }
    if (succeeded && drained && burst) {
        ORVEX_TRACE_SPAN("orvex.burst.keep");
        if (cache.Keep(session, geometry, cl, record, raw2x, buffers)) {
            return;
        }
    }
    ORVEX_TRACE_SPAN("orvex.teardown");
    if (!cache.Owns(cl)) {
        DestroyOpencl();  // this frame's own
    }
    // A kept runtime (this frame's, in burst mode) goes here, with the rest.
    cache.TearDown();
    if (!drained) {
        KeepForGood(buffers);
    }
}

}  // namespace orvex_frame
