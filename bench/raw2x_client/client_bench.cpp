// Raw2xClient::Process on an algorithm that does nothing, beside calling the
// algorithm's entry directly in the same run: the difference is what the
// client adds per command (the wait for the client's tasks, the timing and
// its two debug lines). Log output goes to a sink that drops it, so the
// figures show the library's work rather than the terminal's.
#include <benchmark/benchmark.h>

#include "hilog/hilog_capture.h"
#include "orvex/host/raw2x_client.h"

namespace {

void DropLog(void *, int, int, unsigned int, const char *, const char *) {}

class NoOp : public Raw2xAlgorithm {
public:
    int32_t Start(int32_t *) override { return 0; }
    void Stop() override {}
    int32_t Raw2Yuv(Raw2xParam *param) override
    {
        benchmark::DoNotOptimize(param);
        return 0;
    }
    int32_t Rgb2Yuv(Raw2xParam *param) override
    {
        benchmark::DoNotOptimize(param);
        return 0;
    }
};

void BM_EntryDirect(benchmark::State &state)
{
    NoOp noOp;
    Raw2xAlgorithm *algo = &noOp;
    benchmark::DoNotOptimize(algo);
    Raw2xParam param{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(algo->Raw2Yuv(&param));
    }
}
BENCHMARK(BM_EntryDirect);

void BM_ClientProcess(benchmark::State &state)
{
    HilogCaptureSetSink(DropLog, nullptr);
    NoOp noOp;
    Raw2xParam param{};
    {
        Raw2xClient client(&noOp);
        client.Start(Raw2xStartParams{0}, false);
        for (auto _ : state) {
            benchmark::DoNotOptimize(client.Process(param, Raw2yuvCommand));
        }
    }
    HilogCaptureSetSink(nullptr, nullptr);
}
BENCHMARK(BM_ClientProcess);

}  // namespace
