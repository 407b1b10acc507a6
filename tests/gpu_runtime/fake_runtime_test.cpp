// The runtime object on the fake driver: every failure path of Init, the
// build operations, SaveBinary, the kernel cache and SetAllocator, with its
// messages, its result and the fake's object counts balanced afterwards.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_driver.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/NxAllocator.h"
#include "runtime_probe.h"

// The runtime linked into this binary reads files with the fread below: the
// next read can be made to come back short, as that of a file that shrank
// after its size was taken.
std::atomic<bool> g_nextReadShort{false};

// Defined in the executable, this takes the place of the C library's function for calls that
// resolve the name dynamically, the test's own calls included. Except when g_nextReadShort is set,
// arguments and result pass through unchanged.
extern "C" size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    using Fread = size_t (*)(void *, size_t, size_t, FILE *);
    // RTLD_NEXT finds the next definition after this one in the search order. Calling fread by
    // name here would recurse without end. The static keeps the lookup to the first call.
    static const Fread real = reinterpret_cast<Fread>(dlsym(RTLD_NEXT, "fread"));
    // The exchange reads and clears the flag in one atomic step, so one setting shortens one read
    // and later reads are whole again. Whichever call comes first uses it up, so a test must set
    // it immediately before the read it means to cut.
    if (g_nextReadShort.exchange(false)) {
        // The count is halved, not the item size, so the caller sees fewer items returned and no
        // stream error. 33 items become 16, and a request for a single item becomes 0.
        count /= 2;
    }
    return real(buffer, size, count, stream);
}

namespace {

using gpurt_test::FakeDriverTest;
using orvex_test::RuntimeProbe;
using Texts = std::vector<std::string>;

// One way for Init to fail. The script runs on a freshly reset fake after the loader has loaded,
// and errors must match exactly and in order, with the context line counted apart.
struct InitCase {
    const char *name;
    std::function<void(FakeCl &)> script;
    Texts errors;
    int contextLines;  // 1 when Init got as far as the context
};

// Walks Init's steps from the platform query to the import extension. Each case must give the
// named message, leave the object uninitialized and, once the object is destroyed, leave nothing
// alive in the fake.
TEST_F(FakeDriverTest, InitFailures)
{
    // The last argument of fail picks the call that fails, and 0 means every call. The numbers
    // therefore depend on the order of Init's queries: local memory size is the first
    // clGetDeviceInfo call, work-group size the third and work-item sizes the fifth. Reordering or
    // adding queries in Init shifts them.
    const InitCase cases[] = {
        // The fake answers like an installable driver: no platform, -1001.
        {"no platform", [](FakeCl &f) { f.set_platforms(0, 0); }, {"Init, clGetPlatformIDs: Unknown error code"}, 0},
        {"platform count",
         [](FakeCl &f) { f.fail("clGetPlatformIDs", CL_OUT_OF_HOST_MEMORY, 1); },
         {"Init, clGetPlatformIDs: Out of host memory"},
         0},
        {"platform ids",
         [](FakeCl &f) { f.fail("clGetPlatformIDs", CL_INVALID_VALUE, 2); },
         {"Init, clGetPlatformIDs: Invalid value. -30"},
         0},
        {"no GPU on any platform",
         [](FakeCl &f) { f.set_platforms(2, 0); },
         {"Init, clGetDeviceIDs: Device not found"},
         0},
        {"device query",
         [](FakeCl &f) { f.fail("clGetDeviceIDs", CL_DEVICE_NOT_FOUND, 0); },
         {"Init, clGetDeviceIDs: Device not found"},
         0},
        {"zero work-item dimensions",
         [](FakeCl &f) {
             // The third value is the number of work-item dimensions. The query itself succeeds
             // with 0, which Init refuses as a value, and that is why the expected message ends in
             // "Success" although Init returns false.
             FakeClDeviceLimits limits{4, 256, 0, {256, 256, 64}, 32768};
             f.set_device_limits(&limits);
         },
         {"Init, clGetDeviceInfo: Success"},
         0},
        {"local memory size",
         [](FakeCl &f) { f.fail("clGetDeviceInfo", CL_INVALID_VALUE, 1); },
         {"Init, clGetDeviceInfo: Invalid value"},
         0},
        {"work-group size",
         [](FakeCl &f) { f.fail("clGetDeviceInfo", CL_INVALID_DEVICE, 3); },
         {"Init, clGetDeviceInfo: Invalid device"},
         0},
        {"work-item sizes",
         [](FakeCl &f) { f.fail("clGetDeviceInfo", CL_OUT_OF_RESOURCES, 5); },
         {"Init, clGetDeviceInfo: Out of resources"},
         0},
        {"context",
         [](FakeCl &f) { f.fail("clCreateContext", CL_OUT_OF_RESOURCES, 1); },
         {"Init, clCreateContext: Out of resources"},
         1},
        {"queue",
         [](FakeCl &f) { f.fail("clCreateCommandQueueWithProperties", CL_INVALID_QUEUE_PROPERTIES, 1); },
         {"Init, clCreateCommandQueue: Invalid queue properties"},
         1},
        {"no import extension",
         [](FakeCl &f) { f.set_import_extension(0); },
         {"failed to load symbol: clImportMemoryARM"},
         1},
    };
    for (const InitCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the script and the counts of the previous case, which would otherwise carry over
        // because the fixture has one fake for the whole loop.
        fake.reset();
        {
            // The inner scope ends before the balance check, so the destructor of the runtime
            // object has given back whatever the failed Init had acquired, including the loader it
            // took.
            RuntimeProbe cl;
            // Loaded before the log capture starts, so the messages about the vendor library stay
            // out of the comparison. The raw pointer is not deleted here because Init takes it
            // over.
            VXC::OpenCLLoader *loader = LoadedLoader();
            c.script(fake);
            orvex_test::LogCapture log;
            EXPECT_FALSE(cl.Init(loader, false));
            int contextLines = 0;
            EXPECT_EQ(Errors(log, &contextLines), c.errors);
            EXPECT_EQ(contextLines, c.contextLines);
            EXPECT_FALSE(cl.Initialized());
            EXPECT_EQ(cl.Loader(), loader);  // taken even though Init failed
        }
        EXPECT_TRUE(fake.balanced());
    }
}

// A refused null loader must leave the object usable: the same object is initialized properly
// right afterwards. Once it is initialized, a further Init reports success without touching the
// driver.
TEST_F(FakeDriverTest, InitNullLoaderAndSecondInit)
{
    RuntimeProbe cl;
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.Init(nullptr, false));
    EXPECT_EQ(Errors(log), Texts{"The input loader is nullptr."});
    EXPECT_FALSE(cl.HasLoader());

    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    // Taken as a snapshot, not a fixed number, so the check below does not depend on how many
    // platform queries one Init makes.
    const long platformQueries = fake.calls("clGetPlatformIDs");
    // A second Init changes nothing and leaves its loader with the caller.
    std::unique_ptr<VXC::OpenCLLoader> spare(new VXC::OpenCLLoader());
    // The unique_ptr still owns spare, so an Init that took it would lead to a double delete.
    // Profiling is asked for here but not in the first Init, and the call still returns true
    // without another platform query. A loadedCount of 0 shows that spare was not even loaded.
    EXPECT_TRUE(cl.Init(spare.get(), true));
    EXPECT_NE(cl.Loader(), spare.get());
    EXPECT_EQ(fake.calls("clGetPlatformIDs"), platformQueries);
    EXPECT_EQ(spare->loadedCount, 0u);
}

