// The nearest lists: the runway limits as stored and loaded, the airport frequency choice, the row
// texts (distance in every unit, true and magnetic bearings), and on a small database the VOR
// bearing, one row per ARTCC frequency, the rows' waypoints and the frequency of the cursor row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "db_near.h"
#include "E2Prom.h"
#include "geo.h"
#include "gps.h"
#include "le_bytes.h"
#include "magvar.h"
#include "navdb_image.h"
#include "navrecords.h"
#include "ctx_ids.h"
#include "nrst.h"
#include "nrst_state.h"
#include "store_fixture.h"
#include "ui_process_fixture.h"

namespace {

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

TEST(NrstRules, StoredRunwayLimitsOutOfRangeTakeTheirDefaultsFieldByField)
{
    struct Case {
        RunwayLimits stored, loaded;
    } const cases[] = {
        {{3, 2, 9750}, {0, 1, 0}},   {{2, 0, 9500}, {2, 0, 9500}}, {{1, 1, 250}, {1, 1, 0}},
        {{-1, -1, -500}, {0, 1, 0}}, {{0, 0, 10000}, {0, 0, 0}},   {{1, 0, 500}, {1, 0, 500}},
    };
    for (const Case& c : cases) {
        const RunwayLimits l = NrstCorrectRwyLimits(c.stored);
        EXPECT_EQ(l.surface, c.loaded.surface) << c.stored.surface << "," << c.stored.lighting << "," << c.stored.minLength;
        EXPECT_EQ(l.lighting, c.loaded.lighting) << c.stored.surface << "," << c.stored.lighting << "," << c.stored.minLength;
        EXPECT_EQ(l.minLength, c.loaded.minLength) << c.stored.surface << "," << c.stored.lighting << "," << c.stored.minLength;
    }
}

// A 7-byte airport frequency entry: use code in byte 0, frequency code in bits 2-13 of bytes 3-6.
void setFrequency(AirportDetail& d, uint8_t index, uint8_t use, uint32_t code)
{
    uint8_t* e = d.frequencies[index];
    std::memset(e, 0, kDbFreqEntrySize);
    e[0] = use;
    writeLe32(e + 3, code << 2);
    if (index + 1 > d.frequencyCount) d.frequencyCount = static_cast<uint8_t>(index + 1);
}

TEST(NrstRules, TheAirportRowTakesTowerThenCtafThenUnicom)
{
    struct Freq {
        uint8_t use;
        uint32_t code;
    };
    struct Case {
        const char* name;
        std::vector<Freq> list;
        const char* label;
        const char* text;
    } const cases[] = {
        {"CTAF over UNIC", {{8, 1000}, {9, 760}}, "CTAF", "120.800"},
        {"tower first wherever it is", {{1, 200}, {9, 760}, {6, 200}}, "TWR ", "118.000"},
        {"unicom alone", {{4, 10}, {8, 1160}}, "UNIC", "122.800"},
        {"the lowest code reads 117.000", {{6, 0}}, "TWR ", "117.000"},
        {"none of the three", {{1, 200}, {7, 300}}, "", "------"},
        {"no frequencies", {}, "", "------"},
    };
    for (const Case& c : cases) {
        AirportDetail d{};
        for (size_t i = 0; i < c.list.size(); ++i) setFrequency(d, static_cast<uint8_t>(i), c.list[i].use, c.list[i].code);
        char label[10], text[8];
        NrstChooseAirportFreq(d, label, sizeof label, text, sizeof text);
        EXPECT_STREQ(label, c.label) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
    }
    // A count beyond the record's room reads only the entries it has.
    AirportDetail d{};
    d.frequencyCount = 255;
    char label[10], text[8];
    NrstChooseAirportFreq(d, label, sizeof label, text, sizeof text);
    EXPECT_STREQ(text, "------");
}

TEST(NrstRules, DistanceTextsInEveryUnit)
{
    struct Case {
        int32_t tenthsNm;
        uint8_t units;
        const char* text;
    } const cases[] = {
        {12345, 0, "1234"}, {1234, 0, "123"},  {123, 0, " 12.3"}, {9999, 0, "999"},  {999, 0, " 99.9"},
        {0, 0, "  0.0"},    {100, 1, " 11.5"}, {100, 2, " 18.5"}, {1000, 2, "185"},   {5400, 1, "621"},
    };
    for (const Case& c : cases) {
        char text[16];
        NrstFormatRowDistance(NrstConvertDistance(c.tenthsNm, c.units), text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.tenthsNm << " tenths NM, units " << int(c.units);
    }
}

TEST(NrstRules, BearingsAreMagneticWithAKnownVariationElseTrueWithTheMark)
{
    struct Case {
        const char* name;
        int32_t status;
        int16_t bearing;
        int32_t magnetic;
        const char* text;
        int isTrue;
    } const cases[] = {
        {"model", MAGVAR_MODEL, 10, 25, " 25@", 0},
        {"manual", MAGVAR_MANUAL, 350, 5, "  5@", 0},
        {"manual zero", MAGVAR_MANUAL_ZERO, 123, 123, "123", 1},
        {"VOR aligned to true north", MAGVAR_VOR_TRUE, 7, 7, "  7", 1},
        {"no variation known", MAGVAR_NONE, 0, 0, "  0", 1},
    };
    for (const Case& c : cases) {
        NearestItem item{};
        item.magStatus = c.status;
        item.bearing = c.bearing;
        item.magBearing = c.magnetic;
        char text[16];
        EXPECT_EQ(NrstFormatRowBearing(item, text, sizeof text), c.isTrue) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
    }
}

// The lists on a small database: one airport, a VOR, an intersection, three ARTCC facilities with
// 3, 1 and 4 frequencies and an FSS (with the longest name of the sample region's) with a COM and
// a NAV frequency.
const char* kSource = R"({"database": {"enabled_mask": 1},
    "airports": [{"ident": "KAAA", "name": "A", "lat": 47.0, "lon": -122.0,
                  "frequencies": [{"use": "Unic", "freq": 122.8}, {"use": "CTAF", "freq": 122.9}]},
                 {"ident": "KBBB", "name": "B", "lat": 47.3, "lon": -122.0}],
    "vors": [{"ident": "NOR", "name": "N", "freq": 115.3, "lat": 47.5, "lon": -122.0}],
    "intersections": [{"ident": "INTXX", "lat": 47.1, "lon": -122.1}],
    "comms": [{"kind": "artcc", "name": "FIRST CENTER", "place": "ONE", "lat": 47.05, "lon": -122.0,
               "freqs": [119.65, 120.3, 124.2]},
              {"kind": "artcc", "name": "SECOND CENTER", "place": "TWO", "lat": 47.2, "lon": -122.0, "freqs": [126.15]},
              {"kind": "artcc", "name": "THIRD CENTER", "place": "THREE", "lat": 47.4, "lon": -122.0,
               "freqs": [132.6, 133.75, 134.95, 135.45]},
              {"kind": "fss", "name": "MCMINNVILLE RADIO", "place": "OTHERTOWN", "lat": 47.1, "lon": -122.0,
               "freqs": [122.2, 115.3]}]})";

