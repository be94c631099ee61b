// The checklist page with its record file on a drive of the test's own: the files of a first
// start, the fall-back to the other copy when the current one is damaged or holds a record the
// page never writes, and with the process on the test thread its opening in the shared context,
// its soft-key banks, its drawing and its writes when it is left.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crc32.h"
#include "ctx_ids.h"
#include "file.h"
#include "hosttask.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_chklst.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

constexpr size_t kFileBytes = sizeof(ChecklistImage) + 4;

// The bytes of a copy file holding `image`: the record and its CRC-32.
std::vector<uint8_t> copyFile(const ChecklistImage& image)
{
    std::vector<uint8_t> bytes(kFileBytes);
    std::memcpy(bytes.data(), &image, sizeof image);
    writeLe32(bytes.data() + sizeof image, Crc32Update(0, bytes.data(), sizeof image));
    return bytes;
}

std::unique_ptr<ChecklistImage> namedStore(const char* title, int16_t lists = 1)
{
    auto image = std::make_unique<ChecklistImage>();
    std::memset(image.get(), 0, sizeof *image);
    image->listCount = lists;
    std::strcpy(image->list[0].title, title);
    return image;
}

class ChecklistFile : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
    }
    // Writes both copies and the selector as a previous session left them, and registers again.
    void lay(const std::vector<uint8_t>& copy0, const std::vector<uint8_t>& copy1, uint8_t selector)
    {
        dir.write("USER/CHKLST0.DAT", copy0);
        dir.write("USER/CHKLST1.DAT", copy1);
        dir.write("USER/CHKLST.DAT", {selector});
        ASSERT_EQ(FileSystemInit(), 1);
    }
    TempDataDir dir;
    std::unique_ptr<ChecklistImage> image = std::make_unique<ChecklistImage>();
};

TEST_F(ChecklistFile, AFirstStartWritesAnEmptyStore)
{
    std::memset(image.get(), 0xA5, sizeof *image);
    EXPECT_EQ(chklstLoad(*image), CHKLST_EMPTY);
    EXPECT_EQ(image->listCount, 0);
    EXPECT_EQ(dir.read("USER/CHKLST1.DAT"), std::vector<uint8_t>(47680, 0)) << "zeros, and their CRC is 0";
    EXPECT_EQ(dir.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x01});
    EXPECT_EQ(dir.size("USER/CHKLST0.DAT"), 0);
    EXPECT_EQ(chklstLoad(*image), CHKLST_FROM_FILE) << "the next start reads it";
}

TEST_F(ChecklistFile, AnUnusableCurrentCopyGivesWayToTheOtherBeforeAnythingIsWritten)
{
    const auto older = namedStore("OLDER"), newer = namedStore("NEWER");
    struct Case {
        const char* name;
        std::vector<uint8_t> current;
        ChklstSource source;   // the record layer itself passes over a copy whose CRC fails
    };
    std::vector<uint8_t> badCrc = copyFile(*newer);
    badCrc.back() ^= 0x01;
    auto nine = namedStore("NINE", 9);
    auto longRun = namedStore("RUN");
    longRun->list[0].runPosition = 1;   // past its 0 items
    auto unterminated = namedStore("TEXT");
    std::memset(unterminated->list[5].challenge[7], 'X', kChecklistTextSize);
    const Case cases[] = {
        {"a CRC failure", badCrc, CHKLST_FROM_FILE},
        {"nine lists", copyFile(*nine), CHKLST_FROM_OTHER},
        {"a run past the items", copyFile(*longRun), CHKLST_FROM_OTHER},
        {"an unterminated text", copyFile(*unterminated), CHKLST_FROM_OTHER},
        {"a short file", std::vector<uint8_t>(100, 0), CHKLST_FROM_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(lay(c.current, copyFile(*older), 0));
        EXPECT_EQ(chklstLoad(*image), c.source);
        EXPECT_STREQ(image->list[0].title, "OLDER");
        EXPECT_EQ(dir.read("USER/CHKLST1.DAT"), copyFile(*older)) << "the good copy is not written over";
        std::strcpy(image->list[0].title, "NEXT");
        chklstSave(*image);
        EXPECT_EQ(dir.read("USER/CHKLST0.DAT"), copyFile(*image)) << "the unusable copy is the one replaced";
        EXPECT_EQ(dir.read("USER/CHKLST1.DAT"), copyFile(*older));
        EXPECT_EQ(dir.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x00});
    }
}

