// Floating conversions too long for the engine's frame format into an
// allocated buffer; this binary makes those allocations fail on demand.
#include <new>
#include <string>

#include "failing_new.h"
#include "printf_support.h"

namespace {

using printf_test::Engine;
using printf_test::Result;

class FailingAllocations {
public:
    FailingAllocations() { orvex_test::FailAllocationsFrom(0); }
    ~FailingAllocations() { orvex_test::StopFailingAllocations(); }
    FailingAllocations(const FailingAllocations &) = delete;
    FailingAllocations &operator=(const FailingAllocations &) = delete;
};

TEST(PrintfAllocation, FailureDropsOnlyThatConversion)
{
    const std::string wide = std::string(597, ' ') + "2.5";
    // Without failures the allocated buffer is used.
    ASSERT_EQ(Engine(1024, "a%600.1f|%d", 2.5, 7), (Result<char>{603, "a" + wide + "|7"}));
    ASSERT_EQ(Engine(1024, L"%Lg|", 1.5L), (Result<wchar_t>{4, L"1.5|"}));
    FailingAllocations failing;
    EXPECT_EQ(Engine(1024, "a%600.1f|%d", 2.5, 7), (Result<char>{3, "a|7"}));
    EXPECT_EQ(Engine(1024, "%Lg|%s", 1.5L, "next"), (Result<char>{5, "|next"}));
    EXPECT_EQ(Engine(1024, L"%Lg|%ls", 1.5L, L"next"), (Result<wchar_t>{5, L"|next"}));
    // Conversions that fit the frame need no allocation.
    EXPECT_EQ(Engine(1024, "%.2f", 2.5), (Result<char>{4, "2.50"}));
}

}  // namespace
