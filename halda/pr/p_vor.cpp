// The vor process on the process-loop template (see p_vor.h): start-up, the receiver's
// supervision, the signals of the other processes, tuning, the exchange and the key routing of
// the focused page. State: the page record (vor_page.h) and the eight timer handles, touched by
// the process's own loop only (and by its create before the loop runs).
#include "p_vor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bsp.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "file.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "msg.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "radio_area.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "vor_page.h"
#include "watchdog.h"

namespace {

// Tunes the NAV receiver and runs its page as a state machine. dispatch accepts only SIG_INIT
// until start has run, then offers each signal to anyState and routes what is left (keys and the
// page's timers) by state: background, focused or overlaid. Knobs and remote signals change the
// frequencies in g_page, the NavMsgSend calls carry them to the receiver, and supervise compares
// the receiver's reports with the record every 250 ms. The windows are plain flags in that record,
// so a function that opens or closes one must also keep the menu and function keys in step.
const int32_t kVorTimers[] = {TMR_VOR_113, TMR_VOR_114, TMR_VOR_115, TMR_VOR_116,
                              TMR_VOR_117, TMR_VOR_118, TMR_VOR_119, TMR_VOR_120};
TimerHandle g_timers[std::size(kVorTimers)];

VorPage g_page;
// Stays -1 until start has created the task watchdog.
int32_t g_watchdog = -1;

constexpr uint32_t kWatchdogKickMs = 1000;
constexpr uint32_t kSourcePollMs = 200;
constexpr uint32_t kSysModePollMs = 500;
constexpr uint32_t kSupervisionMs = 250;
constexpr uint32_t kTuningBurstMs = 2000;
constexpr uint32_t kFocusedResendMs = 250;
constexpr uint32_t kBackgroundRequestMs = 1000;
constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kPageUnderRadio = 17;
constexpr uint8_t kPageDirect = 12;
constexpr uint8_t kPageInfo = 14;

Pid ownPid() { return vorProc.pid; }

void sendAudioControl(uint8_t kind, uint8_t value) { sendComAudioControl(ownPid(), kind, value); }

// messageRaised follows the last action posted, so checkSimulatedSource clears the message only
// when it is standing.
void postRadioLost(uint8_t action)
{
    postPilotMessage(MSG_NAV_RADIO_LOST, MSG_ALERT_POPUP, action);
    g_page.messageRaised = action == MSG_ACTION_RAISE ? 1 : 0;
}

// A range test: it holds only while the knob codes lie side by side between these two.
bool isKnob(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST; }
bool isRadioKey(uint8_t key)
{
    return key == KEY_RADIO_SLASH || key == KEY_RADIO_MINUS || key == KEY_RADIO_STAR || key == KEY_RADIO_PLUS;
}
// The codes run backwards, with KEY_LINE5 the lowest and KEY_LINE1 the highest.
bool isLineKey(uint8_t key) { return key >= KEY_LINE5 && key <= KEY_LINE1; }

// Both flags are derived from the frequencies and go stale when one changes, so call this after
// setting activeHz or standbyHz.
void recomputeIsVor()
{
    g_page.activeIsVor = NavMsgIsVor(g_page.activeHz);
    g_page.standbyIsVor = NavMsgIsVor(g_page.standbyHz);
}

// The recent list of settings item 37; an entry that is no NAV frequency takes its default.
void loadRecent()
{
    VorPage& p = g_page;
    // A failed load zeroes the whole list, so nothing half read is kept; the loop then checks each
    // entry by decoding it.
    if (NavMsgLoadRecent(p.recent) != 0) std::fill(std::begin(p.recent), std::end(p.recent), NavChannelCode{0});
    for (int32_t i = 0; i < kVorRecentCount; ++i) {
        // The default depends on the index, so entries differ: entry 0 gets 0x3C30 and entry 1
        // gets 0x3C32.
        if (NavMsgDecodeChannel(p.recent[i]) == 0) p.recent[i] = static_cast<NavChannelCode>(0x3C30 + 2 * i);
    }
}

// vorRecentAdd keeps the last activated frequency at entry 0, so the page comes back with it
// active and the one before it as standby.
void takeRecentFrequencies()
{
    g_page.activeHz = NavMsgDecodeChannel(g_page.recent[0]);
    g_page.standbyHz = NavMsgDecodeChannel(g_page.recent[1]);
    recomputeIsVor();
}

// ---- start and the simulated source --------------------------------------------------------------

void start(G2Process& self)
{
    VorPage& p = g_page;
    // Cleared before the subscriptions below, which are given the addresses of fields in this
    // record; the record must therefore stay where it is while the process runs.
    p = VorPage{};
    p.box = gfxGetContext(CTX_VOR);
    p.main = gfxGetContext(CTX_COMMISC);
    p.entry = gfxGetContext(CTX_RADIO_ENTRY);
    SubscribeCommonData(CDTS_CDI, CDTS_DEST_VOR, &p.cdi);
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR, &p.radio);
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_VOR, &p.sysMode);
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_VOR, &p.gps);
    loadRecent();
    takeRecentFrequencies();
    NavMsgSendV47(VOR_CDI_GPS);
    p.followReceiver = 1;
    p.cdiPending = 1;
    // Makes supervise greet the receiver with V2429 the first time it answers, instead of
    // restoring settings.
    p.firstContact = 1;
    p.recentSelection = 1;
    p.userSelection = 1;
    p.saveCursor = 1;
    g2pArmTimer(self, TMR_VOR_117, kSupervisionMs);
    vorUserListLoad();
    vorTestLogLoad();
    g2pArmTimer(self, TMR_VOR_120, kBackgroundRequestMs);
    g2pArmTimer(self, TMR_VOR_115, kSysModePollMs);
    // With no delay the first source check still goes through the loop, after the state has
    // changed to VOR_BACKGROUND.
    g2pArmTimer(self, TMR_VOR_114, 0);
    // Created before TMR_VOR_113 is armed, because that timer's handler kicks this handle.
    g_watchdog = WdCreate("Vor", 4000, 5000);
    g2pArmTimer(self, TMR_VOR_113, kWatchdogKickMs);
    gfxShowContext(p.box);
    self.state = VOR_BACKGROUND;
}

