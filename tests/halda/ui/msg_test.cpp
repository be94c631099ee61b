// The message table and its routines: lines formatted with the sender's arguments (selectors,
// bounds with three 41-character arguments), the banner record, and a whole message drawn into
// the message window with every line kept inside its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "display_fixture.h"
#include "le_bytes.h"
#include "msg.h"
#include "msgdraw.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// The five lines of message `number` as the page formats them.
std::vector<std::string> linesOf(uint8_t number, const char* a, const char* b, const char* c)
{
    std::vector<std::string> out;
    for (const MessageLine& line : kMessageTable[number].line) {
        char text[kMessageTextSize];
        MsgFormatLine(line.selector, text, sizeof text, line.format, a, b, c);
        out.emplace_back(text);
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(MessageTable, LinesTakeTheArgumentsTheirSelectorChooses)
{
    struct Case {
        const char* name;
        uint8_t number;
        const char *a, *b, *c;
        Lines expected;
    } cases[] = {
        {"hold skips line b", MSG_HOLD, "ABC", "X", "XYZ", {"Hold ABC XYZ", "", "", "", ""}},
        {"leg text on lines 1-3", MSG_LEG_TEXT, "one", "two", "three", {"one", "two", "three", "", ""}},
        {"arrival", MSG_ARRIVAL, " in 9 sec", "", "", {"Arrival in 9 sec", "", "", "", ""}},
        {"arrival suspended", MSG_ARRIVAL, "", ", Suspended", "", {"Arrival, Suspended", "", "", "", ""}},
        {"two spaces kept", MSG_DB_NOT_CURRENT, "15-APR-04", "13-MAY-04", "",
         {"Database not Current", "", "Starts 15-APR-04", "Ends  13-MAY-04", ""}},
        {"generic lines 2-4", 3, "Inside of", "SEATTLE CLASS B", "Class B",
         {"", "Inside of", "SEATTLE CLASS B", "Class B", ""}},
        {"colour escapes stay", MSG_DISCO_AHEAD, " in 5 sec", "", "KSEA", {";6DISCO Ahead;2 in 5 sec", "KSEA", "", "", ""}},
        {"fixed text", MSG_BARO_CORRECTION, "", "", "", {"Baro Correction", "", "CRSR to Change,", "ENTER to Accept", ""}},
        {"magvar", MSG_MANUAL_MAGVAR, "0 & W", "", "", {"", "Using Manual", "Mag Var: 0 & W", "", ""}},
        {"missing arguments are empty", MSG_HOLD, nullptr, nullptr, nullptr, {"Hold  ", "", "", "", ""}},
        {"not saved", MSG_NOT_SAVED, "User Waypoints", "", "",
         {"User Waypoints", "Not Saved", "", "Changes May Be Lost", "at Power Off"}},
    };
    for (const Case& c : cases) EXPECT_EQ(linesOf(c.number, c.a, c.b, c.c), c.expected) << c.name;
}

TEST(MessageTable, EverySelectorValueChoosesItsLines)
{
    struct Case {
        uint8_t selector;
        const char* format;
        const char* expected;
    } cases[] = {
        {0, "[%s]", "[%s]"},          {1, "[%s]", "[a]"},        {2, "[%s]", "[b]"},       {3, "[%s|%s]", "[a|b]"},
        {4, "[%s]", "[c]"},           {5, "[%s|%s]", "[a|c]"},   {6, "[%s|%s]", "[b|c]"},  {7, "%s%s%s", "abc"},
        {9, "[%s]", "[%s]"},          {255, "%s", "%s"},         {1, "%d %s %%", "%d a %%"},
        {1, "%s%s", "a%s"},   // a "%s" without an argument left stays as it is
    };
    for (const Case& c : cases) {
        char out[64];
        MsgFormatLine(c.selector, out, sizeof out, c.format, "a", "b", "c");
        EXPECT_STREQ(out, c.expected) << "selector " << int(c.selector) << " " << c.format;
    }
}

// Three arguments of 41 characters: the line holds them all (the window cuts what it draws), and
// a smaller destination is cut, always terminated, never overrun.
TEST(MessageTable, LongArgumentsAreKeptWithinTheBuffer)
{
    const std::string a(41, 'A'), b(41, 'B'), c(41, 'C');
    const std::string tooLong(60, 'Z');   // a sender's line without its terminator is read to 41
    char text[kMessageTextSize + 8];
    std::memset(text, 0x55, sizeof text);
    const MessageLine& leg = kMessageTable[MSG_LEG_TEXT].line[0];
    MsgFormatLine(leg.selector, text, kMessageTextSize, leg.format, tooLong.c_str(), b.c_str(), c.c_str());
    EXPECT_EQ(std::string(text), std::string(41, 'Z'));
    const MessageLine& ptk = kMessageTable[MSG_PTK_END].line[0];
    MsgFormatLine(ptk.selector, text, kMessageTextSize, ptk.format, a.c_str(), b.c_str(), c.c_str());
    EXPECT_EQ(std::string(text), "PTK end" + a + b);
    MsgFormatLine(7, text, kMessageTextSize, "%s%s%s", a.c_str(), b.c_str(), c.c_str());
    EXPECT_EQ(std::string(text), a + b + c) << "the longest result fits";
    EXPECT_EQ(static_cast<uint8_t>(text[kMessageTextSize]), 0x55) << "nothing written beyond the buffer";

    char small[10];
    std::memset(small, 0x55, sizeof small);
    MsgFormatLine(ptk.selector, small, 8, ptk.format, a.c_str(), b.c_str(), "");
    EXPECT_STREQ(small, "PTK end");
    EXPECT_EQ(static_cast<uint8_t>(small[8]), 0x55);
}

TEST(MessageTable, NumbersOutsideTheTableGiveTheInvalidText)
{
    char text[24];
    MsgInvalidText(59, text, sizeof text);
    EXPECT_STREQ(text, "Invalid Msg: 3B");
    MsgFirstLine(255, "a", "b", "c", text, sizeof text);
    EXPECT_STREQ(text, "Invalid Msg: FF");
    MsgFirstLine(MSG_GPS_FAULT, "Code: 1", "", "", text, sizeof text);
    EXPECT_STREQ(text, "WARNING");
}

class MessageBannerTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_TRUE(createTaskQueues({TASK_KEY}));
    }
    struct Banner {
        Pid sender;
        std::string text;
        int32_t number;
        uint8_t lastByte;
    };
    static Banner take()
    {
        QueueWord word = 0;
        EXPECT_EQ(osQueueReceive(taskQueueIndex(TASK_KEY), 1, &word, OS_NO_SUSPEND), OS_SUCCESS);
        auto* r = reinterpret_cast<uint8_t*>(word);
        if (!r) return {};
        EXPECT_EQ(signalNumber(r), SIG_MSG_BANNER);
        Banner b{signalSender(r), reinterpret_cast<const char*>(r + offsetof(MessageBanner, text)),
                 readLeS32(r + offsetof(MessageBanner, number)), r[offsetof(MessageBanner, number) - 1]};
        g2s_free(r);
        return b;
    }
};

