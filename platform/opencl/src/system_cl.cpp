// Opens the system's ICD loader privately (RTLD_LOCAL) so that none of its
// names enter the global scope, and never closes it: objects made through it
// outlive any one user of the adapter, and the drivers it loads do not
// expect to be unloaded and loaded again.
#include "system_cl.h"

#include <dlfcn.h>

namespace orvex_cl_adapter {

namespace {

SystemCl OpenSystem()
{
    SystemCl system;
    void *handle = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return system;
    }
#define ORVEX_SYSTEM_CL_RESOLVE(type, name, params, args) \
    system.name = reinterpret_cast<decltype(system.name)>(dlsym(handle, #name));
    ORVEX_CL_CORE_ENTRY_POINTS(ORVEX_SYSTEM_CL_RESOLVE)
#undef ORVEX_SYSTEM_CL_RESOLVE
    return system;
}

}  // namespace

const SystemCl &System()
{
    static const SystemCl system = OpenSystem();
    return system;
}

}  // namespace orvex_cl_adapter
