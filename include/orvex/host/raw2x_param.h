/// @file
/// The record the library hands the host's raw2x algorithm object for one
/// frame, and the entry of that object it calls. Both are an interface with
/// the host's algorithm: the layout is fixed byte for byte and checked below.
#ifndef ORVEX_RAW2X_PARAM_H
#define ORVEX_RAW2X_PARAM_H

#include <cstddef>
#include <cstdint>

/// Stream format code of the input: 0x112, 16-bit Bayer samples with 10
/// significant bits.
constexpr int32_t kRaw2xFormatRaw16 = 274;
/// Stream format code of the output: 0x201, 8-bit 4:2:0, a luma plane then
/// an interleaved CbCr plane (Cb first).
constexpr int32_t kRaw2xFormatYuv420Sp = 513;

/// One stream (input RAW or output YUV) in driver memory.
struct Raw2xStreamInfo {
    int32_t width;       ///< pixels
    int32_t height;      ///< rows
    int32_t stride;      ///< samples (input) or bytes (output) per row
    int32_t formatCode;  ///< kRaw2xFormatRaw16 or kRaw2xFormatYuv420Sp
    void *virtAddr;      ///< CPU address of the stream's first byte
    uint32_t iova;       ///< device address of the same byte
    uint32_t size;       ///< bytes the stream occupies
};

/// The 432-byte record of one frame, filled by the library and valid for
/// the raw2x call only.
struct Raw2xParam {
    int32_t mountPosition;          ///< the frame record's
    uint8_t reserved4[252];         ///< zero
    int32_t constant256;            ///< always 3
    int32_t constant260;            ///< always 1
    uint8_t reserved264[16];        ///< zero
    Raw2xStreamInfo inStreamInfo;   ///< the unpacked RAW frame
    Raw2xStreamInfo outStreamInfo;  ///< the buffer the image is to be written to
    void *metaCameraBuffer;         ///< the run record's, opaque
    uint8_t constant352;            ///< always 2
    uint8_t reserved353[79];        ///< zero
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

/// The raw2x object's interface as the library calls it. The library calls
/// entry 2 of the object's virtual-function table with the object, the
/// record and the frame's mount position. Any object whose table has that
/// entry will do; deriving from this class gives exactly that layout
/// (entries 0 and 1 are the destructor's). The host owns the object.
class Raw2xObject {
public:
    virtual ~Raw2xObject() = default;
    /// Converts one frame; called one frame at a time, on the thread that
    /// called Session::Process. During the call GetOpenCL() is the frame's
    /// GPU runtime (null when its bring-up failed).
    /// @return 0 once the image is in the output stream's buffer; anything
    ///         else fails the frame with ORVEX_FRAME_RAW2X_FAILED.
    virtual int32_t Process(Raw2xParam *param, int32_t mountPosition) = 0;
};

#endif