TEST_F(MessageBannerTest, TheBannerCarriesTheFirstLineCutToItsField)
{
    const std::string longArgument(41, 'L');
    struct Case {
        const char* name;
        uint8_t number;
        const char *a, *b, *c;
        std::string text;
    } cases[] = {
        {"arrival", MSG_ARRIVAL, " in 9 sec", "", "", "Arrival in 9 sec"},
        {"hold", MSG_HOLD, "ABC", "X", "XYZ", "Hold ABC XYZ"},
        {"empty first line", MSG_TIMER1_EXPIRED, "", "", "", ""},
        {"number outside the table", 59, "", "", "", "Invalid Msg: 3B"},
        {"cut to 41 characters", MSG_ARRIVAL, longArgument.c_str(), longArgument.c_str(), "",
         "Arrival" + longArgument.substr(0, 34)},
    };
    for (const Case& c : cases) {
        MsgSendBanner(c.number, c.a, c.b, c.c);
        const Banner b = take();
        EXPECT_EQ(b.sender, 0) << c.name;
        EXPECT_EQ(b.text, c.text) << c.name;
        EXPECT_EQ(b.number, c.number) << c.name;
        EXPECT_EQ(b.lastByte, 0) << c.name << ": byte 51 ends the text";
    }
}

class MessageDrawTest : public DisplayTest {
protected:
    DisplayContext* window() { return gfxGetContext(CTX_MSG); }
    TextStyle style{2, 11, kTextCentreOnX, 0, 0};   // the page's font
};

