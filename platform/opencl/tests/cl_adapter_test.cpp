// The OpenCL driver adapter as the library meets it: opened by path with
// dlopen, every entry point taken with dlsym from its handle, real kernels on
// the system's implementation, buffers in the host simulator's shared memory.
// The test binary also links the system loader, both as the reference the
// adapter is compared with and to show that its names do not leak into the
// adapter's own lookups.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter_test_support.h"
#include "emulation.h"
#include "host_sim/host_sim.h"
#include "orvex/gpu/cl_api.h"
#include "orvex_cl_adapter.h"

namespace {

using adapter_test::Adapter;
using adapter_test::CountMappings;
using adapter_test::CountMappingsOf;
using adapter_test::kDmaBuf;
using adapter_test::SharedFile;

// Expands symbolic links and relative parts, so two spellings of one library's path compare equal.
// With a null second argument realpath allocates the result, which is why it is freed once copied.
// A path that cannot be resolved gives an empty string.
std::string RealPath(const char *path)
{
    char *resolved = realpath(path, nullptr);
    std::string text = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return text;
}

// Asks twice, first for the count and then for that many ids. A platform with no device of the
// type answers the first call with an error, CL_DEVICE_NOT_FOUND, so the result is an empty list
// and callers can test empty() to learn that there is none.
std::vector<cl_device_id> Devices(decltype(&::clGetDeviceIDs) getDeviceIds, cl_platform_id platform,
                                  cl_device_type type)
{
    cl_uint count = 0;
    if (getDeviceIds(platform, type, 0, nullptr, &count) != CL_SUCCESS) {
        return {};
    }
    std::vector<cl_device_id> devices(count);
    getDeviceIds(platform, type, count, devices.data(), nullptr);
    return devices;
}

// Both kernels give each word a value that depends on its index, so a shifted or missed word
// shows. With base 1000, item 2 of fill writes 1002; scale turns a source word of 19 into 58.
const char kKernels[] = R"CL(
kernel void fill(global uint *dst, uint base) { dst[get_global_id(0)] = base + (uint)get_global_id(0); }
kernel void scale(global const uint *src, global uint *dst) {
    size_t i = get_global_id(0);
    dst[i] = src[i] * 3u + 1u;
}
)CL";

