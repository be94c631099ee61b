// The message process on the process-loop template (see p_msg.h). State: the page variables
// below and the blink timer's handle, the process's own; the message records (msg_lists.h), which
// it changes only while it holds "MSGREC" around the handling of a signal.
#include "p_msg.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstdio>
#include <iterator>

#include "altimeter.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "ctx_ids.h"
#include "fp_navif.h"
#include "g2_ops.h"
#include "gfx.h"
#include "gps.h"
#include "key_codes.h"
#include "menu.h"
#include "msg_lists.h"
#include "msgdraw.h"
#include "navrecords.h"
#include "numutil.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

constexpr uint32_t kBlinkMs = 250;
constexpr int16_t kDiscreteAnnunciator = 6;   // the message annunciator's discrete output line
constexpr uint8_t kToneRequest[2] = {0, 4};  // the audio driver's alert tone
constexpr uint8_t kNoneSent = 255;            // no annunciator state sent yet

constexpr double kHalfHundredth = 0.005;   // rounds the altimeter setting to hundredths of inHg

// Drawing values.
constexpr uint8_t kWindowBackground = 3;
constexpr uint8_t kPopupBackground = 19;
constexpr uint8_t kWindowColour = 11;
constexpr uint8_t kPopupColour = 31;
constexpr uint8_t kValueColour = 7;
constexpr uint8_t kAnnunciatorColour = 7;
// The window's texts: the table's longest fixed line ("Database not Current") is 198 pixels wide
// in the large font (8) and would run over the 180-pixel window; in the medium font (2) it is 184,
// and narrowed (msgdraw.h) 166, so every fixed line fits inside the frame and only a sender's
// arguments can reach the cut.
constexpr uint8_t kFont = 2;
constexpr uint8_t kAnnunciatorFont = 8;
constexpr uint8_t kValueFont = 8;
constexpr int32_t kFrameWidth = 178, kFrameHeight = 173;
constexpr uint8_t kPreviousMark = 131, kNextMark = 130;
constexpr int32_t kPreviousMarkX = 5, kNextMarkX = 157, kMarkY = 140;
constexpr int32_t kEmptyListY = 5;
constexpr int32_t kPopupExitY = 153;
constexpr int32_t kBoxLabelX = 15, kBoxValueX = 110, kBoxValueY = 35, kBoxCrsrY = 75, kBoxEnterY = 95;

const int32_t kMsgTimers[] = {TMR_MSG_BLINK};
TimerHandle g_timers[std::size(kMsgTimers)];

struct Page {
    int32_t gpsPhase = 0;
    int32_t newList = 1;
    uint8_t shown = 0;
    int32_t messageShown = 0;
    int32_t bannerNumber = -1;
    uint8_t popupNumber = 0;
    uint8_t popupOrigin = MSG_FROM_HIDDEN;
    int32_t altimeter = kAltimeterStandardHundredths;
    int32_t editing = 0;
    int32_t radioPage = 0;
    int32_t blinkPhase = 0;
    int32_t annunciatorShown = 0;
    uint8_t lastSent = kNoneSent;
    int32_t discrete = -1;
    int32_t discreteStatus = 0;
    bool tokenTaken = false;   // the signal being handled was the own token
    SysModeData sysMode{};
    GpsData gps{};
    AltitudeData altitude{};
    DisplayContext* window = nullptr;
    DisplayContext* popup = nullptr;
    DisplayContext* annunciator = nullptr;
};
Page g_page;

MessageRecords& records() { return msgRecords(); }
// Every number reaching here was checked against the table (msgStore refuses the others).
MessageSlot& slot(uint8_t number)
{
    assert(number < kMessageCount && "a message number checked on arrival");
    return records().slot[number < kMessageCount ? number : 0];
}

bool hectopascals() { return g_page.sysMode.pressure_units == 1; }

TextStyle windowStyle(int32_t flags = kTextCentreOnX) { return TextStyle{kFont, kWindowColour, flags, 0, 0}; }

// ---- signals sent ----------------------------------------------------------------------------------

void sendWord(const G2Process& self, int32_t signal, int32_t task, int32_t value)
{
    g2sOutputWord(signal, self.pid, makePid(task, 0), value);
}

