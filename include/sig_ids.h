// The unit's signal numbers. One number space for process signals (SIG_) and timer signals
// (TMR_). Each module adds the numbers it sends or receives here, once.
#pragma once

#include <cstdint>

enum SignalId : int32_t {
    SIG_INIT = 1,          // every process sends it to itself on activation
    SIG_SELF_SYNC = 3,     // self-synchronisation token (int32 sequence at offset 10)
    SIG_DISPLAY_BARO = 4,         // float32 altimeter setting inHg, int32 valid: display link to altitu
    SIG_POSITION_UPDATE = 13,     // positi to navgui after every GpsData publication (no payload)
    SIG_SET_BARO = 16,            // float32 altimeter setting inHg, altitu to sys
    SIG_QORCOM_BARO_ENABLE = 17,  // int32 1 send the own setting to the companion unit, 0 stop
    SIG_FUEL_ON_BOARD = 12,       // float32 US gallons, start-up fuel page to fuel
    SIG_SYSTEM_READY = 21,        // byte key code of the first page: the start-up has ended
    SIG_POST_MESSAGE = 22, // pilot message (MessagePost)
    SIG_SUSPEND_STATE = 23,       // int32 navigation suspended (nonzero), cdi and navexe to positi
    SIG_POSITION_SOURCE = 24,     // int32 PositionSource, positi to cdi
    SIG_GPS_MODE = 25,            // int32 1 when the engine's flight phase is approach or later, to msg
    SIG_GPS_DATA = 26,            // a whole GpsData from the engine driver's tasks to positi
    SIG_KEY = 27,          // key code in byte 10
    SIG_MSG_BANNER_CLEAR = 28,    // the pilot cleared the message banner (no payload)
    SIG_SELFTEST_CDI = 29,        // int32 deviation, int32 navigation flag, byte TO/FROM, to cdi
    SIG_SELFTEST_VDI = 30,        // int32 vertical deviation, int32 vertical flag, to cdi
    SIG_PAGE_CHANGED = 31,        // byte page index, int32 owner task, ui_mai to key
    SIG_XPDR_TO_KEY_33 = 33,      // int32: numbered function-key bank shown
    SIG_SOFTKEY = 34,      // soft-key label request (SoftkeyRequest)
    SIG_SOFTKEY_SAVE = 35,        // key: copy the function-key slots aside
    SIG_SOFTKEY_RESTORE = 36,     // key: copy them back
    SIG_RETURN_FOCUS = 37, // focus back to the UI main process
    SIG_PAGE_DISABLE = 38,        // byte page index that can no longer be selected
    SIG_SHOW_WAYPOINT = 39,
    SIG_MSG_TO_KEY_43 = 43,       // int32 keys enabled
    SIG_KEY_TO_STARTU_44 = 44,    // byte seconds: power-down countdown
    SIG_KEY_TO_STARTU_45 = 45,    // power-down or notice over (no payload)
    SIG_MSG_TO_UIMAI_46 = 46,     // int32 message-page hold
    SIG_KEY_TO_STARTU_52 = 52,    // three char[42] notice lines
    SIG_KEY_TO_VOR_56 = 56,       // service mode entered (no payload)
    SIG_KEY_TO_MSG_61 = 61,       // the banner was drawn (no payload)
    SIG_PAGE_LOCK = 62,           // int32 1 page keys enabled, 0 locked
    SIG_SELFTEST_FLAGS = 64,      // byte CDI source: 1 NAV, 0 GPS
    SIG_PAGE_TITLE = 69,          // char[42] page-name box text
    SIG_STARTU_DB_STATUS = 73,    // database valid flag (int32 at byte 10) to startu
    SIG_STARTU_74 = 74,           // startu to itself: the next page begins
    SIG_STARTU_75 = 75,           // startu to itself: an overlay appeared
    SIG_STARTU_76 = 76,           // startu to itself: an overlay went away
    SIG_DB_NOT_CURRENT = 77,      // char[42] start text, char[42] end text, to startu
    SIG_DB_INTEGRITY_FAILED = 78, // to startu (no payload)
    TMR_STARTU_79 = 79,           // startu: page timer
    TMR_STARTU_80 = 80,           // startu: position page, 10 s
    TMR_STARTU_81 = 81,           // startu: self-test drive, every 200 ms
    TMR_STARTU_82 = 82,           // startu: position to the GPS engine
    TMR_UIMAI_FOCUS = 83,         // ui_mai: 500 ms for the focused page's answer
    TMR_UIMAI_WATCHDOG = 84,      // ui_mai: watchdog kick, every 1000 ms
    SIG_MSG_BANNER = 85,          // MessageBanner, msg to key
    SIG_SIMULATOR_MODE = 86,      // start-up: the unit runs as a simulator (sender 0, to key)
    SIG_DEMO_MODE = 87,           // start-up: the unit runs its demonstration (sender 0, to key)
    SIG_INITTASK_TO_KEY_88 = 88,  // int32 data-loader prompt
    SIG_KEY_PAIR = 89,            // byte prefix, byte code
    TMR_KEY_KNOB = 90,            // key: 100 ms knob window
    TMR_KEY_PANEL = 91,           // key: 1000 ms panel poll
    TMR_KEY_CHORD_WINDOW = 92,    // key: 5000 ms for the start-up key sequences
    TMR_KEY_93 = 93,              // key: 2000 ms before switching off
    TMR_KEY_94 = 94,              // key: 2000 ms after panel report command 1
    TMR_KEY_95 = 95,              // key: watchdog kick, every 1000 ms
    SIG_NAVMAP_DB_STATUS = 96,    // database valid flag to navmap
    SIG_PAN_DB_STATUS = 106,      // database valid flag to pan
    SIG_PTK_STATE = 108,          // int32 parallel track on (1) or off (0), to the parallel-track page
    SIG_CDI_PTK_STATE = 111,      // int32 parallel track on (1) or off (0), to cdi
    SIG_PROC_DB_READY = 146,      // database opened (no payload) to proc
    SIG_PLAN_DB_STATUS = 149,     // database valid flag to plan
    SIG_FP_CHANGED = 150,         // uint16 at byte 10: the active plan changed (1), to plan
    SIG_USERWP_DB_READY = 156,    // database opened (no payload) to userwp
    SIG_DIRECT_DB_STATUS = 158,   // database valid flag to direct
    SIG_SYS_DB_STATUS_B = 167,    // database valid flag to sys (second signal)
    SIG_SYS_DB_STATUS = 168,      // database valid flag to sys
    SIG_ACTIVE_PLAN_CHANGED = 181, // the active plan changed (no payload), to navexe
    SIG_CRC_TO_WATCHD_184 = 184,   // crc announces itself to watchd (sender = crc Pid)
    TMR_WATCHD_185 = 185,          // watchd: panel strobe, every 200 ms
    TMR_WATCHD_186 = 186,          // watchd: idle-time measurement, every 1000 ms
    TMR_WATCHD_187 = 187,          // watchd: watchdog tick, every 10 ms
    TMR_NAVZD_CYCLE = 193,         // navzd: one display-link frame, every 500 ms
    TMR_POSITI_STEP = 235,         // positi: one 200 ms step of the simulated position
    TMR_POSITI_SOURCE = 236,       // positi: key-mode poll for a simulated source, every 200 ms
    TMR_POSITI_WATCHDOG = 237,     // positi: watchdog kick, every 1000 ms
    TMR_POSITI_DEMO_RESUME = 238,  // positi: 15 s after a suspension in the demonstration
    TMR_ALTITU_CYCLE = 239,        // altitu: one 200 ms cycle
    TMR_ALTITU_OPEN_BARO = 240,    // altitu: open the altimeter-setting input
    TMR_ALTITU_BARO_POLL = 241,    // altitu: read the altimeter-setting input, every 1000 ms
    TMR_ALTITU_TRACE = 242,        // altitu: trace, every 1000 ms
    TMR_ALTITU_BARO_SYNC = 243,    // altitu: 2000 ms of a pending setting synchronisation
    TMR_ALTITU_WATCHDOG = 244,     // altitu: watchdog kick, every 1000 ms
    TMR_ALTITU_BARO_FAIL = 245,    // altitu: 3000 ms without an altimeter setting in range
};
