// Map page settings through the settings store: defaults, the forced flight-plan bit, save and
// load round trips, and the range index kept within the range table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "E2Prom.h"
#include "exec_fixture.h"
#include "le_bytes.h"
#include "map_field_ids.h"
#include "navmap.h"
#include "store_fixture.h"

namespace {

// Runs the settings functions against a store held in memory. The backing is a member, so each
// test starts with a new one and no settings carry over between tests.
class MapSettingsTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        powerOnStore(&backing);   // an empty backing: every item starts from the store default
    }
    void TearDown() override
    {
        // Detaches the store while the backing still exists. The member is destroyed after
        // TearDown, and the store would otherwise keep a pointer to it.
        E2PromSetBacking(nullptr);
        ExecTest::TearDown();
    }
    E2PromMemoryBacking backing;
};

}  // namespace

TEST_F(MapSettingsTest, DefaultsDecode)
{
    MapSettings maps[kMapSetups];
    // Fills the setups with a pattern that matches none of the expected values, so a field that
    // MapLoadSettings left unwritten would fail the checks, including those for 0.
    std::memset(maps, 0xAB, sizeof maps);
    MapLoadSettings(maps);
    for (int m = 0; m < kMapSetups; ++m) {
        EXPECT_EQ(maps[m].trackHistory, 600000) << "map " << m;
        EXPECT_EQ(maps[m].displayState, 0x0E050555u) << "map " << m;
        EXPECT_EQ(maps[m].thirdWord, 0) << "map " << m;
    }
    const uint32_t state = kMapDefaultDisplayState;
    EXPECT_EQ(MapStateRangeIndex(state), 14u);
    for (MapLayer layer : {MAP_LAYER_AIRPORTS, MAP_LAYER_VORS, MAP_LAYER_NDBS, MAP_LAYER_INTERSECTIONS,
                           MAP_LAYER_USER, MAP_LAYER_AIRSPACE}) {
        EXPECT_EQ(MapStateLayer(state, layer), 1u) << "layer " << layer;
    }
    EXPECT_EQ(MapStateLayer(state, MAP_LAYER_LOW_AIRWAYS), 0u);
    EXPECT_EQ(MapStateLayer(state, MAP_LAYER_HIGH_AIRWAYS), 0u);
    EXPECT_NE(state & kMapStateFlightPlan, 0u);
    EXPECT_EQ(state & kMapStateInverted, 0u);
    EXPECT_NE(state & kMapStateAutoDeclutter, 0u);
    EXPECT_EQ(state & kMapStateTrackHistory, 0u);
    EXPECT_EQ(MapStateNavData(state), 0u);
    EXPECT_EQ(MapStateSelData(state), 0u);

    int32_t fields[kMapDataFields];
    EXPECT_EQ(MapLoadNavDataSettings(fields), 0);
    // The fields are compared by flat index in rows of six: field 7 is the second entry of the
    // second row, MAP_FIELD_ETA.
    const int32_t expected[kMapDataFields] = {
        MAP_FIELD_ALT,      MAP_FIELD_ALT,        MAP_FIELD_ALT,          MAP_FIELD_ALT,      MAP_FIELD_ALT, MAP_FIELD_UTC,
        MAP_FIELD_ALT,      MAP_FIELD_ETA,        MAP_FIELD_HDG,          MAP_FIELD_DTK,      MAP_FIELD_XTE, MAP_FIELD_UTC,
        MAP_FIELD_ALT,      MAP_FIELD_GPS_ALT,    MAP_FIELD_GPS_VS,       MAP_FIELD_TKE,      MAP_FIELD_TAS, MAP_FIELD_UTC,
        MAP_FIELD_DEST_ETA, MAP_FIELD_FUEL_ENDUR, MAP_FIELD_FUEL_TO_DEST, MAP_FIELD_DEST_ETE, MAP_FIELD_WND, MAP_FIELD_UTC,
    };
    for (int i = 0; i < kMapDataFields; ++i) EXPECT_EQ(fields[i], expected[i]) << "field " << i;
    // Starts at -1 so that the expected 0 must have been written by the load.
    int32_t single = -1;
    EXPECT_EQ(MapLoadSingleEngine(&single), 0);
    EXPECT_EQ(single, 0);
}

