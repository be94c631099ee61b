// The unit's signal numbers. One number space for process signals (SIG_) and timer signals
// (TMR_). Each module adds the numbers it sends or receives here, once.
#pragma once

#include <cstdint>

enum SignalId : int32_t {
    SIG_INIT = 1,          // every process sends it to itself on activation
    SIG_SELF_SYNC = 3,     // self-synchronisation token (int32 sequence at offset 10)
    SIG_POST_MESSAGE = 22, // pilot message (MessagePost)
    SIG_KEY = 27,          // key code in byte 10
    SIG_SOFTKEY = 34,      // soft-key label request (SoftkeyRequest)
    SIG_RETURN_FOCUS = 37, // focus back to the UI main process
    SIG_SHOW_WAYPOINT = 39,
    SIG_STARTU_DB_STATUS = 73,    // database valid flag (int32 at byte 10) to startu
    SIG_SIMULATOR_MODE = 86,
    SIG_NAVMAP_DB_STATUS = 96,    // database valid flag to navmap
    SIG_PAN_DB_STATUS = 106,      // database valid flag to pan
    SIG_PROC_DB_READY = 146,      // database opened (no payload) to proc
    SIG_PLAN_DB_STATUS = 149,     // database valid flag to plan
    SIG_USERWP_DB_READY = 156,    // database opened (no payload) to userwp
    SIG_DIRECT_DB_STATUS = 158,   // database valid flag to direct
    SIG_SYS_DB_STATUS_B = 167,    // database valid flag to sys (second signal)
    SIG_SYS_DB_STATUS = 168,      // database valid flag to sys
    SIG_CRC_TO_WATCHD_184 = 184,   // crc announces itself to watchd (sender = crc Pid)
    TMR_WATCHD_185 = 185,          // watchd: panel strobe, every 200 ms
    TMR_WATCHD_186 = 186,          // watchd: idle-time measurement, every 1000 ms
    TMR_WATCHD_187 = 187,          // watchd: watchdog tick, every 10 ms
};
