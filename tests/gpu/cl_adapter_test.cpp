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
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver_entry_points.h"
#include "host_sim/host_sim.h"
#include "orvex/cl_api.h"
#include "orvex_cl_adapter.h"

namespace {

// Loads the adapter library and holds its functions as pointers, so a test calls the adapter
// through these fields and the linked system loader through the global `::cl...` names. Fields
// share the names of the global functions, which is why each decltype needs the leading `::`. The
// object owns the library handle: a copy would close it a second time.
struct Adapter : DriverEntryPoints {
    void *handle = nullptr;
    decltype(&::clGetMemObjectInfo) clGetMemObjectInfo = nullptr;
    decltype(&::clRetainMemObject) clRetainMemObject = nullptr;
    decltype(&::orvexClAdapterLiveImports) liveImports = nullptr;
    decltype(&::orvexClAdapterPrintfCallback) printfCallback = nullptr;

    // Reports no error itself. When the library can't be opened, the handle and the pointers
    // declared here stay null, and the fixture's SetUp checks the handle before it calls anything.
    Adapter()
    {
        handle = dlopen(ORVEX_TEST_CL_ADAPTER, RTLD_LAZY);
        if (handle == nullptr) {
            return;
        }
        Resolve(handle);
        Take(clGetMemObjectInfo, "clGetMemObjectInfo");
        Take(clRetainMemObject, "clRetainMemObject");
        Take(liveImports, "orvexClAdapterLiveImports");
        Take(printfCallback, "orvexClAdapterPrintfCallback");
    }
    // Closing the handle can unload the library, so no pointer taken from it may be called after
    // this. dlclose needs a real handle, hence the null check.
    ~Adapter()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    // Looks a name up in this handle and casts it to the type of the field it fills, so the
    // field's declaration decides the signature. A name that isn't found leaves the field null.
    template <typename Fn>
    void Take(Fn &fn, const char *name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
    }
};

// Resolves symbolic links and relative parts so that two spellings of one file compare equal. A
// path that can't be resolved gives an empty string. realpath allocates the buffer because it is
// passed null, so it is freed here; free does nothing on null.
std::string RealPath(const char *path)
{
    char *resolved = realpath(path, nullptr);
    std::string text = resolved != nullptr ? resolved : "";
    std::free(resolved);
    return text;
}

// Mappings of the file behind fd in this process, read from the kernel's own
// list (device and inode columns).
int CountMappings(int fd)
{
    // The file is identified by device and inode, not by path or descriptor number, so mappings
    // made through another descriptor of the same file count too. The result is -1 when the file
    // or the list can't be read.
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return -1;
    }
    char device[32];
    // Builds the device text as the kernel's list prints it, in hex with at least two digits a
    // side: major 8, minor 1 becomes "08:01".
    std::snprintf(device, sizeof(device), "%02x:%02x", major(info.st_dev), minor(info.st_dev));
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        return -1;
    }
    int count = 0;
    char line[4096];
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
        char dev[32] = {};
        unsigned long long inode = 0;
        // Skips address range, permissions and offset, then reads device and inode. The width 31
        // leaves room for the terminator in dev. Both must match, because inode numbers are unique
        // only within one device. A file mapped twice has two lines and counts twice.
        if (std::sscanf(line, "%*s %*s %*s %31s %llu", dev, &inode) == 2 && inode == info.st_ino &&
            std::strcmp(dev, device) == 0) {
            ++count;
        }
    }
    std::fclose(maps);
    return count;
}

// Asks for the number of devices first, then fetches that many. The query function is a parameter
// so that the adapter and the system loader go through the same steps. A failing query, such as
// one that finds no device of the type, gives an empty list.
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

// A list of name and value pairs ended by 0, as the import call expects: the memory type is a
// dma-buf, so the memory argument points to a file descriptor.
const cl_import_properties_arm kDmaBuf[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};

// Both kernels give each word a value that depends on its index, so a misplaced buffer shows up as
// a wrong word. With base 1000, fill writes 1002 at index 2; scale turns 5 into 16.
const char kKernels[] = R"CL(
kernel void fill(global uint *dst, uint base) { dst[get_global_id(0)] = base + (uint)get_global_id(0); }
kernel void scale(global const uint *src, global uint *dst) {
    size_t i = get_global_id(0);
    dst[i] = src[i] * 3u + 1u;
}
)CL";

