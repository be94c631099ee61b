// The COM page's menus and lists (see com_page.h): the main side menu (signal page, weather list,
// audio levels page, "Save Channel"), the recall menu (recent list, user list, emergency
// frequency), what the list keys 205 and 206 do with a selected channel, the user list window with
// its delete confirmation, and the "Save Channel" entry. All in the main area (context 35); the
// com process thread only.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "com_page.h"
#include "key_codes.h"
#include "plan_page.h"   // planCommentStep: the same name-character cycle
#include "p_ui_mai.h"
#include "radio_area.h"
#include "sig_ids.h"

namespace {

constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kTextColour = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kHeading = 39;
constexpr uint8_t kConfirmFill = 19;
constexpr uint8_t kListFont = 2;
constexpr uint8_t kSelectedFont = 8;
constexpr uint8_t kUserFont = 5;
constexpr uint32_t kSignalMs = 1000;
constexpr int32_t kConfirmLineGap = 21;   // the height of font 3

// Main menu lines (index 0-4 = line keys 67-63).
enum MainLine : int32_t { LINE_SIGNAL = 0, LINE_WEATHER = 2, LINE_AUDIO = 3, LINE_SAVE = 4 };
// These are line indexes counted like MainLine, but for the labels of comSetRecallLabels. The
// fifth line, index 4, is handled by number in recallKey.
enum RecallLine : int32_t { LINE_RECENT = 2, LINE_USER = 3 };

// Entry i is drawn for weatherIndex i + 1. The texts serve the display; the frequency that gets
// tuned comes from comWeatherHz.
constexpr const char* kWeatherTexts[kComWeatherCount] = {"162.400", "162.425", "162.450", "162.475",
                                                          "162.500", "162.525", "162.550"};

int32_t lineOf(uint8_t key) { return KEY_LINE1 - key; }   // 67 -> 0 .. 63 -> 4
bool isLineKey(uint8_t key) { return key >= KEY_LINE5 && key <= KEY_LINE1; }
// The range test relies on the four outer knob codes being contiguous, with OUTER_LEFT lowest and
// OUTER_RIGHT_FAST highest. isInner makes the same demand on its codes.
bool isOuter(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST; }
bool isInner(uint8_t key) { return key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST; }
// Covers both knobs. Test isOuter or isInner first: a key that is not a knob reads as left here.
bool isRight(uint8_t key)
{
    return key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST || key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST;
}

DisplayContext* area() { return comPage().area; }
// The drawing functions return early when this fails, but the key handlers still change the page
// state, so flags and selections must not depend on a draw having happened.
bool canDraw() { return area() && area()->draw; }

void present()
{
    gfxSwapBuffers(area());
    gfxShowContext(area());
}

void drawRow(int32_t x, int32_t y, const char* text, bool selected)
{
    TextStyle style{selected ? kSelectedFont : kListFont, selected ? kHighlight : kTextColour, 0, 0, 0};
    gfxDrawText(area(), x, y, text, style);
}

void clearMainAttributes()
{
    for (int32_t i = 0; i < kMenuLabelCount; ++i) menuSetAttribute(i, MENU_NORMAL);
}

}  // namespace

// Clear the flag of the window being closed before calling this. The function resets subPageShown
// itself but not weatherShown or saveShown, and comFitMenu at the end keeps the menu hidden while
// saveShown is still set.
void comCloseSubPage(G2Process& self)
{
    comPage().subPageShown = 0;
    comRadioKeys(self);
    comHideArea();
    clearMainAttributes();
    comFitMenu();
}

