// strtok_s and wcstok_s against the C library's strtok_r / wcstok on the
// same inputs, plus the context rules of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "orvex/util/nxguardc.h"

namespace {

// Checks the tokenisers in two ways. Tokens drives any function of the strtok_r shape through a
// whole string and collects the results, so the bounded routine and the C library's can be
// compared as lists over one table of texts. The remaining tests call the bounded routines
// directly to fix where the context pointer ends up and what null arguments do.
struct TokCase {
    const char *text;
    const char *delims;
};

// Covers leading, doubled and trailing delimiters, text that is empty or all delimiters, sets of
// several delimiters, and an empty set, which leaves "abc" whole.
const TokCase kTokCases[] = {
    {",,one,,two", ","}, {"one", ","}, {"", ","}, {",,,", ","}, {" a\tb  c ", " \t"}, {"a;b,c;;", ";,"}, {"abc", ""},
};

template <typename C>
using TokFn = C *(*)(C *, const C *, C **);

// Gives the library function the exact pointer type TokFn<wchar_t> asks for.
wchar_t *LibcWcstok(wchar_t *t, const wchar_t *d, wchar_t **c)
{
    return std::wcstok(t, d, c);
}

// Every token of text, taken with `tok` (ours or the C library's).
template <typename C>
std::vector<std::basic_string<C>> Tokens(TokFn<C> tok, std::basic_string<C> text, const C *delims)
{
    std::vector<std::basic_string<C>> out;
    C *context = nullptr;
    // Only the first call passes the text. Later ones pass null and continue from context.
    for (C *t = tok(&text[0], delims, &context); t != nullptr; t = tok(nullptr, delims, &context)) {
        out.emplace_back(t);
    }
    return out;
}

TEST(BoundedTokenise, NarrowAndWideMatchTheCLibrary)
{
    for (const TokCase &c : kTokCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tokens<char>(strtok_s, c.text, c.delims), Tokens<char>(strtok_r, c.text, c.delims));
        const std::wstring wtext(c.text, c.text + std::strlen(c.text));
        const std::wstring wdelims(c.delims, c.delims + std::strlen(c.delims));
        EXPECT_EQ(Tokens<wchar_t>(wcstok_s, wtext, wdelims.c_str()),
                  Tokens<wchar_t>(LibcWcstok, wtext, wdelims.c_str()));
    }
}
// Two leading delimiters, two tokens separated by two: the tokens, then
// null, with the context resting on the terminator.
TEST(BoundedTokenise, ContextEndsOnTheTerminator)
{
    char text[] = "::ab::cd";
    char *context = nullptr;
    EXPECT_STREQ(strtok_s(text, ":", &context), "ab");
    // The delimiter at index 4 became the terminator of "ab", so the context rests on the one
    // after it.
    EXPECT_EQ(context, text + 5);
    EXPECT_STREQ(strtok_s(nullptr, ":", &context), "cd");
    EXPECT_EQ(context, text + 8);
    EXPECT_EQ(strtok_s(nullptr, ":", &context), nullptr);
    EXPECT_EQ(context, text + 8);

    wchar_t wtext[] = L"::ab::cd";
    wchar_t *wcontext = nullptr;
    EXPECT_STREQ(wcstok_s(wtext, L":", &wcontext), L"ab");
    EXPECT_STREQ(wcstok_s(nullptr, L":", &wcontext), L"cd");
    EXPECT_EQ(wcstok_s(nullptr, L":", &wcontext), nullptr);
    EXPECT_EQ(wcontext, wtext + 8);
}

TEST(BoundedTokenise, NullArgumentsChangeNothing)
{
    char text[] = "a,b";
    // A value that is neither null nor the start of the text, so any change to it would show.
    char *context = text + 1;
    EXPECT_EQ(strtok_s(text, nullptr, &context), nullptr);
    EXPECT_EQ(strtok_s(text, ",", nullptr), nullptr);
    EXPECT_EQ(context, text + 1);
    EXPECT_STREQ(text, "a,b");
    // With neither a text nor a saved position there is nothing to continue from, and the result
    // is null.
    char *empty = nullptr;
    EXPECT_EQ(strtok_s(nullptr, ",", &empty), nullptr);
    EXPECT_EQ(empty, nullptr);

    wchar_t *wempty = nullptr;
    EXPECT_EQ(wcstok_s(nullptr, L",", &wempty), nullptr);
    EXPECT_EQ(wcstok_s(nullptr, nullptr, &wempty), nullptr);
}

}  // namespace