// Gives each test its own context, queue and host simulator, all reached through the adapter's
// pointers. Tests release the memory objects they create; host buffers are left for TearDown.
class ClAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handle comes first because the calls below go through pointers taken from it. A
        // failed ASSERT here skips the test body, but TearDown still runs.
        ASSERT_NE(cl.handle, nullptr) << dlerror();
        ASSERT_NE(cl.clImportMemoryARM, nullptr);
        ASSERT_EQ(cl.clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
        // Asks for a GPU even where the system has just a CPU; the adapter is expected to answer
        // with the CPU device then, so every test here depends on that substitution.
        ASSERT_EQ(cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), CL_SUCCESS);
        cl_int status = CL_SUCCESS;
        context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        queue = cl.clCreateCommandQueueWithProperties(context, device, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // Tests compare the live import count with this starting value rather than with zero, so
        // they measure their own imports.
        baseImports = cl.liveImports();
    }
    void TearDown() override
    {
        // Handles may still be null if SetUp stopped early. The queue belongs to the context and
        // goes first.
        if (queue != nullptr) {
            cl.clReleaseCommandQueue(queue);
        }
        if (context != nullptr) {
            cl.clReleaseContext(context);
        }
        // Frees whatever the test allocated, also when an ASSERT ended it halfway. Each buffer is
        // freed under the owner name it was recorded with.
        for (const auto &b : sim.Outstanding()) {
            host.driver_mem_free(b.addr, b.owner.c_str(), nullptr);
        }
    }

    // Returns the buffer's descriptor object and stores its host address in addr; null means the
    // allocation failed. The caller doesn't free it.
    nxa_ibuf *Alloc(uint32_t size, void **addr)
    {
        DriverMemAttr attr{0, 1};
        *addr = host.driver_mem_malloc(size, "ADAPTER_TEST", &attr);
        return *addr == nullptr ? nullptr : host.get_ibuf(*addr);
    }

    cl_mem Import(int fd, size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE)
    {
        // Starts from an error code, so a call that never writes the status fails the check.
        // ASSERT can't be used in a function that returns a value, so callers check the result for
        // null themselves.
        cl_int status = CL_INVALID_VALUE;
        cl_mem mem = cl.clImportMemoryARM(context, flags, kDmaBuf, &fd, size, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return mem;
    }

    // Origin and size are in bytes, counted from the start of the parent. OpenCL requires the
    // origin to meet the device's base address alignment; the tests use multiples of 4096.
    cl_mem SubBuffer(cl_mem parent, size_t origin, size_t size)
    {
        cl_buffer_region region{origin, size};
        cl_int status = CL_INVALID_VALUE;
        cl_mem sub = cl.clCreateSubBuffer(parent, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return sub;
    }

    // Runs one kernel of kKernels over count work-items and waits for it.
    void Run(const char *name, const std::vector<std::pair<size_t, const void *>> &args, size_t count)
    {
        // An ASSERT that fails in here leaves this helper, not the calling test.
        cl_int status = CL_SUCCESS;
        const char *source = kKernels;
        cl_program program = cl.clCreateProgramWithSource(context, 1, &source, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        ASSERT_EQ(cl.clBuildProgram(program, 1, &device, "-cl-fast-relaxed-math", nullptr, nullptr), CL_SUCCESS);
        cl_kernel kernel = cl.clCreateKernel(program, name, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // The position in args is the kernel's argument index; each entry holds the size and
        // address of the value. OpenCL copies the value during the call, so the caller's variable
        // needn't outlive it.
        for (cl_uint i = 0; i < args.size(); ++i) {
            ASSERT_EQ(cl.clSetKernelArg(kernel, i, args[i].first, args[i].second), CL_SUCCESS);
        }
        // No offset means the ids run from 0 to count - 1, and no local size leaves the work-group
        // size to the implementation.
        EXPECT_EQ(cl.clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &count, nullptr, 0, nullptr, nullptr),
                  CL_SUCCESS);
        // Enqueuing doesn't wait. Without this the host could compare the memory before the kernel
        // has written it.
        EXPECT_EQ(cl.clFinish(queue), CL_SUCCESS);
        cl.clReleaseKernel(kernel);
        cl.clReleaseProgram(program);
    }

    // Declaration order matters: cl comes first and is therefore destroyed last, after the
    // simulator, and sim must exist before host is initialised from it.
    Adapter cl;
    orvex_host::HostSim sim;
    nxa_algo_mem_allocator_t host = sim.Allocator();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    int baseImports = 0;
};

// Finds the file each address lies in and compares it with the adapter's, then walks the adapter's
// dynamic section to see which libraries it was linked against.
TEST_F(ClAdapterTest, EveryEntryPointResolvesInTheAdapterItself)
{
    const std::string adapterPath = RealPath(ORVEX_TEST_CL_ADAPTER);
    auto entries = cl.ByName();
    entries.emplace_back("clImportMemoryARM", reinterpret_cast<void *>(cl.clImportMemoryARM));
    entries.emplace_back("clGetMemObjectInfo", reinterpret_cast<void *>(cl.clGetMemObjectInfo));
    for (const auto &[name, address] : entries) {
        ASSERT_NE(address, nullptr) << name;
        Dl_info info{};
        ASSERT_NE(dladdr(address, &info), 0) << name;
        EXPECT_EQ(RealPath(info.dli_fname), adapterPath) << name;
    }
    // Both names exist in this process, so different addresses show that the lookup by handle
    // didn't end at the linked loader.
    EXPECT_NE(reinterpret_cast<void *>(cl.clGetPlatformIDs), reinterpret_cast<void *>(&::clGetPlatformIDs));

    // The system loader is opened at run time, never linked.
    link_map *map = nullptr;
    ASSERT_EQ(dlinfo(cl.handle, RTLD_DI_LINKMAP, &map), 0);
    const char *strings = nullptr;
    // A first pass for the string table, since the entries read below hold offsets into it and may
    // stand before it in the section.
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
            // rfind with position 0 matches at the start and nowhere else: "libOpenCL.so.1" gives
            // 0 and fails, while "libc.so.6" gives npos and passes.
            EXPECT_NE(name.rfind("libOpenCL", 0), 0u) << name;
        }
    }
    EXPECT_GT(needed, 0);  // the C library at least: the walk did read the section

    // The extension query must hand out the adapter's own import function, the same address dlsym
    // gave, and null for a name it doesn't know.
    EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM"),
              reinterpret_cast<void *>(cl.clImportMemoryARM));
    EXPECT_EQ(cl.clGetExtensionFunctionAddressForPlatform(platform, "clNoSuchExtensionFunction"), nullptr);
}

