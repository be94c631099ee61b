// The map page's own variables and the parts of the page that work on them: the map setups with
// their layers, side menus and ranges (navmap_setup.cpp), the data fields in the radio boxes and
// their value renderers (navmap_fields.cpp) and the drawing of the map window (navmap_draw.cpp).
// The navmap process (p_navmap.cpp) owns the variables and calls these on its own thread.
//
// Threads: everything here belongs to the map page's thread. navmapPage() hands that thread (and
// tests on their own thread) the page record. Another thread that draws a map uses navmap.h and
// navmapsym.h with its own projection and passes its own copies in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx.h"
#include "gps.h"
#include "map_field_ids.h"
#include "navmap.h"
#include "navrecords.h"
#include "sysmode.h"
#include "waypoint_ref.h"

constexpr int kMapRangeRows = 2;
constexpr uint8_t kMapRangeAutoLow = 0;
constexpr uint8_t kMapRangeAutoHigh = 20;
constexpr uint8_t kMapRangeDefaultIndex = 14;
constexpr uint8_t kMapLabelFixedColour = 255;
constexpr uint8_t kMapLabelAutoColour = 247;
constexpr size_t kMapRangeLabelSize = 42;
constexpr int kMapDataSlots = 6;
// Room for one formatted value (a value is at most 41 characters).
constexpr size_t kMapValueTextSize = 48;
// The info page's assist map is drawn into the context that page names (23 from the info page).
constexpr int32_t kMapAssistContext = 23;
// Statute miles and kilometres in a nautical mile.
constexpr double kMapSmPerNm = 1.150779356061;
constexpr double kMapKmPerNm = 1.852;
// A ground speed above this (kt) counts as moving: times and fuel to go are shown.
constexpr float kMapMovingKt = 5.4f;

// The timer shown on the map (shared-data item 16, published by the timers page; 10 bytes).
struct QOR_PACKED MapTimer {
    int16_t hours;
    int16_t minutes;
    int16_t seconds;
    int32_t shown;
};
static_assert(sizeof(MapTimer) == 10);
static_assert(offsetof(MapTimer, shown) == 6);

// The range table: row 0 nautical and statute miles, row 1 kilometres; 0 selects the automatic
// range.
extern const float kMapRangeTable[kMapRangeRows][kMapRangeCount];

struct NavmapPage {
    uint8_t mapIndex = 1;                // 1..4
    int32_t originX = 0, originY = 12;   // map frame in context 0
    int32_t centreX = 110, centreY = 141;
    uint8_t active = 1;                  // 0 not shown, 1 shown, 2 shown with the focus
    uint8_t mapAssist = 0;
    int32_t mapKeyRepeat = 0;
    uint8_t previousMap = 1;
    uint8_t otherMapRangeIndex = 1;      // the info page's assist map
    int32_t assistContext = kMapAssistContext;
    WaypointRef assistWaypoint{};
    int32_t infoInRadioStack = 0;
    uint8_t infoLastRadioStackKey = 0;
    // The map timer field and its blinking.
    MapTimer timer{};
    int32_t blinkOn = 0;
    int32_t blinkPhase = 0;
    int32_t demoSeeded = 0;
    bool rebuildRestartsPlans = false;   // the armed rebuild restarts the plans (not only a direct-to)
    uint8_t lastKey = 0;
    float trackTrue = 0.0f, trackMagnetic = 0.0f, lastTrack = 0.0f;
    int32_t trackLatch = 0;
    int32_t integrityAlert = 0;
    int32_t xpdrStrip = 1;               // the transponder strip occupies the lower radio box
    int32_t dataFieldRedraw = 1;
    int32_t databasePresent = 0;
    int32_t redrawPeriodMs = 200;
    int32_t redrawCount = 0;
    // Time spent in map-window redraws (diagnostics and the benchmark).
    uint64_t redrawMicros = 0;
    uint32_t redraws = 0;
    // Setups, menus and ranges.
    MapSettings settings[kMapSetups]{};
    uint32_t displayState[kMapSetups]{};   // the setups' display-state words, worked on here
    uint8_t menuShown = 0;
    uint8_t lastMenu = 1;
    uint8_t currentRangeIndex = kMapRangeDefaultIndex;
    uint8_t autoIndex = kMapRangeDefaultIndex;
    double range = 0.0;                  // in the user's unit
    char rangeLabel[kMapRangeLabelSize] = "";
    uint8_t labelColour = kMapLabelFixedColour;
    // Data fields.
    int32_t fields[kMapSetups][kMapDataSlots]{};
    uint8_t slotCursor = 0;
    int32_t singleEngine = 0;
    // The right-engine fuel-flow valid word of the air-data record (item 20), which nothing
    // publishes on this unit: 0, so the aircraft counts as single-engined.
    int32_t airDataRightFlowValid = 0;
    // Copies of the shared records (fetched on the map page's thread).
    GpsData gps{};
    NavInfoData navInfo{};
    int32_t navInfoFresh = 0;
    NavData navData{};
    AltitudeData altitude{};
    SysModeData sysMode{};
    FuelData fuel{};
    int32_t fuelFresh = 0;
    float gridAltitudeFt = 0.0f, gridAltitudeM = 0.0f;
    int32_t gridAltitudeValid = 0;
    int32_t gridFresh = 0;
};