// Checks the platform choice, the properties handed to the driver and the device limits read back,
// all from one successful Init.
TEST_F(FakeDriverTest, InitTakesTheFirstGpuOfTheFirstPlatformThatHasOne)
{
    // The second argument is a bit mask of the platforms with a GPU: 0x6 is binary 110, so bits 1
    // and 2 are set and platform 0 has none. Init has to pass over platform 0 and stop at platform
    // 1 without going on to 2.
    fake.set_platforms(3, 0x6);  // platforms 1 and 2 have a GPU
    // A second loader, used to learn the platform handles independently of the object under test.
    // The entry points are null until Load succeeds, hence the ASSERT before the call through one.
    // Its handles can be compared with those Init uses because both loaders reach the same fake.
    VXC::OpenCLLoader probe;
    ASSERT_TRUE(probe.Load());
    cl_platform_id platforms[3] = {};
    ASSERT_EQ(probe.clGetPlatformIDs(3, platforms, nullptr), CL_SUCCESS);
    EXPECT_EQ(probe.GetVendorName(), "Fake OpenCL vendor 1");
    {
        RuntimeProbe cl;
        VXC::OpenCLLoader *loader = LoadedLoader();
        orvex_test::LogCapture log;
        ASSERT_TRUE(cl.Init(loader, false));
        int contextLines = 0;
        EXPECT_TRUE(Errors(log, &contextLines).empty());
        EXPECT_EQ(contextLines, 1);
        EXPECT_TRUE(cl.Initialized());

        // Larger than the expected list, which leaves room for extra entries to be seen. Three
        // pairs of name and value make the 6 entries expected, at indexes 0 to 5.
        cl_context_properties props[8] = {};
        ASSERT_EQ(fake.last_context_properties(props, 8), 6u);
        EXPECT_EQ(props[0], CL_CONTEXT_PLATFORM);
        EXPECT_EQ(props[1], reinterpret_cast<cl_context_properties>(platforms[1]));
        EXPECT_EQ(props[2], 0x40B0);  // the Arm printf callback
        EXPECT_NE(props[3], 0);
        EXPECT_EQ(props[4], 0x40B1);  // and its buffer size
        EXPECT_EQ(props[5], 0x10000000);
        cl_queue_properties queue[4] = {};
        ASSERT_EQ(fake.last_queue_properties(queue, 4), 2u);
        EXPECT_EQ(queue[0], static_cast<cl_queue_properties>(CL_QUEUE_PROPERTIES));
        EXPECT_EQ(queue[1], 0u);
        // The limits the work-group functions use are the device's.
        EXPECT_EQ(cl.MaxWorkGroupSize(), 256u);
        // The fake's item sizes are 256, 256 and 64, so index 2 is the third dimension and gives
        // 64.
        EXPECT_EQ(cl.MaxWorkItemDims(), 3u);
        EXPECT_EQ(cl.GetMaxWorkItemSizes(2), 64u);
        // The limit is inclusive: exactly 32768 bytes of local memory are accepted and one byte
        // more is refused.
        EXPECT_TRUE(cl.IsKernelLocalMemSizeValid(32768));
        EXPECT_FALSE(cl.IsKernelLocalMemSizeValid(32769));
        // Kernel printf output reaches the log.
        log.Clear();
        // Has to happen while cl is alive, since the callback belongs to its context. The text has
        // 14 characters, which is the length the log line reports.
        EXPECT_EQ(fake.emit_printf(cl.GetContext(), "kernel says hi"), 1);
        EXPECT_EQ(gpurt_test::At(log, gpurt_test::kInfo), Texts{"output length: 14\noutput data: \nkernel says hi"});
    }
    EXPECT_TRUE(fake.balanced());
    // The device is given back once, like the other objects.
    EXPECT_EQ(fake.counts(CLOBJ_DEVICE).released, 1);
}