// The mode is known from the first current GpsData; the page looks again every 200 ms until it
// has found the simulated or demonstration source (a later demonstration still switches it).
void checkSimulatedSource(G2Process& self)
{
    VorPage& p = g_page;
    p.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_VOR);
    // Old GPS data does not count: the source is believed only while the data is current.
    const bool simulatedSource = p.gpsFresh && positionSourceSimulated(p.gps.source);
    if (!simulatedSource) {
        // The receiver mode is taken once, from VOR_MODE_UNKNOWN; later polls only look for a
        // change to a simulated source.
        if (p.gpsFresh && p.mode == VOR_MODE_UNKNOWN) {
            p.mode = VOR_MODE_RECEIVER;
            if (p.systemReady) p.receiverOk = 1;   // the start-up ended before the mode was known
        }
        g2pArmTimer(self, TMR_VOR_114, kSourcePollMs);
        return;
    }
    p.mode = VOR_MODE_SIMULATED;
    // Whatever was tuned so far is replaced by the first two recent entries.
    takeRecentFrequencies();
    p.simulated = 1;
    p.followReceiver = 0;
    p.receiverOk = 0;
    if (p.messageRaised) postRadioLost(MSG_ACTION_CLEAR);
    // Needed when systemReady calls this directly, since the poll timer may still be pending then.
    g2pCancelTimer(self, TMR_VOR_114);
    vorDrawMain(0);
}

// Start-up may end before or after the position source is known. If the mode is already
// VOR_MODE_RECEIVER, receiverOk is set here; if it is still unknown, checkSimulatedSource sets it
// once current GPS data arrives. Setting it with no fresh report makes the next supervise see a
// loss and raise the message.
void systemReady(G2Process& self)
{
    VorPage& p = g_page;
    p.systemReady = 1;
    p.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_VOR);
    if (p.simulated) return;
    if (p.mode == VOR_MODE_RECEIVER) p.receiverOk = 1;   // a silent receiver is reported from now on
    checkSimulatedSource(self);
}

// ---- supervision ----------------------------------------------------------------------------------

void restoreReceiver()
{
    // Sends mode, standby, active and volume from the page record, so after a gap the page's
    // settings win over whatever the receiver holds.
    const VorPage& p = g_page;
    consolePrint("Error Recovery\r\n");
    NavMsgSendMode(p.audioMode);
    NavMsgSendStandby(p.standbyHz, p.monitor);
    NavMsgSendActive(p.activeHz);
    NavMsgSendVolume(static_cast<uint8_t>(p.navLevel));
}

