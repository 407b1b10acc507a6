/// @file
/// A client for host code that drives a raw2x algorithm object directly: it
/// starts the algorithm once (at once or as a background task), dispatches
/// conversion commands to it with timing, and stops it. Start and stop run as
/// task runtime tasks that name the client's address, so a command always
/// waits for a pending start and a stop for everything queued before it.
///
/// One caller thread per client: nothing locks Process against a concurrent
/// Process. Different clients never wait for each other.
#ifndef ORVEX_RAW2X_CLIENT_H
#define ORVEX_RAW2X_CLIENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "orvex/host/raw2x_param.h"
#include "orvex/orvex_visibility.h"

/// What Raw2xClient::Process asks of the algorithm.
enum Raw2YuvCommandType : int32_t {
    Raw2yuvCommand = 0,  ///< RAW to YUV: entry 4 of the algorithm
    RGB2YuvCommand = 1,  ///< interleaved RGB to YUV: entry 6
};

/// What Raw2xClient::Start hands the algorithm's start.
struct Raw2xStartParams {
    int32_t mountPosition;  ///< the camera's mount position
};

/// The wrapped algorithm as the client calls it: entries 2 (start), 3 (stop),
/// 4 (raw-to-YUV) and 6 (RGB-to-YUV) of its virtual table, after the two
/// destructor entries. Hosts implement it and own the object.
class Raw2xAlgorithm {
public:
    virtual ~Raw2xAlgorithm() = default;
    /// Entry 2: starts the algorithm for the mount position pointed to;
    /// 0 on success.
    virtual int32_t Start(int32_t *mountPosition) = 0;
    /// Entry 3: stops a started algorithm.
    virtual void Stop() = 0;
    /// Entry 4: converts the RAW frame of `param` to YUV; 0 on success.
    virtual int32_t Raw2Yuv(Raw2xParam *param) = 0;
    /// Entry 5 is the algorithm's own; the client never calls it.
    virtual int32_t Reserved(Raw2xParam *param)
    {
        (void)param;
        return -1;
    }
    /// Entry 6: converts the interleaved 8-bit RGB image of `param` to YUV;
    /// 0 on success.
    virtual int32_t Rgb2Yuv(Raw2xParam *param) = 0;
};

/// Drives one Raw2xAlgorithm. Host code creates the object, so its three
/// data members sit at fixed offsets (0, 8, 16); they are all the library
/// touches. One caller thread per client.
class ORVEX_EXPORT Raw2xClient {
public:
    /// A client without an algorithm.
    Raw2xClient() = default;
    /// `algorithm` is not owned and may be null (then every start and every
    /// valid command succeeds without effect).
    explicit Raw2xClient(Raw2xAlgorithm *algorithm) : raw2xClient(algorithm) {}
    /// Stop(), then waits once more for every task on this client.
    ~Raw2xClient();
    /// Not copyable: the client's address orders its tasks.
    Raw2xClient(const Raw2xClient &) = delete;
    /// Not copyable: the client's address orders its tasks.
    Raw2xClient &operator=(const Raw2xClient &) = delete;

    /// Waits for this client's tasks, then starts the algorithm with the
    /// mount position of `params`: here, or (async) in a task, returning
    /// before it has run. The result lands in startResult.
    void Start(Raw2xStartParams params, bool async);
    /// The start itself, on the calling thread; a started client is left
    /// as it is (a warning).
    /// @return 0, or the algorithm's non-zero start result.
    int StartImpl(int mountPosition);
    /// Waits until every task queued on this client has finished.
    void Sync();
    /// One conversion, after any pending start; starts a client that is not
    /// started with the mount position of `param`.
    /// @return true on success; false when the start failed, the command is
    ///         unknown or the algorithm returned non-zero (each logged).
    bool Process(Raw2xParam &param, Raw2YuvCommandType command);
    /// The command's name ("Raw2yuvCommand", "RGB2YuvCommand"), or
    /// "InvalideCommand".
    std::string CommandToString(Raw2YuvCommandType &command);
    /// Queues the stop and waits for it and for everything before it.
    void Stop();

    bool started = false;                              ///< the algorithm has started
    alignas(8) int32_t startResult = 0;                ///< the last start's result
    alignas(8) Raw2xAlgorithm *raw2xClient = nullptr;  ///< the algorithm, not owned
};

static_assert(offsetof(Raw2xClient, started) == 0, "Raw2xClient::started offset");
static_assert(offsetof(Raw2xClient, startResult) == 8, "Raw2xClient::startResult offset");
static_assert(offsetof(Raw2xClient, raw2xClient) == 16, "Raw2xClient::raw2xClient offset");
static_assert(sizeof(Raw2xClient) == 24, "Raw2xClient size");
static_assert(sizeof(Raw2YuvCommandType) == 4 && sizeof(Raw2xStartParams) == 4, "32-bit command and start record");

#endif
