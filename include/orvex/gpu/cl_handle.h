// Owning handle of one OpenCL object. It keeps the release entry point that
// was current when the object was stored, so an object is always released
// through the driver that made it, exactly once, even after the loader's
// table has been reset.
#ifndef ORVEX_CL_HANDLE_H
#define ORVEX_CL_HANDLE_H

#include "orvex/gpu/cl_api.h"

namespace VXC {

template <typename T>
class ClHandle {
public:
    using ReleaseFn = cl_int(CL_API_CALL *)(T);

    ClHandle() noexcept = default;
    ClHandle(T object, ReleaseFn release) noexcept : handle(object), releaseFn(release) {}
    ~ClHandle() { Reset(); }

    ClHandle(const ClHandle &) = delete;
    ClHandle &operator=(const ClHandle &) = delete;
    ClHandle(ClHandle &&other) noexcept : handle(other.handle), releaseFn(other.releaseFn)
    {
        other.handle = nullptr;
        other.releaseFn = nullptr;
    }
    ClHandle &operator=(ClHandle &&other) noexcept
    {
        if (this != &other) {
            Reset(other.handle, other.releaseFn);
            other.handle = nullptr;
            other.releaseFn = nullptr;
        }
        return *this;
    }

    // Releases the held object (if any) and holds `object` instead.
    void Reset(T object, ReleaseFn release) noexcept
    {
        T old = handle;
        ReleaseFn oldRelease = releaseFn;
        handle = object;
        releaseFn = release;
        if (old != nullptr && oldRelease != nullptr) {
            oldRelease(old);
        }
    }
    void Reset() noexcept { Reset(nullptr, nullptr); }

    // Gives the object up without releasing it.
    T Take() noexcept
    {
        T object = handle;
        handle = nullptr;
        releaseFn = nullptr;
        return object;
    }

    T Get() const noexcept { return handle; }
    ReleaseFn GetRelease() const noexcept { return releaseFn; }
    explicit operator bool() const noexcept { return handle != nullptr; }

private:
    T handle = nullptr;
    ReleaseFn releaseFn = nullptr;
};

}  // namespace VXC

#endif
