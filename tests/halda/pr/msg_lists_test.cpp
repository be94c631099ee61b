// The rules over the message records: storing a post (raise, raise once, clear, the alert kinds,
// the GPS-phase conversion, the pop-up request, refused posts), the order of the new and old lists
// and the annunciator state they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg_lists.h"

namespace {

const char* const kNoLines[3] = {"", "", ""};

// A slot raised by hand: number, kind, sequence, read.
void place(MessageRecords& r, uint8_t n, uint8_t kind, int32_t sequence, int32_t read, uint8_t state = SLOT_RAISED)
{
    r.slot[n] = MessageSlot{};
    r.slot[n].state = state;
    r.slot[n].alert = kind;
    r.slot[n].sequence = sequence;
    r.slot[n].read = read;
    msgCountAnnunciator(r);
}

// The list in the page's order: First, then Next until the selection stays.
std::vector<int> walk(const MessageRecords& r, bool newList)
{
    std::vector<int> out;
    for (int32_t n = msgFirst(r, newList); n >= 0 && out.size() < kMessageCount; n = msgNext(r, newList, static_cast<uint8_t>(n)))
        out.push_back(n);
    return out;
}

TEST(MessageLists, PopUpMessagesComeFirstThenTheOthersEachByArrival)
{
    MessageRecords r{};
    place(r, 20, MSG_ALERT_TONE, 5, 0);
    place(r, 21, MSG_ALERT_TONE, 9, 0);
    place(r, 22, MSG_ALERT_POPUP, 7, 0);
    place(r, 23, MSG_ALERT_BANNER, 6, 1);   // read: the old list
    EXPECT_EQ(walk(r, true), (std::vector<int>{22, 20, 21}));
    EXPECT_EQ(walk(r, false), (std::vector<int>{23}));

    struct Case {
        const char* name;
        uint8_t shown;
        int32_t previous, next;   // -1: the selection stays
    } cases[] = {
        {"the pop-up message, first", 22, -1, 20},
        {"first of the others", 20, 22, 21},
        {"last", 21, 20, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(msgPrevious(r, true, c.shown), c.previous) << c.name;
        EXPECT_EQ(msgNext(r, true, c.shown), c.next) << c.name;
    }
    EXPECT_EQ(r.newCount, 3);
    EXPECT_EQ(r.oldCount, 1);
    EXPECT_EQ(r.annunciator, ANNUNC_NEW);
}

// The shown message is the reference even once it has left the list (a raise-once message shown).
TEST(MessageLists, StepsWorkFromAMessageThatLeftTheList)
{
    MessageRecords r{};
    place(r, 30, MSG_ALERT_TONE, 1, 0);
    place(r, 31, MSG_ALERT_TONE, 2, 0, SLOT_EXPIRED);
    place(r, 32, MSG_ALERT_TONE, 3, 0);
    EXPECT_EQ(walk(r, true), (std::vector<int>{30, 32}));
    EXPECT_EQ(msgPrevious(r, true, 31), 30);
    EXPECT_EQ(msgNext(r, true, 31), 32);
    EXPECT_EQ(msgFirst(r, false), -1) << "an empty list has no first";
    EXPECT_EQ(msgPrevious(r, true, 200), -1) << "a number outside the table moves nothing";
}

TEST(MessageLists, TheAnnunciatorFollowsTheUnreadAndReadCounts)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, int32_t>> slots;   // state, read
        uint8_t expected;
    } cases[] = {
        {"none", {}, ANNUNC_NONE},
        {"only read", {{SLOT_RAISED, 1}, {SLOT_RAISED_ONCE, 1}}, ANNUNC_OLD},
        {"one unread", {{SLOT_RAISED, 1}, {SLOT_RAISED, 0}}, ANNUNC_NEW},
        {"expired and free count as nothing", {{SLOT_EXPIRED, 0}, {SLOT_FREE, 0}}, ANNUNC_NONE},
    };
    for (const Case& c : cases) {
        MessageRecords r{};
        uint8_t n = 40;
        for (auto [state, read] : c.slots) {
            place(r, n, MSG_ALERT_TONE, n, read, state);
            ++n;
        }
        msgCountAnnunciator(r);
        EXPECT_EQ(r.annunciator, c.expected) << c.name;
    }
}

