// Frames in burst mode on PoCL, with the recording raw2x object: one
// frame's outcome as the host sees it, and a free callback that notes how
// many imported buffers the driver still had at each free.
#ifndef ORVEX_TEST_BURST_FRAMES_H
#define ORVEX_TEST_BURST_FRAMES_H

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "adapter_probe.h"
#include "frame_fixture.h"
#include "host_session.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/session.h"
#include "recording_raw2x.h"

namespace orvex_test {

// A record with the buffer addresses and device addresses taken out: what
// must be the same with and without burst mode.
inline std::vector<uint8_t> WithoutAddresses(std::vector<uint8_t> param)
{
    for (size_t stream : {offsetof(Raw2xParam, inStreamInfo), offsetof(Raw2xParam, outStreamInfo)}) {
        std::memset(&param[stream + offsetof(Raw2xStreamInfo, virtAddr)], 0, sizeof(void *));
        std::memset(&param[stream + offsetof(Raw2xStreamInfo, iova)], 0, sizeof(uint32_t));
    }
    return param;
}

// What a frame gave the host.
struct FrameOutcome {
    int status = 0;
    std::vector<uint8_t> image;
    std::vector<uint8_t> param;              // the raw2x call's record, addresses taken out
    std::vector<orvex_host::CacheOp> cache;  // the cache calls on the frame's buffers, in order
    std::vector<int> cacheBuffer;            // 0: the RAW buffer, 1: the output buffer
    const void *rawData = nullptr;           // what the run record says afterwards
    const nxa_ibuf *rawIbuf = nullptr;
    const nxa_ibuf *rawIbufAtCall = nullptr;  // the RAW buffer's handle, from the host
    const void *rawBuffer = nullptr;          // the buffers the raw2x object was given
    const void *yuvBuffer = nullptr;
    bool untouched = false;  // the host's output as it was
};

inline FrameOutcome RunFrame(orvex_host::HostSim &sim, RecordingRaw2x &object, Session *session, int width, int height,
                             unsigned seed)
{
    HostFrame frame(width, height, kFormatRaw10, seed);
    SetGeometry(*session, static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned>(width));
    object.sim = &sim;
    const size_t events = sim.CacheEvents().size();
    const size_t calls = object.params.size();
    FrameOutcome out;
    out.status = session->Process(&frame.meta, &frame.run);
    out.untouched = frame.OutputUntouched();
    out.image.assign(frame.output.begin(), frame.output.begin() + static_cast<std::ptrdiff_t>(frame.ImageBytes()));
    out.rawData = frame.run.rawData;
    out.rawIbuf = frame.run.rawIbuf;
    if (object.params.size() > calls) {
        Raw2xParam p;
        std::memcpy(&p, object.params.back().data(), sizeof(p));
        out.rawBuffer = p.inStreamInfo.virtAddr;
        out.yuvBuffer = p.outStreamInfo.virtAddr;
        out.param = WithoutAddresses(object.params.back());
        out.rawIbufAtCall = object.rawIbuf;
    }
    const auto all = sim.CacheEvents();
    for (size_t i = events; i < all.size(); ++i) {
        if (all[i].buffer == object.rawSerial || all[i].buffer == object.yuvSerial) {
            out.cache.push_back(all[i].op);
            out.cacheBuffer.push_back(all[i].buffer == object.rawSerial ? 0 : 1);
        }
    }
    return out;
}

// A host free callback that forwards to the simulator's, noting first how
// many imported buffers the driver still holds (settled), for the frees of
// the library's buffers (owner "ORVEX_ALGO").
class FreeWatch {
public:
    explicit FreeWatch(nxa_algo_mem_allocator_t &record)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Inner() = record.driver_mem_free;
        record.driver_mem_free = &FreeWatch::Free;
        Seen().clear();
    }
    static std::vector<int> LiveImportsAtFrees()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Seen();
    }

private:
    using FreeFn = decltype(nxa_algo_mem_allocator_t::driver_mem_free);
    static int Free(void *addr, const char *owner, void *arg)
    {
        const int live = std::strcmp(owner, "ORVEX_ALGO") == 0 ? LiveImportsSettled() : -2;
        FreeFn inner;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            if (live != -2) {
                Seen().push_back(live);
            }
            inner = Inner();
        }
        return inner(addr, owner, arg);
    }
    static std::mutex &Mutex()
    {
        static std::mutex m;
        return m;
    }
    static FreeFn &Inner()
    {
        static FreeFn f = nullptr;
        return f;
    }
    static std::vector<int> &Seen()
    {
        static std::vector<int> seen;
        return seen;
    }
};

}  // namespace orvex_test

#endif
