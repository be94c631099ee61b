// Key codes of signal 27 (byte 10): one unsigned byte per key. The bezel and the panel controller
// deliver PC set-1 scan codes (knob detents as the prefix 224 followed by a code); the key process
// turns the prefixed codes and the function keys into the codes from 144 on. Every code not named
// here is page-defined: a page puts it into a function-key slot and gets it back when the key is
// pressed.
// Each module adds the KEY_ numbers it defines here, once.
#pragma once

#include <cstdint>

enum KeyCode : uint8_t {
    // keys of the bezel and the panel controller (scan codes)
    KEY_FUNC = 1,                 // first key under the screen: steps the function-key bank
    KEY_CRSR = 14,                // small key in the knob centre: cursor on/off
    KEY_ENTER = 28,
    KEY_PANEL_REPORT_START = 29,  // panel controller: start of a framed panel report (never forwarded)
    KEY_PANEL_HELLO = 42,         // panel controller: panel ready, end of a framed report (never forwarded)
    KEY_RADIO_STAR = 55,          // radio key (no bezel button)
    KEY_SOFT1 = 59,               // the four function keys under the screen
    KEY_SOFT2 = 60,
    KEY_SOFT3 = 61,
    KEY_SOFT4 = 62,
    KEY_LINE5 = 63,               // line keys right of the screen: side-menu item 4 ..
    KEY_LINE4 = 64,
    KEY_LINE3 = 65,
    KEY_LINE2 = 66,
    KEY_LINE1 = 67,               // .. side-menu item 0
    KEY_XPDR = 71,                // page keys of the bezel
    KEY_CDI = 72,                 // to the CDI process
    KEY_OBS = 73,                 // OBS/suspend, to the navigation executive
    KEY_RADIO_MINUS = 74,         // radio key (no bezel button)
    KEY_CLR = 75,
    KEY_COM = 76,
    KEY_VOR = 77,
    KEY_RADIO_PLUS = 78,          // radio key (no bezel button)
    KEY_DIRECT = 79,
    KEY_NRST = 80,
    KEY_INFO = 81,
    KEY_MAP = 82,
    // made by the key process of the extended codes
    KEY_RADIO_SLASH = 144,        // 224 then 53
    KEY_OUTER_LEFT = 145,         // 224 then 75
    KEY_OUTER_RIGHT = 146,        // 224 then 77
    KEY_OUTER_LEFT_FAST = 147,    // 224 then 83, or five detents left in the knob window
    KEY_OUTER_RIGHT_FAST = 148,   // 224 then 81, or five detents right
    KEY_INNER_LEFT = 149,         // 224 then 80
    KEY_INNER_RIGHT = 150,        // 224 then 72
    KEY_INNER_LEFT_FAST = 151,    // 224 then 79, or five detents left
    KEY_INNER_RIGHT_FAST = 152,   // 224 then 71, or five detents right
    KEY_NONE = 153,               // an empty function-key slot: never forwarded
    // page keys of the soft-key banks
    KEY_PAGE_MSG = 160,
    KEY_PAGE_PROC = 161,
    KEY_PAGE_FPL = 163,
    KEY_PAGE_PAN = 164,
    KEY_PAGE_TMR = 165,
    KEY_PAGE_USER = 166,
    KEY_PAGE_SYS = 167,
    KEY_PAGE_PTK = 168,
    KEY_PAGE_CHK = 169,
    // function keys 1-4 while the numbered bank "0".."3" is shown
    KEY_SOFT_NUM0 = 195,
    KEY_SOFT_NUM1 = 196,
    KEY_SOFT_NUM2 = 197,
    KEY_SOFT_NUM3 = 198,
    KEY_EXTENDED_PREFIX = 224,    // before a knob or extended code (consumed by the key process)
    KEY_PANEL_ACK = 250,          // panel controller acknowledge (ignored)
    KEY_PANEL_RESEND = 254,       // panel controller resend request (ignored)
    // page-defined codes (function-key slots)
    KEY_STARTU_CHG = 162,         // start-up position page: change the position (not a page key)
    KEY_PAN_MARK = 180,           // pan page: a user waypoint at the cursor ("MRK")
    KEY_COM_SQ = 183,             // COM page: squelch on/off ("SQ")
    KEY_COM_MON = 184,            // COM page: monitor the standby on/off ("MON")
    KEY_COM_RCL = 185,            // COM page: the recall menu ("RCL")
    KEY_FLIP = 186,
    KEY_NRST_SRCH = 192,          // nearest page: another reference waypoint ("SRCH")
    KEY_NRST_ALTN = 193,          // nearest page: load as alternate (never labelled)
    KEY_NRST_SBY = 194,           // nearest page: tune the frequency as standby
    KEY_STARTU_OK = 202,          // start-up position page: accept the position
    KEY_STARTU_SKIP = 203,        // start-up self-test: skip the tests
    KEY_MSG_NEW = 204,            // message page: the new (unread) list ("NEW")
    KEY_MSG_OLD = 205,            // message page: the old (read) list ("OLD")
    KEY_COM_LOAD_ACTIVE = 205,    // COM page lists: the selected channel active (one character 0x88)
    KEY_COM_LOAD_STANDBY = 206,   // COM page lists: the selected channel into the standby (0x89)
    KEY_PAN_NEXT = 207,           // pan page: the next item equally near the cursor ("NEXT")
    KEY_SYS_GPS = 209,            // system page: the GPS status sub-page ("GPS")
    KEY_SYS_VERS = 210,           // system page: the versions sub-page ("VERS")
    KEY_SYS_CNFG = 211,           // system page: the configuration sub-page ("CNFG")
    KEY_SYS_TEMP = 241,           // system page: the temperatures sub-page ("TEMP", service key mode)
    KEY_FN_EDIT = 162,            // plan page: "EDIT"
    KEY_FN_VTF = 176,             // procedure page: "VTF" (vectors to final)
    KEY_FN_XPND = 177,            // plan page: "XPND" (containers leg by leg)
    KEY_FN_NEW = 178,             // plan page: "NEW"
    KEY_FN_EXEC = 202,            // plan page: "EXEC"
    KEY_FN_BACK = 203,            // plan page: "BACK" (also "SAVE" of a library plan)
    KEY_DIRECT_BLANK = 199,       // direct-to page: its first function key, blank
    KEY_FN_WPTS = 200,            // direct-to page: the target from the plan list ("WPTS")
    KEY_FN_DB = 201,              // direct-to page: the target by identifier ("DB")
    KEY_CHK_EDIT = 162,           // checklist page: edit the selected checklist ("EDIT")
    KEY_CHK_NEW = 178,            // checklist page: a new checklist ("NEW")
    KEY_CHK_MOV = 212,            // checklist page: move mode ("MOV")
    KEY_CHK_LIST = 213,           // checklist page: back to the catalogue ("LIST")
    KEY_CHK_RST = 214,            // checklist page: restart the run ("RST")
    KEY_CHK_CHCK = 215,           // checklist page: check the current item ("CHCK")
    KEY_CHK_INS = 240,            // checklist page: insert an item ("INS")
    KEY_TUNE_STANDBY = 194,       // information page: tune the shown frequency as standby (KEY_FLIP: active)
    KEY_BACK = 203,               // information page: a frequency's detail on ("***") and off ("BACK");
                                  // user-waypoint page: leave the reference entry ("BACK")
    KEY_XPDR_IDNT = 188,          // transponder page: ident ("IDNT")
    KEY_XPDR_ON = 189,            // transponder page: mode on ("ON")
    KEY_XPDR_ALT = 190,           // transponder page: altitude reporting ("ALT")
    KEY_XPDR_STBY = 194,          // transponder page: standby ("STBY")
};

// The states of a function-key slot, as a page asks for them (the key process's SoftkeyRequest).
enum SoftkeyState : uint8_t {
    SOFTKEY_NORMAL = 0,
    SOFTKEY_HIGHLIGHTED = 1,
    SOFTKEY_BLANK = 3,   // nothing drawn; the slot's code is still returned unless it is KEY_NONE
};

// The codes that follow KEY_EXTENDED_PREFIX (PC set-1 extended codes): the knob detents and the
// radio key; the key process translates them into KEY_RADIO_SLASH .. KEY_INNER_RIGHT_FAST.
enum ExtendedKeyCode : uint8_t {
    KEY_EXT_RADIO_SLASH = 53,
    KEY_EXT_OUTER_LEFT = 75,
    KEY_EXT_OUTER_RIGHT = 77,
    KEY_EXT_OUTER_LEFT_FAST = 83,
    KEY_EXT_OUTER_RIGHT_FAST = 81,
    KEY_EXT_INNER_LEFT = 80,
    KEY_EXT_INNER_RIGHT = 72,
    KEY_EXT_INNER_LEFT_FAST = 79,
    KEY_EXT_INNER_RIGHT_FAST = 71,
};
