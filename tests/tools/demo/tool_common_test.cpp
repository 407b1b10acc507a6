// What the two tools share: the command-line reader against a table of
// options, the number parsers, and the file writers (a PNG read back with
// libpng).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"
#include "numbers.h"
#include "output_file.h"
#include "temp_dir.h"

namespace {

using orvex_tools::CommandFault;

// Two options cover the shapes the table allows: --alpha takes a value and has a short name,
// --beta takes none and has an empty short name. Read spells an option's place in this table after
// the "#", so alpha must stay at 0 and beta at 1 for the expected strings below to hold.
const std::vector<orvex_tools::OptionSpec> kSpecs = {{"-a", "--alpha", true}, {"", "--beta", false}};

// Reads the words and spells what came out: "alpha=V#I" for an option (by
// its long name and place in the table), "[W]" for an operand; *message is
// the fault's, worded with both the word as given and the option as named.
std::string Read(std::vector<const char *> words, bool operands, CommandFault *fault, std::string *message)
{
    // Takes the place of argv[0], which the reader skips: no expected reading contains "tool". It
    // has to go in before words.data() is taken, since the insert may move the array.
    words.insert(words.begin(), "tool");
    orvex_tools::CommandLine line(static_cast<int>(words.size()), words.data(), kSpecs, operands);
    orvex_tools::CommandWord word;
    std::string out;
    // Next returns false both at the end of the words and at a fault, so only Fault() tells the
    // two apart.
    while (line.Next(&word)) {
        out += out.empty() ? "" : " ";
        // A null spec marks an operand. The + 2 drops the leading "--", so each option in the
        // table needs a long name.
        out += word.spec == nullptr
                   ? "[" + word.value + "]"
                   : std::string(word.spec->longName + 2) + "=" + word.value + "#" + std::to_string(word.index);
    }
    *fault = line.Fault();
    *message = line.FaultText(word, {"unknown %n|%w", "needs %n|%w", "no value %n|%w"});
    // Asked last because Next may write to word, and FaultText above still needs the word that the
    // failing call left there.
    EXPECT_FALSE(line.Next(&word)) << "a word after the end or a fault";
    return out;
}

// The cases fix how a word is split. Only a long option splits at "=", and only at the first one:
// "--alpha=a=b%n" gives the value "a=b%n", while "-a=1" is unknown as a whole. An option that
// needs a value takes the next word even if it looks like an option, so "-a --beta" reads as
// alpha=--beta. A "%w" inside a word is not expanded again in the message.
TEST(ToolCommandLine, WordsAgainstTheTable)
{
    const struct {
        std::vector<const char *> words;
        // Whether words that are not options are accepted. With false, the "x" after --beta is an
        // unknown option; with true it is an operand, as is the empty word, but a lone "-" is
        // still refused.
        bool operands;
        // Holds what was read before a fault too: "--beta -a" gives "beta=#1" and then fails on
        // -a.
        const char *read;
        CommandFault fault;
        const char *message;
    } cases[] = {
        {{"-a", "1", "--alpha=2", "--beta", "x", ""},
         true,
         "alpha=1#0 alpha=2#0 beta=#1 [x] []",
         CommandFault::kNone,
         ""},
        {{"--alpha=", "-a", "--beta"}, true, "alpha=#0 alpha=--beta#0", CommandFault::kNone, ""},
        {{"--alpha=a=b%n"}, false, "alpha=a=b%n#0", CommandFault::kNone, ""},
        {{"--beta", "x"}, false, "beta=#1", CommandFault::kUnknownOption, "unknown x|x"},
        {{"--gamma=1", "--beta"}, true, "", CommandFault::kUnknownOption, "unknown --gamma|--gamma=1"},
        {{"-a=1"}, true, "", CommandFault::kUnknownOption, "unknown -a=1|-a=1"},
        {{"-"}, true, "", CommandFault::kUnknownOption, "unknown -|-"},
        {{"--beta", "-a"}, true, "beta=#1", CommandFault::kNeedsValue, "needs -a|-a"},
        {{"--beta=1%w"}, true, "", CommandFault::kTakesNoValue, "no value --beta|--beta=1%w"},
    };
    for (const auto &c : cases) {
        CommandFault fault = CommandFault::kNone;
        std::string message;
        // Read fills fault and message, so this check must come before the two that look at them.
        EXPECT_EQ(Read(c.words, c.operands, &fault, &message), c.read) << c.read;
        EXPECT_EQ(fault, c.fault) << c.read;
        EXPECT_EQ(message, c.message) << c.read;
    }
}

class ToolOutputFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.Made()); }
    orvex_test::TempDir tmp;
    // Initialised from tmp, so it must stay declared after it: members are initialised in order of
    // declaration.
    const std::string dir = tmp.Path();
};

