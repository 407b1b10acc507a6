/*
 * A converter front end that counts and records its calls and can hold Start until released. Raw
 * input goes to a delegate, either the built-in CPU converter or one supplied by the caller, while
 * RGB input is converted here. One mutex guards the counters and start state, but conversions run
 * outside it, so they can overlap each other and a held Start. To observe a held Start, call
 * HoldStart, start from another thread, then use WaitUntilStartHeld and ReleaseStart.
 */
#include "host_raw2x/wrapped_raw2x.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvex_host {

namespace {

uint8_t Quantise(float v)
{
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, std::floor(v + 0.5f))));
}

// Tests run in the same order as in CheckRaw2xParam, with the geometry settled before any byte
// count is formed.
int32_t CheckRgbParam(const Raw2xParam *param)
{
    if (param == nullptr) {
        return kRaw2xBadParam;
    }
    const Raw2xStreamInfo &in = param->inStreamInfo;
    const Raw2xStreamInfo &out = param->outStreamInfo;
    if (in.formatCode != kWrappedFormatRgb888 || out.formatCode != kRaw2xFormatYuv420Sp) {
        return kRaw2xBadFormat;
    }
    // The RGB stride is in bytes, so a row needs three times the width; 64-bit arithmetic keeps
    // that product from overflowing.
    if (in.width != out.width || in.height != out.height || in.width <= 0 || in.height <= 0 || in.width % 2 != 0 ||
        in.height % 2 != 0 || static_cast<int64_t>(in.stride) < 3 * static_cast<int64_t>(in.width) ||
        out.stride < out.width) {
        return kRaw2xBadGeometry;
    }
    // Requires the full stride for the last row too, unlike the output's size rule.
    const uint64_t inNeeded = static_cast<uint64_t>(in.stride) * static_cast<uint64_t>(in.height);
    if (in.size < inNeeded || out.size < Yuv420SpBytesNeeded(out.width, out.height, out.stride)) {
        return kRaw2xShortBuffer;
    }
    if (in.virtAddr == nullptr || out.virtAddr == nullptr) {
        return kRaw2xNoBuffer;
    }
    return kRaw2xOk;
}

}  // namespace

WrappedRaw2x::WrappedRaw2x(const Raw2xSettings &settings, unsigned threads) : cpu(settings, threads), delegate(&cpu) {}

// The given converter is not deleted here, so it must outlive its use. Null falls back to the
// built-in one, which then runs with default settings and one thread.
WrappedRaw2x::WrappedRaw2x(Raw2xObject *converter) : cpu(Raw2xSettings(), 1), delegate(converter)
{
    if (delegate == nullptr) {
        delegate = &cpu;
    }
}

WrappedRaw2x::~WrappedRaw2x() = default;

int32_t WrappedRaw2x::Start(int32_t *mountPosition)
{
    std::unique_lock<std::mutex> lock(mutex);
    ++calls.start;
    // A null mount position is logged as -1.
    mounts.push_back(mountPosition != nullptr ? *mountPosition : -1);
    startThread = std::this_thread::get_id();
    // Announces the hold before waiting, which is what wakes WaitUntilStartHeld. The wait gives up
    // the mutex, so other methods keep working, and it returns at once when no hold is set.
    held = hold;
    cv.notify_all();
    cv.wait(lock, [this] { return !hold; });
    held = false;
    // A failed start leaves an earlier successful one running. The result is read after the wait,
    // so SetStartResult still takes effect during a hold.
    running = running || startResult == 0;
    return startResult;
}

// Does not release a held Start, which may set running again once it is let go.
void WrappedRaw2x::Stop()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++calls.stop;
    running = false;
}

int32_t WrappedRaw2x::Raw2Yuv(Raw2xParam *param)
{
    {
        // The lock covers only the count, so a long conversion does not block the other methods.
        std::lock_guard<std::mutex> lock(mutex);
        ++calls.raw2yuv;
    }
    // A null record is still passed on, with mount position 0, and the delegate decides the
    // status.
    return delegate->Process(param, param != nullptr ? param->mountPosition : 0);
}

int32_t WrappedRaw2x::Rgb2Yuv(Raw2xParam *param)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls.rgb2yuv;
    }
    const int32_t status = CheckRgbParam(param);
    if (status != kRaw2xOk) {
        return status;
    }
    const Raw2xStreamInfo &in = param->inStreamInfo;
    const Raw2xStreamInfo &out = param->outStreamInfo;
    const auto *rgb = static_cast<const uint8_t *>(in.virtAddr);
    auto *luma = static_cast<uint8_t *>(out.virtAddr);
    uint8_t *chroma = luma + static_cast<size_t>(out.stride) * static_cast<size_t>(out.height);
    // Reads one channel scaled to 0..1, red at c = 0. The values are used as they come, without
    // the gamma step of the raw path.
    auto at = [&](int x, int y, int c) {
        return static_cast<float>(rgb[static_cast<size_t>(y) * static_cast<size_t>(in.stride) +
                                      3 * static_cast<size_t>(x) + static_cast<size_t>(c)]) /
               255.0f;
    };
    auto lumaOf = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
    for (int y = 0; y < out.height; ++y) {
        uint8_t *row = luma + static_cast<size_t>(y) * static_cast<size_t>(out.stride);
        for (int x = 0; x < out.width; ++x) {
            row[x] = Quantise(16.0f + 219.0f * lumaOf(at(x, y, 0), at(x, y, 1), at(x, y, 2)));
        }
    }
    for (int by = 0; by < out.height / 2; ++by) {
        uint8_t *row = chroma + static_cast<size_t>(by) * static_cast<size_t>(out.stride);
        for (int bx = 0; bx < out.width / 2; ++bx) {
            float mean[3];
            for (int c = 0; c < 3; ++c) {
                const int x = 2 * bx, y = 2 * by;
                // Averages the block's four pixels per channel; even sizes guarantee that x + 1
                // and y + 1 exist.
                mean[c] = (at(x, y, c) + at(x + 1, y, c) + at(x, y + 1, c) + at(x + 1, y + 1, c)) * 0.25f;
            }
            const float yy = lumaOf(mean[0], mean[1], mean[2]);
            // Blue difference first, then red. For grey both differences are about 0, so both
            // bytes are 128.
            row[2 * bx] = Quantise(128.0f + 224.0f * (mean[2] - yy) / 1.772f);
            row[2 * bx + 1] = Quantise(128.0f + 224.0f * (mean[0] - yy) / 1.402f);
        }
    }
    return kRaw2xOk;
}

void WrappedRaw2x::SetStartResult(int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex);
    startResult = result;
}

// Affects a Start that has not yet passed its wait; set this before starting the other thread.
void WrappedRaw2x::HoldStart()
{
    std::lock_guard<std::mutex> lock(mutex);
    hold = true;
}

void WrappedRaw2x::ReleaseStart()
{
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    cv.notify_all();
}

bool WrappedRaw2x::WaitUntilStartHeld()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Returns false if no Start is held within 60 seconds. The predicate also covers a Start that
    // was held before this call.
    return cv.wait_for(lock, std::chrono::seconds(60), [this] { return held; });
}

WrappedRaw2x::Calls WrappedRaw2x::CallCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

bool WrappedRaw2x::Running() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}

std::vector<int32_t> WrappedRaw2x::StartMounts() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return mounts;
}

std::thread::id WrappedRaw2x::StartThread() const
{
    // Before the first Start this is the default id, which matches no running thread.
    std::lock_guard<std::mutex> lock(mutex);
    return startThread;
}

}  // namespace orvex_host
