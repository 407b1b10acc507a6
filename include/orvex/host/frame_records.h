/// @file
/// The camera host's per-frame record and per-call run record, as both frame
/// stages receive them through Session::Process. Only the fields below are
/// read or written by the library; their offsets are fixed by the host.
#ifndef ORVEX_FRAME_RECORDS_H
#define ORVEX_FRAME_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "orvex/host/nxa_mem_allocator.h"

/// The camera framework's namespace.
namespace camera {

/// The frame record: what the frame is. Session::Process rewrites format and
/// stride once it has unpacked the frame, so the host sets them each time.
struct MetaFrame {
    uint8_t frameworkHeader[24];  ///< the framework's own fields, not used here
    int32_t mountPosition;        ///< handed on to the raw2x object
    int32_t format;               ///< 10 packed 10-bit stream, 15/16/17 FBD, 6 unpacked 16-bit
    int32_t width;                ///< pixels
    int32_t height;               ///< rows
    int32_t stride;               ///< the host's row stride; width once the frame is unpacked
};

static_assert(offsetof(MetaFrame, mountPosition) == 24, "MetaFrame::mountPosition offset");
static_assert(offsetof(MetaFrame, format) == 28, "MetaFrame::format offset");
static_assert(offsetof(MetaFrame, width) == 32, "MetaFrame::width offset");
static_assert(offsetof(MetaFrame, height) == 36, "MetaFrame::height offset");
static_assert(offsetof(MetaFrame, stride) == 40, "MetaFrame::stride offset");

}  // namespace camera

/// The run record of one Session::Process call: the buffers in and out.
/// Not owned by the library.
struct OrvexRunInfo {
    void *rawData;           ///< packed frame on entry; later the unpacked buffer
    nxa_ibuf *rawIbuf;       ///< handle of the unpacked buffer, set by the library
    void *yuvData;           ///< the host's output buffer, width x height x 3 / 2 bytes
    void *metaCameraBuffer;  ///< opaque, handed on to the raw2x algorithm
};

static_assert(offsetof(OrvexRunInfo, rawData) == 0, "OrvexRunInfo::rawData offset");
static_assert(offsetof(OrvexRunInfo, rawIbuf) == 8, "OrvexRunInfo::rawIbuf offset");
static_assert(offsetof(OrvexRunInfo, yuvData) == 16, "OrvexRunInfo::yuvData offset");
static_assert(offsetof(OrvexRunInfo, metaCameraBuffer) == 24, "OrvexRunInfo::metaCameraBuffer offset");
static_assert(sizeof(OrvexRunInfo) == 32, "OrvexRunInfo size");

#endif
