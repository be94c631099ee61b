// Pilot messages: the one message table (59 numbered messages, each up to five lines of format
// text that take the sender's argument lines), the record every process sends to the message
// process to raise or clear a message, the banner record the message process sends to the key
// process, and the routines that format a message line and send a banner.
//
// The table is constant; postPilotMessage runs on any poster's thread, MsgFormatLine on any thread
// (no state), MsgSendBanner on the message process's thread. Records follow the signal ownership
// rule of g2_sig.h: the sender allocates, the send takes it over, the receiver frees it (a failed
// send frees it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"
#include "le_bytes.h"

// The message numbers: the rows of the message table.
enum MessageNumber : uint8_t {
    MSG_GENERIC_0 = 0,   // 0-9: three free lines of the sender (the airspace alerts' slots)
    MSG_GENERIC_1 = 1,
    MSG_GENERIC_2 = 2,
    MSG_GENERIC_3 = 3,
    MSG_GENERIC_4 = 4,
    MSG_GENERIC_5 = 5,
    MSG_GENERIC_6 = 6,
    MSG_GENERIC_7 = 7,
    MSG_GENERIC_8 = 8,
    MSG_GENERIC_9 = 9,
    MSG_APPROACH_NOT_GPS_PRIMARY = 10,
    MSG_PTK_END = 11,
    MSG_GPS_FAULT = 12,
    MSG_LOW_BATTERY = 13,
    MSG_PARALLEL_TRACK_ENDING = 14,
    MSG_LINK_LOST_QOR = 15,
    MSG_COM_RADIO_LOST = 16,
    MSG_STUCK_MIC = 17,
    MSG_NAV_RADIO_LOST = 18,
    MSG_ALTITUDE_OUT_OF_RANGE = 19,
    MSG_ALTENC_COMM_FAILURE = 20,
    MSG_FUEL_AIRDATA_COMM_FAILURE = 21,
    MSG_LIBRARY_PLANS_LOST = 22,
    MSG_LOW_FUEL = 23,
    MSG_TIMER1_EXPIRED = 24,
    MSG_TIMER2_EXPIRED = 25,
    MSG_DB_INTEGRITY_FAILED = 26,
    MSG_MANUAL_MAGVAR = 27,
    MSG_NAV_RADIO_MEMORY_SERVICE = 28,
    MSG_NAV_RADIO_MEMORY_RECAL = 29,
    MSG_XPDR_FAILURE = 30,
    MSG_XPDR_NO_COMMAND = 31,
    MSG_ACTIVE_FP_LOST = 32,
    MSG_AUTO_TRACK_MODE = 33,
    MSG_MANUAL_TRACK_MODE = 34,
    MSG_LEG_TEXT = 35,
    MSG_ARRIVAL = 36,
    MSG_PILOT_NAV = 37,
    MSG_DISCO_AHEAD = 38,
    MSG_DISCONTINUITY = 39,
    MSG_HOLD = 40,
    MSG_EXCESSIVE_HEAT = 41,
    MSG_LOSS_OF_INTEGRITY = 42,
    MSG_INTEGRITY_RESTORED = 43,
    MSG_LOSS_OF_NAVIGATION = 44,
    MSG_CONFIG_FAILURE = 45,
    MSG_CONFIG_CORRUPT = 46,
    MSG_CONFIG_ERROR = 47,
    MSG_CDI_SELECTION = 48,
    MSG_TUNE_VOR_FOR_APPROACH = 49,
    MSG_DB_NEEDS_UPDATE = 50,
    MSG_SOFTWARE_NEEDS_UPDATE = 51,
    MSG_DB_NOT_CURRENT = 52,
    MSG_ACTIVE_FP_MEMORY_LOSS = 53,
    MSG_ALTIMETER_CORRECTION_FAILED = 54,
    MSG_FP_DB_MISMATCH = 55,
    MSG_BARO_CORRECTION = 56,   // its page shows the altimeter box instead of the text
    MSG_NO_OBS_INPUT = 57,
    MSG_NOT_SAVED = 58,   // a record file's write failed: line a names what was not saved
};
constexpr uint8_t kMessageCount = 59;   // numbers 0-58; any other number is refused by the page

