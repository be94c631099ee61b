// The checklist page's store and keys (see chklst_model.h): the phrase tables, the check of a record
// read from the file, loading with the fall-back to the other copy, and what every key of the
// three views does to the page variables and the store. No drawing and no signals here; called
// on the checklist process's thread only (and by its tests and fuzz target), no state of its own.
#include <algorithm>
#include <bit>
#include <cstring>

#include "file.h"
#include "key_codes.h"
#include "chklst_model.h"

// Holds the checklist store's rules and turns each key into changes of the store and the page
// variables. chklstKey hands the key to the handler of the current view, which edits the image in
// place and returns effect bits; drawing, writing and sending the bank are left to the caller.
// Records are read straight into the packed structure, hence the byte order demanded here, and
// chklstValid must accept them before use. The handlers then keep the same limits: item counts of
// 0 to 50, run positions within the count, and texts that end in a NUL.
static_assert(std::endian::native == std::endian::little, "the store is kept in the file's byte order");

// No phrase is longer than 19 characters, the length text edit can reach, so a chosen phrase can
// be edited to its end. The table must fill its declared count: a missing entry would be a null
// pointer, which stepPhrase would pass on to strnlen.
const char* const kChallengePhrases[kChallengePhraseCount] = {
    "Air Cond, Press",     "Altimeter, Instr.",   "Altimeters",          "Annunciator Lights",
    "Anti Ice",            "Approach Briefing",   "Auto Ignition",       "Autopilot",
    "Avionics Master",     "Battery Switch",      "Bleed Air Valves",    "Cabin Door Light",
    "Cabin Sign",          "Cabin Temp Mode",     "Cabin",               "Circuit Breakers",
    "Condition Levers",    "Control Lock",        "Cowl Flaps",          "Crossfeed Valve",
    "Current Limiters",    "Electric Trim",       "Engine Instruments",  "Enviro System",
    "Exterior Inspection", "Flaps",               "Flight Controls",     "Flight Recorder",
    "Flight Director",     "Fuel Control Heat",   "Fuel",                "Generators",
    "Instruments",         "Inverter",            "Inverters",           "Landing Gear Handle",
    "Landing Gear",        "Lights, Strobes",     "Lights",              "Mags",
    "Mixture",             "O2 Control/Pressure", "Oil Pressure",        "Overspeed Governors",
    "Oxygen",              "Papers",              "Parking Brake",       "Power Levers",
    "Press. System",       "Primary Governors",   "Prop Feather",        "Prop Sync",
    "Propeller Controls",  "Propeller Levers",    "Radar",               "Rotating Beacon",
    "Rudder,Aileron Trim", "Stabilizer Trim",     "Takeoff Briefing",    "Transfer Pumps",
    "Transponder",         "Vent Blower",         "Voltmeters",          "Windshield Heat",
};

// These are in capitals throughout, which matches editKey offering no lower case on response rows.
const char* const kResponsePhrases[kResponsePhraseCount] = {
    "ARMED",         "AS REQD",        "AUTO",          "CHECK BOTH",    "CHECK, OFF",        "CHECK, ON",
    "CHECKED",       "CHECKED, AS REQD", "CHECKED, NO FLAGS", "CHECKED, OFF", "CHECKED, OUT", "CHECKED, SET",
    "CLOSED",        "COMPLETE",       "CUT-OFF",       "DOWN",          "DOWN, 3 GREEN",     "EXERCISED",
    "FEATHER",       "FREE, CORRECT",  "FREE, ZERO",    "FULL RICH",     "HI RPM",            "IDLE",
    "IN ",           "LO IDLE",        "LOW RPM",       "NORMAL",        "NOTIFY",            "NS/FSB",
    "OFF",           "OFF, AS REQD",   "ON BOARD",      "ON",            "ON, CHECKED",       "OPEN",
    "RESET FOR TO",  "REVIEWED",       "SET",           "SET, PRESS.",   "SET, X-CHECKED",    "TESTED, CLEAR",
    "UP",
};

