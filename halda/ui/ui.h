// The user-interface module's keyboard device and board hooks: the receive callback that turns
// every key of the panel controller (on the host: every code the bezel or the start-up sequencer
// posts) into a SIG_KEY for the key process, the panel controller commands, the panel strobe, the
// I/O controller set-up and the power-off output.
//
// State: the keyboard handle (an atomic), the extended prefix held until its code comes (an
// atomic) and the semaphore "KEYBOARD", which serialises command writes from the processes that
// send them (key, system page, COM page, start-up). The callback runs on the thread that delivers
// the key (the window thread, the headless runner, "OGmain") and only allocates and posts. Port
// writes go nowhere on the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"

// SIG_KEY (27), 11 bytes: the header and the key code. Allocated by the sender, freed by the
// receiver (the ownership rule of g2_sig.h).
struct QOR_PACKED KeyMessage {
    SignalHeader header;
    uint8_t code;
};
static_assert(sizeof(KeyMessage) == 11);
static_assert(offsetof(KeyMessage, code) == kSignalPayload);

// The keyboard device's SIG_KEY for a two-byte key (a knob detent), 12 bytes: KEY_EXTENDED_PREFIX
// and the code after it, in one record, so that a full key queue drops the key whole. The key
// process takes the two bytes one after the other, as two keys.
struct QOR_PACKED ExtendedKeyMessage {
    SignalHeader header;
    uint8_t prefix;   // KEY_EXTENDED_PREFIX
    uint8_t code;
};
static_assert(sizeof(ExtendedKeyMessage) == 12);
static_assert(offsetof(ExtendedKeyMessage, prefix) == kSignalPayload);

// Sends SIG_KEY with `code` from `sender` to task `task` (instance 0). When the record cannot be
// allocated (reported by g2s_alloc) the key is lost, as a key the panel never sent.
void uiSendKey(Pid sender, int32_t task, uint8_t code);

// Panel controller commands (the byte forms uiPanelCommand writes).
enum PanelCommand : uint8_t {
    PANEL_POLL = 0x80,             // 1 byte
    PANEL_SET = 0x83,              // 2 bytes: command, value
    PANEL_SET_LEVEL = 0x84,        // 5 bytes: command, value, 0x85, 16-bit big-endian value
    PANEL_DATA_LOADER = 0x87,      // 1 byte
    PANEL_REPORT_REQUEST = 0x88,   // 1 byte
    PANEL_LEVEL_A = 0x89,          // 3 bytes: command, 16-bit big-endian value
    PANEL_LEVEL_B = 0x8A,          // 3 bytes: command, 16-bit big-endian value
};

// Opens the device "KEYBOARD" with uiKeyCallback as its receive routine, closing the handle of a
// previous open first; stores and returns the new handle (-1 when the open fails, as on the host,
// where no keyboard driver is installed). Also routes the host's key codes to uiKeyCallback. A
// prefix held stays held: the UI main process opens the device while the window already posts
// keys, and a detent split there would reach the key process as its code alone.
int32_t uiKeyboardOpen();
// Routes the host's key codes (simPostKeyCode) to uiKeyCallback and forgets a prefix held from
// before (the key process starts without one). Only the key process's init calls it, before the
// key process runs, so the panel's first code, posted by the start-up sequencer right after the
// key thread resumes, is never lost.
void uiKeyboardConnect();
// The keyboard handle of the last open (-1: none).
int32_t uiKeyboardHandle();
// The receive callback: sends the first byte as SIG_KEY from sender 0 to the key process (task 3,
// its current instance); `length` and `argument` are not used. KEY_EXTENDED_PREFIX comes in a call
// of its own and is held: the next call's byte goes with it as one ExtendedKeyMessage (two
// prefixes in a row count as one). So a knob detent reaches the key queue whole or, when the
// queue is full, not at all: its code alone would be another key (72 CDI, 75 CLR, 80 NRST).
void uiKeyCallback(const void* bytes, int32_t length, void* argument);
// Writes one panel controller command to the keyboard device under the semaphore "KEYBOARD":
// 0x80, 0x87, 0x88 alone; 0x83 with the low byte of `first`; 0x84 with the low byte of `first`,
// 0x85 and `second` big-endian; 0x89 and 0x8A with `first` big-endian. Any other command writes
// nothing. The write's status is not looked at.
void uiPanelCommand(uint8_t command, int32_t first, int32_t second);
// The bytes uiPanelCommand writes for a command (0 bytes for a command that writes nothing);
// returns the count. `out` holds at least kPanelCommandMaxBytes.
constexpr size_t kPanelCommandMaxBytes = 5;
size_t uiPanelCommandBytes(uint8_t command, int32_t first, int32_t second, uint8_t out[kPanelCommandMaxBytes]);

// Writes the low byte of `value` to I/O port 0x201 when the value is even; an odd value writes
// nothing. The watchdog process calls it every 200 ms with a flag that it toggles.
void uiPortStrobe(uint16_t value);
// Configures the board's I/O controller (logical device 8) through the index/data ports
// 0x370/0x371. Called once by the main initialisation.
void uiSuperIoInit();
// Switches the unit's supply off through the same ports.
void uiPowerOff();
// Display initialisation's hook: displayInit calls it once with 0 at every start-up. It does
// nothing on the unit; a test may watch its calls through an observer (none by default, set
// while no start-up runs).
void uiDisplayInitHook(int32_t value);
using DisplayInitHookObserver = void (*)(int32_t value);
void uiSetDisplayInitHookObserver(DisplayInitHookObserver observer);
