// A frame's two driver buffers: the unpacked RAW frame the raw2x object
// reads and the output it writes.
#ifndef ORVEX_FRAME_BUFFERS_H
#define ORVEX_FRAME_BUFFERS_H

#include <cstdint>

#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"

namespace orvex_frame {

struct FrameBuffers {
    Session::RawBuffer raw{nullptr, FreeAlign};
    UniqueArr<uint8_t> yuv{nullptr, FreeAlign};
};

// Buffers that GPU work may still be writing into: never given back to the
// host, whose next allocation could receive them. Logged.
void KeepForGood(FrameBuffers &buffers);

}  // namespace orvex_frame

#endif
