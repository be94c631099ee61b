// Dual-transponder arbitration (see xpdr_dual.h).
#include "xpdr_dual.h"

#include <cstring>
#include <iterator>

#include "c_declar.h"
#include "ctx_ids.h"
#include "display.h"
#include "gfx.h"
#include "key_codes.h"
#include "p_xpdr.h"
#include "xpdr.h"

namespace {

constexpr uint32_t kFirstCheckMs = 15000;      // a configured companion has this long to answer
constexpr uint32_t kDecidedCheckMs = 1000;
constexpr uint32_t kCheckPeriodMs = 200;
constexpr uint32_t kCompanionWaitMs = 1000;    // for the companion's first record
constexpr uint32_t kStatusWaitMs = 2000;       // for the transponder's status
// Hand-over delays: the designated master's are the shorter ones, so it wins a race.
constexpr uint32_t kTakeoverMs[2] = {3000, 1000};          // [designated master]
constexpr uint32_t kSlaveToMasterMs[2] = {4000, 2000};
// After a hand-over the wait here and the one in kTakeoverMs add up: 1000 + 1000 ms for the
// designated master, 3000 + 3000 ms for the other unit, plus the time to the next check.
constexpr uint32_t kMasterToSlaveMs[2] = {3000, 1000};

constexpr const char* kBoxLines[] = {"No communication", "with previously", "configured QOR unit.",
                                     "User MUST configure", "each unit manually.", "ENTER for Master",
                                     "CLR for Slave"};
constexpr int32_t kBoxHeight = 217;
constexpr int32_t kBoxWidth = 218;
constexpr int32_t kBoxLineGap = 3;

uint32_t delayFor(const uint32_t (&table)[2], const XpdrDual& d) { return table[d.designatedMaster ? 1 : 0]; }

void arm(XpdrDual& d, XpdrDualTimer timer, uint32_t ms) { d.hooks.armTimer(d.hooks.context, timer, ms); }
int32_t valid(const XpdrDual& d) { return d.hooks.xpdrValid(d.hooks.context); }
uint8_t statusByte(const XpdrDual& d) { return d.hooks.statusByte(d.hooks.context); }
bool heartbeatClear(const XpdrDual& d) { return (statusByte(d) & kXpdrHeartbeatBit) == 0; }

void showBox(XpdrDual& d)
{
    d.hooks.takeFocus(d.hooks.context);
    d.hooks.pageLock(d.hooks.context, 0);
    d.hooks.showBox(d.hooks.context);
    d.boxShown = 1;
}

void hideBox(XpdrDual& d)
{
    d.hooks.pageLock(d.hooks.context, 1);
    d.hooks.hideBox(d.hooks.context);
    d.boxShown = 0;
}

// Re-arms itself before anything else, so the check goes on whichever branch returns. A fresh
// companion record closes an open box; a stale one sets redetermine, so that the next fresh record
// decides by serial numbers again. The box opens only while no decision exists; after one, the
// heartbeat check alone carries on.
void checkTimer(XpdrDual& d)
{
    arm(d, XPDR_DUAL_CHECK, kCheckPeriodMs);
    d.checksStarted = 1;
    if (d.hooks.fetchCompanion(d.hooks.context)) {
        if (d.redetermine) {
            xpdrDualDetermine(d);
        } else {
            xpdrDualCheck(d);
        }
        if (d.boxShown) hideBox(d);
        return;
    }
    d.redetermine = 1;
    if (d.determined) {
        xpdrDualCheck(d);
    } else if (!d.boxShown) {
        showBox(d);
    }
}

}  // namespace

// Requires a valid status as well: a clear bit in a status that is not valid does not permit a
// take-over.
int32_t xpdrDualHeartbeatLost(const XpdrDual& d) { return valid(d) && heartbeatClear(d) ? 1 : 0; }

void xpdrDualInit(XpdrDual& d, const XpdrDualHooks& hooks)
{
    // Read before the record is cleared, so the record must already hold a defined value here, on
    // the first call too.
    const int32_t slaveToMasterDelay = d.slaveToMasterDelay;
    d = XpdrDual{};
    d.slaveToMasterDelay = slaveToMasterDelay;
    d.redetermine = 1;
    d.hooks = hooks;
}

void xpdrDualLinkStatus(XpdrDual& d, int32_t opened)
{
    d.linkOpened = opened;
    d.statusReceived = 1;
}

