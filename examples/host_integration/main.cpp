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
#include "orvex/util/packed_raw.h"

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

// The frame's samples: any values 0..1023 will do; these vary along and
// across the rows, so that a row read from the wrong place shows.
uint16_t Sample(int x, int y)
{
    return static_cast<uint16_t>((x * 7 + y * 13) % 1024);
}

// Packs rows of samples into the library's format 10: a little-endian 10-bit
// stream, rows Raw10PitchBytes(width) bytes apart. A row whose samples take a
// byte or two more than that (some widths, 641 among them) runs on into the
// next row's first bytes, which that row then writes over.
std::vector<uint8_t> PackFormat10(int width, int height)
{
    const size_t pitch = Raw10PitchBytes(width);
    std::vector<uint8_t> packed(pitch * static_cast<size_t>(height) + 2);  // room for the last row's tail
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t bit = static_cast<size_t>(x) * 10;
            const uint32_t v = static_cast<uint32_t>(Sample(x, y)) << (bit % 8);
            uint8_t *at = &packed[static_cast<size_t>(y) * pitch + bit / 8];
            at[0] = static_cast<uint8_t>((at[0] & ((1u << (bit % 8)) - 1)) | (v & 0xFF));
            at[1] = static_cast<uint8_t>(v >> 8);
        }
    }
    packed.resize(pitch * static_cast<size_t>(height));
    return packed;
}

}  // namespace

// Usage: host_integration [width height] (default 64 x 48).
int main(int argc, char **argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 64;
    const int height = argc > 2 ? std::atoi(argv[2]) : 48;
    if (width < 1 || height < 2 || height % 2 != 0) {
        std::fprintf(stderr, "width and height: at least 1 and an even number of at least 2\n");
        return 2;
    }

    // 1. Once: the allocator record (copied) and the raw2x object (kept).
    nxa_algo_mem_allocator_t allocator{Malloc, Free, GetIbuf, nullptr};
    ThumbnailRaw2x raw2x;
    OrvexInitInfo info{&allocator, &raw2x};
    OrvexInit(&info);

    // 2. A session, configured through its slots: the output's size in
    // pixels, its stride in pixels per luma row.
    Session *session = OrvexGetSession();
    session->SetYuvWidth(static_cast<unsigned>(width));
    session->SetYuvHeight(static_cast<unsigned>(height));
    session->SetYuvStride(static_cast<unsigned>(width));

    // 3. A frame of packed 10-bit samples (format 10) and room for the image.
    std::vector<uint8_t> packed = PackFormat10(width, height);
    std::vector<uint8_t> yuv(static_cast<size_t>(width) * height * 3 / 2);
    camera::MetaFrame frame{};
    frame.format = 10;
    frame.width = width;
    frame.height = height;
    frame.stride = static_cast<int32_t>(Raw10PitchBytes(width));
    OrvexRunInfo run{packed.data(), nullptr, yuv.data(), nullptr};
    const int status = session->Process(&frame, &run);

    // 4. Give the session back, and shut down.
    session->Destory();
    OrvexDestroy();

    // Every luma byte is its sample's top eight bits, but for a sample whose
    // bits lie past its row's pitch (read from the next row, or as 0 after
    // the last one).
    const size_t pitchBits = Raw10PitchBytes(width) * 8;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width && static_cast<size_t>(x) * 10 + 10 <= pitchBits; ++x) {
            wrong += yuv[static_cast<size_t>(y) * width + x] != Sample(x, y) >> 2 ? 1 : 0;
        }
    }
    std::printf("Process: %d, %d x %d, luma bytes wrong: %d, buffers still held: %zu\n", status, width, height, wrong,
                g_buffers.size());
    return status == ORVEX_OK && wrong == 0 && g_buffers.empty() ? 0 : 1;
}
