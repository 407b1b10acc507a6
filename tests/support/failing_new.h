// A test binary that links failing_new.cpp gets non-throwing allocations
// (`new (std::nothrow)`) that can be told to fail.
#ifndef ORVEX_TEST_FAILING_NEW_H
#define ORVEX_TEST_FAILING_NEW_H

#include <cstddef>

namespace orvex_test {

// The next `count` non-throwing allocations fail.
void FailNextAllocations(int count);
// Every non-throwing allocation of at least `size` bytes fails.
void FailAllocationsFrom(size_t size);
// Every non-throwing allocation of exactly `size` bytes fails (one object
// type among the others).
void FailAllocationsOfSize(size_t size);
// Back to allocations that succeed.
void StopFailingAllocations();

}  // namespace orvex_test

#endif
