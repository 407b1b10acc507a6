// gets_s reads standard input; each test points stdin at a real temporary
// file with freopen.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "orvex/util/nxguardc.h"
#include "stdin_file.h"

namespace {

using orvex_test::StdinFile;

struct Piece {
    size_t size;
    const char *want;  // nullptr: gets_s returns null
};

// A guarded buffer: gets_s may write at most `size` bytes.
std::vector<char> CallGuarded(size_t size, const char **result)
{
    // Eight 'G' bytes stand on each side of buf, which is why the frame is size + 16 long; a write
    // before buf or past its capacity changes one of them.
    std::vector<char> frame(size + 16, 'G');
    char *buf = frame.data() + 8;
    *result = gets_s(buf, size);
    EXPECT_TRUE(*result == nullptr || *result == buf);
    return frame;
}

TEST_F(StdinFile, LinesArriveWithoutTheirLineEnds)
{
    Feed("ab\r\ncdefghij\n\nlast\r\r");
    // The size counts the terminator, so 5 splits the second line into "cdef" and "ghij"; the next
    // call finds only that line's end and gives "", and the one after it reads the empty line.
    // "last" loses both carriage returns though no newline follows.
    const Piece pieces[] = {{16, "ab"}, {5, "cdef"}, {5, "ghij"}, {5, ""}, {8, ""}, {8, "last"}, {8, nullptr}};
    for (const Piece &p : pieces) {
        const char *got = nullptr;
        const std::vector<char> frame = CallGuarded(p.size, &got);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(frame[i], 'G');
            EXPECT_EQ(frame[frame.size() - 1 - i], 'G');
        }
        if (p.want == nullptr) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, p.want);
        }
    }
}

TEST_F(StdinFile, InvalidBufferOrSizeReadsNothing)
{
    Feed("kept\n");
    char buf[8] = "zzzzzzz";
    EXPECT_EQ(gets_s(nullptr, 8), nullptr);
    EXPECT_EQ(gets_s(buf, 0), nullptr);
    EXPECT_EQ(gets_s(buf, MEM_MAX_LEN + 1), nullptr);
    EXPECT_STREQ(buf, "zzzzzzz");
    // The line arrives whole, so the three refused calls took nothing from standard input.
    EXPECT_STREQ(gets_s(buf, sizeof buf), "kept");
}

}  // namespace
