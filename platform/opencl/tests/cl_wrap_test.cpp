// The failing wrapper driver, enough to trust it as the base of the frame
// fault sweep: opened by path, entry points taken with dlsym, objects made
// on the system's implementation through the adapter.
#include <gtest/gtest.h>

#include <string>

#include "cl_wrap_control.h"
#include "driver_entry_points.h"

namespace {

struct Wrapped : ClWrap, DriverEntryPoints {
    Wrapped() : ClWrap(ORVEX_CL_WRAP_DIR)
    {
        if (ok()) {
            Resolve(handle());
            reset();
        }
    }
};

class ClWrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cl.ok());
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        cl_int status = CL_INVALID_VALUE;
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
    }
    void TearDown() override
    {
        if (context != nullptr) {
            EXPECT_EQ(cl.clReleaseContext(context), CL_SUCCESS);
        }
        EXPECT_EQ(cl.clReleaseDevice(device), CL_SUCCESS);
        (void)cl.release_refused();
        EXPECT_TRUE(cl.balanced());
    }

    cl_mem Buffer(cl_int *status) { return cl.clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, status); }

    Wrapped cl;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
};

// The armed call, and only it, is refused and not forwarded; calls are
// numbered across entry points.
TEST_F(ClWrapTest, TheNthCallIsRefusedAsADriverWould)
{
    const long before = cl.calls();
    EXPECT_EQ(before, 3);
    EXPECT_EQ(std::string(cl.call_name(3)), "clCreateContext");
    cl.fail_call(2, CL_OUT_OF_RESOURCES);
    cl_int status = CL_INVALID_VALUE;
    cl_mem first = Buffer(&status);
    EXPECT_EQ(status, CL_SUCCESS);
    cl_mem refused = Buffer(&status);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(status, CL_OUT_OF_RESOURCES);
    cl_mem third = Buffer(&status);
    EXPECT_EQ(status, CL_SUCCESS);
    EXPECT_EQ(cl.calls(), before + 3);
    EXPECT_EQ(cl.refusals(), 1);
    EXPECT_EQ(cl.counts(CLOBJ_MEM).created, 2);

    // A scripted entry: every flush from now, nothing else.
    cl_command_queue queue = cl.clCreateCommandQueueWithProperties(context, device, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl.fail_entry("clFlush", CL_INVALID_COMMAND_QUEUE, 0);
    EXPECT_EQ(cl.clFlush(queue), CL_INVALID_COMMAND_QUEUE);
    EXPECT_EQ(cl.clFlush(queue), CL_INVALID_COMMAND_QUEUE);
    EXPECT_EQ(cl.clFinish(queue), CL_SUCCESS);
    cl.clear_failures();
    EXPECT_EQ(cl.clFlush(queue), CL_SUCCESS);
    EXPECT_EQ(cl.entry_calls("clFlush"), 3);

    EXPECT_EQ(cl.clReleaseCommandQueue(queue), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseMemObject(first), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseMemObject(third), CL_SUCCESS);
}

// A refused release leaves the object alive and counted as refused; it is
// given back on request. Without it the counts do not balance.
TEST_F(ClWrapTest, RefusedReleasesAreCountedAndGivenBack)
{
    cl_int status = CL_INVALID_VALUE;
    cl_mem mem = Buffer(&status);
    ASSERT_EQ(status, CL_SUCCESS);
    auto retain = reinterpret_cast<decltype(&::clRetainMemObject)>(dlsym(cl.handle(), "clRetainMemObject"));
    ASSERT_NE(retain, nullptr);
    ASSERT_EQ(retain(mem), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseMemObject(mem), CL_SUCCESS);
    EXPECT_FALSE(cl.balanced()) << "one reference is still out";
    cl.fail_entry("clReleaseMemObject", CL_INVALID_MEM_OBJECT, 1);
    EXPECT_EQ(cl.clReleaseMemObject(mem), CL_INVALID_MEM_OBJECT);
    const ClObjectCounts c = cl.counts(CLOBJ_MEM);
    EXPECT_EQ(c.created, 1);
    EXPECT_EQ(c.retained, 1);
    EXPECT_EQ(c.released, 1);
    EXPECT_EQ(c.refused, 1);
    // Still alive in the implementation (asked of the adapter) until given back.
    void *adapter = dlopen(ORVEX_VENDOR_LIB_DIR "libOpenCL.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(adapter, nullptr);
    auto info = reinterpret_cast<decltype(&::clGetMemObjectInfo)>(dlsym(adapter, "clGetMemObjectInfo"));
    ASSERT_NE(info, nullptr);
    size_t size = 0;
    EXPECT_EQ(info(mem, CL_MEM_SIZE, sizeof(size), &size, nullptr), CL_SUCCESS);
    EXPECT_EQ(size, 64u);
    dlclose(adapter);
    EXPECT_EQ(cl.release_refused(), 1);
    EXPECT_EQ(cl.release_refused(), 0);
}

// The import extension is the wrapper's own, in front of the adapter's, so
// imports can be refused and are counted; a refused query finds nothing.
TEST_F(ClWrapTest, ImportExtensionGoesThroughTheWrapper)
{
    void *import = cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM");
    EXPECT_EQ(import, dlsym(cl.handle(), "clImportMemoryARM"));
    cl.fail_entry("clGetExtensionFunctionAddressForPlatform", CL_INVALID_VALUE, 1);
    EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"), nullptr);
    cl.fail_entry("clImportMemoryARM", CL_OUT_OF_RESOURCES, 1);
    auto importFn = reinterpret_cast<decltype(&::clImportMemoryARM)>(import);
    int fd = -1;
    cl_int status = CL_SUCCESS;
    EXPECT_EQ(importFn(context, CL_MEM_READ_WRITE, nullptr, &fd, 4096, &status), nullptr);
    EXPECT_EQ(status, CL_OUT_OF_RESOURCES);
    EXPECT_EQ(cl.entry_calls("clImportMemoryARM"), 1);
    EXPECT_EQ(cl.counts(CLOBJ_MEM).created, 0);
}

}  // namespace
