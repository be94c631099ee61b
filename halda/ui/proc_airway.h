// Airway and exit lists of the flight-plan pages: the airways that pass through a waypoint (read
// from the airway references the database attaches to intersection, VOR and NDB records), the
// exits reachable along a chosen airway, the search of an airway segment again by its entry,
// exit and name (plan reload and reversal), the side-menu paging of the airway list, the airway
// choice row and the course and distance texts of plan rows.
//
// Threads: the flight-plan and direct-to pages and the flight-plan manager call these in their
// own tasks. The two pick lists and the paging state are one shared set (the last builder wins)
// and the module takes no lock, as the procedure lists do: a caller whose build-and-read sequence
// may overlap another's holds the manager's module lock "FpModLk" (FpModuleLock, fp.h) across it,
// before any flight lock. AirwayUsable, AirwayFindSegment, MakeWptItem and the text formatters
// touch no module state.
//
// Every walk along an airway chain reads through DbReadAt (bounded by the image) and stops after
// kAirwayMaxChain points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "gfx.h"
#include "waypoint_ref.h"

constexpr uint16_t kAirwayPickCapacity = 50;
constexpr uint16_t kAirwayExitCapacity = 200;
// Longest walk along one airway chain (points); an airway of the image is far shorter.
constexpr uint32_t kAirwayMaxChain = 1024;
constexpr uint8_t kAirwaySoftkeyColour = 47;

// One entry of the airway list.
struct QOR_PACKED AirwayPickEntry {
    uint32_t position;   // chain position of the waypoint on this airway
    char name[6];        // airway name, NUL-terminated
};
static_assert(sizeof(AirwayPickEntry) == 10);

// One entry of the exit list.
struct QOR_PACKED AirwayExitEntry {
    uint32_t position;   // chain position of the exit point
    uint32_t waypoint;   // DbKey of the exit waypoint
    char ident[7];       // its identifier, NUL-terminated
};
static_assert(sizeof(AirwayExitEntry) == 15);

// The airway list of the waypoint; its count (0 and the old list kept when the key is 0 or the
// record carries no usable tail).
uint16_t LoadAirwayList(DbKey key);
// 1 when at least one airway of the waypoint can be flown from it.
int32_t HasUsableAirway(const DbKey* key);
// The same question under the name the plan page's modify menu asks it by (no list is built).
inline constexpr int32_t (&AirwayBuildList)(const DbKey* key) = HasUsableAirway;
// 1 when the airway can be flown from the point at that chain position.
int32_t AirwayUsable(uint32_t position);
// The exit list for airway list entry `index`; its count (0 for an index beyond the list).
uint16_t LoadAirwayExits(uint16_t index);
// The entry and exit chain positions of a choice (0 for an index beyond its list).
void GetAirwaySelection(uint16_t airway, uint16_t exit, uint32_t* entryPosition, uint32_t* exitPosition);
// The exit waypoint (an empty reference for an index beyond the list).
WaypointRef AirwayExitRef(uint16_t exit);
// The reference of any database record (key 0 gives an empty identifier and no position).
WaypointRef MakeWptItem(DbKey key);
// 1 when both waypoints lie on an airway of that name and the way from entry to exit is allowed;
// the two chain positions then go out.
int32_t AirwayFindSegment(DbKey entry, DbKey exit, const char name[5], uint32_t* entryPosition,
                          uint32_t* exitPosition);
// Draws the airway choice row: mode 1 highlights the airway, 2 the exit, 3 the exit's first
// character (the cursor), others nothing.
void DrawAirwayRow(uint16_t airway, uint16_t exit, int32_t mode, DisplayContext* dc);
// Shows a page of airway names on the side menu: the first page when `restart` is set or the
// last page ended with "Main", else the next one.
void AirwaySoftkeys(int32_t restart);
// The airway list index of soft key k (0-4), or 255 (key 5 pages on while there are more).
uint8_t AirwaySoftkeysPage(int32_t key);
// Course text of a plan row: "---" above 3600 tenths or below 0 (no course), else whole degrees,
// "@" and 'T' or a blank.
void AirwayFormatCourse(int32_t course, int32_t trueFlag, char* out, size_t outSize);
// Distance text of a plan row from hundredths of a nautical mile: unit 1 statute miles, 2
// kilometres, others nautical miles; the unit's text follows when withUnit is set.
void FormatDistUnits(int32_t distance, int32_t unit, char* out, size_t outSize, int32_t withUnit);

// The lists as they stand (pages and tests). Entries beyond the count read as empty.
uint16_t AirwayListCount();
AirwayPickEntry AirwayListEntry(uint16_t index);
uint16_t AirwayExitCount();
AirwayExitEntry AirwayExitEntryAt(uint16_t index);
