/*
 * Forks, runs the body in the child and turns the child's gtest result into an exit status that
 * the parent waits for and checks.
 */
#include "fresh_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace orvex_test {

void ExpectPassesInFreshProcess(const std::function<void()> &body)
{
    // Whatever is still buffered would otherwise be printed by both.
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1) << "fork failed";
    if (pid == 0) {
        body();
        // exit runs static destructors and keeps the child from returning into the parent's
        // remaining tests.
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int exitStatus = WEXITSTATUS(status);
    EXPECT_EQ(exitStatus, 0) << "the child failed (its failures are printed above)";
}

}  // namespace orvex_test
