// The transponder page's keys and commands (see xpdr_page.h): the mode soft keys IDNT, STBY, ON
// and ALT, code entry digit by digit (knobs, the digit bar's function keys, the line keys), the
// side menu with the emergency and VFR codes, the trigger speed window and auto mode, and leaving,
// suspending and resuming the page. Runs on the transponder process's thread.
#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "msg.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "p_xpdr.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "xpdr_page.h"

namespace {

constexpr uint8_t kMenuColour = 47;
constexpr uint32_t kSimulatedIdentMs = 20000;
constexpr uint8_t kStepUp = 11;     // XpdrEditCodeDigit: the digit up, "7" to "0"
constexpr uint8_t kStepDown = 12;   // the digit down, "0" to "7"
// The VFR code of the system mode record: four octal digits of three bits each.
constexpr int32_t kVfrCodeLimit = 07777;

// ---- small pieces --------------------------------------------------------------------------------

void sendDigitBar(const G2Process& self, int32_t on)
{
    g2sOutputWord(SIG_XPDR_TO_KEY_33, self.pid, makePid(TASK_KEY, 0), on);
}

void showSideMenu()
{
    XpdrPage& p = xpdrPage();
    menuSetLabels(kMenuColour, "Emrgncy", "", "VFR", "TrgrSpd", "Auto");
    menuSetAttribute(4, p.autoMode.autoFlag == 1 ? MENU_INVERSE : MENU_NORMAL);
    menuShow();
    p.menuShown = 1;
}

void hideSideMenu()
{
    menuHide();
    xpdrPage().menuShown = 0;
}

// A cursor is taken down without touching the digits.
void removeCursor(const G2Process& self)
{
    XpdrPage& p = xpdrPage();
    if (p.cursor == 0) return;
    p.cursor = 0;
    sendDigitBar(self, 0);
    gfxHideContext(p.stripDc);
}

void startCodeEntry(const G2Process& self, uint8_t at)
{
    XpdrPage& p = xpdrPage();
    sendDigitBar(self, 1);
    p.cursor = at;
    hideSideMenu();   // the strip lies over the side menu
    gfxShowContext(p.stripDc);
    xpdrDrawStatus();
}

void reloadDigits() { xpdrDigitsFromCode(xpdrReportedCode(), xpdrPage().digits); }

// A digit typed at the cursor (the function keys type 0-3, the line keys 7-4).
void typeDigit(const G2Process& self, uint8_t value)
{
    XpdrPage& p = xpdrPage();
    XpdrEditCodeDigit(p.digits, p.cursor, value);
    if (p.cursor >= kXpdrCodeDigits) {
        xpdrEndCodeEntry(self);
        return;
    }
    ++p.cursor;
    xpdrDrawStatus();
}

void closeEmergencyPrompt()
{
    XpdrPage& p = xpdrPage();
    if (!p.emergencyPrompt) return;
    ClearPopup();
    p.emergencyPrompt = 0;
}

// Sets the four digits, takes any cursor down and sends the code (emergency and VFR codes).
void squawk(const G2Process& self, const char digits[kXpdrCodeDigits])
{
    XpdrPage& p = xpdrPage();
    std::memcpy(p.digits, digits, kXpdrCodeDigits);
    removeCursor(self);
    xpdrSendCommand(p.shownMode, kXpdrReplyNone, 0);
    xpdrDrawStatus();
}

void showEmergencyPrompt(const G2Process& self, const uint8_t* record)
{
    xpdrPage().emergencyPrompt = 1;
    hideSideMenu();
    const OperatorContext context{self.state, self.pid};
    DrawPopup(record, &context, "Squawk emergency", "code 7700", "", "ENTER To Accept ", "CLR To Cancel", "", "", 5);
}

void squawkVfr(const G2Process& self)
{
    const XpdrPage& p = xpdrPage();
    const int32_t v = p.sysMode.vfr_squawk;
    if (v < 0 || v > kVfrCodeLimit) {
        g2pReportUnexpectedAnswer(self.pid, v);   // not four octal digits: a damaged record
        hideSideMenu();
        return;
    }
    const char digits[kXpdrCodeDigits] = {static_cast<char>('0' + v / 512), static_cast<char>('0' + v / 64 % 8),
                                          static_cast<char>('0' + v / 8 % 8), static_cast<char>('0' + v % 8)};
    squawk(self, digits);
    hideSideMenu();
}

void openTriggerSpeed()
{
    XpdrPage& p = xpdrPage();
    hideSideMenu();
    gfxShowContext(p.triggerDc);
    p.autoMode.windowOpen = 1;
    xpdrDrawTriggerSpeed(p.triggerDc, p.triggerStyles, p.autoMode, p.sysMode.distance_units);
}

void toggleAuto()
{
    xpdrToggleAuto(xpdrPage().autoMode);
    showSideMenu();
}

void sideMenuKey(const G2Process& self, const uint8_t* record, uint8_t key)
{
    switch (key) {
    case KEY_LINE1: showEmergencyPrompt(self, record); break;
    case KEY_LINE3: squawkVfr(self); break;
    case KEY_LINE4: openTriggerSpeed(); break;
    case KEY_LINE5: toggleAuto(); break;
    default: break;   // the second line has no item
    }
}

// The line keys 2-5 type 7, 6, 5 and 4 during code entry; line key 1 types nothing.
int32_t lineKeyDigit(uint8_t key)
{
    switch (key) {
    case KEY_LINE2: return 7;
    case KEY_LINE3: return 6;
    case KEY_LINE4: return 5;
    case KEY_LINE5: return 4;
    default: return -1;
    }
}

bool isKnob(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST; }
bool isOuterKnob(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST; }
bool isLeftTurn(uint8_t key)
{
    return key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST || key == KEY_INNER_LEFT || key == KEY_INNER_LEFT_FAST;
}

void knob(const G2Process& self, uint8_t key)
{
    XpdrPage& p = xpdrPage();
    if (p.autoMode.windowOpen) {
        if (!p.autoMode.reported) return;   // no value to step from yet
        if (xpdrTriggerSpeedKnob(p.autoMode, key, p.sysMode.distance_units)) {
            xpdrDrawTriggerSpeed(p.triggerDc, p.triggerStyles, p.autoMode, p.sysMode.distance_units);
        } else {
            g2pReportUnexpectedAnswer(self.pid, p.sysMode.distance_units);
        }
        return;
    }
    const bool left = isLeftTurn(key);
    if (isOuterKnob(key)) {
        if (p.cursor == 0) {
            if (p.valid) startCodeEntry(self, left ? kXpdrCodeDigits : 1);
        } else if (left ? p.cursor == 1 : p.cursor >= kXpdrCodeDigits) {
            xpdrEndCodeEntry(self);
        } else {
            p.cursor = static_cast<uint8_t>(left ? p.cursor - 1 : p.cursor + 1);
            xpdrDrawStatus();
        }
        return;
    }
    if (p.cursor == 0) reloadDigits();
    else XpdrEditCodeDigit(p.digits, p.cursor, left ? kStepDown : kStepUp);
    xpdrDrawStatus();
}

void enterKey(const G2Process& self)
{
    XpdrPage& p = xpdrPage();
    if (p.autoMode.windowOpen) xpdrCloseTriggerSpeed(self, true);
    else if (p.cursor != 0) xpdrEndCodeEntry(self);
    else if (p.menuShown) hideSideMenu();
    else if (p.valid) showSideMenu();
}

// Code entry, the side menu and the trigger window's knob; false for a key none of them takes.
bool entryKey(const G2Process& self, const uint8_t* record, uint8_t key)
{
    XpdrPage& p = xpdrPage();
    if (isKnob(key)) {
        knob(self, key);
        return true;
    }
    switch (key) {
    case KEY_CRSR:
        if (p.autoMode.windowOpen) return true;
        if (p.cursor != 0) xpdrCancelCodeEntry(self);
        else if (p.valid) startCodeEntry(self, 1);
        return true;
    case KEY_CLR:
        if (p.cursor != 0) {
            p.cursor = 1;
            reloadDigits();
            xpdrDrawStatus();
        }
        return true;
    case KEY_SOFT_NUM0:
    case KEY_SOFT_NUM1:
    case KEY_SOFT_NUM2:
    case KEY_SOFT_NUM3:
        if (p.cursor != 0) typeDigit(self, static_cast<uint8_t>(key - KEY_SOFT_NUM0));
        return true;
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    case KEY_LINE5:
        if (p.cursor != 0) {
            const int32_t digit = lineKeyDigit(key);
            if (digit >= 0) typeDigit(self, static_cast<uint8_t>(digit));
        } else if (p.menuShown) {
            sideMenuKey(self, record, key);
        }
        return true;
    default: return false;
    }
}

// ---- page keys -------------------------------------------------------------------------------------

// INFO: the page steps aside for the information page, keeping its menu, cursor and prompt.
void xpdrSuspendPage(G2Process& self)
{
    XpdrPage& p = xpdrPage();
    menuSave(&p.savedMenu);
    g2s_create_output(SIG_SOFTKEY_SAVE, self.pid, makePid(TASK_KEY, 0));
    if (p.emergencyPrompt) ClearPopup();   // the prompt stays set: it comes back on resuming
    if (p.cursor != 0) {
        sendDigitBar(self, 0);
        gfxHideContext(p.stripDc);
    }
    p.savedCursor = p.cursor;
    p.savedMenuShown = p.menuShown;
    p.cursor = 0;
    sendReturnFocus(self.pid, PAGE_INFO);
    p.focus = 0;
    xpdrDrawStatus();
    self.state = XPDR_SUSPENDED;
}

// XPDR while suspended: the page comes back as it was left.
void xpdrResumePage(G2Process& self, const uint8_t* record)
{
    XpdrPage& p = xpdrPage();
    p.focus = 1;
    if (p.emergencyPrompt) {
        showEmergencyPrompt(self, record);
    } else {
        p.menuShown = p.savedMenuShown;
        if (p.menuShown) menuRestore(p.savedMenu);
    }
    p.cursor = p.savedCursor;
    p.savedCursor = 0;
    if (p.cursor != 0) {
        sendDigitBar(self, 1);
        hideSideMenu();
        gfxShowContext(p.stripDc);
    }
    xpdrDrawStatus();
    xpdrSendSoftkeys(self);
    self.state = XPDR_FOCUSED;
}

// Everything the page has open closes before it gives up the focus.
void closeEverything(const G2Process& self)
{
    closeEmergencyPrompt();
    xpdrCloseTriggerSpeed(self, false);
    xpdrCancelCodeEntry(self);
    hideSideMenu();
}

void leavePage(G2Process& self, uint8_t key)
{
    XpdrPage& p = xpdrPage();
    closeEverything(self);
    if (key == KEY_DIRECT) {
        xpdrDrawStatus();
        sendReturnFocus(self.pid, PAGE_DIRECT);
        p.focus = 0;
    } else if (key == KEY_XPDR) {
        p.focus = 0;
        xpdrDrawStatus();
        sendReturnFocus(self.pid, PAGE_RETURN_UNDER_RADIO);
    } else {
        xpdrDrawStatus();
        p.focus = 0;
    }
    xpdrDrawStatus();
    self.state = XPDR_BACKGROUND;
}

void pageKey(G2Process& self, uint8_t key)
{
    if (xpdrDual().boxShown) return;   // the pilot must answer the box first
    if (key == KEY_INFO) xpdrSuspendPage(self);
    else leavePage(self, key);
}

bool isPageKey(uint8_t key)
{
    int32_t flag = 0;
    opIsGlobalKey(nullptr, nullptr, key, &flag);
    return flag != 0;
}

}  // namespace

