#include "postprocess/burst_keep.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/context_ai.h"
#include "device_paths.h"
#include "log/orvex_log.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/opencl_interface.h"

namespace orvex_burst {

namespace {

constexpr int32_t kFormatPacked10 = 10;

thread_local bool t_inFrame = false;
// Whether a frame runs on any thread; they run one at a time.
std::atomic<bool> g_frameRuns{false};

// What GPU work may still be writing into: never given back to the host.
void KeepForGood(Session::RawBuffer &raw, UniqueArr<uint8_t> &yuv)
{
    ORVEX_LOGE("GPU work of the frame may still run: buffers %p and %p are kept, not freed.",
               static_cast<void *>(raw.get()), static_cast<void *>(yuv.get()));
    (void)raw.release();
    (void)yuv.release();
}

// The range of the driver buffer that holds `address`, for its imports.
void ReleaseImportsOf(VXC::OpenCL *cl, const void *address)
{
    nxa_ibuf *ibuf = address != nullptr ? getIBufByAddr(address) : nullptr;
    if (cl != nullptr && ibuf != nullptr) {
        cl->ReleaseImportsIn(ibuf->getAddr(ibuf), ibuf->getSize(ibuf));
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

std::mutex &FrameMutex()
{
    static std::mutex frames;
    return frames;
}

FrameScope::FrameScope() : inFrame(t_inFrame)
{
    g_frameRuns.store(true);
}

FrameScope::~FrameScope()
{
    g_frameRuns.store(false);
}

bool Geometry::operator==(const Geometry &other) const
{
    return width == other.width && height == other.height && yuvWidth == other.yuvWidth &&
           yuvHeight == other.yuvHeight && yuvStride == other.yuvStride;
}

BurstKeep &BurstKeep::Instance()
{
    static BurstKeep keep;
    return keep;
}

// The context (with the logger) and the frame lock are made first, so that
// they outlive what is kept, which goes at unload.
BurstKeep::BurstKeep()
{
    ContextAI::GetInstance();
    FrameMutex();
}

BurstKeep::~BurstKeep()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    TearDownLocked();
}

void BurstKeep::SetEnabled(bool on)
{
    enabled.store(on);
    if (!on) {
        TearDown();
    }
}

// A frame running on another thread (one that may be waiting for the
// caller, from a host callback) is not waited for: its end does the
// teardown, as it does for a teardown asked for inside the frame.
void BurstKeep::TearDown()
{
    std::unique_lock<std::mutex> frameLock(FrameMutex(), std::defer_lock);
    if (t_inFrame || !frameLock.try_lock()) {
        pending.store(true);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    TearDownLocked();
}

void BurstKeep::ContextChanged()
{
    std::unique_lock<std::mutex> frameLock(FrameMutex(), std::defer_lock);
    if (t_inFrame || !frameLock.try_lock()) {
        return;  // the frame compares the context at its end
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!ContextMatches()) {
        TearDownLocked();
    }
}

// Only the session's own buffers are touched, and the runtime cannot be torn
// down meanwhile (that needs `mutex`), so this needs no frame lock: a frame
// of another session may run. That frame's buffers are out of the kept list
// while it runs, so the parents it uses would go too: their pruning is left
// to the frame's end, which always prunes or tears down. A frame that starts
// meanwhile waits for `mutex` before it takes anything out of the list.
void BurstKeep::ForgetSession(Session *session)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const bool frameRuns = g_frameRuns.load();
    auto it = sessions.find(session);
    if (it == sessions.end()) {
        return;
    }
    Kept kept = std::move(it->second);
    sessions.erase(it);
    ReleaseKeptLocked(kept, !frameRuns);
}

bool BurstKeep::ContextMatches() const
{
    if (!keptRecord && sessions.empty() && runtime == nullptr) {
        return true;  // nothing kept
    }
    ContextAI *context = ContextAI::GetInstance()->GetContext();
    return keptRecord == context->Allocator() && keptRaw2x == context->Raw2x();
}

void BurstKeep::BeforeFrame(Session *session, const camera::MetaFrame *frame)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (!Enabled() || pending.load() || !ContextMatches()) {
        TearDownLocked();
        return;
    }
    auto it = sessions.find(session);
    if (it == sessions.end()) {
        return;
    }
    const Geometry now{frame != nullptr ? frame->width : 0, frame != nullptr ? frame->height : 0,
                       session->GetYuvWidth(), session->GetYuvHeight(), session->GetYuvStride()};
    if (frame == nullptr || frame->format != kFormatPacked10 || !(it->second.geometry == now)) {
        Kept kept = std::move(it->second);
        sessions.erase(it);
        ReleaseKeptLocked(kept);
        return;
    }
    // The frame is unpacked into the kept buffer; the output buffer waits
    // for the stage in the record.
    *session->GetMRawProcessOutParams() = std::move(it->second.raw);
}

void BurstKeep::FrameFailed()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    TearDownLocked();
}

// The runtime first (drained, then destroyed with every import it holds),
// then the buffers; buffers the device may still write stay unfreed.
void BurstKeep::TearDownLocked()
{
    pending.store(false);
    VXC::OpenCL *cl = GetOpenCL();
    bool drained = true;
    if (runtime != nullptr && cl == runtime) {
        drained = cl->Drain();
        DestroyOpencl();
        cl = nullptr;
    }
    runtime = nullptr;
    keptRecord.reset();
    keptRaw2x = nullptr;
    std::map<Session *, Kept> gone;
    gone.swap(sessions);
    for (auto &entry : gone) {
        if (!drained) {
            KeepForGood(entry.second.raw, entry.second.yuv);
        } else {
            // A runtime installed by someone else may hold imports too.
            ReleaseKeptLocked(entry.second);
        }
    }
}

void BurstKeep::ReleaseKeptLocked(Kept &kept, bool pruneParents)
{
    VXC::OpenCL *cl = GetOpenCL();
    ReleaseImportsOf(cl, kept.raw.get());
    ReleaseImportsOf(cl, kept.yuv.get());
    // The parents of their allocations, unless other kept buffers use them.
    if (pruneParents) {
        KeepParentsLocked(cl);
    }
    kept.raw.reset();
    kept.yuv.reset();
}

void BurstKeep::KeepParentsLocked(VXC::OpenCL *cl)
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
        cl->ReleaseParentsExcept(nullptr, 0);
        return;
    }
    for (const auto &entry : sessions) {
        ShareIdOf(entry.second.raw.get(), ids);
        ShareIdOf(entry.second.yuv.get(), ids);
    }
    cl->ReleaseParentsExcept(ids.data(), ids.size());
}