namespace {

// ---- weather list ----------------------------------------------------------------------------------------------

void drawWeather()
{
    const ComPage& p = comPage();
    if (!canDraw()) return;
    radioClearWindowArea(area(), true);
    radioDrawWindowBox(area(), 4, 8, 71, 158);
    // The index counts from 1 and the loop from 0, hence i + 1. With weatherIndex 3, the
    // highlighted row is i = 2 at y = 12 + 44 = 56.
    for (int32_t i = 0; i < kComWeatherCount; ++i) drawRow(9, 12 + 22 * i, kWeatherTexts[i], i + 1 == p.weatherIndex);
    present();
}

// ---- recent list -------------------------------------------------------------------------------------------------

void drawRecent(const G2Process& self)
{
    const ComPage& p = comPage();
    if (!canDraw()) return;
    radioClearWindowArea(area(), true);
    comSendPageTitle(self, "RCL");
    radioDrawWindowBox(area(), 4, 8, 71, 178);
    for (int32_t i = 0; i < kComRecentCount; ++i) {
        char text[16];
        ComMsgFormatChannel(p.recent[i], text, sizeof text);
        drawRow(8, 13 + 22 * i, text, i + 1 == p.recentIndex);
    }
    present();
}

// Starts at the first entry whatever was selected before. userListShown is cleared ahead of
// comFitMenu, which would otherwise keep the menu hidden. comFitMenu does nothing without
// menuShown, so the recall menu must already be open.
void openRecent(const G2Process& self)
{
    ComPage& p = comPage();
    comHideArea();
    p.userListShown = 0;
    menuSetAttribute(LINE_USER, MENU_NORMAL);
    menuSetAttribute(LINE_RECENT, MENU_INVERSE);
    p.recentIndex = 1;
    p.recentShown = 1;
    p.subPageShown = 1;
    drawRecent(self);
    comFitMenu();
}

// ---- user list -----------------------------------------------------------------------------------------------------

void drawConfirmation(const G2Process& self)
{
    // The list is redrawn first and the question is then painted over it. The three text lines
    // land at y = 70, 96 and 117.
    comDrawUserList(self);
    if (!canDraw()) return;
    gfxDrawRect(area(), 10, 60, 138, 85, PenStyle{kPenFilled, 1, kConfirmFill, 0});
    gfxDrawRect(area(), 10, 60, 138, 85, PenStyle{0, 2, kTextColour, 0});
    TextStyle style{kSelectedFont, kTextColour, kTextCentreOnX, 0, 0};
    gfxDrawText(area(), 80, 70, "Del Selection ?", style);
    gfxDrawText(area(), 80, 75 + kConfirmLineGap, "ENTER to delete", style);
    gfxDrawText(area(), 80, 75 + 2 * kConfirmLineGap, "CLR to cancel", style);
    present();
}

// The selected user channel as hertz; false for an empty list.
bool selectedChannel(int32_t* hz)
{
    const ComPage& p = comPage();
    char name[kUserChannelNameChars + 1];
    char freq[kUserChannelFreqBytes];
    // selection counts from 1 and is 0 for an empty list, so it is tested before 1 is subtracted
    // for the list's index from 0.
    if (p.selection < 1 || !ComUserListGet(p.userList, p.selection - 1, name, freq)) return false;
    // Zeroed so that the bytes behind the copied text are defined when the parser is handed the
    // full buffer size.
    char text[kComTextSize] = {};
    std::snprintf(text, sizeof text, "%s", freq);
    *hz = ComMsgParseFreqText(text, sizeof text);
    // A text that parses to 0 counts as no channel, and the load keys then do nothing.
    return *hz != 0;
}

// While weather channels are not allowed, this refuses everything from kComWeatherLow upwards;
// there is no upper limit.
bool weatherRefused(int32_t hz) { return !comPage().wxAllowed && hz >= kComWeatherLow; }

// Keys of the user list window; false when the key leaves the page.
bool userListKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    const int32_t count = p.userList.count;
    // While the question is open, this block takes every key that reaches the function. The knobs
    // therefore cannot move the selection between the question and ENTER, and the entry removed is
    // the one that was highlighted.
    if (p.deletePending) {
        if (key == KEY_CLR) {
            p.deletePending = 0;
            comDrawUserList(self);
        } else if (key == KEY_ENTER) {
            ComUserListRemove(p.userList, p.selection - 1);
            userChannelListSave(p.userList, USER_CHANNELS_COM);   // a failed write keeps the change in memory
            p.deletePending = 0;
            // Removing the last row would leave the selection past the end. With 5 entries and
            // selection 5, the count drops to 4 and so does the selection; removing a sole entry
            // leaves 0, the value for an empty list.
            if (p.selection > p.userList.count) p.selection = p.userList.count;
            comDrawUserList(self);
        } else if (comIsRadioKey(key)) {
            comVolumeStep(key, self);
        }
        return true;
    }
    if (isOuter(key)) {
        // wrapStep is used up by one turn of the outer knob, whether or not the selection was at
        // an end. With 5 entries and selection 5, a right turn stays at 5 without it and goes to 1
        // with it.
        const bool wrap = p.wrapStep != 0;
        p.wrapStep = 0;
        // An empty list keeps selection 0, which selectedChannel relies on.
        if (count > 0) {
            if (isRight(key)) p.selection = p.selection < count ? p.selection + 1 : (wrap ? 1 : count);
            else p.selection = p.selection > 1 ? p.selection - 1 : (wrap ? count : 1);
        }
        comDrawUserList(self);
        return true;
    }
    if (key == KEY_CLR) {
        if (count > 0) {
            p.deletePending = 1;
            drawConfirmation(self);
        }
        return true;
    }
    // Returning true here keeps the page open, although these keys have no effect in the list.
    if (key == KEY_ENTER || key == KEY_CRSR || isInner(key)) return true;
    if (comIsRadioKey(key)) {
        comVolumeStep(key, self);
        return true;
    }
    int32_t hz = 0;
    if (key == KEY_COM_LOAD_ACTIVE) {
        if (!selectedChannel(&hz)) return true;
        // A refused weather channel is not loaded and comClose is skipped, but the remote return
        // below still runs.
        if (!weatherRefused(hz)) {
            comLoadActive(self, hz);
            comClose(self);
        }
        // A list opened by remote gives the focus back after the load key, even if the channel was
        // refused. An empty list returns earlier and stays open. The flag is cleared first so that
        // the return happens once.
        if (p.openedByRemote) {
            p.openedByRemote = 0;
            comLeave(self);
            sendReturnFocus(self.pid, PAGE_RETURN_UNDER_RADIO);
            self.state = COM_BACKGROUND;
        }
        return true;
    }
    if (key == KEY_COM_LOAD_STANDBY) {
        if (!selectedChannel(&hz) || weatherRefused(hz)) return true;
        p.standbyHz = hz;
        comArmFreqSent(self);
        comClose(self);
        return true;
    }
    return false;
}