// Counterpart of the default queue in the test above, where the same property has the value 0.
TEST_F(FakeDriverTest, ProfilingAsksForAProfilingQueue)
{
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), true));
    cl_queue_properties queue[4] = {};
    ASSERT_EQ(fake.last_queue_properties(queue, 4), 2u);
    EXPECT_EQ(queue[1], static_cast<cl_queue_properties>(CL_QUEUE_PROFILING_ENABLE));
}

// Fills the object with one of each thing it holds (loader, allocator, program, cached kernel,
// tuned sizes) before releasing it, so that a member left out of Release shows up. The allocator
// record and the directory are declared before cl and so outlive it.
TEST_F(FakeDriverTest, ReleaseReturnsEveryObjectAndAllowsANewInit)
{
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t record = host.Allocator();
    gpurt_test::TempDir dir;
    const std::string source = dir.Write("k.cl", "kernel void a(global uint *p) {}\nkernel void b() {}\n");
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    ASSERT_TRUE(cl.SetAllocator(new VXC::NxAllocator(), &record));
    ASSERT_TRUE(cl.BuildCLFile(source));
    int status = CL_SUCCESS;
    ASSERT_NE(cl.GetKernelByName(cl.GetProgram(), "a", status), nullptr);
    std::vector<int> tuned{8};
    ASSERT_TRUE(cl.InsertOpenCLProfiling2DInfo("a", tuned));
    // Guards the balance check below: without a live kernel at this point, a Release that forgot
    // the kernels would pass unnoticed.
    EXPECT_GT(fake.counts(CLOBJ_KERNEL).live, 0);

    cl.Release();
    EXPECT_TRUE(fake.balanced());
    EXPECT_FALSE(cl.Initialized());
    EXPECT_FALSE(cl.HasLoader());
    EXPECT_FALSE(cl.HasAllocator());
    EXPECT_EQ(cl.ProgramCount(), 0u);
    EXPECT_EQ(cl.KernelCount(), 0u);
    EXPECT_TRUE(cl.Tuned().empty());
    EXPECT_EQ(cl.GetContext(), nullptr);
    EXPECT_EQ(cl.GetQueueGPU(), nullptr);
    EXPECT_EQ(cl.ProgramFile(), source);  // kept until the next build

    // The path is no longer built, and a new loader brings the object back.
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    // ProgramFile still names this path after Release, so a build shortcut that compared the path
    // with ProgramFile alone would skip the work. The count going up by one shows that the program
    // really was made again.
    const long sources = fake.calls("clCreateProgramWithSource");
    ASSERT_TRUE(cl.BuildCLFile(source));
    EXPECT_EQ(fake.calls("clCreateProgramWithSource"), sources + 1);
}

// One way for BuildCLFile to fail. Prepare both writes the input and scripts the driver, and it
// runs after Init, so the scripted failures fall on the build and not on the bring-up.
struct BuildCase {
    using Prepare = std::function<std::string(gpurt_test::TempDir &, FakeCl &)>;
    const char *name;
    Prepare prepare;  // returns the path to build
    Texts errors;     // "%s" stands for the path
};

// A source whose compile fails, the driver then reporting `size` bytes of
// build log.
BuildCase::Prepare FailedCompileWithLogSize(size_t size)
{
    // The size is captured by value because the lambda outlives this call. The two sizes used
    // cover different limits: adding one byte to SIZE_MAX wraps to 0, while PTRDIFF_MAX plus one
    // still fits a 64-bit size_t but is larger than any object can be. The digits in the expected
    // messages assume that 64-bit size_t.
    return [size](gpurt_test::TempDir &d, FakeCl &f) {
        f.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 1);
        f.set_build_log_size(size);
        return d.Write("k.cl", "kernel void k() {}");
    };
}

