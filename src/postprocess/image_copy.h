// The stage's copy of the YUV image into the host's buffer.
#ifndef ORVEX_IMAGE_COPY_H
#define ORVEX_IMAGE_COPY_H

#include <cstddef>

#include "orvex/util/nxguardc.h"

namespace orvex_copy {

// Below this many bytes the copy stays on the calling thread: starting and
// joining four workers takes about 0.2 ms, about what one thread needs to
// copy 4 MiB that are not in the caches, so smaller copies would only get
// slower (bench/frame/copy_bench measures the crossing).
constexpr size_t kThreadedCopyMin = 4u << 20;
// Bands of a threaded copy: four workers and the calling thread.
constexpr int kCopyBands = 5;

// Copies `count` bytes to dst, whose room is `count` bytes too, with
// memcpy_s. A copy of at least kThreadedCopyMin bytes that memcpy_s would
// take whole is made in kCopyBands bands, each a memcpy_s with its own
// bounds, on worker threads and this one; any other copy is one memcpy_s
// here, so a refused copy writes what memcpy_s writes on refusal. Returns 0
// or the code of the refused copy (the first refused band).
errno_t CopyImage(void *dst, const void *src, size_t count);

// The banded copy itself, for `bands` (1 to 8) bands on bands - 1 workers
// and the caller, without the size threshold.
errno_t CopyInBands(void *dst, const void *src, size_t count, int bands);

}  // namespace orvex_copy

#endif