NavmapPage& navmapPage();
// The current map's display-state word.
uint32_t& navmapState();
// Writes the four setups (with their display-state words) as item 38.
void navmapSaveSettings();

// ---- setups, menus, ranges -------------------------------------------------------------------
// Range table, automatic index, setups from item 38, menu state, redraw period.
void navmapInitRanges();
// The automatic range index for a distance to the active waypoint (in the row's unit): the first
// index from 1 to 19 of which 75 % of the entry exceeds the distance; 19 when none does.
uint8_t navmapAutoRangeIndex(int row, double distance);
// Works out the range, label, label colour and index of the drawing from the page and its copies;
// `sendIndex` receives the index to tell the pan and display-link processes (nullptr: none).
void navmapSendRange(uint8_t* sendIndex);
// "A" when automatic, the value ("%d", "%1.1f" or "%1.2f") and "nm", "sm" or "km".
void navmapFormatRange(char* label, size_t size, double value, int32_t automatic, uint8_t distanceUnits);
double navmapRangeToNm(double value, uint8_t distanceUnits);
void navmapDrawLabels(DisplayContext* dc);
uint8_t navmapNextLayerState(uint8_t state);
// The labels and attributes of menu `menu` (1..4) for the current map; false for another number.
bool navmapMenuLabels(uint8_t menu, const char* labels[5], uint8_t attributes[5]);
void navmapShowMenu();
void navmapCloseMenu();
// ENTER and the line keys (the page's last key).
void navmapMenuKey();
// The knob keys (the page's last key).
void navmapRangeKey();
void navmapSwitchMap(uint8_t oldMap, uint8_t newMap);

// Hooks the process installs: the menu time-out timer, redraw and data fields.
struct NavmapHooks {
    void (*armMenuTimer)() = nullptr;
    void (*redraw)() = nullptr;
    // A knob key for an open simulator entry box: true when a box took it.
    bool (*simKnob)(uint8_t key) = nullptr;
};
void navmapSetHooks(const NavmapHooks& hooks);

// ---- data fields -----------------------------------------------------------------------------
struct DataFieldDef {
    const char* line1;
    const char* line2;     // nullptr: one-line label
    int32_t valueBelow;
};
extern const DataFieldDef kDataFields[kMapDataFieldCount];

void navmapInitDataFields();
// Minutes and seconds below an hour, else hours and minutes (rounded), 99:59 beyond.
void navmapSplitTime(int32_t seconds, int32_t* a, int32_t* b);
// The value texts of the renderers (without unit glyphs); `side` of the track error 'L', 'R' or 0,
// `arrow` of the cross-track 130 (right), 131 (left) or 0.
void navmapDistanceText(char* out, size_t size, float value, int32_t valid);
void navmapTimeText(char* out, size_t size, int32_t a, int32_t b, int32_t valid);
// To the nearest 10 (halves away from zero); a value beyond int32 gives the nearest end, NaN 0.
int32_t navmapRoundVerticalSpeed(float value);
// Whole degrees 0..359, rounded (a non-finite value gives 0).
int32_t navmapRoundDegrees(double degrees);
// Tracks and headings are shown true when the variation is neither manual nor set.
bool navmapTrueReference(const SysModeData& sysMode);
// Fuel "%5.1f" (at most 99999.9) or "-----.-".
void navmapFuelText(char* out, size_t size, float value, int32_t valid);
// The fuel endurance as hours and minutes: 31 seconds or more round the minute up, 60 minutes
// make an hour, beyond 99 hours 99:59.
void navmapEnduranceSplit(int32_t hours, int32_t minutes, int32_t seconds, int32_t* a, int32_t* b);
// A NaN error reads as no value.
void navmapTrackErrorText(char* out, size_t size, float degrees, int32_t valid, char* side);
void navmapCrossTrackText(char* out, size_t size, float value, int32_t valid, uint8_t* arrow);
// Fuel flow "%4.1f" or "----.-".
void navmapFuelFlowText(char* out, size_t size, float value, int32_t valid);
// The value renderers of the data fields and the corner fields: each draws its value right-aligned
// at x in `style` (the caller's value style), its unit, where it has one, by the units of the
// page's system-mode copy; `valid` 0 draws the value's dashes.
void navmapFmtDistance(float nm, float sm, float km, DisplayContext* dc, int32_t x, int32_t y,
                       const TextStyle& style, int32_t valid);
