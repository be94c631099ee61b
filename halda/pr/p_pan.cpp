// The pan process on the process-loop template (see p_pan.h). State: the page record below, its
// shared-data copies and the refresh timer's handle, touched by the process's own loop only (and
// by its create before the loop runs); the plan-drawing hook is an atomic set once at start.
#include "p_pan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "g2_ops.h"
#include "gps.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "navmap.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "navmapline.h"
#include "navmapsym.h"
#include "navrecords.h"
#include "numutil.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

// Runs a map page centred on a movable cursor. After SIG_INIT and a database status the page waits
// hidden; the PAN key opens it, and a refresh timer then redraws it while it is shown. Key
// handling mostly changes the shared page record and arms that timer with no delay, so the drawing
// follows from the next expiry. Each redraw looks up the items near the cursor first, then sets
// the projection and draws the map, and lays the selected item, compass and readouts on top.
// Direct-to and information requests send the item that the last redraw selected.
const float kPanRangeNm[kPanRanges] = {0.25f, 0.5f, 0.75f, 1, 2, 3, 4, 5, 10, 15, 20, 30, 40, 50, 75, 100, 150, 200, 300};
// The entries are not conversions of the table above: index 13 is 50 miles there and 100 here.
// Both tables are read with the same index, so they must keep the same length.
const float kPanRangeKm[kPanRanges] = {0.5f, 1, 1.5f, 2, 4, 6, 8, 10, 20, 30, 40, 50, 75, 100, 150, 200, 300, 400, 550};

namespace {

enum PanState : int32_t { PAN_HIDDEN = 1, PAN_SHOWN = 2, PAN_WAIT_DB = 3, PAN_INFO = 4, PAN_INIT = 5 };

constexpr uint32_t kRefreshMs = 100;
constexpr uint32_t kPanClient = 3;
constexpr int32_t kStartRangeIndex = 13;
constexpr uint8_t kPageUser = 5;
constexpr uint8_t kPageDirect = 12;
constexpr uint8_t kPageInfo = 14;
constexpr uint8_t kPageMap = 15;
constexpr int32_t kCentreX = 110, kCentreY = 129;
constexpr uint8_t kBackground = 3;
// 80 degrees in semicircles.
constexpr Semicircle kLatLimit = static_cast<Semicircle>(80.0 / 180.0 * 2147483648.0);

// Everything the page remembers between signals. range is the number shown to the user and rangeNm
// the same distance as the map scale, so the two are set together in panSetRange. shown counts
// from 1 up to found. excursion marks that a radio key has interrupted the page, with
// savedRangeMode holding the knob mode to restore.
struct Page {
    Semicircle cursorLat = 0, cursorLon = 0;
    int32_t recentre = 1;
    int32_t rangeIndex = kStartRangeIndex;
    double range = 50.0;
    double rangeNm = 50.0;
    int32_t rangeMode = 0;
    int32_t savedRangeMode = 0;
    int32_t excursion = 0;
    GpsData gps{};
    NavData navData{};
    SysModeData sysMode{};
    int32_t gpsFresh = 0, navDataFresh = 0;
    float mapTrack = 0.0f, compassTrack = 0.0f;
    NearestEntry first[8]{};
    uint16_t flags[8] = {};
    uint16_t found = 0;
    uint16_t shown = 1;
    WaypointRef item{};
    int32_t databaseStatus = 0;
    uint8_t lastKey = 0;
};
Page g_page;

std::atomic<PanPlanDrawHook> g_planDraw{nullptr};

const int32_t kPanTimers[] = {TMR_PAN_REFRESH};
TimerHandle g_timers[std::size(kPanTimers)];

DisplayContext* context() { return gfxGetContext(CTX_PAN); }

Semicircle clampLat(Semicircle lat) { return std::clamp(lat, -kLatLimit, kLatLimit); }

bool fixValid() { return g_page.gps.fixValid != 0; }

// A direction in degrees from outside (a signal, a caller) brought into 0..360; a non-finite one
// counts as north.
float normaliseDegrees(float degrees)
{
    if (!std::isfinite(degrees)) return 0.0f;
    // fmod keeps the sign of its argument, so negative angles need the extra turn: -30 becomes
    // 330, while 725 becomes 5.
    const float d = std::fmod(degrees, 360.0f);
    const float positive = d < 0.0f ? d + 360.0f : d;
    return positive < 360.0f ? positive : 0.0f;   // a tiny negative rounds up to 360
}

void fetchGps() { g_page.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_PAN); }

