#include "frame/burst_cache.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/context_ai.h"
#include "core/frame_gate.h"
#include "gpu/kept_imports.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/opencl_interface.h"
#include "utils/common/orvex_trace.h"

namespace orvex_frame {

namespace {

// The cached imports of the driver buffer that holds `address`.
void ReleaseImportsOf(VXC::OpenCL *cl, const void *address)
{
    nxa_ibuf *ibuf = cl != nullptr && address != nullptr ? getIBufByAddr(address) : nullptr;
    if (ibuf != nullptr) {
        VXC::KeptImports::ReleaseIn(cl, ibuf->getAddr(ibuf), ibuf->getSize(ibuf));
    }
}

void ShareIdOf(const void *address, std::vector<int32_t> &ids)
{
    nxa_ibuf *ibuf = address != nullptr ? getIBufByAddr(address) : nullptr;
    if (ibuf != nullptr) {
        ids.push_back(ibuf->getShareId(ibuf));
    }
}

}  // namespace

bool Geometry::operator==(const Geometry &other) const
{
    return width == other.width && height == other.height && yuvWidth == other.yuvWidth &&
           yuvHeight == other.yuvHeight && yuvStride == other.yuvStride;
}

BurstCache &BurstCache::Instance()
{
    static BurstCache cache;
    return cache;
}

// The context (with the logger) and the frame gate are made first, so that
// they outlive what is kept, which goes at unload.
BurstCache::BurstCache()
{
    ContextAI::GetInstance();
    FrameGate::Instance();
}

BurstCache::~BurstCache()
{
    std::lock_guard<std::mutex> lock(mutex);
    TearDownLocked();
}

Session::RawBuffer BurstCache::TakeRaw(Session *session, const Geometry &geometry, bool packed10)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!Enabled() || !ContextMatchesLocked()) {
        TearDownLocked();
        return Session::RawBuffer(nullptr, FreeAlign);
    }
    auto it = sessions.find(session);
    if (it == sessions.end()) {
        return Session::RawBuffer(nullptr, FreeAlign);
    }
    if (!packed10 || !(it->second.geometry == geometry)) {
        Kept kept = std::move(it->second);
        sessions.erase(it);
        ReleaseLocked(kept.buffers, true);
        CountKeptLocked();
        return Session::RawBuffer(nullptr, FreeAlign);
    }
    return std::move(it->second.buffers.raw);
}

UniqueArr<uint8_t> BurstCache::TakeOutput(Session *session)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = sessions.find(session);
    if (it == sessions.end()) {
        return UniqueArr<uint8_t>(nullptr, FreeAlign);
    }
    return std::move(it->second.buffers.yuv);
}

void BurstCache::Drop(UniqueArr<uint8_t> &yuv)
{
    std::lock_guard<std::mutex> lock(mutex);
    FrameBuffers buffers;
    buffers.yuv = std::move(yuv);
    ReleaseLocked(buffers, false);
}

VXC::OpenCL *BurstCache::RuntimeFor(const std::shared_ptr<nxa_algo_mem_allocator_t> &record, void *raw2x)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (keptRecord != record || keptRaw2x != raw2x) {
        TearDownLocked();
    }
    // Replaced or destroyed by someone else meanwhile: not ours any more.
    runtime = InstalledRuntimeLocked();
    return runtime;
}

void BurstCache::Adopt(VXC::OpenCL *cl, const std::shared_ptr<nxa_algo_mem_allocator_t> &record, void *raw2x)
{
    std::lock_guard<std::mutex> lock(mutex);
    runtime = cl;
    keptRecord = record;
    keptRaw2x = raw2x;
}

bool BurstCache::Owns(const VXC::OpenCL *cl)
{
    std::lock_guard<std::mutex> lock(mutex);
    return cl != nullptr && cl == runtime;
}

bool BurstCache::Keep(Session *session, const Geometry &geometry, VXC::OpenCL *cl,
                      const std::shared_ptr<nxa_algo_mem_allocator_t> &record, void *raw2x, FrameBuffers &buffers)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!Enabled() || cl != runtime || keptRecord != record || keptRaw2x != raw2x) {
        return false;
    }
    ContextAI *context = ContextAI::GetInstance()->GetContext();
    if (context->Allocator() != record || context->Raw2x() != raw2x) {
        return false;
    }
    // Whatever the frame's work left cached goes (the host may free its
    // buffers before the next frame); the queue is drained already.
    if (cl != nullptr && !cl->Finish()) {
        return false;
    }
    Kept *kept = nullptr;
    try {
        kept = &sessions[session];
    } catch (const std::exception &) {
        return false;  // nothing kept: the frame ends as without burst mode
    }
    kept->geometry = geometry;
    kept->buffers = std::move(buffers);
    // Only the parents of kept buffers stay imported.
    PruneParentsLocked(cl);
    CountKeptLocked();
    return true;
}