namespace {

bool terminated(const char (&text)[kChecklistTextSize])
{
    // The search stops at the field's 42 bytes, so a field without a NUL is reported and not read
    // past.
    return std::memchr(text, '\0', kChecklistTextSize) != nullptr;
}

// A text field set to `text` (cut to 41 characters), the rest NUL.
void setText(char (&field)[kChecklistTextSize], const char* text)
{
    // The whole field is cleared first because it goes to the file as raw bytes, and so that the
    // NUL is there after at most 41 copied characters. `text` must therefore not point into
    // `field`.
    std::memset(field, 0, kChecklistTextSize);
    std::memcpy(field, text, strnlen(text, kChecklistTextSize - 1));
}

void clearText(char (&field)[kChecklistTextSize]) { std::memset(field, 0, kChecklistTextSize); }

int32_t textLength(const char (&field)[kChecklistTextSize])
{
    return static_cast<int32_t>(strnlen(field, kChecklistTextSize - 1));
}

bool isBack(uint8_t key)
{
    return key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST || key == KEY_INNER_LEFT || key == KEY_INNER_LEFT_FAST;
}
// This test and the next one rely on the key codes of one knob being consecutive, from slow left
// to fast right.
bool isOuter(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST; }
bool isInner(uint8_t key) { return key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST; }

int32_t listCount(const ChecklistImage& image)
{
    return std::clamp(static_cast<int32_t>(image.listCount), 0, kChecklistMaxLists);
}

// The selected checklist (the store is checked on loading and kept within its limits).
Checklist& selectedList(ChecklistImage& image, const ChklstPage& page)
{
    return image.list[std::clamp<int32_t>(page.selected, 0, kChecklistSlots - 1)];
}

int32_t itemCount(const Checklist& list)
{
    return std::clamp(static_cast<int32_t>(list.itemCount), 0, kChecklistMaxItems);
}

// The item count drops by one; a run position past the end follows it, so that a stored list
// always keeps its run position within its items.
void dropLastItem(Checklist& list)
{
    list.itemCount = std::max(0, itemCount(list) - 1);
    // With 5 items and the run complete at 5, both become 4 and the list still counts as complete.
    // Without this chklstValid would refuse the stored record.
    list.runPosition = std::clamp(static_cast<int32_t>(list.runPosition), 0, static_cast<int32_t>(list.itemCount));
}

// The text the row cursor's row edits.
char (&rowText(Checklist& list, int16_t row))[kChecklistTextSize]
{
    // Row 7 is item index 3 and odd, so its response. The result refers into the store, so
    // whatever the callers write there changes the list itself.
    const int32_t item = std::clamp<int32_t>(row / 2, 0, kChecklistItemSlots - 1);
    return row % 2 == 0 ? list.challenge[item] : list.response[item];
}

// A phrase or a character was set on item `item`: it is an item of the list from now on (on an
// empty list the first row is the spare slot 0, which this makes item 1), and no longer an
// untouched provisional one.
void touchItem(Checklist& list, ChklstPage& page, int32_t item)
{
    // On an empty list item 0 is not below the count 0, so the count becomes 1. An item already
    // within the list leaves the count alone.
    if (item >= itemCount(list)) list.itemCount = std::min(item + 1, kChecklistMaxItems);
    page.provisional = 0;
}

// ---- character editing ---------------------------------------------------------------------------

// The knobs on a text of `chars` characters; returns true when the text changed.
bool editCharacter(char (&text)[kChecklistTextSize], ChklstPage& page, uint8_t key, int32_t chars, bool lowerCase)
{
    // The cursor runs from 0 to chars - 1, so 0 to 19 for a title and 0 to 18 for an item, and
    // stops at either end without wrapping.
    const int16_t last = static_cast<int16_t>(chars - 1);
    page.charCursor = std::clamp<int16_t>(page.charCursor, 0, last);
    if (isOuter(key)) {
        const int32_t moved = page.charCursor + (isBack(key) ? -1 : 1);
        page.charCursor = static_cast<int16_t>(std::clamp<int32_t>(moved, 0, last));
        // Moving the cursor leaves the text alone; editKey uses this result to decide whether to
        // call touchItem.
        return false;
    }
    const int32_t at = page.charCursor;
    const int32_t length = textLength(text);
    // A cursor past the end first pads the text with blanks. For "AB" with the cursor at 4,
    // positions 2 to 4 become blanks and the NUL goes to 5; an upward step then turns the blank at
    // 4 into '0'. The NUL lands at index 20 at the furthest, well inside the 42 bytes.
    if (length < at + 1) {
        std::memset(text + length, ' ', static_cast<size_t>(at + 1 - length));
        text[at + 1] = '\0';
    }
    text[at] = chklstCycleChar(text[at], !isBack(key), lowerCase);
    return true;
}

// KEY_CLR in text edit: the character under the cursor becomes a blank when the cursor lies
// within the text.
void blankCharacter(char (&text)[kChecklistTextSize], const ChklstPage& page)
{
    // Past the end nothing is written, as a blank there would replace the NUL.
    if (page.charCursor >= 0 && page.charCursor < textLength(text)) text[page.charCursor] = ' ';
}

void cursorBack(ChklstPage& page) { page.charCursor = static_cast<int16_t>(std::max(0, page.charCursor - 1)); }

// ---- the list view ------------------------------------------------------------------------------

// Move mode goes off; the bank is sent again when it was on (its MOV key is highlighted).
uint32_t moveModeOff(ChklstPage& page)
{
    const bool was = page.moveMode != 0;
    page.moveMode = 0;
    return was ? uint32_t{CHKLST_BANK} : 0u;
}

uint32_t newList(ChecklistImage& image, ChklstPage& page)
{
    const int32_t n = listCount(image);
    // A full catalogue returns before anything changes, so move mode stays as it was.
    if (n >= kChecklistMaxLists) return 0;
    const uint32_t effect = moveModeOff(page);
    Checklist& list = image.list[n];
    setText(list.title, "NEW LIST");
    // Slot n can still hold the texts of a deleted list, since deleteList just lowers the count.
    // The loop is bounded by that old item count, so it must run before itemCount is set to 0.
    for (int32_t i = 0; i < itemCount(list); ++i) {
        clearText(list.challenge[i]);
        clearText(list.response[i]);
    }
    list.itemCount = 0;
    list.runPosition = 0;   // a new list starts its run at the first item
    page.selected = static_cast<int8_t>(n);
    image.listCount = static_cast<int16_t>(n + 1);
    return effect | CHKLST_DRAW | CHKLST_WRITE;
}

void deleteList(ChecklistImage& image, ChklstPage& page)
{
    const int32_t n = listCount(image);
    // There must be at least one list: with n at 0 the upper bound would be -1, below the lower
    // one, which std::clamp does not allow. listKey checks this before calling.
    const int32_t at = std::clamp<int32_t>(page.selected, 0, n - 1);
    // With 4 lists and index 1 selected, list 2 is copied to 1 and 3 to 2. Slot 3 keeps its old
    // content but falls outside the new count of 3.
    for (int32_t i = at; i + 1 < n; ++i) image.list[i] = image.list[i + 1];
    image.listCount = static_cast<int16_t>(n - 1);
    page.selected = 0;
}

uint32_t listKey(ChecklistImage& image, ChklstPage& page, uint8_t key)
{
    const int32_t n = listCount(image);
    if (isOuter(key) || isInner(key)) {
        if (page.textEdit) {
            if (n == 0) return 0;
            editCharacter(selectedList(image, page).title, page, key, kChecklistTitleChars, true);
            return CHKLST_DRAW;
        }
        if (isInner(key)) return 0;
        const int32_t step = isBack(key) ? -1 : 1;
        const int32_t other = page.selected + step;
        if (page.moveMode) {
            // At either end the move is refused before the swap, which would otherwise bring in a
            // slot that is not in use.
            if (other < 0 || other >= n) return 0;
            // The whole lists change places, run positions included, and the selection then
            // follows the moved list. Each step changes the store in memory; the write is asked
            // for when KEY_CHK_MOV or KEY_ENTER ends the mode.
            std::swap(image.list[page.selected], image.list[other]);
        }
        // The inner max keeps the upper bound at 0 for an empty catalogue, so the selection stays
        // at 0 there.
        page.selected = static_cast<int8_t>(std::clamp(other, 0, std::max(0, n - 1)));
        return CHKLST_DRAW;
    }
    switch (key) {
    case KEY_CHK_EDIT:
        if (n == 0) return 0;
        page.moveMode = 0;
        page.view = CHKLST_VIEW_EDIT;
        // The edit view opens on the first challenge with no mode left over from an earlier visit,
        // so the first inner knob turn starts a phrase table afresh.
        page.rowCursor = 0;
        page.textEdit = 0;
        page.provisional = 0;
        page.phraseSelection = 0;
        return CHKLST_BANK | CHKLST_DRAW;
    case KEY_CHK_NEW: return newList(image, page);
    case KEY_CHK_MOV: {
        if (page.textEdit) return 0;
        // Switching the mode on changes nothing in the store, so a write is asked for when it goes
        // off.
        const uint32_t write = page.moveMode ? uint32_t{CHKLST_WRITE} : 0u;
        page.moveMode = !page.moveMode;
        return write | CHKLST_BANK | CHKLST_DRAW;
    }
    case KEY_CRSR: {
        if (page.moveMode || n == 0) return 0;
        // Here too the write belongs to leaving text edit, not to entering it.
        const uint32_t write = page.textEdit ? uint32_t{CHKLST_WRITE} : 0u;
        page.textEdit = !page.textEdit;
        page.charCursor = 0;
        return write | CHKLST_DRAW;
    }
    case KEY_ENTER:
        if (page.textEdit || page.moveMode) {
            page.textEdit = 0;
            page.moveMode = 0;
            return CHKLST_WRITE | CHKLST_BANK | CHKLST_DRAW;
        }
        // The run position is left as stored, so a run left with LIST goes on where it stopped.
        // Without lists the list view stays.
        if (n > 0) page.view = CHKLST_VIEW_RUN;
        return CHKLST_BANK | CHKLST_DRAW;
    case KEY_CLR: {
        uint32_t effect = 0;
        if (page.textEdit) {
            if (n > 0) blankCharacter(selectedList(image, page).title, page);
        } else if (n > 0) {
            // Deleting also ends move mode, as the selection goes back to the first list and no
            // longer marks the one being moved.
            effect = moveModeOff(page);
            deleteList(image, page);
        }
        cursorBack(page);
        return effect | CHKLST_DRAW | CHKLST_WRITE;
    }
    default: return 0;
    }
}

// ---- the edit view ------------------------------------------------------------------------------

// Deleting the item at the row cursor (a challenge row).
void deleteItem(Checklist& list, ChklstPage& page)
{
    const int32_t count = itemCount(list);
    const int32_t item = page.rowCursor / 2;
    // The last remaining item is emptied but kept, so deleting never takes the count from 1 to 0.
    if (count <= 1) {
        clearText(list.challenge[0]);
        clearText(list.response[0]);
        return;
    }
    if (item == count - 1) {
        // The cursor goes to the challenge of the item before, as its own row is about to
        // disappear: with 3 items, row 4 becomes row 2. `item` was taken beforehand and still
        // names the deleted one.
        page.rowCursor = static_cast<int16_t>(page.rowCursor - 2);
        if (page.provisional) {
            page.provisional = 0;
        } else {
            clearText(list.challenge[item]);
            clearText(list.response[item]);
        }
        dropLastItem(list);
        return;
    }
    if (item >= count) return;
    // Later items move up by one and the cursor row stays, so it now shows the item that followed.
    // Deleting index 1 of 5 copies 2, 3 and 4 down, then clears index 4, which would otherwise
    // stay behind as a duplicate.
    for (int32_t i = item; i + 1 < count; ++i) {
        std::memcpy(list.challenge[i], list.challenge[i + 1], kChecklistTextSize);
        std::memcpy(list.response[i], list.response[i + 1], kChecklistTextSize);
    }
    clearText(list.challenge[count - 1]);
    clearText(list.response[count - 1]);
    dropLastItem(list);
}

// The inner knob steps through the phrase table of the row's kind.
void stepPhrase(Checklist& list, ChklstPage& page, bool back)
{
    const bool challenge = page.rowCursor % 2 == 0;
    // The reference lets one piece of code step either index, so challenges and responses each
    // keep their own place.
    int16_t& index = challenge ? page.challengePhrase : page.responsePhrase;
    const int16_t count = challenge ? kChallengePhraseCount : kResponsePhraseCount;
    // The first turn enters the table at an end, whatever the index was: forwards at entry 0,
    // backwards at the last. Later turns go on from there and wrap, so one step back from
    // challenge 0 gives 63.
    if (!page.phraseSelection) {
        page.phraseSelection = 1;
        index = back ? static_cast<int16_t>(count - 1) : 0;
    } else {
        index = static_cast<int16_t>(index + (back ? -1 : 1));
        if (index < 0) index = static_cast<int16_t>(count - 1);
        if (index >= count) index = 0;
    }
    // The phrase replaces the whole text of the row. Moving on to another row leaves it in place.
    setText(rowText(list, page.rowCursor), challenge ? kChallengePhrases[index] : kResponsePhrases[index]);
    touchItem(list, page, page.rowCursor / 2);
}

void itemEdit(Checklist& list, ChklstPage& page, uint8_t key)
{
    const bool back = isBack(key);
    if (isOuter(key)) {
        // Changing rows ends the stepping, so the next inner turn does not carry on from the
        // phrase of another row.
        page.phraseSelection = 0;
        if (back) {
            --page.rowCursor;
            // An appended item nobody filled goes away when the cursor moves back above its
            // challenge. With 4 items its rows are 6 and 7, so reaching row 5 drops it and leaves
            // 3.
            if (page.provisional && page.rowCursor < 2 * itemCount(list) - 2) {
                dropLastItem(list);
                page.provisional = 0;
            }
        } else if (page.rowCursor < kChecklistLastRow) {
            ++page.rowCursor;
        }
    } else {
        stepPhrase(list, page, back);
    }
    if (page.rowCursor < 0) page.rowCursor = 0;
    const int32_t count = itemCount(list);
    // Stepping past the last response appends an item. With 3 items the rows are 0 to 5, so row 6
    // raises the count to 4. An empty list has its limit at -1, so an outer turn in either
    // direction appends the first item.
    if (page.rowCursor > 2 * count - 1 && count < kChecklistMaxItems) {
        if (page.provisional) {
            // While the appended item is untouched a second one is refused and the cursor is put
            // back on its response.
            --page.rowCursor;
        } else {
            page.provisional = 1;
            page.challengePhrase = 0;
            page.responsePhrase = 0;
            list.itemCount = count + 1;
        }
    }
}

void insertItem(Checklist& list, const ChklstPage& page)
{
    const int32_t count = itemCount(list);
    if (count >= kChecklistMaxItems) return;
    const int32_t at = std::min<int32_t>(page.rowCursor / 2, count);
    // Copying runs from the end downwards so that no item is overwritten before it has been moved.
    // Inserting at index 1 of 3 copies 2 to 3, then 1 to 2. The count is below 50 here, so the
    // highest slot written is 49.
    for (int32_t i = count; i > at; --i) {
        std::memcpy(list.challenge[i], list.challenge[i - 1], kChecklistTextSize);
        std::memcpy(list.response[i], list.response[i - 1], kChecklistTextSize);
    }
    // The text is one blank and not empty, so KEY_CLR on the new challenge clears it first and
    // needs a second press to delete the item.
    setText(list.challenge[at], " ");
    setText(list.response[at], " ");
    list.itemCount = count + 1;
}

// "LIST" in the edit and run views: an untouched appended item is dropped, the list view opens.
uint32_t toList(ChecklistImage& image, ChklstPage& page)
{
    uint32_t effect = CHKLST_BANK | CHKLST_DRAW;
    if (page.provisional) {
        // This must come before the flag is cleared and while `selected` still names the edited
        // list.
        dropLastItem(selectedList(image, page));
        page.provisional = 0;
        effect |= CHKLST_WRITE;
    }
    page.view = CHKLST_VIEW_LIST;
    page.textEdit = 0;
    page.phraseSelection = 0;
    return effect;
}

uint32_t editKey(ChecklistImage& image, ChklstPage& page, uint8_t key)
{
    Checklist& list = selectedList(image, page);
    page.rowCursor = std::clamp<int16_t>(page.rowCursor, 0, kChecklistLastRow);
    if (isOuter(key) || isInner(key)) {
        if (page.textEdit) {
            // Challenge rows offer a to z as well; response rows go from Z straight to blank.
            const bool challenge = page.rowCursor % 2 == 0;
            if (editCharacter(rowText(list, page.rowCursor), page, key, kChecklistItemChars, challenge)) {
                touchItem(list, page, page.rowCursor / 2);
            }
            page.provisional = 0;
        } else {
            itemEdit(list, page, key);
        }
        return CHKLST_DRAW;
    }
    switch (key) {
    case KEY_CHK_LIST: return toList(image, page);
    case KEY_CHK_INS:
        // At 50 items the key is ignored, without even a redraw.
        if (itemCount(list) >= kChecklistMaxItems) return 0;
        insertItem(list, page);
        return CHKLST_DRAW;
    case KEY_CRSR:
        page.textEdit = !page.textEdit;
        page.charCursor = 0;
        return CHKLST_DRAW;
    case KEY_ENTER:
        if (!page.textEdit) return 0;
        page.textEdit = 0;
        return CHKLST_WRITE | CHKLST_DRAW;
    case KEY_CLR:
        if (page.textEdit) {
            blankCharacter(rowText(list, page.rowCursor), page);
        } else {
            char (&text)[kChecklistTextSize] = rowText(list, page.rowCursor);
            // Deleting takes two presses on a challenge that holds text: the first empties it, the
            // second finds it empty and removes the item. A response row is just emptied, however
            // often the key is pressed.
            if (page.rowCursor % 2 == 0 && text[0] == '\0') deleteItem(list, page);
            else clearText(text);
            // The phrase shown is gone, so the next inner turn starts at an end of the table.
            page.phraseSelection = 0;
        }
        cursorBack(page);
        return CHKLST_DRAW;
    default: return 0;
    }
}

// ---- the run view --------------------------------------------------------------------------------

uint32_t runKey(ChecklistImage& image, ChklstPage& page, uint8_t key)
{
    Checklist& list = selectedList(image, page);
    switch (key) {
    case KEY_CHK_CHCK:
    case KEY_ENTER:
        // With 3 items the presses give 1, 2 and 3, where 3 shows the list as complete. The next
        // press would give 4, so the run goes back to 0 and the list view opens. An empty list
        // does this on the first press.
        list.runPosition = std::max(0, static_cast<int32_t>(list.runPosition)) + 1;
        if (list.runPosition > itemCount(list)) {
            // The position has to be reset as well as the view, because a value above the item
            // count would make chklstValid refuse the record.
            list.runPosition = 0;
            page.view = CHKLST_VIEW_LIST;
            return CHKLST_BANK | CHKLST_DRAW;
        }
        return CHKLST_DRAW;
    case KEY_CHK_RST:
        list.runPosition = 0;
        return CHKLST_DRAW;
    case KEY_CHK_LIST: return toList(image, page);
    default: return 0;
    }
}

}  // namespace