// receiverOk holds the state seen last, so messages go out only when it changes. Fresh data with
// receiverOk 0 clears the message and sets the receiver up; missing data with receiverOk 1 raises
// it, except with a simulated source.
void supervise(G2Process& self)
{
    VorPage& p = g_page;
    g2pArmTimer(self, TMR_VOR_117, kSupervisionMs);
    p.receiverFresh = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_VOR);
    if (p.receiverFresh && !p.receiverOk) {
        postRadioLost(MSG_ACTION_CLEAR);
        if (p.firstContact) {
            p.firstContact = 0;
            NavMsgSendV2429();
        } else {
            restoreReceiver();
        }
        p.receiverOk = 1;
    } else if (!p.receiverFresh && p.receiverOk) {
        p.receiverOk = 0;
        if (!p.simulated) {
            postRadioLost(MSG_ACTION_RAISE);
            // focusedKey drops window keys while no receiver is usable, so an open window could no
            // longer be worked; the page falls back to the plain box.
            if (p.pageActive) vorBackToBox();
        }
    }
    vorDrawMain(p.followReceiver);
    // A level sent by the radio keys makes the COM page hide the main area: a window of this page
    // that should be shown comes back at the next tick.
    const bool ownWindow = p.recallShown || p.testLogShown || p.saveShown || p.listFull;
    if (p.pageActive && p.focus && ownWindow && !gfxContextVisible(p.main)) gfxShowContext(p.main);
    // The code is sent again at every tick until the receiver reports it as its CDI source, so a
    // lost sentence is made good within 250 ms.
    if (p.cdiPending) {
        if (p.radio.cdiSource == p.cdiCode) p.cdiPending = 0;
        else NavMsgSendV47(p.cdiCode);
    }
}

// ---- tuning and the exchange ------------------------------------------------------------------------

void activate()
{
    // The caller must have set activeHz and standbyHz already; this sends them both, ends the
    // monitor and puts the active frequency at the head of the recent list.
    VorPage& p = g_page;
    vorArm(TMR_VOR_120, kTuningBurstMs);
    p.monitor = 0;
    recomputeIsVor();
    NavMsgSendStandby(p.standbyHz, 0);
    NavMsgSendActive(p.activeHz);
    vorRecentAdd(p.activeHz);
    vorSoftkeys();
}

// The payload is a text of 42 bytes followed by a 32-bit little-endian flag. Flag 1 tunes the
// active frequency and moves the old one to standby: with 110.30 active, 113.00 arrives as active
// and 110.30 becomes standby. Any other flag changes the standby only.
void tuneFrequency(const uint8_t* record)
{
    VorPage& p = g_page;
    if (!vorReceiverUsable()) return;
    char text[42];
    std::memcpy(text, record + kSignalPayload, sizeof text);
    // The sender's text may fill all 42 bytes, so the last one is forced to end the string.
    text[sizeof text - 1] = '\0';
    const int32_t flag = readLeS32(record + kSignalPayload + sizeof text);
    // A text that is no NAV frequency of 108.00-117.95 tunes nothing.
    const uint32_t hz = NavMsgParseFreqText(text, sizeof text);
    if (hz == 0) return;
    if (flag == 1) {
        p.standbyHz = p.activeHz;
        p.activeHz = hz;
        activate();
    } else {
        vorArm(TMR_VOR_120, kTuningBurstMs);
        p.standbyHz = hz;
        recomputeIsVor();
        // Keeps supervise from passing 1 to vorDrawMain until the background tick of TMR_VOR_120,
        // armed above for 2 s, turns following on again.
        p.followReceiver = 0;
        NavMsgSendStandby(p.standbyHz, p.monitor);
    }
    vorDrawMain(0);
}

// Swaps active and standby on request of another process. It is ignored before SIG_SYSTEM_READY
// and for a payload byte other than 1.
void remoteTransfer(const uint8_t* record)
{
    VorPage& p = g_page;
    if (!p.systemReady || record[kSignalPayload] != 1) return;
    std::swap(p.activeHz, p.standbyHz);
    activate();
    vorDrawMain(0);
}

// Changes the standby in the record only and sends nothing; while the page is focused, the 250 ms
// resend of TMR_VOR_119 takes the new value to the receiver.
void vorApplyStep(int32_t step)
{
    VorPage& p = g_page;
    vorArm(TMR_VOR_120, kTuningBurstMs);
    // burstEnd runs on this timer and settles the monitor once the knob has been turned.
    vorArm(TMR_VOR_118, kTuningBurstMs);
    p.stepHz = step;
    if (vorReceiverUsable()) {
        // Signed 64-bit, because the step may be negative while the frequency is unsigned.
        int64_t hz = static_cast<int64_t>(p.standbyHz) + step;
        // The band wraps by 10 MHz: 117.95 plus 1 MHz gives 118.95, which becomes 108.95, and
        // 108.30 less 1 MHz gives 107.30, which becomes 117.30.
        if (hz > kVorHighestHz) hz -= 10000000;
        if (hz < kVorLowestHz) hz += 10000000;
        p.standbyHz = static_cast<uint32_t>(hz);
    }
    vorDrawMain(0);
    p.standbyIsVor = NavMsgIsVor(p.standbyHz);
}