// Each case builds on a new runtime object, so an empty ProgramFile afterwards shows that a failed
// build does not record its path.
TEST_F(FakeDriverTest, BuildFailures)
{
    // The suffix comparison is case-sensitive, so .CL and .BIN are turned away before any file is
    // opened. Failures past the suffix log from the inside out: first the step that failed, then
    // BuildCLFile's line saying whether it was building from source or binary.
    const BuildCase cases[] = {
        {"empty path",
         [](gpurt_test::TempDir &, FakeCl &) { return std::string(); },
         {"BuildCLFile: opencl file path is null"}},
        {"suffix in upper case",
         [](gpurt_test::TempDir &d, FakeCl &) { return d.Write("k.CL", "kernel void k() {}"); },
         {"BuildCLFile: invalid opencl file %s"}},
        {"binary suffix in upper case",
         [](gpurt_test::TempDir &d, FakeCl &) { return d.Write("k.BIN", "FAKECL-BINARY\n"); },
         {"BuildCLFile: invalid opencl file %s"}},
        {"missing source",
         [](gpurt_test::TempDir &d, FakeCl &) { return d.File("absent.cl"); },
         {"BuildSource, failed to open file: %s", "BuildCLFile: failed to build opencl kernel from source"}},
        {"directory named like a source",
         [](gpurt_test::TempDir &d, FakeCl &) {
             // On Linux a directory can be opened for reading with fopen and fails at the read.
             // That reaches the read error of BuildSource, where the absent file above stops at
             // the open error.
             const std::string path = d.File("k.cl");
             mkdir(path.c_str(), 0700);
             return path;
         },
         {"BuildSource, failed to read file: %s", "BuildCLFile: failed to build opencl kernel from source"}},
        {"missing binary",
         [](gpurt_test::TempDir &d, FakeCl &) { return d.File("absent.bin"); },
         {"BuildBinary, failed to open file: %s", "BuildCLFile: failed to build opencl kernel from binary"}},
        {"empty binary",
         [](gpurt_test::TempDir &d, FakeCl &) { return d.Write("empty.bin", ""); },
         {"BuildBinary: failed to seek, pos = 0", "BuildCLFile: failed to build opencl kernel from binary"}},
        {"binary read short",
         [](gpurt_test::TempDir &d, FakeCl &) {
             // The header line is intact and would survive the halving: 16 of the 33 bytes still
             // begin with it. The refusal must therefore come from comparing the number of bytes
             // read, not from the driver finding the content invalid.
             const std::string path = d.Write("short.bin", "FAKECL-BINARY\nfirst\nsecond\nthird\n");
             // Set after the file is written and last before returning, so the next fread is the
             // one in BuildBinary.
             g_nextReadShort = true;
             return path;
         },
         {"BuildBinary, failed to read file: %s", "BuildCLFile: failed to build opencl kernel from binary"}},
        {"not a binary",
         [](gpurt_test::TempDir &d, FakeCl &) { return d.Write("junk.bin", "junk"); },
         {"BuildBinary, clCreateProgramWithBinary: Invalid binary",
          "BuildCLFile: failed to build opencl kernel from binary"}},
        {"program from source",
         [](gpurt_test::TempDir &d, FakeCl &f) {
             f.fail("clCreateProgramWithSource", CL_OUT_OF_HOST_MEMORY, 1);
             return d.Write("k.cl", "kernel void k() {}");
         },
         {"BuildSource, clCreateProgramWithSource: Out of host memory",
          "BuildCLFile: failed to build opencl kernel from source"}},
        {"compile with a build log",
         [](gpurt_test::TempDir &d, FakeCl &f) {
             f.fail("clBuildProgram", CL_BUILD_PROGRAM_FAILURE, 1);
             f.set_build_log("k.cl:1:12: error: use of undeclared identifier 'q'");
             return d.Write("k.cl", "kernel void k() { q; }");
         },
         {"BuildProgram, clBuildProgram: Build program failure",
          "BuildProgram\nk.cl:1:12: error: use of undeclared identifier 'q'",
          "BuildCLFile: failed to build opencl kernel from source"}},
        {"build log size that wraps",
         FailedCompileWithLogSize(SIZE_MAX),
         {"BuildProgram, clBuildProgram: Build program failure",
          "BuildProgram: build log size 18446744073709551615 does not fit",
          "BuildCLFile: failed to build opencl kernel from source"}},
        {"build log size past any object",
         FailedCompileWithLogSize(PTRDIFF_MAX),
         {"BuildProgram, clBuildProgram: Build program failure",
          "BuildProgram: build log size 9223372036854775807 does not fit",
          "BuildCLFile: failed to build opencl kernel from source"}},
        {"compile without a build log",
         [](gpurt_test::TempDir &d, FakeCl &f) {
             f.fail("clBuildProgram", CL_COMPILER_NOT_AVAILABLE, 1);
             // With 0 both queries fail, the one for the log's size and the one for its text. That
             // gives the message twice, and the build log is then printed with nothing after its
             // heading.
             f.fail("clGetProgramBuildInfo", CL_INVALID_VALUE, 0);
             return d.Write("k.cl", "kernel void k() {}");
         },
         {"BuildProgram, clBuildProgram: Compiler not available", "BuildProgram, clGetProgramBuildInfo: Invalid value",
          "BuildProgram, clGetProgramBuildInfo: Invalid value", "BuildProgram\n",
          "BuildCLFile: failed to build opencl kernel from source"}},
    };
    for (const BuildCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        {
            gpurt_test::TempDir dir;
            RuntimeProbe cl;
            ASSERT_TRUE(cl.Init(LoadedLoader(), false));
            // The path is known only now, since each case has its own temporary directory. That is
            // why the expected messages carry a placeholder.
            const std::string path = c.prepare(dir, fake);
            orvex_test::LogCapture log;
            EXPECT_FALSE(cl.BuildCLFile(path));
            Texts expected;
            // Copied, not taken by reference, because the placeholder is replaced in place and the
            // table is const. One replacement is enough, as no message holds more than one
            // placeholder.
            for (std::string e : c.errors) {
                const size_t at = e.find("%s");
                if (at != std::string::npos) {
                    e.replace(at, 2, path);
                }
                expected.push_back(e);
            }
            EXPECT_EQ(Errors(log), expected);
            EXPECT_TRUE(cl.ProgramFile().empty());
        }
        EXPECT_TRUE(fake.balanced());
    }
}

