#include "postprocess/raw_2_yuv.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "core/context_ai.h"
#include "frame/burst_cache.h"
#include "frame/frame_buffers.h"
#include "frame/frame_runtime.h"
#include "log/orvex_log.h"
#include "orvex/host/orvex_results.h"
#include "orvex/util/nxguardc.h"
#include "orvex/util/ostra_malloc.h"
#include "postprocess/image_copy.h"
#include "utils/common/buffer_registry.h"
#include "utils/common/orvex_trace.h"

// The frame pipeline's failure text: what failed, in which function, where.
#define RAW2YUV_FAILED(what, code) \
    ORVEX_LOGE("ERROR: %s failed in %s line %d,error code:%d !\n", what, __func__, __LINE__, code)

namespace {

// Entry 2 of the host's raw2x object: the object, the record, the mount position.
using Raw2xEntry = int32_t (*)(void *object, Raw2xParam *param, int32_t mountPosition);

int32_t CallRaw2x(void *object, Raw2xParam *param, int32_t mountPosition)
{
    Raw2xEntry const *table = *static_cast<Raw2xEntry *const *>(object);
    return table[2](object, param, mountPosition);
}

uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Room for the luma plane and the half-height chroma plane, and never less
// than the size announced to the raw2x object, which may write up to that
// (a stride above the rounded width would otherwise run past the buffer).
// Computed without wrapping; a size past the int range counts as no size,
// and so does an image without pixels.
int OutputBufferSize(unsigned int width, unsigned int height, const Raw2xStreamInfo &out)
{
    const uint64_t layout = RoundUp(width, 128) * (RoundUp(height, 16) + RoundUp(height / 2, 16));
    const uint64_t announced = static_cast<uint64_t>(static_cast<uint32_t>(out.stride)) * height * 3 / 2;
    const uint64_t bytes = layout == 0 ? 0 : std::max(layout, announced);
    return bytes > static_cast<uint64_t>(INT_MAX) ? -1 : static_cast<int>(bytes);
}

// In burst mode the output buffer of the session's previous frame, which had
// this geometry; it is checked for room all the same (the host may change the
// geometry on another thread). Otherwise a new one.
UniqueArr<uint8_t> TakeOutputBuffer(Session *session, const Raw2xStreamInfo &out)
{
    const int bytes = OutputBufferSize(static_cast<uint32_t>(out.width), static_cast<uint32_t>(out.height), out);
    orvex_frame::BurstCache &burst = orvex_frame::BurstCache::Instance();
    UniqueArr<uint8_t> yuv = burst.TakeOutput(session);
    if (yuv != nullptr && !orvex_registry::HasRoom(yuv.get(), bytes)) {
        burst.Drop(yuv);
    }
    if (yuv == nullptr) {
        yuv = MakeUniqueArr<uint8_t>(bytes);
    }
    return yuv;
}

// The run record names the RAW buffer the raw2x object reads: its address
// and its handle, null when it has none.
nxa_ibuf *NameRawBuffer(OrvexRunInfo *runInfo, uint16_t *raw)
{
    runInfo->rawData = raw;
    nxa_ibuf *handle = getIBufByAddr(raw);
    runInfo->rawIbuf = handle;
    return handle;
}

// What the host receives: width x height x 3 / 2 bytes, the product of the
// two taken as signed 32-bit values, the count truncated to 32 bits.
size_t ImageBytes(unsigned int width, unsigned int height)
{
    const int64_t pixels = static_cast<int64_t>(static_cast<int32_t>(width)) * static_cast<int32_t>(height);
    return static_cast<size_t>(static_cast<int32_t>(pixels * 3 / 2));
}

}  // namespace

