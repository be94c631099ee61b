// The info process on the process-loop template (see p_info.h): its states, the choice of the
// waypoint shown, the keys and the signals; the views are in info_page.cpp. State: the page record
// and the refresh timer's handle, touched by the process's own loop only (and by its create
// before the loop runs).
#include "p_info.h"

#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "ctx_ids.h"
#include "fp.h"
#include "fp_disp.h"
#include "g2_ops.h"
#include "info.h"
#include "info_page.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_navmap.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr uint32_t kRefreshMs = 1000;
constexpr uint8_t kFreqMaxRow = 7;     // 8 frequency rows
constexpr uint8_t kRunwayMaxRow = 3;   // 2 runways x 2 ends
constexpr size_t kTuneTextSize = 42;

InfoPageData g_page{};

const int32_t kInfoTimers[] = {TMR_INFO_REFRESH};
TimerHandle g_timers[std::size(kInfoTimers)];

// Page kinds by waypoint type.
uint8_t kindOf(int16_t type)
{
    switch (type) {
    case DBR_AIRPORT: return INFO_AIRPORT;
    case DBR_VOR: return INFO_VOR;
    case DBR_NDB: return INFO_NDB;
    case DBR_INTERSECTION: return INFO_INTERSECTION;
    case DBR_USER: return INFO_USER;
    default: return INFO_NONE;
    }
}

void chooseKind()
{
    g_page.valid = 1;
    g_page.kind = kindOf(g_page.current.type);
}

void loadFacts()
{
    InfoPageData& p = g_page;
    p.valid = p.kind != INFO_NONE && InfoGetWptInfo(p.current) != 0 ? 1 : 0;
}

// The fix of the active leg, or in pure direct-to the direct-to fix.
void activeLegLookup()
{
    InfoPageData& p = g_page;
    uint8_t slot = 0;
    WaypointRef target{};
    const int32_t result = GetActiveTarget(&slot, &target);
    if (result == 1) {
        const DbKey key = GetActiveLegKey();
        if (key == 0) {
            p.valid = 0;
            return;
        }
        p.current = GetWaypoint(key);
    } else if (result == 0) {
        p.current = target;
    } else {   // a stop ended the wait for the plan
        p.valid = 0;
        return;
    }
    if (p.current.key == 0) {
        p.valid = 0;
        return;
    }
    chooseKind();
    loadFacts();
}

// The plan's origin or destination when the aircraft is within 30 NM of one, else the active leg.
void terminalLookup()
{
    InfoPageData& p = g_page;
    FpSummary summary{};
    GetFpSummary(FLIGHT_ACT, &summary);
    if (summary.origin.key == 0 || p.posValid == 0) {
        activeLegLookup();
        return;
    }
    switch (InfoIsInTerminal(summary.origin.key, summary.destination.key)) {
    case 1: p.current = summary.origin; break;
    case 2: p.current = summary.destination; break;
    default: activeLegLookup(); return;
    }
    chooseKind();
    loadFacts();
}

void showMenuAndMap()
{
    infoShowMenu();
    infoMapFollows();
}

void open(G2Process& s)
{
    InfoPageData& p = g_page;
    p.freqDetail = 0;
    gfxShowContext(gfxGetContext(CTX_INFO));
    p.mapRange = kInfoStartRange;
    p.subPage = INFO_SUB_MAIN;
    p.posValid = InfoGetPosition();
    if (p.hasWaypoint) loadFacts();
    else terminalLookup();
    infoForgetSoftkeys();
    infoShowMenu();
    infoDrawSubPage(s, false);
    infoMapFollows();
    s.state = INFO_SHOWN;
}

void close(G2Process& s)
{
    InfoPageData& p = g_page;
    menuHide();
    p.hasWaypoint = 0;
    p.valid = 0;
    p.freqDetail = 0;
    gfxHideContext(gfxGetContext(CTX_INFO));
    infoHideMap();
    navmapSendDataFields(s.pid, 0, 3);
    s.state = INFO_HIDDEN;
}

}  // namespace

int32_t infoTuneTarget(const char* text, size_t size)
{
    const size_t length = strnlen(text, size);
    if (length != 6 && length != 7) return 0;
    // Three digits, the point, then two (NAV) or three (COM) digits: a user waypoint without a
    // frequency holds blanks there.
    for (size_t i = 0; i < length; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (i == 3 ? text[i] != '.' : !digit) return 0;
    }
    return length == 7 ? TASK_COM : TASK_VOR;
}