void xpdrDualStart(XpdrDual& d)
{
    // This path arms no check, so a single unit never enters the periodic arbitration.
    // xpdrDualLinkStatus must have run before, because xpdrBecomeMaster counts a unit as single
    // only once the link status was received.
    if (!d.linkOpened) {
        xpdrBecomeMaster(d);
        return;
    }
    arm(d, XPDR_DUAL_CHECK, kFirstCheckMs);
    d.hooks.sleepMs(d.hooks.context, kCompanionWaitMs);
    // Without a fresh record nothing is decided yet; the 15 s check armed above then decides or
    // shows the box.
    if (!d.hooks.fetchCompanion(d.hooks.context)) return;
    if (!d.hooks.simulatorMode(d.hooks.context)) d.hooks.sleepMs(d.hooks.context, kStatusWaitMs);
    d.hooks.refreshXpdrValid(d.hooks.context);
    xpdrDualDetermine(d);
    if (d.commanding) d.hooks.sendCommand(d.hooks.context);
    arm(d, XPDR_DUAL_CHECK, kDecidedCheckMs);
}

void xpdrDualDetermine(XpdrDual& d)
{
    const QORComData* c = d.hooks.companion(d.hooks.context);
    // Any result but 2 makes this unit the slave. The role is recorded even when xpdrBecomeSlave
    // declines because a take-over delay still runs.
    if (QorComCompareSerial(c->ownSerial, c->otherSerial) != 2) {
        d.designatedMaster = 0;
        xpdrBecomeSlave(d);
    } else {
        d.designatedMaster = 1;
        if (d.determined) {
            // The companion came back: the designated master takes the line again at once.
            d.masterToSlaveDelay = 0;
            d.takeoverPending = 1;
            xpdrBecomeMaster(d);
        }
        // On a first decision the designated master takes the line only if the heartbeat bit is
        // clear; otherwise it stays a slave and later checks watch for the loss.
        if (xpdrDualHeartbeatLost(d)) xpdrBecomeMaster(d);
    }
    bspErrorReport(REPORT_TRACE, "F000", "DUAL", __LINE__, "OriginalMaster:%d MasterSlaveDetermined:%d",
                   static_cast<int>(d.designatedMaster), static_cast<int>(d.determined));
    std::memcpy(d.knownSerial, c->otherSerial, sizeof d.knownSerial);
    d.redetermine = 0;
    d.determined = 1;
}

void xpdrDualCheck(XpdrDual& d)
{
    G2_REPORT(REPORT_TRACE, "F000", "XPDRValid:%d XPDRHB:%d Master:%d", static_cast<int>(valid(d)),
              static_cast<int>(statusByte(d)), static_cast<int>(d.commanding));
    if (d.commanding) {
        const int32_t failed = d.hooks.failureRaised(d.hooks.context);
        // The commanding side looks at the bit without asking for a valid status, unlike the slave
        // side below. Right after a take-over the bit may still be clear; xpdrBecomeSlave then
        // declines until the slave-to-master delay ends, about ten checks of 200 ms for the
        // designated master.
        if (failed || heartbeatClear(d)) {
            G2_REPORT(REPORT_TRACE, "F000", "XPDRFail:%d UnableCommand:%d HB:%d", static_cast<int>(failed), 0,
                      static_cast<int>(statusByte(d)));
            xpdrBecomeSlave(d);
        }
        return;
    }
    if (xpdrDualHeartbeatLost(d)) {
        G2_REPORT(REPORT_TRACE, "F000", "C Delay:%d O:%d", static_cast<int>(d.masterToSlaveDelay),
                  static_cast<int>(d.designatedMaster));
        // The pending flag keeps the 200 ms checks from arming the attempt again while one is
        // already waiting.
        if (d.masterToSlaveDelay == 0 && !d.takeoverPending) {
            d.takeoverPending = 1;
            arm(d, XPDR_DUAL_TAKEOVER, delayFor(kTakeoverMs, d));
        }
        return;
    }
    // Reached by a slave whose status is not valid or shows the heartbeat. A take-over timer
    // already armed is not cancelled, but xpdrBecomeMaster tests the status again when it fires.
    d.slaveToMasterDelay = 0;
    d.masterToSlaveDelay = 0;
    d.takeoverPending = 0;
}

void xpdrBecomeMaster(XpdrDual& d)
{
    G2_REPORT(REPORT_TRACE, "F000", "M XPDRValid:%d XPDRHB:%d MasterToSlaveDelay:%d", static_cast<int>(valid(d)),
              static_cast<int>(statusByte(d)), static_cast<int>(d.masterToSlaveDelay));
    // linkOpened is also 0 before the link status arrives, so statusReceived is needed to tell a
    // single unit from one that does not know yet.
    const bool single = d.statusReceived && !d.linkOpened;
    if ((xpdrDualHeartbeatLost(d) || single) && d.masterToSlaveDelay == 0) {
        G2_REPORT(REPORT_SDL, "F000", "Becoming Master");
        d.commanding = 1;
        d.hooks.takeLine(d.hooks.context);
        d.slaveToMasterDelay = 1;
        arm(d, XPDR_DUAL_S2M_END, delayFor(kSlaveToMasterMs, d));
    }
    // Cleared even when the take-over was declined, so that a later check can arm a new attempt.
    d.takeoverPending = 0;
}

