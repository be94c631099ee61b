// The map window of the map page: track selection, compass band, track and range labels, nearby
// features (navmap_near.cpp), the own-ship icon, the position-source label and the four corner fields
// (see navmap_page.h). State: the page record of navmap_page.h, touched by the map page's thread
// only, and the two map locks.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "AIRSPACE.h"
#include "c_declar.h"
#include "ctx_ids.h"
#include "gfxicons.h"
#include "info.h"
#include "kernel.h"
#include "magvar.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "navmap_plan.h"
#include "navmap_sim.h"
#include "navmapsym.h"
#include "numutil.h"

namespace {

constexpr uint8_t kMapBackground = 232;
constexpr uint32_t kMapClient = 0;        // the map page's client of the nearby cache
constexpr uint16_t kSlowCms = 154;
constexpr int32_t kCornerContexts[] = {CTX_NWCORNER, CTX_NECORNER, CTX_SWCORNER, CTX_SECORNER};

KernelSemaphore g_nearbyLock;
KernelSemaphore g_planLock;
std::once_flag g_locksOnce;
std::atomic<bool> g_locksReady{false};   // an obtain before the creation would wait for ever

float magneticOf(float trueDeg, const GpsData& gps)
{
    int16_t magnetic = 0;
    const int16_t tenths = TruncToInt16(std::trunc(trueDeg) * 10.0);
    TrueToMag(gps.latitude, gps.longitude, nullptr, tenths, magnetic);
    return magnetic / 10.0f;
}

// The corner fields' text styles: label, value, unit glyph.
TextStyle cornerLabelStyle() { return TextStyle{1, 47, 0, 0, 0}; }
TextStyle cornerValueStyle() { return TextStyle{2, 7, kTextRightAlign, 0, 0}; }
TextStyle cornerUnitStyle() { return TextStyle{6, 7, 0, 0, 0}; }

// A corner's stored background and its label; the value follows.
DisplayContext* startCorner(int32_t ctx, void (*background)(DisplayContext*), const char* label, int32_t lx, int32_t ly)
{
    DisplayContext* dc = gfxGetContext(ctx);
    background(dc);
    TextStyle l = cornerLabelStyle();
    gfxDrawText(dc, lx, ly, label, l);
    return dc;
}

// The track readout's text and style (navmapDrawTrackLabel).
TextStyle trackLabel(int32_t fixValid, char (&text)[16])
{
    const NavmapPage& p = navmapPage();
    TextStyle style{3, 255, kTextCentreOnX | kTextFrame, 0, 0};
    if (!fixValid) {
        style.font = 8;
        std::snprintf(text, sizeof text, "---@");
    } else if (navmapTrueReference(p.sysMode)) {
        std::snprintf(text, sizeof text, "%3dT", static_cast<int>(navmapRoundDegrees(p.trackTrue)));
    } else {
        std::snprintf(text, sizeof text, "%3d@", static_cast<int>(navmapRoundDegrees(p.trackMagnetic)));
    }
    return style;
}

// Where the track readout stands at the top of the window (navmapDrawMap, navmapSwitchMap), with
// a pixel of room around it.
ScreenArea trackLabelArea()
{
    const NavmapPage& p = navmapPage();
    char text[16];
    const TextStyle style = trackLabel(p.gps.fixValid, text);
    const int32_t w = gfxTextWidth(text, style);
    const int32_t x = p.originX + 110 - w / 2, y = p.originY + 13;
    return {x - 1, y - 1, x + w + 1, y + gfxFontHeight(style) + 1};
}

// The position-source marks at the lower left of the window, framed, standing on row 162.
constexpr uint8_t kMarkFont = 2;
constexpr int32_t kMarkBaseline = 162;
// Blank columns and rows a label keeps from a mark, so that the two never read as one word
// ("SIMNISQU").
constexpr int32_t kMarkRoom = 2;

void drawLowerLeftLabel(DisplayContext* dc, const char* text)
{
    TextStyle style{kMarkFont, 31, kTextFrame, 0, 0};
    gfxDrawText(dc, 0, kMarkBaseline - gfxFontHeight(style), text, style);
}

struct SourceMark {
    const char* text;
    void (*draw)(DisplayContext* dc);
};
constexpr SourceMark kLoiMark{"LOI", navmapDrawLoiLabel};
// By position source 1 (dead reckoning), 2 (simulator), 3 (demonstration).
constexpr SourceMark kSourceMarks[] = {
    {"DR", navmapDrawDrLabel}, {"SIM", navmapDrawSimLabel}, {"DEMO", navmapDrawDemo}};

// The mark the redraw puts over the map window, nullptr for none: without a fix, or from a GPS
// fix, "LOI" only while the integrity alert stands.
const SourceMark* sourceMark(const NavmapPage& p)
{
    const int32_t source = p.gps.fixValid ? p.gps.source : 0;
    if (source == 0) return p.integrityAlert ? &kLoiMark : nullptr;
    if (source < 1 || source > static_cast<int32_t>(std::size(kSourceMarks))) return nullptr;
    return &kSourceMarks[source - 1];
}

}  // namespace

