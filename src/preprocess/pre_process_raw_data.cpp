#include "preprocess/pre_process_raw_data.h"

#include <climits>
#include <utility>

#include "log/orvex_log.h"
#include "orvex/util/ostra_malloc.h"
#include "orvex/util/packed_raw.h"
#include "utils/common/buffer_registry.h"
#include "utils/common/orvex_trace.h"

namespace {

constexpr int32_t kFormatPacked10 = 10;
constexpr int32_t kFormatUnpacked16 = 6;

enum class FrameKind { kUntouched, kFbd, kPacked10 };

// A missing frame record is passed over like a format that is not converted.
FrameKind Classify(const camera::MetaFrame *frame)
{
    if (frame == nullptr) {
        return FrameKind::kUntouched;
    }
    switch (frame->format) {
        case 15:
        case 16:
        case 17:
            return FrameKind::kFbd;
        case kFormatPacked10:
            return FrameKind::kPacked10;
        default:
            return FrameKind::kUntouched;
    }
}

// Samples of the frame. A width or height below 1 means none (two negative
// ones must not make a positive product), and a product that does not fit
// 32 bits would wrap to a buffer smaller than the frame, so it counts as 0
// (no buffer) too.
int SampleCount(const camera::MetaFrame &frame)
{
    if (frame.width < 1 || frame.height < 1) {
        return 0;
    }
    const int64_t samples = static_cast<int64_t>(frame.width) * frame.height;
    return samples > INT_MAX ? 0 : static_cast<int>(samples);
}

}  // namespace

// The buffer kept from an earlier frame, or else the one the session's
// holder still owns (a stage driven on its own), is reused only when it is
// large enough for this frame; otherwise it is released and a new one made.
Session::RawBuffer PreProcessRawData::TakeWorkingBuffer(const camera::MetaFrame &frame)
{
    Session::RawBuffer held = std::move(*session->GetMRawProcessOutParams());
    Session::RawBuffer buffer = kept != nullptr ? std::move(kept) : std::move(held);
    held.reset();
    const int samples = SampleCount(frame);
    if (buffer != nullptr && !orvex_registry::HasRoom(buffer.get(), static_cast<int64_t>(samples) * 2)) {
        buffer.reset();
    }
    if (buffer == nullptr) {
        buffer = MakeUniqueArr<uint16_t>(samples);
    }
    return buffer;
}

void PreProcessRawData::Unpack(camera::MetaFrame *frame, const OrvexRunInfo *runInfo, Session::RawBuffer buffer)
{
    // Without a run record there is no source: the unpacker converts nothing.
    auto *src = runInfo != nullptr ? static_cast<unsigned short *>(runInfo->rawData) : nullptr;
    // Failures are logged by the unpacker; the frame goes on regardless.
    (void)Raw10To16Opt(src, buffer.get(), frame->width, frame->height, frame->stride, frame->format);
    *session->GetMRawProcessOutParams() = std::move(buffer);
    frame->stride = frame->width;
    frame->format = kFormatUnpacked16;
}

int PreProcessRawData::Process(camera::MetaFrame *frame, OrvexRunInfo *runInfo)
{
    ORVEX_TRACE_SPAN("orvex.preprocess");
    ORVEX_LOGI("start to pre process raw data.");
    const FrameKind kind = Classify(frame);
    if (kind != FrameKind::kUntouched) {
        Session::RawBuffer buffer = TakeWorkingBuffer(*frame);
        if (kind == FrameKind::kFbd) {
            ORVEX_LOGI("come in opt----------------isFbdFormat");
            buffer.reset();
        } else {
            ORVEX_LOGD("come in opt----------------Raw10To16Opt");
            Unpack(frame, runInfo, std::move(buffer));
        }
    }
    ORVEX_LOGI("pre process raw data successfully!.");
    return 0;
}
