// The user-waypoint field editor: a user waypoint edited as ten fixed-width texts, one character at
// a time. The outer knob moves a cursor over the columns and fields, the inner knob spins the
// character under it through a set that depends on the field and the column, and leaving a field
// checks it against its limits (which are what the stored record can hold). Also the conversions
// between the texts and the store's form (UserWaypointForm), the position from a reference
// waypoint's radial and distance, and the identifier entry's hold on the user waypoints.
//
// '_' stands for an empty column. Field texts (width, placeholder):
//   0 ident      6  "#" and five identifier characters               "#_____"
//   1 latitude  10  " 47@30.00N" (geotext.h)
//   2 longitude 10  "122@18.00W"
//   3 reference  6  identifier of the reference waypoint              empty when none
//   4 distance   6  from the reference in the pilot's unit, "__12.3"  "____._"
//   5 radial     3  magnetic, whole degrees                           "___"
//   6 freq name  6  letters, digits, blanks                           "______"
//   7 frequency  7  COM frequency in MHz, "118.000" to "136.975"      "118.000"
//   8 runway     5  length in feet (0-16383) or metres (0-4993)       "_____"
//   9 elevation  6  sign column, then feet (-1000 to 31767) or metres (-305 to 9682)  "______"
//
// Threads: the user-waypoint page's process thread. The store and the identifier entry's search
// context are shared with other pages; every operation on them goes through their own locking
// (the database lock).
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"
#include "db_user.h"
#include "waypoint_ref.h"

enum UserWptFieldIndex : int32_t {
    UWF_IDENT = 0,
    UWF_LAT = 1,
    UWF_LON = 2,
    UWF_REFERENCE = 3,
    UWF_DISTANCE = 4,
    UWF_RADIAL = 5,
    UWF_FREQ_NAME = 6,
    UWF_FREQ = 7,
    UWF_RUNWAY = 8,
    UWF_ELEVATION = 9,
};
constexpr int32_t kUserWptFieldCount = 10;
constexpr size_t kUserWptTextSize = 42;

// Texts as the record can hold them (the elevation word keeps elevation + 1000 ft in 15 bits, the
// runway word the length in feet in 14 bits).
constexpr int32_t kUserWptRunwayMaxFt = 16383;
constexpr int32_t kUserWptRunwayMaxM = 4993;
constexpr int32_t kUserWptElevationMinFt = -1000;
constexpr int32_t kUserWptElevationMaxFt = 31767;
constexpr int32_t kUserWptElevationMinM = -305;
constexpr int32_t kUserWptElevationMaxM = 9682;

// Field widths (where UserWptTerminateFields puts the NUL) and the cursor's last columns.
extern const uint8_t kUserWptFieldWidth[kUserWptFieldCount];
extern const uint8_t kUserWptLastColumn[kUserWptFieldCount];

struct UserWptFields {
    char text[kUserWptFieldCount][kUserWptTextSize];
};

// The editor's state in the page record: the texts, the reference waypoint (type 0: none chosen),
// the cursor and the units it works in (system mode: distance 0 NM, 1 SM, 2 km; altitude 0 feet,
// 1 metres), which the page sets before each call.
struct UserWptEditor {
    UserWptFields fields;
    WaypointRef reference;
    int32_t field;       // 0-9
    uint8_t column;      // 1-based
    int32_t changed;     // 1 after a spin, until the field is committed
    uint8_t distanceUnits;
    uint8_t altitudeUnits;
};

// ---- texts ---------------------------------------------------------------------------------
// Writes a NUL at each field's width.
void UserWptTerminateFields(UserWptFields& fields);
// The position's latitude and longitude texts (geotext.h), each cut to 10 characters; the buffers
// hold kUserWptTextSize. Returns 1.
int32_t UserWptFormatLatLon(Semicircle lat, Semicircle lon, char* latText, char* lonText);
// The distance text of a value in tenths ("__12.3"; whole part capped at 9999).
void UserWptFormatDistance(int32_t tenths, char* out, size_t outSize);
// The field texts of the store's form: the form's texts, no reference, the runway and elevation
// in the altitude unit.
void UserWptToFields(const UserWaypointForm& form, UserWptFields& fields, uint8_t altitudeUnits);
// UserUnpk of the waypoint's key, then UserWptToFields.
void UserWptLoadFields(const WaypointRef& waypoint, UserWptFields& fields, uint8_t altitudeUnits);
// The store's form of the texts: '_' in the identifier and the frequency name read as blanks, the
// frequency held within 118.000-136.975 MHz, an all-'_' elevation as 0, runway and elevation in
// feet within what the record holds.
void UserWptMakeForm(const UserWptFields& fields, uint8_t altitudeUnits, UserWaypointForm& form);

// ---- the store -----------------------------------------------------------------------------
// DbUserAdd of the fields' form: DBU_DONE (3) with *key the new waypoint, DBU_EXISTS (0) when
// another waypoint holds the identifier, DBU_FULL (1). `key` may be null.
int32_t UserWptAdd(const UserWptFields& fields, int32_t overwrite, uint8_t altitudeUnits, DbKey* key);
// DbUserModify of the waypoint with the fields' form: DBU_DONE, DBU_EXISTS, DBU_BAD_KEY.
int32_t UserWptModify(const WaypointRef& waypoint, const UserWptFields& fields, int32_t overwrite,
                      uint8_t altitudeUnits);
// DbUserDelete of the waypoint; when the store is then empty the identifier entry leaves the user
// region. Returns 1 when the store is empty.
int32_t UserWptDelete(const WaypointRef& waypoint);
// The user waypoint holding the identifier text ("#" and five characters, '_' read as blank),
// other than `except`; 0 when none does.
DbKey UserWptHolderOf(const char* identText, DbKey except);

// ---- position from a reference -------------------------------------------------------------
// Direction 0: radial and distance from the reference to the fields' position (and the
// reference's identifier); direction 1: the position from the reference's radial and distance.
// Ends with UserWptTerminateFields.
void UserWptRadDist(const WaypointRef& reference, UserWptFields& fields, int32_t direction, uint8_t distanceUnits);

// ---- editing -------------------------------------------------------------------------------
// Inner knob (150, 152 up; 149, 151 down; one step each): spins the character under the cursor.
// With a reference chosen, the other way of giving the position follows the step at once (a step
// in the latitude or longitude gives radial and distance, one in the distance or radial the
// position). Returns true when a character changed.
bool UserWptSpin(UserWptEditor& editor, uint8_t key);
// Outer knob (146, 148 right; 145, 147 left): commits the field, then moves the cursor over the
// columns and on to the next or previous field. Returns true for a knob key.
bool UserWptMoveCursor(UserWptEditor& editor, uint8_t key);
// Checks the current field against its limits (and recomputes radial and distance or the
// position when a reference is chosen and the field changed); clears `changed`.
void UserWptCommitField(UserWptEditor& editor);
// The number of characters the cursor covers at the editor's position (2 on the frequency's
// 25 kHz pair, else 1).
int32_t UserWptCursorLength(const UserWptEditor& editor);

// ---- the identifier entry on the user waypoints -----------------------------------------------
// Puts the identifier entry on the first user waypoint (identifier order), or off the user region
// when the store is empty.
void UserWptEntrySelectUser();
// Sets the entry's cursor column to column - 1.
void EnterWptSetCursor(uint8_t column);
// Ends the entry's activity (shown, duplicate search and position flags), so that later entry
// keys change its state without drawing.
DbSearchContext* EnterWptEnd();