// The alert tone, unless the pilot has switched the message tone off.
void soundTone(const G2Process& self)
{
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_MSG);
    if (g_page.sysMode.msg_tone != 0) return;
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof kToneRequest);
    if (!r) return;   // g2s_alloc has reported it
    std::memcpy(r + kSignalPayload, kToneRequest, sizeof kToneRequest);
    g2s_output(SIG_TONE_REQUEST, self.pid, makePid(TASK_AUDIO, 0), r);
}

void setSoftkeys(const G2Process& self)
{
    const bool fresh = g_page.newList != 0;
    sendSoftkey(self.pid, 1, KEY_MSG_NEW, fresh ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "NEW");
    sendSoftkey(self.pid, 2, KEY_MSG_OLD, fresh ? SOFTKEY_NORMAL : SOFTKEY_HIGHLIGHTED, "OLD");
    sendSoftkey(self.pid, 3, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(self.pid, 4, KEY_NONE, SOFTKEY_BLANK, "");
}

void writeDiscrete(int16_t value)
{
    g_page.discreteStatus = cioWriteDiscreteOn(g_page.discrete, DiscreteCommand{kDiscreteAnnunciator, value});
}

// ---- drawing ----------------------------------------------------------------------------------------

// The window and the pop-up: cleared to their background inside a frame in their text colour.
void clearFramed(DisplayContext* dc, uint8_t background, uint8_t colour)
{
    gfxClearContext(dc, background);
    gfxDrawRect(dc, 0, 0, kFrameWidth, kFrameHeight, PenStyle{0, 2, colour, 0});
}

void clearWindow() { clearFramed(g_page.window, kWindowBackground, kWindowColour); }

void drawMarks(bool previous, bool next)
{
    TextStyle mark = windowStyle(0);
    if (previous) gfxDrawCharBoxed(g_page.window, kPreviousMarkX, kMarkY, kPreviousMark, mark);
    if (next) gfxDrawCharBoxed(g_page.window, kNextMarkX, kMarkY, kNextMark, mark);
}

bool previousExists() { return msgPrevious(records(), g_page.newList != 0, g_page.shown) >= 0; }
bool nextExists() { return msgNext(records(), g_page.newList != 0, g_page.shown) >= 0; }

// Shows message n in the window: it is read from now on; a raise-once message leaves both lists.
void showMessage(uint8_t n)
{
    MessageSlot& s = slot(n);
    clearWindow();
    if (s.state != SLOT_EXPIRED) s.read = 1;
    TextStyle style = windowStyle();
    MsgDraw(g_page.window, style, n, s.lines[0], s.lines[1], s.lines[2]);
    drawMarks(previousExists(), nextExists());
    if (s.state == SLOT_RAISED_ONCE) {
        s.state = SLOT_EXPIRED;
        s.read = 0;
    }
    msgCountAnnunciator(records());
    gfxSwapBuffers(g_page.window);
}

void loadAltimeter()
{
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_MSG);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_MSG);
    g_page.altimeter = msgAltimeterValue(g_page.altitude.altimeterSetting, hectopascals());
}

void drawBox()
{
    Page& p = g_page;
    DisplayContext* dc = p.window;
    clearWindow();
    slot(MSG_BARO_CORRECTION).read = 1;
    TextStyle centred = windowStyle();
    MsgDrawLine(dc, kMsgTextCentreX, kMsgFirstLineY, p.editing ? "Local Altimeter" : "Enter Local Altimeter", centred);
    if (!p.editing) MsgDrawLine(dc, kMsgTextCentreX, kBoxCrsrY, "CRSR to Change", centred);
    MsgDrawLine(dc, kMsgTextCentreX, kBoxEnterY, "ENTER to Accept", centred);
    TextStyle left = windowStyle(0);
    // The value in the large font, whose decimal point stays clear (it fits: at most 44 pixels).
    TextStyle value{kValueFont, kWindowColour, 0, 0, 0};
    if (p.editing) {
        gfxDrawText(dc, kBoxLabelX, kBoxValueY, "Change to:", left);
        value.colour = kValueColour;
        value.flags = kTextFilledBox;
    } else {
        drawMarks(previousExists(), nextExists());
        gfxDrawText(dc, kBoxLabelX, kBoxValueY, "Current:", left);
    }
    char text[16];
    if (hectopascals()) std::snprintf(text, sizeof text, "%d", static_cast<int>(p.altimeter));
    else std::snprintf(text, sizeof text, "%05.2f", p.altimeter / 100.0);
    gfxDrawText(dc, kBoxValueX, kBoxValueY, text, value);
    msgCountAnnunciator(records());
    gfxSwapBuffers(dc);
}

