/*
 * Tracks live messages in one atomic counter, raised by construction and lowered by destruction.
 */
#include "orvex_proto/meta_session.h"

#include <atomic>

namespace orvex {

namespace {
std::atomic<long> g_live{0};
}  // namespace

// Delegates, so the count rises once, not twice.
MetaSession::MetaSession() : MetaSession(nullptr) {}

MetaSession::MetaSession(Arena *arena) : arena(arena)
{
    g_live.fetch_add(1);
}

MetaSession::~MetaSession()
{
    g_live.fetch_sub(1);
}

long MetaSession::LiveCount()
{
    return g_live.load();
}

}  // namespace orvex