class NrstLists : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    AltitudeData altitude{}, altitudeShared{};
    DisplayContext* dc = nullptr;

    void SetUp() override
    {
        UiProcessTest::SetUp();
        static const std::vector<uint8_t> image = [] {
            std::string error;
            std::vector<uint8_t> i = navdbBuildImage(kSource, &error, nullptr, false);
            EXPECT_FALSE(i.empty()) << error;
            return i;
        }();
        ASSERT_FALSE(image.empty());
        navdbInstall(image);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &altitude, &altitudeShared, sizeof altitude, 0), 1);
        dc = gfxGetContext(CTX_NRST);
        NrstSetContext(dc);
        NrstSaveRwyLimits({2, 0, 0});   // the test airports have no runways
    }
    void TearDown() override
    {
        DbNearSetRunwayLimits({2, 0, 0});
        DbSetImage(nullptr, 0);
        UiProcessTest::TearDown();
    }
    static WaypointRef at(double lat, double lon)
    {
        WaypointRef r{};
        r.type = 1;
        std::memcpy(r.ident, "REF", 3);
        r.lat = sc(lat);
        r.lon = sc(lon);
        return r;
    }
    static std::string text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
};

TEST_F(NrstLists, TheLimitsLoadCorrectedFromTheStoreAndReachTheAirportFilter)
{
    uint8_t stored[12];
    writeLeS32(stored, 3);
    writeLeS32(stored + 4, 2);
    writeLeS32(stored + 8, 9750);
    ASSERT_EQ(E2PromWrite(stored, E2_NRST_RWY_LIMITS), 0);
    NrstLoadRwyLimits();
    const RunwayLimits l = DbNearRunwayLimits();
    EXPECT_EQ(l.surface, 0);
    EXPECT_EQ(l.lighting, 1);
    EXPECT_EQ(l.minLength, 0);
    const RunwayLimitsPacked p = NrstGetRwyLimits();
    EXPECT_EQ(p.surface, 0);
    EXPECT_EQ(p.lighting, 1);
    EXPECT_EQ(p.minLength, 0);
    EXPECT_EQ(readLeS32(readStoreItem(E2_NRST_RWY_LIMITS).data() + 8), 9750) << "corrected in memory only";

    // Under {0, 1, 0} the runway-less airports are gone; under a save of {2, 0, 0} they are back
    // and the save is what the store keeps.
    NrstSetReference(at(47.0, -122.0), 1);
    EXPECT_EQ(NrstUpdateList(NRST_AIRPORT), 0);
    NrstSaveRwyLimits({2, 0, 0});
    EXPECT_EQ(NrstUpdateList(NRST_AIRPORT), 2);
    const std::vector<uint8_t> item = readStoreItem(E2_NRST_RWY_LIMITS);
    EXPECT_EQ(readLeS32(item.data()), 2);
    EXPECT_EQ(readLeS32(item.data() + 4), 0);
    EXPECT_EQ(readLeS32(item.data() + 8), 0);

    char text[24];
    NrstFormatRwyLength(0, text, sizeof text);
    EXPECT_STREQ(text, "All length");
    NrstFormatRwyLength(4500, text, sizeof text);
    EXPECT_STREQ(text, "4500");
}

