// What a runtime kept up between frames (burst mode) needs of its
// allocator's imports, whose host buffers come and go while it stays up.
// Not exported: only the library's frame path keeps a runtime up.
#ifndef ORVEX_GPU_KEPT_IMPORTS_H
#define ORVEX_GPU_KEPT_IMPORTS_H

#include <cstddef>
#include <cstdint>

#include "orvex/orvex_visibility.h"

namespace VXC {

class OpenCL;

// Both are no-ops for a null runtime, one without an allocator, or one whose
// allocator is not the library's own (a kernel author's): such an allocator
// keeps no imports behind the runtime's back.
class ORVEX_LOCAL KeptImports {
public:
    // Releases the cached objects asked for at addresses in [start, start +
    // size), before the memory there is freed. Objects already handed out
    // stay valid until their users release them.
    static void ReleaseIn(OpenCL *cl, const void *start, size_t size);
    // Releases every imported parent whose share id is not one of
    // `keptShareIds` (`count` ids), before allocations other than those are
    // freed.
    static void ReleaseParentsExcept(OpenCL *cl, const int32_t *keptShareIds, size_t count);
};

}  // namespace VXC

#endif
