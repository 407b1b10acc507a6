// The host's OpenCL raw2x object with a record of each call: the parameter
// record it was given, the host's buffers it names (while they are live),
// whether the GPU runtime was up during the call, and the object's own
// result; `forced`, when set, replaces a success, for a frame whose raw2x
// call fails after the kernel has run.
#ifndef ORVEX_TEST_RECORDING_RAW2X_H
#define ORVEX_TEST_RECORDING_RAW2X_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "host_raw2x/opencl_raw2x.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/raw2x_param.h"

namespace orvex_test {

class RecordingRaw2x : public Raw2xObject {
public:
    explicit RecordingRaw2x(const orvex_host::Raw2xSettings &settings = orvex_host::Raw2xSettings()) : inner(settings)
    {}
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override
    {
        const auto *bytes = reinterpret_cast<const uint8_t *>(param);
        params.emplace_back(bytes, bytes + sizeof(Raw2xParam));
        // The buffers as the host knows them while they are live.
        const auto raw = sim != nullptr ? sim->Find(param->inStreamInfo.virtAddr) : std::nullopt;
        const auto yuv = sim != nullptr ? sim->Find(param->outStreamInfo.virtAddr) : std::nullopt;
        rawSerial = raw ? raw->serial : 0;
        yuvSerial = yuv ? yuv->serial : 0;
        rawIbuf = raw ? raw->ibuf : nullptr;
        runtimeDuringCall = GetOpenCL() != nullptr;
        last = inner.Process(param, mountPosition);
        if (after) {
            after(*param);
        }
        return last == 0 && forced != 0 ? forced : last;
    }
    orvex_host::OpenClRaw2x inner;
    orvex_host::HostSim *sim = nullptr;  // the host whose buffers are looked up
    std::vector<std::vector<uint8_t>> params;
    uint64_t rawSerial = 0;
    uint64_t yuvSerial = 0;
    nxa_ibuf *rawIbuf = nullptr;
    bool runtimeDuringCall = false;
    int32_t last = -1;  // what the object itself returned
    std::function<void(Raw2xParam &)> after;
    int32_t forced = 0;
};

}  // namespace orvex_test

#endif