// Takes the unpacked RAW frame out of the session's holder and the frame
// record as the pre-processing rewrote it; gives the image in the run
// record's yuvData and the frame's result. Every way out goes through
// EndFrame.
int Raw2Yuv::Process(camera::MetaFrame *frame, OrvexRunInfo *runInfo)
{
    ORVEX_LOGD("start to Process Raw2Yuv.");
    // Taken over first, so the session's holder is empty on every return.
    orvex_frame::FrameBuffers buffers;
    buffers.raw = std::move(*session->GetMRawProcessOutParams());
    orvex_frame::FrameRuntime runtime(session);
    orvex_frame::Geometry geometry;
    // Refusals of what the host contract excludes, before anything is
    // allocated or called: without records or an allocator record there is
    // no RAW buffer to convert; without a raw2x object nothing converts it.
    if (frame == nullptr || runInfo == nullptr) {
        ORVEX_LOGE("no frame record or no run record.");
        return EndFrame(ORVEX_FRAME_NO_HANDLE, runtime, geometry, buffers);
    }
    // Taken once through the atomic readers: the record stays alive for the
    // whole frame even if OrvexInit replaces the context's copy meanwhile,
    // and the object checked here is the one Raw2xProcess is given.
    ContextAI *context = ContextAI::GetInstance()->GetContext();
    std::shared_ptr<nxa_algo_mem_allocator_t> allocator = context->Allocator();
    void *const raw2x = context->Raw2x();
    if (!allocator) {
        ORVEX_LOGE("no allocator record: call OrvexInit before Process.");
        return EndFrame(ORVEX_FRAME_NO_HANDLE, runtime, geometry, buffers);
    }
    if (raw2x == nullptr) {
        ORVEX_LOGE("no raw2x object: OrvexInit was given none.");
        return EndFrame(ORVEX_FRAME_RAW2X_FAILED, runtime, geometry, buffers);
    }
    // For the raw2x object, not for this stage.
    runtime.BringUp(std::move(allocator), raw2x);

    Raw2xParam param;
    std::memset(&param, 0, sizeof(param));
    InitRaw2xParamBase(frame, runInfo, param);
    // The geometry is read once, here: what the record announces is what the
    // output buffer is made for, copied from and kept under, even if the
    // host changes the session's geometry while the raw2x object runs.
    const Raw2xStreamInfo &out = param.outStreamInfo;
    geometry = orvex_frame::Geometry{frame->width, frame->height, static_cast<uint32_t>(out.width),
                                     static_cast<uint32_t>(out.height), static_cast<uint32_t>(out.stride)};
    nxa_ibuf *rawBuf = NameRawBuffer(runInfo, buffers.raw.get());
    if (rawBuf == nullptr) {
        return EndFrame(ORVEX_FRAME_NO_HANDLE, runtime, geometry, buffers);
    }
    buffers.yuv = TakeOutputBuffer(session, out);
    nxa_ibuf *yuvBuf = getIBufByAddr(buffers.yuv.get());
    if (yuvBuf == nullptr) {
        return EndFrame(ORVEX_FRAME_NO_HANDLE, runtime, geometry, buffers);
    }
    InitRaw2xParamIBuf(rawBuf, yuvBuf, param);
    ORVEX_TRACE_COUNT("orvex.frame.bytes",
                      static_cast<int64_t>(param.inStreamInfo.size) + static_cast<int64_t>(param.outStreamInfo.size));
    const int status = Raw2xProcess(raw2x, rawBuf, yuvBuf, param, frame->mountPosition);
    if (status != ORVEX_OK) {
        RAW2YUV_FAILED("raw2yuv error", status);
        return EndFrame(ORVEX_FRAME_RAW2X_FAILED, runtime, geometry, buffers);
    }
    const errno_t copied =
        orvex_copy::CopyImage(runInfo->yuvData, buffers.yuv.get(), ImageBytes(geometry.yuvWidth, geometry.yuvHeight));
    if (copied != ERR_OK) {
        ORVEX_LOGE("guardc function failed, err = %d\n", copied);
        return EndFrame(ORVEX_FRAME_COPY_REFUSED, runtime, geometry, buffers);
    }
    return EndFrame(ORVEX_OK, runtime, geometry, buffers);
}

// The frame's end, in this order: the runtime drained, then torn down or
// left up by burst mode (with the buffers it keeps); then what is left of
// the buffers goes back to the host, the output first.
int Raw2Yuv::EndFrame(int result, orvex_frame::FrameRuntime &runtime, const orvex_frame::Geometry &geometry,
                      orvex_frame::FrameBuffers &buffers)
{
    ORVEX_TRACE_SPAN("orvex.end");
    runtime.End(result == ORVEX_OK, geometry, buffers);
    buffers.yuv.reset();
    buffers.raw.reset();
    return result;
}

