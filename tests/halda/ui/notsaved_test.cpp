// The "Not Saved" message of record files that cannot be written: raised as a pop-up naming the
// data whose writes began to fail, kept while any record file fails, cleared when none does, each
// post decided from the files' states when it is made.
#include "notsaved.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "file.h"
#include "msg.h"
#include "os.h"
#include "record_gate.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// The five lines of message `number` as the page formats them.
Lines linesOf(uint8_t number, const char* a)
{
    Lines out;
    for (const MessageLine& line : kMessageTable[number].line) {
        char text[kMessageTextSize];
        MsgFormatLine(line.selector, text, sizeof text, line.format, a, "", "");
        out.emplace_back(text);
    }
    return out;
}

// Message 58 while record files cannot be written: raised as a pop-up, named after the data whose
// writes began to fail (cleared first, so that it pops up again); when writes succeed again it
// names a file still failing (a raise into the active slot: no new pop-up) or is cleared.
class NotSavedMessageTest : public ExecTest {
public:
    struct Post {
        uint8_t number, alert, action;
        std::string a;
        bool operator==(const Post&) const = default;
        friend void PrintTo(const Post& p, std::ostream* os)
        {
            *os << int(p.number) << " alert " << int(p.alert) << " action " << int(p.action) << " \"" << p.a << "\"";
        }
    };
    static std::vector<Post> taken()
    {
        std::vector<Post> out;
        QueueWord word = 0;
        while (osQueueReceive(taskQueueIndex(TASK_MSG), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
            auto* r = reinterpret_cast<uint8_t*>(word);
            out.push_back({r[offsetof(MessagePost, number)], r[offsetof(MessagePost, alert)],
                           r[offsetof(MessagePost, action)], reinterpret_cast<const char*>(r + offsetof(MessagePost, line))});
            g2s_free(r);
        }
        return out;
    }
};

// One write of file (id, number), with a folder in its place (fails) or without (succeeds).
struct Write {
    int32_t id, number;
    bool fails;
};

void write(const Write& w)
{
    const std::string gate = recordWriteGate(w.id, w.number);
    std::filesystem::remove(gate);
    if (w.fails) std::filesystem::create_directory(gate);
    const std::vector<uint8_t> record(FileRecordEntry(w.id).size, 0);
    EXPECT_EQ(FileRecordWrite(w.id, w.number, record.data()), w.fails ? 1 : 0) << w.id << " " << w.number;
}

const char* const kNames[] = {"User Waypoints", "COM User List", "NAV User List",     "VOR Test Log",
                              "Checklists",     "Library Flight Plan", "Active Flight Plan"};

NotSavedMessageTest::Post clearPost() { return {MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_CLEAR, ""}; }
NotSavedMessageTest::Post raisePost(const char* a) { return {MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_RAISE, a}; }

TEST_F(NotSavedMessageTest, ItNamesWhatIsNotSavedWhileAnyWriteFails)
{
    ASSERT_TRUE(createTaskQueues({TASK_MSG}));
    TempDataDir dir;
    ASSERT_EQ(FileSystemInit(), 1);
    for (int32_t id = FILE_WAYPNT; id <= FILE_ACTIVE; ++id) {
        write({id, 3, true});
        updateNotSavedMessage(id, id == FILE_FP ? 3 : 0, 1);
        EXPECT_EQ(taken(), (std::vector<Post>{clearPost(), raisePost(kNames[id])})) << id;
        EXPECT_EQ(linesOf(MSG_NOT_SAVED, kNames[id]),
                  (Lines{kNames[id], "Not Saved", "", "Changes May Be Lost", "at Power Off"})) << id;
        write({id, 3, false});
    }
    updateNotSavedMessage(FILE_CHKLST, 0, 0);
    EXPECT_EQ(taken(), std::vector<Post>{clearPost()}) << "no record file fails";
    updateNotSavedMessage(7, 0, 1);
    updateNotSavedMessage(-1, 0, 0);
    EXPECT_TRUE(taken().empty()) << "nothing for an id outside the table";
}

// The hook's calls of two writers may arrive in either order: each post follows the files' states
// as they are when it is made. A failure pops up only while that file still fails; a success of
// one plan file keeps the message while another fails; a success told while its file fails again
// pops nothing up. The writes here are made with no hook; the call is the one under test.
TEST_F(NotSavedMessageTest, ItFollowsTheFilesAsTheyStandWhenItPosts)
{
    ASSERT_TRUE(createTaskQueues({TASK_MSG}));
    struct Call {
        int32_t id, number, failing;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;   // from a power-on
        Call call;
        std::vector<Post> posts;
    } const cases[] = {
        {"a plan file fails", {{FILE_FP, 49, true}}, {FILE_FP, 49, 1}, {clearPost(), raisePost("Library Flight Plan")}},
        {"another plan file writes", {{FILE_FP, 49, true}, {FILE_FP, 48, false}}, {FILE_FP, 48, 0},
         {raisePost("Library Flight Plan")}},
        {"a failure told after the file's success", {{FILE_FP, 49, true}, {FILE_FP, 49, false}}, {FILE_FP, 49, 1},
         {clearPost()}},
        {"a success told after the file failed again",
         {{FILE_FP, 49, true}, {FILE_FP, 49, false}, {FILE_FP, 49, true}},
         {FILE_FP, 49, 0},
         {raisePost("Library Flight Plan")}},
        {"a stale failure while the checklists fail",
         {{FILE_FP, 49, true}, {FILE_FP, 49, false}, {FILE_CHKLST, 0, true}},
         {FILE_FP, 49, 1},
         {raisePost("Checklists")}},
    };
    TempDataDir dir;
    for (const Case& c : cases) {
        ASSERT_EQ(FileSystemInit(), 1);   // forgets the states of the case before
        for (const Write& w : c.writes) write(w);
        updateNotSavedMessage(c.call.id, c.call.number, c.call.failing);
        EXPECT_EQ(taken(), c.posts) << c.what;
        for (const Write& w : c.writes) std::filesystem::remove(recordWriteGate(w.id, w.number));
    }
}

}  // namespace