bool boxShown() { return g_page.messageShown && g_page.shown == MSG_BARO_CORRECTION; }

// Shows the selected message (the box for 56); returns true when that drew the box.
bool showSelection(uint8_t n)
{
    g_page.shown = n;
    g_page.messageShown = 1;
    if (n == MSG_BARO_CORRECTION) {
        loadAltimeter();
        drawBox();
        return true;
    }
    showMessage(n);
    return false;
}

// Shows the selected list from its first message; returns true when that drew the box.
bool showList()
{
    MessageRecords& r = records();
    const bool fresh = g_page.newList != 0;
    if ((fresh ? r.newCount : r.oldCount) == 0) {
        clearWindow();
        TextStyle style = windowStyle();
        MsgDrawLine(g_page.window, kMsgTextCentreX, kEmptyListY, fresh ? "No New Messages" : "No Old Messages", style);
        g_page.messageShown = 0;
        gfxSwapBuffers(g_page.window);
        return false;
    }
    const int32_t first = msgFirst(r, fresh);
    return showSelection(static_cast<uint8_t>(first >= 0 ? first : g_page.shown));
}

void openPage(const G2Process& self)
{
    menuHide();
    gfxShowContext(g_page.window);
    gfxClearContext(g_page.window, kWindowBackground);
    g_page.newList = 1;
    setSoftkeys(self);
    msgCountAnnunciator(records());
}

void hidePage()
{
    gfxHideContext(g_page.window);
    g_page.editing = 0;
}

// ---- storing a post ------------------------------------------------------------------------------

// Stores the post; returns true when the window is to be drawn again (not for a refused post, nor
// for a raised pop-up message still unread: its pop-up comes next).
bool storePost(const G2Process& self, const uint8_t* record)
{
    Page& p = g_page;
    const uint8_t number = record[offsetof(MessagePost, number)];
    const uint8_t alert = record[offsetof(MessagePost, alert)];
    const uint8_t action = record[offsetof(MessagePost, action)];
    const char* lines[3];
    for (size_t i = 0; i < 3; ++i)
        lines[i] = reinterpret_cast<const char*>(record + offsetof(MessagePost, line) + i * kMessageLineSize);
    const MessageStoreResult r = msgStore(records(), number, alert, action, lines, p.gpsPhase, p.bannerNumber);
    if (r.refused) {
        if (number >= kMessageCount) {
            char text[24];
            MsgInvalidText(number, text, sizeof text);
            G2_REPORT(REPORT_WARNING, "F000", "%s", text);
        } else {
            g2pReportUnexpectedAnswer(self.pid, action);
        }
        return false;
    }
    if (r.unexpectedAlert) g2pReportUnexpectedAnswer(self.pid, r.alert);
    const MessageSlot& s = slot(number);
    if (r.banner) MsgSendBanner(number, s.lines[0], s.lines[1], s.lines[2]);
    if (r.tone) soundTone(self);
    if (r.bannerClear) g2s_create_output(SIG_MSG_BANNER_CLEAR, self.pid, makePid(TASK_KEY, 0));
    if (r.popup) g2sOutputByte(SIG_MSG_POPUP, self.pid, self.pid, number);
    return !(action != MSG_ACTION_CLEAR && r.alert == MSG_ALERT_POPUP && s.read == 0);
}

// ---- the pop-up ----------------------------------------------------------------------------------

// Where the closing of a pop-up opened in `state` goes back to.
uint8_t popupOriginOf(int32_t state)
{
    switch (state) {
    case MSG_BOX_WAIT:
    case MSG_BOX: return MSG_FROM_BOX;
    case MSG_WINDOW_WAIT:
    case MSG_WINDOW: return MSG_FROM_WINDOW;
    default: return MSG_FROM_HIDDEN;
    }
}

