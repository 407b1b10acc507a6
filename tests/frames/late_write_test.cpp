// A frame whose kernel is still queued when a flush or a finish fails: the
// stage must not give the buffers back to the host while the kernel can
// still write them. The host here is pooled: it hands freed memory out again
// at once at the same offsets, and fills it with its own bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel_args.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/util/ostra_malloc.h"
#include "wrapped_frame.h"

namespace {

using orvex_test::HostFrame;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kFill = 0x0BADF00Du;
// Busy work per output word: the kernel finishes well after the stage
// could have returned.
constexpr uint32_t kRounds = 40000;
constexpr uint8_t kHostBytes = 0xA5;

uint32_t Load(const uint32_t *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

// Fills the output stream's words with kFill through a kernel that finishes
// late on purpose, counting finished words in `done` (a driver buffer of the
// test's own), then waits for it like the reference object does.
class SlowRaw2x : public Raw2xObject {
public:
    int32_t Process(Raw2xParam *param, int32_t /*mountPosition*/) override
    {
        VXC::OpenCL *cl = GetOpenCL();
        if (cl == nullptr) {
            return 6;
        }
        const Raw2xStreamInfo &out = param->outStreamInfo;
        output = out.virtAddr;
        outputBytes = out.size;
        words = out.size / 4;
        using Kind = VXC::OpenCL::ArgKind;
        const VXC::OpenCL::Arg args[5] = {
            orvex_test::Memory(Kind::kHostAddress, out.virtAddr, static_cast<int32_t>(out.size), CL_MEM_WRITE_ONLY),
            orvex_test::Memory(Kind::kHostAddress, done, 4096),
            orvex_test::Scalar(Kind::kUint32, kFill),
            orvex_test::Scalar(Kind::kUint32, kRounds),
            orvex_test::Scalar(Kind::kUint32, uint32_t{0}),
        };
        const size_t global[] = {words};
        const VXC::OpenCL::WorkGroup workGroup = orvex_test::Geometry(1, global);
        if (!cl->Call("orvex_test_slow_fill", workGroup, args, 5)) {
            return 7;
        }
        return cl->FinishAndInvalidate(out.virtAddr) ? 0 : 8;
    }

    uint32_t *done = nullptr;
    void *output = nullptr;
    uint32_t outputBytes = 0;
    size_t words = 0;
};

class LateWrites : public orvex_test::WrappedFrames {
protected:
    void SetUp() override
    {
        WrappedFrames::SetUp();
        // The counter lives outside the frame's pool, so the pool is empty
        // again once the frame's buffers are freed.
        sim.UseWholeAllocations();
        counter = static_cast<uint32_t *>(MallocAlign(4096));
        ASSERT_NE(counter, nullptr);
        std::memset(counter, 0, 4096);
        sim.UsePool(kPoolBytes);
        object.done = counter;
        slot.target = &object;
        Geometry(kWidth, kHeight);
    }
    void TearDown() override
    {
        FreeAlign(counter);
        WrappedFrames::TearDown();
    }

    // Waits (bounded) until every word of the kernel is written.
    bool KernelFinished() const
    {
        for (int i = 0; i < 12000 && Load(counter) < object.words; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Load(counter) == object.words;
    }

    uint32_t *counter = nullptr;
    SlowRaw2x object;
};

TEST_F(LateWrites, NoBufferGoesBackWhileTheKernelMayRun)
{
    struct Case {
        const char *name;
        std::vector<const char *> failingEntries;  // the first call of each fails
        std::vector<const char *> alwaysFailing;   // every call of each fails
        bool buffersKept;                          // the queue cannot be waited for at all
    } cases[] = {
        {"flush after the launch fails", {"clFlush"}, {}, false},
        {"finish fails", {"clFinish"}, {}, false},
        {"every finish fails: the launch's event is waited for", {}, {"clFinish"}, false},
        {"neither finish nor wait works: buffers kept", {}, {"clFinish", "clWaitForEvents"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        __atomic_store_n(counter, 0u, __ATOMIC_RELEASE);
        wrap.reset();
        for (const char *entry : c.failingEntries) {
            wrap.fail_entry(entry, CL_OUT_OF_RESOURCES, 1);
        }
        for (const char *entry : c.alwaysFailing) {
            wrap.fail_entry(entry, CL_OUT_OF_RESOURCES, 0);
        }
        HostFrame frame(kWidth, kHeight);
        orvex_test::LogCapture log;
        EXPECT_EQ(session->Process(&frame.meta, &frame.run), ORVEX_FRAME_RAW2X_FAILED);
        const uint32_t finishedAtReturn = Load(counter);
        wrap.clear_failures();
        ASSERT_NE(object.output, nullptr);
        EXPECT_TRUE(frame.OutputUntouched());
        ASSERT_GT(object.words, 0u);
        if (!c.buffersKept) {
            EXPECT_EQ(finishedAtReturn, object.words) << "Process returned while its kernel still ran";
        }

        // The host hands the pool out again at once and fills it.
        const uint32_t bytes = kPoolBytes / 2;
        void *again = record.driver_mem_malloc(bytes, "LATE_WRITE_HOST", nullptr);
        ASSERT_NE(again, nullptr);
        std::memset(again, kHostBytes, bytes);
        const auto *start = static_cast<uint8_t *>(again);
        const auto *old = static_cast<uint8_t *>(object.output);
        const bool reused = start <= old && old + object.outputBytes <= start + bytes;
        EXPECT_EQ(reused, !c.buffersKept) << "the frame's output memory is handed out again unless kept";

        ASSERT_TRUE(KernelFinished());
        size_t overwritten = 0;
        for (uint32_t i = 0; i < bytes; ++i) {
            overwritten += start[i] != kHostBytes ? 1 : 0;
        }
        EXPECT_EQ(overwritten, 0u) << "bytes of the host's new buffer written by the frame's kernel";
        EXPECT_EQ(record.driver_mem_free(again, "LATE_WRITE_HOST", nullptr), 0);

        const auto kept = sim.Outstanding();
        if (c.buffersKept) {
            // The frame's two buffers (besides the counter), logged.
            ASSERT_EQ(kept.size(), 3u);
            EXPECT_GT(log.CountContaining("GPU work of the frame may still run"), 0u);
            for (const auto &b : kept) {
                if (b.addr != counter) {
                    FreeAlign(b.addr);
                }
            }
        } else {
            EXPECT_EQ(kept.size(), 1u);
        }
        EXPECT_EQ(GetOpenCL(), nullptr);
        (void)wrap.release_refused();
        EXPECT_TRUE(wrap.balanced()) << orvex_test::CountsText(wrap);
        orvex_test::ExpectNoMappingLeft();
    }
}

}  // namespace
