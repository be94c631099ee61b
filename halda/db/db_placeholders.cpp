// Stand-ins for the services of db_placeholders.h until their owners build them: an empty
// user-waypoint store (no waypoints, so the user region is not among the regions in use) and,
// until the variation module is built, no magnetic model (the variation falls back to the manual
// setting). Written on the start-up thread only.
#include "db_placeholders.h"

#if __has_include("dbmap.h")
#include "dbmap.h"   // the user-waypoint work area that discovery allocates
#define DB_HAVE_USER_AREA 1
#endif

namespace {

DbKey g_userIndex[500]{};

// The key index of the store: in discovery's work area (after the count and the 500 slots) when
// there is one, else in a block of its own; either way keyed as the RAM area.
const uint8_t* keyIndex()
{
#ifdef DB_HAVE_USER_AREA
    if (uint8_t* area = DbUserArea()) {
        DbSetRamArea(area, static_cast<uint32_t>(kDbUserAreaSize));
        return area + 2 + 500 * 27;
    }
#endif
    DbSetRamArea(g_userIndex, sizeof g_userIndex);
    return reinterpret_cast<const uint8_t*>(g_userIndex);
}

}  // namespace

void DbUserLoad()
{
    keyIndex();
    g_dbUserLoaded = 1;
}

DbKey DbUserIndexKey() { return DbRamKey(keyIndex()); }

#ifndef DB_HAVE_MAGVAR
int32_t MagVarLoadModelNow(const uint8_t*, size_t) { return 0; }
#endif