// A round trip: build from source, save the binary, then build that file in a second object that
// has never seen the source.
TEST_F(FakeDriverTest, BuildsFromSourceAndFromTheSavedBinary)
{
    gpurt_test::TempDir dir;
    const std::string source = dir.Write("k.cl", "__kernel void first(global int *p) {}\nkernel void second() {}\n");
    const std::string binary = dir.File("k.bin");
    {
        RuntimeProbe cl;
        ASSERT_TRUE(cl.Init(LoadedLoader(), false));
        ASSERT_TRUE(cl.BuildCLFile(source));
        EXPECT_STREQ(fake.last_build_options(), "-cl-fast-relaxed-math");
        EXPECT_EQ(cl.ProgramFile(), source);
        // The same path again: nothing is read or built.
        EXPECT_TRUE(cl.BuildCLFile(source));
        // One creation for two BuildCLFile calls: a path already built returns true without
        // reaching the driver.
        EXPECT_EQ(fake.calls("clCreateProgramWithSource"), 1);
        orvex_test::LogCapture log;
        // The source path is the key under which the built program is found, so it must be spelled
        // as it was for BuildCLFile.
        ASSERT_TRUE(cl.SaveBinary(source, binary));
        EXPECT_TRUE(log.Records().empty());
        // The kernels made to check the program are given back.
        EXPECT_EQ(fake.counts(CLOBJ_KERNEL).created, 2);
        EXPECT_EQ(fake.counts(CLOBJ_KERNEL).live, 0);
    }
    EXPECT_TRUE(fake.balanced());
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    ASSERT_TRUE(cl.BuildCLFile(binary));
    EXPECT_EQ(cl.ProgramFile(), binary);
    EXPECT_STREQ(fake.last_build_options(), "-cl-fast-relaxed-math");
    int status = CL_SUCCESS;
    // This kernel can be found only if the saved file carried the program's content through, since
    // the second object was given nothing else.
    EXPECT_NE(cl.GetKernelByName(cl.GetProgram(), "second", status), nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
}

// One way for SaveBinary to fail. The script runs after the program has been built, so its call
// numbers count SaveBinary's own driver calls.
struct SaveCase {
    const char *name;
    std::function<void(FakeCl &)> script;
    std::string source;  // the program's text
    Texts errors;
};

// Follows SaveBinary through its calls in pairs, a count or size first and then the data. In the
// last two cases the kernels already exist when the step fails, which is where a leak would show.
TEST_F(FakeDriverTest, SaveBinaryFailuresReleaseTheirKernels)
{
    const std::string twoKernels = "kernel void a() {}\nkernel void b() {}\n";
    // The first case has a program that builds but holds no kernel. The driver reports success
    // with a count of 0, and SaveBinary treats that as a failure, hence "Success" in its message.
    const SaveCase cases[] = {
        {"no kernel in the program",
         [](FakeCl &) {},
         "int helper(int x) { return x; }\n",
         {"SaveBinary, clCreateKernelsInProgram: Success"}},
        {"kernel count",
         [](FakeCl &f) { f.fail("clCreateKernelsInProgram", CL_INVALID_PROGRAM, 1); },
         twoKernels,
         {"SaveBinary, clCreateKernelsInProgram: Invalid program"}},
        {"kernels",
         [](FakeCl &f) { f.fail("clCreateKernelsInProgram", CL_OUT_OF_RESOURCES, 2); },
         twoKernels,
         {"SaveBinary, clCreateKernelsInProgram: Out of resources"}},
        {"binary size",
         [](FakeCl &f) { f.fail("clGetProgramInfo", CL_INVALID_VALUE, 1); },
         twoKernels,
         {"SaveBinary, clGetProgramInfo: Invalid value"}},
        {"binary",
         [](FakeCl &f) { f.fail("clGetProgramInfo", CL_OUT_OF_HOST_MEMORY, 2); },
         twoKernels,
         {"SaveBinary, clGetProgramInfo: Out of host memory"}},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        {
            gpurt_test::TempDir dir;
            const std::string source = dir.Write("k.cl", c.source);
            RuntimeProbe cl;
            ASSERT_TRUE(cl.Init(LoadedLoader(), false));
            ASSERT_TRUE(cl.BuildCLFile(source));
            c.script(fake);
            orvex_test::LogCapture log;
            EXPECT_FALSE(cl.SaveBinary(source, dir.File("k.bin")));
            EXPECT_EQ(Errors(log), c.errors);
            // Checked while cl is still alive, so the kernels must have been released by
            // SaveBinary itself and not by the destructor.
            EXPECT_EQ(fake.counts(CLOBJ_KERNEL).live, 0);
        }
        EXPECT_TRUE(fake.balanced());
    }
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    orvex_test::LogCapture log;
    // The argument checks need no program: an empty source path, an empty binary path and a path
    // without a built program are refused in turn, each with its own message.
    EXPECT_FALSE(cl.SaveBinary("", "k.bin"));
    EXPECT_FALSE(cl.SaveBinary("k.cl", ""));
    EXPECT_FALSE(cl.SaveBinary("never-built.cl", "k.bin"));
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(Errors(log), (Texts{"SaveBinary, source file path is empty", "SaveBinary, binary file path is empty",
                                  "SaveBinary, program not found: never-built.cl"}));
}

// Two programs define a kernel of the same name. Whichever is asked for first fills the cache, and
// a later request naming the other program gets that same kernel back.
TEST_F(FakeDriverTest, KernelCacheIsKeyedByNameAlone)
{
    gpurt_test::TempDir dir;
    const std::string one = dir.Write("one.cl", "kernel void k() {}\nkernel void only_one() {}\n");
    const std::string two = dir.Write("two.cl", "kernel void k() {}\n");
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    orvex_test::LogCapture log;
    EXPECT_EQ(cl.GetProgram(), nullptr);
    EXPECT_EQ(Errors(log), Texts{"GetProgram, program is empty."});
    ASSERT_TRUE(cl.BuildCLFile(one));
    ASSERT_TRUE(cl.BuildCLFile(two));
    EXPECT_EQ(cl.ProgramFile(), two);
    cl_program first = cl.ProgramOf(one);
    cl_program second = cl.ProgramOf(two);
    ASSERT_NE(first, second);
    // 7 is a marker that no tested path writes. CL_SUCCESS is 0, so starting from 0 could not tell
    // a status that was written from one left alone.
    int status = 7;
    cl_kernel k = cl.GetKernelByName(first, "k", status);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    status = 7;
    EXPECT_EQ(cl.GetKernelByName(second, "k", status), k);
    EXPECT_EQ(status, 7);  // a cached kernel leaves the status alone
    EXPECT_EQ(fake.counts(CLOBJ_KERNEL).created, 1);

    log.Clear();
    // An empty name is refused before the driver is asked, so the status keeps its marker. An
    // unknown name does reach clCreateKernel and brings back -46, CL_INVALID_KERNEL_NAME.
    EXPECT_EQ(cl.GetKernelByName(first, "", status), nullptr);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(cl.GetKernelByName(first, "nope", status), nullptr);
    EXPECT_EQ(status, CL_INVALID_KERNEL_NAME);
    EXPECT_EQ(Errors(log), (Texts{"kernelName is empty", "Error: clCreateKernel nope status=-46"}));
}

// Ownership passes only with a true result. After a refusal the caller still has to delete the
// allocator, and the object goes on without one.
TEST_F(FakeDriverTest, SetAllocatorTakesTheAllocatorOnSuccessOnly)
{
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t record = host.Allocator();
    RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.SetAllocator(nullptr, &record));
    EXPECT_EQ(Errors(log), Texts{"SetAllocator, memAllocator is null"});
    log.Clear();
    // Held by a unique_ptr because the null record makes the allocator's own Init fail. Were it
    // kept by cl all the same, it would be deleted twice.
    std::unique_ptr<VXC::NxAllocator> refused(new VXC::NxAllocator());
    EXPECT_FALSE(cl.SetAllocator(refused.get(), nullptr));
    EXPECT_EQ(Errors(log), (Texts{"Init: allocator is null", "SetAllocator, allocator->Init fail."}));
    EXPECT_FALSE(cl.HasAllocator());
    EXPECT_TRUE(cl.SetAllocator(new VXC::NxAllocator(), &record));
    EXPECT_TRUE(cl.HasAllocator());
    // A second allocator replaces the first, which is destroyed.
    EXPECT_TRUE(cl.SetAllocator(new VXC::NxAllocator(), &record));
    EXPECT_TRUE(cl.HasAllocator());
}