// ---- "Save Channel" -------------------------------------------------------------------------------------------------

// Cursor positions: 1-6 the name, 8, 9, 11, 12 the frequency fields 0-3.
int32_t nextCursor(int32_t cursor, bool right)
{
    // Steps around a ring of 12 and moves on past the two positions without a character to edit.
    // Right from 6 passes 7 and gives 8, left from 11 passes 10 and gives 9, right from 12 gives 1
    // and left from 1 gives 12.
    do {
        cursor = right ? (cursor % 12) + 1 : (cursor == 1 ? 12 : cursor - 1);
    } while (cursor == 7 || cursor == 10);
    return cursor;
}

// The name positions and the skipped 7 and 10 give -1. saveKey asks for a field only when the
// cursor is outside the name.
int32_t fieldOfCursor(int32_t cursor)
{
    switch (cursor) {
    case 8: return 0;
    case 9: return 1;
    case 11: return 2;
    case 12: return 3;
    default: return -1;
    }
}

void drawSave()
{
    ComPage& p = comPage();
    // The frequency is checked before the canDraw test, so freqValid is up to date even when
    // nothing can be drawn. ENTER in saveKey relies on that value, so an edit of saveFreq must be
    // followed by this function.
    int32_t valid = 0;
    ComMsgIsValidFreq(p.saveFreq, &valid);
    p.freqValid = valid;
    if (!canDraw()) return;
    radioClearWindowArea(area(), false);
    radioDrawWindowBox(area(), 3, 80, 140, 56);
    TextStyle heading{kUserFont, kHeading, kTextCentreOnX, 0, 0};
    gfxDrawText(area(), 73, 83, "Save Channel", heading);
    TextStyle text{kUserFont, kTextColour, kTextMissingAsZero, 0, 0};
    gfxDrawText(area(), 6, 101, p.saveName, text);
    gfxDrawText(area(), 70, 101, p.saveFreq, text);
    // The character under the cursor again, in its filled box (gfxDrawChar would ignore the box).
    TextStyle boxed{kUserFont, kTextColour, kTextMissingAsZero | kTextFilledBox, 0, 0};
    if (p.cursor >= 1 && p.cursor <= 6) {
        // Characters are 10 pixels apart and the name starts at x = 6, so cursor 1 gives 10 - 4 =
        // 6 and cursor 6 gives 56.
        gfxDrawCharBoxed(area(), 10 * p.cursor - 4, 101, static_cast<uint8_t>(p.saveName[p.cursor - 1]), boxed);
    } else if (p.cursor >= 8 && p.cursor <= 12) {
        // The frequency starts at x = 70 and position 7 would be its first character. Cursor 8
        // thus boxes saveFreq[1] at x = 80, and cursor 11 boxes saveFreq[4] at x = 110.
        gfxDrawCharBoxed(area(), 10 * p.cursor, 101, static_cast<uint8_t>(p.saveFreq[p.cursor - 7]), boxed);
        // The last field spans two characters, saveFreq[5] and saveFreq[6], so a second box
        // follows at 70 + 6 * 10 = 130.
        if (p.cursor == 12) gfxDrawCharBoxed(area(), 130, 101, static_cast<uint8_t>(p.saveFreq[6]), boxed);
    }
    if (!p.freqValid) gfxDrawText(area(), 6, 119, "Invalid Freq", text);
    present();
}

