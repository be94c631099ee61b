// The COM page's main display and its frequencies (see com_page.h): the COM box, knob tuning, the
// exchange, tuning requests from other pages, the recent list's update, the external switch input,
// the focus (taking, leaving, closing a sub-page, hosting the information page) and the function
// keys. The com process thread only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bounded_text.h"
#include "cdts.h"
#include "com_page.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "msg.h"
#include "nav_msg.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Keeps the active and standby COM frequencies in the one page record, draws them in the COM box
// and tells the radio about changes. Knob keys, function keys, remote input and requests from
// other pages all change that record, and the box and key labels are then drawn from it. The pure
// rules at the top work out steps, wraps and the recent list without touching the record. The
// process state moves between background, focused and hosting; a sub-page is closed through a
// shared clearing routine before the focus is taken or another list opens.
constexpr uint32_t kFreqSentMs = 2000;
constexpr uint32_t kLeftMs = 2000;
constexpr uint8_t kBoxFrameColour = 77;
constexpr uint8_t kAlertColour = 31;
constexpr uint8_t kTextColour = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kHeadingColour = 39;
constexpr uint8_t kGreyColour = 47;
constexpr uint8_t kBackground = 3;
constexpr uint8_t kSymbolFont = 6;
constexpr uint8_t kLargeFont = 4;
constexpr uint8_t kSmallFont = 3;
constexpr int32_t kRadioStatusTransmit = 3;
constexpr int32_t kRadioStatusStuck = 4;
constexpr uint8_t kFlipGlyph = 0x7D;
// Differs from 0, 2 and 3, the values the remote input acts on, so a request stored as consumed
// cannot open the user list again when the focus is next taken.
constexpr uint8_t kRemoteConsumed = 4;

// The COM band and its wrap span, and the weather channels and theirs.
struct Band {
    int32_t low, high, span;
};
// Each span is the band's width plus one 25 kHz channel, so a step past the top lands on the
// bottom: 136.975 + 0.025 - 19 gives 118.000, and 162.550 + 0.025 - 0.175 gives 162.400.
constexpr Band kComBand{kComBandLow, kComBandHigh, 19000000};
constexpr Band kWeatherBand{kComWeatherLow, kComWeatherHigh, 175000};
constexpr int32_t kWeatherLargestStep = 125000;

void drawSymbol(DisplayContext* dc, int32_t x, int32_t y, uint8_t glyph, uint8_t colour)
{
    TextStyle style{kSymbolFont, colour, 0, 0, 0};
    gfxDrawChar(dc, x, y, glyph, style);
}

// One frequency line of the COM box: the "%03d." part in the large font, the "%03d" part in the
// small one.
void drawFrequency(DisplayContext* dc, int32_t y, int32_t hz, uint8_t colour, int32_t flags)
{
    char mhz[8] = {};
    char khz[8] = {};
    ComMsgSplitFreq(static_cast<uint32_t>(hz), mhz, sizeof mhz, khz, sizeof khz);
    TextStyle large{kLargeFont, colour, flags, 0, 0};
    gfxDrawText(dc, 15, y, mhz, large);
    TextStyle small{kSmallFont, colour, flags, 0, 0};
    gfxDrawText(dc, 59, y, khz, small);
}

void sendReturn(const G2Process& self, uint8_t page) { sendReturnFocus(self.pid, page); }

}  // namespace

// ---- pure rules ---------------------------------------------------------------------------------------------

int32_t comStepStandby(int32_t standbyHz, int32_t stepHz)
{
    Band band = kComBand;
    if (standbyHz >= kComWeatherLow && standbyHz <= kComWeatherHigh) {
        // Only steps beyond 125 kHz leave the weather channels, so the fast inner step of exactly
        // 125 kHz still moves among them. An outer step of 1 or 5 MHz is far wider than the 175
        // kHz span, and one wrap could not bring it back into the band.
        if (stepHz > kWeatherLargestStep || stepHz < -kWeatherLargestStep) return kComWeatherFallback;
        band = kWeatherBand;
    }
    // One wrap is enough because a step that gets here is smaller than the span of its band:
    // 136.500 + 5 MHz is 141.500, less 19 MHz gives 122.500. From 162.550 a step of 125 kHz gives
    // 162.675 and wraps to 162.500.
    int32_t next = standbyHz + stepHz;
    if (next > band.high) next -= band.span;
    else if (next < band.low) next += band.span;
    return next;
}

