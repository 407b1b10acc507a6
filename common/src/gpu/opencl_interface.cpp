// The process-wide GPU runtime: bring-up, access and tear-down.
#include "orvex/gpu/opencl_interface.h"

#include <atomic>
#include <memory>
#include <new>
#include <string>

#include "log/orvex_log.h"
#include "orvex/gpu/NxAllocator.h"
#include "tuned_file.h"

namespace {
// Owned; only DestroyOpencl (or a completed InitOpencl replacing it) deletes
// it. Atomic, since burst mode compares it with its kept runtime on the
// release thread while a frame installs or removes one.
std::atomic<VXC::OpenCL *> g_openCL{nullptr};
}  // namespace

bool InitOpencl(nxa_algo_mem_allocator_t *memAllocator, const std::string &binPath, const std::string &confPath)
{
    if (memAllocator == nullptr) {
        ORVEX_LOGE("memAllocator is nullptr.");
        return false;
    }
    std::unique_ptr<VXC::OpenCLLoader> loader(new (std::nothrow) VXC::OpenCLLoader());
    if (loader == nullptr) {
        ORVEX_LOGE("Create opencl->loader fail.");
        return false;
    }
    if (!loader->Load()) {
        ORVEX_LOGE("Load opencl.so fail.");
        return false;
    }
    (void)loader->GetVendorName();
    std::unique_ptr<VXC::OpenCL> cl(new (std::nothrow) VXC::OpenCL());
    if (cl == nullptr) {
        ORVEX_LOGE("Create opencl fail.");
        return false;
    }
    std::unique_ptr<VXC::NxAllocator> allocator(new (std::nothrow) VXC::NxAllocator());
    if (allocator == nullptr) {
        ORVEX_LOGE("Create allocator fail.");
        return false;
    }
    // From here on the runtime owns the loader, whatever Init returns.
    if (!cl->Init(loader.release(), false)) {
        ORVEX_LOGE("cl->Init fail.");
        return false;
    }
    if (!cl->SetAllocator(allocator.get(), memAllocator)) {
        ORVEX_LOGE("SetAllocator fail.");
        return false;
    }
    (void)allocator.release();  // now the runtime's
    if (!cl->BuildCLFile(binPath)) {
        cl->Release();
        ORVEX_LOGE("BuildCLFile fail.");
        return false;
    }
    if (!ReadOptimizedLocalWorkSz(confPath, cl.get())) {
        ORVEX_LOGW("ReadOptimizedLocalWorkSz is failed. Use default one, opencl kernels may run slowly.");
    }
    // A runtime still installed (a frame that failed before its tear-down)
    // is replaced only now that the new one is complete.
    delete g_openCL.exchange(cl.release());
    return true;
}

VXC::OpenCL *GetOpenCL()
{
    return g_openCL.load();
}

void DestroyOpencl()
{
    delete g_openCL.exchange(nullptr);
}