void drawListFull()
{
    if (!canDraw()) return;
    radioClearWindowArea(area(), false);
    radioDrawWindowBox(area(), 3, 80, 140, 46);
    TextStyle heading{kUserFont, kHeading, kTextCentreOnX, 0, 0};
    gfxDrawText(area(), 73, 84, "User List", heading);
    gfxDrawText(area(), 73, 104, "Full", heading);
    present();
}

void openSave(G2Process& self)
{
    ComPage& p = comPage();
    p.signalShown = 0;
    // The line key works as a toggle for both the entry and the "Full" notice. saveShown has to be
    // 0 before comCloseSubPage, or its comFitMenu would hide the menu instead of bringing it back.
    if (p.saveShown) {
        p.saveShown = 0;
        comCloseSubPage(self);
        return;
    }
    // The levels page and the weather list close before the entry or the notice covers them (a
    // knob would step the hidden page and draw it over the window), and before the blank function
    // keys, which the weather list's closing would otherwise replace with the radio's.
    comCloseAudio(self);
    comCloseWeather(self);
    menuSetAttribute(LINE_SAVE, MENU_INVERSE);
    comBlankKeys(self);
    if (p.userList.count >= kUserChannelSlots) {
        comHideArea();
        // The notice also sets saveShown, so comMenuKey sends its keys to saveKey and the same
        // line key closes it. listFull tells the notice from the entry.
        p.saveShown = 1;
        p.listFull = 1;
        p.subPageShown = 1;
        comSetMainLabels();
        drawListFull();
        comFitMenu();
        return;
    }
    p.focused = 1;
    // The flags of the other windows go down before the entry opens. A recallMenu left set would
    // make comMenuKey bypass the main menu's line keys, and the line that opened the entry could
    // no longer close it.
    p.recallMenu = p.signalShown = p.recentShown = p.userListShown = p.deletePending = 0;
    p.saveShown = 1;
    comHideArea();
    menuHide();
    p.syncFromRadio = 0;
    comDrawBox(false);
    // Stays 1 although the menu itself is hidden: comMenuKey needs it to accept the line keys, and
    // comFitMenu does nothing without it.
    p.menuShown = 1;
    std::snprintf(p.saveName, sizeof p.saveName, "%s", kUserChannelNewName);
    p.cursor = 1;
    p.subPageShown = 1;
    p.listFull = 0;
    comSetMainLabels();
    menuSetAttribute(LINE_SAVE, MENU_INVERSE);
    comFitMenu();
    // The entry is prefilled with the active frequency. This must come before drawSave, which
    // checks and draws saveFreq.
    ComMsgFormatFreq(static_cast<uint32_t>(p.activeHz), p.saveFreq, sizeof p.saveFreq);
    drawSave();
}