struct Post {
    uint8_t number, kind, action;
};
struct Expect {
    bool refused, banner, tone, bannerClear, popup;
    uint8_t state;
    int32_t sequence;
};

// One post after another on the same records, each with what it asks the page to do and the
// slot it leaves.
TEST(MessageStore, RaisesClearsAndRaiseOnceFollowTheirRules)
{
    struct Step {
        const char* name;
        Post post;
        Expect e;
    } steps[] = {
        {"tone raise", {20, MSG_ALERT_TONE, MSG_ACTION_RAISE}, {false, false, true, false, false, SLOT_RAISED, 0}},
        {"again with a tone: nothing new", {20, MSG_ALERT_TONE, MSG_ACTION_RAISE}, {false, false, false, false, false, SLOT_RAISED, 0}},
        {"again as a banner: the banner, no tone", {20, MSG_ALERT_BANNER, MSG_ACTION_RAISE}, {false, true, false, false, false, SLOT_RAISED, 0}},
        {"cleared: its banner was the last", {20, MSG_ALERT_TONE, MSG_ACTION_CLEAR}, {false, false, false, true, false, SLOT_FREE, 0}},
        {"raised anew: a new sequence", {20, MSG_ALERT_TONE, MSG_ACTION_RAISE}, {false, false, true, false, false, SLOT_RAISED, 1}},
        {"another cleared: the banner stays", {21, MSG_ALERT_TONE, MSG_ACTION_CLEAR}, {false, false, false, false, false, SLOT_FREE, 0}},
        {"banner raise once", {36, MSG_ALERT_BANNER, MSG_ACTION_RAISE_ONCE}, {false, true, true, false, false, SLOT_RAISED_ONCE, 2}},
        {"pop-up raise", {27, MSG_ALERT_POPUP, MSG_ACTION_RAISE}, {false, false, false, false, true, SLOT_RAISED, 3}},
        {"pop-up raised again while pending", {27, MSG_ALERT_POPUP, MSG_ACTION_RAISE}, {false, false, false, false, false, SLOT_RAISED, 3}},
        {"a number outside the table", {59, MSG_ALERT_TONE, MSG_ACTION_RAISE}, {true, false, false, false, false, 0, 0}},
        {"an action above 2", {25, MSG_ALERT_TONE, 3}, {true, false, false, false, false, SLOT_FREE, 0}},
    };
    MessageRecords r{};
    int32_t banner = -1;
    for (const Step& s : steps) {
        const MessageStoreResult out = msgStore(r, s.post.number, s.post.kind, s.post.action, kNoLines, 0, banner);
        EXPECT_EQ(out.refused, s.e.refused) << s.name;
        EXPECT_EQ(out.banner, s.e.banner) << s.name;
        EXPECT_EQ(out.tone, s.e.tone) << s.name;
        EXPECT_EQ(out.bannerClear, s.e.bannerClear) << s.name;
        EXPECT_EQ(out.popup, s.e.popup) << s.name;
        if (s.post.number < kMessageCount && !out.refused) {
            EXPECT_EQ(r.slot[s.post.number].state, s.e.state) << s.name;
            if (s.post.action != MSG_ACTION_CLEAR) {
                EXPECT_EQ(r.slot[s.post.number].sequence, s.e.sequence) << s.name;
            }
        }
    }
    EXPECT_EQ(r.sequence, 4) << "four raises into free slots";
    EXPECT_EQ(banner, 36);
}

