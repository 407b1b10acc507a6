// Logger calls that come after the logger's state was destroyed at exit
// (from another static's destructor or an exit handler) are dropped. Alone
// in its binary: the child must create the state after its exit handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hilog/hilog_capture.h"
#include "orvex/util/logger.h"

using VXC::Logger;

namespace {

// Set by the stand-in's sink if anything reaches the system log.
bool g_lateMessageLogged = false;

void LateSink(void *, int, int, unsigned int, const char *, const char *)
{
    g_lateMessageLogged = true;
}

// Runs after the logger state was destroyed (it was registered before the
// state existed): every logger call must be a harmless no-op by then.
void LogAfterTheLoggerIsGone()
{
    HilogCaptureSetSink(&LateSink, nullptr);
    Logger::E("T", "late %d", 1);
    Logger::W(std::string("T"), std::string("late"));
    Logger::InitConsoleTiming();
    Logger::Release();
    Logger::SetLevel(Logger::kError);
    std::_Exit(g_lateMessageLogged ? 1 : 7);
}

TEST(LoggerAtExit, MessagesAfterTheStateIsDestroyedAreDropped)
{
    EXPECT_EXIT(
        {
            std::atexit(&LogAfterTheLoggerIsGone);
            Logger::E("T", "creates the state");
            std::exit(0);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