// Fixture that gives each test its own adapter handle, host simulator, context and queue. The
// tests compare most adapter counters and mapping counts with values read beforehand, because
// mappings are kept after their imports are gone and the host has mappings of its own.
class ClAdapterTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but not TearDown. The handle and the import entry
    // are checked before the first call through the adapter's function pointers, which stay null
    // when the library did not open.
    void SetUp() override
    {
        ASSERT_NE(cl.handle, nullptr) << dlerror();
        ASSERT_NE(cl.clImportMemoryARM, nullptr);
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        cl_int status = CL_SUCCESS;
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        queue = cl.clCreateCommandQueueWithProperties(context, device, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // Read last, as the reference for the tests: an import released completely must bring the
        // count back to this value.
        baseImports = cl.liveImports();
    }
    // Runs after a failed SetUp too, hence the null checks: a queue or context that was never made
    // is not released. Tests do not free their host buffers; whatever the simulator still lists is
    // given back here under the owner name recorded for it.
    void TearDown() override
    {
        if (queue != nullptr) {
            cl.clReleaseCommandQueue(queue);
        }
        if (context != nullptr) {
            cl.clReleaseContext(context);
        }
        for (const auto &b : sim.Outstanding()) {
            host.driver_mem_free(b.addr, b.owner.c_str(), nullptr);
        }
    }

    // Returns the buffer's handle and stores its host address in *addr. When the allocation fails
    // both are null, so a test need only check the returned handle.
    nxa_ibuf *Alloc(uint32_t size, void **addr)
    {
        DriverMemAttr attr{0, 1};
        *addr = host.driver_mem_malloc(size, "ADAPTER_TEST", &attr);
        return *addr == nullptr ? nullptr : host.get_ibuf(*addr);
    }

    // The import takes a pointer to the descriptor, here the address of the by-value parameter,
    // which is valid only during the call. The status starts as an error so that an import which
    // never writes it is reported. EXPECT is used because ASSERT cannot leave a function that
    // returns a value; callers check for null themselves.
    cl_mem Import(int fd, size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE)
    {
        cl_int status = CL_INVALID_VALUE;
        cl_mem mem = cl.clImportMemoryARM(context, flags, kDmaBuf, &fd, size, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return mem;
    }

    // OpenCL requires the origin to meet the device's base address alignment, or the call fails
    // with CL_MISALIGNED_SUB_BUFFER_OFFSET. The tests pass page multiples such as 4096 and 8192.
    cl_mem SubBuffer(cl_mem parent, size_t origin, size_t size)
    {
        cl_buffer_region region{origin, size};
        cl_int status = CL_INVALID_VALUE;
        cl_mem sub = cl.clCreateSubBuffer(parent, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return sub;
    }

    // For an import this is the address its memory was mapped at, so two imports that report the
    // same pointer share one mapping. A failed query leaves the pointer null as well as failing
    // the test.
    void *HostPtr(cl_mem mem)
    {
        void *ptr = nullptr;
        EXPECT_EQ(cl.clGetMemObjectInfo(mem, CL_MEM_HOST_PTR, sizeof(ptr), &ptr, nullptr), CL_SUCCESS);
        return ptr;
    }

    // The buffer's first bytes, read by the implementation.
    std::vector<uint32_t> ReadBack(cl_mem mem, size_t bytes)
    {
        // bytes has to be a multiple of four, since the vector is sized in whole words while the
        // read below asks for bytes: 4096 gives 1024 words. The read is blocking, so the words are
        // complete when it returns.
        std::vector<uint32_t> words(bytes / sizeof(uint32_t));
        EXPECT_EQ(cl.clEnqueueReadBuffer(queue, mem, CL_TRUE, 0, bytes, words.data(), 0, nullptr, nullptr), CL_SUCCESS);
        return words;
    }

    // Runs one kernel of kKernels over count work-items and waits for it.
    void Run(const char *name, const std::vector<std::pair<size_t, const void *>> &args, size_t count)
    {
        // The program is compiled afresh at each call and released at the end, so runs share
        // nothing but the context and queue. A failed ASSERT returns from this helper only, and
        // the calling test goes on to its own checks.
        cl_int status = CL_SUCCESS;
        const char *source = kKernels;
        cl_program program = cl.clCreateProgramWithSource(context, 1, &source, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // The option relaxes floating-point rules only; the kernels compute in integers, so their
        // results stay exact.
        ASSERT_EQ(cl.clBuildProgram(program, 1, &device, "-cl-fast-relaxed-math", nullptr, nullptr), CL_SUCCESS);
        cl_kernel kernel = cl.clCreateKernel(program, name, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // Each pair is the argument's size and a pointer to its value. For a buffer that is a
        // pointer to the cl_mem variable, not the handle itself, so the variable must live until
        // the argument is set.
        for (cl_uint i = 0; i < args.size(); ++i) {
            ASSERT_EQ(cl.clSetKernelArg(kernel, i, args[i].first, args[i].second), CL_SUCCESS);
        }
        // The null local size leaves the choice of work-group size to the implementation.
        EXPECT_EQ(cl.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &count, nullptr, 0, nullptr, nullptr),
                  CL_SUCCESS);
        // The enqueue only queues the kernel. Without this wait the caller could compare memory
        // the kernel has not written yet.
        EXPECT_EQ(cl.clFinish(queue), CL_SUCCESS);
        cl.clReleaseKernel(kernel);
        cl.clReleaseProgram(program);
    }

    // Members are destroyed in reverse order, so the adapter's handle is closed last, after the
    // simulator has gone. sim also has to stay ahead of host, whose initializer calls it.
    Adapter cl;
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t host = sim.Allocator();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    int baseImports = 0;
};

// Checks three things: that each address found by name lies in the adapter's own library, that the
// library does not list the system loader among its dependencies, and that the extension lookup
// agrees with dlsym.
TEST_F(ClAdapterTest, EveryEntryPointResolvesInTheAdapterItself)
{
    const std::string adapterPath = RealPath(ORVEX_TEST_CL_ADAPTER);
    auto entries = cl.ByName();
    // These two join the list so that they pass the same checks as the entries from ByName.
    entries.emplace_back("clImportMemoryARM", reinterpret_cast<void *>(cl.clImportMemoryARM));
    entries.emplace_back("clGetMemObjectInfo", reinterpret_cast<void *>(cl.clGetMemObjectInfo));
    for (const auto &[name, address] : entries) {
        ASSERT_NE(address, nullptr) << name;
        Dl_info info{};
        // dladdr names the loaded object that contains an address and, unlike most calls, returns
        // zero on failure. Both paths are resolved before the comparison because the loader may
        // report the file under another spelling.
        ASSERT_NE(dladdr(address, &info), 0) << name;
        EXPECT_EQ(RealPath(info.dli_fname), adapterPath) << name;
    }
    // The test binary's own clGetPlatformIDs comes from the system loader, so equal addresses
    // would mean that the adapter's lookup had reached the global name.
    EXPECT_NE(reinterpret_cast<void *>(cl.clGetPlatformIDs), reinterpret_cast<void *>(&::clGetPlatformIDs));

    // The system loader is opened at run time, never linked.
    link_map *map = nullptr;
    ASSERT_EQ(dlinfo(cl.handle, RTLD_DI_LINKMAP, &map), 0);
    const char *strings = nullptr;
    // A first pass finds the string table, because a DT_NEEDED entry holds only an offset into it
    // and may come before DT_STRTAB. The pointer is used as an absolute address, which relies on
    // the dynamic loader having relocated the entry in place, as glibc does on common
    // architectures.
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) {
            strings = reinterpret_cast<const char *>(d->d_un.d_ptr);
        }
    }
    ASSERT_NE(strings, nullptr);
    int needed = 0;
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED) {
            ++needed;
            const std::string name = strings + d->d_un.d_val;
            // With a start position of 0, rfind can match only at the beginning, so this is a
            // prefix test: libOpenCL.so.1 gives 0 and fails, while libc.so.6 gives npos and
            // passes.
            EXPECT_NE(name.rfind("libOpenCL", 0), 0u) << name;
        }
    }
    EXPECT_GT(needed, 0);  // the C library at least: the walk did read the section

    EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"),
              reinterpret_cast<void *>(cl.clImportMemoryARM));
    EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platform, "clNoSuchExtensionFunction"), nullptr);
}

// Works on machines with and without a GPU: the system loader is asked directly first, and its
// answer decides whether the adapter should have substituted the CPU devices or passed the GPU
// list through.
TEST_F(ClAdapterTest, GpuRequestIsAnsweredWithCpuDevicesThatReportGpu)
{
    cl_platform_id systemPlatform = nullptr;
    ASSERT_EQ(::clGetPlatformIDs(1, &systemPlatform, nullptr), CL_SUCCESS);
    // The same platform handle on both sides is what lets the test pass the adapter's platform and
    // device to the system's own functions and compare the answers.
    ASSERT_EQ(systemPlatform, platform);
    const auto systemGpus = Devices(::clGetDeviceIDs, platform, CL_DEVICE_TYPE_GPU);
    const auto systemCpus = Devices(::clGetDeviceIDs, platform, CL_DEVICE_TYPE_CPU);
    const bool substituted = systemGpus.empty();

    EXPECT_EQ(Devices(cl.clGetDeviceIDs, platform, CL_DEVICE_TYPE_GPU), substituted ? systemCpus : systemGpus);
    // Only the request for GPUs is answered differently; a request for all types has to give the
    // system's list unchanged, in the same order.
    EXPECT_EQ(Devices(cl.clGetDeviceIDs, platform, CL_DEVICE_TYPE_ALL),
              Devices(::clGetDeviceIDs, platform, CL_DEVICE_TYPE_ALL));

    cl_device_type reported = 0;
    cl_device_type actual = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(reported), &reported, nullptr), CL_SUCCESS);
    ASSERT_EQ(::clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(actual), &actual, nullptr), CL_SUCCESS);
    EXPECT_NE(reported & CL_DEVICE_TYPE_GPU, 0u);
    // For a substituted device the CPU bit must be gone from the reported type, not merely joined
    // by the GPU bit. With a real GPU there is nothing more to compare.
    if (substituted) {
        EXPECT_NE(actual & CL_DEVICE_TYPE_CPU, 0u);
        EXPECT_EQ(reported & CL_DEVICE_TYPE_CPU, 0u);
    }
}

