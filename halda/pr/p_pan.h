// The pan page (task 5, context 7 "pan", opened by the function key "PAN" or CRSR on the map): a
// cursor moved with the knobs over a track-up map around the present position, the nearest
// database item at the cursor with its distance and bearing from the aircraft, handed to the
// direct-to or information page, and a user waypoint made at the cursor ("MRK"). The map page
// tells it its range index, track and re-centre requests by signals.
//
// Threads: the process runs on its own thread and draws its map with its own projection; the
// nearby features come from navmap_near (under "MAPNEAR"), the plan from the hook the plan
// drawing installs (navmapSetPlanDrawHook). Its record (panView) is that thread's, read by tests
// on the thread that drives the process.
#pragma once

#include <cstdint>

#include "g2_proc.h"
#include "geo_types.h"
#include "gfx.h"
#include "navmapleg.h"
#include "waypoint_ref.h"

G2_DECLARE_PROCESS_API(pan)

extern G2Process panProc;

constexpr int32_t kPanRanges = 19;
// The pan page's ranges by index 0..18: nautical (and statute) miles, and kilometres.
extern const float kPanRangeNm[kPanRanges];
extern const float kPanRangeKm[kPanRanges];

struct PanView {
    int32_t state;             // 5 waiting for SIG_INIT, 3 for the database status, 1 hidden, 2 shown, 4 info on top
    Semicircle cursorLat, cursorLon;
    int32_t recentre;
    int32_t rangeIndex;
    double range;              // in the user's unit
    double rangeNm;            // the map's scale
    int32_t rangeMode;         // the knob changes the range
    uint16_t found;            // items equally near the cursor
    uint16_t shown;            // 1-based
    WaypointRef item;
    float mapTrack, compassTrack;
};
PanView panView();

// The range in the user's unit (0 nm, 1 sm, 2 km) of an index (clamped to 0..18).
double panRangeFromTable(uint8_t distanceUnits, int32_t index);
// The cursor moved by a knob key (145-152) `rangeNm` x 0.05 (slow) or 0.3 (fast) along the map
// track's direction for the key, its latitude kept within 80 degrees; false for another key.
bool panMoveCursor(uint8_t key, double rangeNm, float mapTrack, Semicircle* lat, Semicircle* lon);

// Draws the plan over a pan or preview map (the plan drawing installs it): mode 7 pan page,
// skipSpecific with the waypoint the caller draws itself, `present` the caller's aircraft position
// (for the legs flown from it). Without a hook no plan is drawn.
using PanPlanDrawHook = void (*)(DisplayContext* dc, int32_t mode, double mapRange, float rotation,
                                 int32_t skipSpecific, const WaypointRef& specific, const LegDrawPosition& present);
void navmapSetPlanDrawHook(PanPlanDrawHook hook);