// A VOR due north of the reference lies on its radial 180: the row shows the course to it, 0.
TEST_F(NrstLists, AVorDueNorthShowsBearingZero)
{
    NrstSetReference(at(47.3, -122.0), 1);
    ASSERT_GE(NrstUpdateList(NRST_VOR), 1);
    NrstComputeList(NRST_VOR);
    const NearestItem* row = NrstItem(NRST_VOR, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(text(row->vor.ident, sizeof row->vor.ident).substr(0, 3), "NOR");
    EXPECT_EQ(row->bearing, 0);
    EXPECT_NEAR(row->distance, 120, 1) << "12.0 NM";
    const WaypointRef w = NrstGetEntryWaypoint(NRST_VOR, 0);
    EXPECT_EQ(w.type, 3);
    EXPECT_NE(w.key, 0u);
    EXPECT_EQ(w.lat, row->vor.lat);
    // The drawn row hands its frequency over: the VOR's "%5.2f".
    char freq[kNrstFreqBufferSize] = "unchanged";
    EXPECT_EQ(NrstDrawRow(NRST_VOR, 0, 0, freq), 0);
    EXPECT_STREQ(freq, "115.30");
}

// ARTCC: one row per frequency, facility by facility, the count is the rows filled; rows past it
// are cleared (an earlier, longer list leaves nothing behind).
TEST_F(NrstLists, ArtccAndFssGiveOneRowPerFrequency)
{
    NrstSetReference(at(47.0, -122.0), 1);
    ASSERT_EQ(NrstUpdateList(NRST_ARTCC), 8);
    const char* expected[8] = {"119.650", "120.300", "124.200", "126.150", "132.600", "133.750", "134.950", "135.450"};
    for (uint8_t r = 0; r < 8; ++r) {
        const NearestItem* row = NrstItem(NRST_ARTCC, r);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->comm.frequencies[0], expected[r]) << "row " << int(r);
        EXPECT_EQ(row->comm.frequencyCount, 1u);
    }
    EXPECT_EQ(text(NrstItem(NRST_ARTCC, 3)->comm.name, 31).substr(0, 13), "SECOND CENTER");
    EXPECT_EQ(NrstGetEntryWaypoint(NRST_ARTCC, 0).key, 0u) << "a frequency row names no waypoint";

    ASSERT_EQ(NrstUpdateList(NRST_FSS), 2);
    EXPECT_EQ(NrstItem(NRST_FSS, 2), nullptr);
    EXPECT_EQ(NrstGetListCount(NRST_FSS), 2);
    NrstComputeList(NRST_FSS);
    char freq[kNrstFreqBufferSize] = {};
    EXPECT_EQ(NrstDrawRow(NRST_FSS, 0, 1, freq), 1);
    EXPECT_STREQ(freq, "115.30");
    EXPECT_EQ(NrstDrawRow(NRST_FSS, 0, 0, freq), 0);
    EXPECT_STREQ(freq, "122.200");
    // Rows 2.. that the ARTCC list had filled hold nothing now.
    NrstUpdateList(NRST_ARTCC);
    NrstUpdateList(NRST_FSS);
    EXPECT_EQ(g_nrst.items[5].comm.frequencies[0][0], '\0') << "a cleared row";
    EXPECT_EQ(g_nrst.items[5].comm.name[0], '\0');
}