void navmapFmtAltitude(float ft, float m, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                       int32_t valid);
void navmapFmtSpeed(float kt, float mph, float kmh, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                    int32_t valid);
// True ("%3d@T") when the variation is neither manual nor set, else magnetic.
void navmapFmtTrack(double trueDeg, double magneticDeg, DisplayContext* dc, int32_t x, int32_t y,
                    const TextStyle& style, int32_t valid);
// True when `reference` (the guidance's variation source) is negative, else magnetic.
void navmapFmtBearing(double trueDeg, double magneticDeg, int32_t reference, DisplayContext* dc, int32_t x, int32_t y,
                      const TextStyle& style, int32_t valid);
// `values` in the five fuel units, shown in the page's fuel unit.
void navmapFmtFuel(const float values[kFuelUnitCount], DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                   int32_t valid);
void navmapFmtFuelFlow(const float values[kFuelUnitCount], DisplayContext* dc, int32_t x, int32_t y,
                       const TextStyle& style, int32_t valid);
void navmapFmtTime(int32_t a, int32_t b, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                   int32_t valid);
void navmapFmtTrackError(float degrees, DisplayContext* dc, int32_t x, int32_t y, const TextStyle& style,
                         int32_t valid);
void navmapFmtCrossTrack(float nm, float sm, float km, DisplayContext* dc, int32_t x, int32_t y,
                         const TextStyle& style, int32_t valid);
// The row a value-below field draws its value on: the row of slot 2 for slot 1, of 4 for 3, of 5
// for 4; the others keep their own.
int32_t navmapFuelValueRow(int32_t row);
// Single-engined (the air-data record has no valid right-engine flow): every slot of the current
// map showing the right-engine flow shows the flow instead. Runs at every redraw of the data
// fields; the flag is stored (item 45) when it changes.
void navmapApplySingleEngine();
void navmapDrawDataField(DisplayContext* dc, int32_t field, int32_t slot, int32_t selected);
void navmapDrawDataFields();
void navmapShowDataFields(int32_t window);
void navmapHideDataFields(int32_t window);
void navmapDataFieldsOnSwitch(uint8_t oldMap, uint8_t newMap);
void navmapFieldSelectKey();
void navmapEndFieldSelect();
// Field numbers outside the catalogue become the default field of their slot.
void navmapSanitiseFields(int32_t fields[kMapSetups][kMapDataSlots]);

// ---- locks ---------------------------------------------------------------------------------
// "MAPNEAR" guards the map page's nearby lists, "MAPFP" its plan copy, for pages that draw from
// them on their own threads. Created once (the first power-on); a failure is reported.
void navmapCreateLocks();
int32_t navmapLockNearby();
void navmapUnlockNearby();
int32_t navmapLockPlan();
void navmapUnlockPlan();

// ---- map window ------------------------------------------------------------------------------
void navmapSelectTrack();
void navmapRedraw();
void navmapDrawMap(DisplayContext* dc);
void navmapDrawHeadingArc(DisplayContext* dc);
void navmapDrawTrackLabel(DisplayContext* dc, int32_t x, int32_t y, int32_t fixValid);
// The map window cleared with its compass band, and the corner fields shown.
void navmapDrawEmptyFrame();
// The info page's assist map (north up, 1.24 times the range, the assist waypoint in the centre)
// and its range label.
void navmapDrawAssistMap(DisplayContext* dc, double rangeNm);
void navmapDrawAssistRange(DisplayContext* dc, const char* label);
// The map timer field (context 5): styles, drawing, and showing or hiding it by the timer's shown
// flag and the blink.
void navmapInitTimerField();
void navmapDrawTimerField();
void navmapUpdateTimerField();
// Diagnostic texts of the map page.
void navmapDrawStats();
// The four corner fields (distance, bearing, ground speed, time to go): shown, their first
// drawing, every drawing.
void navmapShowCorners();
void navmapInitCornerStyles();
void navmapDrawCorners();
// True when `dc` is the map window and the cells (in its coordinates) would reach under what the
// page puts over the window: the corner fields over its corners, or the position-source mark
// ("SIM") at its lower left, with a little room beside it. A name there would show cut ("IN",
// "SIMUMMA"): the map leaves it off.
bool navmapAreaCovered(const DisplayContext* dc, const ScreenArea& cells);
// The same for a text drawn at (x, y) in `style`.
bool navmapTextCovered(const DisplayContext* dc, int32_t x, int32_t y, const char* text, const TextStyle& style);
// The position-source labels at the lower left of the map window.
void navmapDrawLoiLabel(DisplayContext* dc);
void navmapDrawDrLabel(DisplayContext* dc);
