#include "core/frame_gate.h"

#include "frame/burst_cache.h"
#include "utils/common/buffer_registry.h"

namespace orvex_frame {

namespace {
// The in-frame mark: set while this thread holds the gate.
thread_local bool t_heldHere = false;
}  // namespace

FrameGate &FrameGate::Instance()
{
    static FrameGate gate;
    return gate;
}

FrameGate::Frame::Frame()
{
    FrameGate &gate = Instance();
    gate.Acquire();
    t_heldHere = true;
    gate.RunLeftWork();
}

FrameGate::Frame::~Frame()
{
    Instance().Release();
    t_heldHere = false;
}

void FrameGate::TearDownBurst()
{
    Ask(kTearDown);
}

void FrameGate::CheckBurstContext()
{
    Ask(kCheckContext);
}

void FrameGate::RunDeferred()
{
    if (t_heldHere || orvex_registry::HeldHere()) {
        return;  // the holder, or the call this thread is in, does it
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (left == kNoWork || held) {
            return;
        }
        held = true;
    }
    ReleaseHere();
}

bool FrameGate::HeldHere()
{
    return t_heldHere;
}

bool FrameGate::Held()
{
    std::lock_guard<std::mutex> lock(mutex);
    return held;
}

void FrameGate::Ask(Work work)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        left |= work;
        // Held here (a host callback inside this thread's frame or
        // teardown), or in a callback of the registry, whose lock the
        // teardown needs: the end of that frame or call does it. Held
        // elsewhere: the holder does it before it lets go.
        if (t_heldHere || orvex_registry::HeldHere() || held) {
            return;
        }
        held = true;
    }
    ReleaseHere();
}

// The gate taken by this thread outside a frame: what is left is done, with
// this thread marked as the holder, before it is let go.
void FrameGate::ReleaseHere()
{
    t_heldHere = true;
    Release();
    t_heldHere = false;
}

void FrameGate::Acquire()
{
    std::unique_lock<std::mutex> lock(mutex);
    freed.wait(lock, [this] { return !held; });
    held = true;
}

void FrameGate::RunLeftWork()
{
    for (;;) {
        unsigned work = kNoWork;
        {
            std::lock_guard<std::mutex> lock(mutex);
            work = left;
            left = kNoWork;
        }
        if (work == kNoWork) {
            return;
        }
        // Host callbacks of the teardown may ask again; the loop takes it.
        BurstCache &burst = BurstCache::Instance();
        if ((work & kTearDown) != 0) {
            burst.TearDown();
        } else {
            burst.TearDownIfContextChanged();
        }
    }
}

// What is asked for until the gate is free again is done by this thread:
// the last look at `left` and letting go are one step under the lock.
void FrameGate::Release()
{
    for (;;) {
        RunLeftWork();
        std::lock_guard<std::mutex> lock(mutex);
        if (left == kNoWork) {
            held = false;
            break;
        }
    }
    freed.notify_one();
}

}  // namespace orvex_frame