// The side menu's boxes begin at x 148: a facility's name too wide for the room left of them in
// the row's font is drawn whole, narrowed or in a smaller font, not cut ("SEATTLE RADI"). Each
// row's name line (the cursor row's in its larger font, the other in the row font) holds nothing
// from x 148 on and shows the whole line " n.MCMINNVILLE RADIO" in one of the row fonts, as it is
// or with the name's letters narrowed (its row number, period and blanks as they are).
TEST_F(NrstLists, LongFacilityNamesAreShownWholeLeftOfTheSideMenu)
{
    NrstSetReference(at(47.0, -122.0), 1);
    ASSERT_EQ(NrstUpdateList(NRST_FSS), 2);   // one row per frequency
    NrstComputeList(NRST_FSS);
    fillDraw(dc, 3);
    char freq[kNrstFreqBufferSize] = {};
    NrstDrawRow(NRST_FSS, 0, 0, freq);
    DisplayContext expected{};
    ASSERT_EQ(gfxAllocBitmap(dc->width, dc->height, &expected), 1);
    // The line as a candidate style draws it.
    const auto drawCandidate = [&](const std::string& text, int32_t y, TextStyle style, bool narrowName) {
        int32_t x = 1;
        const size_t number = text.find('.') + 1;
        for (size_t i = 0; i < text.size(); ++i) {
            TextStyle s = style;
            if (narrowName && i >= number && text[i] != ' ') s.flags |= kTextNarrow;
            x += gfxDrawGlyph(&expected, x, y, static_cast<uint8_t>(text[i]), s, 0);
        }
    };
    struct Case {
        const char* text;
        int32_t y;   // the name line's top
        uint8_t colour;
    } cases[] = {{" 1.MCMINNVILLE RADIO", 24, 11}, {" 2.MCMINNVILLE RADIO", 91, 7}};
    for (const Case& c : cases) {
        int32_t right = 0;
        for (int32_t y = c.y; y < c.y + 20; ++y)
            for (int32_t x = 148; x < dc->width; ++x) right += dc->draw[y * dc->width + x] != 3;
        EXPECT_EQ(right, 0) << c.text << ": nothing under the side menu";
        bool shownWhole = false;
        for (const uint8_t font : {8, 2, 1})
            for (const bool narrowName : {false, true})
                for (int32_t drop = 0; drop <= 6 && !shownWhole; ++drop) {
                    gfxClearContext(&expected, 3);
                    drawCandidate(c.text, c.y + drop, TextStyle{font, c.colour, 0, 0, 0}, narrowName);
                    bool same = true;
                    for (int32_t y = c.y; y < c.y + 20 && same; ++y)
                        for (int32_t x = 0; x < dc->width && same; ++x)
                            same = dc->draw[y * dc->width + x] == expected.draw[y * dc->width + x];
                    shownWhole = same;
                }
        EXPECT_TRUE(shownWhole) << c.text;
    }
    gfxFreeBitmap(&expected);
}

