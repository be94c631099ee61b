// Pilot messages: the record every process sends to the message process to raise or clear a
// numbered message of the message table, the numbers that the executive, database and
// flight-plan modules post, and the one posting routine they share.
//
// Any thread may post. The record follows the signal ownership rule of g2_sig.h: the poster
// allocates it, the send takes it over, the message process frees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"
#include "le_bytes.h"

// Message numbers of the message table posted outside the message page.
enum MessageNumber : uint8_t {
    MSG_GENERIC_0 = 0,              // messages 0-9: three free lines; the airspace alerts' slots 0-9
    MSG_GENERIC_9 = 9,
    MSG_GPS_FAULT = 12,             // the engine's self-test fails: "Code: %08X" / "Addr: %08X"
    MSG_LOW_BATTERY = 13,           // the engine reports a low battery
    MSG_ALTITUDE_OUT_OF_RANGE = 19, // the altitude encoder reports a value out of range
    MSG_ALTENC_COMM_FAILURE = 20,   // the altitude encoder's record is lost
    MSG_LOW_FUEL = 23,              // endurance at or below the low-fuel setting: "%d" minutes
    MSG_DB_INTEGRITY_FAILED = 26,   // "Database Invalid:" / "Integrity Check" / "Failed"
    MSG_MANUAL_MAGVAR = 27,         // "Using Manual" / "Mag Var: %s"
    MSG_AUTO_TRACK_MODE = 33,       // the simulated aircraft follows the guidance
    MSG_MANUAL_TRACK_MODE = 34,     // the simulated aircraft flies the manual track
    MSG_EXCESSIVE_HEAT = 41,        // the engine's temperature reading 1 above 820
    MSG_CONFIG_FAILURE = 45,        // "Config Failure:" / "Unit needs servicing"
    MSG_CONFIG_CORRUPT = 46,        // "Config Corrupt:" / "Use Ground Maint" / "Mode to correct"
    MSG_CONFIG_ERROR = 47,          // "Config Error:" / "Verify User Settings"
    MSG_DB_NOT_CURRENT = 52,        // "Database not Current" / "Starts %s" / "Ends  %s"
    MSG_ALTIMETER_CORRECTION_FAILED = 54,   // no altimeter setting in range from the input for 3 s
    MSG_FP_DB_MISMATCH = 55,        // "Flight Plan" / "Mismatch with" / "Database," / ...
    MSG_BARO_CORRECTION = 56,       // "Baro Correction" / "CRSR to Change," / "ENTER to Accept"
};

enum MessageAlert : uint8_t {
    MSG_ALERT_SILENT = 0,
    MSG_ALERT_TONE = 1,
    MSG_ALERT_BANNER = 2,   // banner and tone
};

enum MessageAction : uint8_t {
    MSG_ACTION_CLEAR = 0,
    MSG_ACTION_RAISE = 1,
    MSG_ACTION_RAISE_UNTIL_READ = 2,
};

constexpr size_t kMessageLineSize = 42;   // 41 characters and a NUL

// SIG_POST_MESSAGE (22), 139 bytes. An argument line that is not given is all zero.
struct QOR_PACKED MessagePost {
    SignalHeader header;
    uint8_t number;   // MessageNumber
    uint8_t alert;    // MessageAlert
    uint8_t action;   // MessageAction
    char line[3][kMessageLineSize];
};
static_assert(sizeof(MessagePost) == 139);
static_assert(offsetof(MessagePost, number) == 10);
static_assert(offsetof(MessagePost, alert) == 11);
static_assert(offsetof(MessagePost, action) == 12);
static_assert(offsetof(MessagePost, line) == 13);
static_assert(offsetof(MessagePost, line) + kMessageLineSize == 55);
static_assert(offsetof(MessagePost, line) + 2 * kMessageLineSize == 97);

// Sends a MessagePost from sender 0 to the message process (task 18, instance 0). Each line is
// copied with a 42-character bound and NUL-terminated at character 41; nullptr sends it empty.
// An allocation failure goes to the check hook ("MEMORY ALLOC ERROR", "F000") and nothing is sent.
void postPilotMessage(uint8_t number, uint8_t alert, uint8_t action, const char* line1 = nullptr,
                      const char* line2 = nullptr, const char* line3 = nullptr);
