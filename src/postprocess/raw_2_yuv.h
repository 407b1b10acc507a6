// Second frame stage: hands the unpacked RAW frame and a fresh output buffer
// to the host's raw2x object (described by a Raw2xParam), with the GPU
// runtime up around the call and the caches kept coherent, and copies the
// YUV image it writes into the host's output buffer.
#ifndef ORVEX_RAW_2_YUV_H
#define ORVEX_RAW_2_YUV_H

#include "orvex/host/frame_records.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/raw2x_param.h"
#include "orvex/host/session.h"

namespace orvex_frame {
class FrameRuntime;
struct FrameBuffers;
struct Geometry;
}  // namespace orvex_frame

class Raw2Yuv {
public:
    explicit Raw2Yuv(Session *session) : session(session) {}

    // ORVEX_OK, or ORVEX_FRAME_NO_HANDLE (no buffer handle; also no records
    // or no OrvexInit yet), ORVEX_FRAME_RAW2X_FAILED (cache maintenance or the
    // raw2x call failed, or there is no raw2x object), ORVEX_FRAME_COPY_REFUSED
    // (the copy was refused).
    int Process(camera::MetaFrame *frame, OrvexRunInfo *runInfo);
    // Everything but the buffer addresses; the caller zero-fills param.
    void InitRaw2xParamBase(camera::MetaFrame *frame, OrvexRunInfo *runInfo, Raw2xParam &param);
    void InitRaw2xParamIBuf(nxa_ibuf *rawBuf, nxa_ibuf *yuvBuf, Raw2xParam &param);
    // Flush both, call the raw2x object (the host's, not null), invalidate
    // the output; ORVEX_OK or ORVEX_FRAME_RAW2X_FAILED.
    int Raw2xProcess(void *raw2x, nxa_ibuf *rawBuf, nxa_ibuf *yuvBuf, Raw2xParam &param, int mountPosition);

private:
    // Ends the frame with `result` and returns it (see Process).
    int EndFrame(int result, orvex_frame::FrameRuntime &runtime, const orvex_frame::Geometry &geometry,
                 orvex_frame::FrameBuffers &buffers);

    Session *session;  // not owned
};

#endif