void Raw2Yuv::InitRaw2xParamBase(camera::MetaFrame *frame, OrvexRunInfo *runInfo, Raw2xParam &param)
{
    param.constant256 = 3;
    param.constant260 = 1;
    param.constant352 = 2;
    param.metaCameraBuffer = runInfo->metaCameraBuffer;
    param.mountPosition = frame->mountPosition;
    ORVEX_LOGI("rgb2YuvParam metaCameraBuffer : %p", param.metaCameraBuffer);

    Raw2xStreamInfo &in = param.inStreamInfo;
    in.width = frame->width;
    in.height = frame->height;
    in.stride = frame->stride;
    in.formatCode = kRaw2xFormatRaw16;
    in.size = static_cast<uint32_t>(in.height) * static_cast<uint32_t>(in.stride) * 2u;
    ORVEX_LOGI("inStreamInfo width:%d, height: %d, stride = %d, size: %d", in.width, in.height, in.stride,
               static_cast<int>(in.size));

    Raw2xStreamInfo &out = param.outStreamInfo;
    out.width = static_cast<int32_t>(session->GetYuvWidth());
    out.height = static_cast<int32_t>(session->GetYuvHeight());
    out.stride = static_cast<int32_t>(session->GetYuvStride());
    out.formatCode = kRaw2xFormatYuv420Sp;
    out.size = static_cast<uint32_t>(out.stride) * static_cast<uint32_t>(out.height) * 3u / 2u;
    ORVEX_LOGI("outStreamInfo width: %d, height: %d, stride = %d, size: %d", out.width, out.height, out.stride,
               static_cast<int>(out.size));
}

void Raw2Yuv::InitRaw2xParamIBuf(nxa_ibuf *rawBuf, nxa_ibuf *yuvBuf, Raw2xParam &param)
{
    param.inStreamInfo.iova = rawBuf->getIova(rawBuf);
    param.inStreamInfo.virtAddr = rawBuf->getAddr(rawBuf);
    ORVEX_LOGD("rgb2YuvParam input addr: iova = %u, virtual = %p, ibuf = %p", param.inStreamInfo.iova,
               param.inStreamInfo.virtAddr, static_cast<void *>(rawBuf));
    param.outStreamInfo.iova = yuvBuf->getIova(yuvBuf);
    param.outStreamInfo.virtAddr = yuvBuf->getAddr(yuvBuf);
    ORVEX_LOGD("rgb2YuvParam output addr: iova = %d, virtual = %p, ibuf = %p",
               static_cast<int>(param.outStreamInfo.iova), param.outStreamInfo.virtAddr, static_cast<void *>(yuvBuf));
}

int Raw2Yuv::Raw2xProcess(void *raw2x, nxa_ibuf *rawBuf, nxa_ibuf *yuvBuf, Raw2xParam &param, int mountPosition)
{
    if (!ORVEX_TRACED("orvex.flush.raw", rawBuf->flushCache(rawBuf))) {
        RAW2YUV_FAILED("iBufRaw flushCache error", 0);
        return ORVEX_FRAME_RAW2X_FAILED;
    }
    if (!ORVEX_TRACED("orvex.flush.yuv", yuvBuf->flushCache(yuvBuf))) {
        RAW2YUV_FAILED("iBufYuv flushCache error", 0);
        return ORVEX_FRAME_RAW2X_FAILED;
    }
    const int32_t result = ORVEX_TRACED("orvex.raw2x", CallRaw2x(raw2x, &param, mountPosition));
    if (result != 0) {
        RAW2YUV_FAILED("raw2yuv error", result);
        return ORVEX_FRAME_RAW2X_FAILED;
    }
    ORVEX_LOGI("raw2xClient->Process ends!");
    if (!ORVEX_TRACED("orvex.invalidate.yuv", yuvBuf->invalidateCache(yuvBuf))) {
        RAW2YUV_FAILED("imageOutYuv invalidateCache error", 0);
        return ORVEX_FRAME_RAW2X_FAILED;
    }
    ORVEX_LOGI("Exit %s!", "Raw2xProcess");
    return ORVEX_OK;
}
