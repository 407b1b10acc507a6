// Test fixture: points standard input at a real temporary file holding the
// bytes a test feeds, with freopen (which also resets its orientation).
#ifndef ORVEX_TEST_STDIN_FILE_H
#define ORVEX_TEST_STDIN_FILE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace orvex_test {

class StdinFile : public ::testing::Test {
protected:
    void Feed(const std::string &bytes)
    {
        char path[] = "/tmp/orvex_stdin_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        filePath = path;
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        ASSERT_NE(std::freopen(filePath.c_str(), "r", stdin), nullptr);
    }
    void TearDown() override
    {
        if (!filePath.empty()) {
            std::remove(filePath.c_str());
        }
    }

private:
    std::string filePath;
};

}  // namespace orvex_test

#endif
