// Geodesy against GeographicLib (committed GeodSolve tables) and the edge cases of the routing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geo.h"

namespace {

struct InverseRow {
    int64_t lat1, lon1, lat2, lon2;
    double nm, azimuthDeg;
    std::string text;
};

struct DirectRow {
    int64_t lat1, lon1;
    double azimuthDeg, nm, lat2, lon2;
    std::string text;
};

template <typename Row, typename Parse>
std::vector<Row> readTable(const char* name, Parse parse)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/data/geodesy/" + name);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row r;
        if (parse(fields, r)) {
            r.text = line;
            rows.push_back(r);
        }
    }
    return rows;
}

double angleError(double aDeg, double bDeg) { return std::fabs(std::remainder(aDeg - bDeg, 360.0)); }

// Metres between two nearby positions (degrees); plenty for errors of metres.
double metresApart(double lat1, double lon1, double lat2, double lon2)
{
    const double r = 6371000.0;
    const double dLat = (lat2 - lat1) * kRadiansPerDegree;
    const double dLon = std::remainder(lon2 - lon1, 360.0) * kRadiansPerDegree;
    const double x = dLon * std::cos((lat1 + lat2) / 2.0 * kRadiansPerDegree);
    return r * std::sqrt(dLat * dLat + x * x);
}

// The semicircle interface serves positions less than 0x80000 apart each way with the flat formula.
bool servedFlat(const InverseRow& r)
{
    const int64_t dLat = std::llabs(r.lat1 - r.lat2);
    int64_t dLon = std::llabs(r.lon1 - r.lon2);
    if (dLon > (int64_t{1} << 31)) dLon = (int64_t{1} << 32) - dLon;
    return dLat < 0x80000 && dLon < 0x80000;
}

}  // namespace

TEST(GeoReference, InverseAgreesWithGeographicLib)
{
    auto rows = readTable<InverseRow>("inverse.txt", [](std::istringstream& f, InverseRow& r) {
        return static_cast<bool>(f >> r.lat1 >> r.lon1 >> r.lat2 >> r.lon2 >> r.nm >> r.azimuthDeg);
    });
    ASSERT_GE(rows.size(), 300u);
    int flat = 0;
    for (const InverseRow& r : rows) {
        float distance = -1.0f, bearing = -1.0f;
        GeoDistBearing(static_cast<Semicircle>(r.lat1), static_cast<Semicircle>(r.lon1),
                       static_cast<Semicircle>(r.lat2), static_cast<Semicircle>(r.lon2), distance,
                       bearing);
        EXPECT_GE(bearing, 0.0f) << r.text;
        EXPECT_LE(bearing, static_cast<float>(kTwoPi)) << r.text;
        const double bearingError = angleError(bearing * kDegreesPerRadian, r.azimuthDeg);
        if (servedFlat(r)) {
            // The flat formula works on a sphere: its error is a fraction of the distance.
            ++flat;
            EXPECT_NEAR(distance, r.nm, 0.006 * r.nm + 0.0005) << "flat: " << r.text;
            if (r.nm > 0.01) {
                EXPECT_LT(bearingError, 0.25) << "flat: " << r.text;
            }
        } else {
            EXPECT_NEAR(distance, r.nm, 0.005) << r.text;
            EXPECT_LT(bearingError, 0.01) << r.text;
        }
    }
    EXPECT_GT(flat, 20) << "the table covers the flat formula";
}

TEST(GeoReference, DirectLandsWithinTenMetresAndInverseReadsItBack)
{
    auto rows = readTable<DirectRow>("direct.txt", [](std::istringstream& f, DirectRow& r) {
        return static_cast<bool>(f >> r.lat1 >> r.lon1 >> r.azimuthDeg >> r.nm >> r.lat2 >> r.lon2);
    });
    ASSERT_GE(rows.size(), 150u);
    for (const DirectRow& r : rows) {
        const double lat1 = static_cast<double>(r.lat1) * kDegreesPerSemicircle;
        const double lon1 = static_cast<double>(r.lon1) * kDegreesPerSemicircle;
        double back = 0.0, lat2 = 0.0, lon2 = 0.0;
        GeoDirect(lat1, lon1, GeoArcFromNm(r.nm), r.azimuthDeg * kRadiansPerDegree, back, lat2, lon2);
        EXPECT_LT(metresApart(lat2, lon2, r.lat2, r.lon2), 10.0) << r.text;

        // A direct step and the inverse agree on the distance travelled.
        if (r.nm > 3.0) {
            float distance = 0.0f, bearing = 0.0f;
            GeoDistBearing(static_cast<Semicircle>(r.lat1), static_cast<Semicircle>(r.lon1),
                           GeoSemicirclesFromDegrees(lat2), GeoSemicirclesFromDegrees(lon2),
                           distance, bearing);
            EXPECT_NEAR(distance, r.nm, 0.005 + 2e-6 * r.nm) << r.text;
        }
    }
}