// The index is clamped, so stepping past either end stays on the last range. The unit setting is
// fetched anew on each call, because it decides both the table and the conversion to the map
// scale.
void panSetRange(int32_t index)
{
    Page& p = g_page;
    p.rangeIndex = std::clamp(index, 0, kPanRanges - 1);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_PAN);
    const uint8_t units = p.sysMode.distance_units;
    p.range = panRangeFromTable(units, p.rangeIndex);
    // The map is scaled to the range it is labelled with, in every unit.
    p.rangeNm = navmapRangeToNm(p.range, units <= 2 ? units : 0);
}

// The range tables are constants (kPanRangeNm, kPanRangeKm): the page starts at index 13 of them.
void panInitRanges() { panSetRange(kStartRangeIndex); }

void sendNextKey(const G2Process& s)
{
    // Stepping needs at least two items; with fewer the key is blanked and sends KEY_NONE. This
    // runs on every redraw, so the key follows what lies under the cursor.
    if (g_page.found >= 2) sendSoftkey(s.pid, 1, KEY_PAN_NEXT, SOFTKEY_NORMAL, "NEXT");
    else sendSoftkey(s.pid, 1, KEY_NONE, SOFTKEY_BLANK, "NEXT");
}

void sendOpeningKeys(const G2Process& s)
{
    sendSoftkey(s.pid, 2, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(s.pid, 3, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(s.pid, 4, KEY_PAN_MARK, SOFTKEY_NORMAL, "MRK");
}

void showMenu()
{
    menuSetLabels(47, "Range", "", "", "", "");
    menuSetAttribute(0, static_cast<uint8_t>(g_page.rangeMode));
    menuShow();
}

void panDrawCrosshair(DisplayContext* dc, int32_t x, int32_t y)
{
    // Both strokes are drawn with the first pen before either is drawn with the second, so the
    // second pen lies on top across the whole cross.
    for (const PenStyle pen : {PenStyle{0, 5, 3, 0}, PenStyle{0, 3, 7, 0}}) {
        gfxDrawLine(dc, x - 8, y, x + 8, y, pen);
        gfxDrawLine(dc, x, y - 7, x, y + 8, pen);
    }
}

// Refreshes the list of items at the cursor and picks the one numbered shown. The item is emptied
// before the look-up, so with nothing found it is a default waypoint and not the one from an
// earlier cursor position.
void findCursorItem(const G2Process& s)
{
    Page& p = g_page;
    MapPanFindNearest(p.cursorLat, p.cursorLon, p.rangeNm, p.first, p.flags, &p.found);
    if (p.found < 2) p.shown = 1;
    sendNextKey(s);
    uint16_t flags[8];
    std::memcpy(flags, p.flags, sizeof flags);   // the look-up clears the flags it does not name
    p.item = WaypointRef{};
    if (p.found > 0) MapPanCursorWaypoint(p.shown, p.first, flags, &p.item);
}

// The window, scale and centre must be set before anything is drawn, and panDraw later projects
// the selected item with the same settings. The centre is the point where the crosshair goes,
// which keeps the cursor beneath it. Without a position fix only the projection is set and no map
// content is drawn.
void panDrawMap(DisplayContext* dc)
{
    Page& p = g_page;
    MapSetWindow(kCentreX, kCentreY, 127, 220, 196);
    MapSetScaleSemi(p.cursorLat, p.rangeNm, p.mapTrack);
    MapSetCentreSemi(p.cursorLat, p.cursorLon);
    if (!fixValid()) return;
    // Every distance of the map is in NM (the user's unit only labels it).
    navmapDrawNearby(dc, 7, p.rangeNm, p.rangeNm, p.cursorLat, p.cursorLon, kPanClient, 1, 1);
    // The hook is loaded once into a local, so the null test and the call use the same pointer
    // even if another hook is installed meanwhile.
    if (const PanPlanDrawHook hook = g_planDraw.load())
        hook(dc, 7, p.rangeNm, p.mapTrack, p.found > 0 ? 1 : 0, p.item, {p.gps.latitude, p.gps.longitude, 1});
    // The line from the cursor to the aircraft is drawn twice, the second pen over the first.
    for (const PenStyle pen : {PenStyle{0, 4, 3, 0}, PenStyle{0, 2, 11, 0}})
        MapDrawGcSegmentSemi(dc, p.cursorLat, p.cursorLon, p.gps.latitude, p.gps.longitude, pen, p.rangeNm);
}

void panDraw(const G2Process& s)
{
    Page& p = g_page;
    DisplayContext* dc = context();
    gfxClearContext(dc, kBackground);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_PAN);
    const uint8_t units = p.sysMode.distance_units <= 2 ? p.sysMode.distance_units : 0;
    // This has to come before the map, because the plan hook is given the item found here.
    findCursorItem(s);
    panDrawMap(dc);
    if (fixValid() && p.found > 0) {
        MapPoint pt;
        // The projection set by panDrawMap is still in force here. An item of type 2 is drawn even
        // when its point is reported outside.
        const int32_t inside = MapProjectSemi(pt, p.item.lat, p.item.lon);
        if (inside || p.item.type == 2)
            MapDrawWaypoint(dc, 0, p.rangeNm, p.item, TruncToInt32(pt.x), TruncToInt32(pt.y), 11);
    }
    // The compass letters and the readout line lie over the map, which runs to the arc and under
    // the line: each has a patch of background of its own (the map page keeps them in fields
    // apart), so that no map label runs through them.
    if (fixValid()) {
        // The compass takes tenths of a degree, so 90.5 becomes 905. It turns with compassTrack,
        // whereas the map itself is rotated by mapTrack.
        const int32_t heading = TruncToInt32(p.compassTrack * 10.0f);
        if (p.navDataFresh) MapMaskCompassLabels(dc, 0, heading, kBackground);
        MapDrawCompassArc(dc, 0, heading, p.navDataFresh);
    } else {
        MapDrawCompassArc(dc, 0, 0, 0);
    }
    char text[32];
    MapFormatDistance(static_cast<float>(p.range), units, text, sizeof text);
    // The filled box tells the user that the knob now changes the range instead of moving the
    // cursor.
    TextStyle rangeStyle{1, 7, p.rangeMode ? kTextFilledBox : 0, 0, 0};
    gfxDrawText(dc, 2, 0, text, rangeStyle);
    if (fixValid()) {
        TextStyle lat{8, 7, kTextFrame, 0, 0};
        MapFormatLat(p.cursorLat, text, sizeof text);
        gfxDrawText(dc, 5, 198, text, lat);
        TextStyle lon{8, 7, kTextFrame | kTextRightAlign, 0, 0};
        MapFormatLon(p.cursorLon, text, sizeof text);
        gfxDrawText(dc, 215, 198, text, lon);
        MapDrawPanCursorInfo(dc, p.gps.latitude, p.gps.longitude, p.cursorLat, p.cursorLon, units);
        panDrawCrosshair(dc, kCentreX, kCentreY);
    } else {
        TextStyle none{1, 31, kTextCentreOnX, 0, 0};
        gfxDrawText(dc, 110, 198, "NO POSITION FIX", none);
    }
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

// Puts the cursor back on the aircraft; the caller draws (at once, or by the refresh timer).
void panRecentre()
{
    Page& p = g_page;
    // Acts only on a pending request, which a fresh page record or SIG_PAN_RECENTRE sets.
    // Reopening the page without one keeps the cursor where the user left it.
    if (!p.recentre) return;
    p.rangeMode = 0;
    p.shown = 1;
    p.found = 0;
    fetchGps();
    p.navDataFresh = GetCommonData(CDTS_NAV_DATA, CDTS_DEST_PAN);
    // Without a fix there is no aircraft position to go to, so the cursor keeps its old place.
    if (fixValid()) {
        p.cursorLat = clampLat(p.gps.latitude);
        p.cursorLon = p.gps.longitude;
    }
    p.recentre = 0;
}

// Coming back from the information page passes false, so the cursor stays on the spot whose item
// was being looked at.
void open(G2Process& s, bool withRecentre)
{
    showMenu();
    if (withRecentre) panRecentre();
    sendOpeningKeys(s);
    panDraw(s);
    g2pArmTimer(s, TMR_PAN_REFRESH, kRefreshMs);
    s.state = PAN_SHOWN;
}

void hide(G2Process& s, int32_t state)
{
    menuHide();
    gfxHideContext(context());
    // A refresh left running would expire in a state that does not handle it.
    g2pCancelTimer(s, TMR_PAN_REFRESH);
    s.state = state;
}

void sendCreateUserWaypoint(const G2Process& s)
{
    // The payload is two 4-byte little-endian values, latitude first. If no record can be
    // allocated, no waypoint signal is sent. After g2s_output the record is no longer touched
    // here.
    uint8_t* r = g2s_alloc(kSignalPayload + 8);
    if (r == nullptr) return;
    writeLeS32(r + kSignalPayload, g_page.cursorLat);
    writeLeS32(r + kSignalPayload + 4, g_page.cursorLon);
    g2s_output(SIG_CREATE_USER_WAYPOINT, s.pid, makePid(TASK_USERWP, 0), r);
}

// One set of knob keys serves two modes. In range mode the inner knob steps the range by one index
// at either speed; otherwise both knobs move the cursor, which needs a position fix.
void knob(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    if (p.rangeMode) {
        switch (key) {
        case KEY_INNER_LEFT:
        case KEY_INNER_LEFT_FAST: panSetRange(p.rangeIndex - 1); break;
        case KEY_INNER_RIGHT:
        case KEY_INNER_RIGHT_FAST: panSetRange(p.rangeIndex + 1); break;
        default: return;   // the outer knob does nothing here
        }
    } else {
        if (!fixValid()) return;
        if (!panMoveCursor(key, p.rangeNm, p.mapTrack, &p.cursorLat, &p.cursorLon)) {
            g2pReportUnexpectedAnswer(s.pid, key);
            return;
        }
    }
    // A zero delay brings the redraw forward without drawing inside the key handler; that expiry
    // then goes back to the normal interval.
    g2pArmTimer(s, TMR_PAN_REFRESH, 0);
}

void shownKey(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    switch (key) {
    case KEY_PAGE_PAN:
        // After a radio key the PAN key only ends the interruption and restores the knob mode; it
        // does not recentre, even if a request is pending.
        if (p.excursion) {
            if (p.savedRangeMode) p.rangeMode = 1;
            p.excursion = 0;
        } else {
            panRecentre();
            sendOpeningKeys(s);
        }
        g2pArmTimer(s, TMR_PAN_REFRESH, 0);
        return;
    case KEY_PAN_NEXT:
        if (p.found >= 2) {
            // Wraps from the last item to the first: with three found, shown runs 1, 2, 3, 1.
            p.shown = static_cast<uint16_t>(p.shown >= p.found ? 1 : p.shown + 1);
            g2pArmTimer(s, TMR_PAN_REFRESH, 0);
        }
        return;
    case KEY_PAN_MARK:
        if (!fixValid()) return;
        sendCreateUserWaypoint(s);
        sendReturnFocus(s.pid, kPageUser);
        return;
    case KEY_DIRECT:
        // The item goes out before the focus changes, so the direct-to task is sent its waypoint
        // first.
        sendShowWaypoint(s.pid, TASK_DIRECT, g_page.item);
        hide(s, PAN_HIDDEN);
        sendReturnFocus(s.pid, kPageDirect);
        return;
    case KEY_INFO:
        sendShowWaypoint(s.pid, TASK_INFO, g_page.item);
        sendReturnFocus(s.pid, kPageInfo);
        // Unlike hide, this leaves the menu and the context alone and stops only the refresh,
        // since the page is resumed from PAN_INFO.
        g2pCancelTimer(s, TMR_PAN_REFRESH);
        s.state = PAN_INFO;
        return;
    case KEY_LINE1:
        p.rangeMode = p.rangeMode ? 0 : 1;
        menuSetAttribute(0, static_cast<uint8_t>(p.rangeMode));
        g2pArmTimer(s, TMR_PAN_REFRESH, 0);
        return;
    case KEY_CRSR: sendReturnFocus(s.pid, kPageMap); return;
    case KEY_COM:
    case KEY_VOR:
    case KEY_XPDR:
        // Only the first radio key saves the knob mode. A second one would otherwise overwrite the
        // saved mode with the 0 set below.
        if (!p.excursion) {
            p.excursion = 1;
            p.savedRangeMode = p.rangeMode ? 1 : 0;
            p.rangeMode = 0;
            g2pArmTimer(s, TMR_PAN_REFRESH, 0);
        }
        return;
    case KEY_ENTER: return;
    default: break;
    }
    // This range test relies on the eight knob codes being consecutive, 145 to 152.
    if (key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
        knob(s, key);
        return;
    }
    // A remaining key closes the page only if it is a global one; others are ignored.
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) hide(s, PAN_HIDDEN);
}

// Signals every started state takes alike; false for the others.
bool common(G2Process& s, const uint8_t* record, int32_t signal)
{
    Page& p = g_page;
    switch (signal) {
    case SIG_PAN_RANGE_INDEX:
        // While the database status is awaited, false sends the signal on to the state switch,
        // which discards it.
        if (s.state == PAN_WAIT_DB) return false;
        // The signal counts ranges from 1, so 14 selects index 13. A value of 0 becomes -1, which
        // panSetRange clamps to 0.
        panSetRange(static_cast<int32_t>(record[kSignalPayload]) - 1);
        return true;
    case SIG_PAN_RECENTRE:
        if (s.state == PAN_WAIT_DB) return false;
        p.recentre = 1;
        return true;
    case SIG_PAN_TRACK:
        if (s.state == PAN_WAIT_DB) return false;
        p.mapTrack = normaliseDegrees(readLeFloat(record + kSignalPayload));
        p.compassTrack = normaliseDegrees(readLeFloat(record + kSignalPayload + 4));
        return true;
    default: return false;
    }
}

// Start-up comes first, then the signals common to the started states, then the handling by state.
// Nothing but SIG_INIT is accepted before the shared data is subscribed.
G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    Page& p = g_page;
    if (s.state == PAN_INIT) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        p = Page{};
        SubscribeCommonData(CDTS_NAV_DATA, CDTS_DEST_PAN, &p.navData);
        SubscribeCommonData(CDTS_GPS, CDTS_DEST_PAN, &p.gps);
        SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_PAN, &p.sysMode);
        // This must follow the system mode subscription, because choosing the range reads the unit
        // from that copy.
        panInitRanges();
        s.state = PAN_WAIT_DB;
        return G2_CONSUMED;
    }
    if (common(s, record, signal)) return G2_CONSUMED;
    switch (s.state) {
    case PAN_WAIT_DB:
        if (signal == SIG_PAN_DB_STATUS) {
            p.databaseStatus = readLeS32(record + kSignalPayload);
            s.state = PAN_HIDDEN;
        } else if (signal == SIG_KEY && record[kSignalPayload] == KEY_PAGE_PAN) {
            // Before the database status arrives the page cannot open, so the PAN key hands the
            // focus to the map page.
            sendReturnFocus(s.pid, kPageMap);
        } else {
            return G2_DISCARDED;
        }
        return G2_CONSUMED;
    case PAN_HIDDEN:
        if (signal == SIG_KEY && record[kSignalPayload] == KEY_PAGE_PAN) open(s, true);
        else return G2_DISCARDED;
        return G2_CONSUMED;
    case PAN_SHOWN:
        if (signal == TMR_PAN_REFRESH) {
            fetchGps();
            p.navDataFresh = GetCommonData(CDTS_NAV_DATA, CDTS_DEST_PAN);
            panDraw(s);
            // Armed after the drawing, so the interval runs from the end of one redraw and a slow
            // one delays the next instead of piling up expiries.
            g2pArmTimer(s, TMR_PAN_REFRESH, kRefreshMs);
            return G2_CONSUMED;
        }
        if (signal == SIG_KEY) {
            p.lastKey = record[kSignalPayload];
            shownKey(s, p.lastKey);
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    case PAN_INFO:
        if (signal != SIG_KEY) return G2_DISCARDED;
        p.lastKey = record[kSignalPayload];
        if (p.lastKey == KEY_PAGE_PAN) {
            open(s, false);
        } else if (p.lastKey != KEY_INFO) {
            int32_t global = 0;
            opIsGlobalKey(nullptr, nullptr, p.lastKey, &global);
            if (global) hide(s, PAN_HIDDEN);
        }
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&) { g_page = Page{}; }

const G2ProcessDef kPanDef{TASK_PAN, PAN_INIT, kPanTimers, std::size(kPanTimers), dispatch, resetVariables};

}  // namespace

