// The record the library hands the host's raw2x algorithm object for one
// frame, and the entry of that object it calls. Both are an interface with
// the host's algorithm: the layout is fixed byte for byte and checked below.
#ifndef ORVEX_RAW2X_PARAM_H
#define ORVEX_RAW2X_PARAM_H

#include <cstddef>
#include <cstdint>

// Stream format codes.
constexpr int32_t kRaw2xFormatRaw16 = 274;     // 0x112: 16-bit Bayer samples, 10 significant bits
constexpr int32_t kRaw2xFormatYuv420Sp = 513;  // 0x201: 8-bit 4:2:0, luma plane then interleaved CbCr plane

// One stream (input RAW or output YUV).
struct Raw2xStreamInfo {
    int32_t width;       // pixels
    int32_t height;      // rows
    int32_t stride;      // samples (input) or bytes (output) per row
    int32_t formatCode;  // kRaw2xFormatRaw16 or kRaw2xFormatYuv420Sp
    void *virtAddr;      // CPU address of the stream's first byte
    uint32_t iova;       // device address of the same byte
    uint32_t size;       // bytes the stream occupies
};

struct Raw2xParam {
    int32_t mountPosition;
    uint8_t reserved4[252];
    int32_t constant256;  // always 3
    int32_t constant260;  // always 1
    uint8_t reserved264[16];
    Raw2xStreamInfo inStreamInfo;
    Raw2xStreamInfo outStreamInfo;
    void *metaCameraBuffer;  // the run record's, opaque
    uint8_t constant352;     // always 2
    uint8_t reserved353[79];
};

static_assert(sizeof(Raw2xStreamInfo) == 32, "Raw2xStreamInfo size");
static_assert(offsetof(Raw2xStreamInfo, width) == 0, "Raw2xStreamInfo::width offset");
static_assert(offsetof(Raw2xStreamInfo, height) == 4, "Raw2xStreamInfo::height offset");
static_assert(offsetof(Raw2xStreamInfo, stride) == 8, "Raw2xStreamInfo::stride offset");
static_assert(offsetof(Raw2xStreamInfo, formatCode) == 12, "Raw2xStreamInfo::formatCode offset");
static_assert(offsetof(Raw2xStreamInfo, virtAddr) == 16, "Raw2xStreamInfo::virtAddr offset");
static_assert(offsetof(Raw2xStreamInfo, iova) == 24, "Raw2xStreamInfo::iova offset");
static_assert(offsetof(Raw2xStreamInfo, size) == 28, "Raw2xStreamInfo::size offset");

static_assert(sizeof(Raw2xParam) == 432, "Raw2xParam size");
static_assert(offsetof(Raw2xParam, mountPosition) == 0, "Raw2xParam::mountPosition offset");
static_assert(offsetof(Raw2xParam, reserved4) == 4, "Raw2xParam::reserved4 offset");
static_assert(offsetof(Raw2xParam, constant256) == 256, "Raw2xParam::constant256 offset");
static_assert(offsetof(Raw2xParam, constant260) == 260, "Raw2xParam::constant260 offset");
static_assert(offsetof(Raw2xParam, reserved264) == 264, "Raw2xParam::reserved264 offset");
static_assert(offsetof(Raw2xParam, inStreamInfo) == 280, "Raw2xParam::inStreamInfo offset");
static_assert(offsetof(Raw2xParam, outStreamInfo) == 312, "Raw2xParam::outStreamInfo offset");
static_assert(offsetof(Raw2xParam, metaCameraBuffer) == 344, "Raw2xParam::metaCameraBuffer offset");
static_assert(offsetof(Raw2xParam, constant352) == 352, "Raw2xParam::constant352 offset");
static_assert(offsetof(Raw2xParam, reserved353) == 353, "Raw2xParam::reserved353 offset");

// The library calls entry 2 of the raw2x object's virtual-function table
// with the object, the record and the frame's mount position, and takes 0 as
// "the image is in the output stream's buffer". Any object whose table has
// that entry will do; deriving from this class gives exactly that layout
// (entries 0 and 1 are the destructor's).
class Raw2xObject {
public:
    virtual ~Raw2xObject() = default;
    virtual int32_t Process(Raw2xParam *param, int32_t mountPosition) = 0;
};

#endif