void openPopup(G2Process& self, const uint8_t* record)
{
    Page& p = g_page;
    const uint8_t n = record[kSignalPayload];
    if (n >= kMessageCount) {
        g2pReportUnexpectedAnswer(self.pid, n);
        return;
    }
    p.popupNumber = n;
    p.popupOrigin = popupOriginOf(self.state);
    soundTone(self);
    sendWord(self, SIG_MSG_TO_UIMAI_46, TASK_UI_MAI, 1);
    sendWord(self, SIG_MSG_TO_KEY_43, TASK_KEY, 0);
    DisplayContext* dc = p.popup;
    gfxShowContext(dc);
    clearFramed(dc, kPopupBackground, kPopupColour);
    msgCountAnnunciator(records());
    const MessageSlot& s = slot(n);
    TextStyle style{kFont, kPopupColour, kTextCentreOnX, 0, 0};
    MsgDraw(dc, style, n, s.lines[0], s.lines[1], s.lines[2]);
    MsgDrawLine(dc, kMsgTextCentreX, kPopupExitY, "CLR to exit", style);
    gfxSwapBuffers(dc);
    self.state = MSG_POPUP_OPEN;
}

void closePopup(G2Process& self)
{
    Page& p = g_page;
    sendWord(self, SIG_MSG_TO_KEY_43, TASK_KEY, 1);
    sendWord(self, SIG_MSG_TO_UIMAI_46, TASK_UI_MAI, 0);
    MessageSlot& s = slot(p.popupNumber);
    s.read = 1;
    s.popupPending = 0;
    if (s.state == SLOT_RAISED_ONCE) {
        s.state = SLOT_FREE;
        s.read = 0;
    }
    msgCountAnnunciator(records());
    gfxHideContext(p.popup);
    switch (p.popupOrigin) {
    case MSG_FROM_WINDOW:
        if (p.messageShown) self.state = showSelection(p.shown) ? MSG_BOX_WAIT : MSG_WINDOW_WAIT;
        else self.state = showList() ? MSG_BOX_WAIT : MSG_WINDOW_WAIT;
        break;
    case MSG_FROM_BOX:
        drawBox();
        self.state = MSG_BOX_WAIT;
        break;
    default:
        gfxHideContext(p.window);
        self.state = MSG_HIDDEN_WAIT;
        break;
    }
}

// ---- the annunciator -----------------------------------------------------------------------------

void blinkTick(G2Process& self)
{
    Page& p = g_page;
    g2pArmTimer(self, TMR_MSG_BLINK, kBlinkMs);
    const uint8_t state = records().annunciator;
    if (state != p.lastSent) {
        p.lastSent = state;
        g2sOutputByte(SIG_MSG_ANNUNCIATOR, self.pid, makePid(TASK_GAMAEF, 0), state);
    }
    switch (state) {
    case ANNUNC_NONE: p.annunciatorShown = 0; break;
    case ANNUNC_OLD: p.annunciatorShown = 1; break;
    case ANNUNC_NEW:
        p.blinkPhase = !p.blinkPhase;
        p.annunciatorShown = p.blinkPhase;
        break;
    default: g2pReportUnexpectedAnswer(self.pid, state); return;
    }
    if (p.annunciatorShown) gfxShowContext(p.annunciator);
    else gfxHideContext(p.annunciator);
    writeDiscrete(static_cast<int16_t>(state));
}

// ---- the altimeter box -----------------------------------------------------------------------------

void acceptAltimeter(G2Process& self)
{
    Page& p = g_page;
    uint8_t* r = g2s_alloc(kSignalPayload + 4);
    if (r) {
        writeLeFloat(r + kSignalPayload, msgAltimeterInHg(p.altimeter, hectopascals()));
        g2s_output(SIG_LOCAL_ALTIMETER, self.pid, makePid(TASK_SYS, 0), r);
    }
    ResetBaroReminder();
    MessageSlot& s = slot(MSG_BARO_CORRECTION);
    s.state = SLOT_FREE;
    s.read = 0;
    p.editing = 0;
    msgCountAnnunciator(records());
    showList();
    self.state = MSG_WINDOW_WAIT;
}

// ---- keys ----------------------------------------------------------------------------------------------

