// scanf_s, wscanf_s and fscanf_s(stdin, ...) read standard input one
// character at a time with push-back; each test points stdin at a real
// temporary file with freopen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "orvex/util/nxguardc.h"
#include "stdin_file.h"

namespace {

using Stdin = orvex_test::StdinFile;

TEST_F(Stdin, NarrowCallsShareTheStreamWithStdio)
{
    Feed("1920,1080 profile-name 0x1f\nnext line\n");
    int w = 0;
    int h = 0;
    char name[16] = "";
    unsigned flags = 0;
    ASSERT_EQ(scanf_s("%d,%d %s %x", &w, &h, name, 16U, &flags), 4);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_STREQ(name, "profile-name");
    EXPECT_EQ(flags, 0x1fU);
    EXPECT_EQ(std::ftell(stdin), 27);
    // the line end was pushed back and is still there for gets_s
    char line[16] = "z";
    ASSERT_NE(gets_s(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "");
    char word[8] = "";
    ASSERT_EQ(fscanf_s(stdin, "%s", word, 8U), 1);
    EXPECT_STREQ(word, "next");
    EXPECT_EQ(std::fgetc(stdin), ' ');
    EXPECT_EQ(scanf_s("%s %s", word, 8U, word, 8U), 1);
    EXPECT_EQ(scanf_s("%s", word, 8U), -1);
}

TEST_F(Stdin, WideCalls)
{
    Feed("42 wide");
    int v = 0;
    wchar_t word[8] = L"";
    ASSERT_EQ(wscanf_s(L"%d %s", &v, word, 8U), 2);
    EXPECT_EQ(v, 42);
    EXPECT_STREQ(word, L"wide");
    EXPECT_EQ(fwscanf_s(stdin, L"%d", &v), -1);
}

}  // namespace
