// The process-wide context: the host's raw2x object and the library's copy
// of the host's allocator record.
#ifndef ORVEX_CONTEXT_AI_H
#define ORVEX_CONTEXT_AI_H

#include <atomic>
#include <memory>

#include "orvex/host/nxa_mem_allocator.h"
#include "orvex/host/orvex_interface.h"
#include "orvex/orvex_visibility.h"

// Debug, info, warning and error: the fixed log level mask.
constexpr int kLogLevelMask = 30;

class ORVEX_EXPORT ContextAI {
public:
    static ContextAI *GetInstance();

    void InitContext(OrvexInitInfo *info);
    ContextAI *GetContext();

    ContextAI(const ContextAI &) = delete;
    ContextAI &operator=(const ContextAI &) = delete;

    // OrvexInit may replace both while a release thread frees a destroyed
    // session's buffers: raw2x is atomic, and allocator is only stored and
    // loaded with the atomic shared-pointer operations (the two readers
    // below), so no reader sees a torn copy.
    std::shared_ptr<nxa_algo_mem_allocator_t> Allocator() const { return std::atomic_load(&allocator); }
    void *Raw2x() const { return raw2x.load(); }

    std::atomic<void *> raw2x{nullptr};                   // not owned, never dereferenced here
    std::shared_ptr<nxa_algo_mem_allocator_t> allocator;  // the library's own copy

private:
    ContextAI();
    ~ContextAI();
};

#endif