// The test needs only this function's address, as the value of a context property that it later
// asks the adapter to return.
void CL_CALLBACK PrintfSink(const char *, unsigned int, size_t, void *) {}
void CL_CALLBACK ContextNotify(const char *, const void *, size_t, void *) {}

// The same property list goes first to the system and then to the adapter. The system's refusal is
// the control: it shows that the adapter's success comes from its own handling of the ARM
// properties.
TEST_F(ClAdapterTest, ArmPrintfPropertiesAreAcceptedAndTheCallbackKept)
{
    // Its value is not used; its address serves as a recognizable user pointer.
    int userData = 0;
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                reinterpret_cast<cl_context_properties>(platform),
                                                CL_PRINTF_CALLBACK_ARM,
                                                reinterpret_cast<cl_context_properties>(&PrintfSink),
                                                CL_PRINTF_BUFFERSIZE_ARM,
                                                0x10000000,
                                                0};
    cl_int status = CL_SUCCESS;
    cl_context direct = ::clCreateContext(properties, 1, &device, ContextNotify, &userData, &status);
    EXPECT_EQ(direct, nullptr);
    EXPECT_EQ(status, CL_INVALID_PROPERTY);

    cl_context adapted = cl.clCreateContext(properties, 1, &device, ContextNotify, &userData, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    ASSERT_NE(adapted, nullptr);
    void *kept = nullptr;
    // The adapter gives back the callback from the property list and, through the second argument,
    // the user pointer that was passed to clCreateContext beside ContextNotify.
    EXPECT_EQ(cl.printfCallback(adapted, &kept), &PrintfSink);
    EXPECT_EQ(kept, &userData);
    EXPECT_EQ(cl.clReleaseContext(adapted), CL_SUCCESS);
    // The release above dropped the context's only reference, and the kept callback has to go with
    // it, so asking again with the same handle value finds nothing.
    EXPECT_EQ(cl.printfCallback(adapted, nullptr), nullptr);
}

// Takes data both ways through one shared file: the host writes through its mapping and a kernel
// reads it, then kernels write through the import and the host reads the results at its own
// addresses.
TEST_F(ClAdapterTest, KernelWritesIntoImportedMemoryAreSeenThroughTheHostMapping)
{
    constexpr uint32_t kPage = 4096;
    constexpr size_t kWords = kPage / sizeof(uint32_t);
    // A pool of exactly three pages puts the three allocations in one file at offsets 0, 4096 and
    // 8192, as the loop checks. The sub-buffer origins below depend on these offsets.
    sim.UsePool(3 * kPage);
    void *addr[3] = {};
    nxa_ibuf *ibuf[3] = {};
    for (int i = 0; i < 3; ++i) {
        ibuf[i] = Alloc(kPage, &addr[i]);
        ASSERT_NE(ibuf[i], nullptr);
        ASSERT_EQ(ibuf[i]->getOffset(ibuf[i]), i * kPage);
    }
    const int fd = ibuf[0]->getShareFD(ibuf[0]);
    ASSERT_EQ(ibuf[0]->getShareSize(ibuf[0]), 3 * kPage);
    // The simulator may have the file mapped already, so the adapter's mapping is counted as one
    // more than this.
    const int hostMappings = CountMappings(fd);

    cl_mem parent = Import(fd, 3 * kPage);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(CountMappings(fd), hostMappings + 1);
    void *importPtr = nullptr;
    ASSERT_EQ(cl.clGetMemObjectInfo(parent, CL_MEM_HOST_PTR, sizeof(importPtr), &importPtr, nullptr), CL_SUCCESS);
    EXPECT_NE(importPtr, addr[0]);  // a mapping of its own, not the host's address
    // src covers the second allocation, addr[1], and dst the third, addr[2], while parent starts
    // at the first. The sub-buffers add no mapping; they are ranges of the parent's.
    cl_mem src = SubBuffer(parent, kPage, kPage);
    cl_mem dst = SubBuffer(parent, 2 * kPage, kPage);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);

    // Written by the host after the import: the kernel must read these.
    auto *hostSrc = static_cast<uint32_t *>(addr[1]);
    for (size_t i = 0; i < kWords; ++i) {
        hostSrc[i] = static_cast<uint32_t>(i * 7 + 5);
    }
    const cl_uint base = 1000;
    // 1024 work-items on the parent fill one page, the first allocation, and leave the source page
    // to the host's data.
    Run("fill", {{sizeof(cl_mem), &parent}, {sizeof(base), &base}}, kWords);
    Run("scale", {{sizeof(cl_mem), &src}, {sizeof(cl_mem), &dst}}, kWords);

    const auto *whole = static_cast<const uint32_t *>(addr[0]);
    const auto *scaled = static_cast<const uint32_t *>(addr[2]);
    for (size_t i = 0; i < kWords; ++i) {
        ASSERT_EQ(whole[i], base + i) << i;
        // For i = 2 the host wrote 2 * 7 + 5 = 19 and the kernel has to store 19 * 3 + 1 = 58.
        // whole[2] is 1002 from the fill.
        ASSERT_EQ(scaled[i], (i * 7 + 5) * 3 + 1) << i;
    }
    EXPECT_EQ(hostSrc[0], 5u);  // the kernel on the parent covered the first page only

    cl.clReleaseMemObject(src);
    cl.clReleaseMemObject(dst);
    cl.clReleaseMemObject(parent);
    EXPECT_EQ(cl.liveImports(), baseImports);
    EXPECT_EQ(CountMappings(fd), hostMappings + 1);  // kept for the file's next import
}

