// Waypoint information: references from keys, the terminal test at 30 NM, the distance, variation
// and bearing texts, and loading a waypoint's records by type.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cdts.h"
#include "display_fixture.h"
#include "exec_fixture.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "magvar.h"
#include "navdb_image.h"

namespace {

// Two intersections placed about the position (40 N, 100 W): the origin `dO` NM south of it and
// the destination `dD` NM north of it (or at the origin's place with dD < 0).
std::string terminalSource(double dO, double dD)
{
    double back = 0, oLat = 0, oLon = 0, dLat = 0, dLon = 0;
    GeoDirect(40.0, -100.0, GeoArcFromNm(dO), kPi, back, oLat, oLon);
    if (dD < 0) {
        dLat = oLat;
        dLon = oLon;
    } else {
        GeoDirect(40.0, -100.0, GeoArcFromNm(dD), 0.0, back, dLat, dLon);
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  R"({"database": {"enabled_mask": 1}, "intersections": [
                      {"ident": "ORIGN", "lat": %.9f, "lon": %.9f}, {"ident": "DESTN", "lat": %.9f, "lon": %.9f}]})",
                  oLat, oLon, dLat, dLon);
    return text;
}

class WaypointInfo : public ExecTest {
protected:
    GpsData working{}, shared{};
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(InitCommonData(), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &working, &shared, sizeof(GpsData), 0), 1);
        InfoSetContext(nullptr);
    }
    void setPosition(double lat, double lon)
    {
        working.fixValid = 1;
        working.latitude = GeoSemicirclesFromDegrees(lat);
        working.longitude = GeoSemicirclesFromDegrees(lon);
        UpdateCommonData(CDTS_GPS);
        ASSERT_EQ(InfoGetPosition(), 1);
    }
};

}  // namespace

TEST_F(WaypointInfo, TerminalWithinThirtyMiles)
{
    const struct {
        double origin, destination;
        uint8_t result;
    } cases[] = {
        {30.0, -1, 2},    // both 30.0: the tie goes to the destination
        {29.9, 30.1, 1},  // only the origin
        {30.1, -1, 0},    // both 30.1
        {40.0, 30.0, 2},  // only the destination
        {10.0, 20.0, 1},  // both, the origin nearer
    };
    for (const auto& c : cases) {
        std::string error;
        const std::vector<uint8_t> image = navdbBuildImage(terminalSource(c.origin, c.destination), &error, nullptr, false);
        ASSERT_FALSE(image.empty()) << error;
        navdbInstall(image);
        setPosition(40.0, -100.0);
        const DbKey origin = navdbFindRecord(DBR_INTERSECTION, "ORIGN");
        const DbKey destination = navdbFindRecord(DBR_INTERSECTION, "DESTN");
        ASSERT_NE(origin, 0u);
        EXPECT_EQ(InfoIsInTerminal(origin, destination), c.result) << c.origin << " / " << c.destination;
        EXPECT_EQ(InfoIsInTerminal(0, destination), 0);
        EXPECT_EQ(InfoIsInTerminal(origin, 0), 0);
    }
}

TEST_F(WaypointInfo, ReferencesFromKeys)
{
    navdbInstall(navdbSmallImage());
    const WaypointRef none = GetWaypoint(0);
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(none.key, 0u);
    EXPECT_EQ(none.ident[0], '\0');
    EXPECT_EQ(none.lat, 0);

    const DbKey key = navdbFindRecord(DBR_AIRPORT, "KTST");
    const WaypointRef ktst = GetWaypoint(key);
    EXPECT_EQ(ktst.type, DBR_AIRPORT);
    EXPECT_STREQ(ktst.ident, "KTST  ");
    EXPECT_EQ(ktst.key, key);
    EXPECT_NEAR(ktst.lat * kDegreesPerSemicircle, 47.5, 1e-4);

    // Loading by type; a reference without a key is looked up by identifier and position.
    EXPECT_EQ(InfoGetWptInfo(ktst), 1);
    EXPECT_EQ(InfoGetRunwayCount(), 3);
    EXPECT_EQ(InfoGetFreqCount(), 4);
    WaypointRef byName = ktst;
    byName.key = 0;
    EXPECT_EQ(InfoGetWptInfo(byName), 1);
    byName.lat += GeoSemicirclesFromDegrees(0.01);   // 0.6 NM off: not this airport
    EXPECT_EQ(InfoGetWptInfo(byName), 0);
    WaypointRef station = GetWaypoint(navdbFindRecord(DBR_STATION, "TST"));
    EXPECT_EQ(InfoGetWptInfo(station), 0) << "no information page for a station record";
}

