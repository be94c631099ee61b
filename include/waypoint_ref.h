// WaypointRef: the 21-byte reference by which every subsystem names a waypoint (carried whole in
// signals such as SIG_SHOW_WAYPOINT, in navigation legs and in path records). Plain record; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "le_bytes.h"

struct QOR_PACKED WaypointRef {
    int16_t type;        // record type: 1 intersection, 2 airport, 3 VOR, 4 NDB, 30 user waypoint, ...
    char ident[7];       // NUL-terminated; database identifiers blank-filled to 6 characters
    uint32_t key;        // DbKey of the record, 0 = none
    Semicircle lat;
    Semicircle lon;
};
static_assert(sizeof(WaypointRef) == 21, "WaypointRef is a 21-byte record");
static_assert(offsetof(WaypointRef, ident) == 2);
static_assert(offsetof(WaypointRef, key) == 9);
static_assert(offsetof(WaypointRef, lat) == 13);
static_assert(offsetof(WaypointRef, lon) == 17);
