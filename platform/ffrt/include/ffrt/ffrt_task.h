/* Task runtime entry points as the library calls them (stand-in declarations).
 *
 * A task is a function object placed in storage obtained from
 * ffrt_alloc_auto_managed_function_storage_base: the storage starts with a
 * header holding an execute and a destroy wrapper, each called with the
 * header's address. After submission the runtime owns the storage: it calls
 * exec once on a worker thread, then destroy once, then releases the storage.
 *
 * Dependencies name addresses. Tasks that name the same address (as input or
 * output) run one at a time, in submission order; tasks with no address in
 * common may run in parallel. ffrt_wait_deps returns once every task
 * submitted before the call that names one of its addresses has finished.
 *
 * This stand-in orders a task on one address: a task may name it in both
 * lists, as the library's tasks do, and one that names two different
 * addresses stops the process. From inside a task, a wait on that task's
 * own address returns at once: what is pending there is the task itself and
 * what can only run after it. */
#ifndef ORVEX_STANDIN_FFRT_TASK_H
#define ORVEX_STANDIN_FFRT_TASK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    ffrt_function_kind_general = 0,
} ffrt_function_kind_t;

typedef void (*ffrt_function_t)(void *);

typedef struct {
    ffrt_function_t exec;    /* runs the task */
    ffrt_function_t destroy; /* destroys what the storage holds, once, after exec */
    uint64_t reserve[2];
} ffrt_function_header_t;

/* Bytes of one auto-managed storage block, header included. */
enum { ffrt_auto_managed_function_storage_size = 64 + sizeof(ffrt_function_header_t) };

typedef enum {
    ffrt_dependence_data = 0,
} ffrt_dependence_type_t;

typedef struct {
    ffrt_dependence_type_t type;
    const void *ptr;
} ffrt_dependence_t;

typedef struct {
    uint32_t len;
    const ffrt_dependence_t *items;
} ffrt_deps_t;

/* Task attributes; the library passes none. */
typedef struct ffrt_task_attr_t ffrt_task_attr_t;

/* Storage for one task's function object, suitably aligned for any type;
 * null when it cannot be had. */
void *ffrt_alloc_auto_managed_function_storage_base(ffrt_function_kind_t kind);

/* Queues the task held in `f` (storage from the function above). Either
 * dependency list may be null. */
void ffrt_submit_base(ffrt_function_header_t *f, const ffrt_deps_t *in_deps, const ffrt_deps_t *out_deps,
                      const ffrt_task_attr_t *attr);

/* Blocks until the tasks named above have finished. */
void ffrt_wait_deps(const ffrt_deps_t *deps);

#ifdef __cplusplus
}
#endif

#endif