bool chklstValid(const ChecklistImage& image)
{
    if (image.listCount < 0 || image.listCount > kChecklistMaxLists) return false;
    // The free slots are checked too, so one bad text in an unused list refuses the whole record.
    for (const Checklist& list : image.list) {
        if (list.itemCount < 0 || list.itemCount > kChecklistMaxItems) return false;
        if (list.runPosition < 0 || list.runPosition > list.itemCount) return false;
        if (!terminated(list.title)) return false;
        // The spare 51st slot is included, because rowText can reach it through its clamp.
        for (int32_t i = 0; i < kChecklistItemSlots; ++i) {
            if (!terminated(list.challenge[i]) || !terminated(list.response[i])) return false;
        }
    }
    return true;
}

ChklstSource chklstLoad(ChecklistImage& image)
{
    if (FileRecordRead(FILE_CHKLST, 0, &image) == 0) {
        if (chklstValid(image)) return CHKLST_FROM_FILE;
        // The current copy holds a record the page never writes: the other copy may hold the one
        // before it. (A CRC failure the read has already taken to the other copy.)
        const int32_t other = FileRecordEntry(FILE_CHKLST).selector ^ 1;
        // The selector is 0 or 1, so the exclusive or names the copy not in use. This read
        // replaces the refused record in `image`, hence the second check.
        if (FileRecordReadCopy(FILE_CHKLST, other, &image) == 0 && chklstValid(image)) return CHKLST_FROM_OTHER;
    }
    // All zeros is a valid store: no lists, counts and positions of 0, and empty texts that end in
    // a NUL. It also wipes whatever a refused read left behind.
    std::memset(&image, 0, sizeof image);
    chklstSave(image);
    return CHKLST_EMPTY;
}