TEST_F(ChecklistFile, WithNeitherCopyUsableTheStoreIsEmptied)
{
    ASSERT_NO_FATAL_FAILURE(lay(copyFile(*namedStore("NINE", 9)), copyFile(*namedStore("MINUS", -1)), 1));
    EXPECT_EQ(chklstLoad(*image), CHKLST_EMPTY);
    EXPECT_EQ(image->listCount, 0);
    EXPECT_EQ(chklstLoad(*image), CHKLST_FROM_FILE);
}

class ChecklistPage : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        hostSetCurrentTask(kTaskTable[TASK_CHKLST].name);
        menuSetOwner(TASK_CHKLST);
        run({&chklstProc});
    }
    void TearDown() override
    {
        if (chklstView().state == 2) key(KEY_PAGE_MSG);   // gives the shared context back
        hostSetCurrentTask("");
        UiProcessTest::TearDown();
    }
    void key(uint8_t code)
    {
        send(TASK_CHKLST, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    // The soft keys sent since the last drain: (slot, code, state, label).
    struct Soft {
        int slot, code, state;
        std::string label;
    };
    std::vector<Soft> softkeys()
    {
        std::vector<Soft> out;
        for (const Sent& s : drain(TASK_KEY)) {
            if (s.signal != SIG_SOFTKEY || s.payload.size() < 4) continue;
            const char* label = reinterpret_cast<const char*>(s.payload.data() + 3);
            out.push_back({s.payload[0], s.payload[1], s.payload[2], label});
        }
        return out;
    }
    static DisplayContext* shared() { return gfxGetContext(CTX_SHARED); }
    TempDataDir dir;
};

TEST_F(ChecklistPage, OpensInTheSharedContextWithItsBankAndWritesWhenLeft)
{
    EXPECT_EQ(chklstView().state, 1);
    EXPECT_EQ(dir.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x01}) << "the empty store written at start";
    drainAll();
    key(KEY_PAGE_CHK);
    EXPECT_EQ(chklstView().state, 2);
    DisplayContext* dc = shared();
    EXPECT_EQ(dc->x, 100);
    EXPECT_EQ(dc->y, 0);
    EXPECT_EQ(dc->width, 220);
    EXPECT_EQ(dc->height, 217);
    EXPECT_TRUE(gfxContextVisible(dc));
    EXPECT_TRUE(contextHasColour(dc, 47, 0, 20)) << "the heading and the rule";
    EXPECT_FALSE(contextHasColour(dc, 7, 21)) << "no checklists";
    const auto bank = softkeys();
    ASSERT_EQ(bank.size(), 4u);
    EXPECT_EQ(bank[0].code, KEY_CHK_EDIT);
    EXPECT_EQ(bank[0].label, "EDIT");
    EXPECT_EQ(bank[1].label, "NEW");
    EXPECT_EQ(bank[2].code, KEY_CHK_MOV);
    EXPECT_EQ(bank[3].code, KEY_NONE);
    EXPECT_EQ(bank[3].state, SOFTKEY_BLANK);

    key(KEY_CHK_NEW);
    EXPECT_TRUE(contextHasColour(dc, 11, 21)) << "the new list, selected";
    EXPECT_EQ(dir.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x00}) << "NEW writes the file";
    EXPECT_TRUE(softkeys().empty()) << "NEW sends no bank";

    key(KEY_PAGE_MSG);   // another page: written even though nothing changed
    EXPECT_EQ(chklstView().state, 1);
    EXPECT_EQ(dir.read("USER/CHKLST.DAT"), std::vector<uint8_t>{0x01});
    EXPECT_FALSE(gfxContextVisible(dc));
    EXPECT_TRUE(drain(TASK_UI_MAI).empty()) << "a page key returns no focus";

    key(KEY_ENTER);   // hidden: dropped
    EXPECT_EQ(chklstView().page.view, CHKLST_VIEW_LIST);
}

