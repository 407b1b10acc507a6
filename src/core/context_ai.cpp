#include "core/context_ai.h"

#include "core/frame_gate.h"
#include "core/session_mgr.h"
#include "log/orvex_log.h"

ContextAI *ContextAI::GetInstance()
{
    static ContextAI instance;
    return &instance;
}

// The logger state is made first so that it outlives the context, whose
// destructor still logs at exit.
ContextAI::ContextAI()
{
    VXC::Logger::SetLevel(static_cast<VXC::Logger::Level>(kLogLevelMask));
}

ContextAI::~ContextAI()
{
    ORVEX_LOGI("ContextAI destoryed");
}

ContextAI *ContextAI::GetContext()
{
    return this;
}

void ContextAI::InitContext(OrvexInitInfo *info)
{
    // The host contract excludes both; refusing keeps the previous state
    // instead of dereferencing null.
    if (info == nullptr || info->mem_allocator == nullptr) {
        ORVEX_LOGE("invalid init info %p, the context is left unchanged.", static_cast<void *>(info));
        return;
    }
    // Every driver allocation would call through a null member: a record
    // without either is refused like a missing one, before anything uses it.
    if (info->mem_allocator->driver_mem_malloc == nullptr || info->mem_allocator->driver_mem_free == nullptr) {
        ORVEX_LOGE("allocator record %p has no driver_mem_malloc or no driver_mem_free, the context is left unchanged.",
                   static_cast<void *>(info->mem_allocator));
        return;
    }
    std::shared_ptr<nxa_algo_mem_allocator_t> copy;
    try {
        copy = std::make_shared<nxa_algo_mem_allocator_t>();
    } catch (const std::exception &e) {
        ORVEX_LOGE("copy of the allocator record failed: %s, the context is left unchanged.", e.what());
        return;
    }
    *copy = *info->mem_allocator;
    raw2x.store(info->raw2x);
    std::atomic_store(&allocator, std::move(copy));
    // Burst mode keeps nothing made with the record or object replaced.
    orvex_frame::FrameGate::Instance().CheckBurstContext();
    SessionMgr::GetInstance()->Loop();
}
