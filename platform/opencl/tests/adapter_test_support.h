// What the OpenCL driver adapter's tests share: the adapter opened by path
// with its entry points and counters, the kernel's list of this process's
// mappings, and shared buffer files of a test's own.
#ifndef ORVEX_TEST_ADAPTER_TEST_SUPPORT_H
#define ORVEX_TEST_ADAPTER_TEST_SUPPORT_H

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver_entry_points.h"
#include "orvex/gpu/cl_api.h"
#include "orvex_cl_adapter.h"

namespace adapter_test {

struct Adapter : DriverEntryPoints {
    void *handle = nullptr;
    decltype(&::clGetMemObjectInfo) clGetMemObjectInfo = nullptr;
    decltype(&::clRetainMemObject) clRetainMemObject = nullptr;
    decltype(&::orvexClAdapterLiveImports) liveImports = nullptr;
    decltype(&::orvexClAdapterKeptMappings) keptMappings = nullptr;
    decltype(&::orvexClAdapterMappingsMade) mappingsMade = nullptr;
    decltype(&::orvexClAdapterPrintfCallback) printfCallback = nullptr;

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
        Take(keptMappings, "orvexClAdapterKeptMappings");
        Take(mappingsMade, "orvexClAdapterMappingsMade");
        Take(printfCallback, "orvexClAdapterPrintfCallback");
    }
    ~Adapter()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    template <typename Fn>
    void Take(Fn &fn, const char *name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
    }
};

// Mappings of a file in this process, read from the kernel's own list
// (device and inode columns); -1 when it cannot be read.
inline int CountMappingsOf(const struct stat &info)
{
    char device[32];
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
        if (std::sscanf(line, "%*s %*s %*s %31s %llu", dev, &inode) == 2 && inode == info.st_ino &&
            std::strcmp(dev, device) == 0) {
            ++count;
        }
    }
    std::fclose(maps);
    return count;
}

// The same for the file behind fd.
inline int CountMappings(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? CountMappingsOf(info) : -1;
}

// A shared buffer file of the test's own, a memfd as the host's are. It is
// written and read through its descriptor, so every mapping of it is the
// adapter's.
struct SharedFile {
    int fd = -1;
    struct stat identity {};

    explicit SharedFile(size_t size)
    {
        fd = memfd_create("adapter-test-file", MFD_CLOEXEC);
        if (fd >= 0 && (!Resize(size) || fstat(fd, &identity) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    ~SharedFile()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    SharedFile(const SharedFile &) = delete;
    SharedFile &operator=(const SharedFile &) = delete;

    bool Resize(size_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }
    // Word i of the file becomes base + i, over its whole size.
    bool Fill(uint32_t base)
    {
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            return false;
        }
        std::vector<uint32_t> words(static_cast<size_t>(info.st_size) / sizeof(uint32_t));
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = base + static_cast<uint32_t>(i);
        }
        const size_t bytes = words.size() * sizeof(uint32_t);
        return pwrite(fd, words.data(), bytes, 0) == static_cast<ssize_t>(bytes);
    }
    // The file's first bytes as it holds them now.
    std::vector<uint32_t> Words(size_t bytes) const
    {
        std::vector<uint32_t> words(bytes / sizeof(uint32_t));
        const ssize_t got = pread(fd, words.data(), bytes, 0);
        words.resize(got > 0 ? static_cast<size_t>(got) / sizeof(uint32_t) : 0);
        return words;
    }
    int Mappings() const { return CountMappingsOf(identity); }
};

inline constexpr cl_import_properties_arm kDmaBuf[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};

}  // namespace adapter_test

#endif