void navmapCreateLocks()
{
    std::call_once(g_locksOnce, [] {
        const int32_t near = kernelCreateSemaphore(&g_nearbyLock, "MAPNEAR", 1, OS_PRIORITY);
        if (near != 0) G2_REPORT(REPORT_ERROR, "F000", "Cannot create FastMapNearbySemaphore semaphore:  %X\r\n", near);
        const int32_t plan = kernelCreateSemaphore(&g_planLock, "MAPFP", 1, OS_PRIORITY);
        if (plan != 0) G2_REPORT(REPORT_ERROR, "F000", "Cannot create DrawFPSemaphore semaphore:  %X\r\n", plan);
        g_locksReady = near == 0 && plan == 0;
    });
}

int32_t navmapLockNearby() { return g_locksReady ? kernelObtainSemaphore(&g_nearbyLock, OS_SUSPEND) : OS_INVALID_POINTER; }
void navmapUnlockNearby() { kernelReleaseSemaphore(&g_nearbyLock); }
int32_t navmapLockPlan() { return g_locksReady ? kernelObtainSemaphore(&g_planLock, OS_SUSPEND) : OS_INVALID_POINTER; }
void navmapUnlockPlan() { kernelReleaseSemaphore(&g_planLock); }

void navmapSelectTrack()
{
    NavmapPage& p = navmapPage();
    const GpsData& g = p.gps;
    if (p.navData.trueHeadingValid || (g.velocityValid && g.groundSpeedCms > kSlowCms)) {
        p.trackTrue = g.trueTrack / 10.0f;
        p.lastTrack = p.trackTrue;
        p.trackMagnetic = g.magneticTrack / 10.0f;
    } else if (p.trackLatch == 1) {
        p.trackTrue = p.lastTrack;
        p.trackMagnetic = magneticOf(p.trackTrue, g);
    } else {
        p.trackTrue = 0.0f;
        p.lastTrack = 0.0f;
        p.trackMagnetic = magneticOf(0.0f, g);
    }
}

void navmapDrawHeadingArc(DisplayContext* dc)
{
    NavmapPage& p = navmapPage();
    const bool trueRef = navmapTrueReference(p.sysMode);
    const float track = trueRef ? p.trackTrue : p.trackMagnetic;
    if (p.gps.fixValid) {
        // The compass letters lie over the map, which runs up to the arc: each gets a patch of map
        // background first, so that no label of the features or the route runs through it. The
        // letters turn under the track readout, which keeps its place: one that would run into it
        // is left out ("33" beside "345°" read as one number).
        const int32_t heading = TruncToInt32(track * 10.0f);
        MapMaskCompassLabels(dc, p.originY, heading, kMapBackground);
        const ScreenArea readout = trackLabelArea();
        MapDrawCompassArc(dc, p.originY, heading, 1, &readout);
    } else {
        MapDrawCompassArc(dc, p.originY, 0, 0);
    }
    if (p.navData.magneticHeadingValid && p.navData.trueHeadingValid) {
        const float heading = trueRef ? p.navData.trueHeading : p.navData.magneticHeading;
        float angle = heading - track;
        if (angle < 0.0f) angle += 360.0f;
        gfxDrawArcHeadingSymbol(dc, angle);
    }
}

