// The frame lock and the in-frame mark: one frame at a time across the
// process, and what may only happen between frames.
//
// The gate is held for the whole of a frame (Session::Process) and for the
// whole of a teardown of what burst mode keeps. It protects what all frames
// share: the process-wide GPU runtime (brought up, used by the raw2x object
// and torn down by the frame holding the gate), the raw2x object all
// sessions share, and what burst mode keeps between frames. The thread
// holding it carries the in-frame mark (HeldHere).
//
// A teardown asked for while the gate is held is not waited for but left to
// the holder, which does it before it lets go: asked for from the raw2x
// object inside a frame it would destroy the runtime the object is using
// (BurstFrames.TeardownAskedForInsideAFrameHappensAtItsEnd), and asked for on
// another thread it must not wait for a frame whose host callback may be
// waiting for that thread; the holder's last look and its letting go are one
// step, so none is lost (HostileHost.TeardownAskedForAsAFrameEndsIsNeverLost).
// One asked for from a host callback that the driver-buffer registry makes
// with its lock held is left too, to the end of the library call that made
// it: the teardown needs that lock, and waiting for it would hang the thread
// for good (HostileHost.FreeCallbackOnTheReleaseThreadThatCallsBackNeverHangs).
#ifndef ORVEX_FRAME_GATE_H
#define ORVEX_FRAME_GATE_H

#include <condition_variable>
#include <mutex>

namespace orvex_frame {

class FrameGate {
public:
    static FrameGate &Instance();

    // Holds the gate for one frame, waiting while another frame or a
    // teardown holds it. Teardowns left for later run first, and again at
    // the frame's end before the gate is let go.
    class Frame {
    public:
        Frame();
        ~Frame();
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;
    };

    // Everything burst mode keeps goes (burst mode turned off, OrvexDestroy):
    // now on this thread when the gate is free, otherwise by its holder
    // before it lets go, or at the end of the library call in whose host
    // callback this thread is.
    void TearDownBurst();
    // The same for what burst mode keeps for another allocator record or
    // raw2x object than the context's (OrvexInit).
    void CheckBurstContext();
    // Does what this thread had to leave for later, if the gate is free: for
    // the end of a library call that calls the host outside any frame.
    void RunDeferred();

    // Whether this thread holds the gate (runs a frame or a teardown).
    static bool HeldHere();
    // Whether any thread holds it.
    bool Held();

    FrameGate(const FrameGate &) = delete;
    FrameGate &operator=(const FrameGate &) = delete;

private:
    enum Work : unsigned { kNoWork = 0, kTearDown = 1, kCheckContext = 2 };

    FrameGate() = default;
    void Ask(Work work);
    void Acquire();
    // With the gate held: the work left for later, until none is left.
    void RunLeftWork();
    void Release();
    void ReleaseHere();

    std::mutex mutex;  // guards held and left
    std::condition_variable freed;
    bool held = false;
    unsigned left = kNoWork;
};

}  // namespace orvex_frame

#endif
