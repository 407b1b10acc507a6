// A client for host code that drives a raw2x algorithm object directly: it
// starts the algorithm once (at once or as a background task), dispatches
// conversion commands to it with timing, and stops it. Start and stop run as
// task runtime tasks that name the client's address, so a command always
// waits for a pending start and a stop for everything queued before it.
//
// One caller thread per client: nothing locks Process against a concurrent
// Process. Different clients never wait for each other.
#ifndef ORVEX_RAW2X_CLIENT_H
#define ORVEX_RAW2X_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "orvex/host/raw2x_param.h"
#include "orvex/orvex_visibility.h"

enum Raw2YuvCommandType : int32_t {
    Raw2yuvCommand = 0,  // entry 4 of the algorithm
    RGB2YuvCommand = 1,  // entry 6
};

struct Raw2xStartParams {
    int32_t mountPosition;
};

// The wrapped algorithm as the client calls it: entries 2 (start), 3 (stop),
// 4 (raw-to-YUV) and 6 (RGB-to-YUV) of its virtual table, after the two
// destructor entries. Each returns 0 on success. Hosts implement it.
class Raw2xAlgorithm {
public:
    virtual ~Raw2xAlgorithm() = default;
    virtual int32_t Start(int32_t *mountPosition) = 0;
    virtual void Stop() = 0;
    virtual int32_t Raw2Yuv(Raw2xParam *param) = 0;
    // Entry 5 is the algorithm's own; the client never calls it.
    virtual int32_t Reserved(Raw2xParam *param)
    {
        (void)param;
        return -1;
    }
    virtual int32_t Rgb2Yuv(Raw2xParam *param) = 0;
};

// Host code creates the object, so these three members sit at fixed offsets
// (0, 8, 16); they are all the library touches.
class ORVEX_EXPORT Raw2xClient {
public:
    Raw2xClient() = default;
    // `algorithm` is not owned and may be null (then every start and every
    // valid command succeeds without effect).
    explicit Raw2xClient(Raw2xAlgorithm *algorithm) : raw2xClient(algorithm) {}
    // Stop(), then waits once more for every task on this client.
    ~Raw2xClient();
    // The client's address orders its tasks.
    Raw2xClient(const Raw2xClient &) = delete;
    Raw2xClient &operator=(const Raw2xClient &) = delete;

    // Waits for this client's tasks, then starts the algorithm with the
    // mount position of `params`: here, or (async) in a task, returning
    // before it has run. The result lands in startResult.
    void Start(Raw2xStartParams params, bool async);
    // The start itself: 0, or the algorithm's non-zero start result.
    int StartImpl(int mountPosition);
    // Waits until every task queued on this client has finished.
    void Sync();
    // One conversion, after any pending start; starts a client that is not
    // started with the mount position of `param`. True on success.
    bool Process(Raw2xParam &param, Raw2YuvCommandType command);
    std::string CommandToString(Raw2YuvCommandType &command);
    // Queues the stop and waits for it and for everything before it.
    void Stop();

    bool started = false;
    alignas(8) int32_t startResult = 0;
    alignas(8) Raw2xAlgorithm *raw2xClient = nullptr;
};

static_assert(offsetof(Raw2xClient, started) == 0, "Raw2xClient::started offset");
static_assert(offsetof(Raw2xClient, startResult) == 8, "Raw2xClient::startResult offset");
static_assert(offsetof(Raw2xClient, raw2xClient) == 16, "Raw2xClient::raw2xClient offset");
static_assert(sizeof(Raw2xClient) == 24, "Raw2xClient size");
static_assert(sizeof(Raw2YuvCommandType) == 4 && sizeof(Raw2xStartParams) == 4, "32-bit command and start record");

#endif
