// The checklist page's keys and store without the process: the catalogue (NEW up to eight lists,
// delete), the edit view's phrase cycling, provisional items, insertion and deletion at the ends
// of a full list, the character cycle, the run view's completion line, and the check of a record
// read from the file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "key_codes.h"
#include "chklst_model.h"
#include "p_key.h"

namespace {

class ChecklistModel : public ::testing::Test {
protected:
    std::unique_ptr<ChecklistImage> store = std::make_unique<ChecklistImage>();
    ChecklistImage& image = *store;
    ChklstPage page;

    void SetUp() override { std::memset(&image, 0, sizeof image); }
    uint32_t key(uint8_t code) { return chklstKey(image, page, code); }
    void keys(uint8_t code, int times)
    {
        for (int i = 0; i < times; ++i) key(code);
    }
    Checklist& list() { return image.list[page.selected]; }
    std::string challenge(int i) { return image.list[page.selected].challenge[i]; }
    std::string response(int i) { return image.list[page.selected].response[i]; }
    // A list of `n` items "C1"/"R1" .. made directly in slot 0, selected, in the edit view.
    void fullList(int n)
    {
        key(KEY_CHK_NEW);
        Checklist& l = list();
        for (int i = 0; i < n; ++i) {
            std::snprintf(l.challenge[i], sizeof l.challenge[i], "C%d", i + 1);
            std::snprintf(l.response[i], sizeof l.response[i], "R%d", i + 1);
        }
        l.itemCount = n;
        key(KEY_CHK_EDIT);
    }
};

TEST_F(ChecklistModel, NewAddsUpToEightListsAndAnEmptyStoreRefusesTheOtherKeys)
{
    for (uint8_t k : {KEY_CHK_EDIT, KEY_ENTER, KEY_CRSR, KEY_CLR, KEY_OUTER_RIGHT}) key(k);
    EXPECT_EQ(page.view, CHKLST_VIEW_LIST);
    EXPECT_EQ(page.textEdit, 0);
    EXPECT_EQ(image.listCount, 0);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(key(KEY_CHK_NEW), CHKLST_DRAW | CHKLST_WRITE) << n;
        EXPECT_EQ(image.listCount, n);
        EXPECT_EQ(page.selected, n - 1) << "the new list is selected";
        EXPECT_STREQ(image.list[n - 1].title, "NEW LIST");
    }
    const auto before = std::make_unique<ChecklistImage>(image);
    EXPECT_EQ(key(KEY_CHK_NEW), 0u) << "a ninth NEW does nothing";
    EXPECT_EQ(std::memcmp(before.get(), &image, sizeof image), 0);
    EXPECT_EQ(page.selected, 7);
}

// A slot left by a deleted checklist still holds that list's items and run position: NEW empties
// the items and starts the run at the first item.
TEST_F(ChecklistModel, NewInAFreedSlotEmptiesItsItemsAndResetsTheRun)
{
    key(KEY_CHK_NEW);
    key(KEY_CHK_NEW);
    image.list[1].itemCount = 3;
    image.list[1].runPosition = 2;
    std::strcpy(image.list[1].challenge[2], "Flaps");
    page.selected = 0;
    key(KEY_CLR);   // deletes list 0; list 1 moves up, slot 1 keeps a copy of it
    ASSERT_EQ(image.listCount, 1);
    EXPECT_EQ(image.list[0].runPosition, 2);
    key(KEY_CHK_NEW);
    EXPECT_EQ(page.selected, 1);
    EXPECT_EQ(image.list[1].itemCount, 0);
    EXPECT_EQ(image.list[1].runPosition, 0);
    EXPECT_STREQ(image.list[1].challenge[2], "");
    EXPECT_STREQ(image.list[0].challenge[2], "Flaps") << "the moved list is untouched";
}