namespace {

// A frequency of 7 characters to the COM page, of 6 to the VOR page; anything else nowhere.
void tune(const G2Process& s, uint8_t key)
{
    const InfoPageData& p = g_page;
    if (!p.valid || (p.subPage != INFO_SUB_MAIN && p.subPage != INFO_SUB_FREQS && p.subPage != INFO_SUB_RWYS)) return;
    const int32_t task = infoTuneTarget(p.tuneFreq, sizeof p.tuneFreq);
    if (task == 0) return;
    uint8_t* r = g2s_alloc(kSignalPayload + kTuneTextSize + 4);
    if (r == nullptr) return;
    copyBoundedText(reinterpret_cast<char*>(r + kSignalPayload), kTuneTextSize, p.tuneFreq);
    writeLeS32(r + kSignalPayload + kTuneTextSize, key == KEY_FLIP ? 1 : 0);
    g2s_output(SIG_TUNE_FREQUENCY, s.pid, makePid(task, 0), r);
}

void lineKey(G2Process& s, uint8_t key)
{
    InfoPageData& p = g_page;
    if (!p.valid || p.freqDetail || p.kind == INFO_NONE) return;
    navmapSendDataFields(s.pid, 0, 3);
    const bool airport = p.kind == INFO_AIRPORT;
    switch (key) {
    case KEY_LINE1: p.subPage = INFO_SUB_MAIN; break;
    case KEY_LINE2: p.subPage = INFO_SUB_POS; break;
    case KEY_LINE3:
        if (!airport) return infoMapFollows();
        p.subPage = INFO_SUB_FREQS;
        p.listTop = p.listRow = 0;
        p.listMaxRow = kFreqMaxRow;
        p.listCount = InfoGetFreqCount();
        break;
    case KEY_LINE4:
        if (!airport) return infoMapFollows();
        p.subPage = INFO_SUB_MAP;
        break;
    default:   // KEY_LINE5
        if (!airport) return infoMapFollows();
        p.subPage = INFO_SUB_RWYS;
        p.listTop = p.listRow = 0;
        p.listMaxRow = kRunwayMaxRow;
        p.listCount = InfoGetRunwayCount();
        break;
    }
    infoDrawSubPage(s, false);
    showMenuAndMap();
}

void moveFrequency(bool up)
{
    InfoPageData& p = g_page;
    if (up) {
        if (p.listRow == 0 && p.listTop > 0) --p.listTop;
        else if (p.listRow > 0) --p.listRow;
    } else if (p.listTop + p.listRow < p.listCount - 1) {
        if (p.listRow >= p.listMaxRow) ++p.listTop;
        else ++p.listRow;
    }
}

// Lines are runway ends, two to a runway; the window moves a whole runway.
void moveRunway(bool up)
{
    InfoPageData& p = g_page;
    if (up) {
        if (p.listRow == 0 && p.listTop > 0) {
            --p.listTop;
            ++p.listRow;
        } else if (p.listRow > 0) {
            --p.listRow;
        }
    } else if (p.listRow >= p.listMaxRow) {
        if (p.listTop + 1 < p.listCount - 1) {
            ++p.listTop;
            p.listRow = static_cast<uint8_t>(p.listMaxRow - 1);
        }
    } else if (2 * p.listTop + p.listRow + 1 < 2 * p.listCount) {
        ++p.listRow;
    }
}

void outerKnob(const G2Process& s, uint8_t key)
{
    InfoPageData& p = g_page;
    const bool up = key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST;
    if (p.subPage == INFO_SUB_FREQS && !p.freqDetail) moveFrequency(up);
    else if (p.subPage == INFO_SUB_RWYS) moveRunway(up);
    else return;
    infoDrawSubPage(s, false);
}

void backKey(const G2Process& s)
{
    InfoPageData& p = g_page;
    if (p.subPage != INFO_SUB_FREQS) return;
    if (!p.freqDetail && p.remarkIndex != kInfoNoSelection) p.freqDetail = 1;
    else if (p.freqDetail) p.freqDetail = 0;
    else return;
    infoDrawSubPage(s, false);
    infoShowMenu();
}

void shownKey(G2Process& s, uint8_t key)
{
    InfoPageData& p = g_page;
    switch (key) {
    case KEY_DIRECT:
        if (p.valid) sendShowWaypoint(s.pid, TASK_DIRECT, p.current);
        close(s);
        sendReturnFocus(s.pid, PAGE_DIRECT);
        return;
    case KEY_INFO:
        close(s);
        sendReturnFocus(s.pid, PAGE_RETURN_PREVIOUS);
        return;
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    case KEY_LINE5: lineKey(s, key); return;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT_FAST:
        if (p.valid) outerKnob(s, key);
        return;
    case KEY_INNER_LEFT:
    case KEY_INNER_RIGHT:
    case KEY_INNER_LEFT_FAST:
    case KEY_INNER_RIGHT_FAST:
        if (p.valid && p.mapShown) g2sOutputWord(SIG_MAP_ASSIST_KEY, s.pid, makePid(TASK_NAVMAP, 0), key);
        return;
    case KEY_FLIP:
    case KEY_TUNE_STANDBY: tune(s, key); return;
    case KEY_BACK: backKey(s); return;
    default: break;
    }
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) close(s);   // the UI main process changes the page itself
}

