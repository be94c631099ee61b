// The xpdr process on the process-loop template (see p_xpdr.h). State: the page record
// (xpdr_page.h), its eleven timer handles and its task watchdog, touched by the process's own loop
// only (and by its create before the loop runs).
#include "p_xpdr.h"

#include <algorithm>
#include <iterator>

#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "msg.h"
#include "os.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"
#include "xpdr_dual.h"
#include "xpdr_page.h"

namespace {

constexpr uint32_t kFirstCycleMs = 1000;
constexpr uint32_t kCycleMs = 500;
constexpr uint32_t kRefreshMs = 200;
constexpr uint32_t kWatchdogKickMs = 1000;
constexpr uint32_t kStartRetryMs = 1000;
constexpr uint32_t kNoAltitudeFirstMs = 1000;
constexpr uint32_t kNoAltitudePeriodMs = 15000;
// The checks a command may fail before the page gives up on it (the fifth failure, 2.5 s after it).
constexpr uint8_t kMismatchLimit = 4;
// The soft keys keep the pilot's selection this many cycles before they follow the transponder.
constexpr uint8_t kFollowLimit = 2;

const int32_t kXpdrTimers[] = {TMR_XPDR_121, TMR_XPDR_122, TMR_XPDR_123, TMR_XPDR_124, TMR_XPDR_125, TMR_XPDR_WATCHDOG,
                               TMR_XPDR_127, TMR_XPDR_128, TMR_XPDR_129, TMR_XPDR_130, TMR_XPDR_131};
TimerHandle g_timers[std::size(kXpdrTimers)];

TaskWatchdog g_watchdog{"Transponder", 4000, 5000, 0};
XpdrPage g_page;
XpdrDual g_dual;

bool isMode(char c) { return c == kXpdrModeStandby || c == kXpdrModeOn || c == kXpdrModeAlt; }
bool isReply(char c) { return c == kXpdrReplyIdent || c == kXpdrReplyNone; }

// Fetches the GPS record; a fresh one tells the position source.
int32_t refreshGps()
{
    XpdrPage& p = g_page;
    const int32_t fresh = GetCommonData(CDTS_GPS, CDTS_DEST_XPDR);
    if (fresh == 1) {
        p.source = positionSourceSimulated(p.gps.source) ? XPDR_SOURCE_SIMULATED : XPDR_SOURCE_REAL;
    }
    return fresh;
}

// ---- the arbitration's hooks (its operations run on this thread) ---------------------------------------

constexpr int32_t kDualTimerSignal[] = {TMR_XPDR_125, TMR_XPDR_128, TMR_XPDR_129, TMR_XPDR_130};

int32_t refreshXpdrValid()
{
    XpdrPage& p = g_page;
    p.valid = xpdrSimulated() ? 1 : GetCommonData(CDTS_XPDR, CDTS_DEST_XPDR);
    return p.valid;
}

// Simulator mode, the GPS record fetched first when the page does not know the source yet.
bool simulatedNow()
{
    if (g_page.source == XPDR_SOURCE_UNKNOWN) refreshGps();
    return xpdrSimulated();
}

XpdrDualHooks dualHooks()
{
    XpdrDualHooks h{};
    h.context = nullptr;
    h.armTimer = [](void*, XpdrDualTimer timer, uint32_t ms) { g2pArmTimer(xpdrProc, kDualTimerSignal[timer], ms); };
    // Only the start of a dual installation sleeps, before the page runs (its keys wait meanwhile).
    h.sleepMs = [](void*, uint32_t ms) { osSleep(ms); };
    h.fetchCompanion = [](void*) { return GetCommonData(CDTS_QOR_LINK, CDTS_DEST_XPDR); };
    h.companion = [](void*) -> const QORComData* { return &g_page.companion; };
    h.refreshXpdrValid = [](void*) { return refreshXpdrValid(); };
    h.simulatorMode = [](void*) -> int32_t { return xpdrSimulated() ? 1 : 0; };
    h.xpdrValid = [](void*) { return g_page.valid; };
    h.statusByte = [](void*) { return g_page.status.statusByte; };
    h.failureRaised = [](void*) { return g_page.failureRaised; };
    h.sendCommand = [](void*) { xpdrSendCommand(g_page.shownMode, g_page.shownReply, 1); };
    h.pageLock = [](void*, int32_t enabled) {
        g2sOutputWord(SIG_PAGE_LOCK, xpdrProc.pid, makePid(TASK_UI_MAI, 0), enabled);
    };
    h.takeFocus = [](void*) { sendReturnFocus(xpdrProc.pid, PAGE_XPDR); };
    h.showBox = [](void*) { xpdrShowDualBox(); };
    h.hideBox = [](void*) { xpdrHideDualBox(); };
    // In simulator and demonstration mode no transponder is written to, so the line is left alone:
    // taking and releasing it wait for it to settle, and the page's queue would wait meanwhile.
    h.takeLine = [](void*) {
        if (!simulatedNow()) XpdrTakeOptoIso();
    };
    h.releaseLine = [](void*) {
        if (!simulatedNow()) XpdrReleaseOptoIso();
    };
    return h;
}

// ---- the page gives up ---------------------------------------------------------------------------

// A real installation without a transponder port: the map's strip goes, the XPDR page can no
// longer be selected and the process stops.
G2Outcome disablePage(G2Process& self, uint8_t* record)
{
    XpdrPage& p = g_page;
    if (p.focus) sendReturnFocus(self.pid, PAGE_RETURN_UNDER_RADIO);
    g2sOutputWord(SIG_XPDR_STRIP, self.pid, makePid(TASK_NAVMAP, 0), 0);
    g2sOutputByte(SIG_PAGE_DISABLE, self.pid, makePid(TASK_UI_MAI, 0), PAGE_XPDR);
    gfxHideContext(p.statusDc);
    xpdrStopInstance(record);
    return G2_CONSUMED_KEPT;
}

bool mustDisable() { return g_page.source == XPDR_SOURCE_REAL && !g_page.linkOpened; }

// ---- the acceptance check ----------------------------------------------------------------------------

void takeReportedCode(const G2Process& self)
{
    XpdrPage& p = g_page;
    p.savedCursor = 0;   // a cursor kept for the INFO page is dropped
    if (p.cursor != 0) xpdrCancelCodeEntry(self);
    else xpdrDigitsFromCode(p.status.code, p.digits);
    p.shownCode = p.status.code;
}

// The acceptance check of every cycle with the transponder valid: does what the transponder
// reports match the last command (five checks allowed), or, with nothing commanded, follow it.
void xpdrLinkStatus(G2Process& self)
{
    XpdrPage& p = g_page;
    const XpdrStatus& st = p.status;
    bool match = true;
    if (p.checkPending) {
        const bool modeOk = st.mode == p.commandedMode;
        const bool replyOk = !p.checkReply || st.reply == p.commandedReply;
        const bool codeOk = st.code == p.commandedCode;
        match = modeOk && replyOk && codeOk;
        if (!match && p.mismatchCount >= kMismatchLimit) {
            // The transponder's own values win.
            if (!modeOk && isMode(st.mode)) p.shownMode = st.mode;
            if (!replyOk && isReply(st.reply)) p.shownReply = st.reply;
            if (!codeOk) takeReportedCode(self);
        }
        if (match) {
            xpdrPostMessage(MSG_XPDR_NO_COMMAND, MSG_ACTION_CLEAR);
            p.mismatchCount = 0;
            p.checkPending = 0;
        } else if (p.mismatchCount < kMismatchLimit) {
            ++p.mismatchCount;
        } else {
            xpdrPostMessage(MSG_XPDR_NO_COMMAND, MSG_ACTION_RAISE);
            p.mismatchCount = 0;
            p.checkPending = 0;
            p.selectedMode = p.shownMode;
            p.selectedReply = p.shownReply;
            xpdrSendSoftkeys(self);
            p.followCount = 0;
            if (xpdrDualHeartbeatLost(g_dual)) xpdrBecomeMaster(g_dual);
        }
        G2_REPORT(REPORT_TRACE, "F000", "Sent:%d Acpt:%d SM:%d RM:%d SI:%d RI:%d SS:%d RS:%d ICheck:%d MismCnt:%d\r\n",
                  p.checkPending, match ? 1 : 0, p.commandedMode, st.mode, p.commandedReply, st.reply, p.commandedCode,
                  st.code, p.checkReply, p.mismatchCount);
        return;
    }
    // Nothing commanded: the page follows the transponder.
    if (st.mode != p.shownMode && isMode(st.mode)) p.shownMode = st.mode;
    if (st.reply != p.shownReply && isReply(st.reply)) p.shownReply = st.reply;
    if (st.code != p.shownCode) takeReportedCode(self);
}

// The soft keys keep a fresh selection for two cycles, then show what the transponder does.
void followTransponder(const G2Process& self)
{
    XpdrPage& p = g_page;
    const bool differs = p.status.mode != p.selectedMode || p.status.reply != p.selectedReply;
    if (!differs || !p.focus) {
        p.commandSent = 0;
        p.followCount = 0;
        return;
    }
    if (p.commandSent) {
        if (p.followCount < kFollowLimit) {
            ++p.followCount;
        } else {
            p.commandSent = 0;
            p.followCount = 0;
        }
        return;
    }
    p.selectedMode = p.shownMode;
    p.selectedReply = p.shownReply;
    xpdrSendSoftkeys(self);
    p.followCount = 0;
}

void replyIndicator(G2Process& self)
{
    XpdrPage& p = g_page;
    const uint16_t replies = p.status.replyCount;
    if (replies == 0) return;
    p.replyIndicator = 1;
    g2pArmTimer(self, TMR_XPDR_123, replies < 20 ? 250 : replies < 40 ? 500 : 750);
    XpdrClearStatus();
}

// ---- the 500 ms cycle ------------------------------------------------------------------------------------

void autoSample(G2Process& self)
{
    XpdrPage& p = g_page;
    const bool fresh = refreshGps() == 1;
    switch (xpdrAutoCheck(p.autoMode, p.gps, fresh)) {
    case XPDR_AUTO_ALT: xpdrSelectAlt(self); break;
    case XPDR_AUTO_STBY: xpdrSelectStandby(self); break;
    default: break;
    }
}

void reportAltitude()
{
    const XpdrPage& p = g_page;
    if (p.source != XPDR_SOURCE_REAL) return;   // no altitude goes out in simulator mode
    const uint8_t source = p.altitude.altitudeSource;
    if (source == ALT_SOURCE_XPDR || source == ALT_SOURCE_NONE) XpdrSendAltitude(kXpdrNoAltitudeFt);
    else XpdrSendAltitude(p.altitude.pressureAltitudeFt);
}

// The code in use goes to the store (kept there until power-off), never digits still being
// entered: during an entry, also one kept while the INFO page is shown, that is the code which
// cancelling the entry comes back to.
void saveSquawk()
{
    const XpdrPage& p = g_page;
    if (p.cursor == 0 && p.savedCursor == 0) {
        XpdrSaveSquawk(p.digits);
        return;
    }
    char inUse[kXpdrCodeDigits];
    xpdrDigitsFromCode(xpdrReportedCode(), inUse);
    XpdrSaveSquawk(inUse);
}

G2Outcome cycle(G2Process& self, uint8_t* record)
{
    XpdrPage& p = g_page;
    g2pArmTimer(self, TMR_XPDR_121, kCycleMs);
    autoSample(self);
    if (p.systemReady && mustDisable()) return disablePage(self, record);
    const int32_t wasValid = p.valid;
    if (xpdrSimulated()) {
        p.valid = 1;
    } else if (p.source == XPDR_SOURCE_REAL) {
        p.valid = GetCommonData(CDTS_XPDR, CDTS_DEST_XPDR);
        if (p.valid) {
            if (p.failureRaised) {
                xpdrPostMessage(MSG_XPDR_FAILURE, MSG_ACTION_CLEAR);
                p.failureRaised = 0;
                g_dual.redetermine = 1;
            }
            xpdrLinkStatus(self);
            followTransponder(self);
            replyIndicator(self);
        } else {
            if (!p.failureRaised) {
                xpdrPostMessage(MSG_XPDR_FAILURE, MSG_ACTION_RAISE);
                p.failureRaised = 1;
            }
            if (g_dual.commanding) xpdrBecomeSlave(g_dual);
        }
    }
    if (p.valid != wasValid) xpdrSendSoftkeys(self);   // all unselected while the transponder is silent
    xpdrDrawStatus();
    saveSquawk();
    reportAltitude();
    return G2_CONSUMED;
}

// Timer 121 while the page waits for the system (or, once it is ready, for the companion link's
// status).
G2Outcome waitingCycle(G2Process& self, uint8_t* record)
{
    g2pArmTimer(self, TMR_XPDR_121, kCycleMs);
    autoSample(self);
    if (g_page.systemReady && mustDisable()) return disablePage(self, record);
    if (refreshXpdrValid()) xpdrDrawStatus();
    return G2_CONSUMED;
}

// Timer 131 before the system is ready: the link's no-altitude report every 15 s. The report's
// spacing delay is a turn of the timer of its own rather than a sleep, so that the page's queue
// keeps moving.
void noAltitudeReport(G2Process& self)
{
    XpdrPage& p = g_page;
    const uint32_t now = osGetTicks();
    if (!p.noAltitudeWritePending) {
        p.noAltitudeNextTick = now + kNoAltitudePeriodMs;
        p.noAltitudeWritePending = 1;
        g2pArmTimer(self, TMR_XPDR_131, XpdrNoAltitudeDelayMs());
        return;
    }
    p.noAltitudeWritePending = 0;
    XpdrSendNoAltitude();
    const int32_t rest = static_cast<int32_t>(p.noAltitudeNextTick - osGetTicks());
    g2pArmTimer(self, TMR_XPDR_131, static_cast<uint32_t>(std::max(rest, 0)));
}

// ---- start ---------------------------------------------------------------------------------------------

void subscribe(int32_t item, void* buffer)
{
    if (SubscribeCommonData(item, CDTS_DEST_XPDR, buffer) != 1) {
        G2_REPORT(REPORT_WARNING, "F000", "Unable to subscribe to item %d\r\n", item);
    }
}

void initialise(G2Process& self)
{
    XpdrPage& p = g_page;
    p = XpdrPage{};
    p.linkOpened = XpdrInit();
    p.statusDc = gfxGetContext(CTX_XPDR);
    p.stripDc = gfxGetContext(CTX_XPDR2);
    p.triggerDc = gfxGetContext(CTX_XPDRTSPD);
    gfxShowContext(p.statusDc);
    subscribe(CDTS_SYSMODE, &p.sysMode);
    subscribe(CDTS_GPS, &p.gps);
    subscribe(CDTS_ALTITUDE, &p.altitude);
    subscribe(CDTS_QOR_LINK, &p.companion);
    subscribe(CDTS_XPDR, &p.status);
    xpdrDualInit(g_dual, dualHooks());
    p.triggerStyles = xpdrInitTriggerStyles();
    XpdrLoadSquawk(p.digits);
    p.shownCode = (p.digits[0] - '0') * 1000 + (p.digits[1] - '0') * 100 + (p.digits[2] - '0') * 10 + (p.digits[3] - '0');
    xpdrLoadAutoState(p.autoMode);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_XPDR);
    // In simulator mode the window shows the code at once, not the grey "1200" of a silent
    // transponder, when the GPS record is already there.
    refreshGps();
    if (xpdrSimulated()) p.valid = 1;
    xpdrDrawStatus();
    xpdrDrawDigitStrip();
    g2pArmTimer(self, TMR_XPDR_121, kFirstCycleMs);
    if (p.linkOpened) g2pArmTimer(self, TMR_XPDR_131, kNoAltitudeFirstMs);
    self.state = XPDR_WAITING;
}