// The parent is released as often as it was created and retained, yet its import must survive
// until the sub-buffer goes, because an OpenCL sub-buffer keeps its parent alive.
TEST_F(ClAdapterTest, MappingLastsUntilTheLastReferenceAndSubBufferGo)
{
    void *addr = nullptr;
    nxa_ibuf *ibuf = Alloc(8192, &addr);
    ASSERT_NE(ibuf, nullptr);
    const int fd = ibuf->getShareFD(ibuf);
    const int hostMappings = CountMappings(fd);

    cl_mem parent = Import(fd, 8192);
    ASSERT_NE(parent, nullptr);
    void *address = HostPtr(parent);
    cl_mem sub = SubBuffer(parent, 4096, 4096);
    ASSERT_NE(sub, nullptr);
    // The parent now has two references of the test's own, matched by the first two steps below.
    ASSERT_EQ(cl.clRetainMemObject(parent), CL_SUCCESS);

    struct Step {
        cl_mem release;
        bool live;  // the import is still there afterwards
    };
    // After the second step only the sub-buffer holds the parent, and the live count is still one
    // up: it counts the import, not the sub-buffer. The third step ends both.
    for (const Step &step : {Step{parent, true}, Step{parent, true}, Step{sub, false}}) {
        ASSERT_EQ(cl.clReleaseMemObject(step.release), CL_SUCCESS);
        EXPECT_EQ(cl.liveImports(), baseImports + (step.live ? 1 : 0));
        // In use while the import lives, kept for the file once it is gone.
        EXPECT_EQ(CountMappings(fd), hostMappings + 1);
    }

    // The kept mapping is the one the next import of the file gets.
    const int made = cl.mappingsMade();
    // Asks for only half of the 8192 bytes mapped before. A kept mapping that covers more than the
    // request serves it, so the address stays the same and nothing new is made.
    cl_mem again = Import(fd, 4096);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(HostPtr(again), address);
    EXPECT_EQ(cl.mappingsMade(), made);
    cl.clReleaseMemObject(again);
}

// Checks that the size and flags the caller asked for are what the finished memory object reports.
TEST_F(ClAdapterTest, ImportFlagsAndSizes)
{
    void *addr = nullptr;
    nxa_ibuf *ibuf = Alloc(8192, &addr);
    ASSERT_NE(ibuf, nullptr);
    const int fd = ibuf->getShareFD(ibuf);
    const cl_import_properties_arm consistent[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM,
                                                   CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM, CL_TRUE, 0};
    struct Case {
        const char *name;
        cl_mem_flags flags;
        const cl_import_properties_arm *properties;
        size_t size;
        size_t expectedSize;
        cl_mem_flags expectedFlags;
    };
    // The first case passes no access flag, which OpenCL treats as read-write, but the query still
    // reports no access bit. The whole-allocation size is a marker, not a length: the object must
    // report the file's 8192 bytes.
    const Case cases[] = {
        {"default access", 0, kDmaBuf, 4096, 4096, 0},
        {"read only", CL_MEM_READ_ONLY, kDmaBuf, 8192, 8192, CL_MEM_READ_ONLY},
        {"write only, no host access", CL_MEM_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS, kDmaBuf, 8192, 8192,
         CL_MEM_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS},
        {"whole allocation", CL_MEM_READ_WRITE, kDmaBuf, CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM, 8192,
         CL_MEM_READ_WRITE},
        {"host consistency property", CL_MEM_READ_WRITE, consistent, 8192, 8192, CL_MEM_READ_WRITE},
    };
    for (const Case &c : cases) {
        cl_int status = CL_INVALID_VALUE;
        int descriptor = fd;
        cl_mem mem = cl.clImportMemoryARM(context, c.flags, c.properties, &descriptor, c.size, &status);
        ASSERT_EQ(status, CL_SUCCESS) << c.name;
        ASSERT_NE(mem, nullptr) << c.name;
        size_t size = 0;
        cl_mem_flags flags = 0;
        cl.clGetMemObjectInfo(mem, CL_MEM_SIZE, sizeof(size), &size, nullptr);
        cl.clGetMemObjectInfo(mem, CL_MEM_FLAGS, sizeof(flags), &flags, nullptr);
        EXPECT_EQ(size, c.expectedSize) << c.name;
        // CL_MEM_USE_HOST_PTR is expected on top of the caller's flags because the object is
        // created over the adapter's mapping. Callers may not pass that flag themselves, as the
        // error cases of the next test show.
        EXPECT_EQ(flags, c.expectedFlags | CL_MEM_USE_HOST_PTR) << c.name;
        cl.clReleaseMemObject(mem);
        EXPECT_EQ(cl.liveImports(), baseImports) << c.name;
    }
}