// The host calls these through the virtual table, so each slot must hold
// the operation of its place: called here by slot number.
TEST_F(FakeDriverTest, VirtualSlotsInInterfaceOrder)
{
    RuntimeProbe cl;
    // Relies on the usual C++ ABI of the platform, where an object starts with the pointer to its
    // virtual table and the destructor takes slots 0 and 1, so ordinary operations begin at slot
    // 2. Each slot is called as a plain function with the object as first argument.
    void **slots = *reinterpret_cast<void ***>(static_cast<VXC::OpenCL *>(&cl));
    orvex_test::LogCapture log;
    auto init = reinterpret_cast<bool (*)(VXC::OpenCL *, VXC::OpenCLLoader *, bool)>(slots[2]);
    EXPECT_FALSE(init(&cl, nullptr, false));
    auto choose = reinterpret_cast<bool (*)(const VXC::OpenCL *, const size_t *, size_t *, size_t, size_t)>(slots[3]);
    size_t local = 0;
    // The null sizes make this slot and the next two fail at their first check, and each message
    // names its operation, so two swapped slots would show up as swapped messages.
    EXPECT_FALSE(choose(&cl, nullptr, &local, 1, 0));
    auto check = reinterpret_cast<bool (*)(const VXC::OpenCL *, const size_t *, const size_t *, size_t)>(slots[4]);
    EXPECT_FALSE(check(&cl, nullptr, &local, 1));
    auto available = reinterpret_cast<std::vector<size_t> (*)(const VXC::OpenCL *, const size_t *, size_t)>(slots[5]);
    EXPECT_TRUE(available(&cl, nullptr, 1).empty());
    EXPECT_EQ(Errors(log), (Texts{"The input loader is nullptr.", "GetLocalWorkSizes: globalWorkSizes is null",
                                  "CheckLocalWorkSizes: globalWorkSizes is null",
                                  "GetAvailableLocalWorkSizes: globalWorkSizes is null"}));
    log.Clear();
    // Flush and Invalidate: by address (a null one is done at once) and by handle.
    nxa_ibuf handle{};
    auto flushAddress = reinterpret_cast<bool (*)(const VXC::OpenCL *, const void *)>(slots[6]);
    auto flushHandle = reinterpret_cast<bool (*)(const VXC::OpenCL *, nxa_ibuf &)>(slots[7]);
    auto invalidateAddress = reinterpret_cast<bool (*)(const VXC::OpenCL *, const void *)>(slots[8]);
    auto invalidateHandle = reinterpret_cast<bool (*)(const VXC::OpenCL *, nxa_ibuf &)>(slots[9]);
    // Flushing or invalidating a null address is true even without an allocator. The handle forms
    // need one, so the two errors below are theirs.
    EXPECT_TRUE(flushAddress(&cl, nullptr));
    EXPECT_FALSE(flushHandle(&cl, handle));
    EXPECT_TRUE(invalidateAddress(&cl, nullptr));
    EXPECT_FALSE(invalidateHandle(&cl, handle));
    EXPECT_EQ(Errors(log), (Texts{"Flush: allocator is null", "Invalidate: allocator is null"}));

    ASSERT_TRUE(cl.Init(LoadedLoader(), false));
    gpurt_test::TempDir dir;
    ASSERT_TRUE(cl.BuildCLFile(dir.Write("k.cl", "kernel void k() {}")));
    log.Clear();
    // The program was already built once above, and the next build still fails: the call number
    // counts from this call to fail, not from the start of the test.
    fake.fail("clBuildProgram", CL_INVALID_BUILD_OPTIONS, 1);
    auto build = reinterpret_cast<bool (*)(VXC::OpenCL *, cl_program)>(slots[10]);
    EXPECT_FALSE(build(&cl, cl.GetProgram()));
    const Texts errors = Errors(log);
    // Only the first message is compared, since build log lines follow a failed compile. The
    // ASSERT keeps the indexing valid.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "BuildProgram, clBuildProgram: Invalid build options");
    log.Clear();
    auto profiling = reinterpret_cast<void (*)(VXC::OpenCL *, const std::string &, const VXC::OpenCL::WorkGroup &,
                                               const size_t *, const size_t *, cl_event)>(slots[11]);
    const size_t global[] = {64};
    const VXC::OpenCL::WorkGroup wg{1, 0, nullptr, global, global};
    profiling(&cl, "k", wg, global, global, nullptr);
    const Texts debug = gpurt_test::At(log, gpurt_test::kDebug);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].rfind("kernel k ", 0), 0u) << debug[0];

    // Slot 1 is the deleting destructor.
    auto *heap = new RuntimeProbe();
    // The deleting destructor also frees the memory, so no delete may follow. Reading the table
    // straight from the derived pointer assumes that the OpenCL base sits at the start of
    // RuntimeProbe.
    auto destroy = reinterpret_cast<void (*)(VXC::OpenCL *)>((*reinterpret_cast<void ***>(heap))[1]);
    destroy(heap);
}