// Takes the system's answers as the reference and covers both kinds of machine: with a GPU the
// adapter's list must equal the system's, without one it must equal the system's CPU list. A
// request for all devices must be unchanged in either case.
TEST_F(ClAdapterTest, GpuRequestIsAnsweredWithCpuDevicesThatReportGpu)
{
    cl_platform_id systemPlatform = nullptr;
    ASSERT_EQ(::clGetPlatformIDs(1, &systemPlatform, nullptr), CL_SUCCESS);
    // The adapter must pass on the system's own platform handle; the device lists below are
    // compared handle by handle and rely on it.
    ASSERT_EQ(systemPlatform, platform);
    const auto systemGpus = Devices(::clGetDeviceIDs, platform, CL_DEVICE_TYPE_GPU);
    const auto systemCpus = Devices(::clGetDeviceIDs, platform, CL_DEVICE_TYPE_CPU);
    const bool substituted = systemGpus.empty();

    EXPECT_EQ(Devices(cl.clGetDeviceIDs, platform, CL_DEVICE_TYPE_GPU), substituted ? systemCpus : systemGpus);
    EXPECT_EQ(Devices(cl.clGetDeviceIDs, platform, CL_DEVICE_TYPE_ALL),
              Devices(::clGetDeviceIDs, platform, CL_DEVICE_TYPE_ALL));

    cl_device_type reported = 0;
    cl_device_type actual = 0;
    ASSERT_EQ(cl.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(reported), &reported, nullptr), CL_SUCCESS);
    ASSERT_EQ(::clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(actual), &actual, nullptr), CL_SUCCESS);
    // The type is a bit field, so single bits are tested. For a substituted CPU the GPU bit must
    // replace the CPU bit, not join it.
    EXPECT_NE(reported & CL_DEVICE_TYPE_GPU, 0u);
    if (substituted) {
        EXPECT_NE(actual & CL_DEVICE_TYPE_CPU, 0u);
        EXPECT_EQ(reported & CL_DEVICE_TYPE_CPU, 0u);
    }
}

// The callbacks do nothing; the test passes and compares their addresses.
void CL_CALLBACK PrintfSink(const char *, unsigned int, size_t, void *) {}
void CL_CALLBACK ContextNotify(const char *, const void *, size_t, void *) {}

