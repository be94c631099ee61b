// The VOR/ILS page's recall lists and channel saving (see vor_page.h): the eight recently used NAV
// frequencies, the NAV user channels of "C:\USER\NAV" with the deletion of an entry, and the
// window that saves the active frequency as a named user channel. Runs on the vor process's
// thread.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "key_codes.h"
#include "p_key.h"
#include "radio_area.h"
#include "sig_ids.h"
#include "vor_page.h"

namespace {

// Lets the pilot recall a stored NAV frequency or save the active one. All state sits in the
// shared VorPage record: flags there say which window is open, and the key handlers change
// selection, cursor or text first and then call the matching draw function, which repaints the
// whole window from the record. A recalled frequency goes through selectedHz() into load(), which
// puts it into the standby or active field. Saving starts with vorToggleSaveChannel(), which
// presets the fields; vorSaveKey() edits them and inserts the entry. Selections and the save
// cursor count from 1, while the arrays behind them count from 0.
constexpr int32_t kSaveCursorLast = 12;
constexpr int32_t kSaveFixedOne = 7;   // the fixed "1" of the frequency
constexpr int32_t kSavePoint = 10;     // its point
constexpr int32_t kListCentreX = 84;   // the middle of the user list window (4, 8, 160, 193)

Pid ownPid() { return vorProc.pid; }

// Softkeys 3 and 4 carry the two load codes, which come back through vorRecallKey() and end in
// load().
void listSoftkeys()
{
    sendSoftkey(ownPid(), 1, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(ownPid(), 2, KEY_NONE, SOFTKEY_BLANK, "");
    const char standby[2] = {'\x89', '\0'};
    const char active[2] = {'\x88', '\0'};
    sendSoftkey(ownPid(), 3, VOR_KEY_LOAD_STANDBY, SOFTKEY_NORMAL, standby);
    sendSoftkey(ownPid(), 4, VOR_KEY_LOAD_ACTIVE, SOFTKEY_NORMAL, active);
}

void blankSoftkeys()
{
    for (uint8_t slot = 1; slot <= 4; ++slot) sendSoftkey(ownPid(), slot, KEY_NONE, SOFTKEY_BLANK, "");
}

// Keeps userShown and recentShown opposite to each other, which selectedHz(), load() and
// stepSelection() rely on to know the list in use. The selection restarts at entry 1 on each call,
// also when the list asked for is already showing.
void showList(bool user)
{
    VorPage& p = vorPage();
    p.userShown = user ? 1 : 0;
    p.recentShown = user ? 0 : 1;
    if (user) p.userSelection = 1;
    else p.recentSelection = 1;
    vorShowMenu();
    // Menu items count from 0, so item 2 belongs to KEY_LINE3 (recent) and item 3 to KEY_LINE4
    // (user), as vorRecallKey() maps them.
    menuSetAttribute(user ? 3 : 2, MENU_MARKED);
    if (user) vorDrawUserList();
    else vorDrawRecentList();
}

// The selected list entry's frequency (Hz), 0 when there is none.
uint32_t selectedHz()
{
    VorPage& p = vorPage();
    // The index is safe from overrun only while recentSelection stays within 1 to kVorRecentCount;
    // stepSelection() stops at both ends for that reason.
    if (p.recentShown) return NavMsgDecodeChannel(p.recent[p.recentSelection - 1]);
    char name[kUserChannelNameChars + 1];
    char freq[kUserChannelFreqBytes];
    if (!userChannelGet(p.userList, USER_CHANNELS_NAV, p.userSelection - 1, name, freq)) return 0;
    // The buffer starts zeroed and the last byte of freq is left out, so the bytes after the
    // copied text stay NUL for the parser.
    char text[8] = {};
    std::memcpy(text, freq, sizeof freq - 1);
    return NavMsgParseFreqText(text, sizeof text);
}

void load(bool active)
{
    VorPage& p = vorPage();
    // The frequency is fetched before anything changes, because the steps below add to the recent
    // list and close the window. A result of 0 leaves the timers, both frequencies and the open
    // list as they were.
    const uint32_t hz = selectedHz();
    if (hz == 0) return;   // an empty user list (or an entry that is no NAV frequency)
    vorArm(TMR_VOR_120, 2000);
    vorArm(TMR_VOR_118, 2000);
    if (!active) {
        p.standbyHz = hz;
        p.standbyIsVor = NavMsgIsVor(hz);
        vorBackToBox();
        return;
    }
    // The old active frequency must be copied before it is overwritten. With 110.30 active and
    // 112.00 selected, 110.30 becomes the standby and 112.00 active; the former standby is
    // dropped.
    p.standbyHz = p.activeHz;
    p.activeHz = hz;
    if (p.userShown) p.monitor = 0;
    NavMsgSendActive(p.activeHz);
    vorRecentAdd(p.activeHz);
    vorBackToBox();
    vorAfterActivate();
}

// The question box is as wide as its widest line needs (at least 138 pixels), centred on the list
// window and standing over its frame where it must, so no line runs into its own frame.
void drawDeleteQuestion()
{
    DisplayContext* dc = vorPage().main;
    static constexpr const char* kLines[3] = {"Del Selection ?", "ENTER to delete", "CLR to cancel"};
    TextStyle s{8, 7, kTextMissingAsZero | kTextCentreOnX, 0, 0};
    int32_t widest = 0;
    for (const char* line : kLines) widest = std::max(widest, gfxTextWidth(line, s));
    // The upper limit of 168 is twice the centre, so x cannot fall below 0: a width of 138 gives x
    // = 84 - 69 = 15, and 168 gives x = 0.
    const int32_t width = std::clamp(widest + 16, 138, 2 * kListCentreX);
    const int32_t x = kListCentreX - width / 2;
    gfxDrawRect(dc, x, 60, width, 85, PenStyle{kPenFilled, 1, 19, 0});
    gfxDrawRect(dc, x, 60, width, 85, PenStyle{0, 2, 7, 0});
    const int32_t h = gfxFontHeight(s);
    gfxDrawText(dc, kListCentreX, 70, kLines[0], s);
    gfxDrawText(dc, kListCentreX, 70 + h + 5, kLines[1], s);
    // The 5 extra pixels separate the question from the two answers; the answers themselves follow
    // each other at plain font height.
    gfxDrawText(dc, kListCentreX, 70 + 2 * h + 5, kLines[2], s);
    gfxSwapBuffers(dc);
}

// Keys while the deletion question is shown.
void deleteKey(uint8_t key)
{
    VorPage& p = vorPage();
    if (key == KEY_ENTER) {
        vorUserListDelete(p.userSelection - 1);
        // Deleting the last entry would leave the selection past the end. With 5 entries and
        // number 5 deleted, count is 4 and the selection drops to 4; when the only entry goes, the
        // selection stays at 1.
        if (p.userSelection > p.userList.count && p.userSelection > 1) --p.userSelection;
    } else if (key != KEY_CLR) {
        return;   // only ENTER or CLR answers it
    }
    // The flag has to be cleared before the redraw, since vorDrawUserList() paints the question
    // again while it is set.
    p.deleteShown = 0;
    vorDrawUserList();
}

// Moves the selection by one and stops at the ends instead of wrapping. With an empty user list
// neither condition holds, so the selection stays at 1.
void stepSelection(bool right)
{
    VorPage& p = vorPage();
    if (p.recentShown) {
        if (right && p.recentSelection < kVorRecentCount) ++p.recentSelection;
        if (!right && p.recentSelection > 1) --p.recentSelection;
        vorDrawRecentList();
        return;
    }
    if (right && p.userSelection < p.userList.count) ++p.userSelection;
    if (!right && p.userSelection > 1) --p.userSelection;
    vorDrawUserList();
}

// ---- the save window ----------------------------------------------------------------------------

void stepSaveCursor(bool right)
{
    VorPage& p = vorPage();
    // Cursor positions 1 to 6 are the name's characters and 7 to 12 the characters of "DDD.DD", so
    // position c edits saveFreq[c - 7].
    int32_t c = p.saveCursor;
    do {
        // Both directions wrap within 1 to 12, and the loop steps again over the two fixed
        // positions. Right from 12 gives 12 % 12 + 1 = 1; left from 1 gives 11 % 12 + 1 = 12; left
        // from 8 passes 7 and lands on 6.
        c = right ? c % kSaveCursorLast + 1 : (c + kSaveCursorLast - 2) % kSaveCursorLast + 1;
    } while (c == kSaveFixedOne || c == kSavePoint);
    p.saveCursor = static_cast<uint8_t>(c);
}

// Changes the character under the cursor. Each frequency position has its own set of values, but
// the combination can still be out of range, for example 119.95; whether it is accepted is decided
// when the window is redrawn.
void stepSaveChar(bool up)
{
    VorPage& p = vorPage();
    const int32_t c = p.saveCursor;
    if (c >= 1 && c <= kUserChannelNameChars) {
        vorEditChar(p.saveName, c - 1, up ? 1 : 0);
        return;
    }
    char& d = p.saveFreq[c - kSaveFixedOne];
    switch (c) {
    // The second digit is only 0 or 1 and the last only 0 or 5, so for these two the knob's
    // direction makes no difference.
    case 8: d = d == '0' ? '1' : '0'; break;
    case 12: d = d == '0' ? '5' : '0'; break;
    case 9:
    case 11:
        if (d < '0' || d > '9') d = '0';
        else d = static_cast<char>(up ? (d == '9' ? '0' : d + 1) : (d == '0' ? '9' : d - 1));
        break;
    default: break;
    }
}

// Row i (0-7) of the recent list: the selected one in font 8, colour 11, the others in font 2, colour 7.
void vorDrawRecentRow(int32_t i)
{
    const VorPage& p = vorPage();
    char text[16];
    NavMsgFormatChannel(p.recent[i], text, sizeof text);
    const bool selected = i + 1 == p.recentSelection;
    TextStyle s{static_cast<uint8_t>(selected ? 8 : 2), static_cast<uint8_t>(selected ? 11 : 7), 0, 0, 0};
    gfxDrawText(p.main, 13, 13 + 22 * i, text, s);
}

// Row `row` of the user list window: the 1-based entry's number, name and frequency. False when the
// entry is not in the list.
bool vorUserListEntry(int32_t row, int32_t entry, bool selected)
{
    const VorPage& p = vorPage();
    char name[kUserChannelNameChars + 1];
    char freq[kUserChannelFreqBytes];
    if (!userChannelGet(p.userList, USER_CHANNELS_NAV, entry - 1, name, freq)) return false;
    TextStyle s{5, static_cast<uint8_t>(selected ? 11 : 7), kTextMissingAsZero, 0, 0};
    const int32_t y = 12 + 19 * row;
    gfxDrawNumber(p.main, 6, y, entry, s);
    gfxDrawText(p.main, 41, y, name, s);
    gfxDrawText(p.main, 104, y, freq, s);
    return true;
}

void drawListFull()
{
    DisplayContext* dc = vorPage().main;
    if (!dc || !dc->draw) return;
    radioClearWindowArea(dc, false);
    vorDrawWindowBox(3, 80, 140, 46);
    TextStyle s{5, 39, kTextCentreOnX, 0, 0};
    gfxDrawText(dc, 73, 84, "User List", s);
    gfxDrawText(dc, 73, 104, "Full", s);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

}  // namespace

void vorUserListLoad()
{
    VorPage& p = vorPage();
    userChannelListLoad(p.userList, USER_CHANNELS_NAV);   // a refused or missing list is empty
}

void vorRecallOpen()
{
    VorPage& p = vorPage();
    vorAudioClose();
    p.recallShown = 1;
    p.windowShown = 1;
    // Closing the other windows' flags here keeps the recall list the only window that is marked
    // open.
    p.saveShown = p.testLogShown = p.listFull = 0;
    listSoftkeys();
    showList(false);
}

void vorDrawRecentList()
{
    VorPage& p = vorPage();
    DisplayContext* dc = p.main;
    if (!dc || !dc->draw) return;
    radioClearWindowArea(dc, true);
    vorSendPageTitle("RCL");
    vorDrawWindowBox(4, 8, 73, 177);
    for (int32_t i = 0; i < kVorRecentCount; ++i) vorDrawRecentRow(i);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

void vorDrawUserList()
{
    VorPage& p = vorPage();
    DisplayContext* dc = p.main;
    if (!dc || !dc->draw) return;
    radioClearWindowArea(dc, false);
    vorSendPageTitle("RCL");
    vorDrawWindowBox(4, 8, 160, 193);
    const int32_t count = p.userList.count;
    if (count <= 0) {
        TextStyle s{5, 7, kTextCentreOnX, 0, 0};
        gfxDrawText(dc, 84, 12, "User List Empty", s);
    } else {
        // The window's first entry counts from 1 but its selected row from 0, so row r shows entry
        // first + r. The loop also ends at count, for a list shorter than the window.
        const UserChannelWindow w = userChannelWindow(count, p.userSelection);
        for (int32_t r = 0; r < kUserChannelWindowRows && w.first + r <= count; ++r) {
            if (!vorUserListEntry(r, w.first + r, r == w.selectedRow)) break;
        }
    }
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
    // The question comes after the list has been painted, because it lies on top of it and swaps
    // the buffers itself.
    if (p.deleteShown) drawDeleteQuestion();
}

bool vorRecallKey(G2Process&, uint8_t key)
{
    VorPage& p = vorPage();
    // An open question takes every key, so neither the list nor the page can be left until ENTER
    // or CLR answers it.
    if (p.deleteShown) {
        deleteKey(key);
        return true;
    }
    switch (key) {
    case KEY_LINE3: showList(false); return true;
    case KEY_LINE4: showList(true); return true;
    // These keys do nothing here but are reported as handled; returning false would make them
    // leave the page.
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE5:
    case KEY_INNER_LEFT:
    case KEY_INNER_RIGHT:
    case KEY_INNER_LEFT_FAST:
    case KEY_INNER_RIGHT_FAST:
    case KEY_ENTER:
    case KEY_CRSR: return true;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST: stepSelection(true); return true;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST: stepSelection(false); return true;
    case VOR_KEY_LOAD_STANDBY: load(false); return true;
    case VOR_KEY_LOAD_ACTIVE: load(true); return true;
    case KEY_CLR:
        // CLR asks for deletion only on a user list with at least one entry. On the recent list,
        // or an empty user list, it is swallowed.
        if (p.userShown && p.userList.count >= 1) {
            p.deleteShown = 1;
            vorDrawUserList();
        }
        return true;
    default: return false;
    }
}

void vorFormatSaveFreq(uint32_t hz, char* out, size_t size)
{
    char text[16];
    // Whole megahertz and kilohertz are printed with leading zeros, then cut to six characters
    // without rounding: 108050000 becomes "108.050" and then "108.05".
    std::snprintf(text, sizeof text, "%03u.%03u", static_cast<unsigned>(hz / 1000000u),
                  static_cast<unsigned>(hz % 1000000u / 1000u));
    std::snprintf(out, size, "%.6s", text);
}

void vorToggleSaveChannel()
{
    VorPage& p = vorPage();
    // Either flag means the window is open, so the same call closes both the editor and the "User
    // List Full" notice.
    if (p.saveShown || p.listFull) {
        // Closed, the window no longer holds the knobs: tuning works again.
        p.saveShown = p.listFull = p.windowShown = 0;
        menuSetAttribute(4, MENU_NORMAL);
        vorSoftkeys();
        gfxHideContext(p.main);
        vorFitMenu();
        vorDrawMain(0);
        return;
    }
    p.saveShown = 1;
    vorAudioClose();
    p.testLogShown = 0;
    menuSetAttribute(4, MENU_MARKED);
    menuSetAttribute(0, MENU_NORMAL);
    menuSetAttribute(3, MENU_NORMAL);
    // The back course item is marked only when the active frequency is not a VOR, even if
    // backCourse is set.
    menuSetAttribute(2, p.backCourse && !p.activeIsVor ? MENU_MARKED : MENU_NORMAL);
    blankSoftkeys();
    // The window flags are set before vorFitMenu(), which decides from the open window whether the
    // menu stays hidden.
    p.windowShown = 1;
    vorFitMenu();
    if (p.userList.count >= kUserChannelSlots) {
        p.listFull = 1;
        drawListFull();
        vorDrawMain(0);
        return;
    }
    p.listFull = 0;
    std::snprintf(p.saveName, sizeof p.saveName, "%s", kUserChannelNewName);
    p.saveCursor = 1;
    vorFormatSaveFreq(p.activeHz, p.saveFreq, sizeof p.saveFreq);
    vorDrawSaveChannel();
    vorDrawMain(0);
}

void vorDrawSaveChannel()
{
    VorPage& p = vorPage();
    DisplayContext* dc = p.main;
    if (!dc || !dc->draw) return;
    radioClearWindowArea(dc, false);
    vorDrawWindowBox(3, 80, 129, 56);
    TextStyle title{5, 39, 0, 0, 0};
    gfxDrawText(dc, 10, 83, "Save Channel", title);
    TextStyle s{5, 7, kTextMissingAsZero, 0, 0};
    gfxDrawText(dc, 6, 101, p.saveName, s);
    gfxDrawText(dc, 70, 101, p.saveFreq, s);
    TextStyle cursor{5, 7, kTextMissingAsZero | kTextFilledBox, 0, 0};
    const int32_t c = p.saveCursor;
    if (c >= 1 && c <= kUserChannelNameChars) {
        const char one[2] = {p.saveName[c - 1], '\0'};
        // The boxed character must cover the one already drawn. Characters are 10 pixels apart:
        // the name starts at x 6, so position 1 falls at 6, and the frequency starts at x 70, so
        // position 8, its second character, falls at 80.
        gfxDrawText(dc, c * 10 - 4, 101, one, cursor);
    } else if (c > kSaveFixedOne && c <= kSaveCursorLast) {
        const char one[2] = {p.saveFreq[c - kSaveFixedOne], '\0'};
        gfxDrawText(dc, c * 10, 101, one, cursor);
    }
    char text[8] = {};
    std::memcpy(text, p.saveFreq, 6);
    // Drawing also decides validity: ENTER in vorSaveKey() relies on saveValid, so any change to
    // saveFreq needs a redraw before the next key.
    p.saveValid = NavMsgParseFreqText(text, sizeof text) != 0 ? 1 : 0;
    if (!p.saveValid) gfxDrawText(dc, 6, 119, "Invalid Freq", s);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

bool vorSaveKey(G2Process&, uint8_t key)
{
    VorPage& p = vorPage();
    if (p.listFull) {
        if (key == KEY_ENTER) vorEnterKey();
        return true;   // only ENTER acts on "User List Full"
    }
    switch (key) {
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST: stepSaveCursor(true); break;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST: stepSaveCursor(false); break;
    case KEY_INNER_RIGHT:
    case KEY_INNER_RIGHT_FAST: stepSaveChar(true); break;
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST: stepSaveChar(false); break;
    case KEY_CLR:
        // Only the name is blanked and the cursor sent home; the edited frequency stays.
        std::snprintf(p.saveName, sizeof p.saveName, "%s", "      ");
        p.saveCursor = 1;
        break;
    case KEY_CRSR: return true;
    case KEY_ENTER:
        if (!p.saveValid) return true;   // refused: "Invalid Freq" stays
        vorUserListInsert(p.saveName, p.saveFreq);
        vorBackToBox();
        return true;
    default: return false;
    }
    // Keys that changed something arrive here by break, which refreshes both the picture and
    // saveValid.
    vorDrawSaveChannel();
    return true;
}

int32_t vorUserListInsert(const char* name, const char* freq)
{
    return userChannelInsert(vorPage().userList, USER_CHANNELS_NAV, name, freq);
}

void vorUserListDelete(int32_t index)
{
    VorPage& p = vorPage();
    // The count is noted first because the removal changes the list in place; the file is written
    // only if the count differs afterwards.
    const int16_t before = p.userList.count;
    if (userChannelRemove(p.userList, index) != before) userChannelListSave(p.userList, USER_CHANNELS_NAV);
}