// Keys of "Save Channel"; false when the key leaves the page.
bool saveKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    if (p.listFull) {
        if (key == KEY_ENTER) comClose(self);
        return true;   // the notice takes no other key
    }
    if (isOuter(key)) {
        // The knob and CLR branches run on to drawSave at the end, which checks the frequency
        // again. The branches that return early change neither the name nor the frequency text on
        // screen.
        p.cursor = nextCursor(p.cursor, isRight(key));
    } else if (isInner(key)) {
        const bool up = isRight(key);
        if (p.cursor >= 1 && p.cursor <= 6) p.saveName[p.cursor - 1] = planCommentStep(p.saveName[p.cursor - 1], up);
        else ComMsgEditFreqDigit(fieldOfCursor(p.cursor), up ? 1 : 0, p.saveFreq, sizeof p.saveFreq);
    } else if (key == KEY_CLR) {
        // Six blanks, one for each name position, instead of an empty string: the knob and the
        // cursor box read saveName[cursor - 1], which must lie before the terminator. The
        // frequency is kept.
        std::snprintf(p.saveName, sizeof p.saveName, "      ");
        p.cursor = 1;
    } else if (key == KEY_ENTER) {
        // Uses the result of the latest drawSave. With an invalid frequency ENTER is swallowed and
        // the entry stays open for correction.
        if (!p.freqValid) return true;
        comUserListInsert(p.userList, p.saveName, p.saveFreq);
        comClose(self);
        return true;
    } else if (comIsRadioKey(key)) {
        comVolumeStep(key, self);
        return true;
    } else if (key == KEY_CRSR) {
        return true;
    } else {
        return false;
    }
    drawSave();
    return true;
}

// ---- the main menu -----------------------------------------------------------------------------------------------

void openSignal(G2Process& self)
{
    ComPage& p = comPage();
    // The second press closes the page without comCloseSubPage, since the signal page runs with
    // the radio keys already and has no subPageShown to reset. The flag is cleared first so that
    // comFitMenu shows the menu again.
    if (p.signalShown) {
        p.signalShown = 0;
        comHideArea();
        clearMainAttributes();
        comFitMenu();
        return;
    }
    // The old window is closed before the new flags are set, so that closing it cannot undo them.
    // The labels come after the flags because comSetMainLabels reads them.
    comClose(self);
    p.menuShown = 1;
    p.signalShown = 1;
    comSetMainLabels();
    comFitMenu();
    comRadioKeys(self);
    g2pArmTimer(self, TMR_COM_141, 0);
    comDrawSignalPage(self);
}

void openWeather(G2Process& self)
{
    ComPage& p = comPage();
    // The label is blank when weather channels are not allowed, but the line key still arrives
    // here.
    if (!p.wxAllowed) return;
    if (p.weatherShown) {
        p.weatherShown = 0;
        comCloseSubPage(self);
        return;
    }
    comClose(self);
    p.menuShown = 1;
    p.weatherIndex = 1;
    p.subPageShown = 1;
    p.weatherShown = 1;
    comSetMainLabels();
    comFitMenu();
    // The list keys replace the radio's while the list is open; comCloseSubPage and
    // comCloseWeather put the radio's back.
    comListKeys(self);
    drawWeather();
}

