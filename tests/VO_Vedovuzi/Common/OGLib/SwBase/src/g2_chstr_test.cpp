/*
 * Runs the g2c_ string functions on small buffers and checks the text, the returned pointer and
 * the report raised for bad arguments. The main test is a table: each row's lambda writes into a
 * fresh buffer, and a recorder made for that row catches its reports, so no row sees another's.
 * The other two tests cover what the table cannot show, namely the bytes behind the text and calls
 * whose destination is also a source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "exec_fixture.h"
#include "g2_chstr.h"

namespace {

// The lengths straddle the 41-character limit: 30 + 20 is 50, so a concatenation keeps all of the
// first string and 11 characters of the second.
const std::string k30(30, 'a');
const std::string k20(20, 'b');
const std::string k41(41, 'c');
const std::string k50(50, 'd');

struct ChstrCase {
    const char* name;
    std::function<char*(char* dst)> run;   // dst: a 64-byte buffer filled with 'X'
    std::string expected;
    const char* code;                      // report code, or nullptr for none
};

TEST(G2Chstr, OperatorsAndTheirOutOfRangeCases)
{
    // Positions count from 1. Position 4 with length 3 ends at 6, the last character of ABCDEF,
    // and is accepted; position 2 with length 5 also ends at 6 but ABC has only 3, so the result
    // is empty with F081. Cutting at 41 is silent, whereas cutting at a caller's max is reported
    // and still yields the cut text, except in g2c_substring_vstr, which returns an empty text.
    const ChstrCase cases[] = {
        {"concat cuts to 41", [](char* d) { return g2c_concat(k30.c_str(), k20.c_str(), d); }, k30 + k20.substr(0, 11), nullptr},
        {"concat of a too long first string", [](char* d) { return g2c_concat((k41 + "zz").c_str(), "b", d); }, k41, nullptr},
        {"substring inside", [](char* d) { return g2c_substring("ABCDEF", 2, 3, d); }, "BCD", nullptr},
        {"substring to the end", [](char* d) { return g2c_substring("ABCDEF", 4, 3, d); }, "DEF", nullptr},
        {"substring past the end", [](char* d) { return g2c_substring("ABC", 2, 5, d); }, "", "F081"},
        {"substring from position 0", [](char* d) { return g2c_substring("ABC", 0, 1, d); }, "", "F081"},
        {"substring of negative length", [](char* d) { return g2c_substring("ABC", 1, -1, d); }, "", "F081"},
        {"substring of length 0", [](char* d) { return g2c_substring("ABCDEF", 3, 0, d); }, "", nullptr},
        {"substring of length 42 or more takes at most 41", [](char* d) { return g2c_substring(k50.c_str(), 1, 45, d); }, k50.substr(0, 41), nullptr},
        {"copy within bounds", [](char* d) { return g2c_copy_vstr(d, 8, "HELLO"); }, "HELLO", nullptr},
        {"copy cut at max", [](char* d) { return g2c_copy_vstr(d, 3, "HELLO"); }, "HEL", "F088"},
        {"append within bounds", [](char* d) { return g2c_append_vstr("AB", "CD", 8, d); }, "ABCD", nullptr},
        {"append cut at max", [](char* d) { return g2c_append_vstr("ABC", "DEF", 4, d); }, "ABCD", "F085"},
        {"append of a too long first string", [](char* d) { return g2c_append_vstr("ABCDEF", "G", 4, d); }, "ABCD", "F085"},
        {"substring vstr", [](char* d) { return g2c_substring_vstr("ABCDEF", 2, 3, 5, d); }, "BCD", nullptr},
        {"substring vstr longer than max", [](char* d) { return g2c_substring_vstr("ABCDEF", 1, 6, 5, d); }, "", "F087"},
        {"substring vstr past the end", [](char* d) { return g2c_substring_vstr("ABC", 2, 3, 5, d); }, "", "F081"},
        {"modify position 1", [](char* d) { return g2c_modify_vstr("ABC", 1, 'x', 8, d); }, "xBC", nullptr},
        {"modify the last position", [](char* d) { return g2c_modify_vstr("ABC", 3, 'x', 8, d); }, "ABx", nullptr},
        {"modify position 0 changes nothing", [](char* d) { return g2c_modify_vstr("ABC", 0, 'x', 8, d); }, "ABC", nullptr},
        {"modify past the text changes nothing", [](char* d) { return g2c_modify_vstr("ABC", 4, 'x', 8, d); }, "ABC", nullptr},
        {"modify of a too long text", [](char* d) { return g2c_modify_vstr("ABCDEF", 2, 'x', 3, d); }, "AxC", "F086"},
    };
    for (const ChstrCase& c : cases) {
        ReportRecorder reports;
        char buffer[64];
        // A result without its terminator would run on into the 'X' bytes and fail the comparison.
        std::memset(buffer, 'X', sizeof buffer);
        char* result = c.run(buffer);
        EXPECT_EQ(result, buffer) << c.name;
        EXPECT_EQ(std::string(buffer), c.expected) << c.name;
        if (c.code) {
            EXPECT_EQ(reports.countCode(c.code), 1u) << c.name;
            // Together with the count above, this demands the expected code once and no other
            // report beside it.
            EXPECT_EQ(reports.all().size(), 1u) << c.name;
        } else {
            EXPECT_TRUE(reports.all().empty()) << c.name;
        }
    }
}

TEST(G2Chstr, BoundedResultsAreNulFilledToMax)
{
    // Eight characters of max plus the terminator.
    char d[9];
    std::memset(d, 'X', sizeof d);
    g2c_substring_vstr("ABCDEF", 2, 2, 8, d);
    // The text BC takes d[0] and d[1], so everything from d[2] to d[8] must have been cleared.
    for (int i = 2; i < 9; ++i) EXPECT_EQ(d[i], '\0') << i;
    std::memset(d, 'X', sizeof d);
    ReportRecorder reports;
    // Position 9 lies outside ABC, and a refused substring must clear the whole buffer too, not
    // just its first byte.
    g2c_substring_vstr("ABC", 9, 1, 8, d);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(d[i], '\0') << i;
}

TEST(G2Chstr, DestinationMayBeASource)
{
    Charstring s = "ABC";
    // Appending a string to itself overwrites its terminator, so a copy that looked for the end
    // while writing would never find it. The length goes from 3 to 6 and then to 12.
    g2c_append_vstr(s, s, 41, s);
    EXPECT_STREQ(s, "ABCABC");
    g2c_concat(s, s, s);
    EXPECT_STREQ(s, "ABCABCABCABC");
    g2c_substring(s, 4, 3, s);
    EXPECT_STREQ(s, "ABC");
}

}  // namespace