// A raise-once message that expired (shown once) counts as free: raised again it gets a new
// sequence and its tone; with kind 0 no pop-up (that needs a free slot, not an expired one).
TEST(MessageStore, AnExpiredRaiseOnceMessageIsRaisedAnew)
{
    MessageRecords r{};
    int32_t banner = -1;
    r.sequence = 10;
    place(r, 45, MSG_ALERT_TONE, 3, 0, SLOT_EXPIRED);
    MessageStoreResult out = msgStore(r, 45, MSG_ALERT_TONE, MSG_ACTION_RAISE_ONCE, kNoLines, 0, banner);
    EXPECT_TRUE(out.tone);
    EXPECT_EQ(r.slot[45].sequence, 10);
    EXPECT_EQ(r.slot[45].state, SLOT_RAISED_ONCE);
    place(r, 46, MSG_ALERT_POPUP, 4, 0, SLOT_EXPIRED);
    out = msgStore(r, 46, MSG_ALERT_POPUP, MSG_ACTION_RAISE_ONCE, kNoLines, 0, banner);
    EXPECT_FALSE(out.popup);
    EXPECT_EQ(walk(r, true), (std::vector<int>{46, 45}));
}

// A slot freed while its message was read (its pop-up closed after the sender cleared it) raises
// the next message unread: it waits in the new list.
TEST(MessageStore, AMessageRaisedIntoAFreeSlotIsUnread)
{
    MessageRecords r{};
    int32_t banner = -1;
    place(r, 34, MSG_ALERT_POPUP, 1, 1, SLOT_FREE);
    msgStore(r, 34, MSG_ALERT_TONE, MSG_ACTION_RAISE, kNoLines, 0, banner);
    EXPECT_EQ(r.slot[34].read, 0);
    EXPECT_EQ(walk(r, true), std::vector<int>{34});
    EXPECT_EQ(r.annunciator, ANNUNC_NEW);
}

TEST(MessageStore, InTheApproachPhaseAPopUpBecomesATone)
{
    struct Case {
        uint8_t number;
        int32_t phase;
        bool popup, tone;
        uint8_t stored;
    } cases[] = {
        {MSG_XPDR_NO_COMMAND, 1, false, true, MSG_ALERT_TONE},
        {MSG_GPS_FAULT, 1, true, false, MSG_ALERT_POPUP},
        {MSG_LOSS_OF_NAVIGATION, 1, true, false, MSG_ALERT_POPUP},
        {MSG_XPDR_NO_COMMAND, 0, true, false, MSG_ALERT_POPUP},
    };
    for (const Case& c : cases) {
        MessageRecords r{};
        int32_t banner = -1;
        const MessageStoreResult out = msgStore(r, c.number, MSG_ALERT_POPUP, MSG_ACTION_RAISE, kNoLines, c.phase, banner);
        EXPECT_EQ(out.popup, c.popup) << int(c.number) << " phase " << c.phase;
        EXPECT_EQ(out.tone, c.tone) << int(c.number) << " phase " << c.phase;
        EXPECT_EQ(r.slot[c.number].alert, c.stored) << int(c.number) << " phase " << c.phase;
    }
}

TEST(MessageStore, ArgumentLinesAreKeptTo41CharactersAndAnUnknownKindIsFlagged)
{
    MessageRecords r{};
    int32_t banner = -1;
    const std::string wide(60, 'W');
    const char* lines[3] = {wide.c_str(), "b", nullptr};
    MessageStoreResult out = msgStore(r, 5, 7, MSG_ACTION_RAISE, lines, 0, banner);
    EXPECT_TRUE(out.unexpectedAlert);
    EXPECT_FALSE(out.tone);
    EXPECT_FALSE(out.banner);
    EXPECT_EQ(r.slot[5].alert, 7) << "stored as it came";
    EXPECT_EQ(std::string(r.slot[5].lines[0]), std::string(41, 'W'));
    EXPECT_STREQ(r.slot[5].lines[1], "b");
    EXPECT_STREQ(r.slot[5].lines[2], "");
    EXPECT_EQ(r.annunciator, ANNUNC_NEW);
}

}  // namespace
