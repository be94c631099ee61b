// The com process on the process-loop template (see p_com.h): the state table, the
// initialisation, the timers and the radio supervision. State: the page record (com_page.h) and
// the ten timer handles, touched by the process's own loop only (and by its create before the
// loop runs).
#include "p_com.h"

#include <cstring>
#include <iterator>

#include "bsp.h"
#include "cdts.h"
#include "com_page.h"
#include "ctx_ids.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "msg.h"
#include "radio_area.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"

namespace {

// Also the period at which TMR_COM_138 repeats the standby frequency while the page has the focus.
constexpr uint32_t kSupervisionMs = 250;
constexpr uint32_t kRequestsMs = 1000;
constexpr uint32_t kRedrawMs = 2000;
constexpr uint32_t kSourceCheckMs = 200;
constexpr uint32_t kBrightnessMs = 100;
constexpr uint32_t kWeatherCheckMs = 30000;
constexpr uint32_t kWatchdogMs = 1000;
constexpr int16_t kWeatherLongitude = 30;   // whole degrees beyond which the weather channels exist

// The handle array below takes its length from this table and kComDef registers both, so a new
// timer is added here and nowhere else.
const int32_t kComTimers[] = {TMR_COM_134, TMR_COM_WATCHDOG, TMR_COM_BRIGHTNESS, TMR_COM_137, TMR_COM_138,
                              TMR_COM_FREQ_SENT, TMR_COM_140, TMR_COM_141, TMR_COM_142, TMR_COM_LEVEL_POPUP};
TimerHandle g_timers[std::size(kComTimers)];
// Kicked from the process's own loop by TMR_COM_WATCHDOG, so a handler that does not return also
// stops the kicks.
TaskWatchdog g_watchdog{"Com", 4000, 5000, 0};

ComPage g_page;

// ---- start ---------------------------------------------------------------------------------------------

void start(G2Process& self)
{
    // Runs once, on SIG_INIT. The recent list supplies the first pair of frequencies, and a radio
    // record that is already there replaces them further down.
    ComPage& p = g_page;
    ComMsgLoadRecent(p.recent);   // the defaults when the item is missing or damaged
    p.activeHz = ComMsgDecodeChannel(p.recent[0]);
    p.standbyHz = ComMsgDecodeChannel(p.recent[1]);
    // The subscriptions hand over addresses inside g_page, and later GetCommonData calls name no
    // buffer, so the page record has to stay in place while the process runs.
    SubscribeCommonData(CDTS_COM_RADIO, CDTS_DEST_COM, &p.radio);
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_COM, &p.gps);
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_COM, &p.sysMode);
    SubscribeCommonData(CDTS_UNIT_DIAG, CDTS_DEST_COM, p.unitDiag);
    p.box = gfxGetContext(CTX_COM);
    p.area = gfxGetContext(CTX_COMMISC);
    p.entry = gfxGetContext(CTX_RADIO_ENTRY);
    p.radioOnline = GetCommonData(CDTS_COM_RADIO, CDTS_DEST_COM);
    // The radio's own frequencies win over the recent list; without a record the pair decoded
    // above stays.
    if (p.radioOnline) {
        p.standbyHz = p.radio.standby;
        p.activeHz = p.radio.active;
    }
    // Set before TMR_COM_137 is armed, because that timer's handler does nothing unless the source
    // is still awaited.
    p.awaitingSource = 1;
    p.syncFromRadio = 1;
    comDrawBox(true);
    comLeave(self);
    comLoadLevels(self);
    comBuildBrightnessTable(p.brightness);
    userChannelListLoad(p.userList, USER_CHANNELS_COM);
    ComMsgSendLevel(1, 0);
    ComMsgSendLevel(0, static_cast<uint8_t>(p.comVolume));
    p.wxAllowed = ComMsgLoadWxAvailable();
    // A delay of 0 gives each of these handlers its first run at once, after which it arms its own
    // next one. TMR_COM_137 stops repeating when the position source is known.
    for (int32_t t : {TMR_COM_FREQ_SENT, TMR_COM_140, TMR_COM_142, TMR_COM_137, TMR_COM_BRIGHTNESS})
        g2pArmTimer(self, t, 0);
    taskWatchdogStart(g_watchdog);
    g2pArmTimer(self, TMR_COM_WATCHDOG, kWatchdogMs);
    if (p.box) gfxShowContext(p.box);
    self.state = COM_BACKGROUND;
}

