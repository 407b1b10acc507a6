// Per-stage timing of Session::Process, read from the moments the library
// logs its stage messages (received through the system-log stand-in) and
// from the raw2x object's own call.
#ifndef ORVEX_DEMO_STAGE_CLOCK_H
#define ORVEX_DEMO_STAGE_CLOCK_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "orvex/host/raw2x_param.h"

namespace orvex_demo {

using Clock = std::chrono::steady_clock;

enum Stage { kUnpack, kBringUp, kRaw2x, kCopyTearDown, kOther, kTotal, kStageCount };

class StageClock {
public:
    // Installs itself as the log sink; `echoAll` prints every message,
    // otherwise the errors of each frame are kept for FrameErrors().
    explicit StageClock(bool echoAll);
    ~StageClock();
    StageClock(const StageClock &) = delete;
    StageClock &operator=(const StageClock &) = delete;

    void BeginFrame();
    void EndFrame();
    void AddRaw2x(Clock::duration d);
    // The library's error messages since BeginFrame.
    std::vector<std::string> FrameErrors();

    // Milliseconds of each stage for every finished frame.
    const std::vector<std::vector<double>> &Frames() const { return frames; }
    // The milliseconds of every "[ORVEX_TIME]" line the library logged with
    // this label, in order.
    std::vector<double> TimingLines(const std::string &label);
    static const char *StageName(int stage);

private:
    static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message);
    void OnMessage(int level, const char *message);

    bool echoAll;
    std::mutex mutex;
    Clock::time_point begin, unpackBegin, unpackEnd, bringUpBegin, bringUpEnd, copyBegin;
    Clock::duration raw2x{};
    std::vector<std::vector<double>> frames;
    std::vector<std::string> errors;
    std::map<std::string, std::vector<double>> timingLines;
};

// From now on the library's messages reach standard error no more (after a
// StageClock, or at exit); failures are reported by the demo itself.
void InstallQuietLog();

// Wraps the host's raw2x object and times its entry 2.
class TimedRaw2x : public Raw2xObject {
public:
    TimedRaw2x(Raw2xObject *inner, StageClock *clock) : inner(inner), clock(clock) {}
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override;
    int32_t LastStatus() const { return lastStatus; }

private:
    int32_t lastStatus = 0;
    Raw2xObject *inner;
    StageClock *clock;
};

}  // namespace orvex_demo

#endif
