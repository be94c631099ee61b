// The payload each signal carries after the 10-byte header, for the process loop's length check: a
// record shorter than its signal's payload is a sender's fault and never reaches a transition, so
// no handler reads past the record. A signal missing here carries no payload a receiver reads
// (timer signals, announcements). The sizes of records defined in higher layers are checked
// against their structures in tests/include/sig_payload_test.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sig_ids.h"

struct SignalPayload {
    int32_t signal;
    uint32_t bytes;
};

inline constexpr SignalPayload kSignalPayloads[] = {
    {SIG_SELF_SYNC, 4},               // int32 token
    {SIG_DISPLAY_BARO, 8},            // float32 setting, int32 valid
    {SIG_SET_BARO, 4},                // float32
    {SIG_QORCOM_BARO_ENABLE, 4},      // int32
    {SIG_QORCOM_STATUS, 4},           // int32
    {SIG_FUEL_ON_BOARD, 4},           // float32
    {SIG_SYSTEM_READY, 1},            // byte key code
    {SIG_POST_MESSAGE, 129},          // MessagePost
    {SIG_SUSPEND_STATE, 4},           // int32
    {SIG_POSITION_SOURCE, 4},         // int32
    {SIG_GPS_MODE, 4},                // int32
    {SIG_GPS_DATA, 419},              // GpsData
    {SIG_KEY, 1},                     // byte key code
    {SIG_SELFTEST_CDI, 9},            // int32, int32, byte
    {SIG_SELFTEST_VDI, 8},            // int32, int32
    {SIG_PAGE_CHANGED, 5},            // PageChanged
    {SIG_XPDR_TO_KEY_33, 4},          // int32
    {SIG_SOFTKEY, 45},                // SoftkeyRequest
    {SIG_RETURN_FOCUS, 1},            // byte page index
    {SIG_PAGE_DISABLE, 1},            // byte page index
    {SIG_SHOW_WAYPOINT, 25},          // WaypointRef, float32
    {SIG_MSG_TO_KEY_43, 4},           // int32
    {SIG_KEY_TO_STARTU_44, 1},        // byte seconds
    {SIG_MSG_TO_UIMAI_46, 4},         // int32
    {SIG_KEY_TO_STARTU_52, 126},      // StartupNotice
    {SIG_PAGE_LOCK, 4},               // int32
    {SIG_SELFTEST_CDI_SOURCE, 1},     // byte
    {SIG_PAGE_TITLE, 42},             // PageTitle
    {SIG_STARTU_DB_STATUS, 4},        // int32
    {SIG_DB_NOT_CURRENT, 84},         // DbNotCurrent
    {SIG_MSG_BANNER, 46},             // MessageBanner
    {SIG_INITTASK_TO_KEY_88, 4},      // int32
    {SIG_KEY_PAIR, 2},                // KeyPair
    {SIG_TONE_REQUEST, 2},            // two tone bytes
    {SIG_TERMINAL_DESTINATION, 4},    // int32
    {SIG_VTF_STATE, 4},               // int32
    {SIG_CDI_SOURCE, 1},              // byte
    {SIG_CDI_SCALE, 17},              // CdiScaleMsg
    {SIG_INTEGRITY_ALERT, 4},         // int32
    {SIG_ZD_RANGE_INDEX, 1},          // byte
    {SIG_PAN_RANGE_INDEX, 1},         // byte
    {SIG_MAP_ASSIST, 26},             // int32 context, WaypointRef, byte range index (read up to here)
    {SIG_MAP_ASSIST_KEY, 1},          // key code, low byte read
    {SIG_MAP_ASSIST_RANGE, 1},        // byte
    {SIG_PAN_TRACK, 8},               // float32, float32
    {SIG_XPDR_STRIP, 4},              // int32
    {SIG_TRIGGER_SPEED, 8},           // int32 speed, int32 query flag
    {SIG_MAP_DATA_FIELDS, 8},         // int32, int32
    {SIG_NAVMAP_DB_STATUS, 4},        // int32
    {SIG_CREATE_USER_WAYPOINT, 8},    // int32, int32
    {SIG_PAN_DB_STATUS, 4},           // int32
    {SIG_PTK_STATE, 4},               // int32
    {SIG_CDI_PTK_STATE, 4},           // int32
    {SIG_FROM_TO_NEXT, 51},           // FromToNextMsg
    {SIG_REMOTE_NAV_INPUT, 1},        // byte
    {SIG_REMOTE_COM_INPUT, 1},        // byte
    {SIG_PLAN_DB_STATUS, 4},          // int32
    {SIG_FP_CHANGED, 2},              // uint16
    {SIG_SHOW_PLAN, 1},               // byte requester
    {SIG_PROC_KEY, 1},                // byte key code
    {SIG_DIRECT_DB_STATUS, 4},        // int32
    {SIG_DIRECT_TO_LEG, 5},           // uint8 plan leg, int32 link value
    {SIG_SYS_DB_STATUS_B, 4},         // int32
    {SIG_SYS_DB_STATUS, 4},           // int32
    {SIG_DESTINATION_DATA, 18},       // DestinationData
    {SIG_LEG_SEQUENCE, 24},           // LegSequenceMsg
    {SIG_FROM_TO, 24},                // LegSequenceMsg
    {SIG_NAV_PLAN, 168066},           // NavPlanImage, int16 active leg
    {SIG_ACTIVE_LEGS, 2102},          // two NavLeg, byte index, byte revision
    {SIG_NAV_MODE, 4},                // int32
    {SIG_NAV_INHIBIT, 4},             // int32
    {SIG_SUSPEND_REQUEST, 4},         // int32
    {SIG_A429_WORD, 4},               // int32
    {SIG_A429_SUBSCRIBE, 42},         // char[42]
    {SIG_MSG_ANNUNCIATOR, 1},         // uint8 state
    {SIG_MAPCOM_SENTENCE, 555},       // MapComSentenceMsg: char[551] sentence, int32 length
    {SIG_LOCAL_ALTIMETER, 4},         // float32
    {SIG_MSG_POPUP, 1},               // byte message number
    {SIG_TUNE_FREQUENCY, 46},         // char[42] frequency text, int32 flag
    {SIG_VOR_AUDIO_LEVEL, 2},         // uint16 VOR level
    {SIG_COM_AUDIO_CONTROL, 2},       // uint8 kind, uint8 value
};

// The payload bytes a receiver of `signal` may read; 0 for a signal that carries none.
// Indexed by signal number below 256 (every signal of sig_ids.h): one look-up per signal a process
// takes instead of a walk through the list.
constexpr int32_t kSignalNumberCount = 256;
struct SignalPayloadTable {
    uint32_t bytes[kSignalNumberCount];
};
// A listed signal outside the table does not compile: the table is a constant.
constexpr SignalPayloadTable makeSignalPayloadTable()
{
    SignalPayloadTable t{};
    for (const SignalPayload& p : kSignalPayloads) t.bytes[p.signal] = p.bytes;
    return t;
}
inline constexpr SignalPayloadTable kSignalPayloadTable = makeSignalPayloadTable();

constexpr uint32_t signalPayloadSize(int32_t signal)
{
    return signal >= 0 && signal < kSignalNumberCount ? kSignalPayloadTable.bytes[signal] : 0;
}
