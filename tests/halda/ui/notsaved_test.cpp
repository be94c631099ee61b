// The "Not Saved" message of record files that cannot be written: raised as a pop-up naming the
// data whose writes began to fail, kept while any record file fails, cleared when none does.
#include "notsaved.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "file.h"
#include "msg.h"
#include "os.h"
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
protected:
    struct Post {
        uint8_t number, alert, action;
        std::string a;
        bool operator==(const Post&) const = default;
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

TEST_F(NotSavedMessageTest, ItNamesWhatIsNotSavedWhileAnyWriteFails)
{
    ASSERT_TRUE(createTaskQueues({TASK_MSG}));
    const Post clear{MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_CLEAR, ""};
    auto raise = [](const char* a) { return Post{MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_RAISE, a}; };
    const char* names[] = {"User Waypoints", "COM User List", "NAV User List",     "VOR Test Log",
                           "Checklists",     "Library Flight Plan", "Active Flight Plan"};
    for (int32_t id = FILE_WAYPNT; id <= FILE_ACTIVE; ++id) {
        updateNotSavedMessage(id, 1);
        EXPECT_EQ(taken(), (std::vector<Post>{clear, raise(names[id])})) << id;
        EXPECT_EQ(linesOf(MSG_NOT_SAVED, names[id]),
                  (Lines{names[id], "Not Saved", "", "Changes May Be Lost", "at Power Off"})) << id;
    }
    updateNotSavedMessage(FILE_CHKLST, 0);
    EXPECT_EQ(taken(), std::vector<Post>{clear}) << "no record file fails";
    updateNotSavedMessage(7, 1);
    updateNotSavedMessage(-1, 0);
    EXPECT_TRUE(taken().empty()) << "nothing for an id outside the table";

    // The checklists still fail when the plan files write again.
    TempDataDir dir;
    ASSERT_EQ(FileSystemInit(), 1);
    std::filesystem::remove(dir.file("USER/CHKLST1.DAT"));
    dir.makeDirectory("USER/CHKLST1.DAT");
    const std::vector<uint8_t> checklists(FileRecordEntry(FILE_CHKLST).size, 0);
    ASSERT_EQ(FileRecordWrite(FILE_CHKLST, 0, checklists.data()), 1);
    ASSERT_EQ(FileRecordWriteFailing(FILE_CHKLST), 1);
    updateNotSavedMessage(FILE_FP, 0);
    EXPECT_EQ(taken(), std::vector<Post>{raise("Checklists")});
}

}  // namespace