TEST_F(ClAdapterTest, ArmPrintfPropertiesAreAcceptedAndTheCallbackKept)
{
    int userData = 0;
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                reinterpret_cast<cl_context_properties>(platform),
                                                CL_PRINTF_CALLBACK_ARM,
                                                reinterpret_cast<cl_context_properties>(&PrintfSink),
                                                CL_PRINTF_BUFFERSIZE_ARM,
                                                0x10000000,
                                                0};
    cl_int status = CL_SUCCESS;
    // Shows first that the system rejects these properties, so the success further down must come
    // from the adapter.
    cl_context direct = ::clCreateContext(properties, 1, &device, ContextNotify, &userData, &status);
    EXPECT_EQ(direct, nullptr);
    EXPECT_EQ(status, CL_INVALID_PROPERTY);

    cl_context adapted = cl.clCreateContext(properties, 1, &device, ContextNotify, &userData, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    ASSERT_NE(adapted, nullptr);
    void *kept = nullptr;
    // The user data given when the context was created has to come back together with the printf
    // callback.
    EXPECT_EQ(cl.printfCallback(adapted, &kept), &PrintfSink);
    EXPECT_EQ(kept, &userData);
    EXPECT_EQ(cl.clReleaseContext(adapted), CL_SUCCESS);
    // Once the context's last reference is gone, the adapter must no longer return a callback for
    // this handle.
    EXPECT_EQ(cl.printfCallback(adapted, nullptr), nullptr);
}

// Splits one shared pool into three pages: fill writes page 0 through the whole import, scale
// reads page 1 and writes page 2 through sub-buffers. The host then reads the results at its own
// addresses, with no OpenCL map or read call.
TEST_F(ClAdapterTest, KernelWritesIntoImportedMemoryAreSeenThroughTheHostMapping)
{
    constexpr uint32_t kPage = 4096;
    constexpr size_t kWords = kPage / sizeof(uint32_t);
    sim.UsePool(3 * kPage);
    void *addr[3] = {};
    nxa_ibuf *ibuf[3] = {};
    for (int i = 0; i < 3; ++i) {
        ibuf[i] = Alloc(kPage, &addr[i]);
        ASSERT_NE(ibuf[i], nullptr);
        // The sub-buffer origins below assume that the buffers lie at 0, 4096 and 8192 in the
        // pool.
        ASSERT_EQ(ibuf[i]->getOffset(ibuf[i]), i * kPage);
    }
    // The descriptor and the share size stand for the whole pool of 12288 bytes, not for the first
    // buffer alone.
    const int fd = ibuf[0]->getShareFD(ibuf[0]);
    ASSERT_EQ(ibuf[0]->getShareSize(ibuf[0]), 3 * kPage);
    const int hostMappings = CountMappings(fd);

    cl_mem parent = Import(fd, 3 * kPage);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(CountMappings(fd), hostMappings + 1);
    void *importPtr = nullptr;
    ASSERT_EQ(cl.clGetMemObjectInfo(parent, CL_MEM_HOST_PTR, sizeof(importPtr), &importPtr, nullptr), CL_SUCCESS);
    EXPECT_NE(importPtr, addr[0]);  // a mapping of its own, not the host's address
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
    // 1024 work-items of four bytes fill exactly one page, although the parent spans three.
    Run("fill", {{sizeof(cl_mem), &parent}, {sizeof(base), &base}}, kWords);
    Run("scale", {{sizeof(cl_mem), &src}, {sizeof(cl_mem), &dst}}, kWords);

    const auto *whole = static_cast<const uint32_t *>(addr[0]);
    const auto *scaled = static_cast<const uint32_t *>(addr[2]);
    for (size_t i = 0; i < kWords; ++i) {
        ASSERT_EQ(whole[i], base + i) << i;
        // For i = 2 the host wrote 19, so the kernel must have stored 19 * 3 + 1 = 58.
        ASSERT_EQ(scaled[i], (i * 7 + 5) * 3 + 1) << i;
    }
    EXPECT_EQ(hostSrc[0], 5u);  // the kernel on the parent covered the first page only

    cl.clReleaseMemObject(src);
    cl.clReleaseMemObject(dst);
    cl.clReleaseMemObject(parent);
    EXPECT_EQ(CountMappings(fd), hostMappings);
    EXPECT_EQ(cl.liveImports(), baseImports);
}