// Timer 127, and right after the system is ready: once the companion link's process has told
// whether it opened, the arbitration starts and the page runs.
G2Outcome startWhenLinkKnown(G2Process& self, uint8_t* record)
{
    if (!g_dual.statusReceived) {
        g2pArmTimer(self, TMR_XPDR_127, kStartRetryMs);
        return G2_CONSUMED;
    }
    // A real installation without its port gives up before the arbitration takes any line.
    refreshGps();
    if (mustDisable()) return disablePage(self, record);
    xpdrDualStart(g_dual);
    g2pArmTimer(self, TMR_XPDR_122, 0);
    self.state = XPDR_BACKGROUND;
    return G2_CONSUMED;
}

G2Outcome systemReady(G2Process& self, uint8_t* record)
{
    XpdrPage& p = g_page;
    XpdrEnableSend();
    refreshGps();
    // Only a position source known to be real disables the page; one not known yet is checked
    // again every cycle.
    if (mustDisable()) return disablePage(self, record);
    p.systemReady = 1;
    g2pArmTimer(self, TMR_XPDR_WATCHDOG, kWatchdogKickMs);
    taskWatchdogStart(g_watchdog);
    XpdrSendSw();
    xpdrDrawStatus();
    g2pCancelTimer(self, TMR_XPDR_131);
    p.noAltitudeWritePending = 0;
    return startWhenLinkKnown(self, record);
}

