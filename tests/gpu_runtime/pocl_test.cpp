// The runtime on this machine's OpenCL implementation, reached through the
// host root's driver adapter: bring-up from the built program binary and the
// tuned file, programs saved and rebuilt, and kernels run on the results.
// Kernels are launched here with the test's own loader of the same driver.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gpurt_test_util.h"
#include "host_sim/host_sim.h"
#include "open_descriptors.h"
#include "orvex/gpu/opencl_interface.h"
#include "orvex_cl_adapter.h"
#include "runtime_probe.h"

namespace {

const std::string kProgramBinary = std::string(ORVEX_CL_ASSET_DIR) + "orvexV3.bin";
const std::string kTunedFile = std::string(ORVEX_CL_ASSET_DIR) + "orvex_opencl_optimized.conf";
const std::string kSelftestSource = ORVEX_TEST_SELFTEST_CL;

// Launches kernels of a runtime's program with the test's own entry points.
class Launcher {
public:
    explicit Launcher(VXC::OpenCL &runtime) : runtime(runtime) { loaded = loader.Load(); }
    bool Loaded() const { return loaded; }

    // Runs a 1D kernel whose first argument is an output buffer of n words
    // and whose other arguments are the given scalars and input buffers;
    // returns the output.
    template <typename T>
    std::vector<T> Run(const std::string &name, size_t n, const std::vector<std::vector<T>> &inputs,
                       const std::vector<std::pair<size_t, uint32_t>> &scalars, cl_program program)
    {
        std::vector<T> out(n);
        int status = CL_SUCCESS;
        cl_kernel kernel = runtime.GetKernelByName(program, name, status);
        EXPECT_NE(kernel, nullptr);
        if (kernel == nullptr) {
            return out;
        }
        std::vector<cl_mem> buffers;
        cl_int err = CL_SUCCESS;
        cl_mem result = loader.clCreateBuffer(runtime.GetContext(), CL_MEM_READ_WRITE, n * sizeof(T), nullptr, &err);
        EXPECT_EQ(err, CL_SUCCESS);
        for (const std::vector<T> &input : inputs) {
            buffers.push_back(loader.clCreateBuffer(runtime.GetContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                                    input.size() * sizeof(T), const_cast<T *>(input.data()), &err));
            EXPECT_EQ(err, CL_SUCCESS);
        }
        // Inputs first, the result after them, then the scalars at their indices.
        cl_uint index = 0;
        for (cl_mem &b : buffers) {
            EXPECT_EQ(loader.clSetKernelArg(kernel, index++, sizeof(cl_mem), &b), CL_SUCCESS);
        }
        EXPECT_EQ(loader.clSetKernelArg(kernel, index, sizeof(cl_mem), &result), CL_SUCCESS);
        for (const auto &s : scalars) {
            EXPECT_EQ(loader.clSetKernelArg(kernel, static_cast<cl_uint>(s.first), sizeof(uint32_t), &s.second),
                      CL_SUCCESS);
        }
        EXPECT_EQ(
            loader.clEnqueueNDRangeKernel(runtime.GetQueueGPU(), kernel, 1, nullptr, &n, nullptr, 0, nullptr, nullptr),
            CL_SUCCESS);
        EXPECT_EQ(loader.clEnqueueReadBuffer(runtime.GetQueueGPU(), result, CL_TRUE, 0, n * sizeof(T), out.data(), 0,
                                             nullptr, nullptr),
                  CL_SUCCESS);
        for (cl_mem b : buffers) {
            loader.clReleaseMemObject(b);
        }
        loader.clReleaseMemObject(result);
        return out;
    }

private:
    VXC::OpenCL &runtime;
    VXC::OpenCLLoader loader;
    bool loaded = false;
};

std::vector<uint32_t> Repeated(size_t n, uint32_t value)
{
    return std::vector<uint32_t>(n, value);
}

// The first record of the tuned file: its kernel name and sizes.
std::pair<std::string, std::vector<size_t>> FirstTunedRecord()
{
    std::ifstream in(kTunedFile);
    std::string line;
    std::getline(in, line);
    const size_t comma = line.find(',');
    std::vector<size_t> sizes;
    std::istringstream numbers(line.substr(comma + 1));
    size_t v;
    while (numbers >> v) {
        sizes.push_back(v);
    }
    return {line.substr(0, comma), sizes};
}

TEST(PoclBringUp, FromTheProgramBinaryAndTheTunedFile)
{
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t allocator = host.Allocator();
    ASSERT_TRUE(InitOpencl(&allocator, kProgramBinary, kTunedFile));
    VXC::OpenCL *cl = GetOpenCL();
    ASSERT_NE(cl, nullptr);
    EXPECT_NE(cl->GetContext(), nullptr);
    EXPECT_NE(cl->GetQueueGPU(), nullptr);
    cl_program program = cl->GetProgram();
    ASSERT_NE(program, nullptr);

    // The tuned sizes are in force: the first record rounds a launch up.
    const auto record = FirstTunedRecord();
    std::vector<size_t> global(record.second.size());
    for (size_t i = 0; i < global.size(); ++i) {
        global[i] = record.second[i] * 3 + 1;
    }
    const VXC::OpenCL::WorkGroup wg{global.size(), 0, nullptr, global.data(), nullptr};
    std::vector<size_t> local(global.size(), 0);
    std::vector<size_t> rounded(global.size(), 0);
    ASSERT_TRUE(cl->GetLocalWorkSizeFromMap(record.first, wg, local.data(), rounded.data()));
    EXPECT_EQ(local, record.second);
    for (size_t i = 0; i < global.size(); ++i) {
        EXPECT_EQ(rounded[i], record.second[i] * 4);
    }

    Launcher launch(*cl);
    ASSERT_TRUE(launch.Loaded());
    const size_t n = 1000;
    EXPECT_EQ(launch.Run<uint32_t>("orvex_test_fill", n, {}, {{1, 0xC0FFEEu}}, program), Repeated(n, 0xC0FFEEu));

    DestroyOpencl();
    EXPECT_EQ(GetOpenCL(), nullptr);
}

TEST(PoclPrograms, SavedBinaryRebuildsIntoAProgramThatRuns)
{
    gpurt_test::TempDir dir;
    const std::string saved = dir.File("selftest.bin");
    {
        VXC::OpenCL cl;
        ASSERT_TRUE(cl.Init(new VXC::OpenCLLoader(), false));
        ASSERT_TRUE(cl.BuildCLFile(kSelftestSource));
        ASSERT_TRUE(cl.SaveBinary(kSelftestSource, saved));
    }
    const std::string bytes = gpurt_test::ReadFile(saved);
    ASSERT_FALSE(bytes.empty());

    VXC::OpenCL cl;
    ASSERT_TRUE(cl.Init(new VXC::OpenCLLoader(), false));
    ASSERT_TRUE(cl.BuildCLFile(saved));
    Launcher launch(cl);
    ASSERT_TRUE(launch.Loaded());
    // scale_add(a, b, out, scale): out[i] = a[i] * scale + b[i], in floats.
    const size_t n = 257;
    std::vector<float> a(n);
    std::vector<float> b(n);
    for (size_t i = 0; i < n; ++i) {
        a[i] = static_cast<float>(i) * 0.5f;
        b[i] = 100.0f - static_cast<float>(i);
    }
    const float scale = 3.0f;
    uint32_t scaleBits;
    static_assert(sizeof(scaleBits) == sizeof(scale), "float is 32 bits");
    std::memcpy(&scaleBits, &scale, sizeof(scale));
    const std::vector<float> out =
        launch.Run<float>("orvex_test_scale_add", n, {a, b}, {{3, scaleBits}}, cl.GetProgram());
    for (size_t i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(out[i], a[i] * scale + b[i]) << i;
    }
    // The saved file is exactly what the driver reports for the rebuilt program.
    const std::string again = dir.File("again.bin");
    ASSERT_TRUE(cl.SaveBinary(saved, again));
    EXPECT_EQ(gpurt_test::ReadFile(again).size(), bytes.size());
}

// A hundred bring-ups and tear-downs: under AddressSanitizer the leak check
// at exit covers the library; here the process's descriptors must not grow.
TEST(PoclBringUp, HundredCyclesLeaveNothingBehind)
{
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t allocator = host.Allocator();
    ASSERT_TRUE(InitOpencl(&allocator, kProgramBinary, kTunedFile));
    DestroyOpencl();
    const int descriptors = orvex_test::OpenDescriptors();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(InitOpencl(&allocator, kProgramBinary, kTunedFile)) << i;
        DestroyOpencl();
    }
    EXPECT_EQ(orvex_test::OpenDescriptors(), descriptors);
    EXPECT_TRUE(host.Outstanding().empty());
}

