// The map page's smaller pictures: the info page's assist map (drawn into that page's context),
// the map timer field (context 5) and the page's diagnostic texts (see navmap_page.h). State: the
// page record, on the map page's thread.
#include <cstdio>

#include "c_declar.h"
#include "ctx_ids.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "navmapleg.h"
#include "navmapsym.h"

namespace {

constexpr uint8_t kAssistWaypointColour = 247;
// Widens the view past the nominal range: with rangeNm 10, navmapDrawAssistMap scales its window
// to 12.4 nm and tests nearby features against the same distance.
constexpr double kAssistRangeFactor = 1.24;
constexpr uint32_t kAssistClient = 3;   // the assist map's client of the nearby cache
constexpr uint8_t kNorthArrow = 132;

}  // namespace

// The range text ends at x 159, in a filled box while infoInRadioStack is 0 and with a plain frame
// otherwise.
void navmapDrawAssistRange(DisplayContext* dc, const char* label)
{
    const NavmapPage& p = navmapPage();
    TextStyle style{1, 255, kTextRightAlign | (p.infoInRadioStack == 0 ? kTextFilledBox : kTextFrame), 0, 0};
    gfxDrawText(dc, 159, 0, label, style);
}

void navmapDrawAssistMap(DisplayContext* dc, double rangeNm)
{
    const NavmapPage& p = navmapPage();
    const WaypointRef& w = p.assistWaypoint;
    // Window, scale and centre go in before anything is drawn, because the nearby drawing projects
    // its points through them. rangeNm itself still goes to that drawing as the map range, so its
    // declutter steps follow the nominal range and not the widened one.
    MapSetWindow(80, 110, 137, 160, 220);
    MapSetScaleSemi(w.lat, rangeNm * kAssistRangeFactor, 0.0f);
    MapSetCentreSemi(w.lat, w.lon);
    // The assist map shows no plan marks.
    navmapDrawNearby(dc, p.assistContext, rangeNm, rangeNm * kAssistRangeFactor, w.lat, w.lon, kAssistClient, 1, 0);
    // Drawn after the nearby features, so the assist waypoint lies on top of whatever shares its
    // place.
    MapDrawWaypoint(dc, p.assistContext, rangeNm, w, 80, 110, kAssistWaypointColour);
    navmapDrawAssistRange(dc, p.rangeLabel);
    TextStyle north{8, 11, kTextRightAlign | kTextFrame, 0, 0};
    const char arrow[2] = {static_cast<char>(kNorthArrow), '\0'};
    gfxDrawText(dc, 158, 15, arrow, north);
    gfxDrawText(dc, 158, 35, "N", north);
}

// ---- the timer field ---------------------------------------------------------------------------

void navmapInitTimerField()
{
    NavmapPage& p = navmapPage();
    p.blinkOn = 0;
    p.blinkPhase = 0;
}

void navmapDrawTimerField()
{
    const NavmapPage& p = navmapPage();
    DisplayContext* dc = gfxGetContext(CTX_MAPTIMER);
    if (!dc) return;
    gfxShowContext(dc);
    gfxClearContext(dc, 3);
    const PenStyle frame{0, 1, 47, 0};
    gfxDrawRect(dc, 0, 0, 41, 23, frame);
    TextStyle style{1, 7, kTextFrame, 0, 0};
    char text[16];
    const MapTimer& t = p.timer;
    // The field holds two numbers, so the seconds give way once an hour is reached: 1 h 05 min 30
    // s shows "01:05", while 5 min 30 s shows "05:30".
    if (t.hours != 0) std::snprintf(text, sizeof text, "%02d:%02d", t.hours, t.minutes);
    else std::snprintf(text, sizeof text, "%02d:%02d", t.minutes, t.seconds);
    gfxDrawText(dc, 11, 1, "TMR", style);
    gfxDrawText(dc, 1, 11, text, style);
    gfxSwapBuffers(dc);
}

// A shown timer is redrawn on each call and takes precedence over blinking. With blinkOn at 1,
// calls alternate between hiding and drawing, so the blink rate is the call rate; after
// navmapInitTimerField the phase is 0 and the first blinking call hides the field.
void navmapUpdateTimerField()
{
    NavmapPage& p = navmapPage();
    DisplayContext* dc = gfxGetContext(CTX_MAPTIMER);
    if (p.timer.shown != 0) {
        navmapDrawTimerField();
    } else if (p.blinkOn == 1) {
        if (p.blinkPhase != 0) navmapDrawTimerField();
        else if (dc) gfxHideContext(dc);
        p.blinkPhase = !p.blinkPhase;
    } else if (dc) {
        gfxHideContext(dc);
    }
}

void navmapDrawStats()
{
    const NavmapPage& p = navmapPage();
    const uint32_t pieces = navmapTakeLegPieceCount();
    G2_REPORT(REPORT_TRACE, "MNAV", "Total S:%d C:%d/%d R:%dmsec", static_cast<int>(pieces),
              static_cast<int>(p.redraws), static_cast<int>(p.redrawMicros / 1000), p.redrawPeriodMs);
    G2_REPORT(REPORT_TRACE, "MNAV", "Cross track error: Valid:%d Value:%f", p.navInfo.crossTrackValid,
              static_cast<double>(p.navInfo.crossTrack));
}