// ---- timers and signals of the running page ------------------------------------------------------------

void refresh(G2Process& self)
{
    XpdrPage& p = g_page;
    g2pArmTimer(self, TMR_XPDR_122, kRefreshMs);
    // The timers page is asked while the page has no focus, and also with the focus until its
    // first answer: the pilot may take the page before the first request went out, and the
    // window and the auto check must not go on with a speed nobody reported.
    if (!p.focus || !p.autoMode.reported) {
        uint8_t* r = g2s_alloc(kSignalPayload + 8);
        if (r) {   // g2s_alloc has reported a failure
            writeLeS32(r + kSignalPayload, 0);
            writeLeS32(r + kSignalPayload + 4, 1);   // a request: the timers page answers with its value
            g2s_output(SIG_TRIGGER_SPEED, self.pid, makePid(TASK_TIMERS, 0), r);
        }
    }
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_XPDR);
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_XPDR);
}

void triggerSpeed(const G2Process& self, const uint8_t* record)
{
    XpdrPage& p = g_page;
    const uint8_t units = p.sysMode.distance_units;
    if (!xpdrTriggerSpeedReport(p.autoMode, readLeS32(record + kSignalPayload), units)) {
        g2pReportUnexpectedAnswer(self.pid, units);
    }
    // A window opened before the first answer shows the value as soon as it comes.
    if (p.autoMode.windowOpen) xpdrDrawTriggerSpeed(p.triggerDc, p.triggerStyles, p.autoMode, units);
}

