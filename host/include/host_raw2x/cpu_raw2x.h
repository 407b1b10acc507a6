// Reference raw2x algorithm object on the CPU: the conversion of
// raw2x_settings.h in portable C++, bands of rows on several threads.
#ifndef ORVEX_HOST_CPU_RAW2X_H
#define ORVEX_HOST_CPU_RAW2X_H

#include <array>

#include "host_raw2x/raw2x_settings.h"
#include "orvex/host/raw2x_param.h"

namespace orvex_host {

class CpuRaw2x : public Raw2xObject {
public:
    // threads 0: one per processor.
    explicit CpuRaw2x(const Raw2xSettings &settings = Raw2xSettings(), unsigned threads = 0);

    // Entry 2: converts inStreamInfo into outStreamInfo; 0 or a Raw2xStatus.
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override;

    const Raw2xSettings &Settings() const { return settings; }
    unsigned Threads() const { return threadCount; }

private:
    void ConvertBlockRows(const Raw2xParam &param, int firstBlockRow, int endBlockRow) const;

    Raw2xSettings settings;
    unsigned threadCount;
    static constexpr int kGammaSteps = 4096;
    std::array<float, kGammaSteps + 2> gamma;  // the transfer curve at L = i / kGammaSteps
};

}  // namespace orvex_host

#endif
