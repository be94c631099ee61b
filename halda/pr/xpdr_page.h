// The transponder page's own variables and the parts of the page that work on them: the process
// (p_xpdr.cpp: states, timers, the 500 ms cycle with the acceptance check, the start, the
// simulator mode and the arbitration's hooks), the keys and commands (xpdr_keys.cpp: mode soft keys, code entry, side menu,
// emergency and VFR codes, leaving and suspending), the drawing (xpdr_draw.cpp: the status window
// and the digit strip) and the auto mode (xpdr_auto.h).
//
// Threads: everything here belongs to the transponder process's thread; xpdrPage() hands that
// thread (and tests on their own thread) the page record.
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "gfx.h"
#include "gps.h"
#include "menu.h"
#include "navrecords.h"
#include "sysmode.h"
#include "xpdr.h"
#include "xpdr_auto.h"
#include "xpdr_dual.h"

// States of the process.
enum XpdrPageState : int32_t {
    XPDR_STOPPED = 0,
    XPDR_BACKGROUND = 1,
    XPDR_FOCUSED = 2,
    XPDR_SUSPENDED = 3,    // for the INFO page
    XPDR_WAITING = 4,      // for the system (and the companion link's status)
    XPDR_CREATED = 5,
};

// Mode and reply characters of the transponder and of the page.
constexpr char kXpdrModeStandby = 'O';
constexpr char kXpdrModeOn = 'A';
constexpr char kXpdrModeAlt = 'C';
constexpr char kXpdrReplyIdent = 'I';
constexpr char kXpdrReplyNone = '-';

// Whether the page knows the position source yet, and which it is. Until the first fresh GPS
// record the page decides nothing that depends on it (no failure message, no altitude report, no
// disabling): the record may simply not have been published yet when the page starts.
enum XpdrSourceKind : uint8_t {
    XPDR_SOURCE_UNKNOWN = 0,
    XPDR_SOURCE_REAL = 1,        // position source 0 or 1: a transponder must answer
    XPDR_SOURCE_SIMULATED = 2,   // 2 simulator or 3 demonstration: the page acts as if one answered
};

struct XpdrPage {
    char shownMode = kXpdrModeStandby;
    char selectedMode = kXpdrModeStandby;
    char shownReply = kXpdrReplyNone;
    char selectedReply = kXpdrReplyNone;
    char digits[kXpdrCodeDigits] = {'1', '2', '0', '0'};
    int32_t shownCode = 1200;   // the four digits read as a decimal number, as last sent or reported
    uint8_t cursor = 0;         // 0 not editing, 1-4 the digit edited (1 leftmost)
    int32_t focus = 0;
    int32_t valid = 0;          // the transponder status is fresh (always 1 in simulator mode)
    int32_t menuShown = 0;
    int32_t emergencyPrompt = 0;
    // the acceptance check of the last command
    int32_t checkPending = 0;
    char commandedMode = kXpdrModeStandby;
    char commandedReply = kXpdrReplyNone;
    int32_t commandedCode = 0;
    int32_t checkReply = 1;
    uint8_t mismatchCount = 0;
    int32_t failureRaised = 0;   // message 30 raised by this page
    int32_t commandSent = 0;     // after a mode key: the soft keys keep the selection a while
    uint8_t followCount = 0;
    int32_t replyIndicator = 0;
    XpdrAuto autoMode{};
    XpdrTriggerStyles triggerStyles{};
    // kept while the page is suspended for the INFO page
    MenuState savedMenu{};
    uint8_t savedCursor = 0;
    int32_t savedMenuShown = 0;
    int32_t linkOpened = 0;      // result of XpdrInit
    XpdrSourceKind source = XPDR_SOURCE_UNKNOWN;
    int32_t systemReady = 0;     // SIG_SYSTEM_READY taken
    // The no-altitude report before the system is ready: its timer first waits the report's
    // spacing delay, then writes and waits the rest of its 15 s period.
    int32_t noAltitudeWritePending = 0;
    uint32_t noAltitudeNextTick = 0;
    // subscriber copies (destination 2)
    SysModeData sysMode{};
    GpsData gps{};
    AltitudeData altitude{};
    XpdrStatus status{};
    QORComData companion{};
    DisplayContext* statusDc = nullptr;    // 13 "xpdr"
    DisplayContext* stripDc = nullptr;     // 15 "xpdr2"
    DisplayContext* triggerDc = nullptr;   // 16 "xpdrtspd"
};

XpdrPage& xpdrPage();
// The arbitration's record (kept apart from the page record: a running slave-to-master delay
// outlives a restart of the page).
XpdrDual& xpdrDual();

// ---- p_xpdr.cpp --------------------------------------------------------------------------------
// Simulator or demonstration mode as far as the page knows it.
bool xpdrSimulated();
// The code the transponder reports: the status record's in real modes, the shown code in
// simulator mode (where no transponder answers).
int32_t xpdrReportedCode();
// Posts message 30 or 31 with alert kind 0 and `action` (MSG_ACTION_RAISE or MSG_ACTION_CLEAR).
void xpdrPostMessage(uint8_t number, uint8_t action);

// ---- xpdr_keys.cpp -----------------------------------------------------------------------------
// Sends mode, reply and the four digits (XpdrSendMode) and starts the acceptance check.
void xpdrSendCommand(char mode, char reply, int32_t checkReply);
// The mode soft keys' operations (IDNT, STBY, ON, ALT); in simulator mode they take effect at once.
void xpdrSelectIdent(G2Process& self);
void xpdrSelectStandby(G2Process& self);
void xpdrSelectOn(G2Process& self);
void xpdrSelectAlt(G2Process& self);
// The four soft keys (only while the page has the focus).
void xpdrSendSoftkeys(const G2Process& self);
// The four digits from a code written as a decimal number (7700 gives 7, 7, 0, 0).
void xpdrDigitsFromCode(int32_t code, char digits[kXpdrCodeDigits]);
// Code entry ends without sending: cursor 0, the key process's digit bar off, strip hidden,
// redraw, digits reloaded from the reported code.
void xpdrCancelCodeEntry(const G2Process& self);
// Code entry ends with sending the code.
void xpdrEndCodeEntry(const G2Process& self);
// Every key the page takes in the focused state.
void xpdrFocusedKey(G2Process& self, const uint8_t* record, uint8_t key);
// XPDR while the page runs in the background: it takes the focus.
void xpdrTakeFocus(const G2Process& self);
// A page key while suspended for the INFO page.
void xpdrSuspendedKey(G2Process& self, const uint8_t* record, uint8_t key);
// Closes the trigger speed window; `send` tells the timers page the new value (nothing before the
// timers page's first report: the window has no value yet).
void xpdrCloseTriggerSpeed(const G2Process& self, bool send);

// ---- xpdr_draw.cpp -----------------------------------------------------------------------------
// The status window (context 13): frame, mode symbol, the four digits, the reply symbol; the grey
// "1200" alone while the transponder is not valid.
void xpdrDrawStatus();
// The digit strip (context 15) beside the line keys that type 7, 6, 5 and 4.
void xpdrDrawDigitStrip();