TEST_F(MapSettingsTest, SaveAndLoadRoundTripWithMapZerosFlightPlanForced)
{
    // Every setup different; the flight plan off on maps 0 and 2, on on map 1.
    MapSettings saved[kMapSetups] = {
        {1000, MapStateWithRangeIndex(0x00000001u, 3), 7},
        {2000, MapStateWithRangeIndex(0x00FF0AAAu, 20), -1},
        {3000, MapStateWithRangeIndex(0x00E40000u, 0), 0},
        {0, MapStateWithRangeIndex(0x0000FFFFu, 9), 123456},
    };
    ASSERT_EQ(MapSaveSettings(saved), 0);

    MapSettings loaded[kMapSetups];
    MapLoadSettings(loaded);
    for (int m = 0; m < kMapSetups; ++m) {
        // Only map 0 gets the flight plan bit added on loading. Map 2 is saved without it as well
        // and must come back without it.
        const uint32_t expected = (m == 0) ? saved[m].displayState | kMapStateFlightPlan : saved[m].displayState;
        EXPECT_EQ(loaded[m].trackHistory, saved[m].trackHistory) << "map " << m;
        EXPECT_EQ(loaded[m].displayState, expected) << "map " << m;
        EXPECT_EQ(loaded[m].thirdWord, saved[m].thirdWord) << "map " << m;
    }
    EXPECT_EQ(loaded[2].displayState & kMapStateFlightPlan, 0u) << "maps 1 to 3 keep their stored bit";

    // The item holds the 48 bytes as saved (the forced bit is applied on loading only).
    uint8_t item[48];
    // Each setup takes three little-endian 32-bit words, 12 bytes, so four fill the 48. Offset 4
    // is the display state of map 0, offset 12 the track history of map 1 and offset 44 the third
    // word of map 3. The read already sees the saved values, before E2PromStore has run.
    E2PromRead(item, E2_MAP_DISPLAY_STATE);
    EXPECT_EQ(readLe32(item + 4), saved[0].displayState);
    EXPECT_EQ(readLeS32(item + 12), 2000);
    EXPECT_EQ(readLeS32(item + 44), 123456);

    int32_t fields[kMapDataFields];
    // Gives each field a different value, so that swapped or shifted fields show up in the
    // comparison.
    for (int i = 0; i < kMapDataFields; ++i) fields[i] = 100 + i;
    EXPECT_EQ(MapSaveNavDataSettings(fields), 0);
    int32_t back[kMapDataFields] = {};
    EXPECT_EQ(MapLoadNavDataSettings(back), 0);
    EXPECT_EQ(std::memcmp(back, fields, sizeof fields), 0);

    EXPECT_EQ(MapSaveSingleEngine(1), 0);
    int32_t single = 0;
    MapLoadSingleEngine(&single);
    EXPECT_EQ(single, 1);

    // Deferred items: the writes reach the backing with the next store.
    E2PromStore();
    EXPECT_EQ(backing.item(E2_MAP_DISPLAY_STATE).size(), 48u);
    // Offset 16 is the second word of map 1: 12 bytes for map 0, then 4 for the track history.
    EXPECT_EQ(readLe32(backing.item(E2_MAP_DISPLAY_STATE).data() + 16), saved[1].displayState);
}

TEST_F(MapSettingsTest, RangeIndexBeyondTheTableIsClampedWhenLoaded)
{
    struct Case {
        uint32_t stored;
        uint32_t loaded;
    };
    // Index 20 is the last one accepted: 14 and 20 come back unchanged, while 21, 25 and 31 all
    // come back as 20 rather than wrapping or falling back to the default.
    const Case cases[] = {{0, 0}, {14, 14}, {20, 20}, {21, 20}, {25, 20}, {31, 20}};
    for (const Case& c : cases) {
        MapSettings saved[kMapSetups];
        // All setups get the same index, so the limit is checked on each map and not just on the
        // first.
        for (MapSettings& s : saved) s = {600000, MapStateWithRangeIndex(0x0E050555u, c.stored), 0};
        ASSERT_EQ(MapSaveSettings(saved), 0);
        MapSettings loaded[kMapSetups];
        MapLoadSettings(loaded);
        for (int m = 0; m < kMapSetups; ++m) {
            EXPECT_EQ(MapStateRangeIndex(loaded[m].displayState), c.loaded) << "stored " << c.stored;
            // The range bits are masked out on both sides, so that only the other fields are
            // compared. The flight plan bit is already set in this state, so forcing it on map 0
            // makes no difference here.
            EXPECT_EQ(loaded[m].displayState & ~kMapStateRangeMask, 0x0E050555u & ~kMapStateRangeMask)
                << "the other fields stay, stored " << c.stored;
        }
    }
}
