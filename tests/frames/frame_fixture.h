// One frame as a camera host hands it to Session::Process: a packed format-10
// RAW frame of random samples, the frame and run records, and an output
// buffer prefilled with a sentinel; plus a scriptable raw2x object and
// readers for the stage's messages.
#ifndef ORVEX_TEST_FRAME_FIXTURE_H
#define ORVEX_TEST_FRAME_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "host_raw2x/cpu_raw2x.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "log_lines.h"
#include "orvex/host/frame_records.h"
#include "orvex/host/raw2x_param.h"
#include "raw2x_fixture.h"
#include "reference_conversion.h"
#include "reference_unpack.h"

namespace orvex_test {

constexpr uint8_t kHostSentinel = 0x5A;

struct HostFrame {
    int width, height;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> output;  // the host's buffer; room past the image
    camera::MetaFrame meta;
    OrvexRunInfo run;
    OrvexRunInfo *runRecord = &run;  // what Process is given

    HostFrame(int w, int h, int format = kFormatRaw10, unsigned seed = 5) :
        width(w), height(h), packed(RandomBytes(std::max<size_t>(SourceBytes(kFormatRaw10, w, h, 0), 1), seed)),
        output(ImageBytes() + 4096, kHostSentinel)
    {
        std::memset(&meta, 0, sizeof(meta));
        meta.mountPosition = 270;
        meta.format = format;
        meta.width = w;
        meta.height = h;
        meta.stride = static_cast<int32_t>(Raw10Pitch(w));
        run = OrvexRunInfo{packed.data(), nullptr, output.data(), reinterpret_cast<void *>(0x5EED0)};
    }

    size_t ImageBytes() const { return static_cast<size_t>(width) * height * 3 / 2; }

    std::vector<uint16_t> Samples() const { return ReferenceFrame(packed, kFormatRaw10, width, height, 0); }

    // The plain reference conversion of the samples, rows of `width`.
    std::vector<uint8_t> Expected(const orvex_host::Raw2xSettings &s) const
    {
        const std::vector<uint16_t> samples = Samples();
        return ReferenceConversion(samples.data(), width, height, width, ReferenceOf(s)).Nv12(width);
    }

    bool OutputUntouched() const
    {
        return std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == kHostSentinel; });
    }
    bool OnlyImageWritten() const
    {
        return std::all_of(output.begin() + static_cast<std::ptrdiff_t>(ImageBytes()), output.end(),
                           [](uint8_t b) { return b == kHostSentinel; });
    }
};

// A raw2x object for the stage's tests: records what it is given and the
// buffers the host holds at that moment, runs an optional action, converts
// with the CPU object when asked, and returns `result`.
class ScriptedRaw2x : public Raw2xObject {
public:
    explicit ScriptedRaw2x(orvex_host::HostSim *sim) : sim(sim) {}

    int32_t Process(Raw2xParam *param, int32_t mountPosition) override
    {
        ++calls;
        std::memcpy(seen, param, sizeof(seen));
        seenMount = mountPosition;
        buffersDuringCall = sim->Outstanding();
        if (during) {
            during(*param);
        }
        if (convert) {
            const int32_t status = cpu.Process(param, mountPosition);
            if (status != 0) {
                return status;
            }
        }
        return result;
    }

    orvex_host::CpuRaw2x cpu{orvex_host::Raw2xSettings(), 4};
    bool convert = true;
    int32_t result = 0;
    std::function<void(Raw2xParam &)> during;
    int calls = 0;
    uint8_t seen[sizeof(Raw2xParam)] = {};
    int32_t seenMount = 0;
    std::vector<orvex_host::BufferInfo> buffersDuringCall;

private:
    orvex_host::HostSim *sim;
};

// (level, "<function>: <text>") of every message from `file`, with the
// source line of the pipeline's failure text shown as '#'.
inline std::vector<std::pair<int, std::string>> LinesOf(const LogCapture &log, const std::string &file)
{
    static const std::regex prefix("^([^,]+), ([^,]+), [0-9]+, ([\\s\\S]*)$");
    static const std::regex line(" line [0-9]+,");
    std::vector<std::pair<int, std::string>> out;
    for (const auto &r : log.Records()) {
        std::smatch m;
        if (std::regex_match(r.message, m, prefix) && m[1] == file) {
            out.emplace_back(r.level, m[2].str() + ": " + std::regex_replace(m[3].str(), line, " line #,"));
        }
    }
    return out;
}

// The same without the levels.
inline std::vector<std::string> MessagesOf(const LogCapture &log, const std::string &file)
{
    std::vector<std::string> out;
    for (auto &entry : LinesOf(log, file)) {
        out.push_back(std::move(entry.second));
    }
    return out;
}

inline std::string FailureText(const std::string &what, const std::string &function, int code)
{
    return "ERROR: " + what + " failed in " + function + " line #,error code:" + std::to_string(code) + " !\n";
}

}  // namespace orvex_test

#endif
