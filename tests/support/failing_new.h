// A test binary that links failing_new.cpp gets allocations that can be
// told to fail: the non-throwing ones (`new (std::nothrow)`) alone, or the
// n-th allocation of any form (the throwing forms then throw
// std::bad_alloc, the non-throwing ones return null).
#ifndef ORVEX_TEST_FAILING_NEW_H
#define ORVEX_TEST_FAILING_NEW_H

#include <cstddef>

namespace orvex_test {

// The next `count` non-throwing allocations fail.
void FailNextAllocations(int count);
// Every non-throwing allocation of at least `size` bytes fails.
void FailAllocationsFrom(size_t size);
// The n-th non-throwing allocation from now on (1: the next one) fails.
void FailNthNothrowAllocation(int n);
// Non-throwing allocations made since the last FailNthNothrowAllocation.
int NothrowAllocationsSinceArmed();
// The n-th allocation from now on (1: the next one) fails, of any form.
void FailNthAllocation(int n);
// Allocations of any form made since the last FailNthAllocation.
int AllocationsSinceArmed();
// Back to allocations that succeed.
void StopFailingAllocations();

}  // namespace orvex_test

#endif
