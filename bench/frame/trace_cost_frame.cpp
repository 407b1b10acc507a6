// A runner module of trace_cost_bench: the frame of frame_bench (4000 x 3000,
// format 10, the OpenCL raw2x object, buffers from a host pool) through
// whichever liborvexV3 the module is linked with.
#include "trace_cost_frame.h"

#include <memory>
#include <vector>

#include "frame_streams.h"
#include "host_raw2x/opencl_raw2x.h"
#include "host_sim/host_sim.h"
#include "orvex/host/orvex_interface.h"

#define ORVEX_RUNNER_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

struct Host {
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record;
    orvex_host::OpenClRaw2x opencl;
    Session *session = nullptr;
    std::vector<uint8_t> packed = orvex_bench::PackedFrame();
    std::vector<uint8_t> yuv = std::vector<uint8_t>(orvex_bench::kImageBytes, 1);
};

std::unique_ptr<Host> g_host;

}  // namespace

ORVEX_RUNNER_ENTRY int OrvexTraceCostSetUp(void)
{
    g_host = std::make_unique<Host>();
    Host &h = *g_host;
    h.sim.UsePool(orvex_bench::kPoolBytes);
    h.record = h.sim.Allocator();
    OrvexInitInfo info{&h.record, &h.opencl};
    OrvexInit(&info);
    h.session = OrvexGetSession();
    if (h.session == nullptr) {
        return -1;
    }
    orvex_bench::SetGeometry(h.session);
    return orvex_bench::ProcessFrame(h.session, h.packed.data(), h.yuv.data());  // faults the pool in
}

ORVEX_RUNNER_ENTRY int OrvexTraceCostBurst(int burst)
{
    return OrvexSetBurstMode(burst != 0 ? 1 : 0);
}

ORVEX_RUNNER_ENTRY double OrvexTraceCostFrame(void)
{
    Host &h = *g_host;
    const auto start = orvex_bench::Clock::now();
    const int status = orvex_bench::ProcessFrame(h.session, h.packed.data(), h.yuv.data());
    const double ms = orvex_bench::Ms(start);
    return status == 0 ? ms : -1.0;
}
