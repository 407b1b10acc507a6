// Reference raw2x algorithm object on the GPU runtime: the conversion of
// raw2x_settings.h as one kernel of the program the library builds
// ("orvex_raw2yuv_nv12", one work-item per strip of 2x2 blocks), launched through
// GetOpenCL()->Call on both streams' buffers, which the runtime imports
// without copies. Both buffers must be driver buffers of the library (the
// stage's are). Needs the runtime the stage brings up around the call.
#ifndef ORVEX_HOST_OPENCL_RAW2X_H
#define ORVEX_HOST_OPENCL_RAW2X_H

#include "host_raw2x/raw2x_settings.h"
#include "orvex/host/raw2x_param.h"

namespace orvex_host {

class OpenClRaw2x : public Raw2xObject {
public:
    static constexpr const char *kKernelName = "orvex_raw2yuv_nv12";
    // The kernel's work-item: a strip of this many 2x2 blocks side by side,
    // this many block rows tall (kernels/raw2yuv.cl).
    static constexpr int kQuadsPerItem = 16;
    static constexpr int kQuadRowsPerItem = 8;

    explicit OpenClRaw2x(const Raw2xSettings &settings = Raw2xSettings()) : settings(settings) {}

    // Entry 2: 0 once the image is in the output buffer and the CPU sees it;
    // otherwise a Raw2xStatus.
    int32_t Process(Raw2xParam *param, int32_t mountPosition) override;

    const Raw2xSettings &Settings() const { return settings; }

private:
    Raw2xSettings settings;
};

}  // namespace orvex_host

#endif
