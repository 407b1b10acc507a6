// Reference wrapped raw2x algorithm, the kind of object a host drives through
// Raw2xClient: entry 2 starts it, 3 stops it, 4 converts RAW to YUV (the CPU
// reference conversion of raw2x_settings.h) and 6 converts interleaved RGB to
// YUV. Its start can be held back or made to fail, and every entry call is
// counted, so tests can watch what the client did and on which thread.
//
// Entry 6 reads inStreamInfo as 8-bit R, G, B triplets (`stride` bytes per
// row, format kWrappedFormatRgb888) and writes outStreamInfo in the layout of
// format 513: Y = 16 + 219 Y' with Y' = 0.299 R' + 0.587 G' + 0.114 B' per
// pixel (R' = R / 255, ...), Cb = 128 + 224 (B' - Y') / 1.772 and
// Cr = 128 + 224 (R' - Y') / 1.402 from the mean R', G', B' of each 2x2
// block, every sample rounded to nearest.
#ifndef ORVEX_HOST_WRAPPED_RAW2X_H
#define ORVEX_HOST_WRAPPED_RAW2X_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host_raw2x/cpu_raw2x.h"
#include "orvex/host/raw2x_client.h"
#include "orvex/host/raw2x_param.h"

namespace orvex_host {

// Interleaved 8-bit RGB, the input format of entry 6 (this host's own code).
constexpr int32_t kWrappedFormatRgb888 = 0x300;

class WrappedRaw2x : public Raw2xAlgorithm {
public:
    explicit WrappedRaw2x(const Raw2xSettings &settings = Raw2xSettings(), unsigned threads = 0);
    // Entry 4 hands the record to `converter`'s entry 2 (not owned), for
    // instance the OpenCL reference object, instead of the CPU one.
    explicit WrappedRaw2x(Raw2xObject *converter);
    ~WrappedRaw2x() override;

    int32_t Start(int32_t *mountPosition) override;
    void Stop() override;
    int32_t Raw2Yuv(Raw2xParam *param) override;
    int32_t Rgb2Yuv(Raw2xParam *param) override;

    // From now on entry 2 returns `result` (0: success).
    void SetStartResult(int32_t result);
    // Entry 2 waits until ReleaseStart (a slow start).
    void HoldStart();
    void ReleaseStart();
    // Waits until entry 2 is waiting in a held start; false if it never got
    // there within a generous bound (a safety net against hangs).
    bool WaitUntilStartHeld();

    struct Calls {
        int start = 0;
        int stop = 0;
        int raw2yuv = 0;
        int rgb2yuv = 0;
    };
    Calls CallCount() const;
    bool Running() const;                      // started and not stopped since
    std::vector<int32_t> StartMounts() const;  // mount position of each start call
    std::thread::id StartThread() const;       // thread of the last start call

private:
    CpuRaw2x cpu;
    Raw2xObject *delegate;
    mutable std::mutex mutex;
    std::condition_variable cv;
    int32_t startResult = 0;
    bool hold = false;
    bool held = false;
    bool running = false;
    Calls calls;
    std::vector<int32_t> mounts;
    std::thread::id startThread;
};

}  // namespace orvex_host

#endif