// The 0 for other keys doubles as the test for a knob key: comTunedStandby then leaves the standby
// as it is, and comTuneKnob reports the key.
int32_t comKnobStep(uint8_t key)
{
    switch (key) {
    case KEY_OUTER_RIGHT: return 1000000;
    case KEY_OUTER_LEFT: return -1000000;
    case KEY_OUTER_RIGHT_FAST: return 5000000;
    case KEY_OUTER_LEFT_FAST: return -5000000;
    case KEY_INNER_RIGHT: return 25000;
    case KEY_INNER_LEFT: return -25000;
    case KEY_INNER_RIGHT_FAST: return 125000;
    case KEY_INNER_LEFT_FAST: return -125000;
    default: return 0;
    }
}

int32_t comTunedStandby(int32_t standbyHz, uint8_t key)
{
    int32_t step = comKnobStep(key);
    if (step == 0) return standbyHz;
    // The inner knob changes only the kHz: 136.975 + 25 kHz gives 136.000.
    if (key >= KEY_INNER_LEFT) step = NavMsgWrapKhz(static_cast<uint32_t>(standbyHz), step);
    return comStepStandby(standbyHz, step);
}

bool comRecentAdd(uint16_t (&recent)[kComRecentCount], int32_t hz)
{
    if (hz < kComBandLow || hz > kComWeatherHigh) return false;
    const uint16_t code = ComMsgEncodeChannel(static_cast<uint32_t>(hz));
    // A frequency already in front leaves the list alone, and the false result spares comAddRecent
    // a needless save.
    if (recent[0] == code) return false;
    int32_t at = kComRecentCount - 1;   // absent: the last entry is lost
    // Entry 0 was compared above, so the search for an older copy of the channel starts at 1.
    for (int32_t i = 1; i < kComRecentCount; ++i) {
        if (recent[i] == code) {
            at = i;
            break;
        }
    }
    // Only the entries in front of the found place move back, so a channel is never listed twice:
    // choosing C in A B C D gives C A B D. The loop runs from the back so that no entry is
    // overwritten before it has been copied.
    for (int32_t i = at; i > 0; --i) recent[i] = recent[i - 1];
    recent[0] = code;
    return true;
}

// ---- function keys and titles -------------------------------------------------------------------------------

void comRadioKeys(const G2Process& self)
{
    // The highlights come from the record, so a routine that changes the squelch or monitor flag
    // has to call this afterwards for the labels to agree.
    const ComPage& p = comPage();
    const char flip[2] = {static_cast<char>(kFlipGlyph), '\0'};
    sendSoftkey(self.pid, 1, KEY_COM_SQ, p.squelch ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "SQ");
    sendSoftkey(self.pid, 2, KEY_COM_MON, p.monitor ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "MON");
    sendSoftkey(self.pid, 3, KEY_COM_RCL, SOFTKEY_NORMAL, "RCL");
    sendSoftkey(self.pid, 4, KEY_FLIP, SOFTKEY_NORMAL, flip);
}

