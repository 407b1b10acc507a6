// File sources on real temporary files: byte order marks, the file
// position after each call, files read in several calls, fields across the
// engine's 1024-byte refills, and streams that cannot tell their position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

// A temporary file holding `bytes`, open for reading.
class TempFile {
public:
    explicit TempFile(const std::string &bytes)
    {
        stream = std::tmpfile();
        if (stream != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), stream);
            std::rewind(stream);
        }
    }
    ~TempFile()
    {
        if (stream != nullptr) {
            std::fclose(stream);
        }
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    FILE *get() const { return stream; }

private:
    FILE *stream;
};

std::string WideBytes(const std::wstring &w)
{
    return std::string(reinterpret_cast<const char *>(w.data()), w.size() * sizeof(wchar_t));
}

TEST(ScanFile, Utf8MarkIsSkippedAtTheStartOnly)
{
    TempFile f("\xEF\xBB\xBF"
               "42 rest \xEF\xBB\xBF");
    ASSERT_NE(f.get(), nullptr);
    int v = 0;
    ASSERT_EQ(fscanf_s(f.get(), "%d", &v), 1);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(std::ftell(f.get()), 5);
    char word[16] = "";
    ASSERT_EQ(fscanf_s(f.get(), "%s", word, 16U), 1);
    EXPECT_STREQ(word, "rest");
    // a mark past the start is ordinary input
    ASSERT_EQ(fscanf_s(f.get(), "%s", word, 16U), 1);
    EXPECT_STREQ(word, "\xEF\xBB\xBF");
}

TEST(ScanFile, MarkIsNotLookedForPastPositionZero)
{
    TempFile f("x\xEF\xBB\xBF"
               "5");
    ASSERT_NE(f.get(), nullptr);
    ASSERT_EQ(std::fgetc(f.get()), 'x');
    int v = -1;
    EXPECT_EQ(fscanf_s(f.get(), "%d", &v), 0);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(std::ftell(f.get()), 1);
    EXPECT_EQ(std::fgetc(f.get()), 0xEF);
}

// The stream is left just after the last character consumed, so stdio and
// further calls continue from there.
TEST(ScanFile, PositionAfterEachCall)
{
    TempFile f("12 34,word  next\nline");
    ASSERT_NE(f.get(), nullptr);
    int a = 0;
    int b = 0;
    ASSERT_EQ(fscanf_s(f.get(), "%d", &a), 1);
    EXPECT_EQ(std::ftell(f.get()), 2);
    ASSERT_EQ(fscanf_s(f.get(), "%d,", &b), 1);
    EXPECT_EQ(std::ftell(f.get()), 6);
    char word[8] = "";
    ASSERT_EQ(fscanf_s(f.get(), "%s", word, 8U), 1);
    EXPECT_STREQ(word, "word");
    EXPECT_EQ(std::fgetc(f.get()), ' ');
    char line[16] = "";
    ASSERT_EQ(fscanf_s(f.get(), " %[^\n]", line, 16U), 1);
    EXPECT_STREQ(line, "next");
    EXPECT_EQ(std::fgetc(f.get()), '\n');
    ASSERT_EQ(fscanf_s(f.get(), "%s", word, 8U), 1);
    EXPECT_STREQ(word, "line");
    EXPECT_EQ(fscanf_s(f.get(), "%s", word, 8U), -1);
    EXPECT_TRUE(std::feof(f.get()));
}