bool chklstSave(const ChecklistImage& image) { return FileRecordWrite(FILE_CHKLST, 0, &image) == 0; }

void chklstStoredForm(const ChecklistImage& image, const ChklstPage& page, ChecklistImage& out)
{
    // The item is dropped from the copy, so the pilot can go on editing the provisional item in
    // the page's own store.
    out = image;
    if (page.provisional) dropLastItem(selectedList(out, page));
}

char chklstCycleChar(char c, bool up, bool lowerCase)
{
    char next;
    if (up) {
        switch (c) {
        case ' ': next = '0'; break;
        case '9': next = 'A'; break;
        case 'Z': next = lowerCase ? 'a' : ' '; break;
        case 'z': next = ' '; break;
        default: next = static_cast<char>(c + 1); break;
        }
    } else {
        switch (c) {
        case ' ': next = lowerCase ? 'z' : 'Z'; break;
        case '0': next = ' '; break;
        case 'A': next = '9'; break;
        case 'a': next = 'Z'; break;
        default: next = static_cast<char>(c - 1); break;
        }
    }
    // The test is on the result, not on `c`, and catches the punctuation found in the phrases. A
    // ',' steps up to '-' and becomes 'A', while '/' steps up to '0', which is kept. With
    // `lowerCase` off, 'b' steps to 'c' and also becomes 'A'.
    const bool inCycle = next == ' ' || (next >= '0' && next <= '9') || (next >= 'A' && next <= 'Z') ||
                         (lowerCase && next >= 'a' && next <= 'z');
    return inCycle ? next : 'A';
}

