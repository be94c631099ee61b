// Waypoint information: GetWaypoint, which makes the WaypointRef of a database key for every
// subsystem, and the waypoint information page's back end, which loads the facts of one waypoint
// by type, computes its distance and bearing from the present position and draws the page's
// sections (identifier header, distance and bearing, variation and coordinates, facility facts,
// sunrise and sunset, runways, frequencies and a frequency's detail). InfoIsInTerminal tells
// whether the present position is within 30 NM of a plan's origin or destination.
//
// Threads: GetWaypoint and InfoIsInTerminal's geometry use no state and run on any process
// thread. Everything else runs on the information page's thread, its only caller: the module
// state (the page's context, the GPS copy of destination 11, the last range and the records of the
// waypoint last loaded) belongs to that page and takes no lock.
//
// The page's map context (23) is drawn by two threads: the map page draws the assist map into it,
// the information page blanks it before it shows it for another waypoint. "INFOMAP" (InfoMapLock)
// is held by each around its clearing, drawing and buffer swap; the compositor copies the context
// under its buffer lock as every context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "db_unpk.h"
#include "db_search.h"
#include "db_user.h"
#include "gfx.h"
#include "waypoint_ref.h"

// Page kinds (chosen by the page from the waypoint type).
enum InfoPageKind : uint8_t {
    INFO_AIRPORT = 0,
    INFO_VOR = 1,
    INFO_NDB = 2,
    INFO_NONE = 3,
    INFO_INTERSECTION = 4,
    INFO_USER = 5,
};

// Loaded records hold at most this many frequencies: the stored count is capped here.
constexpr uint32_t kInfoMaxFrequencies = kDbMaxFrequencies;
constexpr uint32_t kInfoMaxRunways = kDbMaxRunways;

void InfoSetContext(DisplayContext* dc);
// Fetches the GPS copy; 1 with a valid fix.
int32_t InfoGetPosition();

WaypointRef GetWaypoint(DbKey key);
WaypointRef InfoGetWaypoint(DbKey key);
// 0 neither, 1 the origin, 2 the destination is within 30 NM of the present position (the
// nearer one when both are; a tie gives the destination).
uint8_t InfoIsInTerminal(DbKey origin, DbKey destination);
// Loads the waypoint's records by type; 1 loaded, 0 not.
uint8_t InfoGetWptInfo(WaypointRef ref);
uint8_t InfoGetRunwayCount();
uint8_t InfoGetFreqCount();
// Distance (tenths of the distance unit) and bearing (degrees true) from the present position,
// for a VOR the reciprocal of its radial.
void InfoComputeRange(uint8_t kind);
struct InfoRange {
    int32_t distance;
    int16_t bearing;
};
InfoRange InfoGetRange();

int32_t InfoDrawFromPpos(int32_t y, int16_t variation, int32_t status);
int32_t InfoDrawCoordinates(int32_t y, int16_t variation, int32_t status, Semicircle lat, Semicircle lon, uint8_t kind);
// Draws the facility page of the loaded waypoint; `freqText` (size bytes) receives its frequency.
void InfoDrawFacility(DbKey key, uint8_t kind, uint8_t section, char* freqText, size_t size);
// Two runways per screen from `first`; 0xFF, or the runway whose selected end has ILS records
// (its localiser frequency then in locText).
// `selected` is a line of the window (0-3: two runways, two ends each); locText is emptied first.
uint8_t InfoDrawRunways(uint8_t first, uint8_t selected, char* locText, size_t size);
// Up to 8 frequencies from `first`, row `selected` of the window highlighted: returns the selected
// frequency's index (its text in freqText, emptied first; `detail` its index when it has remarks or
// sectors, else 255), or 255 when no row is selected.
uint8_t InfoDrawFrequencies(uint8_t first, uint8_t selected, uint8_t* detail, char* freqText, size_t size);
// The detail of one airport frequency: its use and frequency, its sector bearings and its remarks.
void InfoDrawFreqDetail(uint8_t index);
// The information page's name for it: the frequency is an airport's, not a navaid's.
inline constexpr void (&InfoDrawNavaidFreq)(uint8_t index) = InfoDrawFreqDetail;
// '&' becomes '^' in place.
void InfoFixNarrative(char* text);
void InfoDumpWaypoint(WaypointRef ref, int32_t flag);
void InfoCleanUserRecord(UserWaypointForm* form);

// "INFOMAP", the lock of the information page's map context (see the top of this file), created
// once by its first user; InfoMapLock returns 0 when held (anything else: a stop or no lock, and
// then no unlock).
void InfoMapCreateLock();
int32_t InfoMapLock();
void InfoMapUnlock();

// The texts of the sections, for their drawing and their tests.
// Distance from tenths: "%d" above 999 units (returns 0: no bearing pointer), "%3d" above 99,
// else "%3d.%1d"; returns 1 when the pointer may be drawn.
int32_t InfoFormatDistance(int32_t tenths, char* buffer, size_t size);
// The variation value of the coordinates section: "----", "TRUE", "15@ E", "20@ W".
void InfoFormatVariation(int16_t variation, int32_t status, char* buffer, size_t size);
// Bearing: true ("%3d", returns 1: draw the 'T' glyph) or magnetic ("%3d@").
int32_t InfoFormatBearing(int16_t bearing, int16_t variation, int32_t status, char* buffer, size_t size);