// Numbers spread over several refills, read one call at a time and in one
// call with many fields; a number straddling offset 1024; a token longer
// than the buffer.
TEST(ScanFile, FieldsAcrossRefills)
{
    std::string text;
    for (int i = 0; i < 900; ++i) {
        text += std::to_string(i * 7) + (i % 5 == 4 ? "\n" : " ");
    }
    TempFile f(text);
    ASSERT_NE(f.get(), nullptr);
    for (int i = 0; i < 900; ++i) {
        int v = -1;
        ASSERT_EQ(fscanf_s(f.get(), "%d", &v), 1) << i;
        ASSERT_EQ(v, i * 7);
    }
    EXPECT_EQ(fscanf_s(f.get(), "%d", &text), -1);

    const std::string straddle = std::string(1020, ' ') + "123456789 tail";
    TempFile g(straddle);
    ASSERT_NE(g.get(), nullptr);
    int v = 0;
    ASSERT_EQ(fscanf_s(g.get(), "%d", &v), 1);
    EXPECT_EQ(v, 123456789);
    EXPECT_EQ(std::ftell(g.get()), 1029);

    const std::string token(3000, 'q');
    TempFile h(token + " 77");
    ASSERT_NE(h.get(), nullptr);
    std::vector<char> buf(4096, 'G');
    int after = 0;
    ASSERT_EQ(fscanf_s(h.get(), "%s %d", buf.data(), 4096U, &after), 2);
    EXPECT_EQ(std::string(buf.data()), token);
    EXPECT_EQ(after, 77);
}

TEST(ScanFile, ManyFieldsInOneCallAcrossRefills)
{
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += std::to_string(1000 + i) + " ";
    }
    TempFile f(text + "end");
    ASSERT_NE(f.get(), nullptr);
    // 400 fields of 5 bytes: 2000 bytes, two refills and part of a third
    std::string format;
    for (int i = 0; i < 400; ++i) {
        format += "%*d";
    }
    format += "%n";
    int n = 0;
    EXPECT_EQ(fscanf_s(f.get(), format.c_str(), &n), 0);
    EXPECT_EQ(n, 2000);
    EXPECT_EQ(std::ftell(f.get()), 2000);
}

TEST(ScanFile, WideMarkAndPosition)
{
    TempFile f(WideBytes(std::wstring(1, wchar_t(0xFEFF)) + L"12 34 word"));
    ASSERT_NE(f.get(), nullptr);
    int v = 0;
    ASSERT_EQ(fwscanf_s(f.get(), L"%d", &v), 1);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(std::ftell(f.get()), 3 * 4);
    ASSERT_EQ(fwscanf_s(f.get(), L"%d", &v), 1);
    EXPECT_EQ(v, 34);
    EXPECT_EQ(std::ftell(f.get()), 6 * 4);
    wchar_t word[8] = L"";
    ASSERT_EQ(fwscanf_s(f.get(), L"%s", word, 8U), 1);
    EXPECT_STREQ(word, L"word");

    TempFile swapped(WideBytes(std::wstring(1, wchar_t(0xFFFE)) + L"7"));
    ASSERT_NE(swapped.get(), nullptr);
    ASSERT_EQ(fwscanf_s(swapped.get(), L"%d", &v), 1);
    EXPECT_EQ(v, 7);
}

TEST(ScanFile, WideFieldAcrossRefills)
{
    // 256 wide characters per refill
    TempFile f(WideBytes(std::wstring(250, L' ') + L"12345678 z"));
    ASSERT_NE(f.get(), nullptr);
    int v = 0;
    ASSERT_EQ(fwscanf_s(f.get(), L"%d", &v), 1);
    EXPECT_EQ(v, 12345678);
    EXPECT_EQ(std::ftell(f.get()), (250 + 8) * 4);
}

// A pipe cannot tell its position: it is read one character at a time,
// and the character after the last field stays in the stream.
TEST(ScanFile, UnseekableStreamIsReadCharacterByCharacter)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "5 6;rest";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    FILE *in = fdopen(fds[0], "r");
    ASSERT_NE(in, nullptr);
    int a = 0;
    int b = 0;
    EXPECT_EQ(fscanf_s(in, "%d %d", &a, &b), 2);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(std::fgetc(in), ';');
    char rest[8] = "";
    EXPECT_EQ(fscanf_s(in, "%s", rest, 8U), 1);
    EXPECT_STREQ(rest, "rest");
    std::fclose(in);
}

}  // namespace