bool isInnerKnob(uint8_t key) { return key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST; }
bool isInnerLeft(uint8_t key) { return key == KEY_INNER_LEFT || key == KEY_INNER_LEFT_FAST; }
bool isOuterKnob(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST; }
bool isRadioPageKey(uint8_t key) { return key == KEY_COM || key == KEY_VOR || key == KEY_XPDR; }
bool isPageKey(uint8_t key)
{
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    return global != 0;
}

// The selection after an inner-knob key (the shown message when the end of the list is reached).
uint8_t stepSelection(uint8_t key)
{
    const bool fresh = g_page.newList != 0;
    const int32_t n = isInnerLeft(key) ? msgPrevious(records(), fresh, g_page.shown) : msgNext(records(), fresh, g_page.shown);
    return n >= 0 ? static_cast<uint8_t>(n) : g_page.shown;
}

int16_t selectedCount() { return g_page.newList ? records().newCount : records().oldCount; }

void selectList(const G2Process& self, int32_t newList)
{
    g_page.newList = newList;
    setSoftkeys(self);
}

// KEY_PAGE_MSG while the window or the box is shown; returns true when the box is shown.
bool pageKeyAgain(const G2Process& self)
{
    Page& p = g_page;
    bool box = boxShown();
    if (p.radioPage) {
        setSoftkeys(self);
    } else {
        openPage(self);
        p.editing = 0;
        box = showList();
    }
    p.radioPage = 0;
    return box;
}

void windowKey(G2Process& self, uint8_t key)
{
    Page& p = g_page;
    if (key == KEY_PAGE_MSG) {
        self.state = pageKeyAgain(self) ? MSG_BOX_WAIT : MSG_WINDOW_WAIT;
    } else if (key == KEY_DIRECT || key == KEY_INFO) {
        hidePage();
        if (key == KEY_DIRECT) sendReturnFocus(self.pid, PAGE_DIRECT);
        self.state = MSG_HIDDEN_WAIT;
    } else if (isInnerKnob(key)) {
        if (selectedCount() == 0) return;
        if (showSelection(stepSelection(key))) self.state = MSG_BOX_WAIT;
    } else if (isOuterKnob(key)) {
        selectList(self, !p.newList);
        if (showList()) self.state = MSG_BOX_WAIT;
    } else if (key == KEY_MSG_NEW || key == KEY_MSG_OLD) {
        selectList(self, key == KEY_MSG_NEW);
        self.state = showList() ? MSG_BOX_WAIT : MSG_WINDOW_WAIT;
    } else if (isRadioPageKey(key)) {
        p.radioPage = 1;
    } else if (isPageKey(key)) {
        hidePage();
        self.state = MSG_HIDDEN_WAIT;
    }
}

void boxKey(G2Process& self, uint8_t key)
{
    Page& p = g_page;
    if (key == KEY_INFO || key == KEY_DIRECT) {
        hidePage();
        sendReturnFocus(self.pid, key == KEY_INFO ? PAGE_INFO : PAGE_DIRECT);
        self.state = MSG_HIDDEN_WAIT;
    } else if (key == KEY_PAGE_MSG) {
        if (!pageKeyAgain(self)) self.state = MSG_WINDOW_WAIT;
    } else if (isInnerKnob(key)) {
        if (p.editing) {
            p.altimeter = msgStepAltimeter(p.altimeter, key, hectopascals());
            drawBox();
            return;
        }
        const uint8_t n = stepSelection(key);
        if (n == MSG_BARO_CORRECTION || selectedCount() == 0) return;
        p.editing = 0;
        showSelection(n);
        self.state = MSG_WINDOW_WAIT;
    } else if (isOuterKnob(key)) {
        if (p.editing) return;
        selectList(self, !p.newList);
        if (!showList()) {
            p.editing = 0;
            self.state = MSG_WINDOW_WAIT;
        }
    } else if (key == KEY_MSG_NEW || key == KEY_MSG_OLD) {
        p.editing = 0;
        selectList(self, key == KEY_MSG_NEW);
        if (!showList()) self.state = MSG_WINDOW_WAIT;
    } else if (key == KEY_ENTER) {
        acceptAltimeter(self);
    } else if (key == KEY_CRSR) {
        p.editing = 1;
        drawBox();
    } else if (isRadioPageKey(key)) {
        p.radioPage = 1;
    } else if (isPageKey(key)) {
        hidePage();
        self.state = MSG_HIDDEN_WAIT;
    }
}