TEST_F(ToolOutputFile, PngDecodesToTheImageWritten)
{
    // Every pixel different, so a swapped channel, row or column shows.
    const int width = 5;
    const int height = 3;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The blue value alone tells all pixels apart, since x stays below 7: it runs from 255
            // at (0, 0) down to 255 - 4 - 14 = 237 at (4, 2). No value leaves the range of a byte.
            rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 50), static_cast<uint8_t>(y * 100),
                                   static_cast<uint8_t>(255 - x - 7 * y)});
        }
    }
    const std::string path = dir + "/image.png";
    std::string error;
    ASSERT_TRUE(orvex_tools::WritePng(path, rgb.data(), width, height, &error)) << error;

    // libpng wants the structure zeroed and its version set before the read begins.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&png, path.c_str()), 0) << png.message;
    EXPECT_EQ(png.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(height));
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 5 * 3 * 3 = 45 bytes here.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(png));
    ASSERT_NE(png_image_finish_read(&png, nullptr, decoded.data(), 0, nullptr), 0) << png.message;
    EXPECT_EQ(decoded, rgb);
}

TEST_F(ToolOutputFile, BytesAsTheyAreAndFailuresNamed)
{
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "a".
    const std::string bytes("a\0b\nc", 5);
    std::string error;
    ASSERT_TRUE(orvex_tools::WriteFile(dir + "/bytes", bytes.data(), bytes.size(), &error)) << error;
    std::ifstream in(dir + "/bytes", std::ios::binary);
    // Stream buffer iterators skip no white space, so the newline is compared too.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);

    const uint8_t pixel[3] = {1, 2, 3};
    const std::string missing = dir + "/no/such/dir/x";
    EXPECT_FALSE(orvex_tools::WriteFile(missing, bytes.data(), bytes.size(), &error));
    EXPECT_EQ(error, "cannot write " + missing + ": No such file or directory");
    EXPECT_FALSE(orvex_tools::WritePng(missing + ".png", pixel, 1, 1, &error));
    EXPECT_EQ(error, "cannot write " + missing + ".png: No such file or directory");
    // Not even root may create files there.
    EXPECT_FALSE(orvex_tools::WritePng("/proc/orvex_tool.png", pixel, 1, 1, &error));
    // Only the start is compared, as the reason the system gives for refusing may differ.
    EXPECT_EQ(error.rfind("cannot write /proc/orvex_tool.png: ", 0), 0u) << error;
}

// A number is the whole text: nothing before it (white space of any kind
// included, which strto* would skip), nothing after it, in range.
TEST(ToolNumbers, OnlyTheWholeTextInRangeIsANumber)
{
    const struct {
        const char *text;
        // Which of the three parsers accept the text. A sign, even "+", rules out the unsigned
        // one; "0x10" is a number only to the real one, and "inf" to none.
        bool unsignedOk, signedOk, realOk;
    } cases[] = {
        {"5", true, true, true},        {"-7", false, true, true},    {"+5", false, true, true},
        {"2.5", false, false, true},    {"", false, false, false},    {" 5", false, false, false},
        {"\t5", false, false, false},   {"\n5", false, false, false}, {"\r-7", false, false, false},
        {"\v2.5", false, false, false}, {"\f5", false, false, false}, {"5 ", false, false, false},
        {"\n-5", false, false, false},  {"0x10", false, false, true}, {"inf", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        uint64_t u = 0;
        int64_t i = 0;
        double r = 0;
        // The widest limits are passed here and to ParseSigned, so only the spelling decides; the
        // limit itself is tried after the loop.
        EXPECT_EQ(orvex_tools::ParseUnsigned(c.text, UINT64_MAX, &u), c.unsignedOk);
        EXPECT_EQ(orvex_tools::ParseSigned(c.text, INT64_MIN, INT64_MAX, &i), c.signedOk);
        EXPECT_EQ(orvex_tools::ParseReal(c.text, &r), c.realOk);
    }
    uint64_t u = 0;
    // The maximum is inclusive: with a limit of 10, "11" fails and "10" passes.
    EXPECT_FALSE(orvex_tools::ParseUnsigned("11", 10, &u)) << "past the maximum";
    EXPECT_TRUE(orvex_tools::ParseUnsigned("10", 10, &u));
    EXPECT_EQ(u, 10u);
}

}  // namespace
