// The identifier entry widget: the pilot picks a waypoint with the two concentric knobs. The outer
// knob moves a cursor over the identifier, name and city lines and the region line; the inner knob
// spins the character under the cursor, and after every spin the database offers the first record
// whose text begins with what is typed so far (the one nearest the present position among
// duplicates, marked "dup"). The region line switches between the combined index ("ALL") and the
// per-type regions; list mode steps through an index record by record. The widget draws a
// seven-row box into the calling page's context and hands back the chosen waypoint.
//
// Threads: the nearest, user-waypoint, flight-plan, procedure and direct-to pages use it one at a
// time from their own process threads. It works on the database's search context (g_dbSearch)
// under the database lock (DbStateLock), like the searches it calls; its own state (the page's
// context, the GPS copy of destination 12, the row texts) belongs to the page that has it open.
#pragma once

#include <cstdint>

#include "gfx.h"
#include "waypoint_ref.h"

// The spin alphabet: the first 46 characters are offered ('A' to '.'); the final '/' never is.
constexpr char kIdentCharset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #~&'(),-./";
constexpr int32_t kIdentSpinChars = 46;
static_assert(sizeof kIdentCharset == 48, "47 characters and the NUL");

constexpr int32_t kEnterWptRows = 7;
constexpr int32_t kEnterWptColumns = 16;

// Actions of EnterWptEdit.
enum EnterWptAction : int32_t {
    ENTER_TOGGLE_LIST = 0,
    ENTER_SPIN_UP = 2,
    ENTER_SPIN_DOWN = 3,
    ENTER_CURSOR_RIGHT = 4,
    ENTER_CURSOR_LEFT = 5,
};

// The default user waypoint made when there is neither a database nor a user waypoint: at the
// sample region's main airport (Seattle-Tacoma).
constexpr const char* kDefaultUserIdent = "#VEMAR";
constexpr double kDefaultUserLatDeg = 47.447943;
constexpr double kDefaultUserLonDeg = -122.310276;

void EnterWptInit();
// Opens the entry on a page (with `use`: at the reference's waypoint, else where the last entry
// ended); the result of EnterWptDraw.
int32_t EnterWptBegin(DisplayContext* dc, WaypointRef ref, int32_t use);
// 1 when the record was found and selected, else 0.
int32_t EnterWptLoad(const char* ident, uint8_t type, Semicircle lat, Semicircle lon);
int32_t EnterWptKey(int32_t keyCode);
void EnterWptEdit(int32_t action, int32_t step);
// Moves the index slot to the nearest of the records sharing its key text.
void EnterWptPickNearest(uint32_t* slot);
WaypointRef EnterWptGetWaypoint();
int32_t EnterWptDraw();
void EnterWptDrawRow(int32_t row, int32_t column, int32_t length, const char* text, int32_t flags);
void EnterWptFormat();
void EnterWptClear();
// Row text r (0..6) as last formatted: 16 characters and a NUL.
const char* EnterWptRowText(int32_t row);