void hiddenKey(G2Process& self, uint8_t key)
{
    Page& p = g_page;
    if (key == KEY_PAGE_MSG) {
        openPage(self);
        self.state = showList() ? MSG_BOX_WAIT : MSG_WINDOW_WAIT;
    } else if (key == KEY_CLR && p.bannerNumber >= 0 && p.bannerNumber < kMessageCount) {
        // The pilot cleared the banner: a message that is no banner message is taken down with it.
        MessageSlot& s = slot(static_cast<uint8_t>(p.bannerNumber));
        if (s.alert != MSG_ALERT_BANNER) s.state = SLOT_FREE;
        msgCountAnnunciator(records());
    }
}

// ---- states ------------------------------------------------------------------------------------

void start(G2Process& self)
{
    Page& p = g_page;
    p.window = gfxGetContext(CTX_MSG);
    p.popup = gfxGetContext(CTX_MSG2);
    p.annunciator = gfxGetContext(CTX_MSGANNUNC);
    int32_t error = 0;
    p.discrete = cioOpen("DISCRETE", nullptr, &error);
    writeDiscrete(0);
    G2_CHECK(p.discrete < 0, REPORT_WARNING, "F000", "Discrete Open Fail: %d", static_cast<int>(error));
    p.lastSent = kNoneSent;
    p.gpsPhase = 0;
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_MSG, &p.sysMode);
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_MSG, &p.gps);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_MSG, &p.altitude);
    for (MessageSlot& s : records().slot) s = MessageSlot{};
    msgCountAnnunciator(records());
    if (p.annunciator && p.annunciator->draw) {
        TextStyle style{kAnnunciatorFont, kAnnunciatorColour, kTextFilledBox, 0, 0};
        gfxDrawText(p.annunciator, 1, 1, "M", style);
        gfxSwapBuffers(p.annunciator);
    }
    p.editing = 0;
    g2pArmTimer(self, TMR_MSG_BLINK, 0);
    self.state = MSG_STARTING;
}

// The signals every state takes before its own handling; true when the signal was one of them.
bool everyState(G2Process& self, const uint8_t* record, int32_t signal)
{
    Page& p = g_page;
    switch (signal) {
    case SIG_GPS_MODE:
        p.gpsPhase = readLeS32(record + kSignalPayload);
        return true;
    case SIG_KEY_TO_MSG_61:
        // The key process drew the banner: the pilot has seen that message.
        if (p.bannerNumber >= 0 && p.bannerNumber < kMessageCount) slot(static_cast<uint8_t>(p.bannerNumber)).read = 1;
        msgCountAnnunciator(records());
        return true;
    case TMR_MSG_BLINK:
        blinkTick(self);
        return true;
    default:
        return false;
    }
}

// The waiting states 1, 3 and 5: the own token ends the wait; a pop-up opens; the rest is saved.
G2Outcome waiting(G2Process& self, const uint8_t* record, int32_t signal, MsgState next)
{
    if (signal == SIG_SELF_SYNC) {
        if (!g2pIsOwnSyncToken(self, record)) return G2_DISCARDED;
        g_page.tokenTaken = true;
        self.state = next;
        return G2_CONSUMED;
    }
    if (signal == SIG_MSG_POPUP) {
        openPopup(self, record);
        return G2_CONSUMED;
    }
    return G2_SAVED;
}