// The outer knob steps by 1 MHz, or 5 MHz when turned fast. For the inner knob, NavMsgWrapKhz
// works out the step from the present standby and 50 or 250 kHz.
void tuneKnob(uint8_t key)
{
    const uint32_t hz = g_page.standbyHz;
    switch (key) {
    case KEY_OUTER_RIGHT_FAST: vorApplyStep(5000000); break;
    case KEY_OUTER_RIGHT: vorApplyStep(1000000); break;
    case KEY_OUTER_LEFT_FAST: vorApplyStep(-5000000); break;
    case KEY_OUTER_LEFT: vorApplyStep(-1000000); break;
    case KEY_INNER_RIGHT_FAST: vorApplyStep(NavMsgWrapKhz(hz, 250000)); break;
    case KEY_INNER_RIGHT: vorApplyStep(NavMsgWrapKhz(hz, 50000)); break;
    case KEY_INNER_LEFT_FAST: vorApplyStep(NavMsgWrapKhz(hz, -250000)); break;
    case KEY_INNER_LEFT: vorApplyStep(NavMsgWrapKhz(hz, -50000)); break;
    default: break;
    }
}

// Unlike activate, this sends only the active frequency; the new standby goes out with the next
// focused resend.
void vorFlipFlop()
{
    VorPage& p = g_page;
    vorArm(TMR_VOR_120, kTuningBurstMs);
    p.monitor = 0;
    std::swap(p.activeHz, p.standbyHz);
    // Must come before vorShowMenu and vorSoftkeys, as the menu's third label is chosen by
    // activeIsVor.
    recomputeIsVor();
    NavMsgSendActive(p.activeHz);
    vorRecentAdd(p.activeHz);
    // Back course was chosen for the frequency that has just left the active place, so the CDI
    // goes back to plain NAV.
    if (p.cdiCode == VOR_CDI_BACK) {
        p.backCourse = 0;
        vorSendCdiCode(VOR_CDI_NAV);
    }
    if (p.menuShown) vorShowMenu();
    vorSoftkeys();
    vorDrawMain(0);
}

// Switches between modes 1 and 2; a mode that is neither becomes 1. The "ID" key is highlighted in
// mode 1.
void vorToggleIdMode()
{
    VorPage& p = g_page;
    p.audioMode = p.audioMode == 1 ? 2 : 1;
    NavMsgSendMode(p.audioMode);
    vorSoftkeys();
}

// With the audio page open the key belongs to the COM page, which then changes the level itself.
// Otherwise the level moves here by 8 or 12.
void vorVolumeKey(uint8_t key)
{
    VorPage& p = g_page;
    if (p.audioShown) {
        sendAudioControl(COM_AUDIO_KEY, key);
        return;
    }
    int32_t step = 0;
    switch (key) {
    case KEY_RADIO_SLASH: step = -12; break;
    case KEY_RADIO_MINUS: step = -8; break;
    case KEY_RADIO_STAR: step = 12; break;
    case KEY_RADIO_PLUS: step = 8; break;
    default: return;
    }
    // Held to 0-255 because it is sent as one byte: 250 plus 12 stops at 255, and 5 less 8 stops
    // at 0.
    p.navLevel = static_cast<int16_t>(std::clamp<int32_t>(p.navLevel + step, 0, 255));
    // This kind carries the new level but also hides the main area; supervise brings this page's
    // own window back.
    sendAudioControl(COM_AUDIO_CLOSE, static_cast<uint8_t>(p.navLevel));
    // The handler hides the entry context 1.5 s later; every further key arms the timer again.
    vorArm(TMR_VOR_116, 1500);
    vorDrawLevelBar();
}

// ---- the menu and the windows --------------------------------------------------------------------

}  // namespace

// ENTER works as a toggle: the first press opens the menu, the next closes it together with the
// save window or audio page opened from it, and puts the page's function keys back.
void vorEnterKey()
{
    VorPage& p = g_page;
    if (!p.menuShown) {
        vorShowMenu();
        return;
    }
    // The window of "User List Full" closes with the menu.
    p.saveShown = p.listFull = 0;
    gfxHideContext(p.main);
    vorAudioClose();
    p.menuShown = 0;
    menuHide();
    vorSoftkeys();
    p.windowShown = 0;
    vorDrawMain(0);
}

