// Stand-ins for the services of db_placeholders.h until their owner builds them: an empty
// user-waypoint store (no waypoints, so the user region is not among the regions in use). Written
// on the start-up thread only.
#include "db_placeholders.h"

#include "dbmap.h"   // the user-waypoint work area that discovery allocates

namespace {

DbKey g_userIndex[500]{};

// The key index of the store: in discovery's work area (after the count and the 500 slots) when
// there is one, else in a block of its own; either way keyed as the RAM area.
const uint8_t* keyIndex()
{
    if (uint8_t* area = DbUserArea()) {
        DbSetRamArea(area, static_cast<uint32_t>(kDbUserAreaSize));
        return area + 2 + 500 * 27;
    }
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
