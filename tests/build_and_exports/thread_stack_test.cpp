// Every thread the library starts, on the stack it would get on the platform
// with the smallest default: the size its attributes ask for, or else musl's
// 128 KiB (glibc gives 8 MiB). This binary defines pthread_create: each new
// thread runs on a stack mapped and painted here, with a guard page below
// it, so a thread that needs more than it would get faults on every C
// library, and the paint it left tells how deep it went. Each kind of thread
// must stay within half of its stack.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "eventually.h"
#include "fill_raw2x.h"
#include "host_raw2x/wrapped_raw2x.h"
#include "host_session.h"
#include "host_sim/host_sim.h"
#include "log_capture.h"
#include "next_pthread_create.h"
#include "orvex/host/frame_records.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/raw2x_client.h"
#include "orvex/host/raw2x_param.h"
#include "orvex/host/session.h"
#include "orvex/util/packed_raw.h"
#include "orvex_proto/meta_session.h"
#include "reference_unpack.h"

namespace {

constexpr size_t kSmallestDefault = 128 * 1024;
constexpr unsigned char kPaint = 0xA5;

struct PaintedStack {
    unsigned char *low;  // lowest usable byte, just above the guard page
    size_t size;
};

std::mutex g_mutex;
std::vector<PaintedStack> g_stacks;  // kept mapped: a thread may outlive its test

size_t Page()
{
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    size_t size = kSmallestDefault;
    int detach = PTHREAD_CREATE_JOINABLE;
    if (attr != nullptr) {
        pthread_attr_getstacksize(attr, &size);
        pthread_attr_getdetachstate(attr, &detach);
    }
    const size_t page = Page();
    size = (size + page - 1) / page * page;
    void *map = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return EAGAIN;
    }
    mprotect(map, page, PROT_NONE);
    auto *low = static_cast<unsigned char *>(map) + page;
    std::memset(low, kPaint, size);
    pthread_attr_t own;
    pthread_attr_init(&own);
    pthread_attr_setstack(&own, low, size);
    pthread_attr_setdetachstate(&own, detach);
    const int rc = orvex_test::NextPthreadCreate()(thread, &own, start, arg);
    pthread_attr_destroy(&own);
    if (rc == 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_stacks.push_back(PaintedStack{low, size});
    }
    return rc;
}

namespace {

// The stacks of the threads started while `work` ran, with the deepest use
// of each: bytes from the top down to the lowest one no longer painted.
std::vector<std::pair<size_t, size_t>> UsedWhile(const std::function<void()> &work)
{
    size_t first = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        first = g_stacks.size();
    }
    work();
    std::vector<std::pair<size_t, size_t>> used;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = first; i < g_stacks.size(); ++i) {
        const PaintedStack &s = g_stacks[i];
        size_t untouched = 0;
        while (untouched < s.size && s.low[untouched] == kPaint) {
            ++untouched;
        }
        used.emplace_back(s.size - untouched, s.size);
    }
    return used;
}

void UnpackBothFormats()
{
    const int width = 640;
    const int height = 483;  // not a multiple of the bands: the caller takes a share too
    const int stride = width / 4 * 5 + 16;
    for (int format : {orvex_test::kFormatRaw10, orvex_test::kFormatMipi}) {
        std::vector<uint8_t> packed =
            orvex_test::RandomBytes(orvex_test::SourceBytes(format, width, height, stride), 7);
        std::vector<uint16_t> out(static_cast<size_t>(width) * height);
        ASSERT_EQ(Raw10To16Opt(orvex_test::AsSource(packed), out.data(), width, height, stride, format), 0);
        EXPECT_EQ(out, orvex_test::ReferenceFrame(packed, format, width, height, stride));
    }
}

void SessionsThroughTheReleaseThread()
{
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    OrvexInitInfo info{&record, nullptr};
    orvex_test::LogCapture capture;
    ASSERT_EQ(OrvexInit(&info), 0);
    const long live = orvex::MetaSession::LiveCount();
    constexpr size_t kSessions = 4;
    for (size_t i = 0; i < kSessions; ++i) {
        Session *s = OrvexGetSession();
        ASSERT_NE(s, nullptr);
        s->Destory();
    }
    // The release thread takes each handed-back session out of the registry
    // (and with it ends the session) before the manager shuts down.
    EXPECT_TRUE(orvex_test::Eventually([&] { return orvex::MetaSession::LiveCount() == live; }));
    EXPECT_EQ(OrvexDestroy(), 0);
}

// A frame whose image is past the size the stage copies on worker threads.
void FrameWithALargeImage()
{
    constexpr int kWidth = 2048;
    constexpr int kHeight = 1408;  // an image past the size copied on worker threads
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t record = sim.Allocator();
    orvex_test::FillRaw2x object(0x77);
    OrvexInitInfo info{&record, &object};
    orvex_test::LogCapture capture;  // the runtime finds no driver: quietly
    ASSERT_EQ(OrvexInit(&info), 0);
    Session *session = OrvexGetSession();
    ASSERT_NE(session, nullptr);
    orvex_test::SetGeometry(*session, kWidth, kHeight, kWidth);
    const size_t pitch = orvex_test::SourceBytes(orvex_test::kFormatRaw10, kWidth, 1, 0);
    std::vector<uint8_t> packed = orvex_test::RandomBytes(pitch * kHeight, 3);
    std::vector<uint8_t> yuv(static_cast<size_t>(kWidth) * kHeight * 3 / 2, 0);
    camera::MetaFrame meta{};
    meta.format = orvex_test::kFormatRaw10;
    meta.width = kWidth;
    meta.height = kHeight;
    meta.stride = static_cast<int32_t>(pitch);
    OrvexRunInfo run{packed.data(), nullptr, yuv.data(), nullptr};
    EXPECT_EQ(session->Process(&meta, &run), 0);
    EXPECT_TRUE(std::all_of(yuv.begin(), yuv.end(), [](uint8_t b) { return b == 0x77; }));
    session->Destory();
}

void ClientTasksOnTheRuntime()
{
    orvex_host::WrappedRaw2x algo;
    Raw2xClient client(&algo);
    client.Start(Raw2xStartParams{90}, true);
    client.Sync();
    EXPECT_TRUE(client.started);
    client.Stop();
    EXPECT_FALSE(client.started);
}

struct Kind {
    const char *what;
    void (*work)();
};

TEST(ThreadStacks, EachLibraryThreadStaysWithinHalfOfItsStack)
{
    const Kind kinds[] = {
        {"unpack workers", UnpackBothFormats},
        {"release thread", SessionsThroughTheReleaseThread},
        {"unpack and output copy workers of a frame", FrameWithALargeImage},
        {"task runtime workers", ClientTasksOnTheRuntime},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        const auto used = UsedWhile(k.work);
        ASSERT_FALSE(used.empty()) << k.what << " started no thread";
        size_t deepest = 0;
        for (const auto &[bytes, size] : used) {
            EXPECT_LE(bytes, size / 2) << k.what << ": " << bytes << " of " << size << " bytes";
            deepest = std::max(deepest, bytes);
        }
        std::printf("%s: %zu threads, deepest %zu bytes of %zu\n", k.what, used.size(), deepest, used[0].second);
    }
}

}  // namespace
