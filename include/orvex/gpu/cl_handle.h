/// @file
/// The owning handle of one OpenCL object.
#ifndef ORVEX_CL_HANDLE_H
#define ORVEX_CL_HANDLE_H

#include "orvex/gpu/cl_api.h"

namespace VXC {

/// Owning handle of one OpenCL object. It keeps the release entry point that
/// was current when the object was stored, so an object is always released
/// through the driver that made it, exactly once, even after the loader's
/// table has been reset. Not thread-safe.
/// @tparam T an OpenCL object type (cl_mem, cl_kernel, ...).
template <typename T>
class ClHandle {
public:
    /// The driver's release entry point of T.
    using ReleaseFn = cl_int(CL_API_CALL *)(T);

    /// Holds nothing.
    ClHandle() noexcept = default;
    /// Holds `object`, released with `release`.
    ClHandle(T object, ReleaseFn release) noexcept : handle(object), releaseFn(release) {}
    /// Releases the held object.
    ~ClHandle() { Reset(); }

    ClHandle(const ClHandle &) = delete;             ///< not copyable
    ClHandle &operator=(const ClHandle &) = delete;  ///< not copyable
    /// Takes over `other`'s object, which then holds nothing.
    ClHandle(ClHandle &&other) noexcept : handle(other.handle), releaseFn(other.releaseFn)
    {
        other.handle = nullptr;
        other.releaseFn = nullptr;
    }
    /// Releases the held object and takes over `other`'s.
    ClHandle &operator=(ClHandle &&other) noexcept
    {
        if (this != &other) {
            Reset(other.handle, other.releaseFn);
            other.handle = nullptr;
            other.releaseFn = nullptr;
        }
        return *this;
    }

    /// Releases the held object (if any) and holds `object` instead.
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
    /// Releases the held object (if any).
    void Reset() noexcept { Reset(nullptr, nullptr); }

    /// Gives the object up without releasing it; the caller owns it.
    T Take() noexcept
    {
        T object = handle;
        handle = nullptr;
        releaseFn = nullptr;
        return object;
    }

    /// The held object, still owned by the handle; null when none.
    T Get() const noexcept { return handle; }
    /// The release entry point kept with the object.
    ReleaseFn GetRelease() const noexcept { return releaseFn; }
    /// True when an object is held.
    explicit operator bool() const noexcept { return handle != nullptr; }

private:
    T handle = nullptr;
    ReleaseFn releaseFn = nullptr;
};

}  // namespace VXC

#endif