// What the message process does when a message is raised into a free slot.
enum MessageAlert : uint8_t {
    MSG_ALERT_POPUP = 0,    // no tone or banner at posting: the pop-up opens, sounds the tone, CLR closes it
    MSG_ALERT_TONE = 1,     // the tone; the message waits in the new list and the annunciator blinks
    MSG_ALERT_BANNER = 2,   // the first line as the function-key bar's banner, and the tone
};

enum MessageAction : uint8_t {
    MSG_ACTION_CLEAR = 0,        // the message leaves the lists; a banner showing it is cleared
    MSG_ACTION_RAISE = 1,        // active until a sender clears it
    MSG_ACTION_RAISE_ONCE = 2,   // active until the pilot has seen it once
};

constexpr size_t kMessageLineSize = 42;   // an argument line: 41 characters and a NUL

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

// SIG_MSG_BANNER (85), 56 bytes, to the key process: the formatted first line of the message (at
// most 41 characters, byte 51 always 0) and its number (also a number outside the table).
struct QOR_PACKED MessageBanner {
    SignalHeader header;
    char text[kMessageLineSize];
    int32_t number;
};
static_assert(sizeof(MessageBanner) == 56);
static_assert(offsetof(MessageBanner, text) == 10);
static_assert(offsetof(MessageBanner, number) == 52);

// One line of the table: a format of at most 24 characters (empty: an empty line) whose "%s" take
// the argument lines the selector chooses: bit 0 line a, bit 1 line b, bit 2 line c, in that order.
constexpr size_t kMessageFormatSize = 25;
constexpr uint8_t kMessageLines = 5;
struct QOR_PACKED MessageLine {
    char format[kMessageFormatSize];
    uint8_t selector;
};
static_assert(sizeof(MessageLine) == 26);
struct QOR_PACKED MessageTextEntry {
    MessageLine line[kMessageLines];
};
static_assert(sizeof(MessageTextEntry) == 130);

// The message table, indexed by message number.
extern const MessageTextEntry kMessageTable[kMessageCount];

// Room for a formatted line: the longest format with all three argument lines of 41 characters
// (the drawing cuts it to what the window shows; the banner to its 41 characters).
constexpr size_t kMessageTextSize = kMessageFormatSize + 3 * (kMessageLineSize - 1);

// Writes `format` into `out` (size bytes, always NUL-terminated) with each "%s" replaced by the
// next argument line the selector chooses (1 a; 2 b; 3 a, b; 4 c; 5 a, c; 6 b, c; 7 a, b, c; any
// other value none). An argument is read up to 41 characters; nullptr counts as empty; a "%s"
// without an argument left, and every other character, is copied as it stands.
void MsgFormatLine(uint8_t selector, char* out, size_t size, const char* format, const char* a, const char* b,
                   const char* c);
// The text of a number outside the table: "Invalid Msg: %02X" (59 gives "Invalid Msg: 3B").
void MsgInvalidText(uint32_t number, char* out, size_t size);
// Line 1 of message `number` formatted with the arguments (the invalid text for a number outside
// the table): what the banner carries.
void MsgFirstLine(uint32_t number, const char* a, const char* b, const char* c, char* out, size_t size);

// Sends the banner of message `number` (line 1 with the arguments, cut to 41 characters) to the key
// process, sender 0. An allocation failure goes to the check hook and sends nothing.
void MsgSendBanner(uint8_t number, const char* a, const char* b, const char* c);

// Sends a MessagePost from sender 0 to the message process (task 18, instance 0). Each line is
// copied with a 42-character bound and NUL-terminated at character 41; nullptr sends it empty.
// An allocation failure goes to the check hook ("MEMORY ALLOC ERROR", "F000") and nothing is sent.
void postPilotMessage(uint8_t number, uint8_t alert, uint8_t action, const char* line1 = nullptr,
                      const char* line2 = nullptr, const char* line3 = nullptr);