// The allocator interface by slot number, on an allocator not yet given the
// host record: each slot answers with its own operation's message.
TEST_F(FakeDriverTest, AllocatorSlotsInInterfaceOrder)
{
    VXC::NxAllocator nx;
    VXC::Allocator *allocator = &nx;
    void **slots = *reinterpret_cast<void ***>(allocator);
    // The raw pointer is kept for the SetLoader slot, while ownership goes through owner into
    // runtime. The loader therefore stays valid here as long as runtime lives.
    VXC::OpenCLLoader *loader = LoadedLoader();
    std::unique_ptr<VXC::OpenCLLoader> owner(loader);
    VXC::OpenCL runtime;
    ASSERT_TRUE(runtime.Init(owner.release(), false));
    cl_context context = runtime.GetContext();
    unsigned char byte = 0;
    nxa_ibuf handle{};
    orvex_test::LogCapture log;
    // Passing null checks the slot and also keeps the allocator without a host record, which the
    // failures expected below depend on.
    EXPECT_FALSE(
        reinterpret_cast<bool (*)(VXC::Allocator *, nxa_algo_mem_allocator_t *)>(slots[2])(allocator, nullptr));
    // Logs no error of its own: the list below has five messages for six calls. The loader set
    // here is used much later, by the image slot.
    reinterpret_cast<void (*)(VXC::Allocator *, VXC::OpenCLLoader *)>(slots[3])(allocator, loader);
    EXPECT_EQ(reinterpret_cast<void *(*)(VXC::Allocator *, size_t)>(slots[4])(allocator, 8), nullptr);
    reinterpret_cast<void (*)(VXC::Allocator *, void *)>(slots[5])(allocator, &byte);
    EXPECT_FALSE(reinterpret_cast<bool (*)(const VXC::Allocator *, const void *)>(slots[6])(allocator, &byte));
    EXPECT_FALSE(reinterpret_cast<bool (*)(const VXC::Allocator *, const void *)>(slots[7])(allocator, &byte));
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError),
              (Texts{"Init: allocator is null", "FastMalloc: allocator is null", "FastFree: allocator is null",
                     "Flush: allocator is empty", "Invalidate: allocator is empty"}));
    log.Clear();
    using HostMem = cl_mem (*)(VXC::Allocator *, cl_context, unsigned char *, int, cl_mem_flags, bool);
    // Slots 8 and 10 share one signature, so the cast cannot tell them apart. The number of
    // messages can: two here, one for slot 10.
    EXPECT_EQ(reinterpret_cast<HostMem>(slots[8])(allocator, context, nullptr, 4, CL_MEM_READ_WRITE, false), nullptr);
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError).size(), 2u);  // the cached form logs twice
    log.Clear();
    using HandleMem = cl_mem (*)(VXC::Allocator *, cl_context, nxa_ibuf &, int, cl_mem_flags, bool);
    EXPECT_EQ(reinterpret_cast<HandleMem>(slots[9])(allocator, context, handle, 4, CL_MEM_READ_WRITE, false), nullptr);
    EXPECT_EQ(reinterpret_cast<HostMem>(slots[10])(allocator, context, nullptr, 4, CL_MEM_READ_WRITE, false), nullptr);
    using HandleOwned = cl_mem (*)(VXC::Allocator *, cl_context, const nxa_ibuf *, int, cl_mem_flags);
    EXPECT_EQ(reinterpret_cast<HandleOwned>(slots[11])(allocator, context, &handle, 4, CL_MEM_READ_WRITE), nullptr);
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError),
              (Texts{"GetMemObj: ibuffer is not ion buffer.", "Input cpuBuf is nullptr.",
                     "GetMemObjInterface: allocator is empty"}));
    log.Clear();
    // A null object is not released and an unknown address has no buffer. Both slots report this
    // by their result alone, without a log line.
    EXPECT_FALSE(reinterpret_cast<bool (*)(VXC::Allocator *, cl_mem)>(slots[12])(allocator, nullptr));
    EXPECT_EQ(reinterpret_cast<cl_mem (*)(VXC::Allocator *, const void *)>(slots[13])(allocator, &byte), nullptr);
    EXPECT_TRUE(log.Records().empty());
    // The image slot reaches the driver through the loader the SetLoader slot gave.
    const cl_image_format format{CL_R, CL_UNSIGNED_INT8};
    // Zeroed first, so the row and slice pitch are 0, as OpenCL requires when no host pointer is
    // given.
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 4;
    desc.image_height = 4;
    using Image =
        cl_mem (*)(VXC::Allocator *, cl_context, void *, const cl_image_format &, const cl_image_desc &, cl_mem_flags);
    cl_mem image = reinterpret_cast<Image>(slots[14])(allocator, context, nullptr, format, desc, CL_MEM_READ_WRITE);
    ASSERT_NE(image, nullptr);
    FakeClMemInfo info{};
    ASSERT_EQ(fake.mem_info(image, &info), 1);
    EXPECT_EQ(info.kind, FAKECL_MEM_IMAGE);
    // The log was last cleared before slot 12, so this being the sole error also shows that
    // creating the image logged none.
    reinterpret_cast<void (*)(VXC::Allocator *)>(slots[15])(allocator);
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError), Texts{"Clear: allocator is null"});
}

}  // namespace