void navmapDrawTrackLabel(DisplayContext* dc, int32_t x, int32_t y, int32_t fixValid)
{
    char text[16];
    TextStyle style = trackLabel(fixValid, text);
    gfxDrawText(dc, x, y, text, style);
}

void navmapDrawMap(DisplayContext* dc)
{
    NavmapPage& p = navmapPage();
    navmapSendRange(nullptr);
    const double rangeNm = navmapRangeToNm(p.range, p.sysMode.distance_units);
    if (p.mapAssist) {
        navmapDrawAssistMap(dc, rangeNm);
        return;
    }
    MapSetWindow(110, 141, 127, 220, 196);
    if (!p.gps.fixValid) {
        MapDrawCompassArc(dc, p.originY, 0, 0);
    } else {
        MapSetScale(p.gps.latitudeMas, rangeNm, p.trackTrue);
        MapSetCentre(p.gps.latitudeMas, p.gps.longitudeMas);
        navmapPublishLayerState(navmapState());
        navmapDrawNearby(dc, 0, rangeNm, rangeNm, p.gps.latitude, p.gps.longitude, kMapClient, 1, 1);
        navmapDrawFlightPlan(dc, kPlanDrawMap, rangeNm, rangeNm, p.trackTrue, 0, WaypointRef{},
                             (navmapState() & kMapStateFlightPlan) != 0, {p.gps.latitude, p.gps.longitude, p.gps.fixValid});
        navmapDrawHeadingArc(dc);
    }
    navmapDrawTrackLabel(dc, p.originX + 110, p.originY + 13, p.gps.fixValid);
    navmapDrawLabels(dc);
    if (!p.blinkOn) navmapUpdateTimerField();
    gfxDrawShipIcon(dc, p.centreX, p.centreY);
}

void navmapRedraw()
{
    NavmapPage& p = navmapPage();
    const auto started = std::chrono::steady_clock::now();
    if (p.mapAssist) {
        DisplayContext* assist = gfxGetContext(p.assistContext);
        if (!assist) return;
        // The information page blanks this context too (InfoMapLock).
        if (InfoMapLock() != 0) return;
        gfxClearContext(assist, kMapBackground);
        navmapDrawMap(assist);
        gfxSwapBuffers(assist);
        InfoMapUnlock();
        return;
    }
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    gfxClearContext(dc, kMapBackground);
    p.originX = 0;
    p.originY = 12;
    p.centreX = p.originX + 110;
    p.centreY = p.originY + 129;
    navmapDrawMap(dc);
    if (const SourceMark* mark = sourceMark(p)) mark->draw(dc);
    else if (p.gps.fixValid && p.gps.source != 0)
        G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %d\r\n", static_cast<int>(p.gps.source));
    gfxSwapBuffers(dc);
    p.redrawMicros += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    ++p.redraws;
}

void navmapDrawEmptyFrame()
{
    NavmapPage& p = navmapPage();
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    gfxClearContext(dc, kMapBackground);
    MapDrawCompassArc(dc, p.originY, 0, 0);
    gfxSwapBuffers(dc);
    navmapShowCorners();
}

void navmapShowCorners()
{
    for (int32_t ctx : kCornerContexts) gfxShowContext(gfxGetContext(ctx));
}

// The corner styles are fixed (cornerLabelStyle and its siblings): the first drawing gives the
// corners their backgrounds and dashes.
void navmapInitCornerStyles() { navmapDrawCorners(); }