// What the pilot enters is in the file with the key that entered it, while the page is still shown
// (a power-off then loses nothing): a title character, phrases, a typed response, an inserted item
// and the run position. An item the cursor appended and nobody touched stays out of the file.
TEST_F(ChecklistPage, EveryChangeIsInTheFileWhileThePageIsShown)
{
    key(KEY_PAGE_CHK);
    struct Step {
        const char* name;
        std::vector<uint8_t> keys;
        const char* title;
        int32_t items;
        int32_t run;
        int32_t item;   // the item whose texts are checked
        const char* challenge;
        const char* response;
    } const steps[] = {
        {"new list", {KEY_CHK_NEW}, "NEW LIST", 0, 0, 0, "", ""},
        {"a title character", {KEY_CRSR, KEY_INNER_RIGHT}, "OEW LIST", 0, 0, 0, "", ""},
        {"a phrase on item 1", {KEY_ENTER, KEY_CHK_EDIT, KEY_INNER_RIGHT}, "OEW LIST", 1, 0, 0, "Air Cond, Press", ""},
        {"a response phrase", {KEY_OUTER_RIGHT, KEY_INNER_LEFT}, "OEW LIST", 1, 0, 0, "Air Cond, Press", "UP"},
        {"an appended item not touched", {KEY_OUTER_RIGHT}, "OEW LIST", 1, 0, 0, "Air Cond, Press", "UP"},
        {"the appended item touched", {KEY_INNER_LEFT}, "OEW LIST", 2, 0, 1, "Windshield Heat", ""},
        {"a typed response", {KEY_OUTER_RIGHT, KEY_CRSR, KEY_INNER_LEFT}, "OEW LIST", 2, 0, 1, "Windshield Heat", "Z"},
        {"an inserted item", {KEY_CRSR, KEY_CHK_INS}, "OEW LIST", 3, 0, 1, " ", " "},
        {"an item checked in the run", {KEY_CHK_LIST, KEY_ENTER, KEY_CHK_CHCK}, "OEW LIST", 3, 1, 2, "Windshield Heat",
         "Z"},
    };
    auto stored = std::make_unique<ChecklistImage>();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        for (uint8_t k : s.keys) key(k);
        EXPECT_EQ(chklstView().state, 2) << "the page is still shown";
        ASSERT_EQ(FileRecordRead(FILE_CHKLST, 0, stored.get()), 0u);
        const Checklist& list = stored->list[0];
        EXPECT_EQ(stored->listCount, 1);
        EXPECT_STREQ(list.title, s.title);
        EXPECT_EQ(list.itemCount, s.items);
        EXPECT_EQ(list.runPosition, s.run);
        EXPECT_STREQ(list.challenge[s.item], s.challenge);
        EXPECT_STREQ(list.response[s.item], s.response);
    }
    const std::vector<uint8_t> selector = dir.read("USER/CHKLST.DAT");
    key(KEY_OUTER_RIGHT);   // nothing in the run view
    EXPECT_EQ(dir.read("USER/CHKLST.DAT"), selector) << "a key that changes nothing writes nothing";
}

TEST_F(ChecklistPage, InfoAndDirectReturnTheFocusAndThePageReopensAsItWasLeft)
{
    key(KEY_PAGE_CHK);
    key(KEY_CHK_NEW);
    key(KEY_CHK_EDIT);
    drainAll();
    key(KEY_INFO);
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(focus[0].payload.at(0), PAGE_INFO);
    key(KEY_PAGE_CHK);
    EXPECT_EQ(chklstView().page.view, CHKLST_VIEW_EDIT);
    const auto bank = softkeys();
    ASSERT_EQ(bank.size(), 4u);
    EXPECT_EQ(bank[0].label, "LIST");
    EXPECT_EQ(bank[1].code, KEY_CHK_INS);
    EXPECT_TRUE(contextHasColour(shared(), 47, 190)) << "EDITING";
    key(KEY_DIRECT);
    const auto direct = drain(TASK_UI_MAI);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].payload.at(0), PAGE_DIRECT);
}

TEST_F(ChecklistPage, TheRunViewHighlightsTheCompletionLineAtTheEnd)
{
    key(KEY_PAGE_CHK);
    key(KEY_CHK_NEW);
    key(KEY_CHK_EDIT);
    key(KEY_INNER_RIGHT);   // item 1: "Air Cond, Press"
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_RIGHT);   // "ARMED"
    key(KEY_CHK_LIST);
    drainAll();
    key(KEY_ENTER);
    const auto run = softkeys();
    ASSERT_EQ(run.size(), 4u);
    EXPECT_EQ(run[1].label, "RST");
    EXPECT_EQ(run[3].code, KEY_CHK_CHCK);
    EXPECT_EQ(run[3].label, "CHCK");
    DisplayContext* dc = shared();
    // The item highlighted, the completion line (below it, from y 74) in the text colour.
    EXPECT_TRUE(contextHasColour(dc, 11, 25, 60));
    EXPECT_FALSE(contextHasColour(dc, 11, 74));
    EXPECT_TRUE(contextHasColour(dc, 7, 74));
    key(KEY_CHK_CHCK);
    EXPECT_TRUE(contextHasColour(dc, 11, 74)) << ">CHECKLIST COMPLETE< highlighted";
    EXPECT_FALSE(contextHasColour(dc, 11, 25, 60));
    key(KEY_CHK_CHCK);
    EXPECT_EQ(chklstView().page.view, CHKLST_VIEW_LIST);
    EXPECT_EQ(chklstImage().list[0].runPosition, 0);
}

}  // namespace