// Each refused import must return null with its own status and leave the live imports, the file's
// mappings and both mapping counters as they were.
TEST_F(ClAdapterTest, ImportErrorsLeaveNothingMapped)
{
    void *addr = nullptr;
    nxa_ibuf *ibuf = Alloc(8192, &addr);
    ASSERT_NE(ibuf, nullptr);
    const int fd = ibuf->getShareFD(ibuf);
    const int hostMappings = CountMappings(fd);
    const int made = cl.mappingsMade();
    const int kept = cl.keptMappings();

    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    // Searches downwards until fcntl fails, so the number is known to be closed even if the
    // process has 1023 open.
    int closedFd = 1023;  // a descriptor number nothing has open
    while (fcntl(closedFd, F_GETFD) != -1) {
        --closedFd;
    }
    // Opening the file through /proc makes a new open description with its own access mode. dup
    // would share the original's read-write mode and could not give a read-only descriptor of the
    // same file.
    const std::string selfPath = "/proc/self/fd/" + std::to_string(fd);
    const int readOnlyFd = open(selfPath.c_str(), O_RDONLY);
    ASSERT_GE(readOnlyFd, 0);

    // These lists each break a single rule: a type other than DMA-BUF, no type at all, the type
    // given twice, a property the adapter does not know, and a consistency value that is neither
    // CL_TRUE nor CL_FALSE.
    const cl_import_properties_arm hostType[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_HOST_ARM, 0};
    const cl_import_properties_arm noType[] = {0};
    const cl_import_properties_arm twice[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, CL_IMPORT_TYPE_ARM,
                                              CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
    const cl_import_properties_arm unknown[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0x7777, 1, 0};
    const cl_import_properties_arm badConsistency[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM,
                                                       CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM, 2, 0};

    // noContext and noMemory replace the context or the descriptor pointer with null at the call,
    // so each row can otherwise describe a complete import.
    struct Case {
        const char *name;
        bool noContext;
        cl_mem_flags flags;
        const cl_import_properties_arm *properties;
        int descriptor;
        bool noMemory;
        size_t size;
        cl_int expected;
    };
    // The size rows sit just outside the valid range of 1 to 8192 bytes: 0 and 8193. A pipe is
    // refused in two ways: with a plain size as a bad value, and with the whole-allocation marker
    // as a bad buffer size.
    const Case cases[] = {
        {"no context", true, CL_MEM_READ_WRITE, kDmaBuf, fd, false, 4096, CL_INVALID_CONTEXT},
        {"no property list", false, CL_MEM_READ_WRITE, nullptr, fd, false, 4096, CL_INVALID_PROPERTY},
        {"empty property list", false, CL_MEM_READ_WRITE, noType, fd, false, 4096, CL_INVALID_PROPERTY},
        {"host memory type", false, CL_MEM_READ_WRITE, hostType, fd, false, 4096, CL_INVALID_PROPERTY},
        {"type given twice", false, CL_MEM_READ_WRITE, twice, fd, false, 4096, CL_INVALID_PROPERTY},
        {"unknown property", false, CL_MEM_READ_WRITE, unknown, fd, false, 4096, CL_INVALID_PROPERTY},
        {"consistency not a boolean", false, CL_MEM_READ_WRITE, badConsistency, fd, false, 4096, CL_INVALID_PROPERTY},
        {"use host pointer", false, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, kDmaBuf, fd, false, 4096,
         CL_INVALID_VALUE},
        {"copy host pointer", false, CL_MEM_COPY_HOST_PTR, kDmaBuf, fd, false, 4096, CL_INVALID_VALUE},
        {"allocate host pointer", false, CL_MEM_ALLOC_HOST_PTR, kDmaBuf, fd, false, 4096, CL_INVALID_VALUE},
        {"read only and write only", false, CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY, kDmaBuf, fd, false, 4096,
         CL_INVALID_VALUE},
        {"two host access flags", false, CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS, kDmaBuf, fd, false, 4096,
         CL_INVALID_VALUE},
        {"unknown flag", false, cl_mem_flags{1} << 40, kDmaBuf, fd, false, 4096, CL_INVALID_VALUE},
        {"no descriptor pointer", false, CL_MEM_READ_WRITE, kDmaBuf, fd, true, 4096, CL_INVALID_VALUE},
        {"negative descriptor", false, CL_MEM_READ_WRITE, kDmaBuf, -1, false, 4096, CL_INVALID_VALUE},
        {"closed descriptor", false, CL_MEM_READ_WRITE, kDmaBuf, closedFd, false, 4096, CL_INVALID_VALUE},
        {"pipe", false, CL_MEM_READ_WRITE, kDmaBuf, pipeFds[0], false, 4096, CL_INVALID_VALUE},
        {"opened read-only", false, CL_MEM_READ_WRITE, kDmaBuf, readOnlyFd, false, 4096, CL_INVALID_VALUE},
        {"size zero", false, CL_MEM_READ_WRITE, kDmaBuf, fd, false, 0, CL_INVALID_BUFFER_SIZE},
        {"beyond the allocation", false, CL_MEM_READ_WRITE, kDmaBuf, fd, false, 8193, CL_INVALID_BUFFER_SIZE},
        {"whole allocation of a pipe", false, CL_MEM_READ_WRITE, kDmaBuf, pipeFds[0], false,
         CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM, CL_INVALID_BUFFER_SIZE},
    };
    for (const Case &c : cases) {
        int descriptor = c.descriptor;
        cl_int status = CL_SUCCESS;
        cl_mem mem = cl.clImportMemoryARM(c.noContext ? nullptr : context, c.flags, c.properties,
                                          c.noMemory ? nullptr : &descriptor, c.size, &status);
        EXPECT_EQ(mem, nullptr) << c.name;
        EXPECT_EQ(status, c.expected) << c.name;
        // The same call without a status pointer, which OpenCL allows: the error path has to
        // return null without writing through it.
        EXPECT_EQ(cl.clImportMemoryARM(c.noContext ? nullptr : context, c.flags, c.properties,
                                       c.noMemory ? nullptr : &descriptor, c.size, nullptr),
                  nullptr)
            << c.name;
        EXPECT_EQ(cl.liveImports(), baseImports) << c.name;
        EXPECT_EQ(CountMappings(fd), hostMappings) << c.name;
        EXPECT_EQ(cl.mappingsMade(), made) << c.name;
        EXPECT_EQ(cl.keptMappings(), kept) << c.name;
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(readOnlyFd);
}

// With bad properties or flags the memory argument is not read: it may
// point anywhere, here at a page that cannot be read.
TEST_F(ClAdapterTest, ImportErrorsBeforeTheDescriptorDoNotReadIt)
{
    const long page = sysconf(_SC_PAGESIZE);
    // A page with no access rights turns an early read of the descriptor into a crash of the test,
    // so a wrong order of checks cannot go unnoticed.
    void *unreadable = mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    cl_int status = CL_SUCCESS;
    EXPECT_EQ(cl.clImportMemoryARM(context, CL_MEM_READ_WRITE, nullptr, unreadable, 4096, &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_PROPERTY);
    EXPECT_EQ(cl.clImportMemoryARM(context, CL_MEM_COPY_HOST_PTR, kDmaBuf, unreadable, 4096, &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_VALUE);
    EXPECT_EQ(cl.liveImports(), baseImports);
    munmap(unreadable, static_cast<size_t>(page));
}

// Every import of a file, through any descriptor of it, while another
// import lives or after it went, gets the one mapping the first import made,
// and sees what the file holds at the time.
TEST_F(ClAdapterTest, LaterImportsOfAFileShareItsOneMapping)
{
    // The test never maps this file itself, so its mapping count can be checked as exactly 1,
    // without a baseline.
    SharedFile file(16384);
    ASSERT_GE(file.fd, 0);
    const std::string selfPath = "/proc/self/fd/" + std::to_string(file.fd);
    const int reopened = open(selfPath.c_str(), O_RDWR);  // a description of its own
    const int duplicated = dup(file.fd);
    ASSERT_GE(reopened, 0);
    ASSERT_GE(duplicated, 0);
    const int made = cl.mappingsMade();

    struct Case {
        const char *name;
        int descriptor;
        size_t size;
        cl_mem_flags flags;
        size_t expectedSize;
    };
    // The first row imports half of the file and the second all of it. That both fit in one
    // mapping shows that a mapping covers the whole file, not only the bytes first asked for.
    const Case cases[] = {
        {"first import, half of the file", file.fd, 8192, CL_MEM_READ_WRITE, 8192},
        {"the whole file while the first lives", file.fd, CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM, CL_MEM_READ_WRITE,
         16384},
        {"another open description of the file", reopened, 4096, CL_MEM_READ_ONLY, 4096},
        {"a duplicated descriptor", duplicated, 16384, CL_MEM_READ_WRITE, 16384},
    };
    void *address = nullptr;
    std::vector<cl_mem> live;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New contents before each import, starting at 0, 100000, 200000 and 300000. The file has
        // 4096 words, so the ranges do not overlap and data left from an earlier round cannot pass
        // for the current one.
        ASSERT_TRUE(file.Fill(static_cast<uint32_t>(live.size() * 100000)));
        cl_mem mem = Import(c.descriptor, c.size, c.flags);
        ASSERT_NE(mem, nullptr);
        live.push_back(mem);
        if (address == nullptr) {
            address = HostPtr(mem);
        }
        EXPECT_EQ(HostPtr(mem), address);
        EXPECT_EQ(ReadBack(mem, c.expectedSize), file.Words(c.expectedSize));
        // Stays at one more than the start in every round: the first import makes the mapping and
        // the others add none.
        EXPECT_EQ(cl.mappingsMade(), made + 1);
        EXPECT_EQ(file.Mappings(), 1);
        EXPECT_EQ(cl.liveImports(), baseImports + static_cast<int>(live.size()));
    }
    for (cl_mem mem : live) {
        cl.clReleaseMemObject(mem);
    }
    EXPECT_EQ(cl.liveImports(), baseImports);
    EXPECT_EQ(file.Mappings(), 1);

    // After the last release, the kept mapping serves the next import.
    ASSERT_TRUE(file.Fill(777));
    // Read-only access this time: the mapping first made for a read-write import serves it too.
    cl_mem again = Import(file.fd, 16384, CL_MEM_READ_ONLY);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(HostPtr(again), address);
    EXPECT_EQ(ReadBack(again, 16384), file.Words(16384));
    EXPECT_EQ(cl.mappingsMade(), made + 1);
    cl.clReleaseMemObject(again);
    close(reopened);
    close(duplicated);
}

// The file is what is kept, not the descriptor number: a number that now
// names another file gets that file's own mapping.
TEST_F(ClAdapterTest, DescriptorNumberReusedForAnotherFileGetsThatFilesMapping)
{
    // Held by pointer so that the file can be closed in the middle of the test. Its descriptor
    // number and identity are copied below because they are needed after that.
    auto first = std::make_unique<SharedFile>(8192);
    ASSERT_GE(first->fd, 0);
    ASSERT_TRUE(first->Fill(1));
    const int number = first->fd;
    const struct stat firstIdentity = first->identity;
    cl_mem mem = Import(number, 8192);
    ASSERT_NE(mem, nullptr);
    cl.clReleaseMemObject(mem);
    ASSERT_EQ(CountMappingsOf(firstIdentity), 1);
    first.reset();  // the host closes the file; the kept mapping still holds it

    SharedFile second(8192);
    ASSERT_GE(second.fd, 0);
    ASSERT_TRUE(second.Fill(50000));
    // If the second file was already given this number when it was created, dup2 does nothing and
    // still returns the number, so the check holds either way.
    ASSERT_EQ(dup2(second.fd, number), number);  // the second file under the first one's number
    const int made = cl.mappingsMade();
    mem = Import(number, 8192);
    ASSERT_NE(mem, nullptr);
    // A lookup by descriptor number would have found the first file's mapping and made none. The
    // read that follows confirms it by contents: the first file held words from 1, the second from
    // 50000.
    EXPECT_EQ(cl.mappingsMade(), made + 1);
    EXPECT_EQ(ReadBack(mem, 8192), second.Words(8192));
    EXPECT_EQ(second.Mappings(), 1);
    EXPECT_EQ(CountMappingsOf(firstIdentity), 1);  // the first file's mapping is still its own
    cl.clReleaseMemObject(mem);
    close(number);
}

// A file that grew since it was mapped gets a mapping that covers the
// import; the earlier one goes as soon as nothing uses it. An import past
// the file's end stays an error, even where a kept mapping reaches further.
TEST_F(ClAdapterTest, GrownFileGetsAMappingThatCoversTheImport)
{
    SharedFile file(8192);
    ASSERT_GE(file.fd, 0);
    constexpr int kNone = -1;
    // One row of the script below. Within a row the order is fixed: resize, fill, import, release,
    // then the counts, so both counts describe the state after the release.
    struct Step {
        const char *name;
        size_t resizeTo;    // 0: the size stays
        size_t importSize;  // 0: no import
        int release;        // the import of that step is released, or kNone
        cl_int status;
        int newMappings;   // mappings the step makes
        int fileMappings;  // the file's mappings afterwards
    };
    // The release column refers to rows by index, so inserting a row means renumbering it. The
    // largest mapping, 32768 bytes, comes from row 3. Row 8 cuts the file to 8192 bytes and asks
    // for 16384: the kept mapping is long enough, but touching its pages past the file's end would
    // raise SIGBUS, so the import is refused.
    const Step steps[] = {
        {"first import", 0, 8192, kNone, CL_SUCCESS, 1, 1},
        {"its release keeps the mapping", 0, 0, 0, CL_SUCCESS, 0, 1},
        {"grown: the larger mapping replaces the idle one", 16384, 16384, kNone, CL_SUCCESS, 1, 1},
        {"grown again while that import lives", 32768, 32768, kNone, CL_SUCCESS, 1, 2},
        {"a small import takes the newest mapping", 0, 4096, kNone, CL_SUCCESS, 0, 2},
        {"the replaced mapping goes with its last import", 0, 0, 2, CL_SUCCESS, 0, 1},
        {"the newest stays kept", 0, 0, 3, CL_SUCCESS, 0, 1},
        {"", 0, 0, 4, CL_SUCCESS, 0, 1},
        {"shrunk: past the end is refused", 8192, 16384, kNone, CL_INVALID_BUFFER_SIZE, 0, 1},
        {"inside the file the kept mapping serves", 0, 8192, kNone, CL_SUCCESS, 0, 1},
        {"", 0, 0, 9, CL_SUCCESS, 0, 1},
    };
    // Indexed by row; an entry is null where the row imports nothing, was refused, or has been
    // released.
    std::vector<cl_mem> imported(std::size(steps), nullptr);
    void *newest = nullptr;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE(std::to_string(i) + " " + step.name);
        const int made = cl.mappingsMade();
        if (step.resizeTo != 0) {
            ASSERT_TRUE(file.Resize(step.resizeTo));
        }
        // Comes after the resize because Fill writes the file at its current size. The bases are
        // 100000 apart and the file never has more than 8192 words, so each row's contents differ
        // from the last.
        ASSERT_TRUE(file.Fill(static_cast<uint32_t>(i * 100000)));
        if (step.importSize != 0) {
            int descriptor = file.fd;
            cl_int status = CL_SUCCESS;
            imported[i] =
                cl.clImportMemoryARM(context, CL_MEM_READ_WRITE, kDmaBuf, &descriptor, step.importSize, &status);
            EXPECT_EQ(status, step.status);
            EXPECT_EQ(imported[i] != nullptr, step.status == CL_SUCCESS);
        }
        if (imported[i] != nullptr) {
            // Changes only when a row makes a mapping. The other imports must land on that same
            // address, as row 4 does: its 4096 bytes go to the 32768-byte mapping although the one
            // of 16384 is still in use.
            if (step.newMappings == 1) {
                newest = HostPtr(imported[i]);
            }
            EXPECT_EQ(HostPtr(imported[i]), newest);
            EXPECT_EQ(ReadBack(imported[i], step.importSize), file.Words(step.importSize));
        }
        if (step.release != kNone) {
            // Catches a mistake in the table, such as releasing one import twice; the entry is
            // cleared below for this reason.
            ASSERT_NE(imported[static_cast<size_t>(step.release)], nullptr);
            cl.clReleaseMemObject(imported[static_cast<size_t>(step.release)]);
            imported[static_cast<size_t>(step.release)] = nullptr;
        }
        EXPECT_EQ(cl.mappingsMade(), made + step.newMappings);
        EXPECT_EQ(file.Mappings(), step.fileMappings);
    }
    EXPECT_EQ(cl.liveImports(), baseImports);
}

// Idle mappings are kept up to the bound, the least recently used unmapped
// first (used: imported, or left by its last import); a mapping a live
// import uses is never one of them.
TEST_F(ClAdapterTest, IdleMappingsAreBoundedLeastRecentlyUsedFirst)
{
    constexpr int kBound = ORVEX_CL_ADAPTER_IDLE_MAPPINGS;
    SharedFile held(4096);
    ASSERT_GE(held.fd, 0);
    cl_mem heldImport = Import(held.fd, 4096);  // the oldest import, alive throughout
    ASSERT_NE(heldImport, nullptr);

    std::vector<std::unique_ptr<SharedFile>> files;
    // Leaves the file's mapping idle and the most recently used. A failed ASSERT returns from the
    // lambda only, not from the test.
    auto importAndRelease = [&](size_t i) {
        cl_mem mem = Import(files[i]->fd, 4096);
        ASSERT_NE(mem, nullptr);
        cl.clReleaseMemObject(mem);
    };
    // Two files more than the bound, each idle before the next is imported, so files 0 and 1 are
    // pushed out. The limit checked is kBound + 1 because the held mapping is in use and counts on
    // top of the idle ones.
    for (size_t i = 0; i < kBound + 2; ++i) {
        files.push_back(std::make_unique<SharedFile>(4096));
        ASSERT_GE(files.back()->fd, 0);
        importAndRelease(i);
        EXPECT_LE(cl.keptMappings(), kBound + 1) << i;
    }
    // Exact even if earlier tests left idle mappings behind: those are older than the files here
    // and are unmapped first.
    EXPECT_EQ(cl.keptMappings(), kBound + 1);
    EXPECT_EQ(held.Mappings(), 1);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i]->Mappings(), i < 2 ? 0 : 1) << i;
    }

    // Imported again, file 2 is the most recent; file 3 is now the oldest.
    int made = cl.mappingsMade();
    // The idle order, oldest first, goes from 2, 3, 4, 5 to 3, 4, 5, 2, with no mapping made.
    importAndRelease(2);
    EXPECT_EQ(cl.mappingsMade(), made);
    // File 0 lost its mapping above, so this makes one and pushes out file 3. The order is then 4,
    // 5, 2, 0.
    importAndRelease(0);
    EXPECT_EQ(cl.mappingsMade(), made + 1);
    // One entry per file, kBound + 2 of them, so the table is written for a bound of 4 and has to
    // change with it.
    const int expected[] = {1, 0, 1, 0, 1, 1};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i]->Mappings(), expected[i]) << i;
    }
    EXPECT_EQ(cl.keptMappings(), kBound + 1);

    // Left just now, the held file's mapping is the most recently used.
    cl.clReleaseMemObject(heldImport);
    EXPECT_EQ(cl.keptMappings(), kBound);
    EXPECT_EQ(held.Mappings(), 1);
    EXPECT_EQ(files[4]->Mappings(), 0);
}