// ---- commands -----------------------------------------------------------------------------------------

void xpdrDigitsFromCode(int32_t code, char digits[kXpdrCodeDigits])
{
    const uint32_t c = static_cast<uint32_t>(code < 0 ? 0 : code);
    digits[0] = static_cast<char>('0' + c / 1000 % 10);
    digits[1] = static_cast<char>('0' + c / 100 % 10);
    digits[2] = static_cast<char>('0' + c / 10 % 10);
    digits[3] = static_cast<char>('0' + c % 10);
}

void xpdrSendCommand(char mode, char reply, int32_t checkReply)
{
    XpdrPage& p = xpdrPage();
    int32_t code = 0;
    XpdrSendMode(mode, reply, p.digits, &code);
    p.commandedMode = mode;
    p.commandedReply = reply;
    p.commandedCode = code;
    p.mismatchCount = 0;
    p.checkReply = checkReply;
    if (xpdrSimulated()) {
        p.checkPending = 0;   // no transponder to check: the page's own values are the answer
        p.shownCode = code;
    } else {
        p.checkPending = 1;
    }
}

void xpdrSendSoftkeys(const G2Process& self)
{
    const XpdrPage& p = xpdrPage();
    if (!p.focus) return;
    struct Key {
        uint8_t slot, code;
        const char* label;
        bool selected;
    } const keys[] = {
        {1, KEY_XPDR_IDNT, "IDNT", p.selectedReply == kXpdrReplyIdent},
        {2, KEY_XPDR_STBY, "STBY", p.selectedMode == kXpdrModeStandby},
        {3, KEY_XPDR_ON, "ON", p.selectedMode == kXpdrModeOn},
        {4, KEY_XPDR_ALT, "ALT", p.selectedMode == kXpdrModeAlt},
    };
    for (const Key& k : keys) {
        const uint8_t state = p.valid && k.selected ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL;
        sendSoftkey(self.pid, k.slot, k.code, state, k.label);
    }
}

