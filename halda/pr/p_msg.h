// The message process (task 18, page MSG): takes every pilot message of the unit (SIG_POST_MESSAGE
// with a MessagePost, msg.h), keeps one slot per message number (msg_lists.h) and from them drives
// the alert tone, the banner of the function-key bar, the pop-up window that a message of alert
// kind 0 opens over any page (closed with CLR), the message annunciator (the "M" at the bottom of
// the screen: blinking while an unread message is active, steady while only read ones are, also
// sent to the EFIS output and the "DISCRETE" output), and the message page: one message at a time
// from the new (unread) or old (read) list in context 26, NEW and OLD on the function keys, the
// inner knob stepping through the list, the outer knob switching lists. When the message shown
// is the altimeter reminder (56) the window shows the local altimeter box instead: CRSR edits the
// setting with the inner knob, ENTER sends it to the system page.
//
// Threads: the process runs on its own thread and holds "MSGREC" while it handles each signal;
// other processes reach it by signals only. msgView() is for tests and diagnostics on the thread
// that drives the process.
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(msg)

extern G2Process msgProc;

enum MsgState : int32_t {
    MSG_BOX_WAIT = 1,      // altimeter box shown, waiting for the own token
    MSG_BOX = 2,           // altimeter box shown
    MSG_HIDDEN_WAIT = 3,   // page not shown, waiting for the own token
    MSG_HIDDEN = 4,        // page not shown
    MSG_WINDOW_WAIT = 5,   // message window shown, waiting for the own token
    MSG_WINDOW = 6,        // message window shown
    MSG_STARTING = 7,      // before SIG_SYSTEM_READY: posts are stored, pop-ups wait
    MSG_POPUP_OPEN = 8,    // a pop-up is open
    MSG_CREATED = 9,       // waiting for SIG_INIT
};

// Where the closing of a pop-up goes back to.
enum MsgPopupOrigin : uint8_t { MSG_FROM_WINDOW = 0, MSG_FROM_HIDDEN = 1, MSG_FROM_BOX = 2 };

struct MsgView {
    int32_t state;
    int32_t newList;        // 1 the new list is selected, 0 the old list
    uint8_t shown;          // the message selected in the window
    int32_t messageShown;   // 1 a message (or the altimeter box) is shown, 0 an empty-list text
    int32_t bannerNumber;   // the number whose banner was sent last (-1: none yet)
    uint8_t popupNumber;
    uint8_t popupOrigin;
    int32_t altimeter;      // hundredths of inHg or whole hPa
    int32_t editing;
    int32_t radioPage;
    int32_t gpsPhase;
    int32_t annunciatorShown;   // context 34 visible
    uint8_t lastSentAnnunciator;
    int32_t discreteStatus;     // status of the last "DISCRETE" write
};
MsgView msgView();

// The altimeter box's value from a setting in inHg: whole hPa, else hundredths of inHg, held to
// the altimeter range (altimeter.h); the setting is rounded to hundredths of inHg first.
int32_t msgAltimeterValue(float inHg, bool hectopascals);
// The value after an inner-knob key: 1 per step, 5 for the fast codes, held to the unit's limits.
int32_t msgStepAltimeter(int32_t value, uint8_t key, bool hectopascals);
// The value as inHg for the system page.
float msgAltimeterInHg(int32_t value, bool hectopascals);