// ---- position source and system ready ------------------------------------------------------------------

// Simulator mode is decided only on a fresh GPS record: until one has been seen the page keeps
// asking every 200 ms, also after the start-up has ended, so that the start order can never leave
// it out of simulator mode (and the radio supervision does not judge the radio meanwhile).
void checkSource(G2Process& self)
{
    ComPage& p = g_page;
    if (GetCommonData(CDTS_GPS, CDTS_DEST_COM) == 0) {
        g2pArmTimer(self, TMR_COM_137, kSourceCheckMs);
        return;
    }
    // The first fresh record ends the waiting whichever source it names; from here on the
    // supervision may report a lost radio.
    p.awaitingSource = 0;
    if (!positionSourceSimulated(p.gps.source)) return;
    // Decoded again because the start may have replaced the recent-list pair with the radio's
    // frequencies.
    p.activeHz = ComMsgDecodeChannel(p.recent[0]);
    p.standbyHz = ComMsgDecodeChannel(p.recent[1]);
    p.simulatorMode = 1;
    p.syncFromRadio = 0;
    comDrawBox(false);
}

// From this signal on a silent radio can be reported: linkReported at 1 is what lets supervise
// raise the message. Simulator mode returns before that.
void systemReady(G2Process& self)
{
    ComPage& p = g_page;
    p.systemReady = 1;
    if (p.simulatorMode) return;
    p.linkReported = 1;
    if (p.awaitingSource) {
        // The pending check is cancelled first, since checkSource arms the timer itself if there
        // is still no GPS record.
        g2pCancelTimer(self, TMR_COM_137);
        checkSource(self);
    }
}

// ---- radio supervision (every 250 ms) ---------------------------------------------------------------------

