// The UI main process on the process-loop template (see p_ui_mai.h). State: the instance record,
// its two timer handles and the variables below, touched by its own loop only.
#include "p_ui_mai.h"

#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "g2_ops.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_key.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui.h"
#include "watchdog.h"

namespace {

enum UimaiState : int32_t {
    UIMAI_NORMAL = 1,
    UIMAI_WAIT_ANSWER = 2,   // up to 500 ms for the focused page to give the focus
    UIMAI_START = 3,
};

constexpr uint32_t kAnswerWaitMs = 500;
constexpr uint32_t kWatchdogKickMs = 1000;
constexpr int32_t kWatchdogPeriodMs = 4000;
constexpr int32_t kWatchdogLimitMs = 5000;
constexpr uint8_t kPageSlots = 19;

const int32_t kUimaiTimers[] = {TMR_UIMAI_FOCUS, TMR_UIMAI_WATCHDOG};
constexpr uint16_t kUimaiTimerCount = std::size(kUimaiTimers);
TimerHandle g_timers[kUimaiTimerCount];

// The pages 0-15: page key, task and page-name text (nullptr: nothing drawn without a title).
struct PageInfo {
    uint8_t key;
    int32_t task;
    const char* name;
};
constexpr PageInfo kPages[16] = {
    {KEY_PAGE_MSG, TASK_MSG, nullptr},       {KEY_PAGE_PROC, TASK_PROC, "PROC"},
    {KEY_PAGE_FPL, TASK_PLAN, "FPL"},        {KEY_PAGE_PAN, TASK_PAN, nullptr},
    {KEY_PAGE_TMR, TASK_TIMERS, "TMR"},      {KEY_PAGE_USER, TASK_USERWP, "USER"},
    {KEY_PAGE_SYS, TASK_SYS, "SYS"},         {KEY_PAGE_PTK, TASK_PARTRK, nullptr},
    {KEY_PAGE_CHK, TASK_CHKLST, "CHK"},      {KEY_COM, TASK_COM, "  COM"},
    {KEY_VOR, TASK_VOR, "  VOR"},            {KEY_XPDR, TASK_XPDR, "  XPDR"},
    {KEY_DIRECT, TASK_DIRECT, nullptr},      {KEY_NRST, TASK_NRST, "NRST"},
    {KEY_INFO, TASK_INFO, "INFO"},           {KEY_MAP, TASK_NAVMAP, nullptr},
};

// The keys that select their page wherever the focus is.
constexpr uint8_t kPageKeys[] = {KEY_MAP,       KEY_PAGE_MSG,  KEY_PAGE_PROC, KEY_PAGE_FPL, KEY_PAGE_PAN,
                                 KEY_PAGE_TMR,  KEY_PAGE_USER, KEY_PAGE_SYS,  KEY_PAGE_PTK, KEY_PAGE_CHK,
                                 KEY_NRST,      KEY_COM,       KEY_VOR,       KEY_XPDR};
constexpr uint8_t kRadioKeys[] = {KEY_RADIO_SLASH, KEY_RADIO_MINUS, KEY_RADIO_PLUS, KEY_RADIO_STAR};
// Pages that draw in the common area: each learns of a page change it took no part in.
constexpr uint8_t kCommonAreaPages[] = {PAGE_PROC, PAGE_FPL, PAGE_NRST, PAGE_MSG, PAGE_MAP,
                                        PAGE_DIRECT, PAGE_PAN, PAGE_COM, PAGE_VOR, PAGE_XPDR};
// Signals kept while waiting for a page's answer (7-10 belong to the pages' own traffic).
constexpr int32_t kSavedWhileWaiting[] = {7, 8, 9, 10, SIG_SYSTEM_READY, SIG_KEY, SIG_MSG_BANNER_CLEAR,
                                          SIG_PAGE_DISABLE, SIG_MSG_TO_UIMAI_46, SIG_PAGE_LOCK, SIG_PAGE_TITLE};

// Page-name box.
constexpr int32_t kNameFont = 8;
constexpr uint8_t kNameColour = 11;
constexpr uint8_t kNameBackground = 3;
constexpr int32_t kNameRight = 60;
constexpr int32_t kNameHeight = 19;
constexpr int32_t kNameSmallFont = 2;   // a name too wide for the box even narrowed
constexpr uint8_t kDirectArrowGlyph = 129;

struct UimaiVariables {
    uint8_t currentKey;
    uint8_t focused;
    uint8_t previous;
    uint8_t underRadio;   // the page saved under a radio page
    uint8_t keyPage;      // page of the current key, or a request 17/18
    uint8_t pageKey[kPageSlots];
    uint8_t selectable[kPageSlots];
    int32_t pageTask[kPageSlots];
    int32_t messageHold;
    int32_t started;
    int32_t pageKeysEnabled;
    int32_t waitAnswer;
    char title[kPageTitleSize];
    char savedTitle[kPageTitleSize];
    MenuState savedMenu;
    DisplayContext* nameBox;
    int32_t watchdog;
};
UimaiVariables g_vars;

void resetVariables(G2Process&)
{
    g_vars = UimaiVariables{};
    g_vars.previous = PAGE_NONE;
    g_vars.underRadio = PAGE_NONE;
    g_vars.focused = PAGE_STARTUP;
    g_vars.pageKeysEnabled = 1;
}

template <size_t N>
bool isIn(const uint8_t (&set)[N], uint8_t value)
{
    for (uint8_t v : set) {
        if (v == value) return true;
    }
    return false;
}

bool isRadioPage(uint8_t page) { return page == PAGE_COM || page == PAGE_VOR || page == PAGE_XPDR; }

// Task of a page for key forwarding (the start-up page is the start-up process's); 0 for none.
int32_t pageTaskOf(uint8_t page)
{
    if (page < kPageSlots && g_vars.pageTask[page] != 0) return g_vars.pageTask[page];
    return page == PAGE_STARTUP ? TASK_STARTU : 0;
}

// Sends the current key to the page's task.
void uimaiForwardKey(const G2Process& self, uint8_t page)
{
    const int32_t task = pageTaskOf(page);
    if (task == 0) {
        g2pReportUnexpectedAnswer(self.pid, page);
        return;
    }
    uiSendKey(self.pid, task, g_vars.currentKey);
}

void uimaiForwardRadioKey(const G2Process& self)
{
    uiSendKey(self.pid, g_vars.focused == PAGE_VOR ? TASK_VOR : TASK_COM, g_vars.currentKey);
}

void sendPageChanged(const G2Process& self, uint8_t page)
{
    uint8_t* r = g2s_alloc(sizeof(PageChanged));
    if (!r) return;
    r[offsetof(PageChanged, page)] = page;
    writeLeS32(r + offsetof(PageChanged, ownerTask), pageTaskOf(page));
    g2s_output(SIG_PAGE_CHANGED, self.pid, makePid(TASK_KEY, 0), r);
}

uint8_t uimaiKeyToPage(const G2Process& self, uint8_t key)
{
    for (uint8_t p = 0; p < std::size(kPages); ++p) {
        if (kPages[p].key == key) return p;
    }
    g2pReportUnexpectedAnswer(self.pid, key);
    return PAGE_NONE;
}

// ---- page name -------------------------------------------------------------------------------

// A name wider than the box ("Depart", "Arrival" of the procedure page) would lose its first
// letter at the box's left edge: it is narrowed, and drawn in the small font if even that is too
// wide, so the pilot reads it whole.
void fitPageName(const char* text, TextStyle& style)
{
    if (gfxTextWidth(text, style) < kNameRight) return;
    style.flags |= kTextNarrow;
    if (gfxTextWidth(text, style) >= kNameRight) style.font = kNameSmallFont;
}

void uimaiDrawPageName()
{
    DisplayContext* dc = g_vars.nameBox;
    if (!dc || !dc->draw) return;   // no video memory (before the display starts)
    gfxClearContext(dc, 0);
    TextStyle style{static_cast<uint8_t>(kNameFont), kNameColour, kTextRightAlign, 0, 0};
    const PenStyle fill{kPenFilled, 2, kNameBackground, 0};
    const uint8_t page = g_vars.focused;
    const char* text = g_vars.title[0] ? g_vars.title : nullptr;
    if (!text && page == PAGE_DIRECT) {
        const int32_t w = gfxTextWidth("-D  ", style);
        gfxDrawRect(dc, 57 - w, 0, w + 2, kNameHeight, fill);
        gfxDrawText(dc, 50, 0, "-D", style);
        const char arrow[2] = {static_cast<char>(kDirectArrowGlyph), '\0'};
        gfxDrawText(dc, kNameRight, 4, arrow, style);
    } else {
        if (!text && page < std::size(kPages)) text = kPages[page].name;
        if (text) {
            fitPageName(text, style);
            const int32_t w = gfxTextWidth(text, style);
            gfxDrawRect(dc, 59 - w, 0, w, kNameHeight, fill);
            gfxDrawText(dc, kNameRight, 0, text, style);
        }
    }
    gfxSwapBuffers(dc);
}

// ---- focus -----------------------------------------------------------------------------------

void uimaiSaveFocus(const G2Process& self)
{
    if (isRadioPage(g_vars.focused)) {
        if (g_vars.focused != g_vars.keyPage) uimaiForwardKey(self, g_vars.focused);
        g_vars.title[0] = '\0';
    } else {
        g2s_create_output(SIG_SOFTKEY_SAVE, self.pid, makePid(TASK_KEY, 0));
        menuSave(&g_vars.savedMenu);
        std::memcpy(g_vars.savedTitle, g_vars.title, kPageTitleSize);
        g_vars.title[0] = '\0';
        menuHide();
        g_vars.underRadio = g_vars.focused;
    }
    g_vars.focused = g_vars.keyPage;
}

// `senderTask` is the task that asked (0 for the start-up's end).
void uimaiRestoreFocus(const G2Process& self, int32_t senderTask)
{
    if (g_vars.keyPage == PAGE_RETURN_PREVIOUS) {
        g_vars.keyPage = g_vars.previous;
    } else if (g_vars.keyPage == PAGE_RETURN_UNDER_RADIO) {
        const uint8_t saved = g_vars.underRadio;
        if (senderTask != pageTaskOf(g_vars.focused)) {
            // A radio page that has lost the focus since, to a key that reached this process
            // first (keys in one instant): a page key, which told the page under it to leave and
            // showed its own page, or another radio page's key, which lies over the same page.
            // Either page stays: restoring the page under the radio pages would leave the page
            // shown now untold, holding what it holds (the shared context, its name and keys).
            g_vars.keyPage = PAGE_RETURN_PREVIOUS;   // the selection that follows draws the name only
        } else if (saved == PAGE_NONE) {
            g_vars.keyPage = PAGE_MAP;
        } else {
            menuSetOwner(pageTaskOf(saved));
            sendPageChanged(self, saved);
            if (saved != PAGE_MAP && saved != PAGE_MSG) {
                g2s_create_output(SIG_SOFTKEY_RESTORE, self.pid, makePid(TASK_KEY, 0));
                menuRestore(g_vars.savedMenu);
                std::memcpy(g_vars.title, g_vars.savedTitle, kPageTitleSize);
            }
            g_vars.focused = saved;
            const uint8_t key = g_vars.pageKey[saved];
            for (int32_t task : {TASK_NAVMAP, TASK_MSG, TASK_PAN}) uiSendKey(self.pid, task, key);
            g_vars.keyPage = PAGE_RETURN_PREVIOUS;   // the selection that follows draws the name only
        }
    }
    g_vars.currentKey = g_vars.keyPage < PAGE_RETURN_PREVIOUS ? g_vars.pageKey[g_vars.keyPage] : 0;
}

void uimaiSelectPage(const G2Process& self)
{
    const uint8_t page = g_vars.keyPage;
    if (!g_vars.pageKeysEnabled || page >= PAGE_RETURN_PREVIOUS || !g_vars.selectable[page]) {
        uimaiDrawPageName();
        return;
    }
    const int32_t task = pageTaskOf(page);
    if (isRadioPage(page)) {
        uimaiSaveFocus(self);
        for (uint8_t p : {PAGE_MAP, PAGE_MSG, PAGE_PAN}) uimaiForwardKey(self, p);
        sendPageChanged(self, page);
        menuSetOwner(task);
        uimaiForwardKey(self, page);
        uimaiDrawPageName();
        return;
    }
    if (isRadioPage(g_vars.focused) && page != g_vars.underRadio) uimaiForwardKey(self, g_vars.underRadio);
    uimaiForwardKey(self, g_vars.focused);
    menuSetOwner(task);
    sendPageChanged(self, page);
    // The shared context goes to this page now: a page told to open before it and to leave since
    // (keys in one instant) does not wait for it behind this one (gfx.h).
    gfxSetSharedContextPage(task);
    uimaiForwardKey(self, page);
    for (uint8_t p : kCommonAreaPages) {
        if (p != g_vars.focused && p != page) uimaiForwardKey(self, p);
    }
    if (page != g_vars.focused) {
        g_vars.previous = g_vars.focused;
        g_vars.focused = page;
        g_vars.title[0] = '\0';
    }
    uimaiDrawPageName();
}

// ---- keys ------------------------------------------------------------------------------------

// Returns true when the key asks the focused page for an answer.
bool uimaiHandleKey(const G2Process& self, uint8_t key)
{
    g_vars.currentKey = key;
    if (g_vars.messageHold) {
        if (key == KEY_CLR) uiSendKey(self.pid, TASK_MSG, key);
        else if (isIn(kRadioKeys, key)) uimaiForwardRadioKey(self);
        return false;
    }
    if (!g_vars.started) {
        if (isIn(kRadioKeys, key)) uimaiForwardRadioKey(self);
        else uimaiForwardKey(self, g_vars.focused);
        return false;
    }
    if (isIn(kPageKeys, key)) {
        g_vars.keyPage = uimaiKeyToPage(self, key);
        uimaiSelectPage(self);
    } else if (key == KEY_INFO || key == KEY_DIRECT) {
        if (g_vars.focused == PAGE_MAP || g_vars.focused == PAGE_MSG) {
            g_vars.keyPage = uimaiKeyToPage(self, key);
            uimaiSelectPage(self);
        } else if (!(isRadioPage(g_vars.focused) && key == KEY_INFO)) {
            uimaiForwardKey(self, g_vars.focused);
            uint8_t keyPage = PAGE_MAP;
            opKeyToPageIndex(nullptr, nullptr, key, &keyPage);
            if (g_vars.focused == keyPage && key == KEY_DIRECT) {
                g_vars.keyPage = keyPage;
                uimaiSelectPage(self);
            } else {
                return true;
            }
        }
    } else if (key == KEY_CDI) {
        uiSendKey(self.pid, TASK_CDI, key);
    } else if (key == KEY_OBS) {
        uiSendKey(self.pid, TASK_NAVEXE, key);
    } else if (isIn(kRadioKeys, key)) {
        uimaiForwardRadioKey(self);
    } else {
        uimaiForwardKey(self, g_vars.focused);
    }
    return false;
}

// ---- states ----------------------------------------------------------------------------------

void uimaiInitialise(G2Process& self)
{
    g_vars.nameBox = gfxGetContext(CTX_PAGENAME);
    gfxShowContext(g_vars.nameBox);
    uiKeyboardOpen();
    g_vars.focused = PAGE_STARTUP;
    g_vars.messageHold = 0;
    g_vars.title[0] = '\0';
    for (uint8_t p = 0; p < kPageSlots; ++p) {
        const bool page = p < std::size(kPages);
        g_vars.pageKey[p] = page ? kPages[p].key : 0;
        g_vars.selectable[p] = page ? 1 : 0;
        g_vars.pageTask[p] = page ? kPages[p].task : 0;
    }
    g2pArmTimer(self, TMR_UIMAI_WATCHDOG, kWatchdogKickMs);
    g_vars.watchdog = WdCreate("UI Main", kWatchdogPeriodMs, kWatchdogLimitMs);
    self.state = UIMAI_NORMAL;
}

void uimaiSystemReady(const G2Process& self, const uint8_t* record)
{
    const uint8_t code = record[kSignalPayload];
    for (int32_t task : {TASK_MSG, TASK_NAVEXE}) g2sOutputByte(SIG_SYSTEM_READY, self.pid, makePid(task, 0), code);
    g_vars.focused = PAGE_MAP;
    opKeyToPageIndex(record, nullptr, code, &g_vars.keyPage);
    g_vars.started = 1;
    uimaiRestoreFocus(self, 0);
    uimaiSelectPage(self);
}

void uimaiReturnFocus(const G2Process& self, const uint8_t* record)
{
    const uint8_t page = record[kSignalPayload];
    if (page > PAGE_RETURN_PREVIOUS) g2pReportUnexpectedAnswer(self.pid, page);
    g_vars.keyPage = page <= PAGE_RETURN_PREVIOUS ? page : static_cast<uint8_t>(PAGE_NONE);
    uimaiRestoreFocus(self, pidTask(signalSender(record)));
    uimaiSelectPage(self);
}

G2Outcome uimaiNormal(G2Process& self, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_SYSTEM_READY:
        uimaiSystemReady(self, record);
        return G2_CONSUMED;
    case SIG_KEY:
        if (uimaiHandleKey(self, record[kSignalPayload])) {
            g2pArmTimer(self, TMR_UIMAI_FOCUS, kAnswerWaitMs);
            self.state = UIMAI_WAIT_ANSWER;
        }
        return G2_CONSUMED;
    case SIG_MSG_BANNER_CLEAR:
        uiSendKey(self.pid, TASK_MSG, KEY_CLR);
        return G2_CONSUMED;
    case SIG_RETURN_FOCUS:
        uimaiReturnFocus(self, record);
        return G2_CONSUMED;
    case SIG_PAGE_DISABLE: {
        const uint8_t page = record[kSignalPayload];
        if (page < kPageSlots) g_vars.selectable[page] = 0;
        return G2_CONSUMED;
    }
    case SIG_MSG_TO_UIMAI_46:
        g_vars.messageHold = readLeS32(record + kSignalPayload);
        return G2_CONSUMED;
    case SIG_PAGE_LOCK:
        g_vars.pageKeysEnabled = readLeS32(record + kSignalPayload);
        return G2_CONSUMED;
    case SIG_PAGE_TITLE:
        copyBoundedText(g_vars.title, kPageTitleSize, reinterpret_cast<const char*>(record + offsetof(PageTitle, text)));
        uimaiDrawPageName();
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

G2Outcome uimaiWaitAnswer(G2Process& self, const uint8_t* record, int32_t signal)
{
    if (signal == SIG_RETURN_FOCUS) {
        uimaiReturnFocus(self, record);
        g2pCancelTimer(self, TMR_UIMAI_FOCUS);
        self.state = UIMAI_NORMAL;
        return G2_CONSUMED;
    }
    if (signal == TMR_UIMAI_FOCUS) {
        self.state = UIMAI_NORMAL;
        return G2_CONSUMED;
    }
    for (int32_t s : kSavedWhileWaiting) {
        if (s == signal) return G2_SAVED;
    }
    return G2_DISCARDED;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (signal == TMR_UIMAI_WATCHDOG && self.state != UIMAI_START) {
        g2pArmTimer(self, TMR_UIMAI_WATCHDOG, kWatchdogKickMs);
        WdKick(g_vars.watchdog);
        return G2_CONSUMED;
    }
    switch (self.state) {
    case UIMAI_START:
        if (signal != SIG_INIT) return G2_DISCARDED;
        uimaiInitialise(self);
        return G2_CONSUMED;
    case UIMAI_NORMAL:
        return uimaiNormal(self, record, signal);
    case UIMAI_WAIT_ANSWER:
        return uimaiWaitAnswer(self, record, signal);
    default:
        return G2_DISCARDED;
    }
}

const G2ProcessDef kUimaiDef{TASK_UI_MAI, UIMAI_START, kUimaiTimers, kUimaiTimerCount, dispatch, resetVariables};

}  // namespace

G2Process uimaiProc{&kUimaiDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_FUNCTIONS(uimaiProc, uimaiInit, uimaiCreate, uimaiAllocInstance, uimaiProcess)

void sendReturnFocus(Pid sender, uint8_t page)
{
    g2sOutputByte(SIG_RETURN_FOCUS, sender, makePid(TASK_UI_MAI, 0), page);
}

void sendShowWaypoint(Pid sender, int32_t task, const WaypointRef& waypoint)
{
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof(WaypointRef) + 4);
    if (r == nullptr) return;   // reported by the allocation
    std::memcpy(r + kSignalPayload, &waypoint, sizeof(WaypointRef));
    writeLeFloat(r + kSignalPayload + sizeof(WaypointRef), 0.0f);
    g2s_output(SIG_SHOW_WAYPOINT, sender, makePid(task, 0), r);
}

UimaiView uimaiView()
{
    UimaiView v{};
    v.state = uimaiProc.state;
    v.focused = g_vars.focused;
    v.previous = g_vars.previous;
    v.underRadio = g_vars.underRadio;
    v.started = g_vars.started;
    v.pageKeysEnabled = g_vars.pageKeysEnabled;
    v.messageHold = g_vars.messageHold;
    std::memcpy(v.title, g_vars.title, kPageTitleSize);
    return v;
}