namespace {

void openAudio()
{
    VorPage& p = g_page;
    gfxHideContext(p.main);
    p.testLogShown = 0;
    p.saveShown = 0;
    // Stops menuKey from tuning with the knobs while a window covers the menu.
    p.windowShown = 1;
    // The page's function keys mean nothing here, so all four slots are blanked and given
    // KEY_NONE.
    for (uint8_t slot = 1; slot <= 4; ++slot) sendSoftkey(ownPid(), slot, KEY_NONE, SOFTKEY_BLANK, "");
    menuSetAttribute(3, MENU_MARKED);
    menuSetAttribute(0, MENU_NORMAL);
    menuSetAttribute(4, MENU_NORMAL);
    menuSetAttribute(2, p.backCourse && !p.activeIsVor ? MENU_MARKED : MENU_NORMAL);
    sendAudioControl(COM_AUDIO_OPEN, static_cast<uint8_t>(p.navLevel));
    // Set before vorFitMenu, which reads it to decide that the menu must be hidden.
    p.audioShown = 1;
    vorFitMenu();
}

// The same key has three meanings, tested in this order: it ends a running monitor and does
// nothing else, steps the radial display through 0, 1, 2 and back to 0 for a VOR, or switches back
// course for another NAV frequency.
void menuItem2()
{
    VorPage& p = g_page;
    if (p.monitor) {
        p.monitor = 0;
        // An open window has its own function keys, which must not be overwritten.
        if (!p.testLogShown && !p.audioShown && !p.saveShown) vorSoftkeys();
    } else if (p.activeIsVor) {
        p.radialDisplay = static_cast<uint8_t>((p.radialDisplay + 1) % 3);
    } else {
        p.backCourse = p.backCourse ? 0 : 1;
        vorSendCdiCode(p.backCourse ? VOR_CDI_BACK : VOR_CDI_BACK_OFF);
        vorShowMenu();
    }
    vorDrawMain(0);
}

// Line keys count from 1 and menu items from 0, so KEY_LINE3 is item 2.
void menuItem(uint8_t key)
{
    switch (key) {
    case KEY_LINE1: vorTestLogOpen(); break;
    case KEY_LINE3: menuItem2(); break;
    case KEY_LINE4: openAudio(); break;
    case KEY_LINE5: vorToggleSaveChannel(); break;
    default: break;   // item 1 is blank
    }
}

// The menu shown, no list: returns false for a key that leaves the page.
bool menuKey(uint8_t key)
{
    VorPage& p = g_page;
    if (isLineKey(key)) {
        menuItem(key);
        return true;
    }
    if (isKnob(key)) {
        if (p.audioShown) sendAudioControl(COM_AUDIO_KEY, key);
        else if (!p.windowShown) tuneKnob(key);
        // Knobs are consumed even when a window makes them idle; returning false would leave the
        // page.
        return true;
    }
    if (key == KEY_ENTER) {
        vorEnterKey();
        return true;
    }
    return false;
}

// ---- focus ------------------------------------------------------------------------------------------

void takeFocus(G2Process& self)
{
    VorPage& p = g_page;
    p.focus = 1;
    p.windowShown = p.recallShown = p.recentShown = p.userShown = p.saveShown = 0;
    p.deleteShown = p.testLogShown = p.audioShown = p.listFull = 0;
    // While focused, the pilot's standby leads and the receiver's report does not replace it.
    p.followReceiver = 0;
    p.pageActive = 1;
    gfxHideContext(p.main);
    vorSoftkeys();
    vorAudioClose();
    p.menuShown = 0;
    menuHide();
    vorDrawMain(1);
    // Starts the regular resend of standby and volume; its handler keeps it going while the state
    // is VOR_FOCUSED.
    g2pArmTimer(self, TMR_VOR_119, kFocusedResendMs);
    self.state = VOR_FOCUSED;
}

// Puts the page aside for the info page without closing it: focus, menu, function keys and whether
// a window was showing are saved for returnFromOverlay. The window flags themselves stay set.
void overlay(G2Process& self)
{
    VorPage& p = g_page;
    p.savedFocus = p.focus;
    p.focus = 0;
    vorDrawMain(0);
    menuSave(&p.savedMenu);
    if (p.recallShown || p.testLogShown || p.audioShown || p.saveShown) {
        p.restoreWindow = 1;
        gfxHideContext(p.main);
    } else {
        p.restoreWindow = 0;
    }
    g2s_create_output(SIG_SOFTKEY_SAVE, ownPid(), makePid(TASK_KEY, 0));
    sendReturnFocus(ownPid(), kPageInfo);
    self.state = VOR_OVERLAID;
}

// Undoes overlay in VOR_FOCUSED terms; the window is only shown again, not drawn anew.
void returnFromOverlay(G2Process& self)
{
    VorPage& p = g_page;
    p.focus = p.savedFocus;
    menuRestore(p.savedMenu);
    vorDrawMain(1);
    if (p.restoreWindow) gfxShowContext(p.main);
    g2s_create_output(SIG_SOFTKEY_RESTORE, ownPid(), makePid(TASK_KEY, 0));
    self.state = VOR_FOCUSED;
}

// The focused page's keys that need the receiver, by the shown window.
bool windowKey(G2Process& self, uint8_t key)
{
    VorPage& p = g_page;
    switch (key) {
    case VOR_KEY_MON:
        // Consumed without effect, since only a VOR standby can be monitored; false would leave
        // the page.
        if (!p.standbyIsVor) return true;
        p.monitor = p.monitor ? 0 : 1;
        vorSoftkeys();
        vorDrawMain(0);
        return true;
    case VOR_KEY_RCL:
        vorRecallOpen();
        return true;
    case VOR_KEY_FLIP:
        // Leaves the switch so that the key reaches vorRecallKey below.
        if (p.recallShown) break;   // the list's own "make active" key
        vorFlipFlop();
        return true;
    case VOR_KEY_ID: vorToggleIdMode(); return true;
    default: break;
    }
    if (isRadioKey(key)) {
        vorVolumeKey(key);
        return true;
    }
    if (!p.menuShown && !p.recallShown) {
        if (isKnob(key)) {
            tuneKnob(key);
            return true;
        }
        if (key == KEY_ENTER) {
            vorEnterKey();
            return true;
        }
        return false;
    }
    if (p.recallShown) return vorRecallKey(self, key);
    if (p.saveShown || p.listFull) {
        // Line keys still reach the menu, so the pilot can go from one window straight to another.
        if (isLineKey(key)) return menuKey(key);
        return vorSaveKey(self, key);
    }
    if (p.testLogShown) {
        if (isLineKey(key)) return menuKey(key);
        return vorTestLogKey(self, key);
    }
    return menuKey(key);
}

// Leaves the page and tells the UI main process the page to focus next.
void leaveTo(G2Process& self, uint8_t page)
{
    // The page is back in VOR_BACKGROUND before the request for the next page goes out.
    vorLeavePage(self);
    sendReturnFocus(ownPid(), page);
}

// The order of the tests matters: VOR, direct, info and global keys work without a receiver, so
// the pilot can always get away from the page; everything after the receiver test is dropped when
// none is usable.
void focusedKey(G2Process& self, uint8_t key)
{
    if (key == KEY_VOR || key == KEY_DIRECT) {
        leaveTo(self, key == KEY_VOR ? kPageUnderRadio : kPageDirect);
        return;
    }
    if (key == KEY_INFO) {
        overlay(self);
        return;
    }
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        vorLeavePage(self);   // the UI main process selects the key's page itself
        return;
    }
    if (!vorReceiverUsable()) return;
    // The UI main process still counts this page as focused: without the hand-back the pilot
    // would be left on the page's title with its function keys and CLR answering nothing.
    if (!windowKey(self, key)) leaveTo(self, kPageUnderRadio);
}