TEST(GeoDirect, HundredMilesOutReadsHundredMilesBack)
{
    // 100 NM due east from 45 N 10 E, as a page would step it.
    double back = 0.0, lat2 = 0.0, lon2 = 0.0;
    GeoDirect(45.0, 10.0, GeoArcFromNm(100.0), kHalfPi, back, lat2, lon2);
    double distance = 0.0, bearing = 0.0;
    GeoVincentyInverse(45.0, 10.0, lat2, lon2, distance, bearing);
    EXPECT_NEAR(distance, 100.0, 0.001);
    EXPECT_NEAR(bearing, kHalfPi, 1e-6);

    float fBack = 0.0f, fLat = 0.0f, fLon = 0.0f;
    GeoDestination(static_cast<float>(45.0 * kRadiansPerDegree), static_cast<float>(10.0 * kRadiansPerDegree),
                   static_cast<float>(GeoArcFromNm(100.0)), static_cast<float>(kHalfPi), fBack, fLat, fLon);
    EXPECT_NEAR(fLat * kDegreesPerRadian, lat2, 1e-5);
    EXPECT_NEAR(fLon * kDegreesPerRadian, lon2, 1e-5);
}

TEST(GeoDistBearing, RoutingEdgeCases)
{
    float d = -1.0f, b = -1.0f;
    GeoDistBearing(123456789, -987654321, 123456789, -987654321, d, b);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(b, 0.0f);
    int32_t di = -1;
    int16_t bi = -1;
    GeoDistBearingInt(123456789, -987654321, 123456789, -987654321, di, bi);
    EXPECT_EQ(di, 0);
    EXPECT_EQ(bi, 0);

    // 0.01 degree apart across the 180-degree meridian on the equator: flat, due east.
    GeoDistBearing(0, GeoSemicirclesFromDegrees(179.995), 0, GeoSemicirclesFromDegrees(-179.995), d, b);
    EXPECT_NEAR(d, 0.600, 0.0005);
    EXPECT_NEAR(b, kHalfPi, 1e-4);

    // The latitude threshold: 0x80000 apart is ellipsoidal, 0x7FFFF flat (the two differ by the
    // sphere's error, so the choice shows).
    struct Case { const char* name; Semicircle dLat; bool flat; };
    const Case cases[] = {{"0x80000", 0x80000, false}, {"0x7FFFF", 0x7FFFF, true}};
    for (const Case& c : cases) {
        float dist = 0, bear = 0, flatD = 0, flatB = 0, ellD = 0, ellB = 0;
        GeoDistBearing(0, 0, c.dLat, 0, dist, bear);
        GeoDistBearingFlat(0, 0, c.dLat, 0, flatD, flatB);
        GeoDistBearingVincenty(0, 0, c.dLat, 0, ellD, ellB);
        EXPECT_GT(std::fabs(flatD - ellD), 0.005f) << c.name;
        EXPECT_EQ(dist, c.flat ? flatD : ellD) << c.name;
    }

    // A bearing just below 2 pi rounds to 360 whole degrees.
    GeoDistBearingInt(0, 0, GeoSemicirclesFromDegrees(1.0), GeoSemicirclesFromDegrees(-0.007), di, bi);
    EXPECT_EQ(bi, 360);
    EXPECT_EQ(di, 597);   // one degree of latitude at the equator: 110574 m
}