// Keys of the main menu with the signal page, the weather list or nothing in the main area.
bool mainMenuKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    if (isLineKey(key)) {
        switch (lineOf(key)) {
        case LINE_SIGNAL: openSignal(self); break;
        case LINE_WEATHER: openWeather(self); break;
        case LINE_AUDIO: comToggleAudioPage(self); break;
        case LINE_SAVE: openSave(self); break;
        // Line index 1 has an empty label. Its key ends here and is still consumed.
        default: break;
        }
        return true;
    }
    if (isOuter(key) && p.weatherShown) {
        const bool right = isRight(key);
        // The weather list stops at both ends; it has no counterpart to the user list's wrapStep.
        if (right && p.weatherIndex < kComWeatherCount) ++p.weatherIndex;
        if (!right && p.weatherIndex > 1) --p.weatherIndex;
        drawWeather();
        return true;
    }
    if (isOuter(key) || isInner(key)) {
        // With the weather list open the outer knob was taken above and the inner one is
        // swallowed, so neither tunes the radio behind the list.
        if (!(isInner(key) && p.weatherShown)) comTuneKnob(self, key);
        return true;
    }
    if (comIsRadioKey(key)) {
        comVolumeStep(key, self);
        return true;
    }
    if (key == KEY_COM_LOAD_ACTIVE || key == KEY_COM_LOAD_STANDBY) {
        if (!p.weatherShown) return true;
        comArmFreqSent(self);
        const int32_t hz = comWeatherHz(p.weatherIndex);
        if (key == KEY_COM_LOAD_ACTIVE) {
            // The old active frequency moves to standby before it is overwritten; in the other
            // order both would hold the new one.
            p.standbyHz = p.activeHz;
            p.activeHz = hz;
            ComMsgSendActive(p.activeHz);
            comAddRecent(p.activeHz);
        } else {
            p.standbyHz = hz;
        }
        // Unlike the recent and user lists, the weather list stays open after a load, so another
        // channel can be picked at once.
        comDrawBox(false);
        return true;
    }
    if (key == KEY_ENTER) {
        comClose(self);
        return true;
    }
    return key == KEY_CLR || key == KEY_CRSR;
}

// ---- the recall menu ----------------------------------------------------------------------------------------------

// The list keys with the recent list (or nothing) shown.
bool recentKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    if (isOuter(key)) {
        if (p.recentShown) {
            const bool right = isRight(key);
            if (right && p.recentIndex < kComRecentCount) ++p.recentIndex;
            if (!right && p.recentIndex > 1) --p.recentIndex;
            drawRecent(self);
        } else {
            comTuneKnob(self, key);
        }
        return true;
    }
    if (comIsRadioKey(key)) {
        comVolumeStep(key, self);
        return true;
    }
    if (key == KEY_ENTER) {
        // ENTER leaves the recall menu for the main COM display. menuHide is called directly
        // because comFitMenu returns without acting once menuShown is 0.
        p.recentShown = p.subPageShown = 0;
        comHideArea();
        comRadioKeys(self);
        p.menuShown = p.recallMenu = 0;
        menuHide();
        comSendPageTitle(self, "");
        comDrawBox(false);
        return true;
    }
    if ((key == KEY_COM_LOAD_ACTIVE || key == KEY_COM_LOAD_STANDBY) && p.recentShown) {
        // The recent list holds channels in encoded form, so the entry is decoded to hertz before
        // the weather limit is applied. A refused channel leaves the list open and both
        // frequencies unchanged.
        const int32_t hz = ComMsgDecodeChannel(p.recent[p.recentIndex - 1]);
        if (weatherRefused(hz)) return true;
        comArmFreqSent(self);
        if (key == KEY_COM_LOAD_ACTIVE) {
            p.standbyHz = p.activeHz;
            p.monitor = 0;
            p.activeHz = hz;
            ComMsgSendActive(p.activeHz);
            comAddRecent(p.activeHz);
        } else {
            p.standbyHz = hz;
        }
        comSendPageTitle(self, "");
        comClose(self, false);
        return true;
    }
    // Keys without a function here are consumed to keep the page. The load keys get this far when
    // no recent list is shown.
    return isInner(key) || key == KEY_CLR || key == KEY_CRSR || key == KEY_COM_LOAD_ACTIVE || key == KEY_COM_LOAD_STANDBY;
}