// What the adapter keeps goes when the adapter does, at process exit: a
// handler registered with atexit before the adapter is loaded runs after
// its unloading, and counts what is left of every file it was given.
struct ExitWitness {
    // Identities rather than descriptors, because the descriptors may be closed by the time the
    // handler counts.
    std::vector<struct stat> files;
};
ExitWitness g_exitWitness;

// This process's mappings of the witness's files.
int WitnessMappings()
{
    int n = 0;
    for (const struct stat &file : g_exitWitness.files) {
        // If the kernel's list cannot be read each file adds -1, so the sum is not zero and the
        // exit handler does not report success.
        n += CountMappingsOf(file);
    }
    return n;
}

// Reports in two ways for the parent process to check: the count on stderr and the exit status, 0
// when nothing is left and 3 otherwise.
void CountMappingsLeftAtExit()
{
    const int left = WitnessMappings();
    std::fprintf(stderr, "left at exit: %d\n", left);
    std::fflush(stderr);
    // A handler may not call exit again while exit is running. _exit ends the process at once with
    // this status and flushes no streams, hence the flush before it.
    _exit(left == 0 ? 0 : 3);
}

// Body of the child process. It never returns: it ends with 4 when the setup fails, or through the
// exit handler with that handler's status.
void ImportReleaseAndExit()
{
    std::atexit(CountMappingsLeftAtExit);
    // Held by pointer, like the simulator below, because std::exit does not destroy local objects;
    // both have to be reset by hand before it.
    auto cl = std::make_unique<Adapter>();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_int status = CL_SUCCESS;
    if (cl->handle == nullptr || cl->clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        cl->clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
        // _Exit skips the handlers. With std::exit the witness would run with no files to count
        // and replace the failure with status 0.
        std::_Exit(4);
    }
    cl_context context = cl->clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    // One file from the host simulator's pool, one of the test's own.
    auto sim = std::make_unique<orvex_host::HostSim>();
    sim->UsePool(4 * 4096);
    nxa_algo_mem_allocator_t host = sim->Allocator();
    DriverMemAttr attr{0, 1};
    void *pooled = host.driver_mem_malloc(4096, "ADAPTER_TEST", &attr);
    SharedFile own(8192);
    if (context == nullptr || pooled == nullptr || own.fd < 0) {
        std::_Exit(4);
    }
    nxa_ibuf *ibuf = host.get_ibuf(pooled);
    int descriptors[] = {ibuf->getShareFD(ibuf), own.fd};
    for (int fd : descriptors) {
        struct stat info {};
        fstat(fd, &info);
        g_exitWitness.files.push_back(info);
    }
    // What the host itself has mapped, subtracted below so that the message counts the adapter's
    // mappings only.
    const int hostMappings = WitnessMappings();
    for (int fd : descriptors) {
        cl_mem mem = cl->clImportMemoryARM(context, CL_MEM_READ_WRITE, kDmaBuf, &fd,
                                           CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM, &status);
        // The sub-buffer adds the case of an import that had a dependent object; both are
        // released, so the mapping is idle when the process exits.
        cl_buffer_region region{0, 4096};
        cl_mem sub = cl->clCreateSubBuffer(mem, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
        cl->clReleaseMemObject(sub);
        cl->clReleaseMemObject(mem);
    }
    // One byte more than the file's 8192: a refused import must not add to the two mappings
    // reported below.
    int past = own.fd;
    cl->clImportMemoryARM(context, CL_MEM_READ_WRITE, kDmaBuf, &past, 8193, &status);  // refused
    std::fprintf(stderr, "kept before exit: %d, live imports: %d\n", WitnessMappings() - hostMappings,
                 cl->liveImports());
    host.driver_mem_free(pooled, "ADAPTER_TEST", nullptr);
    // Must come before the exit, or the handler would count the simulator's mapping as one the
    // adapter left.
    sim.reset();  // the host's own mapping of its pool goes
    cl->clReleaseContext(context);
    cl.reset();  // closes the handle; the adapter stays loaded
    // Runs the exit handlers in reverse order of registration, the witness registered first being
    // among the last.
    std::exit(0);
}

TEST(ClAdapterUnload, KeptMappingsGoWithTheAdapterAtExit)
{
    // A fresh process, in which this test loads the adapter first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    orvex_test::DeathTestChildrenThroughEmulator();
    // Both the exit status and the text on stderr have to match. Two mappings kept before the exit
    // show that there was something to unmap, so a count of 0 at the end means something. The
    // middle of the pattern admits other lines between the two messages.
    EXPECT_EXIT(ImportReleaseAndExit(), ::testing::ExitedWithCode(0),
                "kept before exit: 2, live imports: 0\n(.*\n)*left at exit: 0\n");
}

}  // namespace