// The adapter's own view of a context: the printf callback it keeps for a
// live one, null once the context is gone.
struct AdapterView {
    AdapterView() : handle(dlopen(ORVEX_TEST_CL_ADAPTER, RTLD_LAZY))
    {
        if (handle != nullptr) {
            printfCallback = reinterpret_cast<decltype(printfCallback)>(dlsym(handle, "orvexClAdapterPrintfCallback"));
        }
    }
    ~AdapterView()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    bool Live(cl_context context) const
    {
        void *user = nullptr;
        return printfCallback(context, &user) != nullptr;
    }
    void *handle;
    decltype(&::orvexClAdapterPrintfCallback) printfCallback = nullptr;
};

TEST(PoclBringUp, KernelPrintfOutputIsLoggedAtInfo)
{
    AdapterView adapter;
    ASSERT_NE(adapter.printfCallback, nullptr);
    orvex_host::HostSim host;
    nxa_algo_mem_allocator_t allocator = host.Allocator();
    ASSERT_TRUE(InitOpencl(&allocator, kProgramBinary, kTunedFile));
    void *user = nullptr;
    OrvexClPrintfCallback callback = adapter.printfCallback(GetOpenCL()->GetContext(), &user);
    ASSERT_NE(callback, nullptr);
    // The driver's buffer need not end in a terminator: only `length` bytes count.
    const char output[] = {'h', 'e', 'l', 'l', 'o', '#', '#'};
    orvex_test::LogCapture log;
    callback(output, 5, 1, user);
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kInfo),
              std::vector<std::string>{"output length: 5\noutput data: \nhello"});
    DestroyOpencl();
}