bool recallKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    if (isLineKey(key)) {
        switch (lineOf(key)) {
        case LINE_RECENT: openRecent(self); break;
        case LINE_USER:
            comHideArea();
            p.recentShown = 0;
            menuSetAttribute(LINE_RECENT, MENU_NORMAL);
            menuSetAttribute(LINE_USER, MENU_INVERSE);
            p.userListShown = 1;
            // Opens on the first entry, or on 0 when the list is empty, the value that blocks
            // loading and deleting.
            p.selection = p.userList.count > 0 ? 1 : 0;
            p.subPageShown = 1;
            comDrawUserList(self);
            comFitMenu();
            break;
        case 4:   // "Emrgncy": into standby only; the pilot exchanges it into active
            comHideArea();
            p.recentShown = p.menuShown = p.recallMenu = 0;
            menuHide();
            comRadioKeys(self);
            comArmFreqSent(self);
            p.standbyHz = kComEmergency;
            p.subPageShown = 0;
            comDrawBox(false);
            comSendPageTitle(self, "");
            break;
        default: break;
        }
        return true;
    }
    if (p.userListShown) return userListKey(self, key);
    return recentKey(self, key);
}

}  // namespace

// menuShown says that a menu is open, and this function decides whether it is visible. The signal
// page, the save window and the user list take the whole area, so the menu hides behind them; the
// weather, recent and levels windows leave it beside them. Call it after changing one of these
// flags.
void comFitMenu()
{
    const ComPage& p = comPage();
    if (!p.menuShown) return;
    if (p.signalShown || p.saveShown || p.userListShown) menuHide();
    else menuShow();
}

// ---- shared with the page ---------------------------------------------------------------------------------------

void comSetMainLabels()
{
    const ComPage& p = comPage();
    menuSetLabels(kMenuColour, "Signal", "", p.wxAllowed ? "Weather" : "", "Audio", "Save Chnl");
    menuSetAttribute(LINE_SIGNAL, p.signalShown ? MENU_INVERSE : MENU_NORMAL);
    menuSetAttribute(LINE_WEATHER, p.weatherShown ? MENU_INVERSE : MENU_NORMAL);
    menuSetAttribute(LINE_AUDIO, p.audioShown ? MENU_INVERSE : MENU_NORMAL);
    menuSetAttribute(LINE_SAVE, p.saveShown ? MENU_INVERSE : MENU_NORMAL);
}

void comSetRecallLabels()
{
    const ComPage& p = comPage();
    menuSetLabels(kMenuColour, "", "", "Recent", "User", "Emrgncy");
    menuSetAttribute(LINE_RECENT, p.recentShown ? MENU_INVERSE : MENU_NORMAL);
    menuSetAttribute(LINE_USER, p.userListShown ? MENU_INVERSE : MENU_NORMAL);
}

// Resets the state and the function keys but touches neither the area nor the menu. The caller has
// to hide or redraw the area, as openSave does.
void comCloseWeather(const G2Process& self)
{
    ComPage& p = comPage();
    if (!p.weatherShown) return;
    p.weatherShown = 0;
    p.subPageShown = 0;
    comRadioKeys(self);
}

void comDrawSignalPage(const G2Process&)
{
    const ComPage& p = comPage();
    // Sent on each call, even when the area cannot be drawn. The levels drawn below are those
    // p.radio holds at this moment.
    ComMsgSendSetup09();
    if (!canDraw()) return;
    radioClearWindowArea(area(), false);
    radioDrawWindowBox(area(), 4, 6, 132, 45);
    TextStyle label{kListFont, kTextColour, 0, 0, 0};
    gfxDrawText(area(), 10, 10, "RF Level", label);
    gfxDrawText(area(), 10, 30, "Noise Level", label);
    TextStyle value{kListFont, kTextColour, kTextRightAlign, 0, 0};
    char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(p.radio.rfLevel));
    gfxDrawText(area(), 130, 10, text, value);
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(p.radio.noiseLevel));
    gfxDrawText(area(), 130, 30, text, value);
    present();
}

