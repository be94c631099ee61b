// After every case of a runner that links the test support, what the unit keeps across cases and
// no fixture puts back is set as a fresh process has it: ctest gives each case a process of its
// own, but a filter or a sanitized run takes many cases in one. Without it a case that installed
// an image in a vector of its own (or a RAM area on its stack) leaves the database readers keyed
// into memory freed at its end, which the next case's first search reads; a settings backing that
// was a fixture's member stays the store's; the write-state hook a power-on installed posts the
// "Not Saved" message from later cases' writes; and the steering filter carries its smoothed track
// into the next flight.
#include <gtest/gtest.h>

#include "E2Prom.h"
#include "db.h"
#include "db_near.h"
#include "db_unpk.h"
#include "file.h"
#include "magvar.h"
#include "navdb_image.h"
#include "rollsteer.h"

namespace {

void resetDatabaseReaders()
{
    navdbTakeBack();
    DbSetRamArea(nullptr, 0);
    DbSetFreqRemarkTable(0, 0);
    DbSetCommNameTable(0, 0);
    DbSetCommPlaceTable(0, 0);
    g_dbInitialised = 0;
    g_dbUserLoaded = 0;
    g_dbRegions = DbRegionTable{};
    g_dbSearch = DbSearchContext{};
    g_dbInfo = DbInfo{};
    g_dbRegionMask = 0;
    for (DbRegionName& n : g_dbRegionNames) n = DbRegionName{};
    MagVarUnloadModel();
    DbNearSetRunwayLimits(RunwayLimits{2, 0, 0});
}

class BetweenTests : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        resetDatabaseReaders();
        E2PromSetBacking(nullptr);
        FileRecordSetWriteStateHook(nullptr);
        RollSteeringReset();
    }
};

const bool g_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new BetweenTests);
    return true;
}();

}  // namespace
