// The process-wide GPU runtime: bring-up, access, tear-down, and the reader
// of the tuned work-size file.
#include "orvex/opencl_interface.h"

#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include "log/orvex_log.h"
#include "opencl_interface_internal.h"
#include "orvex/NxAllocator.h"

namespace {
// Owned; only DestroyOpencl (or a completed InitOpencl replacing it) deletes it.
VXC::OpenCL *g_openCL = nullptr;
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
    VXC::OpenCL *previous = g_openCL;
    g_openCL = cl.release();
    delete previous;
    return true;
}

VXC::OpenCL *GetOpenCL()
{
    return g_openCL;
}

void DestroyOpencl()
{
    if (g_openCL != nullptr) {
        delete g_openCL;
        g_openCL = nullptr;
    }
}

TunedFileRecords ParseTunedWorkSizes(std::istream &in)
{
    TunedFileRecords parsed;
    std::string line;
    for (size_t lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (line.empty()) {
            continue;
        }
        // Fields are the successive reads up to the next comma; a read that
        // meets the end of the line at once yields none, so a comma at the
        // very end adds no field.
        std::vector<std::string> fields;
        std::istringstream splitter(line);
        std::string field;
        while (std::getline(splitter, field, ',')) {
            fields.push_back(field);
        }
        TunedWorkSize record;
        if (fields.size() != 2) {
            parsed.fault = TunedLineFault::kNotTwoFields;
        } else {
            std::istringstream numbers(fields[1]);
            int value = 0;
            while (numbers >> value) {
                record.localWorkSizes.push_back(value);
            }
            if (record.localWorkSizes.empty() || record.localWorkSizes.size() > 3) {
                parsed.fault = TunedLineFault::kNotOneToThreeSizes;
            }
        }
        if (parsed.fault != TunedLineFault::kNone) {
            parsed.faultLine = lineNumber;
            break;
        }
        record.line = lineNumber;
        record.kernelName = std::move(fields[0]);
        parsed.records.push_back(std::move(record));
    }
    return parsed;
}

bool ReadOptimizedLocalWorkSz(const std::string &confPath, VXC::OpenCL *cl)
{
    if (confPath.empty()) {
        return false;
    }
    std::ifstream file(confPath);
    if (!file.is_open()) {
        ORVEX_LOGW("Warning: Open optimized config file is failed, opencl will run slowly.");
        return false;
    }
    TunedFileRecords parsed = ParseTunedWorkSizes(file);
    for (TunedWorkSize &r : parsed.records) {
        const std::vector<int> &sizes = r.localWorkSizes;
        // A record of one size shows 0 as its second.
        ORVEX_LOGV("kernelName:%s localWorkSz:%d %d", r.kernelName.c_str(), sizes[0], sizes.size() > 1 ? sizes[1] : 0);
        if (!cl->InsertOpenCLProfiling2DInfo(r.kernelName, r.localWorkSizes)) {
            ORVEX_LOGW("InsertOpenCLProfiling2DInfo is failed. kernelName:%s", r.kernelName.c_str());
            return false;
        }
    }
    switch (parsed.fault) {
        case TunedLineFault::kNotTwoFields:
            ORVEX_LOGW("config is invalid. file:%s", confPath.c_str());
            return false;
        case TunedLineFault::kNotOneToThreeSizes:
            ORVEX_LOGW("invalid config file %s", confPath.c_str());
            return false;
        case TunedLineFault::kNone:
            break;
    }
    return true;
}
