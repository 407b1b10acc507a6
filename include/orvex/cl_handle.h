// Owning handle of one OpenCL object. It keeps the release entry point that
// was current when the object was stored, so an object is always released
// through the driver that made it, exactly once, even after the loader's
// table has been reset.
#ifndef ORVEX_CL_HANDLE_H
#define ORVEX_CL_HANDLE_H

#include "orvex/cl_api.h"

namespace VXC {

template <typename T>
class ClHandle {
public:
    using ReleaseFn = cl_int(CL_API_CALL *)(T);

    ClHandle() noexcept = default;
    ClHandle(T object, ReleaseFn release) noexcept : object_(object), release_(release) {}
    ~ClHandle() { Reset(); }

    ClHandle(const ClHandle &) = delete;
    ClHandle &operator=(const ClHandle &) = delete;
    ClHandle(ClHandle &&other) noexcept : object_(other.object_), release_(other.release_)
    {
        other.object_ = nullptr;
        other.release_ = nullptr;
    }
    ClHandle &operator=(ClHandle &&other) noexcept
    {
        if (this != &other) {
            Reset(other.object_, other.release_);
            other.object_ = nullptr;
            other.release_ = nullptr;
        }
        return *this;
    }

    // Releases the held object (if any) and holds `object` instead.
    void Reset(T object, ReleaseFn release) noexcept
    {
        T old = object_;
        ReleaseFn oldRelease = release_;
        object_ = object;
        release_ = release;
        if (old != nullptr && oldRelease != nullptr) {
            oldRelease(old);
        }
    }
    void Reset() noexcept { Reset(nullptr, nullptr); }

    // Gives the object up without releasing it.
    T Take() noexcept
    {
        T object = object_;
        object_ = nullptr;
        release_ = nullptr;
        return object;
    }

    T Get() const noexcept { return object_; }
    ReleaseFn GetRelease() const noexcept { return release_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T object_ = nullptr;
    ReleaseFn release_ = nullptr;
};

}  // namespace VXC

#endif
