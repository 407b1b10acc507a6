// Zero-copy imports of the host's shared buffers: a buffer at offset 0 is
// its whole allocation, imported by the allocation's descriptor; a buffer
// further in is a sub-buffer of the allocation's one imported parent.
#ifndef ORVEX_GPU_DMA_BUF_IMPORT_H
#define ORVEX_GPU_DMA_BUF_IMPORT_H

#include <unordered_map>

#include "orvex/gpu/cl_api.h"
#include "orvex/gpu/cl_handle.h"

namespace VXC {

class OpenCLLoader;

// Imported parents by share id, kept by the allocator.
using ParentMap = std::unordered_map<int, ClHandle<cl_mem>>;

// The host record's checks, in this order: the record, and its handle
// callback when the caller needs one; false after the message of the first
// that fails.
bool CheckHostRecord(const char *operation, const nxa_algo_mem_allocator_t *host, bool needGetIbuf);

// The checks an import starts with, in this order: the host record's, the
// loader and its import entry; false after the first failure's message.
bool CheckImport(const char *operation, const nxa_algo_mem_allocator_t *host, const OpenCLLoader *loader,
                 bool needGetIbuf);

// One handle as a memory object: the allocation itself for a buffer at
// offset 0, else a sub-buffer of the allocation's parent (imported on first
// use and kept in `parents`, also when the sub-buffer then fails). Null
// after the message. The caller holds the allocator's lock.
cl_mem ImportBuffer(const char *operation, const OpenCLLoader &loader, ParentMap &parents, cl_context context,
                    nxa_ibuf &buffer, cl_mem_flags flags);

}  // namespace VXC

#endif
