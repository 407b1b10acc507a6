#include "orvex/util/NXMat.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "log/orvex_log.h"
#include "orvex/util/ostra_malloc.h"

namespace {

// channel x height x stride x element size, wrapping like the 32-bit
// arithmetic it is defined in.
int32_t DataSize(int channel, int height, int stride, MAT_DataType type)
{
    const uint32_t bytes = static_cast<uint32_t>(channel) * static_cast<uint32_t>(height) *
                           static_cast<uint32_t>(stride) * static_cast<uint32_t>(NXMat::SizeOfMatData(type));
    return static_cast<int32_t>(bytes);
}

// The same product without wrapping (SIZE_MAX when it exceeds even that):
// what the shape really needs.
size_t ShapeBytes(int channel, int height, int stride, MAT_DataType type)
{
    size_t bytes = static_cast<size_t>(NXMat::SizeOfMatData(type));
    for (const int dimension : {channel, height, stride}) {
        if (__builtin_mul_overflow(bytes, static_cast<size_t>(dimension), &bytes)) {
            return SIZE_MAX;
        }
    }
    return bytes;
}

}  // namespace

NXMat::NXMat() :
    data(nullptr), dataSize(0), ibuf(nullptr), type(MAT_NONE), channel(0), height(0), width(0), stride(0),
    bufferOffset(0), borrowed(false)
{}

NXMat::NXMat(int channel, int height, int width, int stride, MAT_DataType type) : NXMat()
{
    SetShape(channel, height, width, stride, type);
}

NXMat::NXMat(void *data, int channel, int height, int width, int stride, MAT_DataType type) : NXMat()
{
    SetShape(channel, height, width, stride, type);
    this->data = data;
    dataSize = DataSize(channel, height, stride, type);
    borrowed = true;
    bufferOffset = GetMemShift(data);
}

NXMat::NXMat(const NXMat &other) :
    data(other.data), dataSize(other.dataSize), ibuf(nullptr), type(other.type), channel(other.channel),
    height(other.height), width(other.width), stride(other.stride), bufferOffset(other.bufferOffset), borrowed(true)
{}

NXMat &NXMat::operator=(const NXMat &other)
{
    if (this == &other) {
        return *this;
    }
    // An owned buffer is freed before it is replaced, like every Create
    // does, unless the source lies inside it.
    const bool keepsOwnership = DropUnlessInside(other.data);
    data = other.data;
    dataSize = other.dataSize;
    bufferOffset = other.bufferOffset;
    SetShape(other.channel, other.height, other.width, other.stride, other.type);
    borrowed = !keepsOwnership;
    return *this;
}

NXMat::~NXMat()
{
    FreeOwned();
    data = nullptr;
    ibuf = nullptr;
    SetShape(0, 0, 0, 0, type);
    dataSize = 0;
}

void NXMat::SetShape(int c, int h, int w, int s, MAT_DataType t)
{
    channel = c;
    height = h;
    width = w;
    stride = s;
    type = t;
}

void NXMat::FreeOwned()
{
    if (data != nullptr && !borrowed) {
        FreeAlign(data);
    }
}

// Frees the owned buffer that is about to be replaced by `next`, unless
// `next` lies inside it: then it is still in use, and this matrix keeps
// owning it (FreeAlign frees a whole driver buffer from any address inside
// it). Returns whether the buffer was kept.
bool NXMat::DropUnlessInside(const void *next)
{
    if (data == nullptr || borrowed) {
        return false;
    }
    const auto start = reinterpret_cast<uintptr_t>(data);
    const auto at = reinterpret_cast<uintptr_t>(next);
    const uintptr_t size = dataSize > 0 ? static_cast<uintptr_t>(dataSize) : 1;
    if (at >= start && at - start < size) {
        return true;
    }
    FreeAlign(data);
    return false;
}

int NXMat::Create()
{
    if (channel < 1 || height < 1 || width < 1 || stride < 1) {
        ORVEX_LOGE("The buffer size is not valibale, c:%d, h:%d, w:%d, s:%d", channel, height, width, stride);
        return ORVEX_MAT_BAD_DIMENSIONS;
    }
    if (data != nullptr) {
        ORVEX_LOGW("The original buffer is not nullptr");
        FreeOwned();
        data = nullptr;
        ibuf = nullptr;
    }
    dataSize = DataSize(channel, height, stride, type);
    // Allocated for what the shape needs: a product past 32 bits would wrap
    // to a buffer smaller than the image (driver memory refuses the real size).
    data = MallocAlign(ShapeBytes(channel, height, stride, type));
    if (data == nullptr) {
        ORVEX_LOGE("Malloc fail.");
        return ORVEX_MAT_ALLOC_FAILED;
    }
    borrowed = false;
    bufferOffset = 0;
    return ORVEX_OK;
}

int NXMat::Create(int channel, int height, int width, int stride, MAT_DataType type)
{
    SetShape(channel, height, width, stride, type);
    return Create();
}

int NXMat::Create(void *data, int channel, int height, int width, int stride, MAT_DataType type, bool borrowed)
{
    bool keepsOwnership = false;
    if (this->data != nullptr) {
        ORVEX_LOGW("The original buffer is not nullptr.");
        keepsOwnership = DropUnlessInside(data);
    }
    ibuf = nullptr;
    SetShape(channel, height, width, stride, type);
    this->data = data;
    this->borrowed = borrowed && !keepsOwnership;
    dataSize = DataSize(channel, height, stride, type);
    bufferOffset = GetMemShift(data);
    return ORVEX_OK;
}

int NXMat::Create(nxa_ibuf *ibuf, int channel, int height, int width, int stride, MAT_DataType type)
{
    void *next = ibuf->getAddr(ibuf);
    bool keepsOwnership = false;
    if (data != nullptr) {
        ORVEX_LOGW("The original buffer is not nullptr.");
        keepsOwnership = DropUnlessInside(next);
    }
    SetShape(channel, height, width, stride, type);
    this->ibuf = ibuf;
    data = next;
    dataSize = DataSize(channel, height, stride, type);
    bufferOffset = 0;
    borrowed = !keepsOwnership;
    return ORVEX_OK;
}

void NXMat::Release()
{
    FreeOwned();
    data = nullptr;
    ibuf = nullptr;
}

int NXMat::SizeOfMatData(MAT_DataType type)
{
    static constexpr int kSizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 2, 4};
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(sizeof kSizes / sizeof kSizes[0])) {
        return 0;
    }
    return kSizes[index];
}

int NXMat::Height()
{
    return height;
}

int NXMat::Width()
{
    return width;
}

int NXMat::Stride()
{
    return stride;
}

int NXMat::Channel()
{
    return channel;
}

int NXMat::GetBufferOffset()
{
    return bufferOffset;
}

int NXMat::GetDataSize()
{
    return dataSize;
}

bool NXMat::IsEmpty()
{
    return data == nullptr;
}