void navmapDrawCorners()
{
    const NavmapPage& p = navmapPage();
    const NavInfoData& n = p.navInfo;
    const bool moving = p.gps.fixValid && p.gps.groundSpeedKt > kMapMovingKt;
    const TextStyle value = cornerValueStyle();

    DisplayContext* dc = startCorner(CTX_NWCORNER, gfxLoadCornerBitmap0, "DIST", 4, 20);
    const double nm = n.distance;
    navmapFmtDistance(static_cast<float>(nm), static_cast<float>(nm * kMapSmPerNm), static_cast<float>(nm * kMapKmPerNm), dc,
                      54, 2, value, p.navInfoFresh && n.distanceValid);
    gfxSwapBuffers(dc);

    dc = startCorner(CTX_NECORNER, gfxLoadCornerBitmap1, "BRG", 24, 20);
    navmapFmtBearing(n.bearingTrue / 10.0, n.bearingMagnetic / 10.0, n.variationSource, dc, 50, 2, value,
                     p.navInfoFresh && n.bearingValid);
    gfxSwapBuffers(dc);

    // The ground speed keeps its value 12 pixels left of the unit in every unit (the data fields'
    // speed renderer sets it by the unit's width).
    dc = startCorner(CTX_SWCORNER, gfxLoadCornerBitmap2, "GS", 4, 2);
    const uint8_t units = p.sysMode.distance_units <= 2 ? p.sysMode.distance_units : 0;
    const float gs = units == 1 ? p.gps.groundSpeedMph : units == 2 ? p.gps.groundSpeedKmh : p.gps.groundSpeedKt;
    char text[kMapValueTextSize];
    if (moving) std::snprintf(text, sizeof text, "%3.0f", gs > 999.0f ? 999.0f : gs);
    else std::snprintf(text, sizeof text, "---");
    const uint8_t glyph = units == 1 ? 49 : units == 2 ? 48 : 47;
    TextStyle unit = cornerUnitStyle();
    gfxDrawChar(dc, 54 - gfxCharWidth(glyph, unit), 13, glyph, unit);
    TextStyle v = value;
    gfxDrawText(dc, 54 - 12, 13, text, v);
    gfxSwapBuffers(dc);

    dc = startCorner(CTX_SECORNER, gfxLoadCornerBitmap3, "ETE", 29, 2);
    int32_t a = 0, b = 0;
    navmapSplitTime(n.timeToGo, &a, &b);
    navmapFmtTime(a, b, dc, 52, 14, value, moving && n.distanceValid);
    gfxSwapBuffers(dc);
}

bool navmapAreaCovered(const DisplayContext* dc, const ScreenArea& cells)
{
    if (dc != gfxGetContext(CTX_MAP)) return false;
    const ScreenArea on{dc->x + cells.x0, dc->y + cells.y0, dc->x + cells.x1, dc->y + cells.y1};
    for (int32_t ctx : kCornerContexts) {
        const DisplayContext* c = gfxGetContext(ctx);
        if (on.x0 < c->x + c->width && on.x1 > c->x && on.y0 < c->y + c->height && on.y1 > c->y) return true;
    }
    if (const SourceMark* mark = sourceMark(navmapPage())) {
        const TextStyle style{kMarkFont, 0, 0, 0, 0};
        const int32_t top = kMarkBaseline - gfxFontHeight(style);
        const int32_t right = gfxTextWidth(mark->text, style);
        if (cells.x0 < right + kMarkRoom && cells.x1 > -kMarkRoom && cells.y0 < kMarkBaseline + kMarkRoom &&
            cells.y1 > top - kMarkRoom)
            return true;
    }
    return false;
}

bool navmapTextCovered(const DisplayContext* dc, int32_t x, int32_t y, const char* text, const TextStyle& style)
{
    return navmapAreaCovered(dc, {x, y, x + gfxTextWidth(text, style), y + gfxFontHeight(style)});
}

void navmapDrawLoiLabel(DisplayContext* dc) { drawLowerLeftLabel(dc, "LOI"); }
void navmapDrawDrLabel(DisplayContext* dc) { drawLowerLeftLabel(dc, "DR"); }
