// The nearest lists: the back end of the nearest page. It keeps the search reference (the present
// position or a chosen waypoint), runs one nearest search per category within 600 NM for at most
// 20 results, expands the results into one row each (ARTCC and FSS: one row per frequency),
// computes each row's distance and bearing in the pilot's units, draws a window of rows into the
// nearest context and hands the page the selected row's waypoint or frequency. It also owns the
// runway limits (settings item 51) that decide which airports the database's nearest search takes.
//
// Threads: the nearest page's thread is the only caller (nrst_draw.cpp included), so the module
// state below takes no lock; the shared-data copies are fetched under the shared-data service's
// own locking. The runway limits reach the database filter through its atomics
// (DbNearSetRunwayLimits). The one exception is the console's view of the last drawn list
// (NrstSnapshot), which the page publishes under the leaf mutex of nrst_draw.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db.h"
#include "db_near.h"
#include "db_unpk.h"
#include "db_user.h"
#include "gfx.h"
#include "waypoint_ref.h"

// The list categories: the database record types searched, except for airspaces.
enum NearestCategory : uint8_t {
    NRST_INT = 1,
    NRST_AIRPORT = 2,
    NRST_VOR = 3,
    NRST_NDB = 4,
    NRST_AIRSPACE = 6,
    NRST_ARTCC = 9,
    NRST_FSS = 10,
    NRST_USER = 30,
};

constexpr uint16_t kNrstRangeNm = 600;
constexpr uint16_t kNrstMaxRows = 20;
constexpr uint16_t kNrstAirspaceEntries = 31;
constexpr size_t kNrstFreqBufferSize = 42;   // the page's frequency text (char[42])

// True for the eight list categories.
bool NrstIsCategory(uint8_t category);
// Rows per window: 3 for airspaces, ARTCC and FSS (three-line rows), 4 for the others.
uint8_t NrstRowsPerWindow(uint8_t category);

// One list row: a part for every category side by side; a search fills its category's part and
// the common tail.
struct NearestItem {
    AirportInfo airport;
    AirportDetail airportDetail;
    VorInfo vor;
    NdbInfo ndb;
    IntInfo intersection;
    UserWaypointForm user;
    AirspaceText airspace;
    CommInfo comm;           // the row's one frequency in frequencies[0]
    char freqText[8];        // airport: chosen frequency "%6.3f", or "------"
    char freqLabel[10];      // airport: "TWR ", "CTAF", "UNIC" or empty
    int32_t distance;        // tenths of the pilot's distance unit
    int16_t bearing;         // true, whole degrees (VOR: the course to the station on its radial)
    int32_t magBearing;      // 0..359, valid when magStatus is non-zero
    int16_t magVar;          // whole degrees, west positive
    int32_t magStatus;       // MagVarGet's status
};

// The 6-byte form of the runway limits exchanged with the page.
struct QOR_PACKED RunwayLimitsPacked {
    uint8_t surface;
    uint8_t lighting;
    int32_t minLength;
};
static_assert(sizeof(RunwayLimitsPacked) == 6);

constexpr int32_t kRwyLengthStep = 500;
constexpr int32_t kRwyLengthMax = 9500;
// The limits when settings item 51 cannot be read, and each field's value when it is out of range.
constexpr RunwayLimits kRunwayLimitsDefault{0, 1, 0};

// ---- the operations the page calls ----------------------------------------------------------------
void NrstSetContext(DisplayContext* dc);
int NrstIsDbReady();
// Fetches the GPS and altitude copies; 1 with a valid fix.
int NrstGetPosition();
// useWaypoint non-zero: the reference is the waypoint; 0: the GPS copy's position (present
// position).
void NrstSetReference(WaypointRef ref, int useWaypoint);
uint8_t NrstUpdateList(uint8_t category);
int NrstComputeList(uint8_t category);
uint8_t NrstGetListCount(uint8_t category);
// Draws the window from `firstRow` with the cursor on window row `cursorRow`; the cursor row's
// tunable frequency text goes to `freqText` (kNrstFreqBufferSize bytes). Returns the cursor row's
// absolute index (0 when nothing is drawn).
uint8_t NrstDrawRow(uint8_t category, int firstRow, int cursorRow, char* freqText);
WaypointRef NrstGetEntryWaypoint(uint8_t category, uint8_t row);
void NrstFormatText(WaypointRef ref, char* buffer, size_t size);

void NrstLoadRwyLimits();
void NrstSaveRwyLimits(RunwayLimitsPacked limits);
RunwayLimitsPacked NrstGetRwyLimits();
void NrstFormatRwyLength(int minLength, char* buffer, size_t size);

// ---- operations the unit itself does not call ------------------------------------------------------
// Ident and distance text from the present position; *relativeBearing the bearing relative to the
// true track.
void NrstFormatDistance(WaypointRef ref, char* ident, size_t identSize, char* distance, size_t distanceSize,
                        int* relativeBearing);
void NrstLoadEntry(WaypointRef ref);
void NrstDumpWaypoint(WaypointRef ref);

// ---- rules, for the drawing and the tests ---------------------------------------------------------
// Runway limits as stored, corrected field by field: a value outside its range takes its default.
RunwayLimits NrstCorrectRwyLimits(RunwayLimits stored);
// The airport row's frequency: the first tower (6), else CTAF (9), else unicom (8) entry of the
// list; label and "%6.3f" text, or an empty label and "------".
void NrstChooseAirportFreq(const AirportDetail& detail, char* label, size_t labelSize, char* text, size_t textSize);
// The distance text of a row from tenths: "%d" above 999, "%3d" from 100, else "%3d.%1d".
void NrstFormatRowDistance(int32_t tenths, char* buffer, size_t size);
// The bearing text: magnetic "%3d@" (returns 0) while the status is non-zero and not negative,
// else the true bearing "%3d" (returns 1: the "T" mark follows).
int NrstFormatRowBearing(const NearestItem& item, char* buffer, size_t size);
// Tenths of a NM in the pilot's unit (0 NM, 1 statute miles, 2 kilometres), truncated.
int32_t NrstConvertDistance(int32_t tenthsNm, uint8_t units);

// Read access to the rows for the drawing, the console and the tests; nullptr past the count.
const NearestItem* NrstItem(uint8_t category, uint8_t row);
// The reference as the lists use it (the present-position flag in *presentPosition).
WaypointRef NrstReference(int* presentPosition);

// ---- the console's view ----------------------------------------------------------------------------
// The last list the page drew, as text (one line per row: number, name, frequency, distance,
// bearing), with the reference and the category; published by NrstDrawRow.
std::string NrstSnapshot();
// The "NRST" console command set: HELP, LIST. Prints through the console's writer (bsp.h).
void nrstConsoleCommand(char* line);
