// Reference raw2x algorithm object on the CPU: the conversion of
// raw2x_settings.h in the steps of the OpenCL kernel, on the widest vector
// lanes the processor has (AVX2 with FMA on x86-64, NEON on aarch64) or on
// portable one-lane code that gives the same bytes, bands of rows on several
// threads.
#ifndef ORVEX_HOST_CPU_RAW2X_H
#define ORVEX_HOST_CPU_RAW2X_H

#include "host_raw2x/raw2x_settings.h"
#include "orvex/host/raw2x_param.h"

namespace orvex_host {

// Which lanes the object converts on.
enum class CpuRaw2xLanes {
    kBest,      // the widest this processor has
    kPortable,  // one lane of plain C++
};

class CpuRaw2x : public Raw2xObject {
public:
    // threads 0: one per processor.
    explicit CpuRaw2x(const Raw2xSettings &settings = Raw2xSettings(), unsigned threads = 0,
                      CpuRaw2xLanes lanes = CpuRaw2xLanes::kBest);

    // Entry 2: converts inStreamInfo into outStreamInfo; 0 or a Raw2xStatus.
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override;

    const Raw2xSettings &Settings() const { return settings; }
    unsigned Threads() const { return threadCount; }
    // "avx2", "neon" or "portable".
    const char *LanesName() const;

private:
    void ConvertBlockRows(const Raw2xParam &param, int firstBlockRow, int endBlockRow) const;

    Raw2xSettings settings;
    unsigned threadCount;
    bool portableOnly;
};

}  // namespace orvex_host

#endif