TEST(WaypointInfoTexts, DistanceTexts)
{
    const struct {
        int32_t tenths;
        const char* text;
        int32_t pointer;
    } cases[] = {
        {10000, "1000", 0}, {123456, "12345", 0}, {9999, "999", 1}, {1000, "100", 1},
        {999, " 99.9", 1},  {5, "  0.5", 1},      {0, "  0.0", 1},
    };
    for (const auto& c : cases) {
        char text[16];
        EXPECT_EQ(InfoFormatDistance(c.tenths, text, sizeof text), c.pointer) << c.tenths;
        EXPECT_STREQ(text, c.text) << c.tenths;
    }
}

TEST_F(WaypointInfo, TrueNorthVorShowsTrue)
{
    navdbInstall(navdbSmallImage());
    const DbKey two = navdbFindRecord(DBR_VOR, "TWO");
    ASSERT_NE(two, 0u);
    const WaypointRef vor = GetWaypoint(two);
    // As the database's opening leaves the variation: the image's model and its VOR records.
    const DbSection model = DbSectionOf(DBS_MAGVAR_MODEL);
    ASSERT_EQ(MagVarLoadModelNow(DbKeyBytes(model.key, model.length), model.length), 1);
    MagVarSetSources(MagVarSources{[](uint32_t key, char* out, size_t size, char* letter) {
        if (DbRecordType(&key) != DBR_VOR) return false;
        VorInfo v{};
        VorUnpk(&key, &v, 0);
        std::snprintf(out, size, "%s", v.declination);
        *letter = v.declinationKind[0];
        return true;
    }});
    int16_t variation = 99;
    const int32_t status = MagVarGet(vor.lat, vor.lon, &two, 1, variation);
    MagVarSetSources(MagVarSources{});
    MagVarUnloadModel();
    ASSERT_EQ(status, MAGVAR_VOR_TRUE) << "the station's own true-north declination";
    char text[16];
    InfoFormatVariation(variation, status, text, sizeof text);
    EXPECT_STREQ(text, "TRUE");
    EXPECT_EQ(InfoFormatBearing(45, variation, status, text, sizeof text), 1) << "a true bearing with the 'T' glyph";
    EXPECT_STREQ(text, " 45");

    const struct {
        int16_t variation;
        int32_t status;
        const char* text;
        const char* bearing;
    } cases[] = {
        {15, MAGVAR_MODEL, "15@ W", " 60@"}, {-20, MAGVAR_MODEL, "20@ E", " 25@"},
        {7, MAGVAR_NONE, "----", " 45@"},    {-50, MAGVAR_MANUAL, "50@ E", "355@"},
    };
    for (const auto& c : cases) {
        InfoFormatVariation(c.variation, c.status, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.variation;
        EXPECT_EQ(InfoFormatBearing(45, c.variation, c.status, text, sizeof text), 0);
        EXPECT_STREQ(text, c.bearing) << c.variation;
    }
    char narrative[] = "A&B&&C";
    InfoFixNarrative(narrative);
    EXPECT_STREQ(narrative, "A^B^^C");
}

// The list drawings choose by row of the window and hand back what the page tunes: the selected
// frequency (its index, text and remark index) and the ILS frequency of a selected runway end.
TEST_F(WaypointInfo, ListSelectionsGiveTheTunableTexts)
{
    navdbInstall(navdbSmallImage());
    setPosition(47.4, -122.3);
    ASSERT_EQ(InfoGetWptInfo(GetWaypoint(navdbFindRecord(DBR_AIRPORT, "KTST"))), 1);
    const struct {
        uint8_t first, row;
        uint8_t index;
        const char* text;
        uint8_t remark;
    } frequencies[] = {
        {0, 0, 0, "118.000", 255},   // ATIS, no remarks
        {0, 1, 1, "119.900", 1},     // Twr with sectors and a remark
        {0, 3, 3, "110.30", 3},      // a NAV-range frequency
        {2, 1, 3, "110.30", 3},      // the row counts from the first shown
        {0, 4, 255, "", 255},        // below the last frequency
        {4, 0, 255, "", 255},        // nothing shown
    };
    for (const auto& c : frequencies) {
        char text[42] = "stale";
        uint8_t remark = 7;
        EXPECT_EQ(InfoDrawFrequencies(c.first, c.row, &remark, text, sizeof text), c.index) << int(c.first) << "/" << int(c.row);
        EXPECT_STREQ(text, c.text) << int(c.first) << "/" << int(c.row);
        EXPECT_EQ(remark, c.remark) << int(c.first) << "/" << int(c.row);
    }
    const struct {
        uint8_t first, line;
        uint8_t runway;
        const char* text;
    } runways[] = {
        {0, 0, 0, "110.30"},   // 16L has the ILS
        {0, 1, 255, ""},       // 34R has none
        {0, 2, 255, ""},       // runway 18
        {1, 0, 255, ""},
    };
    for (const auto& c : runways) {
        char text[42] = "stale";
        EXPECT_EQ(InfoDrawRunways(c.first, c.line, text, sizeof text), c.runway) << int(c.first) << "/" << int(c.line);
        EXPECT_STREQ(text, c.text) << int(c.first) << "/" << int(c.line);
    }
    // The detail of a frequency index past the list draws the heading only.
    InfoDrawFreqDetail(1);
    InfoDrawFreqDetail(200);
}

// Range and bearing from the present position: to an airport the bearing to it, for a VOR the
// reciprocal of the radial the aircraft is on (due south of it: 0).
TEST_F(WaypointInfo, RangeToTheWaypointAndTheRadialOfAVor)
{
    navdbInstall(navdbSmallImage());
    const WaypointRef vor = GetWaypoint(navdbFindRecord(DBR_VOR, "TST"));
    double back = 0, lat = 0, lon = 0;
    GeoDirect(vor.lat * kDegreesPerSemicircle, vor.lon * kDegreesPerSemicircle, GeoArcFromNm(10.0), kPi, back, lat, lon);
    setPosition(lat, lon);
    ASSERT_EQ(InfoGetWptInfo(vor), 1);
    InfoComputeRange(INFO_VOR);
    EXPECT_EQ(InfoGetRange().distance, 100);
    EXPECT_EQ(InfoGetRange().bearing, 0);
    InfoComputeRange(INFO_AIRPORT);   // the same point as a place to fly to
    EXPECT_EQ(InfoGetRange().bearing, 0);
    EXPECT_EQ(InfoGetRange().distance, 100);
}

TEST(WaypointInfoTexts, UserRecordPlaceholdersBecomeBlanks)
{
    UserWaypointForm form{};
    std::snprintf(form.ident, sizeof form.ident, "#AB___");
    std::snprintf(form.reference, sizeof form.reference, "______");
    std::snprintf(form.frequency, sizeof form.frequency, "___.___");
    std::snprintf(form.elevation, sizeof form.elevation, "1_2");
    std::snprintf(form.runway, sizeof form.runway, "_");
    std::snprintf(form.latText, sizeof form.latText, "_keep_");
    InfoCleanUserRecord(&form);
    EXPECT_STREQ(form.ident, "#AB   ");
    EXPECT_STREQ(form.reference, "      ");
    EXPECT_STREQ(form.frequency, "   .   ");
    EXPECT_STREQ(form.elevation, "1 2");
    EXPECT_STREQ(form.runway, " ");
    EXPECT_STREQ(form.latText, "_keep_") << "the position texts are not the form's placeholders";
}