void xpdrBecomeSlave(XpdrDual& d)
{
    // A single unit has nobody to hand over to and keeps the line.
    if (!d.linkOpened || d.slaveToMasterDelay != 0) return;
    G2_REPORT(REPORT_SDL, "F000", "Becoming Slave");
    d.hooks.releaseLine(d.hooks.context);
    d.commanding = 0;
    d.masterToSlaveDelay = 1;
    arm(d, XPDR_DUAL_M2S_END, delayFor(kMasterToSlaveMs, d));
}

void xpdrDualTimer(XpdrDual& d, XpdrDualTimer timer)
{
    switch (timer) {
    case XPDR_DUAL_CHECK: checkTimer(d); break;
    case XPDR_DUAL_TAKEOVER:
        // Before the first check has run, the attempt is put off by 1000 ms at a time.
        if (!d.checksStarted) {
            arm(d, XPDR_DUAL_TAKEOVER, kDecidedCheckMs);
            break;
        }
        bspErrorReport(REPORT_TRACE, "F000", "DUAL", __LINE__, "AttemptSlaveToMasterTimer");
        xpdrBecomeMaster(d);
        d.takeoverPending = 0;
        break;
    case XPDR_DUAL_S2M_END:
        G2_REPORT(REPORT_TRACE, "F000", "Clear SlaveToMasterDelay");
        d.slaveToMasterDelay = 0;
        break;
    case XPDR_DUAL_M2S_END:
        G2_REPORT(REPORT_TRACE, "F000", "Clear MasterToSlaveDelay");
        d.masterToSlaveDelay = 0;
        break;
    }
}

bool xpdrDualKey(XpdrDual& d, uint8_t key)
{
    if (!d.boxShown) return false;
    // Other keys are swallowed while the box is open, so they do not reach the page.
    if (key != KEY_ENTER && key != KEY_CLR) return true;
    d.hooks.pageLock(d.hooks.context, 1);
    d.designatedMaster = key == KEY_ENTER ? 1 : 0;
    if (d.designatedMaster) {
        xpdrBecomeMaster(d);
    } else {
        xpdrBecomeSlave(d);
    }
    d.hooks.hideBox(d.hooks.context);
    d.boxShown = 0;
    // Keeps the next check from opening the box again. redetermine stays set, so a companion that
    // answers later replaces the pilot's choice with the serial number decision.
    d.determined = 1;
    return true;
}

// ---- the box ---------------------------------------------------------------------------------------

void xpdrDrawDualBox(const char* const lines[], int32_t count)
{
    if (!lines || count < 1 || count > static_cast<int32_t>(std::size(kBoxLines))) return;
    // All lines are tested before the context is touched, so a missing one leaves the picture as
    // it was.
    for (int32_t i = 0; i < count; ++i) {
        if (!lines[i]) return;
    }
    DisplayContext* dc = gfxGetContext(CTX_COMMISC);
    if (!dc) return;
    gfxClearContext(dc, 0);
    TextStyle style{5, 7, kTextCentreOnX, 0, 0};
    const int32_t h = kFonts[style.font].height;
    // One gap above each line and one below the last. With a font height of 20, seven lines give
    // 140 + 24 = 164, top 26, and a box of 166 rows from row 25.
    const int32_t block = count * h + (count + 1) * kBoxLineGap;
    const int32_t top = (kBoxHeight - block) / 2;
    const int32_t boxHeight = block + 2;
    const int32_t boxTop = (kBoxHeight - boxHeight) / 2;
    simContextFill(dc, 0, boxTop, kBoxWidth, boxHeight, 3);
    // A rectangle's lines run from x to x + w inclusive and the 2-pixel pen adds one: the outline
    // stays inside the filled box.
    gfxDrawRect(dc, 0, boxTop, kBoxWidth - 2, boxHeight - 2, PenStyle{0, 2, 11, 0});
    // Counts from 1 so that i gaps and i - 1 lines precede each text: with height 20 and top 26,
    // the first two stand at 29 and 52.
    for (int32_t i = 1; i <= count; ++i) {
        gfxDrawText(dc, 110, kBoxLineGap * i + (i - 1) * h + top, lines[i - 1], style);
    }
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

void xpdrShowDualBox() { xpdrDrawDualBox(kBoxLines, static_cast<int32_t>(std::size(kBoxLines))); }

void xpdrHideDualBox()
{
    if (DisplayContext* dc = gfxGetContext(CTX_COMMISC)) gfxHideContext(dc);
}