TEST(GeoVincentyInverse, PolesAndAntipodes)
{
    double d = 0.0, b = 0.0;
    // From the south pole to 45 N 30 E the path is split at the equator; GeodSolve -i gives
    // 14986910.107 m (8092.2841 NM). From the north pole 5017021.351 m (2708.9748 NM).
    GeoVincentyInverse(-90.0, 0.0, 45.0, 30.0, d, b);
    EXPECT_NEAR(d, 8092.2841, 0.005);
    EXPECT_NEAR(b, 30.0 * kRadiansPerDegree, 1e-12) << "from a pole the bearing names the meridian";
    GeoVincentyInverse(90.0, 0.0, 45.0, -30.0, d, b);
    EXPECT_NEAR(d, 2708.9748, 0.005);
    EXPECT_NEAR(b, -30.0 * kRadiansPerDegree, 1e-12) << "not folded";

    // Nearly antipodal: the iteration stops converging and the path goes via the start's pole.
    struct Case { double lat1, lon1, lat2, lon2; };
    const Case cases[] = {{0.0, 0.0, 0.5, 179.7}, {-10.0, 20.0, 10.0, -160.1}};
    for (const Case& c : cases) {
        const double pole = c.lat1 >= 0.0 ? 90.0 : -90.0;
        double d1 = 0.0, b1 = 0.0, d2 = 0.0, b2 = 0.0;
        GeoVincentyInverse(c.lat1, c.lon1, pole, 0.0, d1, b1);
        GeoVincentyInverse(pole, 0.0, c.lat2, c.lon2, d2, b2);
        GeoVincentyInverse(c.lat1, c.lon1, c.lat2, c.lon2, d, b);
        EXPECT_DOUBLE_EQ(d, d1 + d2) << c.lat1 << " " << c.lon1;
        EXPECT_DOUBLE_EQ(b, b1) << c.lat1 << " " << c.lon1;
    }

    // Malformed arguments end at once instead of iterating for ever.
    GeoVincentyInverse(std::nan(""), 0.0, 10.0, 10.0, d, b);
    EXPECT_EQ(d, 0.0);
}

TEST(GeoDirect, PolesMeridiansAndZeroArc)
{
    double back = -1.0, lat = 0.0, lon = 0.0;
    GeoDirect(12.5, -40.25, 0.0, 1.0, back, lat, lon);
    EXPECT_EQ(lat, 12.5);
    EXPECT_EQ(lon, -40.25);
    EXPECT_EQ(back, 0.0);

    // From the north pole the course names the meridian: 0.5 rad = 28.6479 degrees.
    GeoDirect(90.0, 0.0, GeoArcFromNm(600.0), 0.5, back, lat, lon);
    EXPECT_NEAR(lon, 0.5 * kDegreesPerRadian, 1e-9);
    EXPECT_LT(lat, 90.0);

    // North along the 10 E meridian past the pole: GeodSolve puts 222390 m from 89 N 10 E at
    // 89.0089327 N, 170 W.
    GeoDirect(89.0, 10.0, GeoArcFromNm(222390.0 / kMetresPerNm), 0.0, back, lat, lon);
    EXPECT_NEAR(lat, 89.0089327, 1e-6);
    EXPECT_NEAR(lon, -170.0, 1e-9);
}

TEST(GeoAngles, HelpersAndConversions)
{
    EXPECT_DOUBLE_EQ(GeoAtan2(0.0, 0.0), kHalfPi);
    EXPECT_DOUBLE_EQ(GeoAtan2(-1.0, 0.0), 3.0 * kHalfPi);
    EXPECT_DOUBLE_EQ(GeoAtan2(-1.0, 1.0), kTwoPi - kPi / 4.0);
    EXPECT_DOUBLE_EQ(GeoAngleDiff(190.0, 0.0), -170.0);
    EXPECT_DOUBLE_EQ(GeoAngleDiff(-180.0, 0.0), -180.0);
    double a = 4.0 * kPi;
    GeoWrapPi(a);
    EXPECT_DOUBLE_EQ(a, kTwoPi);
    EXPECT_NEAR(GeoReducedLat(-10.0), kTwoPi - std::atan(0.99664718922526 * std::tan(10.0 * kRadiansPerDegree)), 1e-12);

    EXPECT_NEAR(GeoArcFromNm(100.0) * kWgs84EquatorialRadiusM, 185200.0, 1e-6);
    EXPECT_DOUBLE_EQ(GeoNmFromArc(GeoArcFromNm(42.0)), 42.0);
    // The float twin rounds the double arc once (not the arc-minute factor 0.00029088821).
    EXPECT_EQ(GeoArcFromNmF(100.0f), static_cast<float>(GeoArcFromNm(100.0)));
    EXPECT_NE(GeoArcFromNmF(100.0f), 100.0f * 0.00029088821f);

    struct Case { double degrees; Semicircle expected; };
    const Case cases[] = {
        {45.0, 536870912},
        {-45.0, -536870912},
        {180.0, std::numeric_limits<int32_t>::min()},
        {-180.0, std::numeric_limits<int32_t>::min()},
        {540.0, std::numeric_limits<int32_t>::min()},
        {270.0, -1073741824},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GeoSemicirclesFromDegrees(c.degrees), c.expected) << c.degrees;
}