// A source that does not compile is forgotten, so that the same path builds
// once its text is fixed instead of being reported as built.
TEST(PoclPrograms, FailedBuildIsForgottenAndTriedAgain)
{
    gpurt_test::TempDir dir;
    const std::string path = dir.Write("kernel.cl", "__kernel void broken(__global uint *d) { d[0] = ; }\n");
    orvex_test::RuntimeProbe cl;
    ASSERT_TRUE(cl.Init(new VXC::OpenCLLoader(), false));
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.BuildCLFile(path));
    EXPECT_EQ(cl.ProgramCount(), 1u) << "the failed program stays until replaced";
    const std::vector<std::string> errors = gpurt_test::At(log, gpurt_test::kError);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "BuildProgram, clBuildProgram: Build program failure");
    // The build log as the driver wrote it.
    EXPECT_EQ(errors[1].rfind("BuildProgram\n", 0), 0u);
    EXPECT_NE(errors[1].find("error"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "BuildCLFile: failed to build opencl kernel from source");

    dir.Write("kernel.cl", "__kernel void fixed(__global uint *d) { d[get_global_id(0)] = 7u; }\n");
    log.Clear();
    ASSERT_TRUE(cl.BuildCLFile(path));
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(cl.ProgramCount(), 1u);
    EXPECT_EQ(cl.ProgramFile(), path);
    int status = CL_SUCCESS;
    EXPECT_NE(cl.GetKernelByName(cl.GetProgram(), "fixed", status), nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    // Once built, the path is not built again.
    dir.Write("kernel.cl", "this is not OpenCL C");
    EXPECT_TRUE(cl.BuildCLFile(path));
    EXPECT_TRUE(log.Records().empty());
}

// Every kernel holds a reference on its program: the count after SaveBinary
// shows whether the kernels it made to check the program were released.
TEST(PoclPrograms, SaveBinaryReleasesTheKernelsItMakes)
{
    gpurt_test::TempDir dir;
    VXC::OpenCL cl;
    ASSERT_TRUE(cl.Init(new VXC::OpenCLLoader(), false));
    ASSERT_TRUE(cl.BuildCLFile(kSelftestSource));
    VXC::OpenCLLoader probe;
    ASSERT_TRUE(probe.Load());
    cl_program program = cl.GetProgram();
    auto references = [&] {
        cl_uint count = 0;
        probe.clGetProgramInfo(program, CL_PROGRAM_REFERENCE_COUNT, sizeof(count), &count, nullptr);
        return count;
    };
    const cl_uint before = references();
    ASSERT_GE(before, 1u);
    ASSERT_TRUE(cl.SaveBinary(kSelftestSource, dir.File("a.bin")));
    EXPECT_EQ(references(), before);
    // A failed write releases them too.
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.SaveBinary(kSelftestSource, dir.File("missing/dir/b.bin")));
    EXPECT_EQ(references(), before);
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError),
              std::vector<std::string>{"SaveBinary, Failed to open file: " + dir.File("missing/dir/b.bin")});
}

// A write the file system refuses is a failure, not a saved binary.
TEST(PoclPrograms, SaveBinaryReportsAFullDisk)
{
    VXC::OpenCL cl;
    ASSERT_TRUE(cl.Init(new VXC::OpenCLLoader(), false));
    ASSERT_TRUE(cl.BuildCLFile(kSelftestSource));
    orvex_test::LogCapture log;
    EXPECT_FALSE(cl.SaveBinary(kSelftestSource, "/dev/full"));
    EXPECT_EQ(gpurt_test::At(log, gpurt_test::kError),
              std::vector<std::string>{"SaveBinary, Failed to write file: /dev/full"});
}

}  // namespace
