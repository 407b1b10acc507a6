// Host buffers in shared (dma-buf) memory imported as OpenCL memory objects
// through the platform's import extension.
#include "dma_buf_import.h"

#include <cstdint>

#include "gpu_log.h"
#include "orvex/gpu/opencl_loader.h"
#include "orvex/host/nxa_mem_allocator.h"
#include "status_text.h"

namespace VXC {
namespace {

const cl_import_properties_arm kImportProperties[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};

// What `call` made, or null after the message: a failed call's object, if
// any, is released, and a null object is never handed out as a success.
cl_mem Made(const char *operation, const char *call, const OpenCLLoader &loader, cl_mem mem, cl_int status)
{
    if (!CallSucceeded(operation, call, status)) {
        if (mem != nullptr) {
            loader.clReleaseMemObject(mem);
        }
        return nullptr;
    }
    if (mem == nullptr) {
        ORVEX_PLAIN_LOGE("%s, memory object is null", operation);
    }
    return mem;
}

// The whole shared allocation of `buffer`, imported by its descriptor.
cl_mem ImportWhole(const char *operation, const OpenCLLoader &loader, cl_context context, int fd, nxa_ibuf &buffer,
                   cl_mem_flags flags)
{
    cl_int status = CL_SUCCESS;
    const size_t shareSize = buffer.getShareSize(&buffer);
    cl_mem mem = loader.clImportMemoryARM(context, flags, kImportProperties, &fd, shareSize, &status);
    return Made(operation, "clImportMemoryARM", loader, mem, status);
}

}  // namespace

bool CheckHostRecord(const char *operation, const nxa_algo_mem_allocator_t *host, bool needGetIbuf)
{
    if (host == nullptr) {
        ORVEX_PLAIN_LOGE("%s: allocator is empty", operation);
        return false;
    }
    if (needGetIbuf && host->get_ibuf == nullptr) {
        ORVEX_PLAIN_LOGE("%s: get_ibuf is null", operation);
        return false;
    }
    return true;
}

bool CheckImport(const char *operation, const nxa_algo_mem_allocator_t *host, const OpenCLLoader *loader,
                 bool needGetIbuf)
{
    if (!CheckHostRecord(operation, host, needGetIbuf)) {
        return false;
    }
    if (loader == nullptr) {
        ORVEX_PLAIN_LOGE("%s: OpenCL loader is null", operation);
        return false;
    }
    if (loader->clImportMemoryARM == nullptr) {
        ORVEX_PLAIN_LOGE("%s: clImportMemoryARM is null", operation);
        return false;
    }
    return true;
}

cl_mem ImportBuffer(const char *operation, const OpenCLLoader &loader, ParentMap &parents, cl_context context,
                    nxa_ibuf &buffer, cl_mem_flags flags)
{
    const int fd = buffer.getShareFD(&buffer);
    if (fd <= 0) {
        ORVEX_PLAIN_LOGE("%s, getShareFD: shared fd is invalid", operation);
        return nullptr;
    }
    const uint32_t offset = buffer.getOffset(&buffer);
    const int32_t shareId = buffer.getShareId(&buffer);
    if (offset == 0) {
        return ImportWhole(operation, loader, context, fd, buffer, flags);
    }

    // The parent is read-write whatever this caller asks: other buffers of
    // the same allocation may need more.
    cl_mem parent = nullptr;
    auto it = parents.find(shareId);
    if (it != parents.end()) {
        parent = it->second.Get();
    } else {
        parent = ImportWhole(operation, loader, context, fd, buffer, CL_MEM_READ_WRITE);
        if (parent == nullptr) {
            return nullptr;
        }
        parents.emplace(shareId, ClHandle<cl_mem>(parent, loader.clReleaseMemObject));
    }

    const cl_buffer_region region{offset, buffer.getSize(&buffer)};
    cl_int status = CL_SUCCESS;
    cl_mem sub = loader.clCreateSubBuffer(parent, flags, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
    return Made(operation, "clCreateSubBuffer", loader, sub, status);
}

}  // namespace VXC
