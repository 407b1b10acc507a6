// Records the camera host hands the library for driver (shared) memory: the
// allocator callbacks, the attribute record passed with an allocation and
// the buffer handle. The host compiles against the same layout, so member
// order and widths are fixed; the asserts below hold them in place.
#ifndef ORVEX_NXA_MEM_ALLOCATOR_H
#define ORVEX_NXA_MEM_ALLOCATOR_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DriverMemAttr {
    uint32_t attr0; /* always 0 from this library */
    uint32_t attr1; /* always 1 from this library */
} DriverMemAttr;

typedef struct nxa_ibuf nxa_ibuf;

struct nxa_ibuf {
    void *(*getAddr)(nxa_ibuf *self);
    uint32_t (*getIova)(nxa_ibuf *self);
    uint32_t (*getSize)(nxa_ibuf *self);
    int (*getShareFD)(nxa_ibuf *self); /* 0 or less: no valid descriptor */
    bool (*invalidateCache)(nxa_ibuf *self);
    bool (*flushCache)(nxa_ibuf *self);
    void (*reserved0)(nxa_ibuf *self);
    void (*reserved1)(nxa_ibuf *self);
    void (*reserved2)(nxa_ibuf *self);
    uint32_t (*getOffset)(nxa_ibuf *self);
    uint32_t (*getShareSize)(nxa_ibuf *self);
    int32_t (*getShareId)(nxa_ibuf *self);
};

typedef struct nxa_algo_mem_allocator_t {
    void *(*driver_mem_malloc)(uint32_t size, const char *owner, DriverMemAttr *attr);
    int (*driver_mem_free)(void *addr, const char *owner, void *arg);
    nxa_ibuf *(*get_ibuf)(void *addr); /* null on hosts of an older version */
    void *reserved;
} nxa_algo_mem_allocator_t;

#ifdef __cplusplus
}

static_assert(sizeof(void *) == 8, "the host records are laid out for 64-bit hosts");
static_assert(sizeof(DriverMemAttr) == 8 && offsetof(DriverMemAttr, attr1) == 4, "DriverMemAttr layout");
// Every member of both records is one pointer wide, at its slot number.
#define NXA_ALLOCATOR_SLOTS(X) X(driver_mem_malloc, 0) X(driver_mem_free, 1) X(get_ibuf, 2) X(reserved, 3)
#define NXA_IBUF_SLOTS(X) \
    X(getAddr, 0)         \
    X(getIova, 1)         \
    X(getSize, 2)         \
    X(getShareFD, 3)      \
    X(invalidateCache, 4) \
    X(flushCache, 5)      \
    X(reserved0, 6)       \
    X(reserved1, 7)       \
    X(reserved2, 8)       \
    X(getOffset, 9)       \
    X(getShareSize, 10)   \
    X(getShareId, 11)
#define NXA_CHECK_SLOT(record, member, slot) \
    static_assert(offsetof(record, member) == (slot) * sizeof(void *), #record "::" #member " offset");
#define NXA_CHECK_ALLOCATOR_SLOT(member, slot) NXA_CHECK_SLOT(nxa_algo_mem_allocator_t, member, slot)
#define NXA_CHECK_IBUF_SLOT(member, slot) NXA_CHECK_SLOT(nxa_ibuf, member, slot)
NXA_ALLOCATOR_SLOTS(NXA_CHECK_ALLOCATOR_SLOT)
NXA_IBUF_SLOTS(NXA_CHECK_IBUF_SLOT)
static_assert(sizeof(nxa_algo_mem_allocator_t) == 4 * sizeof(void *), "nxa_algo_mem_allocator_t size");
static_assert(sizeof(nxa_ibuf) == 12 * sizeof(void *), "nxa_ibuf size");
#undef NXA_CHECK_IBUF_SLOT
#undef NXA_CHECK_ALLOCATOR_SLOT
#undef NXA_CHECK_SLOT
#undef NXA_IBUF_SLOTS
#undef NXA_ALLOCATOR_SLOTS
#endif

#endif