void comListKeys(const G2Process& self)
{
    const char standby[2] = {static_cast<char>(0x89), '\0'};
    const char active[2] = {static_cast<char>(0x88), '\0'};
    // Slots 1 and 2 are blanked on purpose, because SQ and MON from comRadioKeys would otherwise
    // stay beside the two load keys.
    sendSoftkey(self.pid, 1, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(self.pid, 2, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(self.pid, 3, KEY_COM_LOAD_STANDBY, SOFTKEY_NORMAL, standby);
    sendSoftkey(self.pid, 4, KEY_COM_LOAD_ACTIVE, SOFTKEY_NORMAL, active);
}

void comBlankKeys(const G2Process& self)
{
    for (uint8_t slot = 1; slot <= 4; ++slot) sendSoftkey(self.pid, slot, KEY_NONE, SOFTKEY_BLANK, "");
}

void comSendPageTitle(const G2Process& self, const char* text)
{
    uint8_t* r = g2s_alloc(sizeof(PageTitle));
    // Without memory for the message the title is dropped silently; callers get no result and
    // carry on.
    if (!r) return;
    copyBoundedText(reinterpret_cast<char*>(r + offsetof(PageTitle, text)), kPageTitleSize, text);
    g2s_output(SIG_PAGE_TITLE, self.pid, makePid(TASK_UI_MAI, 0), r);
}

// ---- the COM box ------------------------------------------------------------------------------------------------

bool comRadioUsable()
{
    const ComPage& p = comPage();
    // The simulator counts as a usable radio even with none online. This test decides the box
    // colours, the radio keys, the exchange and whether a tuning request is taken.
    return p.radioOnline || p.simulatorMode;
}

void comDrawBox(bool adopt)
{
    // With adopt set, the radio's own frequencies replace those in the record before drawing.
    // Routines that have just changed a frequency pass false, or the older copy from the radio
    // would undo their change.
    ComPage& p = comPage();
    DisplayContext* dc = p.box;
    if (!dc || !dc->draw) return;   // no video memory (before the display starts)
    gfxDrawFrame(dc, p.focused, kBoxFrameColour);
    gfxDrawLine(dc, 4, 28, 96, 28, PenStyle{0, 1, kBackground, 0});
    // The three symbols share one place in the box, so transmitting hides the squelch state while
    // it lasts.
    if (p.radioStatus == kRadioStatusTransmit) drawSymbol(dc, 3, 5, 38, kHighlight);
    else if (p.squelch) drawSymbol(dc, 3, 4, 39, kHighlight);
    else drawSymbol(dc, 3, 2, 33, kGreyColour);
    if (p.monitor) drawSymbol(dc, 3, 30, 37, kHighlight);
    else drawSymbol(dc, 3, 30, 34, kGreyColour);
    if (adopt && p.radioOnline) {
        p.standbyHz = p.radio.standby;
        p.activeHz = p.radio.active;
    }
    // The alert colour is the starting value and stays for a radio that is unusable or has a stuck
    // microphone; only the normal case below replaces it.
    uint8_t activeColour = kAlertColour;
    if (comRadioUsable()) {
        if (p.radioStatus == kRadioStatusStuck && !p.simulatorMode) {
            // The box is redrawn often, so the flag makes the message go out once when the fault
            // starts and once when it ends. While the radio is unusable neither branch runs, and a
            // raised message stays as it is.
            if (!p.stuckMicRaised) {
                postPilotMessage(MSG_STUCK_MIC, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
                p.stuckMicRaised = 1;
            }
        } else {
            activeColour = kTextColour;
            if (p.stuckMicRaised) {
                p.stuckMicRaised = 0;
                postPilotMessage(MSG_STUCK_MIC, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
            }
        }
    }
    drawFrequency(dc, 3, p.activeHz, activeColour, 0);
    uint8_t standbyColour = kAlertColour;
    int32_t standbyFlags = 0;
    if (comRadioUsable()) {
        // The filled box marks the standby only while the page has the focus and no sub-page is
        // open; otherwise a usable radio gets the plain heading colour.
        if (p.focused && !p.subPageShown) {
            standbyColour = kTextColour;
            standbyFlags = kTextFilledBox;
        } else {
            standbyColour = kHeadingColour;
        }
    }
    drawFrequency(dc, 31, p.standbyHz, standbyColour, standbyFlags);
    // Swapped only after both frequency lines are drawn, so a half-drawn box does not come up.
    gfxSwapBuffers(dc);
}

void comHideArea()
{
    ComPage& p = comPage();
    if (p.area) gfxHideContext(p.area);
}

void comShowArea()
{
    ComPage& p = comPage();
    if (p.area) gfxShowContext(p.area);
}

// ---- frequencies ----------------------------------------------------------------------------------------------------

void comArmFreqSent(G2Process& self) { g2pArmTimer(self, TMR_COM_FREQ_SENT, kFreqSentMs); }

void comAddRecent(int32_t hz)
{
    ComPage& p = comPage();
    if (comRecentAdd(p.recent, hz)) ComMsgSaveRecent(p.recent);
}

void comTuneKnob(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    // Checked before anything else, so a key that is no knob key neither arms the timer nor
    // changes the standby.
    if (comKnobStep(key) == 0) {
        g2pReportUnexpectedAnswer(self.pid, key);
        return;
    }
    const bool inner = key >= KEY_INNER_LEFT;
    // The inner knob does not tune while the weather or recent list is open; the outer knob still
    // does.
    if (inner && (p.weatherShown || p.recentShown)) return;
    // The new standby is not sent to the radio here. Each knob step changes the record and the box
    // and arms the timer again.
    comArmFreqSent(self);
    p.standbyHz = comTunedStandby(p.standbyHz, key);
    comDrawBox(false);
}

void comLoadActive(G2Process& self, int32_t hz)
{
    ComPage& p = comPage();
    comArmFreqSent(self);
    p.monitor = 0;
    // The old active frequency has to be saved before it is overwritten: with 118.500 active and
    // 121.500 requested, the standby becomes 118.500 and the active 121.500. The monitor is
    // switched off first and its 0 goes out with the standby. Unlike comFlip, this routine does
    // not redraw the box.
    p.standbyHz = p.activeHz;
    ComMsgSendStandby(p.standbyHz, 0);
    p.activeHz = hz;
    ComMsgSendActive(p.activeHz);
    comAddRecent(p.activeHz);
}

void comFlip(G2Process& self)
{
    ComPage& p = comPage();
    if (!comRadioUsable()) return;
    // Without wxAllowed a weather channel may sit in the standby but not become active; the key is
    // then ignored before any state changes.
    if (!p.wxAllowed && p.standbyHz >= kComWeatherLow) return;
    comArmFreqSent(self);
    p.monitor = 0;
    std::swap(p.activeHz, p.standbyHz);
    ComMsgSendActive(p.activeHz);
    comAddRecent(p.activeHz);
    comDrawBox(false);
    // The exchange has switched the monitor off, so the MON highlight needs refreshing. With the
    // recall menu open the slots are not showing the radio's keys, and these labels must not
    // replace them.
    if (!p.recallMenu) comRadioKeys(self);
}

void comTuneRequest(G2Process& self, const uint8_t* record)
{
    ComPage& p = comPage();
    char text[kComTextSize];
    copyBoundedText(text, sizeof text, reinterpret_cast<const char*>(record + kSignalPayload), kComTextSize - 1);
    // The flag follows the fixed 42-byte text field, however short the text is. That offset need
    // not be aligned for an integer, so the value is read from bytes.
    const int32_t asActive = readLeS32(record + kSignalPayload + kComTextSize);
    if (!comRadioUsable()) return;
    // The text comes from another page: a text that is not a COM frequency tunes nothing.
    int32_t valid = 0;
    ComMsgIsValidFreq(text, &valid);
    if (!valid) return;
    const int32_t hz = ComMsgParseFreqText(text, sizeof text);
    // For instance 122.810 MHz leaves a remainder of 10 kHz and is dropped without an answer to
    // the sender.
    if (hz % kComStepHz != 0) return;   // off the 25 kHz channel grid
    if (asActive) {
        comLoadActive(self, hz);
    } else {
        comArmFreqSent(self);
        p.standbyHz = hz;
        p.syncFromRadio = 0;
        // The standby message also carries the monitor state, so the current one is passed along;
        // a request for the standby leaves the monitor as it was.
        ComMsgSendStandby(p.standbyHz, p.monitor);
    }
}

// ---- focus ------------------------------------------------------------------------------------------------------------

// The sub-page flags cleared and the main area hidden, as taking the focus and closing a sub-page
// both do.
static void clearSubPages(G2Process& self)
{
    ComPage& p = comPage();
    // Setting the focus here means comClose also ends with the page focused; it closes what is
    // open on the page, not the page itself.
    p.focused = 1;
    p.recallMenu = p.signalShown = p.recentShown = p.subPageShown = p.saveShown = p.userListShown = 0;
    p.deletePending = 0;
    // The levels page and the weather list are not in the flag assignment above; their own close
    // routines are called for them.
    comCloseAudio(self);
    comCloseWeather(self);
    comHideArea();
    p.menuShown = 0;
    menuHide();
}

void comLeave(G2Process& self)
{
    ComPage& p = comPage();
    // Sent first, so the radio gets the last standby tuned with the knob, which comTuneKnob itself
    // does not send. The monitor keeps its state when the page is left.
    ComMsgSendStandby(p.standbyHz, p.monitor);
    // While this timer runs, comTakeFocus does not take over the radio's frequencies, so a quick
    // return to the page does not replace the standby just sent with an older one.
    g2pArmTimer(self, TMR_COM_134, kLeftMs);
    comArmFreqSent(self);
    p.focused = p.subPageShown = p.recallMenu = p.openedByRemote = 0;
    comCloseAudio(self);
    comCloseWeather(self);
    p.signalShown = 0;
    comHideArea();
    p.menuShown = p.recallMenu = 0;
    menuHide();
    // Drawn after the focus flag is cleared, so the frame and the standby lose their highlight.
    // The process state is left to the caller.
    comDrawBox(false);
}

void comClose(G2Process& self, bool withTitle)
{
    ComPage& p = comPage();
    if (withTitle) comSendPageTitle(self, "");
    clearSubPages(self);
    comRadioKeys(self);
    p.syncFromRadio = 0;
    comDrawBox(false);
}

void comTakeFocus(G2Process& self)
{
    ComPage& p = comPage();
    g2pArmTimer(self, TMR_COM_138, 0);
    clearSubPages(self);
    comRadioKeys(self);
    // The result tells whether the radio is online, and its copy in the record is used only in
    // that case.
    p.radioOnline = GetCommonData(CDTS_COM_RADIO, CDTS_DEST_COM);
    if (p.radioOnline && !p.simulatorMode && !g2pTimer(self, TMR_COM_134)->armed) {
        p.standbyHz = p.radio.standby;
        p.activeHz = p.radio.active;
    }
    p.syncFromRadio = 0;
    // Passes false because the frequencies were taken over above under a stricter condition;
    // adopting them here would ignore the timer started on leaving.
    comDrawBox(false);
    // A remote request that arrived in the background could only ask for the focus; its user list
    // opens now. Marking it consumed first keeps the list from opening again at the next focus.
    if (p.remoteRequest == 2 || p.remoteRequest == 3) {
        p.remoteRequest = kRemoteConsumed;
        comOpenUserList(self);
    }
    self.state = COM_FOCUSED;
}

static void hostInfo(G2Process& self)
{
    ComPage& p = comPage();
    menuSave(&p.savedMenu);
    // Notes whether the main area has content to hide now and bring back later. The recall menu
    // counts by itself, the other screens only while the side menu is open.
    const bool mainArea = p.recallMenu || (p.menuShown && (p.signalShown || p.audioShown || p.weatherShown || p.saveShown));
    if (mainArea) comHideArea();
    p.restoreMainArea = mainArea ? 1 : 0;
    // The flag is saved and then cleared, so the box appears unfocused while the information page
    // has the focus.
    p.savedFocused = p.focused;
    p.focused = 0;
    comDrawBox(false);
    // Goes to the key task before the focus is handed over, so the request to save the function
    // keys precedes any labels the information page sends.
    g2s_create_output(SIG_SOFTKEY_SAVE, self.pid, makePid(TASK_KEY, 0));
    sendReturn(self, PAGE_INFO);
    self.state = COM_HOSTING;
}

static void leaveTo(G2Process& self, uint8_t page)
{
    comLeave(self);
    if (page != PAGE_NONE) sendReturn(self, page);
    self.state = COM_BACKGROUND;
}

// ---- keys of the focused page ----------------------------------------------------------------------------------------

static void focusedKeyAs(G2Process& self, uint8_t key)
{
    ComPage& p = comPage();
    // These three keys work without a usable radio, so the pilot can always leave the page with
    // them.
    switch (key) {
    case KEY_COM: leaveTo(self, PAGE_RETURN_UNDER_RADIO); return;
    case KEY_DIRECT: leaveTo(self, PAGE_DIRECT); return;
    case KEY_INFO: hostInfo(self); return;
    default: break;
    }
    if (comRadioUsable()) {
        switch (key) {
        case KEY_COM_SQ:
            p.squelch = !p.squelch;
            // With the monitor on, the radio has been sent 0 in place of the squelch setting, so a
            // change is only stored. Switching the monitor off sends the stored value.
            if (!p.monitor) ComMsgSendC03(p.squelch);
            comRadioKeys(self);
            comDrawBox(false);
            return;
        case KEY_COM_MON:   // the monitor state reaches the radio with the next standby sentence
            if (p.monitor) {
                p.monitor = 0;
                ComMsgSendC03(p.squelch);
            } else {
                p.monitor = 1;
                ComMsgSendC03(0);
            }
            comRadioKeys(self);
            comDrawBox(false);
            return;
        case KEY_COM_RCL: comOpenRecall(self); return;
        case KEY_FLIP: comFlip(self); return;
        default: break;
        }
    }
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    // A global key leaves the page without requesting another one, which is what PAGE_NONE means
    // to leaveTo.
    if (global) {
        leaveTo(self, PAGE_NONE);
        return;
    }
    // With an unusable radio the remaining keys do nothing and the page keeps the focus.
    if (!comRadioUsable()) return;
    // The UI main process still counts this page as focused: without the hand-back the pilot
    // would be left on the page's title with its function keys and CLR answering nothing.
    if (!comMenuKey(self, key)) leaveTo(self, PAGE_RETURN_UNDER_RADIO);
}

void comFocusedKey(G2Process& self, uint8_t key)
{
    comPage().openedByRemote = 0;   // a real key: a recall selection no longer hands the focus back
    focusedKeyAs(self, key);
}

void comRemoteInput(G2Process& self, uint8_t value)
{
    ComPage& p = comPage();
    if (self.state == COM_BACKGROUND) {
        // A request that comes before the system is ready is dropped rather than kept for later.
        if (!p.systemReady) {
            p.remoteRequest = kRemoteConsumed;
            return;
        }
        p.remoteRequest = value;
        if (value == 0) {
            g2s_create_output(SIG_COM_132, self.pid, self.pid);
        } else if (value == 2 || value == 3) {
            // The stored value stays 2 or 3 until comTakeFocus finds it and opens the user list.
            p.remotePending = 1;
            sendReturn(self, PAGE_COM);
            p.openedByRemote = 1;
        }
        return;
    }
    p.remoteRequest = value;
    if (value == 0) {
        // Calls the key routine directly instead of comFocusedKey, which would clear
        // openedByRemote as if the pilot had pressed a key. The same input loads the selected
        // entry in the recall menu and exchanges the frequencies elsewhere.
        focusedKeyAs(self, p.recallMenu ? KEY_COM_LOAD_ACTIVE : KEY_FLIP);
    } else if (value == 2 || value == 3) {
        if (p.userListShown) {
            p.remoteRequest = kRemoteConsumed;
            // Set before the key is handled, so that it applies to this very step; 2 moves like
            // the outer knob to the left and 3 to the right.
            p.wrapStep = 1;
            focusedKeyAs(self, value == 2 ? KEY_OUTER_LEFT : KEY_OUTER_RIGHT);
        } else {
            // As on taking the focus: whatever the main area shows closes before the user list
            // comes up (the levels page would keep taking the knobs under the list).
            p.remoteRequest = kRemoteConsumed;
            clearSubPages(self);
            comOpenUserList(self);
        }
    }
}