namespace {

// STBY, ON and ALT. In simulator mode the mode changes at once; otherwise a mode already selected
// sends nothing.
void selectMode(G2Process& self, char mode)
{
    XpdrPage& p = xpdrPage();
    if (xpdrSimulated()) {
        p.shownMode = mode;
        p.selectedMode = mode;
        if (mode == kXpdrModeStandby) {
            p.shownReply = kXpdrReplyNone;
            p.selectedReply = kXpdrReplyNone;
            g2pCancelTimer(self, TMR_XPDR_124);
        }
        xpdrSendSoftkeys(self);
        xpdrDrawStatus();
        return;
    }
    if (p.selectedMode == mode) return;
    p.selectedMode = mode;
    if (mode == kXpdrModeStandby) p.selectedReply = kXpdrReplyNone;
    xpdrSendCommand(mode, kXpdrReplyNone, mode == kXpdrModeStandby ? 1 : 0);
    xpdrSendSoftkeys(self);
    p.commandSent = 1;
    p.followCount = 0;
}

}  // namespace

void xpdrSelectIdent(G2Process& self)
{
    XpdrPage& p = xpdrPage();
    if (xpdrSimulated()) {
        if (p.shownMode == kXpdrModeStandby) return;
        p.shownReply = kXpdrReplyIdent;
        p.selectedReply = kXpdrReplyIdent;
        g2pArmTimer(self, TMR_XPDR_124, kSimulatedIdentMs);
        xpdrSendSoftkeys(self);
        xpdrDrawStatus();
        return;
    }
    if (p.selectedMode == kXpdrModeStandby) return;
    p.selectedReply = kXpdrReplyIdent;
    xpdrSendCommand(p.selectedMode, kXpdrReplyIdent, 1);
    xpdrSendSoftkeys(self);
    p.commandSent = 1;
    p.followCount = 0;
}