G2Outcome transition(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == MSG_CREATED) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    }
    if (everyState(self, record, signal)) return G2_CONSUMED;
    const uint8_t key = signal == SIG_KEY ? record[kSignalPayload] : 0;
    switch (self.state) {
    case MSG_STARTING:
        if (signal == SIG_SYSTEM_READY) {
            self.state = MSG_HIDDEN_WAIT;
        } else if (signal == SIG_POST_MESSAGE) {
            storePost(self, record);
        } else {
            return signal == SIG_MSG_POPUP ? G2_SAVED : G2_DISCARDED;
        }
        return G2_CONSUMED;
    case MSG_HIDDEN_WAIT: return waiting(self, record, signal, MSG_HIDDEN);
    case MSG_WINDOW_WAIT: return waiting(self, record, signal, MSG_WINDOW);
    case MSG_BOX_WAIT: return waiting(self, record, signal, MSG_BOX);
    case MSG_HIDDEN:
    case MSG_WINDOW:
    case MSG_BOX:
        if (signal == SIG_MSG_POPUP) {
            openPopup(self, record);
        } else if (signal == SIG_POST_MESSAGE) {
            const bool redraw = storePost(self, record);
            if (redraw && self.state == MSG_WINDOW) {
                const bool box = g_page.messageShown ? showSelection(g_page.shown) : showList();
                if (box) self.state = MSG_BOX_WAIT;
            } else if (redraw && self.state == MSG_BOX) {
                drawBox();
            }
        } else if (signal == SIG_KEY) {
            if (self.state == MSG_HIDDEN) hiddenKey(self, key);
            else if (self.state == MSG_WINDOW) windowKey(self, key);
            else boxKey(self, key);
        } else {
            return G2_DISCARDED;
        }
        return G2_CONSUMED;
    case MSG_POPUP_OPEN:
        if (signal == SIG_POST_MESSAGE) storePost(self, record);
        else if (signal == SIG_KEY && key == KEY_CLR) closePopup(self);
        else if (signal == SIG_MSG_POPUP) return G2_SAVED;
        else if (signal != SIG_KEY) return G2_DISCARDED;
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    // The records stay locked for the whole transition; what the page takes inside (the side menu,
    // a context's buffers, shared data, the device layer) ranks after "MSGREC".
    if (!msgLockRecords()) return G2_DISCARDED;   // a power-off stop ended the wait
    g_page.tokenTaken = false;
    const G2Outcome outcome = transition(self, record, signal);
    msgUnlockRecords();
    // Every handled signal that leaves the page waiting (states 1, 3 and 5) sends a new token,
    // behind which whatever arrived during a change of page waits. In states 2, 4 and 6 a token
    // would only be dropped (there, or as stale once a later signal sent a newer one), so none is
    // sent: the blink tick of a resting page would send one every 250 ms.
    const bool waits = self.state == MSG_BOX_WAIT || self.state == MSG_HIDDEN_WAIT || self.state == MSG_WINDOW_WAIT;
    if (outcome == G2_CONSUMED && !g_page.tokenTaken && waits) g2pSelfSync(self);
    return outcome;
}

void resetVariables(G2Process&)
{
    msgCreateRecordsLock();
    g_page = Page{};
    if (msgLockRecords()) {
        records() = MessageRecords{};
        msgUnlockRecords();
    }
}

const G2ProcessDef kMsgDef{TASK_MSG, MSG_CREATED, kMsgTimers, std::size(kMsgTimers), dispatch, resetVariables};

}  // namespace

G2Process msgProc{&kMsgDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(msg, msgProc)

MsgView msgView()
{
    const Page& p = g_page;
    return {msgProc.state, p.newList,       p.shown,       p.messageShown,     p.bannerNumber,
            p.popupNumber, p.popupOrigin,   p.altimeter,   p.editing,          p.radioPage,
            p.gpsPhase,    p.annunciatorShown, p.lastSent, p.discreteStatus};
}

int32_t msgAltimeterValue(float inHg, bool hpa)
{
    const double v = static_cast<double>(inHg) + kHalfHundredth;
    if (hpa) return std::clamp(TruncToInt32(v * kHpaPerInHg), kAltimeterLowestHpa, kAltimeterHighestHpa);
    return std::clamp(TruncToInt32(v * 100.0), kAltimeterLowestHundredths, kAltimeterHighestHundredths);
}

int32_t msgStepAltimeter(int32_t value, uint8_t key, bool hpa)
{
    const int32_t step = key == KEY_INNER_LEFT_FAST || key == KEY_INNER_RIGHT_FAST ? 5 : 1;
    const int32_t lowest = hpa ? kAltimeterLowestHpa : kAltimeterLowestHundredths;
    const int32_t highest = hpa ? kAltimeterHighestHpa : kAltimeterHighestHundredths;
    return std::clamp(isInnerLeft(key) ? value - step : value + step, lowest, highest);
}

float msgAltimeterInHg(int32_t value, bool hpa)
{
    return static_cast<float>(hpa ? altimeterInHgOfHpa(value) : value / 100.0);
}
