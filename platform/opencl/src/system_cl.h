// The system's OpenCL implementation as the adapter reaches it: the ICD
// loader, opened privately on first use and kept open for the life of the
// process, with the entry points the adapter forwards to.
#ifndef ORVEX_CL_ADAPTER_SYSTEM_CL_H
#define ORVEX_CL_ADAPTER_SYSTEM_CL_H

#include "cl_adapter_api.h"
#include "orvex_cl_entry_points.h"

namespace orvex_cl_adapter {

// Every entry point a driver exports by name, taken from the system loader.
struct SystemCl {
#define ORVEX_SYSTEM_CL_MEMBER(type, name, params, args) decltype(&::name) name = nullptr;
    ORVEX_CL_CORE_ENTRY_POINTS(ORVEX_SYSTEM_CL_MEMBER)
#undef ORVEX_SYSTEM_CL_MEMBER
};

// The system loader's entry points; every member is null when it could not
// be opened (or lacks that name).
const SystemCl &System();

// Status reported by an entry point whose system counterpart is missing.
constexpr cl_int kNoSystemStatus = CL_INVALID_PLATFORM;

// A call passed to the system's entry point `fn`: `Forward{fn}(args...)`.
// A missing one answers kNoSystemStatus, in errcode_ret for an entry that
// returns an object (or a pointer), which then returns null.
template <typename R, typename... A>
struct Forward {
    R(CL_API_CALL *fn)(A...);

    R operator()(A... args) const { return fn != nullptr ? fn(args...) : orvex_cl::Fail<R>(kNoSystemStatus, args...); }
};
template <typename R, typename... A>
Forward(R(CL_API_CALL *)(A...)) -> Forward<R, A...>;

}  // namespace orvex_cl_adapter

#endif