TEST_F(NrstLists, AirportRowsTheirFrequencyAndWaypoint)
{
    NrstSetReference(at(47.0, -122.0), 1);
    ASSERT_EQ(NrstUpdateList(NRST_AIRPORT), 2);
    NrstComputeList(NRST_AIRPORT);
    const NearestItem* first = NrstItem(NRST_AIRPORT, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->freqLabel, "CTAF");
    EXPECT_STREQ(first->freqText, "122.900");
    EXPECT_STREQ(NrstItem(NRST_AIRPORT, 1)->freqText, "------");
    const WaypointRef w = NrstGetEntryWaypoint(NRST_AIRPORT, 1);
    EXPECT_EQ(w.type, 2);
    EXPECT_STREQ(w.ident, "KBBB  ") << "database identifiers are blank-filled to six";
    char freq[kNrstFreqBufferSize] = "x";
    NrstDrawRow(NRST_AIRPORT, 0, 1, freq);
    EXPECT_STREQ(freq, "") << "an airport without a tower, CTAF or unicom has nothing to tune";
    // No list category: nothing drawn, nothing named.
    EXPECT_EQ(NrstGetListCount(5), 0);
    EXPECT_EQ(NrstGetEntryWaypoint(5, 0).key, 0u);
    // An empty search: count 0, the buffer untouched.
    NrstSetReference(at(-40.0, 100.0), 1);
    EXPECT_EQ(NrstUpdateList(NRST_AIRPORT), 0);
    std::strcpy(freq, "kept");
    EXPECT_EQ(NrstDrawRow(NRST_AIRPORT, 0, 0, freq), 0);
    EXPECT_STREQ(freq, "kept");
}

// The present position as reference: the GPS copy's position; the airspace list around it.
TEST_F(NrstLists, ThePresentPositionAndTheAirspaceList)
{
    gps.fixValid = 0;
    UpdateCommonData(CDTS_GPS);
    EXPECT_EQ(NrstGetPosition(), 0);
    gps.fixValid = 1;
    gps.latitude = sc(47.05);
    gps.longitude = sc(-122.0);
    gps.groundSpeedKt = 120.0f;
    UpdateCommonData(CDTS_GPS);
    ASSERT_EQ(NrstGetPosition(), 1);
    NrstSetReference(WaypointRef{}, 0);
    int present = 0;
    const WaypointRef ref = NrstReference(&present);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(ref.lat, sc(47.05));
    EXPECT_EQ(NrstUpdateList(NRST_AIRSPACE), 0) << "the test database has no airspace";
    ASSERT_EQ(NrstUpdateList(NRST_INT), 1);
    NrstComputeList(NRST_INT);
    EXPECT_GT(NrstItem(NRST_INT, 0)->distance, 0);
}

}  // namespace