void xpdrSelectStandby(G2Process& self) { selectMode(self, kXpdrModeStandby); }
void xpdrSelectOn(G2Process& self) { selectMode(self, kXpdrModeOn); }
void xpdrSelectAlt(G2Process& self) { selectMode(self, kXpdrModeAlt); }

// ---- code entry ----------------------------------------------------------------------------------------

void xpdrCancelCodeEntry(const G2Process& self)
{
    XpdrPage& p = xpdrPage();
    if (p.cursor == 0) return;
    removeCursor(self);
    xpdrDrawStatus();
    reloadDigits();
}

void xpdrEndCodeEntry(const G2Process& self)
{
    XpdrPage& p = xpdrPage();
    removeCursor(self);
    xpdrDrawStatus();
    xpdrSendCommand(p.shownMode, kXpdrReplyNone, 0);
}

void xpdrCloseTriggerSpeed(const G2Process& self, bool send)
{
    XpdrPage& p = xpdrPage();
    if (!p.autoMode.windowOpen) return;
    // ENTER stores only a value the knobs changed since the timers page reported it; otherwise it
    // only closes the window.
    if (send && xpdrTriggerSpeedChanged(p.autoMode, p.sysMode.distance_units)) {
        if (!xpdrAcceptTriggerSpeed(p.autoMode, p.sysMode.distance_units)) {
            g2pReportUnexpectedAnswer(self.pid, p.sysMode.distance_units);
        }
        uint8_t* r = g2s_alloc(kSignalPayload + 8);
        if (r) {   // g2s_alloc has reported a failure
            writeLeS32(r + kSignalPayload, p.autoMode.display);
            writeLeS32(r + kSignalPayload + 4, 0);
            g2s_output(SIG_TRIGGER_SPEED, self.pid, makePid(TASK_TIMERS, 0), r);
        }
    }
    p.autoMode.windowOpen = 0;
    gfxHideContext(p.triggerDc);
}

