// Stand-ins for the services of db_placeholders.h until their owners build them: an empty
// user-waypoint store (no waypoints, so the user region is not among the regions in use), no
// magnetic model (the variation falls back to the manual setting), and items 7 and 8 kept here
// for the readers that ask for them. Written on the start-up thread only.
#include "db_placeholders.h"

namespace {
DbKey g_userIndex[500]{};
}

void DbUserLoad()
{
    DbSetRamArea(g_userIndex, sizeof g_userIndex);
    g_dbUserLoaded = 1;
}

DbKey DbUserIndexKey()
{
    DbSetRamArea(g_userIndex, sizeof g_userIndex);
    return DbRamKey(g_userIndex);
}

int32_t MagVarLoadModel(double) { return 0; }

void DbRegisterItems() {}

void DbPublishItems(const DbInfo&, const DbSection&) {}
