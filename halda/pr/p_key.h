// The key process (task 3): between the keyboard device and the UI main process. It receives
// every raw key code as SIG_KEY, talks to the panel controller, turns knob codes and the four
// function keys under the screen into the unit's key codes, owns and draws the function-key bar
// (CTX_FUNC, 220 x 21 at (100, 219)) with the message banner, takes the start-up key sequences,
// publishes the key mode (CDTS_KEY_MODE) and forwards every key a page may see to the UI main
// process.
//
// Threads: its own process thread only; other processes reach it by signals, the mode word reaches
// them through the shared-data service. The records below are the signals it exchanges; each is
// allocated by its sender and freed by its receiver (g2_sig.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "key_codes.h"
#include "msg.h"   // MessageBanner (SIG_MSG_BANNER)

G2_DECLARE_PROCESS_FUNCTIONS(keyInit, keyCreate, keyAllocInstance, keyProcess)

extern G2Process keyProc;

constexpr size_t kKeyLabelSize = 42;   // 41 characters and a NUL

// Values of the key mode word (CDTS_KEY_MODE, int32).
enum KeyMode : int32_t {
    KEY_MODE_NORMAL = 0,
    KEY_MODE_SERVICE = 1,     // entered by a start-up key sequence
    KEY_MODE_SIMULATOR = 2,
    KEY_MODE_DEMO = 4,
};

// SIG_SOFTKEY (34), 55 bytes: a page's function-key label. Taken only from the task that owns the
// current page.
struct QOR_PACKED SoftkeyRequest {
    SignalHeader header;
    uint8_t slot;    // 1-4
    uint8_t code;    // key code the key returns (KEY_NONE: not forwarded)
    uint8_t state;   // SoftkeyState
    char label[kKeyLabelSize];
};
static_assert(sizeof(SoftkeyRequest) == 55);
static_assert(offsetof(SoftkeyRequest, slot) == 10);
static_assert(offsetof(SoftkeyRequest, label) == 13);

// SIG_PAGE_CHANGED (31), 15 bytes: the page that has the focus now and the task that owns it.
struct QOR_PACKED PageChanged {
    SignalHeader header;
    uint8_t page;
    int32_t ownerTask;
};
static_assert(sizeof(PageChanged) == 15);
static_assert(offsetof(PageChanged, ownerTask) == 11);

// SIG_KEY_PAIR (89), 12 bytes: a prefix (224 for an extended code) and a code.
struct QOR_PACKED KeyPair {
    SignalHeader header;
    uint8_t prefix;
    uint8_t code;
};
static_assert(sizeof(KeyPair) == 12);

// SIG_KEY_TO_STARTU_52 (52), 136 bytes: three notice lines for the start-up context.
struct QOR_PACKED StartupNotice {
    SignalHeader header;
    char line[3][kKeyLabelSize];
};
static_assert(sizeof(StartupNotice) == 136);

// The start-up key sequences: the first three keys pressed within 5 s of the first, before the
// start-up ends. Keys no pilot presses in this order on the start-up pages: CDI, OBS, then a line
// key (docs/service.md).
constexpr uint8_t kSequenceGroundMaintenance[3] = {KEY_CDI, KEY_OBS, KEY_LINE1};
constexpr uint8_t kSequenceServiceMode[3] = {KEY_CDI, KEY_OBS, KEY_LINE3};
constexpr uint8_t kSequenceSimulator[3] = {KEY_CDI, KEY_OBS, KEY_LINE5};

// Sends a SoftkeyRequest from `sender` to the key process; the label is cut to 41 characters
// (nullptr: empty).
void sendSoftkey(Pid sender, uint8_t slot, uint8_t code, uint8_t state, const char* label);

// The key process's knob mapping without accumulation: 53 -> 144, 71 -> 152, 72 -> 150, 75 -> 145,
// 77 -> 146, 79 -> 151, 80 -> 149, 81 -> 148, 83 -> 147, anything else -> 0.
uint8_t keyExtendedCode(uint8_t code);
// The value of a panel report digit (82 0, 79 1, ... 33 for 15); 0, reported, for any other code.
uint8_t CodeToValue(uint8_t code);

// What the process shows, for tests and diagnostics (its own thread writes them).
struct KeyView {
    int32_t state;
    uint8_t bank;
    uint8_t page;
    int32_t pageOwner;
    int32_t numberedBank;
    int32_t keyMode;
    int32_t simulatorMode;
    int32_t keysEnabled;
    int32_t bankStepping;
    uint8_t slotCode[5];
    uint8_t slotState[5];
    char slotLabel[5][kKeyLabelSize];
};
KeyView keyView();

// Diagnostics: an observer sees the number of every signal the key process takes, in order, on
// the key thread (nullptr: none): once its transition has run or it was dropped; a signal the
// process saves is seen when it is taken from the save list. The start-up's tests use it to see
// the mode signal arrive after SIG_INIT.
using KeySignalObserver = void (*)(int32_t signal);
void keySetObserver(KeySignalObserver observer);
