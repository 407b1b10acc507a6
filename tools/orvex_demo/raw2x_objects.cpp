/*
 * Builds the raw2x object of the requested kind, and forwards the library's raw2x call to a camera
 * host's own client.
 */
#include "raw2x_objects.h"

#include <new>

#include "host_raw2x/cpu_raw2x.h"
#include "host_raw2x/opencl_raw2x.h"

namespace orvex_demo {

std::unique_ptr<Raw2xObject> MakeRaw2x(Raw2xKind kind, const orvex_host::Raw2xSettings &settings, unsigned threads)
{
    if (kind == Raw2xKind::kOpenCl) {
        // With nothrow, a failed allocation of the object gives an empty pointer, so callers must
        // test for null.
        return std::unique_ptr<Raw2xObject>(new (std::nothrow) orvex_host::OpenClRaw2x(settings));
    }
    return std::unique_ptr<Raw2xObject>(new (std::nothrow) orvex_host::CpuRaw2x(settings, threads));
}

int32_t ClientRaw2x::Process(Raw2xParam *param, int32_t /*mountPosition: the record carries it*/)
{
    return client->Process(*param, Raw2yuvCommand) ? 0 : -1;
}

}  // namespace orvex_demo
