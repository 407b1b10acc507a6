// A camera host in one file: the allocator record and buffer handles the
// library allocates through, a raw2x object, one session, one frame.
//
// The handles here are plain heap memory without a shared descriptor, so a
// raw2x object cannot import them into the GPU; a real host hands out
// dma-buf backed buffers (see host/ in the library's tree).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "orvex/host/frame_records.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/host/orvex_results.h"
#include "orvex/host/raw2x_param.h"
#include "orvex/host/session.h"

namespace {

// --- Driver memory: every buffer has a handle whose first member is the
// nxa_ibuf the library calls.
struct HeapBuffer {
    nxa_ibuf ibuf;
    void *addr;
    uint32_t size;
};

std::mutex g_mutex;
std::map<void *, HeapBuffer *> g_buffers;

HeapBuffer &Of(nxa_ibuf *self)
{
    return *reinterpret_cast<HeapBuffer *>(self);
}
void *GetAddr(nxa_ibuf *self)
{
    return Of(self).addr;
}
uint32_t GetIova(nxa_ibuf *self)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Of(self).addr));
}
uint32_t GetSize(nxa_ibuf *self)
{
    return Of(self).size;
}
int NoShareFd(nxa_ibuf *)
{
    return -1;
}
bool CacheOk(nxa_ibuf *)
{
    return true;  // heap memory needs no maintenance
}
void Unused(nxa_ibuf *) {}
uint32_t NoOffset(nxa_ibuf *)
{
    return 0;
}
int32_t ShareId(nxa_ibuf *self)
{
    return static_cast<int32_t>(GetIova(self));
}

void *Malloc(uint32_t size, const char * /*owner*/, DriverMemAttr * /*attr*/)
{
    auto *b = new HeapBuffer{
        {GetAddr, GetIova, GetSize, NoShareFd, CacheOk, CacheOk, Unused, Unused, Unused, NoOffset, GetSize, ShareId},
        std::calloc(size, 1),
        size};
    std::lock_guard<std::mutex> lock(g_mutex);
    g_buffers[b->addr] = b;
    return b->addr;
}

int Free(void *addr, const char * /*owner*/, void * /*arg*/)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_buffers.find(addr);
    if (it == g_buffers.end()) {
        return -1;
    }
    std::free(it->second->addr);
    delete it->second;
    g_buffers.erase(it);
    return 0;
}

nxa_ibuf *GetIbuf(void *addr)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_buffers.find(addr);
    return it == g_buffers.end() ? nullptr : &it->second->ibuf;
}

// --- The raw2x object: the library calls entry 2 of its table with the
// record and the mount position. This one writes each sample's top eight
// bits as luma and neutral chroma; 0 means the image is in the output.
class ThumbnailRaw2x : public Raw2xObject {
public:
    int32_t Process(Raw2xParam *param, int32_t /*mountPosition*/) override
    {
        const Raw2xStreamInfo &in = param->inStreamInfo;    // 16-bit samples, format 274
        const Raw2xStreamInfo &out = param->outStreamInfo;  // 4:2:0 semi-planar, format 513
        if (in.formatCode != kRaw2xFormatRaw16 || out.formatCode != kRaw2xFormatYuv420Sp) {
            return 1;
        }
        const auto *raw = static_cast<const uint16_t *>(in.virtAddr);
        auto *yuv = static_cast<uint8_t *>(out.virtAddr);
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) {
                yuv[y * out.stride + x] = static_cast<uint8_t>(raw[y * in.stride + x] >> 2);
            }
        }
        for (int i = 0; i < out.stride * out.height / 2; ++i) {
            yuv[out.stride * out.height + i] = 128;
        }
        return 0;
    }
};

}  // namespace

int main()
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;

    // 1. Once: the allocator record (copied) and the raw2x object (kept).
    nxa_algo_mem_allocator_t allocator{Malloc, Free, GetIbuf, nullptr};
    ThumbnailRaw2x raw2x;
    OrvexInitInfo info{&allocator, &raw2x};
    OrvexInit(&info);

    // 2. A session, configured through its slots.
    Session *session = OrvexGetSession();
    session->SetYuvWidth(kWidth);
    session->SetYuvHeight(kHeight);
    session->SetYuvStride(kWidth);

    // 3. A frame: packed 10-bit samples (format 10, rows on 16-byte
    // boundaries), every sample 0x2A8 here.
    const size_t pitch = (kWidth * 10 / 8 + 15) / 16 * 16;
    std::vector<uint8_t> packed(pitch * kHeight);
    for (size_t row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t bit = static_cast<size_t>(x) * 10;
            const uint32_t v = 0x2A8u << (bit % 8);
            packed[row * pitch + bit / 8] |= static_cast<uint8_t>(v);
            packed[row * pitch + bit / 8 + 1] |= static_cast<uint8_t>(v >> 8);
        }
    }
    std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2);
    camera::MetaFrame frame{};
    frame.format = 10;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.stride = static_cast<int32_t>(pitch);
    OrvexRunInfo run{packed.data(), nullptr, yuv.data(), nullptr};
    const int status = session->Process(&frame, &run);

    // 4. Give the session back, and shut down.
    session->Destory();
    OrvexDestroy();

    std::printf("Process: %d, first luma byte %u (expected %u), buffers still held: %zu\n", status, yuv[0], 0x2A8u >> 2,
                g_buffers.size());
    return status == ORVEX_OK && yuv[0] == (0x2A8 >> 2) && g_buffers.empty() ? 0 : 1;
}