bool BurstKeep::KeepFrame(Frame &frame, VXC::OpenCL *cl)
{
    if (!frame.burst || !Enabled() || pending.load() || cl != runtime) {
        return false;
    }
    ContextAI *context = ContextAI::GetInstance()->GetContext();
    if (context->Allocator() != frame.record || context->Raw2x() != frame.raw2x) {
        return false;
    }
    // Whatever the frame's work left cached goes (the host may free its
    // buffers before the next frame); the queue is drained already.
    if (cl != nullptr && !cl->Finish()) {
        return false;
    }
    auto place = sessions.end();
    try {
        place = sessions.emplace(frame.session, Kept()).first;
    } catch (const std::exception &) {
        return false;  // nothing kept: the frame ends as without burst mode
    }
    Kept &kept = place->second;
    kept.geometry = frame.geometry;
    kept.raw = std::move(frame.raw);
    kept.yuv = std::move(frame.yuv);
    keptRecord = frame.record;
    keptRaw2x = frame.raw2x;
    // Only the parents of kept buffers stay imported.
    KeepParentsLocked(cl);
    return true;
}

BurstKeep::Frame::Frame(Session *session, Session::RawBuffer &raw, UniqueArr<uint8_t> &yuv) :
    keep(BurstKeep::Instance()), session(session), raw(raw), yuv(yuv)
{}

// The runtime is not the stage's: it serves the raw2x object, which reaches
// it through GetOpenCL during the call (a CPU object needs none), so a
// failed bring-up is logged and the frame goes on.
void BurstKeep::Frame::BringUp(std::shared_ptr<nxa_algo_mem_allocator_t> frameRecord, void *frameRaw2x)
{
    record = std::move(frameRecord);
    raw2x = frameRaw2x;
    std::lock_guard<std::recursive_mutex> lock(keep.mutex);
    burst = keep.Enabled() && !keep.pending.load();
    broughtUp = true;
    const bool sameContext = keep.keptRecord == record && keep.keptRaw2x == raw2x;
    if (!burst || !sameContext) {
        // What is left over from another mode or another context goes first.
        keep.TearDownLocked();
    } else if (keep.runtime != nullptr && keep.runtime == GetOpenCL()) {
        return;  // the kept runtime
    }
    // Replaced or destroyed by someone else meanwhile, or never up: not ours.
    keep.runtime = nullptr;
    const std::string dir = VXC::ClAssetDir();
    const bool up = InitOpencl(record.get(), dir + "orvexV3.bin", dir + "orvex_opencl_optimized.conf");
    if (!up) {
        // InitOpencl has logged the step that failed; this is what it means here.
        ORVEX_LOGW("GPU runtime bring-up failed; the frame goes on without a new runtime for the raw2x object.");
    }
    if (burst) {
        keep.runtime = up ? GetOpenCL() : nullptr;
        keep.keptRecord = record;
        keep.keptRaw2x = raw2x;
    }
}

UniqueArr<uint8_t> BurstKeep::Frame::KeptOutput()
{
    std::lock_guard<std::recursive_mutex> lock(keep.mutex);
    auto it = keep.sessions.find(session);
    if (it == keep.sessions.end()) {
        return UniqueArr<uint8_t>(nullptr, FreeAlign);
    }
    return std::move(it->second.yuv);
}

void BurstKeep::Frame::Succeeded(const Geometry &frameGeometry)
{
    succeeded = true;
    geometry = frameGeometry;
}

// Work the frame enqueued may still run (a kernel whose flush or finish
// failed): its buffers go back to the host only once it cannot, and are
// kept, never freed, when the queue cannot be waited for.
BurstKeep::Frame::~Frame()
{
    std::lock_guard<std::recursive_mutex> lock(keep.mutex);
    if (!broughtUp) {
        // Refused before the runtime: in burst mode a failed frame still
        // takes everything down, the imports before this frame's buffers.
        keep.TearDownLocked();
        return;
    }
    VXC::OpenCL *cl = GetOpenCL();
    const bool drained = cl == nullptr || cl->Drain();
    if (succeeded && drained && keep.KeepFrame(*this, cl)) {
        return;
    }
    if (keep.runtime == nullptr || keep.runtime != cl) {
        DestroyOpencl();  // this frame's own runtime
    }
    // A kept runtime (this frame's, in burst mode) goes here, with the rest.
    keep.TearDownLocked();
    if (!drained) {
        KeepForGood(raw, yuv);
    }
}

}  // namespace orvex_burst
