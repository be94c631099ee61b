// The airspace proximity test on airspaces of a generated image: circles and polygons, near,
// ahead and inside, the vertical band and its limit kinds, and the bearing rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db.h"
#include "geo.h"
#include "navdb_image.h"
#include "sua.h"

namespace {

// Positions are computed by moving a given number of nautical miles along a course from a point in
// degrees, then handed to CheckAirspace as semicircles, so a row can state its geometry as a
// start, a course and a range. The airspaces come from one JSON text that is built into an image
// once and installed before each test. The tests then fill an AirspaceEntry with a key, run the
// check and compare the status, distance, bearing and vertical offset it leaves there.
struct Position {
    Semicircle lat;
    Semicircle lon;
};

// The point `nm` from (lat, lon) along a true course in degrees.
Position from(double lat, double lon, double courseDeg, double nm)
{
    // Latitude and longitude start as the input because a zero distance skips GeoDirect, so
    // from(45.0, -120.0, 0, 0) is exactly the centre of the circle. The back course is an output
    // GeoDirect requires and is not used.
    double back = 0, la = lat, lo = lon;
    if (nm > 0) GeoDirect(lat, lon, GeoArcFromNm(nm), courseDeg * kRadiansPerDegree, back, la, lo);
    return {GeoSemicirclesFromDegrees(la), GeoSemicirclesFromDegrees(lo)};
}

// A circle 20 NM from (40, -100) on a bearing of 359.7 degrees.
Position northish() { return from(40.0, -100.0, 359.7, 20.0); }

// The order of the airspaces here fixes the indices kCircle to kNorthish, so an entry inserted in
// the middle shifts those after it. Limit values are in hundreds of feet: CIRCLE B reaches from
// the surface to 10000 ft, SQUARE R from 2000 to 5000 ft. Polygon corners are latitude, then
// longitude.
std::string source()
{
    // The centre goes back to degrees for the JSON. std::to_string writes six decimals, about 0.1
    // m of latitude, which is far too little to move the 359.7 degree bearing.
    const Position n = northish();
    return std::string(R"({"database": {"enabled_mask": 1}, "airspaces": [
        {"name": "CIRCLE B", "class": 9, "floor": {"kind": "sfc"}, "ceiling": {"kind": "msl", "value": 100},
         "circle": {"lat": 45.0, "lon": -120.0, "radius_nm": 5.0}},
        {"name": "SQUARE R", "class": 5, "floor": {"kind": "msl", "value": 20}, "ceiling": {"kind": "msl", "value": 50},
         "polygon": [[44.0, -121.0], [44.5, -121.0], [44.5, -120.3], [44.0, -120.3]]},
        {"name": "OPEN", "class": 3, "floor": {"kind": "agl", "value": 10}, "ceiling": {"kind": "unl"},
         "polygon": [[43.0, -121.0], [43.5, -121.0], [43.5, -120.5], [43.0, -120.5]]},
        {"name": "LEVELS", "class": 3, "floor": {"kind": "fl", "value": 180}, "ceiling": {"kind": "fl", "value": 250},
         "circle": {"lat": 42.0, "lon": -120.0, "radius_nm": 10.0}},
        {"name": "NORTHISH", "class": 1, "floor": {"kind": "sfc"}, "ceiling": {"kind": "unk"},
         "circle": {"lat": )") +
           std::to_string(n.lat * kDegreesPerSemicircle) + ", \"lon\": " + std::to_string(n.lon * kDegreesPerSemicircle) +
           R"(, "radius_nm": 5.0}}]})";
}

// The image is a function-local static, so the generator runs once for all tests of this fixture,
// while the installation is repeated for each. The emptiness check is fatal and ends SetUp before
// an empty image could be installed.
struct CheckAirspaceTest : ::testing::Test {
    static const std::vector<uint8_t>& image()
    {
        static const std::vector<uint8_t> bytes = navdbBuildImage(source(), nullptr, nullptr, false);
        return bytes;
    }
    void SetUp() override
    {
        ASSERT_FALSE(image().empty());
        navdbInstall(image());
    }
};

// Indices for DbAirspaceKey, in the order of the list in source().
constexpr int kCircle = 0, kSquare = 1, kOpen = 2, kLevels = 3, kNorthish = 4;
// Lies outside the altitudes in the table (-5000 to 90000 ft), so it cannot be mistaken for a real
// one.
constexpr int32_t kNoAltitude = -99999;

TEST_F(CheckAirspaceTest, Classification)
{
    const Position squareWest = from(44.25, -121.0, 270.0, 3.0);   // 3 NM west of the square's west edge
    struct Case {
        const char* name;
        int airspace;
        Position at;
        int32_t altitude;   // kNoAltitude: not valid
        // Knots, judged over two minutes: 120 kt covers 4 NM and reaches a boundary 3 NM ahead, 60
        // kt covers 2 NM and does not.
        int32_t speed;
        // Tenths of a degree: 1800 is south, towards the circle from a point north of it.
        int16_t track;
        int32_t status;
        // Tenths of a nautical mile to the boundary, also from inside. At 7.1 NM from the centre
        // of a 5 NM circle it is 2.1 NM, so 20 or 21 passes, leaving room for a value cut just
        // below the whole tenth.
        int32_t distanceMin, distanceMax;
        // Feet outside the band, positive above and negative below: 5600 over a 5000 ft ceiling
        // gives 600. Inside the lateral boundary a small excess is still reported (400), but
        // outside it 400 ft above counts as within the band and gives 0.
        int32_t vertical;
    } cases[] = {
        {"circle centre on the aircraft", kCircle, from(45.0, -120.0, 0, 0), kNoAltitude, 0, 0, AIRSPACE_STATUS_INSIDE, 50, 50, 0},
        {"2.1 NM outside, no altitude", kCircle, from(45.0, -120.0, 0, 7.1), kNoAltitude, 0, 0, AIRSPACE_STATUS_NEAR, 20, 21, 0},
        {"2.5 NM outside", kCircle, from(45.0, -120.0, 0, 7.5), kNoAltitude, 0, 0, AIRSPACE_STATUS_NONE, 24, 25, 0},
        {"ahead within two minutes", kCircle, from(45.0, -120.0, 0, 8.0), kNoAltitude, 120, 1800, AIRSPACE_STATUS_AHEAD, 29, 30, 0},
        {"ahead but too slow", kCircle, from(45.0, -120.0, 0, 8.0), kNoAltitude, 60, 1800, AIRSPACE_STATUS_NONE, 29, 30, 0},
        {"ahead, turned away", kCircle, from(45.0, -120.0, 0, 8.0), kNoAltitude, 120, 0, AIRSPACE_STATUS_NONE, 29, 30, 0},
        {"ahead inside the band", kCircle, from(45.0, -120.0, 0, 8.0), 5000, 120, 1800, AIRSPACE_STATUS_AHEAD, 29, 30, 0},
        {"ahead above the band", kCircle, from(45.0, -120.0, 0, 8.0), 12000, 120, 1800, AIRSPACE_STATUS_NONE, 29, 30, 2000},
        {"ground speed counts its low 16 bits", kCircle, from(45.0, -120.0, 0, 8.0), kNoAltitude, 0x10000 + 120, 1800,
         AIRSPACE_STATUS_AHEAD, 29, 30, 0},
        {"near, 400 ft above", kCircle, from(45.0, -120.0, 0, 7.1), 10400, 0, 0, AIRSPACE_STATUS_NEAR, 20, 21, 0},
        {"near, 1000 ft above", kCircle, from(45.0, -120.0, 0, 7.1), 11000, 0, 0, AIRSPACE_STATUS_NONE, 20, 21, 1000},
        {"inside, within the band", kSquare, from(44.25, -120.65, 0, 0), 3000, 0, 0, AIRSPACE_STATUS_INSIDE, 120, 170, 0},
        {"inside, 400 ft above", kSquare, from(44.25, -120.65, 0, 0), 5400, 0, 0, AIRSPACE_STATUS_NEAR, 120, 170, 400},
        {"inside, 600 ft above", kSquare, from(44.25, -120.65, 0, 0), 5600, 0, 0, AIRSPACE_STATUS_ABOVE, 120, 170, 600},
        {"inside, 500 ft below", kSquare, from(44.25, -120.65, 0, 0), 1500, 0, 0, AIRSPACE_STATUS_NEAR, 120, 170, -500},
        {"inside, 1000 ft below", kSquare, from(44.25, -120.65, 0, 0), 1000, 0, 0, AIRSPACE_STATUS_BELOW, 120, 170, -1000},
        {"2 NM west of an edge", kSquare, from(44.25, -121.0, 270.0, 2.0), kNoAltitude, 0, 0, AIRSPACE_STATUS_NEAR, 19, 21, 0},
        {"3 NM west, flying east", kSquare, squareWest, kNoAltitude, 120, 900, AIRSPACE_STATUS_AHEAD, 29, 31, 0},
        {"3 NM west, flying north", kSquare, squareWest, kNoAltitude, 120, 0, AIRSPACE_STATUS_NONE, 29, 31, 0},
        {"3 NM west, flying west", kSquare, squareWest, kNoAltitude, 120, 2700, AIRSPACE_STATUS_NONE, 29, 31, 0},
        {"agl and unl bound nothing: high", kOpen, from(43.25, -120.75, 0, 0), 90000, 0, 0, AIRSPACE_STATUS_INSIDE, 100, 160, 0},
        {"agl and unl bound nothing: low", kOpen, from(43.25, -120.75, 0, 0), -5000, 0, 0, AIRSPACE_STATUS_INSIDE, 100, 160, 0},
        {"flight levels are hundreds of feet", kLevels, from(42.0, -120.0, 0, 0), 17000, 0, 0, AIRSPACE_STATUS_BELOW, 100, 100, -1000},
        {"within flight levels", kLevels, from(42.0, -120.0, 0, 0), 20000, 0, 0, AIRSPACE_STATUS_INSIDE, 100, 100, 0},
    };
    for (const Case& c : cases) {
        AirspaceEntry e{};
        e.key = DbAirspaceKey(c.airspace);
        e.index = static_cast<int16_t>(c.airspace);
        // A value no row expects, so a check that left the field unwritten would fail even where 0
        // is expected.
        e.vertical = 12345;
        // Without a valid altitude the check gets 0 and a cleared valid flag, so the marker value
        // itself never reaches it.
        CheckAirspace(&e, c.at.lat, c.at.lon, c.altitude == kNoAltitude ? 0 : c.altitude, c.altitude != kNoAltitude, c.speed, c.track);
        EXPECT_EQ(e.status, c.status) << c.name;
        EXPECT_GE(e.distance, c.distanceMin) << c.name;
        EXPECT_LE(e.distance, c.distanceMax) << c.name;
        EXPECT_EQ(e.vertical, c.vertical) << c.name;
        EXPECT_GE(e.bearing, 0) << c.name;
        // 360 is allowed as well as 0, since bearings just short of north round up to it.
        EXPECT_LE(e.bearing, 360) << c.name;
        EXPECT_EQ(e.key, DbAirspaceKey(c.airspace)) << c.name << ": the key and index are the caller's";
        EXPECT_EQ(e.index, c.airspace) << c.name;
    }
}

TEST_F(CheckAirspaceTest, BearingsPointAtTheBoundary)
{
    // One entry serves all the calls below with only its key changed, so each expectation also
    // relies on the previous bearing being overwritten.
    AirspaceEntry e{};
    e.key = DbAirspaceKey(kCircle);
    const Position north = from(45.0, -120.0, 0, 7.1);
    CheckAirspace(&e, north.lat, north.lon, 0, 0, 0, 0);
    EXPECT_NEAR(e.bearing, 180, 1) << "outside: towards the centre";
    // One mile east of the centre of a 5 NM circle, the nearest boundary is 4 NM further east,
    // hence 40 tenths and a bearing of 90.
    const Position inside = from(45.0, -120.0, 90.0, 1.0);
    CheckAirspace(&e, inside.lat, inside.lon, 0, 0, 0, 0);
    EXPECT_EQ(e.status, AIRSPACE_STATUS_INSIDE);
    EXPECT_NEAR(e.bearing, 90, 1) << "inside: away from the centre, towards the nearest boundary";
    EXPECT_NEAR(e.distance, 40, 1);

    e.key = DbAirspaceKey(kNorthish);
    const Position p = from(40.0, -100.0, 0, 0);
    CheckAirspace(&e, p.lat, p.lon, 0, 0, 0, 0);
    EXPECT_EQ(e.bearing, 360) << "359.6 degrees and above round to 360";

    e.key = DbAirspaceKey(kSquare);
    // Latitude 44.25 lies between the edge's ends at 44.0 and 44.5, so the nearest point is on the
    // edge itself and not at a corner.
    const Position west = from(44.25, -121.0, 270.0, 2.0);
    CheckAirspace(&e, west.lat, west.lon, 0, 0, 0, 0);
    EXPECT_NEAR(e.bearing, 90, 1) << "the foot of the perpendicular on the west edge";
}

TEST_F(CheckAirspaceTest, AnUnreadableRecordIsFarAndNotAlerting)
{
    // A zero key, a key far past the end, and one only four bytes before the end, where no whole
    // record fits. The cast gives the three values one type, which the braced list needs.
    for (DbKey key : {0u, 0x7FFFFFF0u, static_cast<uint32_t>(image().size() - 4)}) {
        AirspaceEntry e{};
        e.key = key;
        // Starts as an alert, so the expected NONE has to be written by the check and cannot be
        // left over from the zeroed entry.
        e.status = AIRSPACE_STATUS_INSIDE;
        CheckAirspace(&e, 0, 0, 1000, 1, 100, 0);
        EXPECT_EQ(e.status, AIRSPACE_STATUS_NONE) << key;
        EXPECT_EQ(e.distance, 9999) << key;
    }
}

}  // namespace
