// The OpenCL entry-point table, resolved from the driver at run time.
#include "orvex/gpu/opencl_loader.h"

#include <memory>
#include <new>
#include <vector>

#include "device_paths.h"
#include "gpu_log.h"
#include "orvex/gpu/OpenCL.h"
#include "orvex/gpu/zel_libloader.h"
#include "status_text.h"

namespace VXC {
namespace {

// Opens the OpenCL driver library at run time and fills a table of function pointers through which
// the rest of the runtime calls OpenCL. Load has to succeed before GetVendorName or another call
// goes through the table. loadedCount tells the states apart: zero, partly filled after a failed
// run, or equal to kRequiredEntryPoints when complete. Unload, which the destructor also runs,
// clears the table before dropping the library, so pointers taken from it must not be used
// afterwards.
const std::string g_openclLibrary = "libOpenCL.so";
const std::string g_zelLibrary = "libzel_be.so";

#define VXC_COUNT_BY_NAME(member, function, byName) +(byName ? 1 : 0)
// Each list entry adds +1 or +0: a list flagged true, false, true would expand to 0 +1 +0 +1 and
// give 2.
constexpr size_t kRequiredEntryPoints = 0 VXC_OPENCL_ENTRY_POINTS(VXC_COUNT_BY_NAME);
#undef VXC_COUNT_BY_NAME
// Adding or removing a by-name entry changes the sum, so this number has to be updated with the
// list.
static_assert(kRequiredEntryPoints == 31, "every entry point but two is resolved by name");

}  // namespace

OpenCLLoader::OpenCLLoader() : libraryDir(VendorLibDir()) {}

OpenCLLoader::~OpenCLLoader()
{
    Unload();
}

bool OpenCLLoader::Load()
{
    if (loadedCount == kRequiredEntryPoints) {
        return true;
    }
    // After a failed run the table is partial: start again from nothing.
    if (loadedCount != 0) {
        Unload();
    }
    library = DynamicLibraryCreate();
    if (library == nullptr) {
        ORVEX_PLAIN_LOGE("failed to create library");
        return false;
    }
    if (!library->Init(libraryDir, g_openclLibrary)) {
        ORVEX_PLAIN_LOGE("failed to init library: %s", g_openclLibrary.c_str());
        return false;
    }
    ZelLibLoader &vendor = ZelLibLoader::GetInstance();
    if (vendor.Load()) {
        // Noted at once, so that Unload gives the reference back even when the symbol lookup below
        // fails.
        vendorReference = true;
        ORVEX_PLAIN_LOGD("success to load library: %s", g_zelLibrary.c_str());
        ZelClCreateCommandQueueWithProperties = vendor.createCommandQueue;
    } else {
        ORVEX_PLAIN_LOGW("failed to load library: %s", g_zelLibrary.c_str());
    }

    std::vector<std::string> missing;
// #member turns the member's own name into the symbol looked up, so a by-name member must be
// spelled exactly as the driver exports it.
#define VXC_RESOLVE_ENTRY(member, function, byName)                                   \
    if constexpr (byName) {                                                           \
        member = reinterpret_cast<decltype(member)>(                                  \
            DynamicLibraryGetSymbolAddress(*library, #member, missing, loadedCount)); \
    }
    VXC_OPENCL_ENTRY_POINTS(VXC_RESOLVE_ENTRY)
#undef VXC_RESOLVE_ENTRY
    if (!missing.empty()) {
        // Nothing is undone here: a partial table stays until the next Load or the destructor runs
        // Unload.
        ORVEX_PLAIN_LOGE("failed to load symbols");
        return false;
    }
    return true;
}

void OpenCLLoader::Reset()
{
#define VXC_RESET_ENTRY(member, function, byName) member = nullptr;
    VXC_OPENCL_ENTRY_POINTS(VXC_RESET_ENTRY)
#undef VXC_RESET_ENTRY
}

void OpenCLLoader::Unload()
{
    if (loadedCount != 0) {
        Reset();
        loadedCount = 0;
    }
    library.reset();
    // Only a reference this loader took is given back: another runtime may
    // hold the vendor library at the same time.
    if (vendorReference) {
        vendorReference = false;
        if (!ZelLibLoader::GetInstance().UnLoad()) {
            ORVEX_PLAIN_LOGW("failed to unload library: %s", g_zelLibrary.c_str());
        }
    }
}

std::string OpenCLLoader::GetVendorName() const
{
    cl_uint count = 0;
    cl_int status = clGetPlatformIDs(0, nullptr, &count);
    if (status != CL_SUCCESS || count == 0) {
        LogFailedCall("GetVendorName", "clGetPlatformIDs", status);
        return std::string();
    }
    std::unique_ptr<cl_platform_id[]> platforms(new (std::nothrow) cl_platform_id[count]());
    if (platforms == nullptr) {
        ORVEX_PLAIN_LOGE("%s: failed to alloc platformIDs", "GetVendorName");
        return std::string();
    }
    status = clGetPlatformIDs(count, platforms.get(), nullptr);
    if (!CallSucceeded("GetVendorName", "clGetPlatformIDs", status)) {
        return std::string();
    }
    char vendor[128] = {};
    for (cl_uint i = 0; i < count; ++i) {
        cl_uint devices = 0;
        cl_device_id device = nullptr;
        // A platform without a GPU, or one whose device query fails, is skipped rather than ending
        // the search. The result is the vendor of the first platform that passes, or an empty
        // string when none does.
        if (clGetDeviceIDs(platforms[i], CL_DEVICE_TYPE_GPU, 0, nullptr, &devices) != CL_SUCCESS || devices == 0 ||
            clGetDeviceIDs(platforms[i], CL_DEVICE_TYPE_GPU, 1, &device, nullptr) != CL_SUCCESS) {
            continue;
        }
        status = clGetPlatformInfo(platforms[i], CL_PLATFORM_VENDOR, sizeof(vendor), vendor, nullptr);
        if (status != CL_SUCCESS) {
            ORVEX_PLAIN_LOGE("[GPU]: Fail to get platform Info. (clGetPlatformInfo). status = %d\n", status);
            return std::string();
        }
        vendor[sizeof(vendor) - 1] = '\0';
        ORVEX_PLAIN_LOGD("Vendor name = %s\n", vendor);
        break;
    }
    return std::string(vendor);
}

}  // namespace VXC