uint32_t chklstKey(ChecklistImage& image, ChklstPage& page, uint8_t key)
{
    switch (page.view) {
    case CHKLST_VIEW_LIST: return listKey(image, page, key);
    case CHKLST_VIEW_EDIT: return editKey(image, page, key);
    case CHKLST_VIEW_RUN: return runKey(image, page, key);
    // Neither the page nor the store is touched for an unknown view.
    default: return CHKLST_BAD_VIEW;
    }
}

void chklstBank(const ChklstPage& page, ChklstSoftkey out[4])
{
    // Unused places are filled explicitly, so the four entries are set in every view and no label
    // is null.
    const ChklstSoftkey blank{KEY_NONE, SOFTKEY_BLANK, ""};
    switch (page.view) {
    case CHKLST_VIEW_EDIT:
        out[0] = {KEY_CHK_LIST, SOFTKEY_NORMAL, "LIST"};
        out[1] = {KEY_CHK_INS, SOFTKEY_NORMAL, "INS"};
        out[2] = blank;
        out[3] = blank;
        break;
    case CHKLST_VIEW_RUN:
        out[0] = {KEY_CHK_LIST, SOFTKEY_NORMAL, "LIST"};
        out[1] = {KEY_CHK_RST, SOFTKEY_NORMAL, "RST"};
        out[2] = blank;
        out[3] = {KEY_CHK_CHCK, SOFTKEY_NORMAL, "CHCK"};
        break;
    default:
        out[0] = {KEY_CHK_EDIT, SOFTKEY_NORMAL, "EDIT"};
        out[1] = {KEY_CHK_NEW, SOFTKEY_NORMAL, "NEW"};
        // The state follows moveMode, so each handler that changes it also returns CHKLST_BANK.
        out[2] = {KEY_CHK_MOV, page.moveMode ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "MOV"};
        out[3] = blank;
        break;
    }
}