TEST_F(ChecklistModel, MoveModeReordersAndSendsTheBankWhenItEnds)
{
    for (int i = 0; i < 3; ++i) key(KEY_CHK_NEW);
    std::strcpy(image.list[0].title, "A");
    std::strcpy(image.list[1].title, "B");
    std::strcpy(image.list[2].title, "C");
    page.selected = 0;
    EXPECT_EQ(key(KEY_CHK_MOV), CHKLST_BANK | CHKLST_DRAW);
    ChklstSoftkey bank[4];
    chklstBank(page, bank);
    EXPECT_EQ(bank[2].code, KEY_CHK_MOV);
    EXPECT_EQ(bank[2].state, SOFTKEY_HIGHLIGHTED);
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);   // no list after the last: stays
    EXPECT_EQ(page.selected, 2);
    EXPECT_STREQ(image.list[0].title, "B");
    EXPECT_STREQ(image.list[1].title, "C");
    EXPECT_STREQ(image.list[2].title, "A");
    // NEW ends move mode: the bank goes again so MOV is no longer shown highlighted.
    EXPECT_EQ(key(KEY_CHK_NEW), CHKLST_BANK | CHKLST_DRAW | CHKLST_WRITE);
    EXPECT_EQ(page.moveMode, 0);
    EXPECT_EQ(key(KEY_CHK_MOV) & CHKLST_WRITE, 0u) << "turning move mode on writes nothing";
    EXPECT_EQ(key(KEY_CHK_MOV) & CHKLST_WRITE, CHKLST_WRITE) << "turning it off writes the file";
}

TEST_F(ChecklistModel, ThePhraseTablesCycleFromEitherEnd)
{
    ASSERT_EQ(kChallengePhraseCount, 64);
    ASSERT_EQ(kResponsePhraseCount, 43);
    fullList(2);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(challenge(0), "Air Cond, Press");
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(challenge(0), "Altimeter, Instr.");
    key(KEY_INNER_LEFT);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(challenge(0), "Windshield Heat") << "back from the first wraps to the last";
    key(KEY_OUTER_RIGHT);   // the response row: an outer step ends the phrase selection
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(response(0), "ARMED");
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(challenge(1), "Windshield Heat") << "a fresh back step starts at the last";
    key(KEY_OUTER_RIGHT);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(response(1), "UP");
    keys(KEY_INNER_RIGHT, 1);
    EXPECT_EQ(response(1), "ARMED") << "past the last wraps to the first";
    EXPECT_EQ(list().itemCount, 2);
}

TEST_F(ChecklistModel, AnAppendedItemIsDroppedUnlessSomethingWasSetOnIt)
{
    fullList(1);
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);   // row 2: past the end, a provisional item 2
    EXPECT_EQ(list().itemCount, 2);
    EXPECT_EQ(page.provisional, 1);
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);   // row 4 would be past it: the cursor stays on the provisional item
    EXPECT_EQ(page.rowCursor, 3);
    EXPECT_EQ(list().itemCount, 2);
    keys(KEY_OUTER_LEFT, 2);   // above it: dropped
    EXPECT_EQ(page.rowCursor, 1);
    EXPECT_EQ(list().itemCount, 1);
    EXPECT_EQ(page.provisional, 0);

    key(KEY_OUTER_RIGHT);   // appended again, then LIST drops it and writes the file
    EXPECT_EQ(list().itemCount, 2);
    EXPECT_EQ(key(KEY_CHK_LIST), CHKLST_BANK | CHKLST_DRAW | CHKLST_WRITE);
    EXPECT_EQ(image.list[0].itemCount, 1);

    key(KEY_CHK_EDIT);
    keys(KEY_OUTER_RIGHT, 2);
    key(KEY_INNER_RIGHT);   // a phrase set: the item is kept
    EXPECT_EQ(page.provisional, 0);
    key(KEY_CHK_LIST);
    EXPECT_EQ(image.list[0].itemCount, 2);
    EXPECT_STREQ(image.list[0].challenge[1], "Air Cond, Press");
}

// On a new list the first row shown is the empty slot of item 1. A phrase or a character set
// there makes it an item, which LIST keeps.
TEST_F(ChecklistModel, APhraseOrACharacterOnANewListsFirstRowMakesAnItem)
{
    key(KEY_CHK_NEW);
    key(KEY_CHK_EDIT);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(list().itemCount, 1);
    EXPECT_EQ(page.provisional, 0);
    EXPECT_EQ(page.rowCursor, 0);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(challenge(0), "Altimeter, Instr.") << "the selection goes on from the first phrase";
    key(KEY_CHK_LIST);
    EXPECT_EQ(image.list[0].itemCount, 1);

    key(KEY_CHK_NEW);
    key(KEY_CHK_EDIT);
    key(KEY_CRSR);
    key(KEY_INNER_RIGHT);   // "0"
    EXPECT_EQ(list().itemCount, 1);
    key(KEY_ENTER);
    key(KEY_CHK_LIST);
    EXPECT_EQ(image.list[1].itemCount, 1);
    EXPECT_STREQ(image.list[1].challenge[0], "0");
}

