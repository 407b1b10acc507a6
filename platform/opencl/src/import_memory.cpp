// clImportMemoryARM for dma-buf style descriptors: the buffer is made with
// CL_MEM_USE_HOST_PTR over the adapter's shared mapping of the descriptor's
// file, so kernels and every other mapping of the file see the same bytes,
// with no copy either way. The mapping is the file's, kept for its later
// imports (kept_mappings.h); a buffer holds it from the import until the
// buffer is destroyed, that is after its last sub-buffer and last reference.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "cl_adapter_api.h"
#include "kept_mappings.h"
#include "orvex_cl_adapter.h"
#include "orvex_cl_entry_points.h"
#include "system_cl.h"

using orvex_cl_adapter::FileMapping;
using orvex_cl_adapter::kNoSystemStatus;
using orvex_cl_adapter::System;

namespace {

std::atomic<int> g_liveImports{0};

void CL_CALLBACK ReleaseWithBuffer(cl_mem, void *userData)
{
    orvex_cl_adapter::ReleaseMapping(static_cast<FileMapping *>(userData), false);
    // Release: whoever reads the count back sees what the release unmapped.
    g_liveImports.fetch_sub(1, std::memory_order_release);
}

// Exactly one CL_IMPORT_TYPE_ARM naming dma-buf memory; the host-consistency
// property may come along (mappings here are coherent with the CPU anyway).
// The default import type (host memory) is not supported.
cl_int CheckProperties(const cl_import_properties_arm *properties)
{
    if (properties == nullptr) {
        return CL_INVALID_PROPERTY;
    }
    bool typeSeen = false;
    bool consistencySeen = false;
    for (const cl_import_properties_arm *p = properties; *p != 0; p += 2) {
        if (p[0] == CL_IMPORT_TYPE_ARM && !typeSeen && p[1] == CL_IMPORT_TYPE_DMA_BUF_ARM) {
            typeSeen = true;
        } else if (p[0] == CL_IMPORT_DMA_BUF_DATA_CONSISTENCY_WITH_HOST_ARM && !consistencySeen &&
                   (p[1] == CL_TRUE || p[1] == CL_FALSE)) {
            consistencySeen = true;
        } else {
            return CL_INVALID_PROPERTY;
        }
    }
    return typeSeen ? CL_SUCCESS : CL_INVALID_PROPERTY;
}

// One device access flag and one host access flag at most, nothing else:
// the buffer's placement (host pointer, allocation, copy) is the import's.
cl_int CheckFlags(cl_mem_flags flags)
{
    constexpr cl_mem_flags device = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY;
    constexpr cl_mem_flags host = CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS;
    auto single = [](cl_mem_flags bits) { return (bits & (bits - 1)) == 0; };
    if ((flags & ~(device | host)) != 0 || !single(flags & device) || !single(flags & host)) {
        return CL_INVALID_VALUE;
    }
    return CL_SUCCESS;
}

// The size to map: the requested one, or the whole file for
// CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM. A descriptor that is not open is an
// invalid value; a size beyond the end of a file would fault on access (the
// file's size now counts, not the size of a mapping kept from before).
cl_int CheckDescriptor(int fd, size_t *size, struct stat *info)
{
    if (fd < 0 || fstat(fd, info) != 0) {
        return CL_INVALID_VALUE;
    }
    bool sized = S_ISREG(info->st_mode);
    if (*size == CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM) {
        if (!sized) {
            return CL_INVALID_BUFFER_SIZE;
        }
        *size = static_cast<size_t>(info->st_size);
    }
    if (*size == 0 || (sized && static_cast<uint64_t>(*size) > static_cast<uint64_t>(info->st_size))) {
        return CL_INVALID_BUFFER_SIZE;
    }
    return CL_SUCCESS;
}

cl_int Fail(cl_int status, cl_int *errcode_ret)
{
    if (errcode_ret != nullptr) {
        *errcode_ret = status;
    }
    return status;
}

}  // namespace

extern "C" {

ORVEX_CL_DEFINE(clImportMemoryARM)
{
    const auto &system = System();
    if (system.clCreateBuffer == nullptr || system.clSetMemObjectDestructorCallback == nullptr ||
        system.clReleaseMemObject == nullptr || system.clGetContextInfo == nullptr) {
        Fail(kNoSystemStatus, errcode_ret);
        return nullptr;
    }
    cl_uint references = 0;
    if (system.clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, sizeof(references), &references, nullptr) !=
        CL_SUCCESS) {
        Fail(CL_INVALID_CONTEXT, errcode_ret);
        return nullptr;
    }
    cl_int status = CheckProperties(properties);
    if (status == CL_SUCCESS) {
        status = CheckFlags(flags);
    }
    if (status == CL_SUCCESS && memory == nullptr) {
        status = CL_INVALID_VALUE;
    }
    if (status != CL_SUCCESS) {
        Fail(status, errcode_ret);
        return nullptr;
    }
    // Read only once the rest has passed: with bad flags or properties,
    // memory need not point at a descriptor.
    const int fd = *static_cast<const int *>(memory);
    struct stat info {};
    status = CheckDescriptor(fd, &size, &info);
    if (status != CL_SUCCESS) {
        Fail(status, errcode_ret);
        return nullptr;
    }

    bool fresh = false;
    FileMapping *mapping = orvex_cl_adapter::AcquireMapping(fd, info, size, &fresh);
    if (mapping == nullptr) {
        Fail(errno == ENOMEM ? CL_OUT_OF_HOST_MEMORY : CL_INVALID_VALUE, errcode_ret);
        return nullptr;
    }
    void *address = orvex_cl_adapter::MappingAddress(mapping);
    cl_mem buffer = system.clCreateBuffer(context, flags | CL_MEM_USE_HOST_PTR, size, address, &status);
    if (buffer == nullptr || status != CL_SUCCESS) {
        orvex_cl_adapter::ReleaseMapping(mapping, fresh);
        Fail(status != CL_SUCCESS ? status : CL_OUT_OF_RESOURCES, errcode_ret);
        return nullptr;
    }
    status = system.clSetMemObjectDestructorCallback(buffer, ReleaseWithBuffer, mapping);
    if (status != CL_SUCCESS) {
        system.clReleaseMemObject(buffer);
        orvex_cl_adapter::ReleaseMapping(mapping, fresh);
        Fail(status, errcode_ret);
        return nullptr;
    }
    g_liveImports.fetch_add(1, std::memory_order_relaxed);
    Fail(CL_SUCCESS, errcode_ret);
    return buffer;
}

int orvexClAdapterLiveImports(void)
{
    return g_liveImports.load(std::memory_order_acquire);
}

int orvexClAdapterKeptMappings(void)
{
    return orvex_cl_adapter::KeptMappingCount();
}

int orvexClAdapterMappingsMade(void)
{
    return orvex_cl_adapter::MappingsMadeCount();
}

}  // extern "C"
