/* The library as a camera host written in C sees it: its own declarations of
 * the records, the three entry points, and a session reached only through
 * its virtual-table slots by index; of the library's headers only the C
 * results header, which a C host includes to read what Process returns. */
#include "c_host_view.h"

#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "hilog/hilog_capture.h"
#include "orvex/host/orvex_results.h"

/* ---- The host's declarations of the library's records ---- */

typedef struct HostMemAttr {
    uint32_t attr0;
    uint32_t attr1;
} HostMemAttr;

typedef struct HostIbuf HostIbuf;
struct HostIbuf {
    void *(*getAddr)(HostIbuf *self);
    uint32_t (*getIova)(HostIbuf *self);
    uint32_t (*getSize)(HostIbuf *self);
    int (*getShareFD)(HostIbuf *self);
    bool (*invalidateCache)(HostIbuf *self);
    bool (*flushCache)(HostIbuf *self);
    void *reserved[3];
    uint32_t (*getOffset)(HostIbuf *self);
    uint32_t (*getShareSize)(HostIbuf *self);
    int32_t (*getShareId)(HostIbuf *self);
};

typedef struct HostAllocator {
    void *(*driver_mem_malloc)(uint32_t size, const char *owner, HostMemAttr *attr);
    int (*driver_mem_free)(void *addr, const char *owner, void *arg);
    HostIbuf *(*get_ibuf)(void *addr);
    void *reserved;
} HostAllocator;

typedef struct HostInitInfo {
    HostAllocator *mem_allocator;
    void *raw2x;
} HostInitInfo;

int OrvexInit(HostInitInfo *info);
void *OrvexGetSession(void);
int OrvexDestroy(void);

/* ---- A small allocator over malloc, with one handle per buffer ---- */

enum { kMaxBuffers = 8 };

typedef struct HostBuffer {
    HostIbuf ibuf; /* first, so a handle pointer is its buffer's pointer */
    unsigned char *mem;
    uint32_t size;
} HostBuffer;

static HostBuffer g_buffers[kMaxBuffers];
static CHostStats g_stats;

static HostBuffer *BufferOf(HostIbuf *self)
{
    return (HostBuffer *)self;
}

static void *BufAddr(HostIbuf *self)
{
    return BufferOf(self)->mem;
}
static uint32_t BufIova(HostIbuf *self)
{
    return 0x20000000u + (uint32_t)(BufferOf(self) - g_buffers) * 0x100000u;
}
static uint32_t BufSize(HostIbuf *self)
{
    return BufferOf(self)->size;
}
static int BufFd(HostIbuf *self)
{
    (void)self;
    return -1;
}
static bool BufCache(HostIbuf *self)
{
    (void)self;
    return true;
}
static uint32_t BufOffset(HostIbuf *self)
{
    (void)self;
    return 0;
}
static int32_t BufShareId(HostIbuf *self)
{
    return (int32_t)(BufferOf(self) - g_buffers);
}

static void CopyText(char *dst, size_t cap, const char *src)
{
    snprintf(dst, cap, "%s", src == NULL ? "" : src);
}

static void *HostMalloc(uint32_t size, const char *owner, HostMemAttr *attr)
{
    ++g_stats.mallocs;
    g_stats.lastSize = size;
    g_stats.lastAttr0 = attr->attr0;
    g_stats.lastAttr1 = attr->attr1;
    CopyText(g_stats.lastMallocOwner, sizeof g_stats.lastMallocOwner, owner);
    for (int i = 0; i < kMaxBuffers; ++i) {
        HostBuffer *b = &g_buffers[i];
        if (b->mem == NULL) {
            const HostIbuf handle = {BufAddr,   BufIova, BufSize,   BufFd, BufCache, BufCache, {NULL, NULL, NULL},
                                     BufOffset, BufSize, BufShareId};
            b->mem = malloc(size);
            b->size = size;
            b->ibuf = handle;
            return b->mem;
        }
    }
    return NULL;
}

static HostBuffer *Starting(void *addr)
{
    for (int i = 0; i < kMaxBuffers; ++i) {
        if (addr != NULL && g_buffers[i].mem == addr) {
            return &g_buffers[i];
        }
    }
    return NULL;
}

static int HostFree(void *addr, const char *owner, void *arg)
{
    ++g_stats.frees;
    g_stats.lastFreeAddr = addr;
    g_stats.lastFreeArg = arg;
    CopyText(g_stats.lastFreeOwner, sizeof g_stats.lastFreeOwner, owner);
    HostBuffer *b = Starting(addr);
    if (b == NULL) {
        return -1;
    }
    free(b->mem);
    b->mem = NULL;
    return 0;
}

static HostIbuf *HostGetIbuf(void *addr)
{
    HostBuffer *b = Starting(addr);
    return b == NULL ? NULL : &b->ibuf;
}

static HostAllocator g_allocator = {HostMalloc, HostFree, HostGetIbuf, NULL};

CHostStats CHostGetStats(void)
{
    return g_stats;
}

void *CHostHandleOf(void *addr)
{
    HostIbuf *h = HostGetIbuf(addr);
    return h;
}

