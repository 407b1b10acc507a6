// The fake OpenCL driver and the vendor queue library fixtures, driven the
// way the runtime's tests drive them: opened by path, OpenCL entry points
// taken with dlsym, scenarios set through the control functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver_entry_points.h"
#include "fake_cl_control.h"
#include "zel_be_fixture.h"

namespace {

// Joins the control functions and the OpenCL entry points of one opened driver. The entry points
// are resolved before reset puts the driver's state back, and they stay null if the library did
// not open, so ok() has to be checked before any call.
struct Driver : FakeCl, DriverEntryPoints {
    explicit Driver(const char *directory) : FakeCl(directory)
    {
        if (ok()) {
            Resolve(handle());
            reset();
        }
    }
};

// One kernel is spelled with "kernel" and one with "__kernel"; the kernel count of 2 further down
// needs both to be found.
const char kSource[] = "kernel void first(global int *a) {}\n__kernel void second(global int *b) {}\n";

// SetUp only checks the driver and creates no OpenCL objects, so a test can choose its platform
// scenario or script failures before it calls BringUp. The handles are members so that
// TearDownRuntime can release them; a test that wants balanced counts has to call it itself.
class FakeClTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cl.ok());
        ASSERT_NE(cl.clCreateImage, nullptr);
    }

    // Platform, first GPU device, context and queue of the default scenario.
    void BringUp(bool profiling = false)
    {
        // Each handle is needed by the next call, so these are fatal assertions. They end only
        // this helper, though, not the test that called it.
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        // Starts as an error, so a call that never writes the status cannot pass for a success.
        cl_int status = CL_INVALID_VALUE;
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // A list of name and value pairs closed by a zero. Without profiling the value is 0, which
        // asks for a queue with no special properties.
        const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES,
                                                  cl_queue_properties{profiling ? CL_QUEUE_PROFILING_ENABLE : 0u}, 0};
        queue = cl.clCreateCommandQueueWithProperties(context, device, properties, &status);
        ASSERT_EQ(status, CL_SUCCESS);
    }

    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value; a failed build is reported and the program is still returned. The caller owns the
    // program and must release it.
    cl_program BuiltProgram()
    {
        const char *text = kSource;
        cl_int status = CL_INVALID_VALUE;
        cl_program program = cl.clCreateProgramWithSource(context, 1, &text, nullptr, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        EXPECT_EQ(cl.clBuildProgram(program, 1, &device, "-cl-fast-relaxed-math", nullptr, nullptr), CL_SUCCESS);
        return program;
    }

    // Releases in the reverse order of BringUp. The device is released as well because this driver
    // counts devices handed out by clGetDeviceIDs, and the counts would not balance otherwise.
    void TearDownRuntime()
    {
        EXPECT_EQ(cl.clReleaseCommandQueue(queue), CL_SUCCESS);
        EXPECT_EQ(cl.clReleaseContext(context), CL_SUCCESS);
        EXPECT_EQ(cl.clReleaseDevice(device), CL_SUCCESS);
    }

    Driver cl{ORVEX_FAKE_CL_DIR};
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
};

