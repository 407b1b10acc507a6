// Programs of the GPU runtime: built from an OpenCL C source or a device
// binary file and kept by path, saved back as a binary, and the kernel
// objects made from them, cached by name.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "gpu_log.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/string_ext.h"
#include "status_text.h"

namespace VXC {
namespace {

// Turns a program file into a compiled OpenCL program and hands out kernels from it. BuildCLFile
// picks the source or binary path by the file's suffix; both create a program object, store it in
// programs under its path and finish in BuildProgram, which compiles it with these options.
// SaveBinary later finds a program by that same path and writes the driver's binary for it to
// disk. GetKernelByName creates kernels on first use and keeps them. The loader's table, the
// context and the device must be ready before a build. Relaxed math lets the compiler assume
// finite values, so kernels cannot rely on NaN or infinity.
const char *const kBuildOptions = "-cl-fast-relaxed-math";

struct FileCloser {
    // unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The program file opened for reading, or null after the message.
File OpenProgramFile(const char *operation, const std::string &path)
{
    if (path.empty()) {
        ORVEX_PLAIN_LOGE("%s, file path is empty", operation);
        return nullptr;
    }
    File file(fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        ORVEX_PLAIN_LOGE("%s, failed to open file: %s", operation, path.c_str());
    }
    return file;
}

}  // namespace

cl_program OpenCL::GetProgram()
{
    if (programs.empty()) {
        ORVEX_PLAIN_LOGE("%s, program is empty.", "GetProgram");
        return nullptr;
    }
    // With several files built, this is whichever entry the container places first, not
    // necessarily the latest one. The map keeps ownership, so the caller must not release the
    // program.
    return programs.begin()->second.Get();
}

bool OpenCL::BuildCLFile(const std::string &path)
{
    if (path.empty()) {
        ORVEX_PLAIN_LOGE("%s: opencl file path is null", "BuildCLFile");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // A path already built succeeds without touching the disk, so a file changed since then is not
    // read again. The lock is held through the whole build, which keeps a second thread from
    // seeing the path listed before its program is ready.
    if (builtFiles.count(path) != 0) {
        return true;
    }
    builtFiles.insert(path);
    bool built = false;
    // The suffix test compares bytes, so it is case-sensitive: "k.cl" is built as source, while
    // "k.CL" ends in the invalid-file branch.
    if (StringExt::EndsWith(path, ".cl")) {
        built = BuildSource(path);
        if (!built) {
            ORVEX_PLAIN_LOGE("%s: failed to build opencl kernel from source", "BuildCLFile");
        }
    } else if (StringExt::EndsWith(path, ".bin")) {
        built = BuildBinary(path);
        if (!built) {
            ORVEX_PLAIN_LOGE("%s: failed to build opencl kernel from binary", "BuildCLFile");
        }
    } else {
        ORVEX_PLAIN_LOGE("%s: invalid opencl file %s", "BuildCLFile", path.c_str());
    }
    if (built) {
        programFile = path;
    } else {
        // Forgotten, so that a later call tries again instead of reporting a
        // program that does not exist.
        builtFiles.erase(path);
    }
    return built;
}

bool OpenCL::BuildSource(const std::string &path)
{
    File file = OpenProgramFile("BuildSource", path);
    if (file == nullptr) {
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    // A 10000-byte file arrives as chunks of 4096, 4096 and 1808 bytes. The next read returns 0,
    // which means either end of file or an error; ferror below tells the two apart.
    while ((got = fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        text.append(chunk, got);
    }
    // A read that fails (a directory opens, but does not read) is not an
    // empty source: building it would report a program with no kernels.
    if (ferror(file.get()) != 0) {
        ORVEX_PLAIN_LOGE("%s, failed to read file: %s", "BuildSource", path.c_str());
        return false;
    }
    file.reset();
    // A build that failed earlier can have left its program under this path, and emplace does not
    // replace an existing entry. Without the erase, the new program would not be stored on a
    // retry.
    programs.erase(path);
    const char *source = text.c_str();
    cl_int status = CL_SUCCESS;
    // With a null length array the driver reads the source up to its first NUL, which c_str()
    // guarantees at the end.
    cl_program program = loader->clCreateProgramWithSource(context.Get(), 1, &source, nullptr, &status);
    if (!CallSucceeded("BuildSource", "clCreateProgramWithSource", status)) {
        if (program != nullptr) {
            loader->clReleaseProgram(program);
        }
        return false;
    }
    // Stored before it is compiled, so the handle owns the program whether or not the build
    // succeeds. The raw pointer stays usable below because the map now holds it.
    programs.emplace(path, ClHandle<cl_program>(program, loader->clReleaseProgram));
    return BuildProgram(program);
}

bool OpenCL::BuildBinary(const std::string &path)
{
    File file = OpenProgramFile("BuildBinary", path);
    if (file == nullptr) {
        return false;
    }
    // A failed seek gives -1 and so does a failed ftell, while an empty file gives 0. The single
    // test below rejects all three before the value is converted to an unsigned size.
    long long length = fseek(file.get(), 0, SEEK_END) == 0 ? static_cast<long long>(ftell(file.get())) : -1;
    if (length < 1) {
        ORVEX_PLAIN_LOGE("%s: failed to seek, pos = %lld", "BuildBinary", length);
        return false;
    }
    rewind(file.get());
    const size_t size = static_cast<size_t>(length);
    std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]());
    if (bytes == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc bufferBin", "BuildBinary");
        return false;
    }
    // A short read would leave zeros in the binary the driver is given.
    if (fread(bytes.get(), 1, size, file.get()) != size) {
        ORVEX_PLAIN_LOGE("%s, failed to read file: %s", "BuildBinary", path.c_str());
        return false;
    }
    file.reset();
    programs.erase(path);
    cl_device_id deviceId = device.Get();
    const unsigned char *binary = bytes.get();
    cl_int binaryStatus = CL_SUCCESS;
    cl_int status = CL_SUCCESS;
    cl_program program =
        loader->clCreateProgramWithBinary(context.Get(), 1, &deviceId, &size, &binary, &binaryStatus, &status);
    // Two results are checked because the call reports its own outcome in status and the verdict
    // on this device's binary in binaryStatus.
    if (status != CL_SUCCESS || binaryStatus != CL_SUCCESS) {
        LogFailedCall("BuildBinary", "clCreateProgramWithBinary", status);
        if (program != nullptr) {
            loader->clReleaseProgram(program);
        }
        return false;
    }
    programs.emplace(path, ClHandle<cl_program>(program, loader->clReleaseProgram));
    bytes.reset();
    // A program created from a binary still has to go through clBuildProgram before kernels can be
    // made from it.
    return BuildProgram(program);
}

bool OpenCL::BuildProgram(cl_program program)
{
    cl_device_id deviceId = device.Get();
    cl_int status = loader->clBuildProgram(program, 1, &deviceId, kBuildOptions, nullptr, nullptr);
    if (status == CL_SUCCESS) {
        return true;
    }
    LogFailedCall("BuildProgram", "clBuildProgram", status);
    size_t size = 0;
    // A null buffer asks only for the log's length; the log itself is fetched by the second call,
    // once there is room for it.
    status = loader->clGetProgramBuildInfo(program, deviceId, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    if (status != CL_SUCCESS || size == 0) {
        LogFailedCall("BuildProgram", "clGetProgramBuildInfo", status);
    }
    // The log and its terminator must make an object this process can hold;
    // past that, size + 1 would wrap or the driver be told a false size.
    if (size >= static_cast<size_t>(PTRDIFF_MAX)) {
        ORVEX_PLAIN_LOGE("%s: build log size %zu does not fit", "BuildProgram", size);
        return false;
    }
    // One byte more than the driver reported: a size of 100 gives 101 bytes, with index 100 kept
    // for the terminator.
    std::unique_ptr<char[]> buildLog(new (std::nothrow) char[size + 1]());
    if (buildLog == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc buildInfo", "BuildProgram");
        return false;
    }
    status = loader->clGetProgramBuildInfo(program, deviceId, CL_PROGRAM_BUILD_LOG, size, buildLog.get(), nullptr);
    // A failed read is logged; the zero-filled buffer then prints as an empty log.
    (void)CallSucceeded("BuildProgram", "clGetProgramBuildInfo", status);
    buildLog[size] = '\0';
    ORVEX_PLAIN_LOGE("%s\n%s", "BuildProgram", buildLog.get());
    return false;
}

namespace {

constexpr const char *kSaveBinary = "SaveBinary";

// The kernel objects SaveBinary makes to check that the program holds some,
// released when they go.
class ProgramKernels {
public:
    ProgramKernels() = default;
    ~ProgramKernels()
    {
        // Safe to run after any exit from Create: without an array the loop does not start, and
        // slots the driver never filled are still null from the value-initialised allocation and
        // are skipped.
        for (cl_uint i = 0; slots != nullptr && i < count; ++i) {
            if (slots[i] != nullptr) {
                release(slots[i]);
            }
        }
    }
    // A copy would release the same kernels a second time.
    ProgramKernels(const ProgramKernels &) = delete;
    ProgramKernels &operator=(const ProgramKernels &) = delete;

    bool Create(const OpenCLLoader &cl, cl_program program)
    {
        cl_int status = cl.clCreateKernelsInProgram(program, 0, nullptr, &count);
        if (status != CL_SUCCESS || count == 0) {
            LogFailedCall(kSaveBinary, "clCreateKernelsInProgram", status);
            return false;
        }
        slots.reset(new (std::nothrow) cl_kernel[count]());
        if (slots == nullptr) {
            ORVEX_PLAIN_LOGE("%s: failed to alloc kernelFuncs", kSaveBinary);
            return false;
        }
        // Set before the kernels are made, so the destructor can release those present even when
        // the next call reports a failure.
        release = cl.clReleaseKernel;
        status = cl.clCreateKernelsInProgram(program, count, slots.get(), nullptr);
        return CallSucceeded(kSaveBinary, "clCreateKernelsInProgram", status);
    }

private:
    std::unique_ptr<cl_kernel[]> slots;
    cl_uint count = 0;
    ClHandle<cl_kernel>::ReleaseFn release = nullptr;
};

// The program's binary for its one device, or null after the message.
std::unique_ptr<unsigned char[]> ProgramBinary(const OpenCLLoader &cl, cl_program program, size_t &size)
{
    // The query returns one size per device. Room for a single size_t is enough because programs
    // here are created for one device.
    cl_int status = cl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
    if (status != CL_SUCCESS || size == 0) {
        LogFailedCall(kSaveBinary, "clGetProgramInfo", status);
        return nullptr;
    }
    std::unique_ptr<unsigned char[]> binary(new (std::nothrow) unsigned char[size]());
    if (binary == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc programBinary", kSaveBinary);
        return nullptr;
    }
    // CL_PROGRAM_BINARIES expects an array of destination pointers, not the buffer itself. This
    // one variable serves as that array, and the driver writes the binary through it.
    unsigned char *address = binary.get();
    status = cl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(address), &address, nullptr);
    return CallSucceeded(kSaveBinary, "clGetProgramInfo", status) ? std::move(binary) : nullptr;
}

bool WriteBinaryFile(const std::string &path, const unsigned char *bytes, size_t size)
{
    File file(fopen(path.c_str(), "wb"));
    if (file == nullptr) {
        ORVEX_PLAIN_LOGE("%s, Failed to open file: %s", kSaveBinary, path.c_str());
        return false;
    }
    // A short write (a full disk) would leave a truncated binary behind
    // reported as saved.
    const bool written = fwrite(bytes, 1, size, file.get()) == size;
    // release() hands the stream over so that the deleter does not close it again. The result
    // matters because buffered bytes may reach the disk only here, so a full disk can first show
    // up at the close.
    const bool closed = fclose(file.release()) == 0;
    if (!written || !closed) {
        ORVEX_PLAIN_LOGE("%s, Failed to write file: %s", kSaveBinary, path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool OpenCL::SaveBinary(const std::string &sourcePath, const std::string &binaryPath) const
{
    if (sourcePath.empty()) {
        ORVEX_PLAIN_LOGE("%s, source file path is empty", kSaveBinary);
        return false;
    }
    if (binaryPath.empty()) {
        ORVEX_PLAIN_LOGE("%s, binary file path is empty", kSaveBinary);
        return false;
    }
    // The key is the exact string given to BuildCLFile: a program built as "a/k.cl" is not found
    // as "./a/k.cl".
    auto found = programs.find(sourcePath);
    if (found == programs.end()) {
        ORVEX_PLAIN_LOGE("%s, program not found: %s", kSaveBinary, sourcePath.c_str());
        return false;
    }
    cl_program program = found->second.Get();
    // The kernels stay until the file is written.
    ProgramKernels made;
    if (!made.Create(*loader, program)) {
        return false;
    }
    size_t size = 0;
    std::unique_ptr<unsigned char[]> binary = ProgramBinary(*loader, program, size);
    return binary != nullptr && WriteBinaryFile(binaryPath, binary.get(), size);
}

// status is written only when clCreateKernel is actually called. An empty name or a cached kernel
// leaves it as the caller set it, so the caller should initialise it and check the returned
// pointer. The kernel stays owned by the cache.
cl_kernel OpenCL::GetKernelByName(cl_program program, std::string kernelName, int &status)
{
    if (kernelName.empty()) {
        ORVEX_PLAIN_LOGE("kernelName is empty");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(kernelMutex);
    // The cache is keyed by the name alone; program is used only when the name is not there yet.
    // Holding the lock across lookup and creation keeps two threads from both creating the same
    // kernel.
    auto found = kernels.find(kernelName);
    if (found != kernels.end()) {
        return found->second.Get();
    }
    cl_int created = CL_SUCCESS;
    cl_kernel kernel = loader->clCreateKernel(program, kernelName.c_str(), &created);
    status = created;
    if (created != CL_SUCCESS) {
        ORVEX_PLAIN_LOGE("Error: clCreateKernel %s status=%d", kernelName.c_str(), created);
        return nullptr;
    }
    kernels.emplace(kernelName, ClHandle<cl_kernel>(kernel, loader->clReleaseKernel));
    return kernel;
}

}  // namespace VXC