// The parent has two references, one from the import and one from the retain, and the sub-buffer
// keeps it alive beyond both. The adapter may unmap when the last of the three is released.
TEST_F(ClAdapterTest, MappingLastsUntilTheLastReferenceAndSubBufferGo)
{
    void *addr = nullptr;
    nxa_ibuf *ibuf = Alloc(8192, &addr);
    ASSERT_NE(ibuf, nullptr);
    const int fd = ibuf->getShareFD(ibuf);
    const int hostMappings = CountMappings(fd);

    cl_mem parent = Import(fd, 8192);
    ASSERT_NE(parent, nullptr);
    cl_mem sub = SubBuffer(parent, 4096, 4096);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(cl.clRetainMemObject(parent), CL_SUCCESS);

    struct Step {
        cl_mem release;
        bool mapped;  // still mapped afterwards
    };
    // Releasing the parent twice uses up its own references, yet the mapping stays because of the
    // sub-buffer. Releasing that brings both the mapping count and the import count back to where
    // they started.
    for (const Step &step : {Step{parent, true}, Step{parent, true}, Step{sub, false}}) {
        ASSERT_EQ(cl.clReleaseMemObject(step.release), CL_SUCCESS);
        EXPECT_EQ(CountMappings(fd), hostMappings + (step.mapped ? 1 : 0));
        EXPECT_EQ(cl.liveImports(), baseImports + (step.mapped ? 1 : 0));
    }
}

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
    // The allocation is 8192 bytes. The first case imports just half of it, and the
    // whole-allocation constant must be reported as the real size, 8192.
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
        // The adapter backs an import with its own mapping as a host-pointer buffer, so that flag
        // is reported on top of the caller's. With flags 0 it is the sole flag expected.
        EXPECT_EQ(flags, c.expectedFlags | CL_MEM_USE_HOST_PTR) << c.name;
        cl.clReleaseMemObject(mem);
        EXPECT_EQ(cl.liveImports(), baseImports) << c.name;
    }
}

// Each failing import must return null, set the expected error and leave neither a mapping nor a
// counted import behind.
TEST_F(ClAdapterTest, ImportErrorsLeaveNothingMapped)
{
    void *addr = nullptr;
    nxa_ibuf *ibuf = Alloc(8192, &addr);
    ASSERT_NE(ibuf, nullptr);
    const int fd = ibuf->getShareFD(ibuf);
    const int hostMappings = CountMappings(fd);

    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeFds), 0);
    int closedFd = 1023;  // a descriptor number nothing has open
    // Walks down from 1023 until fcntl fails, which gives a number not open at this moment. New
    // descriptors take the lowest free number, so the open below is unlikely to land on it.
    while (fcntl(closedFd, F_GETFD) != -1) {
        --closedFd;
    }
    const std::string selfPath = "/proc/self/fd/" + std::to_string(fd);
    // Opening through /proc/self/fd gives a second descriptor for the same memory with read access
    // alone, whereas a dup would keep the original access mode.
    const int readOnlyFd = open(selfPath.c_str(), O_RDONLY);
    ASSERT_GE(readOnlyFd, 0);

    const cl_import_properties_arm hostType[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_HOST_ARM, 0};
    const cl_import_properties_arm noType[] = {0};
    const cl_import_properties_arm twice[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, CL_IMPORT_TYPE_ARM,
                                              CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
    const cl_import_properties_arm unknown[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0x7777, 1, 0};
    const cl_import_properties_arm badConsistency[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM,
                                                       CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM, 2, 0};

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
    // Each row departs from a valid import in what its name says, so the expected error can be
    // traced to that. 8193 is one byte more than the allocation holds. The pipe appears twice
    // because a fixed size and the whole-allocation size expect different errors.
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
        // Starts as success, so the check below passes only if the failing call really writes its
        // error.
        cl_int status = CL_SUCCESS;
        cl_mem mem = cl.clImportMemoryARM(c.noContext ? nullptr : context, c.flags, c.properties,
                                          c.noMemory ? nullptr : &descriptor, c.size, &status);
        EXPECT_EQ(mem, nullptr) << c.name;
        EXPECT_EQ(status, c.expected) << c.name;
        // Repeats the import without a status pointer, which OpenCL allows: it must fail the same
        // way and not write through the null pointer.
        EXPECT_EQ(cl.clImportMemoryARM(c.noContext ? nullptr : context, c.flags, c.properties,
                                       c.noMemory ? nullptr : &descriptor, c.size, nullptr),
                  nullptr)
            << c.name;
        EXPECT_EQ(cl.liveImports(), baseImports) << c.name;
        EXPECT_EQ(CountMappings(fd), hostMappings) << c.name;
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(readOnlyFd);
}

}  // namespace