// ---- keys -----------------------------------------------------------------------------------------------

void xpdrTakeFocus(const G2Process& self)
{
    XpdrPage& p = xpdrPage();
    hideSideMenu();
    p.focus = 1;
    xpdrDrawStatus();
    xpdrSendSoftkeys(self);
}

void xpdrFocusedKey(G2Process& self, const uint8_t* record, uint8_t key)
{
    XpdrPage& p = xpdrPage();
    if (isPageKey(key)) {
        pageKey(self, key);
        return;
    }
    if (p.emergencyPrompt) {
        if (key == KEY_ENTER) {
            closeEmergencyPrompt();
            static constexpr char kEmergency[kXpdrCodeDigits] = {'7', '7', '0', '0'};
            squawk(self, kEmergency);
        } else if (key == KEY_CLR) {
            closeEmergencyPrompt();
        }
        return;
    }
    if (xpdrDualKey(xpdrDual(), key)) return;   // the box takes ENTER and CLR, and holds every other key
    switch (key) {
    case KEY_FUNC:
        hideSideMenu();
        xpdrCancelCodeEntry(self);
        return;
    case KEY_XPDR_IDNT: xpdrSelectIdent(self); return;
    case KEY_XPDR_STBY: xpdrSelectStandby(self); return;
    case KEY_XPDR_ON: xpdrSelectOn(self); return;
    case KEY_XPDR_ALT: xpdrSelectAlt(self); return;
    case KEY_ENTER: enterKey(self); return;
    default: break;
    }
    if (!entryKey(self, record, key)) G2_REPORT(REPORT_TRACE, "XPDR", "Unexpected XPDR keypress:%d", key);
}

void xpdrSuspendedKey(G2Process& self, const uint8_t* record, uint8_t key)
{
    XpdrPage& p = xpdrPage();
    if (key == KEY_XPDR) {
        xpdrResumePage(self, record);
        return;
    }
    if (key == KEY_INFO || !isPageKey(key)) return;
    p.emergencyPrompt = 0;   // its pop-up was taken down when the page was suspended
    xpdrCloseTriggerSpeed(self, false);
    if (p.savedCursor != 0) {
        p.savedCursor = 0;
        reloadDigits();
    }
    hideSideMenu();
    xpdrDrawStatus();
    self.state = XPDR_BACKGROUND;
}