G2Outcome running(G2Process& self, uint8_t* record, int32_t signal)
{
    XpdrPage& p = g_page;
    switch (signal) {
    case TMR_XPDR_121: return cycle(self, record);
    case TMR_XPDR_122: refresh(self); return G2_CONSUMED;
    case TMR_XPDR_123:
        p.replyIndicator = 0;
        xpdrDrawStatus();
        return G2_CONSUMED;
    case TMR_XPDR_124:
        p.selectedReply = kXpdrReplyNone;
        p.shownReply = kXpdrReplyNone;
        xpdrSendSoftkeys(self);
        xpdrDrawStatus();
        return G2_CONSUMED;
    case SIG_TRIGGER_SPEED: triggerSpeed(self, record); return G2_CONSUMED;
    case TMR_XPDR_125: xpdrDualTimer(g_dual, XPDR_DUAL_CHECK); return G2_CONSUMED;
    case TMR_XPDR_128: xpdrDualTimer(g_dual, XPDR_DUAL_TAKEOVER); return G2_CONSUMED;
    case TMR_XPDR_129: xpdrDualTimer(g_dual, XPDR_DUAL_S2M_END); return G2_CONSUMED;
    case TMR_XPDR_130: xpdrDualTimer(g_dual, XPDR_DUAL_M2S_END); return G2_CONSUMED;
    case SIG_KEY: {
        const uint8_t key = record[kSignalPayload];
        if (self.state == XPDR_FOCUSED) {
            xpdrFocusedKey(self, record, key);
        } else if (self.state == XPDR_SUSPENDED) {
            xpdrSuspendedKey(self, record, key);
        } else if (key == KEY_XPDR) {
            xpdrTakeFocus(self);
            self.state = XPDR_FOCUSED;
        }
        return G2_CONSUMED;
    }
    default: return G2_DISCARDED;
    }
}

