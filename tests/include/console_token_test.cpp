#include "console_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every token of a line, taken by both forms: cut in place and copied out.
TEST(ConsoleToken, BothFormsSplitTheSameWords)
{
    struct Case {
        const char* what;
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"empty line", "", {}},
        {"only separators", " -.\t\r\n", {}},
        {"command and number", "view 12", {"view", "12"}},
        {"every separator splits", " set-3.ff\tx\r\n", {"set", "3", "ff", "x"}},
        {"runs of separators", "a  --..b", {"a", "b"}},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        std::vector<std::string> cut;
        char* rest = line.data();
        while (char* token = cutConsoleToken(rest, kConsoleSeparators, &rest)) cut.emplace_back(token);
        EXPECT_EQ(cut, c.words) << c.what << " (cut)";

        std::vector<std::string> copied;
        const char* cursor = c.line;
        char token[16];
        while (copyConsoleToken(&cursor, kConsoleSeparators, token, sizeof token)) copied.emplace_back(token);
        EXPECT_EQ(copied, c.words) << c.what << " (copied)";
    }
}

TEST(ConsoleToken, CutLeavesTheRestAfterOneSeparatorAndCopyCutsToFit)
{
    // The arguments after a command word start right after the separator that ends it, so a
    // command set can split them with separators of its own.
    char line[] = "SAVECONTEXT-5 x";
    char* rest = nullptr;
    EXPECT_STREQ(cutConsoleToken(line, kConsoleSeparators, &rest), "SAVECONTEXT");
    EXPECT_STREQ(rest, "5 x");
    char last[] = "HELP";
    EXPECT_STREQ(cutConsoleToken(last, kConsoleSeparators, &rest), "HELP");
    EXPECT_STREQ(rest, "");
    EXPECT_EQ(cutConsoleToken(nullptr, kConsoleSeparators, &rest), nullptr);

    const char* cursor = "abcdefgh next";
    char token[4];
    ASSERT_TRUE(copyConsoleToken(&cursor, kConsoleSeparators, token, sizeof token));
    EXPECT_STREQ(token, "abc");
    EXPECT_STREQ(cursor, " next") << "the cursor passes the whole token";
}

}  // namespace