void BurstCache::TearDown()
{
    std::lock_guard<std::mutex> lock(mutex);
    TearDownLocked();
}

void BurstCache::TearDownIfContextChanged()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!ContextMatchesLocked()) {
        TearDownLocked();
    }
}

// Only the session's own buffers are touched, and the runtime cannot be torn
// down meanwhile (that needs `mutex`). A frame that holds the gate may use
// parents that these buffers' allocations share with its own buffers, which
// are out of the kept list while it runs: their pruning is left to that
// frame's end, which always prunes or tears down. A frame that takes the
// gate after this look takes nothing from the list before `mutex` is free.
void BurstCache::ForgetSession(Session *session)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = sessions.find(session);
    if (it == sessions.end()) {
        return;
    }
    Kept kept = std::move(it->second);
    sessions.erase(it);
    ReleaseLocked(kept.buffers, !FrameGate::Instance().Held());
    CountKeptLocked();
}

bool BurstCache::ContextMatchesLocked() const
{
    if (!keptRecord && sessions.empty() && runtime == nullptr) {
        return true;  // nothing kept
    }
    ContextAI *context = ContextAI::GetInstance()->GetContext();
    return keptRecord == context->Allocator() && keptRaw2x == context->Raw2x();
}

// The runtime first (drained, then destroyed with every import it holds),
// then the buffers; buffers the device may still write stay unfreed.
void BurstCache::TearDownLocked()
{
    VXC::OpenCL *cl = InstalledRuntimeLocked();
    bool drained = true;
    if (cl != nullptr) {
        drained = cl->Drain();
        DestroyOpencl();
    }
    runtime = nullptr;
    keptRecord.reset();
    keptRaw2x = nullptr;
    std::map<Session *, Kept> gone;
    gone.swap(sessions);
    if (!gone.empty()) {
        CountKeptLocked();
    }
    for (auto &entry : gone) {
        if (!drained) {
            KeepForGood(entry.second.buffers);
        } else {
            ReleaseLocked(entry.second.buffers, false);
        }
    }
}

VXC::OpenCL *BurstCache::InstalledRuntimeLocked() const
{
    return runtime != nullptr && runtime == GetOpenCL() ? runtime : nullptr;
}

void BurstCache::ReleaseLocked(FrameBuffers &buffers, bool pruneParents)
{
    VXC::OpenCL *cl = InstalledRuntimeLocked();
    ReleaseImportsOf(cl, buffers.raw.get());
    ReleaseImportsOf(cl, buffers.yuv.get());
    // The parents of their allocations, unless other kept buffers use them.
    if (pruneParents) {
        PruneParentsLocked(cl);
    }
    buffers.yuv.reset();
    buffers.raw.reset();
}

void BurstCache::CountKeptLocked() const
{
    int64_t buffers = 0;
    for (const auto &entry : sessions) {
        buffers += (entry.second.buffers.raw != nullptr ? 1 : 0) + (entry.second.buffers.yuv != nullptr ? 1 : 0);
    }
    ORVEX_TRACE_COUNT("orvex.burst.kept", buffers);
}

void BurstCache::PruneParentsLocked(VXC::OpenCL *cl)
{
    if (cl == nullptr) {
        return;
    }
    std::vector<int32_t> ids;
    try {
        ids.reserve(sessions.size() * 2);
    } catch (const std::exception &) {
        // Without room for the list every parent goes; later imports make
        // them again.
        VXC::KeptImports::ReleaseParentsExcept(cl, nullptr, 0);
        return;
    }
    for (const auto &entry : sessions) {
        ShareIdOf(entry.second.buffers.raw.get(), ids);
        ShareIdOf(entry.second.buffers.yuv.get(), ids);
    }
    VXC::KeptImports::ReleaseParentsExcept(cl, ids.data(), ids.size());
}

}  // namespace orvex_frame