G2Process panProc{&kPanDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(pan, panProc)

PanView panView()
{
    const Page& p = g_page;
    // The values are matched to PanView by position, so the order here must follow the order of
    // its members.
    return {panProc.state, p.cursorLat, p.cursorLon, p.recentre,    p.rangeIndex, p.range, p.rangeNm,
            p.rangeMode,   p.found,     p.shown,     p.item,        p.mapTrack,   p.compassTrack};
}

double panRangeFromTable(uint8_t distanceUnits, int32_t index)
{
    const int32_t i = std::clamp(index, 0, kPanRanges - 1);
    // Nautical and statute miles share the same numbers: index 8 is 10 in either, and 20 in
    // kilometres.
    return distanceUnits == 0 || distanceUnits == 1 ? kPanRangeNm[i] : kPanRangeKm[i];
}

bool panMoveCursor(uint8_t key, double rangeNm, float mapTrack, Semicircle* lat, Semicircle* lon)
{
    double fraction = 0.05;
    float relative = 0.0f;
    switch (key) {
    // The fast keys fall through to share the direction of the slow ones and change only the step.
    case KEY_INNER_LEFT_FAST: fraction = 0.3; [[fallthrough]];
    case KEY_INNER_LEFT: relative = 180.0f; break;
    case KEY_INNER_RIGHT_FAST: fraction = 0.3; [[fallthrough]];
    case KEY_INNER_RIGHT: relative = 0.0f; break;
    case KEY_OUTER_LEFT_FAST: fraction = 0.3; [[fallthrough]];
    case KEY_OUTER_LEFT: relative = 270.0f; break;
    case KEY_OUTER_RIGHT_FAST: fraction = 0.3; [[fallthrough]];
    case KEY_OUTER_RIGHT: relative = 90.0f; break;
    default: return false;
    }
    // The key's direction is relative to the top of the map, so the track is added and the sum
    // wrapped. With a range of 50 NM and a track of 350, the fast outer knob to the right moves
    // the cursor 15 NM on bearing 80, since 350 + 90 is 440.
    const float bearing = normaliseDegrees(mapTrack + relative);
    Semicircle outLat = *lat, outLon = *lon;
    MapDestPointSemi(*lat, *lon, rangeNm * fraction, bearing, &outLat, &outLon);
    *lat = clampLat(outLat);
    *lon = outLon;
    return true;
}

// The hook is read at each redraw, so a change shows on the next one; passing null stops the plan
// from being drawn.
void navmapSetPlanDrawHook(PanPlanDrawHook hook) { g_planDraw.store(hook); }
