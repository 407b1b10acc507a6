// The OpenCL driver adapter's imports on several threads at once, over the
// system's implementation: the table of kept mappings is shared by every
// import, release and destructor callback.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "adapter_probe.h"
#include "adapter_test_support.h"

namespace {

using adapter_test::Adapter;
using adapter_test::kDmaBuf;
using adapter_test::SharedFile;

// Opens the adapter and makes a GPU context that all the worker threads share. The live-import
// count taken in SetUp is what the test must come back to once its threads have ended.
class ClAdapterThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(cl.handle, nullptr) << dlerror();
        ASSERT_NE(cl.clImportMemoryARM, nullptr);
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        cl_int status = CL_SUCCESS;
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // Taken last, so whatever the set-up itself leaves alive belongs to the baseline.
        baseImports = cl.liveImports();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the context may still be
        // null.
        if (context != nullptr) {
            cl.clReleaseContext(context);
        }
    }

    Adapter cl;
    cl_context context = nullptr;
    int baseImports = 0;
};

// Imports, sub-buffers and releases on several threads at once, of files
// they share and files of their own (one of which grows), each import
// showing its own file's bytes; the system implementation runs destructor
// callbacks on threads of its own meanwhile.
TEST_F(ClAdapterThreads, ImportsEachSeeTheirFileAndBalance)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 150;
    constexpr size_t kPage = 4096;
    // Word i of a file holds its tag plus i. The largest file has 8 pages, or 8192 words, far
    // below the step of 1048576, so no value occurs in two files.
    constexpr uint32_t kTagStep = 1u << 20;
    std::vector<std::unique_ptr<SharedFile>> files;
    for (int i = 0; i < 3 + kThreads; ++i) {  // three shared, one for each thread
        files.push_back(std::make_unique<SharedFile>(4 * kPage));
        ASSERT_GE(files.back()->fd, 0);
        ASSERT_TRUE(files.back()->Fill(static_cast<uint32_t>(i) * kTagStep));
    }
    // Each thread writes its own element only, so no lock is needed; the total is read after the
    // joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SharedFile &own = *files[3 + static_cast<size_t>(t)];
            cl_mem previous = nullptr;  // one import lives into the next round
            for (int r = 0; r < kRounds; ++r) {
                // At round 75 the thread's own file doubles in length and gets the same tag again,
                // so the words expected below stay the same.
                if (r == kRounds / 2 && (!own.Resize(8 * kPage) || !own.Fill((3u + t) * kTagStep))) {
                    ++failures[static_cast<size_t>(t)];
                }
                // Even rounds walk the shared files (rounds 0, 2, 4, 6 take 0, 1, 2, 0); odd
                // rounds take the thread's own.
                const size_t which = r % 2 == 0 ? static_cast<size_t>(r / 2 % 3) : 3 + static_cast<size_t>(t);
                int descriptor = files[which]->fd;
                const size_t size = kPage * (1 + static_cast<size_t>(r % 4));
                cl_int status = CL_SUCCESS;
                cl_mem mem = cl.clImportMemoryARM(context, CL_MEM_READ_WRITE, kDmaBuf, &descriptor, size, &status);
                if (mem == nullptr || status != CL_SUCCESS) {
                    ++failures[static_cast<size_t>(t)];
                    continue;
                }
                void *host = nullptr;
                cl.clGetMemObjectInfo(mem, CL_MEM_HOST_PTR, sizeof(host), &host, nullptr);
                const auto *words = static_cast<const uint32_t *>(host);
                const size_t last = size / sizeof(uint32_t) - 1;
                const uint32_t tag = static_cast<uint32_t>(which) * kTagStep;
                if (host == nullptr || words[0] != tag || words[last] != tag + last) {
                    ++failures[static_cast<size_t>(t)];
                }
                // Odd rounds start at the second page. Their imports have 2 or 4 pages, so the
                // region fits: round 1 ends exactly at 8192 bytes.
                cl_buffer_region region{kPage * static_cast<size_t>(r % 2), kPage};
                cl_mem sub =
                    cl.clCreateSubBuffer(mem, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
                cl.clReleaseMemObject(mem);  // the sub-buffer keeps it
                if (sub != nullptr) {
                    cl.clReleaseMemObject(sub);
                } else {
                    ++failures[static_cast<size_t>(t)];
                }
                if (previous != nullptr) {
                    cl.clReleaseMemObject(previous);
                }
                previous = nullptr;
                if (r % 3 == 0) {
                    previous = cl.clImportMemoryARM(context, CL_MEM_READ_ONLY, kDmaBuf, &descriptor, kPage, nullptr);
                }
            }
            // Round 149 leaves nothing behind, so this matters when a failed import skipped the
            // release above, or if the number of rounds changes.
            if (previous != nullptr) {
                cl.clReleaseMemObject(previous);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    // Destructor callbacks run on the implementation's threads and can lag behind the releases,
    // hence Settled instead of a plain read.
    EXPECT_EQ(orvex_test::Settled(cl.liveImports, baseImports), baseImports);
    EXPECT_LE(cl.keptMappings(), ORVEX_CL_ADAPTER_IDLE_MAPPINGS);
    for (size_t i = 0; i < files.size(); ++i) {
        // Six threads import the shared files, yet one mapping at most may remain for each.
        EXPECT_LE(files[i]->Mappings(), 1) << i;
    }
}

}  // namespace
