// Reference-counted owner of the optional vendor queue library.
#include "orvex/gpu/zel_libloader.h"

#include <dlfcn.h>

#include "log/orvex_log.h"

namespace {
const char *const kZelLibrary = "libzel_be.so";
const char *const kZelCreateQueue = "ZelClCreateCommandQueueWithProperties";

const char *DlError()
{
    const char *text = dlerror();
    return text != nullptr ? text : "";
}
}  // namespace

ZelLibLoader &ZelLibLoader::GetInstance()
{
    // The logger state is made before the instance so that it outlives it:
    // the destructor logs when references are left at exit.
    VXC::Logger::SetLevel(static_cast<VXC::Logger::Level>(VXC::LogDetail::kFixedLevelMask));
    static ZelLibLoader instance;
    return instance;
}

bool ZelLibLoader::Load()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (loadCount >= 1) {
        ++loadCount;
        return true;
    }
    // The bare name: the dynamic loader's default search finds the library.
    handle = dlopen(kZelLibrary, RTLD_LAZY);
    if (handle == nullptr) {
        ORVEX_LOGE("dlopen is failed. dlerror:%s", DlError());
        return false;
    }
    createCommandQueue = reinterpret_cast<decltype(createCommandQueue)>(dlsym(handle, kZelCreateQueue));
    if (createCommandQueue == nullptr) {
        // Still a reference: the runtime then uses the standard constructor.
        ORVEX_LOGE("dlsym %s is failed. dlerror:%s", kZelCreateQueue, DlError());
    }
    ++loadCount;
    return true;
}

bool ZelLibLoader::UnLoad()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (loadCount < 1) {
        return true;
    }
    if (loadCount > 1) {
        --loadCount;
        return true;
    }
    createCommandQueue = nullptr;
    if (handle == nullptr) {
        loadCount = 0;
        return true;
    }
    if (dlclose(handle) != 0) {
        // Still open: a later UnLoad tries again.
        ORVEX_LOGE("dlclose is failed. dlerror:%s", DlError());
        return false;
    }
    handle = nullptr;
    loadCount = 0;
    return true;
}

bool ZelLibLoader::GetLoadStatus()
{
    std::lock_guard<std::mutex> lock(mutex);
    return loadCount > 0;
}

ZelLibLoader::~ZelLibLoader()
{
    bool leftOpen;
    {
        std::lock_guard<std::mutex> lock(mutex);
        leftOpen = loadCount >= 1;
        if (leftOpen) {
            loadCount = 1;
        }
    }
    if (leftOpen) {
        ORVEX_LOGE("The resource is not released and is about to be forcibly released!");
        UnLoad();
    }
}