void supervise(G2Process& self)
{
    // Re-arms itself first, so that no path through the judgement below can end the 250 ms cycle.
    ComPage& p = g_page;
    g2pArmTimer(self, TMR_COM_140, kSupervisionMs);
    const int32_t fresh = GetCommonData(CDTS_COM_RADIO, CDTS_DEST_COM);
    p.radioStatus = p.radio.status;
    if (fresh) {
        // With no active frequency yet, the radio's pair is adopted and the radio still counts as
        // offline for this pass. The next fresh record, 250 ms later, finds a non-zero active
        // frequency and puts it online.
        if (p.activeHz != 0) {
            p.radioOnline = 1;
        } else {
            p.standbyHz = p.radio.standby;
            p.activeHz = p.radio.active;
            p.radioOnline = 0;
        }
    } else {
        p.radioOnline = 0;
    }
    if (p.radioOnline || p.simulatorMode) {
        // linkReported is a latch: 0 means the loss stands reported, 1 that it may be reported. On
        // the radio's return the message is cleared and squelch, volume and sidetone are sent
        // again, once per return and not on every pass.
        if (p.linkReported == 0) {
            postPilotMessage(MSG_COM_RADIO_LOST, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
            p.linkReported = 1;
            ComMsgSendC03(p.squelch);
            ComMsgSendLevel(1, 0);
            ComMsgSendLevel(0, static_cast<uint8_t>(p.comVolume));
            ComMsgSendLevel(4, static_cast<uint8_t>(p.sidetone));
        }
    } else if (p.linkReported == 1 && !p.awaitingSource) {
        // Judged only once the position source is known: a unit in simulator mode has no radio.
        postPilotMessage(MSG_COM_RADIO_LOST, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
        // Lowers the latch, so a radio that stays silent raises one message instead of four a
        // second.
        p.linkReported = 0;
    }
    comDrawBox(p.simulatorMode ? false : p.syncFromRadio != 0);
    comLevelSync();
}

// The state sets the pace: 1000 ms in the background, with requests to the radio, and 2000 ms with
// the focus, for redrawing only. In the hosting state the handler does not re-arm the timer.
void freqSentTimer(G2Process& self)
{
    ComPage& p = g_page;
    if (self.state == COM_BACKGROUND) {
        g2pArmTimer(self, TMR_COM_FREQ_SENT, kRequestsMs);
        // Repeated every second until the radio record shows a reply.
        if (p.radio.replied03 == 0) ComMsgSendSetup06();
        // In the background the box goes back to following the radio within a second, whatever
        // cleared the flag; simulator mode keeps it at 0.
        p.syncFromRadio = p.simulatorMode ? 0 : 1;
        GetCommonData(CDTS_SYSMODE, CDTS_DEST_COM);
        comBrightnessModeCheck();
    } else if (self.state == COM_FOCUSED) {
        g2pArmTimer(self, TMR_COM_FREQ_SENT, kRedrawMs);
        comDrawBox(!p.simulatorMode);
    }
}

// The weather channels exist away from the home region's longitudes; a change is stored (item 43)
// and shown in the main side menu.
void weatherCheck(G2Process& self)
{
    // Without a fresh record and a valid fix the last decision stands, at first the one loaded at
    // the start.
    ComPage& p = g_page;
    g2pArmTimer(self, TMR_COM_142, kWeatherCheckMs);
    const int32_t fresh = GetCommonData(CDTS_GPS, CDTS_DEST_COM);
    if (!fresh || !p.gps.fixValid) return;
    const int16_t lon = p.gps.longitudeDegrees;
    // The limit itself is still inside: 30 and -30 give 0, 31 and -31 give 1.
    const int32_t allowed = (lon > kWeatherLongitude || lon < -kWeatherLongitude) ? 1 : 0;
    // Only a change goes further, so the setting is not written again every 30 seconds.
    if (allowed == p.wxAllowed) return;
    p.wxAllowed = allowed;
    if (!allowed) consolePrint("WX not avail\r\n");
    ComMsgSaveWxAvailable(allowed);
    // The recall menu uses the same side menu, so its labels are left alone.
    if (p.menuShown && !p.recallMenu) comSetMainLabels();
}

// ---- keys by state ------------------------------------------------------------------------------------------

void backgroundKey(G2Process& self, uint8_t key)
{
    // Without the focus the radio keys adjust a level: brightness when it is set by hand,
    // otherwise the volume, and that only with a usable radio.
    ComPage& p = g_page;
    if (key == KEY_COM) {
        comTakeFocus(self);
    } else if (comIsRadioKey(key)) {
        if (p.manualBrightness) comBrightnessStepKey(key, self);
        else if (comRadioUsable()) comVolumeStep(key, self);
    }
}

// While another page is shown on top of this one, KEY_COM brings back the saved menu, focus field
// and softkeys. Another page key gives the radio focus up, and the remaining keys have no effect.
void hostingKey(G2Process& self, uint8_t key)
{
    ComPage& p = g_page;
    if (key == KEY_COM) {
        menuRestore(p.savedMenu);
        p.focused = p.savedFocused;
        comDrawBox(true);
        g2s_create_output(SIG_SOFTKEY_RESTORE, self.pid, makePid(TASK_KEY, 0));
        if (p.restoreMainArea) comShowArea();
        self.state = COM_FOCUSED;
        return;
    }
    // Tested before the page-key check, so that pressing it again does not end the hosting.
    if (key == KEY_INFO) return;
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        comLeave(self);
        self.state = COM_BACKGROUND;
    }
}

// ---- the loop -----------------------------------------------------------------------------------------------

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    ComPage& p = g_page;
    // Until SIG_INIT has run start, the page has no contexts or subscriptions, so every other
    // signal is discarded.
    if (self.state == COM_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    }
    switch (signal) {   // the signals handled alike in every state
    case SIG_SYSTEM_READY: systemReady(self); return G2_CONSUMED;
    case SIG_TUNE_FREQUENCY: comTuneRequest(self, record); return G2_CONSUMED;
    case SIG_COM_AUDIO_CONTROL:
        comAudioControl(self, record[offsetof(ComAudioControlMsg, kind)], record[offsetof(ComAudioControlMsg, value)]);
        return G2_CONSUMED;
    case SIG_COM_132: comLoadActive(self, p.standbyHz); return G2_CONSUMED;
    case TMR_COM_134: return G2_CONSUMED;
    case TMR_COM_WATCHDOG:
        taskWatchdogKick(g_watchdog);
        g2pArmTimer(self, TMR_COM_WATCHDOG, kWatchdogMs);
        return G2_CONSUMED;
    case TMR_COM_BRIGHTNESS:
        g2pArmTimer(self, TMR_COM_BRIGHTNESS, kBrightnessMs);
        comApplyBrightness();
        return G2_CONSUMED;
    case TMR_COM_137:
        // An expiry that comes after the source is known must not run the check again: in
        // simulator mode it would put the recent-list pair back over frequencies tuned since.
        if (p.awaitingSource) checkSource(self);
        return G2_CONSUMED;
    case TMR_COM_140: supervise(self); return G2_CONSUMED;
    case TMR_COM_142: weatherCheck(self); return G2_CONSUMED;
    case TMR_COM_LEVEL_POPUP: comHidePopup(); return G2_CONSUMED;
    case TMR_COM_FREQ_SENT: freqSentTimer(self); return G2_CONSUMED;
    default: break;
    }
    switch (signal) {
    case SIG_KEY: {
        const uint8_t key = record[kSignalPayload];
        if (self.state == COM_BACKGROUND) backgroundKey(self, key);
        else if (self.state == COM_FOCUSED) comFocusedKey(self, key);
        else hostingKey(self, key);
        return G2_CONSUMED;
    }
    case SIG_REMOTE_COM_INPUT:
        // Remote input is consumed but dropped while hosting.
        if (self.state != COM_HOSTING) comRemoteInput(self, record[kSignalPayload]);
        return G2_CONSUMED;
    case TMR_COM_138:
        // Re-armed only with the focus, so the repetition ends by itself at the first expiry after
        // the focus is lost.
        if (self.state == COM_FOCUSED) {
            g2pArmTimer(self, TMR_COM_138, kSupervisionMs);
            ComMsgSendStandby(p.standbyHz, p.monitor);
        }
        return G2_CONSUMED;
    case TMR_COM_141:
        // The signal page is redrawn every second. While hosting, the timer keeps running without
        // drawing, so the redraws go on when the focus returns; with the signal page closed it
        // runs out.
        if (self.state == COM_FOCUSED && p.signalShown) {
            g2pArmTimer(self, TMR_COM_141, kRequestsMs);
            comDrawSignalPage(self);
        } else if (self.state == COM_HOSTING) {
            g2pArmTimer(self, TMR_COM_141, kRequestsMs);
        }
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

// Returns the process to its state before the start. The two indexes are set after the record is
// replaced, because the assignment would overwrite them.
void resetVariables(G2Process&)
{
    taskWatchdogForget(g_watchdog);
    g_page = ComPage{};
    g_page.weatherIndex = 1;
    g_page.recentIndex = 1;
}

const G2ProcessDef kComDef{TASK_COM, COM_START, kComTimers, std::size(kComTimers), dispatch, resetVariables};

}  // namespace

G2Process comProc{&kComDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(com, comProc)

ComPage& comPage() { return g_page; }
