// Dual-transponder arbitration: two units of the same kind share one transponder, and one of them,
// the commanding unit, holds the transponder's opto-isolator line and writes to it. This module
// decides which: by the two serial numbers when both units are there (the greater one is the
// designated master), by the transponder's heartbeat bit (bit 0 of the "MD" status byte) and its
// status, with hand-over delays that favour the designated master, and by asking the pilot when a
// configured companion does not answer. A single unit (its companion link did not open) commands
// as soon as it knows.
//
// It is part of the transponder page process: the page owns one XpdrDual, calls these operations
// on its thread and maps the module's timers onto its own timer signals. Everything the module
// does outside its variables goes through the page's hooks (timers, sleeps, the page's copies of
// the companion record and the transponder status, the command, the page lock and focus, the box,
// the line), so two units can run side by side on injected time in tests.
//
// Threads: the page's thread only. State: the XpdrDual record; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qorcom.h"

// The arbitration's timers; the page arms its own timer signal for each (125, 128, 129, 130) and
// hands it back to xpdrDualTimer when it fires.
enum XpdrDualTimer : int32_t {
    XPDR_DUAL_CHECK = 0,          // the companion check: 15 s after the start, 1 s after a decision, then 200 ms
    XPDR_DUAL_TAKEOVER = 1,       // a slave-to-master attempt
    XPDR_DUAL_S2M_END = 2,        // end of the slave-to-master delay
    XPDR_DUAL_M2S_END = 3,        // end of the master-to-slave delay
};

struct XpdrDualHooks {
    void* context;
    void (*armTimer)(void* context, XpdrDualTimer timer, uint32_t ms);
    void (*sleepMs)(void* context, uint32_t ms);
    // The companion record (item 18) into the page's copy: 1 fresh, 0 stale. `companion` reads it.
    int32_t (*fetchCompanion)(void* context);
    const QORComData* (*companion)(void* context);
    // The page's transponder valid flag: 1 in simulator or demonstration mode, else the item-1
    // fetch (the page's copy refreshed). Returns the flag.
    int32_t (*refreshXpdrValid)(void* context);
    int32_t (*simulatorMode)(void* context);
    int32_t (*xpdrValid)(void* context);
    uint8_t (*statusByte)(void* context);       // of the page's item-1 copy
    int32_t (*failureRaised)(void* context);    // message 30 raised by the page
    // The page's command when this unit starts commanding: shown mode, shown reply, the digits,
    // with the reply checked.
    void (*sendCommand)(void* context);
    void (*pageLock)(void* context, int32_t enabled);   // SIG_PAGE_LOCK to the UI main process
    void (*takeFocus)(void* context);                   // SIG_RETURN_FOCUS with the XPDR page
    void (*showBox)(void* context);                     // the "No communication" box (xpdrShowDualBox)
    void (*hideBox)(void* context);
    void (*takeLine)(void* context);                    // XpdrTakeOptoIso
    void (*releaseLine)(void* context);                 // XpdrReleaseOptoIso
};

struct XpdrDual {
    int32_t commanding;            // this unit holds the line
    int32_t designatedMaster;      // greater serial number, or the pilot's ENTER
    int32_t determined;            // a first decision was made
    int32_t redetermine;           // the next fresh companion record decides again
    int32_t linkOpened;            // SIG_QORCOM_STATUS payload
    int32_t statusReceived;        // SIG_QORCOM_STATUS arrived
    char knownSerial[kQorComSerialSize];   // the companion's serial at the last decision
    int32_t takeoverPending;       // XPDR_DUAL_TAKEOVER armed
    int32_t masterToSlaveDelay;    // after a hand-over, until XPDR_DUAL_M2S_END: no take-over
    int32_t slaveToMasterDelay;    // after a take-over, until XPDR_DUAL_S2M_END: no hand-over
    int32_t checksStarted;         // XPDR_DUAL_CHECK ran once
    int32_t boxShown;
    XpdrDualHooks hooks;
};

// Clears the record for the page's start (the slave-to-master delay is kept: a running delay
// outlives a restart of the page) and takes the hooks.
void xpdrDualInit(XpdrDual& d, const XpdrDualHooks& hooks);
// SIG_QORCOM_STATUS: the companion link opened (1) or not.
void xpdrDualLinkStatus(XpdrDual& d, int32_t opened);
// The start once the system is ready and the link status arrived: with a companion link, the first
// check in 15 s and, after a second, a decision when the companion's record is fresh; without
// one, this unit commands. Sleeps the page's thread 1 s (and 2 s more in real modes) as the
// companion's record and the transponder status arrive.
void xpdrDualStart(XpdrDual& d);
// The decision by serial numbers.
void xpdrDualDetermine(XpdrDual& d);
// The periodic check of the commanding role against the heartbeat bit and the status.
void xpdrDualCheck(XpdrDual& d);
// Takes the transponder (when the status allows it and no hand-over delay runs).
void xpdrBecomeMaster(XpdrDual& d);
// Hands it over (only with a companion, and no take-over delay running).
void xpdrBecomeSlave(XpdrDual& d);
// One of the module's timers fired.
void xpdrDualTimer(XpdrDual& d, XpdrDualTimer timer);
// A key while the box is shown: ENTER makes this unit the designated master, CLR the other one;
// both unlock the page keys. True when the box was shown (the key belongs to the box).
bool xpdrDualKey(XpdrDual& d, uint8_t key);
// 1 when this unit's transponder status allows a take-over: valid and the heartbeat bit clear.
int32_t xpdrDualHeartbeatLost(const XpdrDual& d);

// The box on context 35: `count` (1 to 7) centred lines; nothing is drawn when a line is missing.
void xpdrDrawDualBox(const char* const lines[], int32_t count);
// The seven lines of the "No communication" box, drawn and shown.
void xpdrShowDualBox();
void xpdrHideDualBox();
