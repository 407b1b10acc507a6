#include "orvex/host/session.h"

#include <chrono>
#include <memory>
#include <utility>

#include "core/frame_gate.h"
#include "core/session_mgr.h"
#include "frame/burst_cache.h"
#include "log/orvex_log.h"
#include "orvex/util/ostra_malloc.h"
#include "postprocess/raw_2_yuv.h"
#include "preprocess/pre_process_raw_data.h"
#include "utils/common/orvex_trace.h"

namespace {

constexpr int32_t kFormatPacked10 = 10;

long NowMilliseconds()
{
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<long>(us.count() / 1000);
}
}  // namespace

Session::Session(std::function<void(long &)> releaseFn) :
    releaseFn(std::move(releaseFn)), key(NowMilliseconds()), rawBuffer(nullptr, FreeAlign)
{}

Session::~Session()
{
    // The message's "%d" shows the low 32 bits of the millisecond key.
    ORVEX_LOGI("session %d notify ready remove", static_cast<int>(key));
    rawBuffer.reset();
    // What burst mode kept for this session: its imports, then its buffers.
    orvex_frame::BurstCache::Instance().ForgetSession(this);
    // A teardown a host callback asked for meanwhile, which had to wait
    // until the registry was free.
    orvex_frame::FrameGate::Instance().RunDeferred();
}

int Session::GetCameraId()
{
    return cameraId;
}

void Session::SetCameraId(int id)
{
    cameraId = id;
}

unsigned int Session::GetYuvWidth()
{
    return yuvWidth;
}

void Session::SetYuvWidth(unsigned int width)
{
    yuvWidth = width;
}

unsigned int Session::GetYuvHeight()
{
    return yuvHeight;
}

void Session::SetYuvHeight(unsigned int height)
{
    yuvHeight = height;
}

unsigned int Session::GetYuvStride()
{
    return yuvStride;
}

void Session::SetYuvStride(unsigned int stride)
{
    yuvStride = stride;
}

// The stages hand the RAW frame on through the session's working-buffer
// holder (rawBuffer); besides it only the two records pass between them.
//  1. PreProcessRawData takes the packed frame (run->rawData), the frame
//     record and, in burst mode, the RAW buffer kept for this session at this
//     geometry. For format 10 it leaves the unpacked 16-bit samples in the
//     holder (in the kept buffer if that has room) and the record rewritten
//     to describe them: format 6, stride = width. For FBD formats it leaves
//     the holder empty; other formats pass untouched. Its result is always
//     0: an unpack failure is logged and the frame goes on with what the
//     buffer holds.
//  2. Raw2Yuv takes the buffer out of the holder (empty on every return),
//     reads the rewritten record, points run->rawData and rawIbuf at the
//     unpacked buffer and gives the image in run->yuvData; its result is the
//     frame's. A frame that reaches it without a buffer fails there
//     (ORVEX_FRAME_NO_HANDLE). It brings the GPU runtime up for the raw2x
//     call, flushes, calls, invalidates, copies, and ends the frame: the
//     runtime torn down (or kept by burst mode), the buffers freed (or kept).
int Session::Process(void *metaFrame, void *runInfo)
{
    ORVEX_TRACE_SPAN("orvex.process");
    auto *frame = static_cast<camera::MetaFrame *>(metaFrame);
    auto *run = static_cast<OrvexRunInfo *>(runInfo);
    // Given back on another thread while this frame runs (Destory, then the
    // release thread), the session stays alive until the frame's end: it is
    // destroyed when `self` goes, on this thread, after the gate (declared
    // after it) has been let go.
    const std::shared_ptr<Session> self = SessionMgr::GetInstance()->Hold(this);
    const orvex_frame::FrameGate::Frame gate;
    orvex_frame::BurstCache &burst = orvex_frame::BurstCache::Instance();
    // Nothing to convert: refused before anything is allocated or called,
    // so the host never receives an image made of other memory.
    if (run != nullptr && run->rawData == nullptr) {
        ORVEX_LOGE("no raw data: the run record's rawData is null.");
        burst.TearDown();  // a failed frame ends a burst
        return ORVEX_FRAME_NO_HANDLE;
    }
    RawBuffer kept(nullptr, FreeAlign);
    if (frame != nullptr) {
        const orvex_frame::Geometry geometry{frame->width, frame->height, yuvWidth, yuvHeight, yuvStride};
        kept = burst.TakeRaw(this, geometry, frame->format == kFormatPacked10);
    }
    PreProcessRawData unpack(this, std::move(kept));
    (void)unpack.Process(frame, run);
    Raw2Yuv convert(this);
    return convert.Process(frame, run);
}

void Session::Destory()
{
    releaseFn(key);
}

long Session::GetKey()
{
    return key;
}

Session::RawBuffer *Session::GetMRawProcessOutParams()
{
    return &rawBuffer;
}