void key(G2Process& self, uint8_t code)
{
    switch (self.state) {
    case VOR_BACKGROUND:
        if (code == KEY_VOR) takeFocus(self);
        return;
    case VOR_FOCUSED: focusedKey(self, code); return;
    case VOR_OVERLAID: {
        if (code == KEY_VOR) {
            returnFromOverlay(self);
            return;
        }
        int32_t global = 0;
        opIsGlobalKey(nullptr, nullptr, code, &global);
        // The info page is the one lying on top, so its own key leaves the overlay standing; other
        // keys that are not global are ignored here.
        if (global && code != KEY_INFO) vorLeavePage(self);
        return;
    }
    default: return;
    }
}

// ---- the loop ---------------------------------------------------------------------------------------

void burstEnd()
{
    // Waiting for the timer rather than acting at each step lets the knob pass over a frequency
    // that is no VOR without ending the monitor.
    VorPage& p = g_page;
    p.standbyIsVor = NavMsgIsVor(p.standbyHz);
    if (!p.standbyIsVor) {
        p.monitor = 0;
        if (!p.recallShown) vorSoftkeys();
    }
}

// Signals taken in every state (after the start).
bool anyState(G2Process& self, const uint8_t* record, int32_t signal)
{
    VorPage& p = g_page;
    switch (signal) {
    case SIG_CDI_TO_NAVEXE_18:
        // Nothing is sent here: supervise sends the code at its next tick if the receiver does not
        // report it yet.
        p.cdiCode = record[kSignalPayload];
        p.cdiPending = 1;
        return true;
    case SIG_SYSTEM_READY: systemReady(self); return true;
    case SIG_TUNE_FREQUENCY: tuneFrequency(record); return true;
    case SIG_VOR_AUDIO_LEVEL:
        // Limited before the cast, as a level above 32767 would turn negative in 16 signed bits;
        // 300 is stored as 255.
        p.navLevel = static_cast<int16_t>(std::min<uint16_t>(readLe16(record + offsetof(VorAudioLevelMsg, level)), 255));
        return true;
    case SIG_KEY_TO_VOR_56: NavMsgSendV2442(); return true;
    case SIG_VOR_CDI_UPDATE:
        // Refreshes p.cdi first, so the sentence carries the present deviation.
        GetCommonData(CDTS_CDI, CDTS_DEST_VOR);
        NavMsgSendG21(p.cdi.lateralDeviation, p.cdi.verticalDeviation, static_cast<uint8_t>(p.cdi.flags & 0xFF));
        return true;
    case SIG_REMOTE_NAV_INPUT: remoteTransfer(record); return true;
    case TMR_VOR_113:
        g2pArmTimer(self, TMR_VOR_113, kWatchdogKickMs);
        WdKick(g_watchdog);
        return true;
    case TMR_VOR_114: checkSimulatedSource(self); return true;
    case TMR_VOR_115:
        GetCommonData(CDTS_SYSMODE, CDTS_DEST_VOR);
        g2pArmTimer(self, TMR_VOR_115, kSysModePollMs);
        return true;
    case TMR_VOR_116: gfxHideContext(p.entry); return true;
    case TMR_VOR_117: supervise(self); return true;
    default: return false;
    }
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == VOR_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    }
    // Tried before the state is looked at, so supervision, tuning requests and the watchdog kick
    // go on in background and overlay too.
    if (anyState(self, record, signal)) return G2_CONSUMED;
    VorPage& p = g_page;
    switch (signal) {
    case SIG_KEY: key(self, record[kSignalPayload]); return G2_CONSUMED;
    case TMR_VOR_118:
        if (self.state == VOR_FOCUSED) burstEnd();
        return G2_CONSUMED;
    case TMR_VOR_119:
        // Outside the focused state the timer is not armed again, so the resend ends by itself.
        if (self.state != VOR_FOCUSED) return G2_CONSUMED;
        g2pArmTimer(self, TMR_VOR_119, kFocusedResendMs);
        NavMsgSendStandby(p.standbyHz, p.monitor);
        NavMsgSendVolume(static_cast<uint8_t>(p.navLevel));
        return G2_CONSUMED;
    case TMR_VOR_120:
        if (self.state == VOR_FOCUSED) {
            g2pArmTimer(self, TMR_VOR_120, kTuningBurstMs);
            vorDrawMain(0);
        } else if (self.state == VOR_BACKGROUND) {
            g2pArmTimer(self, TMR_VOR_120, kBackgroundRequestMs);
            p.followReceiver = 1;
            // Both reports are asked for once a second in the background until the receiver has
            // delivered them.
            if (p.radio.got30 == 0) NavMsgSendV2430();
            if (p.radio.got31 == 0) NavMsgSendV2431();
        }
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&)
{
    g_page = VorPage{};
    g_watchdog = -1;
}