/* ---- Log lines the host waits for ---- */

static atomic_int g_removed;
static atomic_int g_loopEnded;

static bool EndsWith(const char *text, const char *tail)
{
    const size_t n = strlen(text);
    const size_t m = strlen(tail);
    return n >= m && strcmp(text + n - m, tail) == 0;
}

static void Sink(void *ctx, int type, int level, unsigned int domain, const char *tag, const char *message)
{
    (void)ctx;
    (void)type;
    (void)level;
    (void)domain;
    (void)tag;
    if (EndsWith(message, " notify ready remove")) {
        atomic_fetch_add(&g_removed, 1);
    }
    if (EndsWith(message, ", Session managent Loop destoryed")) {
        atomic_fetch_add(&g_loopEnded, 1);
    }
}

/* Waits for another thread; the bound only guards against a hang. */
static bool WaitFor(atomic_int *counter, int value)
{
    const struct timespec tick = {0, 1000000};
    for (int i = 0; i < 60000; ++i) {
        if (atomic_load(counter) >= value) {
            return true;
        }
        nanosleep(&tick, NULL);
    }
    return false;
}

/* ---- The session's virtual slots ---- */

typedef void (*AnySlot)(void);
typedef int (*GetIntSlot)(void *self);
typedef void (*SetIntSlot)(void *self, int value);
typedef unsigned int (*GetUintSlot)(void *self);
typedef void (*SetUintSlot)(void *self, unsigned int value);
typedef int (*ProcessSlot)(void *self, void *metaFrame, void *runInfo);
typedef void (*DestorySlot)(void *self);

enum {
    kGetCameraId = 2,
    kSetCameraId = 3,
    kGetYuvWidth = 4,
    kSetYuvWidth = 5,
    kGetYuvHeight = 6,
    kSetYuvHeight = 7,
    kGetYuvStride = 8,
    kSetYuvStride = 9,
    kProcess = 10,
    kDestory = 11,
};

static AnySlot Slot(void *session, int index)
{
    AnySlot *table = *(AnySlot **)session;
    return table[index];
}

static int GetInt(void *s, int slot)
{
    return ((GetIntSlot)Slot(s, slot))(s);
}
static void SetInt(void *s, int slot, int v)
{
    ((SetIntSlot)Slot(s, slot))(s, v);
}
static unsigned int GetUint(void *s, int slot)
{
    return ((GetUintSlot)Slot(s, slot))(s);
}
static void SetUint(void *s, int slot, unsigned int v)
{
    ((SetUintSlot)Slot(s, slot))(s, v);
}

/* The three geometry setters, each with its getter. */
static const struct {
    int get;
    int set;
} kGeometry[] = {{kGetYuvWidth, kSetYuvWidth}, {kGetYuvHeight, kSetYuvHeight}, {kGetYuvStride, kSetYuvStride}};

#define CHECK(cond)                             \
    do {                                        \
        if (!(cond)) {                          \
            snprintf(why, whyCap, "%s", #cond); \
            HilogCaptureSetSink(NULL, NULL);    \
            return __LINE__;                    \
        }                                       \
    } while (0)

int CHostRunSessions(char *why, size_t whyCap)
{
    HostInitInfo info = {&g_allocator, NULL};
    HilogCaptureSetSink(Sink, NULL);
    CHECK(OrvexInit(&info) == 0);

    void *sessions[2] = {OrvexGetSession(), OrvexGetSession()};
    CHECK(sessions[0] != NULL && sessions[1] != NULL && sessions[0] != sessions[1]);
    for (int i = 0; i < 2; ++i) {
        void *s = sessions[i];
        CHECK(GetInt(s, kGetCameraId) == 0);
        for (size_t g = 0; g < sizeof kGeometry / sizeof kGeometry[0]; ++g) {
            CHECK(GetUint(s, kGeometry[g].get) == 0u);
        }
        SetInt(s, kSetCameraId, -3 - i);
        for (size_t g = 0; g < sizeof kGeometry / sizeof kGeometry[0]; ++g) {
            SetUint(s, kGeometry[g].set, 1000u * (unsigned)(i + 1) + (unsigned)g);
        }
    }
    /* Each value comes back from the slot it was set through, per session. */
    for (int i = 0; i < 2; ++i) {
        void *s = sessions[i];
        CHECK(GetInt(s, kGetCameraId) == -3 - i);
        for (size_t g = 0; g < sizeof kGeometry / sizeof kGeometry[0]; ++g) {
            CHECK(GetUint(s, kGeometry[g].get) == 1000u * (unsigned)(i + 1) + (unsigned)g);
        }
        CHECK(((ProcessSlot)Slot(s, kProcess))(s, NULL, NULL) == ORVEX_FRAME_NO_HANDLE);
    }
    for (int i = 0; i < 2; ++i) {
        ((DestorySlot)Slot(sessions[i], kDestory))(sessions[i]);
    }
    CHECK(WaitFor(&g_removed, 2));
    CHECK(OrvexDestroy() == 0);
    CHECK(WaitFor(&g_loopEnded, 1));
    HilogCaptureSetSink(NULL, NULL);
    return 0;
}
