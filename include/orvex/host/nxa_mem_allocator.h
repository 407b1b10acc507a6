/** @file
 * Records the camera host hands the library for driver (shared) memory: the
 * allocator callbacks, the attribute record passed with an allocation and
 * the buffer handle. The host compiles against the same layout, so member
 * order and widths are fixed; the asserts below hold them in place. C and
 * C++.
 *
 * The library calls these callbacks from the frame's thread and from its
 * release thread (a session's buffers are freed when it is destroyed), so
 * the host's must be safe to call from any thread. */
#ifndef ORVEX_NXA_MEM_ALLOCATOR_H
#define ORVEX_NXA_MEM_ALLOCATOR_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The attributes passed with each allocation. */
typedef struct DriverMemAttr {
    uint32_t attr0; /**< always 0 from this library */
    uint32_t attr1; /**< always 1 from this library */
} DriverMemAttr;

/** The buffer handle type; see struct nxa_ibuf. */
typedef struct nxa_ibuf nxa_ibuf;

/** The host's handle of one buffer in shared memory, as get_ibuf returns it.
 * Owned by the host; every member is called with the handle itself. A
 * buffer is a whole shared allocation or a part of one at an offset. */
struct nxa_ibuf {
    /** The CPU address of the buffer's first byte. */
    void *(*getAddr)(nxa_ibuf *self);
    /** The device (32-bit) address of the same byte. */
    uint32_t (*getIova)(nxa_ibuf *self);
    /** The buffer's size in bytes. */
    uint32_t (*getSize)(nxa_ibuf *self);
    /** The shared (dma-buf) descriptor of the allocation that holds the
     * buffer; 0 or less: no valid descriptor, nothing to import. */
    int (*getShareFD)(nxa_ibuf *self);
    /** Discards the CPU's cached lines of the buffer, before the CPU reads
     * what the device wrote; true on success. */
    bool (*invalidateCache)(nxa_ibuf *self);
    /** Writes the CPU's cached lines of the buffer back, before the device
     * reads it; true on success. */
    bool (*flushCache)(nxa_ibuf *self);
    void (*reserved0)(nxa_ibuf *self); /**< not called */
    void (*reserved1)(nxa_ibuf *self); /**< not called */
    void (*reserved2)(nxa_ibuf *self); /**< not called */
    /** The buffer's byte offset inside its shared allocation; 0 for a
     * buffer that is the whole allocation. */
    uint32_t (*getOffset)(nxa_ibuf *self);
    /** The size in bytes of the whole shared allocation. */
    uint32_t (*getShareSize)(nxa_ibuf *self);
    /** The shared allocation's id, the same for every buffer in it. */
    int32_t (*getShareId)(nxa_ibuf *self);
};

/** The host's allocator record, passed in OrvexInitInfo and copied there. */
typedef struct nxa_algo_mem_allocator_t {
    /** Allocates `size` bytes of shared memory for the owner tag `owner`
     * (attr as DriverMemAttr says); the CPU address, or null. */
    void *(*driver_mem_malloc)(uint32_t size, const char *owner, DriverMemAttr *attr);
    /** Frees an address driver_mem_malloc returned, with the same owner
     * tag; `arg` is null from this library, the result is not read. */
    int (*driver_mem_free)(void *addr, const char *owner, void *arg);
    /** The handle of the buffer that starts at `addr`. Null on hosts of an
     * older version: then the library allocates no driver memory. */
    nxa_ibuf *(*get_ibuf)(void *addr);
    void *reserved; /**< not read */
} nxa_algo_mem_allocator_t;

#ifdef __cplusplus
}

static_assert(sizeof(void *) == 8, "the host records are laid out for 64-bit hosts");
static_assert(sizeof(DriverMemAttr) == 8 && offsetof(DriverMemAttr, attr1) == 4, "DriverMemAttr layout");
// Every member of both records is one pointer wide, at its slot number.
/// @cond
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
/// @endcond
#endif

#endif