void comDrawUserList(const G2Process& self)
{
    const ComPage& p = comPage();
    if (!canDraw()) return;
    radioClearWindowArea(area(), false);
    comSendPageTitle(self, "RCL");
    radioDrawWindowBox(area(), 4, 8, 170, 193);
    const int32_t n = p.userList.count;
    if (n == 0) {
        TextStyle style{kUserFont, kTextColour, kTextCentreOnX, 0, 0};
        gfxDrawText(area(), 84, 12, "User List Empty", style);
        present();
        return;
    }
    const UserChannelWindow w = userChannelWindow(n, p.selection);
    // first counts from 1 and r from 0. With first = 3 and r = 2 the row shows number 5, reads
    // list index 4 and sits at y = 12 + 38 = 50. The second condition ends a list shorter than the
    // window.
    for (int32_t r = 0; r < kUserChannelWindowRows && w.first + r <= n; ++r) {
        char name[kUserChannelNameChars + 1];
        char freq[kUserChannelFreqBytes];
        if (!ComUserListGet(p.userList, w.first + r - 1, name, freq)) break;
        TextStyle style{kUserFont, r == w.selectedRow ? kHighlight : kTextColour, kTextMissingAsZero, 0, 0};
        char number[12];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(w.first + r));
        const int32_t y = 12 + 19 * r;
        gfxDrawText(area(), 6, y, number, style);
        gfxDrawText(area(), 38, y, name, style);
        gfxDrawText(area(), 102, y, freq, style);
    }
    present();
}

// Goes straight to the user list with the same state as the "User" line of the recall menu.
// recallMenu and menuShown are set although the menu is hidden, because comMenuKey needs
// recallMenu to pass keys on to userListKey.
void comOpenUserList(G2Process& self)
{
    ComPage& p = comPage();
    p.recallMenu = 1;
    p.menuShown = 1;
    p.recentShown = 0;
    p.userListShown = 1;
    comSetRecallLabels();
    comListKeys(self);
    comHideArea();
    p.selection = p.userList.count > 0 ? 1 : 0;
    p.subPageShown = 1;
    comDrawUserList(self);
    comFitMenu();
}

void comOpenRecall(G2Process& self)
{
    ComPage& p = comPage();
    if (!comRadioUsable()) return;
    comHideArea();
    if (canDraw()) radioClearWindowArea(area(), true);
    comSendPageTitle(self, "RCL");
    p.signalShown = 0;
    p.subPageShown = 1;
    // When the levels page was open, this resets the subPageShown set just above; openRecent at
    // the end sets it again.
    comCloseAudio(self);
    p.recallMenu = 1;
    p.menuShown = 1;
    comListKeys(self);
    p.userListShown = 0;
    p.recentShown = 1;
    comSetRecallLabels();
    comFitMenu();
    openRecent(self);
}

// Returns true for a consumed key and false for one that leaves the page. The order of the tests
// decides who gets a key: the levels page and the save window come before the menus because
// menuShown is normally still set under them.
bool comMenuKey(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    // The main menu's line keys come before the keys of the window it opened (the levels page,
    // "Save Channel", "User List Full"): the same line closes the window, another opens its own.
    if (p.menuShown && !p.recallMenu && isLineKey(key)) return mainMenuKey(self, key);
    if (p.audioShown) return comAudioPageKey(self, key);
    if (p.saveShown) return saveKey(self, key);
    if (p.recallMenu) return recallKey(self, key);
    if (p.menuShown) return mainMenuKey(self, key);
    // The main COM display.
    if (key == KEY_ENTER) {
        // From the plain display ENTER opens the main menu. The flag comes first because
        // comFitMenu ignores a menu that is not marked as shown.
        p.menuShown = 1;
        comSetMainLabels();
        comFitMenu();
        return true;
    }
    if (isOuter(key) || isInner(key)) {
        comTuneKnob(self, key);
        return true;
    }
    if (comIsRadioKey(key)) {
        comVolumeStep(key, self);
        return true;
    }
    return key == KEY_CLR || key == KEY_CRSR;
}
