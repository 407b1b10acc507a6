/*
 * Runs the start, stop and conversion calls of a raw2x object in a fixed order, with start and
 * stop able to go through the ffrt task runtime. Queued tasks depend on the client's own address,
 * so they run one after another in the order they were submitted. Conversions run on the calling
 * thread once that queue has drained. The started flag and the start result have no lock here:
 * callers wait for the queued tasks before reading them.
 */
#include "orvex/host/raw2x_client.h"

#include <functional>
#include <new>
#include <utility>

#include "ffrt/ffrt_task.h"
#include "log/orvex_log.h"
#include "utils/common/elapsed_clock.h"

namespace {

// A task in runtime storage: the header the runtime calls through (first, so
// its address is the storage's), then the function object it runs and
// destroys.
struct ClientTask {
    ffrt_function_header_t header;
    std::function<void()> fn;
};
static_assert(sizeof(ClientTask) <= ffrt_auto_managed_function_storage_size, "a task fits its storage");

void ExecTask(void *storage)
{
    static_cast<ClientTask *>(storage)->fn();
}

void DestroyTask(void *storage)
{
    // Only the destructor runs here, which releases what the closure holds; the storage itself
    // belongs to the runtime.
    static_cast<ClientTask *>(storage)->~ClientTask();
}

// Every task of a client names the client's address, as input and output.
struct ClientDeps {
    // deps points at this object's own item, so a copy would still point into the original; hence
    // no copying.
    explicit ClientDeps(const Raw2xClient *client) : item{ffrt_dependence_data, client}, deps{1, &item} {}
    ClientDeps(const ClientDeps &) = delete;
    ClientDeps &operator=(const ClientDeps &) = delete;
    ffrt_dependence_t item;
    ffrt_deps_t deps;
};

void WaitFor(const Raw2xClient *client)
{
    const ClientDeps d(client);
    ffrt_wait_deps(&d.deps);
}

// The closures queued here hold a pointer and an int, which std::function
// keeps without allocating.
void Submit(const Raw2xClient *client, std::function<void()> fn)
{
    void *storage = ffrt_alloc_auto_managed_function_storage_base(ffrt_function_kind_general);
    if (storage == nullptr) {
        // Without storage the task runs here, after the ones before it, so
        // the order of the client's tasks still holds.
        WaitFor(client);
        fn();
        return;
    }
    auto *task = new (storage) ClientTask{{ExecTask, DestroyTask, {0, 0}}, std::move(fn)};
    const ClientDeps d(client);
    // The client's address goes in as both input and output, so a start followed by a stop cannot
    // overlap or swap.
    ffrt_submit_base(&task->header, &d.deps, &d.deps, nullptr);
}

}  // namespace

Raw2xClient::~Raw2xClient()
{
    Stop();
    Sync();
}

void Raw2xClient::Start(Raw2xStartParams params, bool async)
{
    // Lets earlier tasks finish first, since the synchronous path below touches started and
    // startResult directly.
    Sync();
    const int mountPosition = params.mountPosition;
    if (!async) {
        startResult = StartImpl(mountPosition);
        return;
    }
    Submit(this, [this, mountPosition] { startResult = StartImpl(mountPosition); });
}

int Raw2xClient::StartImpl(int mountPosition)
{
    if (started) {
        ORVEX_LOGW("Raw2xClient is started.");
        return 0;
    }
    // With no object this reports 0 but leaves started false, so a later Process comes through
    // here again.
    if (raw2xClient == nullptr) {
        return 0;
    }
    ORVEX_LOGD("raw2xClient:%p mountPosition:%d", static_cast<void *>(raw2xClient), mountPosition);
    int32_t position = mountPosition;
    const ElapsedClock clock;
    const int ret = raw2xClient->Start(&position);
    const double ms = clock.ElapsedMs();
    if (ret != 0) {
        ORVEX_LOGE("Raw2x start is failed. ret:%d ", ret);
        return ret;
    }
    ORVEX_LOGD(ORVEX_TIME_FORMAT, "__Raw2xStart", ms);
    started = true;
    return 0;
}

void Raw2xClient::Sync()
{
    WaitFor(this);
}

bool Raw2xClient::Process(Raw2xParam &param, Raw2YuvCommandType command)
{
    Sync();
    // Covers a client never started, one stopped since, and one whose queued start failed: a start
    // that returned 5 left started false, so it is tried once more here with this frame's mount
    // position, and the new result replaces the 5.
    if (!started) {
        ORVEX_LOGW("Raw2x is not inited.");
        startResult = StartImpl(param.mountPosition);
    }
    if (startResult != 0) {
        ORVEX_LOGE("Raw2x start is failed. startRet:%d", startResult);
        return false;
    }
    const std::string text = CommandToString(command);
    ORVEX_LOGD("Raw2x command:%s", text.c_str());
    int32_t (Raw2xAlgorithm::*entry)(Raw2xParam *) = nullptr;
    switch (command) {
        case Raw2yuvCommand:
            entry = &Raw2xAlgorithm::Raw2Yuv;
            break;
        case RGB2YuvCommand:
            entry = &Raw2xAlgorithm::Rgb2Yuv;
            break;
        default:
            ORVEX_LOGE("Invalide commandType");
            return false;
    }
    int ret = 0;
    if (raw2xClient != nullptr) {
        const ElapsedClock clock;
        ret = (raw2xClient->*entry)(&param);
        ORVEX_LOGD(ORVEX_TIME_FORMAT, "__R2X_Process", clock.ElapsedMs());
    }
    if (ret != 0) {
        ORVEX_LOGE("Raw2x is failed. ret:%d commandType:%s", ret, text.c_str());
        return false;
    }
    return true;
}

std::string Raw2xClient::CommandToString(Raw2YuvCommandType &command)
{
    switch (command) {
        case Raw2yuvCommand:
            return "Raw2yuvCommand";
        case RGB2YuvCommand:
            return "RGB2YuvCommand";
        default:
            return "InvalideCommand";
    }
}

void Raw2xClient::Stop()
{
    // Queued rather than run directly, so a start still pending completes before started is
    // tested. A second Stop finds started false and does not call the object again.
    Submit(this, [this] {
        const ElapsedClock clock;
        if (started && raw2xClient != nullptr) {
            raw2xClient->Stop();
            started = false;
        }
        ORVEX_LOGD(ORVEX_TIME_FORMAT, "__Raw2xStop", clock.ElapsedMs());
    });
    Sync();
}
