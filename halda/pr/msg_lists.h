// The message records of the message page: one slot per message number with its state, sequence,
// alert kind, read flag and argument lines; the sequence counter; the counts of unread and read
// messages and the annunciator state they give. Also the rules over them that the page applies:
// storing a post, the order of the new and old lists, and the "MSG" console command set for
// testers (LIST: both lists with their texts).
//
// Threads: the message page's thread changes the records, holding "MSGREC" (msgLockRecords) while
// it handles each signal; a reader on another thread (the console's caller, a test) copies them
// with msgRecordsSnapshot, which takes the same lock. The list and store rules work on a records
// object the caller passes and take no lock themselves. Posters never touch the records: they
// send a MessagePost (msg.h).
#pragma once

#include <cstdint>

#include "msg.h"

enum MessageSlotState : uint8_t {
    SLOT_FREE = 0,
    SLOT_RAISED = 1,        // active until a sender clears it
    SLOT_RAISED_ONCE = 2,   // active until the pilot has seen it once
    SLOT_EXPIRED = 3,       // a raise-once message that has been shown: counted as free
};

enum AnnunciatorState : uint8_t {
    ANNUNC_NONE = 0,   // no active message: the "M" is hidden
    ANNUNC_OLD = 1,    // only read messages: steady
    ANNUNC_NEW = 2,    // an unread message: blinking
};

struct MessageSlot {
    uint8_t state;          // MessageSlotState
    int32_t popupPending;   // 1 from the pop-up's request until it is closed
    int32_t sequence;       // order of arrival, set when raised into a free slot
    uint8_t alert;          // kind of the last post (after the GPS-phase conversion)
    int32_t read;           // 1 once the pilot has seen it
    char lines[3][kMessageLineSize];   // argument lines a, b, c of the last raise
};

struct MessageRecords {
    MessageSlot slot[kMessageCount];
    int32_t sequence;   // the next raise into a free slot takes it; 0 at power-up, never reset
    int16_t newCount;   // active unread slots
    int16_t oldCount;   // active read slots
    uint8_t annunciator;
};

// Active: raised and not yet cleared or expired. In the new list when unread, else in the old.
bool msgSlotActive(const MessageSlot& s);
bool msgInList(const MessageSlot& s, bool newList);

// ---- the records and their lock ----------------------------------------------------------------
// Creates "MSGREC" once per process lifetime (any thread; the page's start calls it).
void msgCreateRecordsLock();
// The page's thread around one signal: false when the wait ended on a power-off stop (then the
// signal is not handled and nothing is to be released).
bool msgLockRecords();
void msgUnlockRecords();
// The records (the page's thread; change them only with the lock held).
MessageRecords& msgRecords();
// A copy for any other thread, taken under the lock; false (nothing copied) when a stop ended the
// wait or the page has not started.
bool msgRecordsSnapshot(MessageRecords* out);

// ---- rules over a records object ---------------------------------------------------------------
// Slots 0-58 counted into the new and old counts, and the annunciator state from them.
void msgCountAnnunciator(MessageRecords& r);

// The list order: the kind-0 (pop-up) messages first, then every other kind, each group by
// ascending sequence. First of a list (-1 when it is empty); Previous and Next from the shown
// message, whose sequence and kind are the reference even when it left the list (-1 when the
// selection stays: neither end wraps).
int32_t msgFirst(const MessageRecords& r, bool newList);
int32_t msgPrevious(const MessageRecords& r, bool newList, uint8_t shown);
int32_t msgNext(const MessageRecords& r, bool newList, uint8_t shown);

// What storing a post asks the page to do next.
struct MessageStoreResult {
    bool refused;          // a number outside the table or an action above 2: nothing stored
    uint8_t alert;         // the kind stored (after the GPS-phase conversion)
    bool banner;           // send the banner of the number (bannerNumber is set to it)
    bool tone;             // sound the alert tone
    bool bannerClear;      // the message whose banner was sent last was cleared
    bool popup;            // request the pop-up of the number
    bool unexpectedAlert;  // a raise into a free slot with a kind above 2
};
// Stores a post of message `number` with alert kind, action and argument lines (each read up to
// 41 characters; nullptr empty). `gpsPhase` non-zero turns a kind-0 raise into kind 1 (except the
// GPS fault and the loss of navigation); `bannerNumber` is the number whose banner was sent last.
MessageStoreResult msgStore(MessageRecords& r, uint8_t number, uint8_t alert, uint8_t action, const char* const lines[3],
                            int32_t gpsPhase, int32_t& bannerNumber);

// The "MSG" console command set: HELP, LIST. The line is cut up in place; it prints through the
// console's writer (bsp.h).
void msgConsoleCommand(char* line);
