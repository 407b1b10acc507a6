// What the host works with after OrvexGetSession. The host reaches it through
// its virtual functions, so their order below is part of the host interface.
#ifndef ORVEX_SESSION_H
#define ORVEX_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>

#include "orvex/host/orvex_results.h"
#include "orvex/orvex_visibility.h"
#include "orvex_proto/meta_session.h"

class SessionMgr;

class ORVEX_EXPORT Session {
public:
    using RawBuffer = std::unique_ptr<uint16_t[], void (*)(const void *)>;

    explicit Session(std::function<void(long &)> releaseFn);
    virtual ~Session();  // slots 0 and 1

    virtual int GetCameraId();                       // slot 2
    virtual void SetCameraId(int cameraId);          // slot 3
    virtual unsigned int GetYuvWidth();              // slot 4
    virtual void SetYuvWidth(unsigned int width);    // slot 5
    virtual unsigned int GetYuvHeight();             // slot 6
    virtual void SetYuvHeight(unsigned int height);  // slot 7
    virtual unsigned int GetYuvStride();             // slot 8
    virtual void SetYuvStride(unsigned int stride);  // slot 9
    // One frame (camera::MetaFrame, OrvexRunInfo): ORVEX_OK or an
    // ORVEX_FRAME_* result of orvex_results.h.
    virtual int Process(void *metaFrame, void *runInfo);  // slot 10
    virtual void Destory();                               // slot 11

    long GetKey();
    // The working-buffer holder itself, so a stage can move a buffer in or out.
    RawBuffer *GetMRawProcessOutParams();

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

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
