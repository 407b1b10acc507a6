/*
 * Exposes the library to the host as four noexcept functions that forward to the process-wide
 * singletons. Exceptions end here as a log line plus a return value. Only session creation and the
 * burst switch let the host see a failure.
 */
#include "orvex/host/orvex_interface.h"

#include "core/context_ai.h"
#include "core/frame_gate.h"
#include "core/session_mgr.h"
#include "frame/burst_cache.h"
#include "log/orvex_log.h"

// The singletons are created on first use here; creating one may fail like
// any allocation, which the catch-all blocks turn into the plain results.

int OrvexInit(OrvexInitInfo *info) noexcept
{
    VXC::Logger::SetLevel(static_cast<VXC::Logger::Level>(kLogLevelMask));
    try {
        ContextAI::GetInstance()->InitContext(info);
    } catch (...) {
        ORVEX_LOGE("init failed, the context is left unchanged.");
    }
    // Also reached when InitContext refuses the record, so ORVEX_OK does not prove that the
    // context changed.
    return ORVEX_OK;
}

Session *OrvexGetSession() noexcept
{
    try {
        return SessionMgr::GetInstance()->GetSession();
    } catch (...) {
        ORVEX_LOGE("create session failed.");
        return nullptr;
    }
}

int OrvexDestroy() noexcept
{
    try {
        SessionMgr::GetInstance()->Shutdown();
        // If a frame holds the gate, its thread does the teardown later, possibly after this call
        // has returned.
        orvex_frame::FrameGate::Instance().TearDownBurst();
    } catch (...) {
        ORVEX_LOGE("shutdown failed.");
    }
    return ORVEX_OK;
}

int OrvexSetBurstMode(int on) noexcept
{
    try {
        // Switched before the teardown request, so a frame running between the two steps already
        // sees the new mode.
        orvex_frame::BurstCache::Instance().SetEnabled(on != 0);
        if (on == 0) {
            orvex_frame::FrameGate::Instance().TearDownBurst();
        }
    } catch (...) {
        ORVEX_LOGE("burst mode switch failed.");
        return ORVEX_BURST_SWITCH_FAILED;
    }
    return ORVEX_OK;
}
