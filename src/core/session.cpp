#include "orvex/host/session.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "log/orvex_log.h"
#include "orvex/util/ostra_malloc.h"
#include "postprocess/burst_keep.h"
#include "postprocess/raw_2_yuv.h"
#include "preprocess/pre_process_raw_data.h"

namespace {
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
    // What burst mode kept for this session: its imports, then its buffers.
    orvex_burst::BurstKeep::Instance().ForgetSession(this);
    rawBuffer.reset();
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

int Session::Process(void *metaFrame, void *runInfo)
{
    auto *frame = static_cast<camera::MetaFrame *>(metaFrame);
    auto *run = static_cast<OrvexRunInfo *>(runInfo);
    // One frame at a time across the process: each frame brings the
    // process-wide GPU runtime up (or, in burst mode, uses the kept one), and
    // the raw2x object is shared by all sessions.
    std::lock_guard<std::mutex> frameLock(orvex_burst::FrameMutex());
    const orvex_burst::FrameScope inFrame;
    orvex_burst::BurstKeep &keep = orvex_burst::BurstKeep::Instance();
    // Nothing to convert: refused before anything is allocated or called,
    // so the host never receives an image made of other memory.
    if (run != nullptr && run->rawData == nullptr) {
        ORVEX_LOGE("no raw data: the run record's rawData is null.");
        keep.FrameFailed();
        return ORVEX_FRAME_NO_HANDLE;
    }
    // The stages hand the RAW frame on through this session's working-buffer
    // holder (rawBuffer); besides it only the two records pass between them.
    //  1. BeforeFrame gives the holder the RAW buffer burst mode kept for this
    //     session at this geometry; otherwise the holder stays empty.
    //  2. PreProcessRawData takes the packed frame (run->rawData) and the
    //     frame record. For format 10 it gives the unpacked 16-bit samples in
    //     the holder (in the held buffer if that has room) and the record
    //     rewritten to describe them: format 6, stride = width. For FBD
    //     formats it gives an empty holder; other formats pass untouched. Its
    //     result is always 0: an unpack failure is logged and the frame goes
    //     on with what the buffer holds.
    //  3. Raw2Yuv takes the buffer out of the holder (empty on every return),
    //     reads the rewritten record, points run->rawData and rawIbuf at the
    //     unpacked buffer and gives the image in run->yuvData; its result is
    //     the frame's. A frame that reaches it without a buffer fails there
    //     (ORVEX_FRAME_NO_HANDLE).
    keep.BeforeFrame(this, frame);
    PreProcessRawData unpack(this);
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
