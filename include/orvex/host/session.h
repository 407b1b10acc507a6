/// @file
/// The session a camera host works with after OrvexGetSession.
#ifndef ORVEX_SESSION_H
#define ORVEX_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>

#include "orvex/host/orvex_results.h"
#include "orvex/orvex_visibility.h"
#include "orvex_proto/meta_session.h"

class SessionMgr;

/// One processing session: the output geometry and the frame call. The host
/// reaches it through its virtual functions, so their order (the slots
/// below) is part of the host interface.
///
/// Made and owned by the library (OrvexGetSession); the host gives it back
/// with Destory() and never deletes it. The setters and getters are not
/// thread-safe; Process may be called from any thread.
///
/// A session is meant for one host thread at a time. Should another thread
/// give it back (Destory) while a Process on it runs, the session is not
/// destroyed under that frame: the frame finishes with its result and
/// image, and the session is destroyed as that Process returns, on the
/// thread that called it, with nothing kept for it. A call on the session
/// after Destory has returned is still the host's fault.
class ORVEX_EXPORT Session {
public:
    /// The working buffer of unpacked samples the frame stages pass on; the
    /// deleter is FreeAlign.
    using RawBuffer = std::unique_ptr<uint16_t[], void (*)(const void *)>;

    /// Made by the library's session manager: Destory() calls `releaseFn`
    /// with the session's key.
    explicit Session(std::function<void(long &)> releaseFn);
    /// Frees the working buffer and what burst mode kept for this session.
    /// Slots 0 and 1.
    virtual ~Session();

    /// The camera id set with SetCameraId (0 at first). Slot 2.
    virtual int GetCameraId();
    /// Records a camera id; the frame path does not read it. Slot 3.
    virtual void SetCameraId(int cameraId);
    /// The output width in pixels (0 at first). Slot 4.
    virtual unsigned int GetYuvWidth();
    /// Sets the output width in pixels; before the first frame. Slot 5.
    virtual void SetYuvWidth(unsigned int width);
    /// The output height in rows (0 at first). Slot 6.
    virtual unsigned int GetYuvHeight();
    /// Sets the output height in rows; before the first frame. Slot 7.
    virtual void SetYuvHeight(unsigned int height);
    /// The output row stride in pixels per luma row (0 at first). Slot 8.
    virtual unsigned int GetYuvStride();
    /// Sets the output row stride in pixels per luma row; before the first
    /// frame. Slot 9.
    virtual void SetYuvStride(unsigned int stride);
    /// Converts one frame: unpacks the RAW frame, runs the host's raw2x
    /// object on it and copies the YUV 4:2:0 image to the run record's
    /// yuvData. One frame at a time across the process: a second call, from
    /// any session or thread, waits until the first has returned. Slot 10.
    /// @param metaFrame a camera::MetaFrame; its format and stride are
    ///        rewritten, so set them for each frame.
    /// @param runInfo an OrvexRunInfo: rawData the packed frame, yuvData
    ///        the output buffer (width x height x 3 / 2 bytes).
    /// @return ORVEX_OK, ORVEX_FRAME_NO_HANDLE, ORVEX_FRAME_RAW2X_FAILED or
    ///         ORVEX_FRAME_COPY_REFUSED (orvex_results.h).
    virtual int Process(void *metaFrame, void *runInfo);
    /// Gives the session back: its key is queued and the release thread
    /// destroys it later. Do not use the session afterwards. Slot 11.
    virtual void Destory();

    /// The manager's key: the creation millisecond, moved on to the next
    /// free one when two sessions share one.
    long GetKey();
    /// The working-buffer holder itself, so a frame stage can move a buffer
    /// in or out; owned by the session.
    RawBuffer *GetMRawProcessOutParams();

    Session(const Session &) = delete;             ///< not copyable
    Session &operator=(const Session &) = delete;  ///< not copyable

private:
    friend class SessionMgr;
    // Only the manager changes a key, to keep keys unique.
    void SetKey(long newKey) { key = newKey; }

    orvex::MetaSession metaSession;
    int cameraId = 0;
    unsigned int yuvWidth = 0;
    unsigned int yuvHeight = 0;
    unsigned int yuvStride = 0;
    std::function<void(long &)> releaseFn;
    long key;
    RawBuffer rawBuffer;
};

#endif