// A waypoint handed in: the first one pending is kept. One arriving while the page is shown
// without a pending one (no page sends it then) is shown at once with its facts, from its main
// sub-page.
void showWaypoint(G2Process& s, const uint8_t* record)
{
    InfoPageData& p = g_page;
    std::memcpy(&p.staged, record + kSignalPayload, sizeof(WaypointRef));
    if (p.hasWaypoint) return;
    p.current = p.staged;
    p.hasWaypoint = 1;
    chooseKind();
    if (s.state != INFO_SHOWN) return;
    loadFacts();
    p.freqDetail = 0;
    p.subPage = INFO_SUB_MAIN;
    infoShowMenu();
    infoDrawSubPage(s, false);
    infoMapFollows();
}

void refresh(G2Process& s)
{
    InfoPageData& p = g_page;
    p.posValid = InfoGetPosition();
    if (p.valid) infoDrawSubPage(s, true);
}

void initialise(G2Process& s)
{
    InfoPageData& p = g_page;
    gfxGetContext(CTX_INFO);
    gfxGetContext(CTX_INFOMAP);
    p.labelActive[0] = static_cast<char>(0x88);
    p.labelActive[1] = '\0';
    p.labelStandby[0] = static_cast<char>(0x89);
    p.labelStandby[1] = '\0';
    InfoSetContext(gfxGetContext(CTX_INFO));
    InfoMapCreateLock();
    p.valid = 0;
    p.kind = INFO_AIRPORT;
    p.hasWaypoint = 0;
    p.mapShown = 0;
    p.mapRange = kInfoStartRange;
    p.freqDetail = 0;
    p.remarkIndex = kInfoNoSelection;
    p.style = TextStyle{2, 31, 0, 0, 0};
    g2pArmTimer(s, TMR_INFO_REFRESH, kRefreshMs);
    s.state = INFO_HIDDEN;
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    InfoPageData& p = g_page;
    if (s.state == INFO_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(s);
        return G2_CONSUMED;
    }
    switch (signal) {
    case SIG_SHOW_WAYPOINT: showWaypoint(s, record); return G2_CONSUMED;
    case SIG_MAP_ASSIST_RANGE: p.mapRange = record[kSignalPayload]; return G2_CONSUMED;
    case TMR_INFO_REFRESH:
        if (s.state == INFO_SHOWN) refresh(s);
        g2pArmTimer(s, TMR_INFO_REFRESH, kRefreshMs);
        return G2_CONSUMED;
    case SIG_KEY: {
        const uint8_t key = record[kSignalPayload];
        if (s.state == INFO_SHOWN) shownKey(s, key);
        else if (key == KEY_INFO) open(s);
        return G2_CONSUMED;
    }
    default: return G2_DISCARDED;
    }
}

// A new instance starts from a clear record (style, staged, current and mapRef among it).
void resetVariables(G2Process&) { g_page = InfoPageData{}; }

const G2ProcessDef kInfoDef{TASK_INFO, INFO_START, kInfoTimers, std::size(kInfoTimers), dispatch, resetVariables};

}  // namespace

G2Process infoProc{&kInfoDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(info, infoProc)

InfoPageData& infoPage() { return g_page; }

InfoPageData infoPageView() { return g_page; }