TEST_F(FakeClTest, BringUpRunAndTearDownBalance)
{
    // Profiling is on because the event's start and end times are read later. The table at the end
    // counts every object made in between, so an added create call needs a release and a new
    // number there.
    BringUp(true);
    size_t workGroup = 0;
    cl_uint dims = 0;
    size_t sizes[3] = {};
    cl_ulong localMem = 0;
    cl_device_type type = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(workGroup), &workGroup, nullptr),
              CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof(sizes), sizes, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_LOCAL_MEM_SIZE, sizeof(localMem), &localMem, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, CL_DEVICE_TYPE_GPU);
    EXPECT_EQ(workGroup, 256u);
    EXPECT_EQ(dims, 3u);
    EXPECT_EQ(sizes[2], 64u);
    EXPECT_EQ(localMem, 32768u);

    // A program saved as a binary comes back with the same kernels.
    cl_program program = BuiltProgram();
    size_t binarySize = 0;
    ASSERT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(binarySize), &binarySize, nullptr),
              CL_SUCCESS);
    std::vector<unsigned char> binary(binarySize);
    unsigned char *binaryPtr = binary.data();
    // This query fills an array of pointers, one for each device, so the size passed is that of
    // one pointer and not of the binary. The vector must already have the length obtained by the
    // query before it.
    ASSERT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(binaryPtr), &binaryPtr, nullptr), CL_SUCCESS);
    const unsigned char *binaries[] = {binary.data()};
    cl_int binaryStatus = CL_INVALID_VALUE;
    cl_int status = CL_INVALID_VALUE;
    cl_program reloaded =
        cl.clCreateProgramWithBinary(context, 1, &device, &binarySize, binaries, &binaryStatus, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    EXPECT_EQ(binaryStatus, CL_SUCCESS);
    cl_kernel none[2] = {};
    // A program loaded from a binary still has to be built: kernels are refused here and granted
    // after clBuildProgram.
    EXPECT_EQ(cl.clCreateKernelsInProgram(reloaded, 2, none, nullptr), CL_INVALID_PROGRAM_EXECUTABLE);
    ASSERT_EQ(cl.clBuildProgram(reloaded, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    cl_uint count = 0;
    // With no array given, the call only reports how many kernels there are; the second call then
    // fills an array of that size.
    ASSERT_EQ(cl.clCreateKernelsInProgram(reloaded, 0, nullptr, &count), CL_SUCCESS);
    ASSERT_EQ(count, 2u);
    cl_kernel all[2] = {};
    ASSERT_EQ(cl.clCreateKernelsInProgram(reloaded, 2, all, nullptr), CL_SUCCESS);
    // A further kernel object beside the one of the same name in the array, which makes three to
    // release. The failed lookup of "third" adds none.
    cl_kernel second = cl.clCreateKernel(reloaded, "second", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    EXPECT_EQ(cl.clCreateKernel(reloaded, "third", &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_KERNEL_NAME);

    // Buffers hold their bytes; sub-buffers and imports record their regions.
    int host[64];
    for (int i = 0; i < 64; ++i) {
        host[i] = i * 11;
    }
    cl_mem buffer = cl.clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, sizeof(host), host, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // Origin 64 and size 128 cover bytes 64 to 191 of the 256-byte buffer, which are elements 16
    // to 47 of the host array.
    const cl_buffer_region region{64, 128};
    cl_mem sub = cl.clCreateSubBuffer(buffer, CL_MEM_READ_ONLY, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    auto import = reinterpret_cast<decltype(&::clImportMemoryARM)>(
        cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"));
    ASSERT_NE(import, nullptr);
    const cl_import_properties_arm dmaBuf[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
    int fd = 42;
    // The descriptor 42 is a bare number that the test never opened; the fake driver only has to
    // record it for mem_info.
    cl_mem imported = import(context, CL_MEM_READ_WRITE, dmaBuf, &fd, 8192, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    FakeClMemInfo info{};
    ASSERT_EQ(cl.mem_info(sub, &info), 1);
    EXPECT_EQ(info.kind, FAKECL_MEM_SUB_BUFFER);
    EXPECT_EQ(info.parent, buffer);
    EXPECT_EQ(info.origin, 64u);
    EXPECT_EQ(info.size, 128u);
    EXPECT_EQ(info.flags, CL_MEM_READ_ONLY);
    ASSERT_EQ(cl.mem_info(imported, &info), 1);
    EXPECT_EQ(info.kind, FAKECL_MEM_IMPORT);
    EXPECT_EQ(info.fd, 42);
    EXPECT_EQ(info.size, 8192u);
    int read[4] = {};
    // The read is blocking, so the array is filled on return. Its offset counts from the start of
    // the sub-buffer, not of the parent, which the expected values 198 and 231 confirm.
    ASSERT_EQ(cl.clEnqueueReadBuffer(queue, sub, CL_TRUE, 8, sizeof(read), read, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(read[0], host[18]);  // 64 + 8 bytes in: element 18
    EXPECT_EQ(read[3], host[21]);

    // A launch is recorded with its geometry; its event carries the duration.
    cl.set_kernel_duration_ns(2500000);
    ASSERT_EQ(cl.clSetKernelArg(second, 0, sizeof(cl_mem), &sub), CL_SUCCESS);
    cl_mem argument = nullptr;
    size_t argumentSize = 0;
    // Reads back the bytes stored for argument 0, which are the cl_mem handle itself and not the
    // contents of the buffer.
    ASSERT_EQ(cl.kernel_arg(second, 0, &argument, sizeof(argument), &argumentSize), 1);
    EXPECT_EQ(argument, sub);
    EXPECT_EQ(argumentSize, sizeof(cl_mem));
    const size_t global[2] = {640, 480};
    // 16 by 16 is 256 work-items, exactly the device's limit, and it divides 640 by 480 evenly
    // into 40 by 30 groups.
    const size_t local[2] = {16, 16};
    cl_event event = nullptr;
    ASSERT_EQ(cl.clEnqueueNDRangeKernel(queue, second, 2, nullptr, global, local, 0, nullptr, &event), CL_SUCCESS);
    // Profiling times can be read only once the command has completed, so the wait comes first.
    ASSERT_EQ(cl.clWaitForEvents(1, &event), CL_SUCCESS);
    cl_ulong start = 0;
    cl_ulong end = 0;
    ASSERT_EQ(cl.clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_START, sizeof(start), &start, nullptr),
              CL_SUCCESS);
    ASSERT_EQ(cl.clGetEventProfilingInfo(event, CL_PROFILING_COMMAND_END, sizeof(end), &end, nullptr), CL_SUCCESS);
    EXPECT_EQ(end - start, 2500000u);
    ASSERT_EQ(cl.launch_count(), 1);
    FakeClLaunch launch{};
    ASSERT_EQ(cl.launch(0, &launch), 1);
    EXPECT_STREQ(launch.kernel, "second");
    EXPECT_EQ(launch.workDim, 2u);
    EXPECT_EQ(launch.global[1], 480u);
    EXPECT_EQ(launch.local[0], 16u);
    // The launch above passed a null offset, and the record keeps that apart from an offset that
    // was given.
    EXPECT_EQ(launch.hasOffset, 0);
    const size_t tooLarge[2] = {32, 16};  // 512 work-items, above the 256 limit
    // 640 divides by 32 and 480 by 16, so uneven groups are not the reason for the refusal; the
    // group's total size is.
    EXPECT_EQ(cl.clEnqueueNDRangeKernel(queue, second, 2, nullptr, global, tooLarge, 0, nullptr, nullptr),
              CL_INVALID_WORK_GROUP_SIZE);
    EXPECT_EQ(cl.clFinish(queue), CL_SUCCESS);

    // Releasing the parent first: the sub-buffer keeps it alive.
    EXPECT_EQ(cl.clReleaseMemObject(buffer), CL_SUCCESS);
    // The parent still counts as live beside the sub-buffer and the import. Releasing the
    // sub-buffer then drops both it and the parent, which leaves 1.
    EXPECT_EQ(cl.counts(CLOBJ_MEM).live, 3);
    EXPECT_EQ(cl.clReleaseMemObject(sub), CL_SUCCESS);
    EXPECT_EQ(cl.counts(CLOBJ_MEM).live, 1);
    EXPECT_EQ(cl.clReleaseMemObject(imported), CL_SUCCESS);
    EXPECT_EQ(cl.clReleaseEvent(event), CL_SUCCESS);
    for (cl_kernel k : {all[0], all[1], second}) {
        EXPECT_EQ(cl.clReleaseKernel(k), CL_SUCCESS);
    }
    EXPECT_EQ(cl.clReleaseProgram(program), CL_SUCCESS);
    EXPECT_EQ(cl.balanced(), 0);  // the reloaded program is still live
    EXPECT_EQ(cl.clReleaseProgram(reloaded), CL_SUCCESS);
    TearDownRuntime();
    EXPECT_EQ(cl.balanced(), 1);

    struct Expected {
        ClObjectType type;
        long created;
    };
    // The two programs are the one from source and the one from the binary, the three kernels are
    // the array's two and "second", and the three memory objects are the buffer, its sub-buffer
    // and the import. Refused or failed create calls must not appear in these numbers.
    for (const Expected &e :
         {Expected{CLOBJ_CONTEXT, 1}, Expected{CLOBJ_QUEUE, 1}, Expected{CLOBJ_PROGRAM, 2}, Expected{CLOBJ_KERNEL, 3},
          Expected{CLOBJ_MEM, 3}, Expected{CLOBJ_EVENT, 1}, Expected{CLOBJ_DEVICE, 1}}) {
        const ClObjectCounts c = cl.counts(e.type);
        EXPECT_EQ(c.created, e.created) << e.type;
        EXPECT_EQ(c.released, e.created) << e.type;
        EXPECT_EQ(c.live, 0) << e.type;
    }
}

TEST_F(FakeClTest, LeaksAndDoubleReleasesShowInTheCounts)
{
    BringUp();
    cl_program program = BuiltProgram();
    cl_int status = CL_INVALID_VALUE;
    cl_kernel kernel = cl.clCreateKernel(program, "first", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // This succeeds although the kernel still uses the program: the caller's reference goes, the
    // object stays. The same holds for the context in TearDownRuntime.
    EXPECT_EQ(cl.clReleaseProgram(program), CL_SUCCESS);
    TearDownRuntime();
    EXPECT_EQ(cl.balanced(), 0);  // the kernel holds the program and the program the context
    EXPECT_EQ(cl.counts(CLOBJ_KERNEL).live, 1);
    EXPECT_EQ(cl.counts(CLOBJ_PROGRAM).live, 1);
    EXPECT_EQ(cl.counts(CLOBJ_CONTEXT).live, 1);

    // The last reference in the chain: with the kernel go the program and then the context, so a
    // single release brings the counts back to balance.
    EXPECT_EQ(cl.clReleaseKernel(kernel), CL_SUCCESS);
    EXPECT_EQ(cl.balanced(), 1);
    // Both handles are dead by now. Their releases are answered with an error and counted as
    // invalid, and that alone makes the driver unbalanced even though nothing is live.
    EXPECT_EQ(cl.clReleaseKernel(kernel), CL_INVALID_KERNEL);
    EXPECT_EQ(cl.clReleaseContext(context), CL_INVALID_CONTEXT);
    EXPECT_EQ(cl.counts(CLOBJ_KERNEL).invalid, 1);
    EXPECT_EQ(cl.balanced(), 0);
}

// A release of a handle that names no object is answered with the invalid
// status of its type and counted under that type alone.
TEST_F(FakeClTest, ReleaseOfAnUnknownHandleAnswersItsTypesStatus)
{
    int notAnObject = 0;
    // The address of a local variable serves as a handle that is not null but that the driver
    // never gave out.
    void *const unknown = &notAnObject;
    struct Row {
        ClObjectType type;
        cl_int status;
        std::function<cl_int()> release;
    };
    // No BringUp is needed, since these calls are expected to fail before any object is involved.
    const Row rows[] = {
        {CLOBJ_DEVICE, CL_INVALID_DEVICE, [&] { return cl.clReleaseDevice(static_cast<cl_device_id>(unknown)); }},
        {CLOBJ_CONTEXT, CL_INVALID_CONTEXT, [&] { return cl.clReleaseContext(static_cast<cl_context>(unknown)); }},
        {CLOBJ_QUEUE, CL_INVALID_COMMAND_QUEUE,
         [&] { return cl.clReleaseCommandQueue(static_cast<cl_command_queue>(unknown)); }},
        {CLOBJ_PROGRAM, CL_INVALID_PROGRAM, [&] { return cl.clReleaseProgram(static_cast<cl_program>(unknown)); }},
        {CLOBJ_KERNEL, CL_INVALID_KERNEL, [&] { return cl.clReleaseKernel(static_cast<cl_kernel>(unknown)); }},
        {CLOBJ_MEM, CL_INVALID_MEM_OBJECT, [&] { return cl.clReleaseMemObject(static_cast<cl_mem>(unknown)); }},
        {CLOBJ_EVENT, CL_INVALID_EVENT, [&] { return cl.clReleaseEvent(static_cast<cl_event>(unknown)); }},
    };
    long expected[CLOBJ_TYPE_COUNT] = {};
    for (const Row &row : rows) {
        EXPECT_EQ(row.release(), row.status) << row.type;
        expected[row.type] = 1;
        for (int t = 0; t < CLOBJ_TYPE_COUNT; ++t) {
            // All types are checked after each row, not just the released one. After the first two
            // rows, for example, device and context must each stand at 1 and the others at 0, so a
            // release counted under a wrong type shows at once.
            EXPECT_EQ(cl.counts(static_cast<ClObjectType>(t)).invalid, expected[t])
                << "after type " << row.type << ", counts of type " << t;
        }
    }
}

// A release answered by a script is a refused one: counted so, with the
// object still there until a release that goes through.
TEST_F(FakeClTest, ScriptedReleaseIsRefusedAndLeavesTheObject)
{
    BringUp();
    cl_int status = CL_INVALID_VALUE;
    cl_mem buffer = cl.clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // The last argument picks the call: 1 is the next one only, so the second release below goes
    // through with no need to clear the script.
    cl.fail("clReleaseMemObject", CL_OUT_OF_RESOURCES, 1);
    EXPECT_EQ(cl.clReleaseMemObject(buffer), CL_OUT_OF_RESOURCES);
    ClObjectCounts counts = cl.counts(CLOBJ_MEM);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_EQ(counts.released, 0);
    EXPECT_EQ(counts.live, 1);
    FakeClMemInfo info{};
    EXPECT_EQ(cl.mem_info(buffer, &info), 1);

    EXPECT_EQ(cl.clReleaseMemObject(buffer), CL_SUCCESS);
    // The counts are a snapshot and have to be fetched again after the release. The earlier
    // refusal stays on record, yet it does not keep the driver from balancing at the end.
    counts = cl.counts(CLOBJ_MEM);
    EXPECT_EQ(counts.refused, 1);
    EXPECT_EQ(counts.released, 1);
    EXPECT_EQ(counts.live, 0);
    TearDownRuntime();
    EXPECT_EQ(cl.balanced(), 1);
}

TEST_F(FakeClTest, PlatformScenarios)
{
    // The scenario is set before any platform handle is asked for, which is why this test does not
    // use BringUp.
    cl.set_platforms(0, 0);
    // Starts at 7 so that the 0 expected below must have been written by the call, even though it
    // returns an error.
    cl_uint count = 7;
    EXPECT_EQ(cl.clGetPlatformIDs(0, nullptr, &count), CL_PLATFORM_NOT_FOUND_KHR);
    EXPECT_EQ(count, 0u);

    // The second argument is a bit mask of the platforms that have a GPU: 0x2 sets bit 1, so
    // platform 1 has one and platform 0 offers only a CPU.
    cl.set_platforms(2, 0x2);
    cl_platform_id platforms[2] = {};
    ASSERT_EQ(cl.clGetPlatformIDs(2, platforms, &count), CL_SUCCESS);
    ASSERT_EQ(count, 2u);
    cl_uint devices = 0;
    EXPECT_EQ(cl.clGetDeviceIDs(platforms[0], CL_DEVICE_TYPE_GPU, 0, nullptr, &devices), CL_DEVICE_NOT_FOUND);
    EXPECT_EQ(cl.clGetDeviceIDs(platforms[0], CL_DEVICE_TYPE_CPU, 0, nullptr, &devices), CL_SUCCESS);
    EXPECT_EQ(cl.clGetDeviceIDs(platforms[1], CL_DEVICE_TYPE_GPU, 0, nullptr, &devices), CL_SUCCESS);
    EXPECT_EQ(devices, 1u);
    char vendor[64] = {};
    ASSERT_EQ(cl.clGetPlatformInfo(platforms[1], CL_PLATFORM_VENDOR, sizeof(vendor), vendor, nullptr), CL_SUCCESS);
    EXPECT_STREQ(vendor, "Fake OpenCL vendor 1");

    // The third value is the number of work-item dimensions, here 0. The list of work-item sizes
    // has one entry for each dimension, so its size query must answer 0 bytes.
    FakeClDeviceLimits limits{8, 128, 0, {}, 1024};
    cl.set_device_limits(&limits);
    ASSERT_EQ(cl.clGetDeviceIDs(platforms[1], CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
    cl_uint dims = 9;
    size_t sizeRet = 9;
    EXPECT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, sizeof(dims), &dims, nullptr), CL_SUCCESS);
    EXPECT_EQ(dims, 0u);
    EXPECT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, 0, nullptr, &sizeRet), CL_SUCCESS);
    EXPECT_EQ(sizeRet, 0u);

    EXPECT_NE(cl.clGetExtensionFunctionAddressForPlatform(platforms[1], "clImportMemoryARM"), nullptr);
    cl.set_import_extension(0);
    EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platforms[1], "clImportMemoryARM"), nullptr);
}

TEST_F(FakeClTest, ScriptedStatusesAnswerTheChosenCall)
{
    // Has to come before the scripts, because the first of them makes clCreateContext fail.
    BringUp();
    cl_int status = CL_SUCCESS;
    // Every call from now.
    cl.fail("clCreateContext", CL_OUT_OF_HOST_MEMORY, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status), nullptr);
        EXPECT_EQ(status, CL_OUT_OF_HOST_MEMORY);
    }
    // Only the second call from now.
    cl.fail("clGetDeviceInfo", CL_INVALID_DEVICE, 2);
    cl_uint units = 0;
    // The script skips one call, answers the second and is then used up, so the third succeeds
    // again.
    const cl_int expected[] = {CL_SUCCESS, CL_INVALID_DEVICE, CL_SUCCESS};
    for (cl_int e : expected) {
        EXPECT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(units), &units, nullptr), e);
    }
    // An object entry scripted with success returns null with success.
    const cl_buffer_region region{0, 16};
    int host[8] = {};
    cl_mem buffer = cl.clCreateBuffer(context, CL_MEM_USE_HOST_PTR, sizeof(host), host, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl.fail("clCreateSubBuffer", CL_SUCCESS, 1);
    // Set to an error first, to show that the scripted success is really written along with the
    // null result.
    status = CL_INVALID_VALUE;
    EXPECT_EQ(cl.clCreateSubBuffer(buffer, 0, CL_BUFFER_CREATE_TYPE_REGION, &region, &status), nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    // A call answered by a script is counted like one that is carried out.
    EXPECT_EQ(cl.calls("clCreateSubBuffer"), 1);

    // A failed build with its log.
    cl.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 0);
    cl.set_build_log("line 1: error: expected ';'");
    const char *text = kSource;
    cl_program program = cl.clCreateProgramWithSource(context, 1, &text, nullptr, &status);
    EXPECT_EQ(cl.clBuildProgram(program, 1, &device, "-DX", nullptr, nullptr), CL_BUILD_PROGRAM_FAILURE);
    // The options are recorded even though the build was scripted to fail.
    EXPECT_STREQ(cl.last_build_options(), "-DX");
    size_t logSize = 0;
    ASSERT_EQ(cl.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize), CL_SUCCESS);
    // The reported size includes the closing zero, so the string carries it too; comparing through
    // c_str() stops there.
    std::string log(logSize, '\0');
    ASSERT_EQ(cl.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, logSize, &log[0], nullptr), CL_SUCCESS);
    EXPECT_STREQ(log.c_str(), "line 1: error: expected ';'");
    // A scripted size answers the size query only.
    cl.set_build_log_size(SIZE_MAX);
    ASSERT_EQ(cl.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize), CL_SUCCESS);
    EXPECT_EQ(logSize, SIZE_MAX);
    // A buffer of the scripted size could not be allocated, so a fixed one is used. The reply to
    // this call gives the true size of 28: 27 characters and the closing zero.
    log.assign(64, '\0');
    ASSERT_EQ(cl.clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, log.size(), &log[0], &logSize),
              CL_SUCCESS);
    EXPECT_STREQ(log.c_str(), "line 1: error: expected ';'");
    EXPECT_EQ(logSize, sizeof("line 1: error: expected ';'"));
    EXPECT_EQ(cl.clCreateKernel(program, "first", &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_PROGRAM_EXECUTABLE);

    cl.clear_failures();
    // The script for clCreateContext set at the start stayed in force until it was cleared, so
    // this success shows that clearing works.
    EXPECT_NE(cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status), nullptr);
}

