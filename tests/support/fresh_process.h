// For tests that need the library's process-wide state as a new process has
// it (a session manager that was shut down stays so, a release thread once
// started serves the queue until then): the test's body runs in a child
// forked from the test process, so it also gets that state when the whole
// binary runs in one process. The test process itself must not have used
// the library.
#ifndef ORVEX_TEST_FRESH_PROCESS_H
#define ORVEX_TEST_FRESH_PROCESS_H

#include <functional>

namespace orvex_test {

// Runs `body` in a child that then exits normally (running the library's
// teardown), and fails the calling test unless the child passed and exited
// with status 0. The child's failures are printed as they happen.
void ExpectPassesInFreshProcess(const std::function<void()> &body);

}  // namespace orvex_test

#endif