const G2ProcessDef kVorDef{TASK_VOR, VOR_START, kVorTimers, std::size(kVorTimers), dispatch, resetVariables};

}  // namespace

G2Process vorProc{&kVorDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(vor, vorProc)

VorPage& vorPage() { return g_page; }

// receiverFresh is renewed by supervise, so the answer may be up to one 250 ms tick old. A
// simulated source counts as usable without any receiver.
bool vorReceiverUsable() { return g_page.receiverFresh || g_page.simulated; }

void vorArm(int32_t timer, uint32_t ms) { g2pArmTimer(vorProc, timer, ms); }

// Writes all four slots from audioMode and monitor, so call it after changing either, but not
// while a window has its own keys in them.
void vorSoftkeys()
{
    const VorPage& p = g_page;
    const Pid self = ownPid();
    sendSoftkey(self, 1, VOR_KEY_ID, p.audioMode == 1 ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "ID");
    sendSoftkey(self, 2, VOR_KEY_MON, p.monitor ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "MON");
    sendSoftkey(self, 3, VOR_KEY_RCL, SOFTKEY_NORMAL, "RCL");
    const char flip[2] = {'\x7D', '\0'};
    sendSoftkey(self, 4, VOR_KEY_FLIP, SOFTKEY_NORMAL, flip);
}

void vorShowMenu()
{
    VorPage& p = g_page;
    if (p.recallShown) {
        menuSetLabels(kMenuColour, "", "", "Recent", "User", "");
    } else {
        menuSetLabels(kMenuColour, "Test Log", "", p.activeIsVor ? "ID/To/Fr" : "Back CRS", "Audio", "Save Chnl");
        if (!p.activeIsVor) {
            if (p.backCourse) menuSetAttribute(2, MENU_MARKED);
            if (p.testLogShown) menuSetAttribute(0, MENU_MARKED);
            if (p.audioShown) menuSetAttribute(3, MENU_MARKED);
            if (p.saveShown) menuSetAttribute(4, MENU_MARKED);
        }
    }
    // Set before vorFitMenu, which does nothing while it is 0.
    p.menuShown = 1;
    vorFitMenu();
}

// Hides the menu behind a window but leaves menuShown set, so keys are still routed as menu keys
// and the menu returns when the window closes.
void vorFitMenu()
{
    const VorPage& p = g_page;
    if (!p.menuShown) return;
    if (p.testLogShown || p.audioShown || p.saveShown || p.listFull || (p.recallShown && p.userShown)) menuHide();
    else menuShow();
}

// The COM page takes kind 2 as "close the levels page" and hides the main area with it, so it is
// sent only when that page is open for the VOR page; otherwise it would hide the VOR page's own
// window that is being opened (the COM page already holds the level: it changes only there or by
// the VOR page's radio keys, which send it).
void vorAudioClose()
{
    VorPage& p = g_page;
    if (p.audioShown) sendAudioControl(COM_AUDIO_CLOSE, static_cast<uint8_t>(p.navLevel));
    // Cleared after the test above, so a second call sends nothing.
    p.audioShown = 0;
    p.windowShown = 0;
}

// Closes every window and the menu but keeps the focus, unlike vorLeavePage, which returns to the
// background.
void vorBackToBox()
{
    VorPage& p = g_page;
    // Must be tested before recallShown is cleared below.
    if (p.recallShown) vorSendPageTitle("");   // the page-name box shows the page's own name again
    p.focus = 1;
    p.recallShown = p.followReceiver = p.recentShown = p.windowShown = 0;
    p.saveShown = p.userShown = p.testLogShown = p.deleteShown = p.listFull = 0;
    gfxHideContext(p.main);
    vorSoftkeys();
    vorAudioClose();
    p.menuShown = 0;
    menuHide();
    vorDrawMain(0);
}

void vorLeavePage(G2Process& self)
{
    VorPage& p = g_page;
    vorArm(TMR_VOR_120, kTuningBurstMs);
    // The last resend: TMR_VOR_119 sends nothing once the state is VOR_BACKGROUND.
    NavMsgSendStandby(p.standbyHz, p.monitor);
    gfxHideContext(p.main);   // the UI main process gives the next page its own name
    p.focus = p.recallShown = p.recentShown = p.pageActive = 0;
    p.userShown = p.saveShown = p.testLogShown = p.deleteShown = p.listFull = 0;
    vorAudioClose();
    if (!NavMsgIsVor(p.standbyHz)) p.monitor = 0;
    p.menuShown = 0;
    menuHide();
    vorDrawMain(0);
    self.state = VOR_BACKGROUND;
}

// Moves the frequency to the front without duplicates. With A, B, C, D at the head, adding C gives
// C, A, B, D; a new one shifts all entries and the last drops out. Values outside the band are
// ignored.
void vorRecentAdd(uint32_t hz)
{
    VorPage& p = g_page;
    if (hz < kVorLowestHz || hz > kVorHighestHz) return;
    const NavChannelCode code = NavMsgEncodeChannel(hz);
    int32_t at = kVorRecentCount - 1;   // not in the list: the last entry drops out
    for (int32_t i = 0; i < kVorRecentCount; ++i) {
        if (p.recent[i] == code) {
            at = i;
            break;
        }
    }
    // Already in front: nothing moves, and the settings are not written again.
    if (at == 0 && p.recent[0] == code) return;
    for (int32_t i = at; i > 0; --i) p.recent[i] = p.recent[i - 1];
    p.recent[0] = code;
    NavMsgSaveRecent(p.recent);
}

// Sends at once and leaves cdiPending set, so supervise repeats the code until the receiver
// confirms it.
void vorSendCdiCode(uint8_t code)
{
    g_page.cdiCode = code;
    g_page.cdiPending = 1;
    NavMsgSendV47(code);
}

// Brings the monitor, the VOR flags and back course into line after the active frequency was
// changed elsewhere; it sends no frequency itself.
void vorAfterActivate()
{
    VorPage& p = g_page;
    p.monitor = 0;
    recomputeIsVor();
    if (p.cdiCode == VOR_CDI_BACK) {
        p.backCourse = 0;
        vorSendCdiCode(VOR_CDI_NAV);
    }
}

void vorSendPageTitle(const char* text)
{
    uint8_t* r = g2s_alloc(sizeof(PageTitle));
    // Without memory the title is simply not sent and the old one stays.
    if (!r) return;
    std::snprintf(reinterpret_cast<char*>(r + offsetof(PageTitle, text)), kPageTitleSize, "%s", text);
    g2s_output(SIG_PAGE_TITLE, ownPid(), makePid(TASK_UI_MAI, 0), r);
}
