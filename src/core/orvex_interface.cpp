#include "orvex/orvex_interface.h"

#include "core/context_ai.h"
#include "core/session_mgr.h"
#include "orvex/logger.h"

int OrvexInit(OrvexInitInfo *info)
{
    VXC::Logger::SetLevel(static_cast<VXC::Logger::Level>(kLogLevelMask));
    ContextAI::GetInstance()->InitContext(info);
    return 0;
}

Session *OrvexGetSession()
{
    return SessionMgr::GetInstance()->GetSession();
}

int OrvexDestroy()
{
    SessionMgr::GetInstance()->Shutdown();
    return 0;
}