TEST_F(ChecklistModel, InsertPushesItemsDownAndAFullListTakesNoMore)
{
    fullList(3);
    keys(KEY_OUTER_RIGHT, 3);   // row 3: the response of item 1
    EXPECT_EQ(key(KEY_CHK_INS), CHKLST_DRAW) << "written later";
    EXPECT_EQ(list().itemCount, 4);
    EXPECT_EQ(challenge(0), "C1");
    EXPECT_EQ(challenge(1), " ");
    EXPECT_EQ(response(1), " ");
    EXPECT_EQ(challenge(2), "C2");
    EXPECT_EQ(response(3), "R3");

    list().itemCount = 50;
    EXPECT_EQ(key(KEY_CHK_INS), 0u);
    EXPECT_EQ(list().itemCount, 50);
}

// On a full list the cursor stops at the last response (row 99): it never reaches the spare 51st
// slot, so a phrase never lands there and CLR never takes the last item's deletion path from it.
TEST_F(ChecklistModel, TheCursorStopsAtTheLastRowOfAFullList)
{
    fullList(50);
    keys(KEY_OUTER_RIGHT_FAST, 120);
    EXPECT_EQ(page.rowCursor, 99);
    EXPECT_EQ(list().itemCount, 50);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(response(49), "ARMED");
    EXPECT_STREQ(list().response[50], "") << "the spare slot is untouched";
    key(KEY_OUTER_RIGHT);
    key(KEY_CLR);   // still row 99: the response is emptied, no item deleted
    EXPECT_EQ(page.rowCursor, 99);
    EXPECT_EQ(response(49), "");
    EXPECT_EQ(challenge(49), "C50");
    EXPECT_EQ(list().itemCount, 50);
}

TEST_F(ChecklistModel, ClrEmptiesAChallengeThenDeletesTheItem)
{
    fullList(3);
    list().runPosition = 3;   // a completed run
    keys(KEY_OUTER_RIGHT, 2);   // item 1
    key(KEY_CLR);
    EXPECT_EQ(challenge(1), "");
    EXPECT_EQ(list().itemCount, 3);
    key(KEY_CLR);
    EXPECT_EQ(list().itemCount, 2);
    EXPECT_EQ(challenge(1), "C3");
    EXPECT_EQ(challenge(2), "") << "the vacated slot is emptied";
    EXPECT_EQ(list().runPosition, 2) << "the run position stays within the items";
    EXPECT_TRUE(chklstValid(image)) << "what the page leaves is a file it loads again";

    key(KEY_CLR);   // "C3", now the last item
    key(KEY_CLR);
    EXPECT_EQ(list().itemCount, 1);
    EXPECT_EQ(page.rowCursor, 0) << "the cursor moves up to the previous item";
    key(KEY_CLR);
    key(KEY_CLR);   // a single item is emptied and kept
    EXPECT_EQ(list().itemCount, 1);
    EXPECT_EQ(challenge(0), "");
    EXPECT_EQ(response(0), "");
}

TEST_F(ChecklistModel, TheCharacterCycle)
{
    struct Case {
        char from;
        bool up, lower;
        char to;
    } const cases[] = {
        {' ', true, true, '0'},  {'9', true, true, 'A'},  {'Z', true, true, 'a'},   {'Z', true, false, ' '},
        {'z', true, true, ' '},  {' ', false, true, 'z'}, {' ', false, false, 'Z'}, {'0', false, true, ' '},
        {'A', false, true, '9'}, {'a', false, true, 'Z'}, {'M', true, false, 'N'},  {',', true, true, 'A'},
        {'b', false, false, 'A'}, {'\x7f', true, true, 'A'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chklstCycleChar(c.from, c.up, c.lower), c.to)
            << "'" << c.from << "' " << (c.up ? "up" : "down") << (c.lower ? " lower" : "");
    }
}