// The user pointer is the one given to clCreateContext and must point to a std::string that
// outlives the context's use. The text is copied by its length, so it does not rely on a closing
// zero.
void CL_CALLBACK RecordPrintf(const char *buffer, unsigned int length, size_t, void *user)
{
    static_cast<std::string *>(user)->assign(buffer, length);
}

// Does nothing, but clCreateContext does not accept user data without a notify callback, and the
// printf callback receives its string through that user data.
void CL_CALLBACK Notify(const char *, const void *, size_t, void *) {}

TEST_F(FakeClTest, ContextAndQueuePropertiesAreRecordedAndPrintfDelivered)
{
    ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
    std::string printed;
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                reinterpret_cast<cl_context_properties>(platform),
                                                CL_PRINTF_CALLBACK_ARM,
                                                reinterpret_cast<cl_context_properties>(&RecordPrintf),
                                                CL_PRINTF_BUFFERSIZE_ARM,
                                                0x10000000,
                                                0};
    cl_int status = CL_INVALID_VALUE;
    context = cl.clCreateContext(properties, 1, &device, Notify, &printed, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_context_properties recorded[8] = {};
    // Three name and value pairs make 6 entries; the closing zero is not counted. The queue's
    // single pair gives 2 in the same way.
    ASSERT_EQ(cl.last_context_properties(recorded, 8), 6u);
    EXPECT_TRUE(std::equal(recorded, recorded + 6, properties));
    // The callback runs before this call returns, so the string can be checked directly.
    EXPECT_EQ(cl.emit_printf(context, "hello from a kernel"), 1);
    EXPECT_EQ(printed, "hello from a kernel");

    const cl_queue_properties queueProperties[] = {CL_QUEUE_PROPERTIES, CL_QUEUE_PROFILING_ENABLE, 0};
    queue = cl.clCreateCommandQueueWithProperties(context, device, queueProperties, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_queue_properties recordedQueue[4] = {};
    ASSERT_EQ(cl.last_queue_properties(recordedQueue, 4), 2u);
    EXPECT_EQ(recordedQueue[1], CL_QUEUE_PROFILING_ENABLE);
    TearDownRuntime();
}

// Stands outside FakeClTest because that fixture's SetUp insists on clCreateImage, which one of
// these builds lacks.
TEST(FakeClVariants, NoImageBuildLacksOnlyThatSymbol)
{
    FakeCl noImage(ORVEX_FAKE_CL_NOIMAGE_DIR);
    ASSERT_TRUE(noImage.ok());
    EXPECT_EQ(dlsym(noImage.handle(), "clCreateImage"), nullptr);
    EXPECT_NE(dlsym(noImage.handle(), "clCreateBuffer"), nullptr);
    FakeCl full(ORVEX_FAKE_CL_DIR);
    ASSERT_TRUE(full.ok());
    EXPECT_NE(dlsym(full.handle(), "clCreateImage"), nullptr);
    // Both libraries are open at once; equal handles would mean that the second open had returned
    // the first library.
    EXPECT_NE(full.handle(), noImage.handle());
}

TEST(ZelFixture, ConstructorForwardsToTheLoadedDriverAndCounts)
{
    // The driver is opened before the fixture, whose constructor passes its calls on to the driver
    // already loaded.
    Driver cl(ORVEX_FAKE_CL_DIR);
    ASSERT_TRUE(cl.ok());
    ZelFixture zel(ORVEX_ZEL_BE_DIR);
    ASSERT_TRUE(zel.ok());
    EXPECT_EQ(zel.hasConstructor(), 1);
    zel.reset();
    // The library's own bare-name open lands in the fixture opened above.
    void *byName = dlopen("libzel_be.so", RTLD_LAZY);
    // The open by bare name returns the library already loaded and adds a reference to it, which
    // the dlclose at the end gives back.
    ASSERT_EQ(byName, zel.handle());
    auto constructor = reinterpret_cast<decltype(&::clCreateCommandQueueWithProperties)>(
        dlsym(byName, "ZelClCreateCommandQueueWithProperties"));
    ASSERT_NE(constructor, nullptr);

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
    cl_int status = CL_INVALID_VALUE;
    cl_context context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES, 0, 0};
    cl_command_queue queue = constructor(context, device, properties, &status);
    EXPECT_EQ(status, CL_SUCCESS);
    EXPECT_NE(queue, nullptr);
    // One call is seen at each stage: by the fixture's constructor, by the driver's entry point
    // and in the count of queues created. The queue is therefore the driver's own object and is
    // released through the driver.
    EXPECT_EQ(zel.calls(), 1);
    EXPECT_EQ(cl.counts(CLOBJ_QUEUE).created, 1);
    EXPECT_EQ(cl.calls("clCreateCommandQueueWithProperties"), 1);
    cl.clReleaseCommandQueue(queue);
    cl.clReleaseContext(context);
    dlclose(byName);
}

TEST(ZelFixture, NoSymbolBuildLacksTheConstructor)
{
    ZelFixture zel(ORVEX_ZEL_BE_NOSYM_DIR);
    ASSERT_TRUE(zel.ok());
    // The fixture's own answer and a direct dlsym must agree that the constructor is absent, while
    // the library itself still opens.
    EXPECT_EQ(zel.hasConstructor(), 0);
    EXPECT_EQ(dlsym(zel.handle(), "ZelClCreateCommandQueueWithProperties"), nullptr);
}

}  // namespace