// The columns of the window's frame as the page draws it (178 x 173, pen width 2), at a row.
std::vector<int32_t> frameColumns(DisplayContext* dc, int32_t row)
{
    fillDraw(dc, 3);
    gfxDrawRect(dc, 0, 0, 178, 173, PenStyle{0, 2, 11, 0});
    std::vector<int32_t> out;
    for (int32_t x = 0; x < dc->width; ++x)
        if (drawPixel(dc, x, row) == 11) out.push_back(x);
    return out;
}

// Each line stays inside the frame whatever its arguments (wide ones narrowed, then cut); an
// invalid number draws one line.
TEST_F(MessageDrawTest, LinesStayInsideTheFrameAndAnInvalidNumberDrawsOneLine)
{
    const std::vector<int32_t> frame = frameColumns(window(), 100);
    ASSERT_FALSE(frame.empty());
    int32_t left = 0, right = window()->width;
    for (int32_t x : frame) (x < 90 ? left : right) = x < 90 ? std::max(left, x) : std::min(right, x);
    const std::string wide(41, 'W');
    struct Case {
        const char* name;
        uint8_t number;
        const char *a, *b, *c;
        int32_t lastRow;   // the lowest row the ink may reach
    } cases[] = {
        {"three wide arguments", MSG_LEG_TEXT, wide.c_str(), wide.c_str(), wide.c_str(), 15 + 2 * 20 + 25},
        {"the widest fixed line", MSG_DB_NOT_CURRENT, "15-APR-04", "13-MAY-04", "", 75 + 25},
        {"five fixed lines", MSG_ALTIMETER_CORRECTION_FAILED, "", "", "", 95 + 25},
        {"invalid number", 59, "", "", "", 15 + 25},
    };
    for (const Case& c : cases) {
        fillDraw(window(), 3);
        MsgDraw(window(), style, c.number, c.a, c.b, c.c);
        const InkBox ink = inkBox(window(), 3);
        ASSERT_GT(ink.count, 0) << c.name;
        EXPECT_GT(ink.x0, left) << c.name << ": clear of the frame";
        EXPECT_LT(ink.x1, right) << c.name << ": clear of the frame";
        EXPECT_GE(ink.y0, 15) << c.name;
        EXPECT_LE(ink.y1, c.lastRow) << c.name;
    }
    // The widest fixed line of the table is drawn whole: narrowed, not cut.
    TextStyle narrow = style;
    narrow.flags |= kTextNarrow;
    EXPECT_LT(gfxTextWidth("Database not Current", narrow), kMsgTextWidthLimit);
    EXPECT_GE(gfxTextWidth("Database not Current", style), kMsgTextWidthLimit);
}

// A line narrowed to fit keeps its blanks at their width: the letters move closer (one pixel
// each, so that most touch), the words stay apart by at least three empty columns.
TEST_F(MessageDrawTest, ANarrowedLineKeepsItsWordsApart)
{
    constexpr int32_t kWordGap = 3;
    struct Case {
        const char* text;
        int32_t gaps;   // blanks in the text
    } cases[] = {
        {"Enter Local Altimeter", 2},
        {"Database not Current", 2},
        {"Using Manual Track,", 2},
    };
    for (const Case& c : cases) {
        ASSERT_GE(gfxTextWidth(c.text, style), kMsgTextWidthLimit) << c.text << " is narrowed";
        fillDraw(window(), 3);
        MsgDrawLine(window(), kMsgTextCentreX, kMsgFirstLineY, c.text, style);
        const InkBox ink = inkBox(window(), 3);
        ASSERT_GT(ink.count, 0) << c.text;
        int32_t gaps = 0, run = 0;
        for (int32_t x = ink.x0; x <= ink.x1; ++x) {
            bool empty = true;
            for (int32_t y = ink.y0; y <= ink.y1 && empty; ++y) empty = drawPixel(window(), x, y) == 3;
            run = empty ? run + 1 : 0;
            if (run == kWordGap) ++gaps;
        }
        EXPECT_EQ(gaps, c.gaps) << c.text;
    }
}

}  // namespace