TEST_F(ChecklistModel, ATitleTakesLowerCaseAndAResponseDoesNot)
{
    key(KEY_CHK_NEW);
    key(KEY_CRSR);
    keys(KEY_OUTER_RIGHT, 30);
    EXPECT_EQ(page.charCursor, 19);
    key(KEY_INNER_LEFT);   // blank down: "z", the title padded with blanks up to the cursor
    EXPECT_EQ(std::string(list().title), "NEW LIST           z");
    EXPECT_EQ(key(KEY_CRSR), CHKLST_DRAW | CHKLST_WRITE) << "the end of text edit writes the file";

    key(KEY_CHK_EDIT);
    key(KEY_OUTER_RIGHT);   // a provisional item, row 1
    key(KEY_CRSR);
    key(KEY_INNER_LEFT);    // "Z"
    key(KEY_INNER_RIGHT);   // "Z" up: blank, no lower case in a response
    EXPECT_EQ(response(0), " ");
    EXPECT_EQ(page.provisional, 0);
    key(KEY_CLR);           // within the text: blanked; the cursor stays at 0
    EXPECT_EQ(page.charCursor, 0);
}

TEST_F(ChecklistModel, TheCompletionLineAndTheEndOfARun)
{
    fullList(4);
    key(KEY_CHK_LIST);
    EXPECT_EQ(key(KEY_ENTER), CHKLST_BANK | CHKLST_DRAW);
    EXPECT_EQ(page.view, CHKLST_VIEW_RUN);
    const bool shown[] = {false, false, true, true, true};
    for (int run = 0; run <= 4; ++run) {
        EXPECT_EQ(list().runPosition, run);
        EXPECT_EQ(chklstCompleteShown(list()), shown[run]) << "run position " << run;
        if (run < 4) {
            EXPECT_EQ(key(KEY_CHK_CHCK), CHKLST_DRAW);
        }
    }
    EXPECT_EQ(key(KEY_CHK_CHCK), CHKLST_BANK | CHKLST_DRAW) << "CHCK on the completion line";
    EXPECT_EQ(page.view, CHKLST_VIEW_LIST);
    EXPECT_EQ(list().runPosition, 0) << "the next run starts at item 1";

    key(KEY_ENTER);
    key(KEY_ENTER);
    key(KEY_ENTER);
    EXPECT_EQ(list().runPosition, 2);
    key(KEY_CHK_RST);
    EXPECT_EQ(list().runPosition, 0);
    for (uint8_t k : {KEY_OUTER_RIGHT, KEY_INNER_RIGHT, KEY_CRSR, KEY_CLR}) EXPECT_EQ(key(k), 0u);

    Checklist empty{};
    EXPECT_TRUE(chklstCompleteShown(empty)) << "a list without items is complete";
}

TEST_F(ChecklistModel, ARecordFromTheFileIsChecked)
{
    EXPECT_TRUE(chklstValid(image)) << "the empty store";
    struct Case {
        const char* name;
        void (*spoil)(ChecklistImage&);
        bool valid;
    } const cases[] = {
        {"eight lists", [](ChecklistImage& i) { i.listCount = 8; }, true},
        {"nine lists", [](ChecklistImage& i) { i.listCount = 9; }, false},
        {"eleven lists", [](ChecklistImage& i) { i.listCount = 11; }, false},
        {"negative list count", [](ChecklistImage& i) { i.listCount = -1; }, false},
        {"fifty items", [](ChecklistImage& i) { i.list[0].itemCount = 50; }, true},
        {"fifty-one items", [](ChecklistImage& i) { i.list[0].itemCount = 51; }, false},
        {"negative items in a free slot", [](ChecklistImage& i) { i.list[10].itemCount = -1; }, false},
        {"run at the count", [](ChecklistImage& i) { i.list[2].itemCount = 3; i.list[2].runPosition = 3; }, true},
        {"run past the count", [](ChecklistImage& i) { i.list[2].itemCount = 3; i.list[2].runPosition = 4; }, false},
        {"negative run", [](ChecklistImage& i) { i.list[2].runPosition = -1; }, false},
        {"a 41-character title", [](ChecklistImage& i) { std::memset(i.list[0].title, 'A', 41); }, true},
        {"an unterminated title", [](ChecklistImage& i) { std::memset(i.list[0].title, 'A', 42); }, false},
        {"an unterminated spare challenge",
         [](ChecklistImage& i) { std::memset(i.list[3].challenge[50], 'A', 42); }, false},
        {"an unterminated response of a free slot",
         [](ChecklistImage& i) { std::memset(i.list[10].response[0], 'A', 42); }, false},
    };
    for (const Case& c : cases) {
        std::memset(&image, 0, sizeof image);
        c.spoil(image);
        EXPECT_EQ(chklstValid(image), c.valid) << c.name;
    }
}

}  // namespace
