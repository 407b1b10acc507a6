// White-box access to the logger's process-wide state, for tests linked
// against the library's static archive.
#ifndef ORVEX_TEST_LOGGER_STATE_H
#define ORVEX_TEST_LOGGER_STATE_H

#include <gtest/gtest.h>

#include <mutex>

#include "log/logger_impl.h"
#include "log/singleton.h"

namespace orvex_test {

inline VXC::Logger::LoggerImpl &LoggerState()
{
    return VXC::Singleton<VXC::Logger::LoggerImpl>::Get();
}

inline int32_t LoggerCount()
{
    std::lock_guard<std::mutex> lock(LoggerState().mutex);
    return LoggerState().initCount;
}

inline VXC::ILogPrinter *LoggerPrinter()
{
    std::lock_guard<std::mutex> lock(LoggerState().mutex);
    return LoggerState().printer.get();
}

template <typename P>
bool LoggerPrinterIs()
{
    return dynamic_cast<P *>(LoggerPrinter()) != nullptr;
}

// Each test starts with no printer and a zero count, as a fresh process does.
class FreshLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        std::lock_guard<std::mutex> lock(LoggerState().mutex);
        LoggerState().printer.reset();
        LoggerState().initCount = 0;
    }
};

}  // namespace orvex_test

#endif