G2Outcome waiting(G2Process& self, uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_QORCOM_STATUS:
        xpdrDualLinkStatus(g_dual, readLeS32(record + kSignalPayload));
        if (g_page.systemReady) {
            g2pCancelTimer(self, TMR_XPDR_127);
            return startWhenLinkKnown(self, record);   // at once: the page keys already reach this page
        }
        return G2_CONSUMED;
    case SIG_KEY:
        // Once the system is ready the UI main process hands this page its keys; one that comes
        // before the companion link's status is kept for the running page rather than lost.
        return g_page.systemReady ? G2_SAVED : G2_DISCARDED;
    case SIG_SYSTEM_READY: return systemReady(self, record);
    case TMR_XPDR_127: return startWhenLinkKnown(self, record);
    case TMR_XPDR_121: return waitingCycle(self, record);
    case TMR_XPDR_131: noAltitudeReport(self); return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (signal == TMR_XPDR_WATCHDOG && self.state != XPDR_STOPPED) {
        g2pArmTimer(self, TMR_XPDR_WATCHDOG, kWatchdogKickMs);
        taskWatchdogKick(g_watchdog);
        return G2_CONSUMED;
    }
    switch (self.state) {
    case XPDR_CREATED:
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    case XPDR_WAITING: return waiting(self, record, signal);
    case XPDR_BACKGROUND:
    case XPDR_FOCUSED:
    case XPDR_SUSPENDED: return running(self, record, signal);
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&)
{
    g_page = XpdrPage{};
    g_dual = XpdrDual{};   // power-on: no delay left from the last run
    taskWatchdogForget(g_watchdog);
}

const G2ProcessDef kXpdrDef{TASK_XPDR, XPDR_CREATED, kXpdrTimers, std::size(kXpdrTimers), dispatch, resetVariables};

}  // namespace

G2Process xpdrProc{&kXpdrDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(xpdr, xpdrProc)

int32_t xpdrStopInstance(uint8_t* record) { return g2pStopInstance(xpdrProc, record); }

XpdrPage& xpdrPage() { return g_page; }

XpdrDual& xpdrDual() { return g_dual; }

bool xpdrSimulated() { return g_page.source == XPDR_SOURCE_SIMULATED; }

int32_t xpdrReportedCode() { return xpdrSimulated() ? g_page.shownCode : g_page.status.code; }

void xpdrPostMessage(uint8_t number, uint8_t action) { postPilotMessage(number, MSG_ALERT_POPUP, action); }
