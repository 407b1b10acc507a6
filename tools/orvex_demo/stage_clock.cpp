/*
 * Splits the time of each frame into stages by noting when certain log messages arrive. The
 * constructor makes the object the log sink; BeginFrame resets the marks, Sink passes each message
 * to OnMessage, which moves them, and EndFrame turns them into one row of milliseconds. TimedRaw2x
 * wraps the conversion object and adds its measured time through AddRaw2x, so its calls belong
 * between BeginFrame and EndFrame. One mutex guards the marks, errors and timing lines.
 */
#include "stage_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hilog/hilog_capture.h"
#include "utils/common/orvex_trace.h"

namespace orvex_demo {

namespace {

constexpr int kLevelError = 6;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The library's messages carry a "<file>, <function>, <line>, " prefix.
bool Says(const char *message, const char *text)
{
    return std::strstr(message, text) != nullptr;
}

// Adds a newline if the message lacks one; the length test keeps an empty message from being read
// before its start.
void Echo(const char *tag, const char *message)
{
    const size_t n = std::strlen(message);
    std::fprintf(stderr, "[%s] %s%s", tag, message, (n > 0 && message[n - 1] == '\n') ? "" : "\n");
}

void QuietSink(void *, int, int, unsigned int, const char *, const char *) {}

// "[ORVEX_TIME]===<label padded>=== cost: <ms> ms": the label and the value.
bool TimingLine(const char *message, std::string *label, double *ms)
{
    static const char kMark[] = "[ORVEX_TIME]===";
    const char *at = std::strstr(message, kMark);
    if (at == nullptr) {
        return false;
    }
    at += sizeof kMark - 1;
    const char *end = std::strstr(at, "=== cost: ");
    if (end == nullptr) {
        return false;
    }
    label->assign(at, static_cast<size_t>(end - at));
    // The padding is cut so that TimingLines can be asked for the bare label. For a label of
    // spaces alone, npos + 1 wraps to 0 and the whole text is erased.
    label->erase(label->find_last_not_of(' ') + 1);
    *ms = std::strtod(end + std::strlen("=== cost: "), nullptr);
    return true;
}

}  // namespace

void InstallQuietLog()
{
    HilogCaptureSetSink(&QuietSink, nullptr);
}

StageClock::StageClock(bool echoAll) : echoAll(echoAll)
{
    HilogCaptureSetSink(&StageClock::Sink, this);
}

// The sink holds a pointer to this object, so it is replaced before the members are destroyed.
StageClock::~StageClock()
{
    InstallQuietLog();
}

void StageClock::Sink(void *ctx, int, int level, unsigned int, const char *tag, const char *message)
{
    auto *self = static_cast<StageClock *>(ctx);
    self->OnMessage(level, message);
    if (self->echoAll) {
        Echo(tag, message);
    } else if (level >= kLevelError) {
        // OnMessage has already released the mutex here; it is not recursive, so holding it across
        // that call would deadlock.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->errors.push_back(std::string("[") + tag + "] " + message);
    }
}

void StageClock::OnMessage(int, const char *message)
{
    // Taken before the parsing and the wait for the lock, so that neither delays the recorded
    // moment.
    const Clock::time_point now = Clock::now();
    std::string label;
    double ms = 0.0;
    const bool timing = TimingLine(message, &label, &ms);
    std::lock_guard<std::mutex> lock(mutex);
    if (timing) {
        timingLines[label].push_back(ms);
        return;
    }
    if (Says(message, "come in opt----------------Raw10To16Opt")) {
        unpackBegin = now;
    } else if (Says(message, "pre process raw data successfully!.")) {
        unpackEnd = now;
    } else if (Says(message, "start to Process Raw2Yuv.")) {
        bringUpBegin = now;
    } else if (Says(message, "rgb2YuvParam metaCameraBuffer")) {
        bringUpEnd = now;
    } else if (Says(message, "Exit Raw2xProcess!")) {
        copyBegin = now;
    }
}

void StageClock::BeginFrame()
{
    std::lock_guard<std::mutex> lock(mutex);
    errors.clear();
    begin = Clock::now();
    // Every mark starts at the frame's begin, so a stage with none of its messages comes out as 0.
    // If a message repeats within a frame, its last arrival counts.
    unpackBegin = unpackEnd = bringUpBegin = bringUpEnd = copyBegin = begin;
    raw2x = Clock::duration::zero();
}

void StageClock::EndFrame()
{
    const Clock::time_point end = Clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<double> ms(kStageCount, 0.0);
    ms[kUnpack] = Ms(unpackEnd - unpackBegin);
    ms[kBringUp] = Ms(bringUpEnd - bringUpBegin);
    ms[kRaw2x] = Ms(raw2x);
    // Without its message copyBegin still equals begin, and the subtraction would charge the whole
    // frame to this stage.
    ms[kCopyTearDown] = copyBegin > begin ? Ms(end - copyBegin) : 0.0;
    ms[kTotal] = Ms(end - begin);
    // The remainder, so kTotal must be set first: 50 ms in total with stages of 5, 10, 20 and 8
    // leaves 7.
    ms[kOther] = ms[kTotal] - ms[kUnpack] - ms[kBringUp] - ms[kRaw2x] - ms[kCopyTearDown];
    frames.push_back(ms);
}

std::vector<std::string> StageClock::FrameErrors()
{
    std::lock_guard<std::mutex> lock(mutex);
    return errors;
}

void StageClock::AddRaw2x(Clock::duration d)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Adds up, so several conversions in one frame count together.
    raw2x += d;
}

std::vector<double> StageClock::TimingLines(const std::string &label)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Uses find because operator[] would insert an empty entry for an unknown label.
    auto it = timingLines.find(label);
    return it == timingLines.end() ? std::vector<double>() : it->second;
}

const char *StageClock::StageName(int stage)
{
    // The order must follow the Stage enum, and stage must lie below kStageCount.
    static const char *const names[kStageCount] = {"unpack",           "GPU bring-up",    "raw2x conversion",
                                                   "copy + tear-down", "everything else", "Session::Process"};
    return names[stage];
}

int32_t TimedRaw2x::Process(Raw2xParam *param, int32_t mountPosition)
{
    ORVEX_TRACE_SPAN("demo.raw2x");
    const Clock::time_point start = Clock::now();
    // The status is passed on unchanged and also kept for LastStatus. The time is read before
    // AddRaw2x waits for its lock.
    lastStatus = inner->Process(param, mountPosition);
    clock->AddRaw2x(Clock::now() - start);
    return lastStatus;
}

}  // namespace orvex_demo
