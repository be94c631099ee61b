// Map projection: the equirectangular cases, rotation, the 180-degree meridian, the window edge,
// the latch of scale and rotation, and the switch to the stereographic projection near the poles.
#include <gtest/gtest.h>

#include <cmath>

#include "geo.h"
#include "navmap.h"

namespace {

constexpr int32_t kMasPerDegree = 3600000;

// The map page's usual window: centre (110, 98), 100 pixels for the range.
void setMap(double rangeNm, float rotation, double centreLat, double centreLon)
{
    MapSetWindow(110, 98, 100, 220, 196);
    MapSetScale(static_cast<int32_t>(centreLat * kMasPerDegree), rangeNm, rotation);
    MapSetCentre(static_cast<int32_t>(centreLat * kMasPerDegree), static_cast<int32_t>(centreLon * kMasPerDegree));
}

}  // namespace

TEST(MapProject, EquirectangularCases)
{
    struct Case {
        const char* name;
        double range;
        float rotation;
        double centreLat, centreLon;
        double lat, lon;
        float x, y;
        int32_t inside;
    };
    const Case cases[] = {
        {"5 NM north at range 10", 10, 0, 0, 0, 5.0 / 60.0, 0, 110, 48, 1},
        {"5 NM east at range 10", 10, 0, 0, 0, 0, 5.0 / 60.0, 160, 98, 1},
        {"centre", 10, 0, 0, 0, 0, 0, 110, 98, 1},
        {"rotation 90: east is up", 10, 90, 0, 0, 0, 5.0 / 60.0, 110, 48, 1},
        {"rotation 90: north is left", 10, 90, 0, 0, 5.0 / 60.0, 0, 60, 98, 1},
        {"179 W is 2 degrees east of 179 E", 120, 0, 0, 179, 0, -179, 210, 98, 1},
        {"179 E is 2 degrees west of 179 W", 120, 0, 0, -179, 0, 179, 10, 98, 1},
        {"left window edge is outside", 10, 0, 0, 0, 0, -11.0 / 60.0, 0, 98, 0},
        {"right window edge is outside", 10, 0, 0, 0, 0, 11.0 / 60.0, 220, 98, 0},
        {"one pixel inside the edge", 10, 0, 0, 0, 0, 10.9 / 60.0, 219, 98, 1},
        {"far away is written too", 10, 0, 0, 0, -1.0, 0, 110, 698, 0},
    };
    for (const Case& c : cases) {
        setMap(c.range, c.rotation, c.centreLat, c.centreLon);
        MapPoint p;
        EXPECT_EQ(MapProject(p, c.lat, c.lon), c.inside) << c.name;
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;

        // The semicircle entry gives the same pixel.
        MapPoint q;
        MapProjectSemi(q, GeoSemicirclesFromDegrees(c.lat), GeoSemicirclesFromDegrees(c.lon));
        EXPECT_NEAR(q.x, p.x, 1.0f) << c.name;
        EXPECT_NEAR(q.y, p.y, 1.0f) << c.name;
    }
}

TEST(MapProject, ScaleAndRotationReachTheProjectionWithTheNextCentre)
{
    setMap(10, 0, 0, 0);
    MapSetScale(0, 20, 90);   // no MapSetCentre
    MapPoint p;
    MapProject(p, 5.0 / 60.0, 0);
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 48);

    MapSetCentre(0, 0);
    MapProject(p, 5.0 / 60.0, 0);
    EXPECT_EQ(p.x, 85);   // range 20, rotated: north is now left, 25 pixels out
    EXPECT_EQ(p.y, 98);
}

TEST(MapProject, StereographicNearThePoles)
{
    struct Case {
        const char* name;
        double centreLat;
        bool polar;
    };
    const Case cases[] = {
        {"84 N stays equirectangular", 84.0, false},
        {"north of 84", 84.001, true},
        {"85 N", 85.0, true},
        {"80 S stays equirectangular", -80.0, false},
        {"south of 80", -80.001, true},
    };
    for (const Case& c : cases) {
        setMap(100, 30, c.centreLat, 20.0);
        const MapProjection& proj = MapGetProjection();

        MapPoint centre;
        MapProject(centre, c.centreLat, 20.0);
        EXPECT_EQ(centre.x, 110) << c.name;
        EXPECT_EQ(centre.y, 98) << c.name;

        // A point 100 NM away toward the pole, beyond the meridians' convergence: the two
        // projections place it apart, so the one used shows.
        const double lat = c.centreLat + (c.centreLat > 0 ? 1.0 : -1.0);
        const double lon = 60.0;
        MapPoint p;
        MapProject(p, lat, lon);
        MapPoint polar;
        MapProjectPolar(polar, GeoSemicirclesFromDegrees(lat), GeoSemicirclesFromDegrees(lon));
        const float px = std::trunc(polar.x + 0.5f), py = std::trunc(polar.y + 0.5f);
        if (c.polar) {
            EXPECT_EQ(p.x, px) << c.name;
            EXPECT_EQ(p.y, py) << c.name;
        } else {
            EXPECT_TRUE(p.x != px || p.y != py) << c.name;
        }
        // The stereographic distance on the plane: the centre's own point is at radius 0 and a
        // point 60 NM north of it about 60 pixels away at range 100.
        MapPoint north;
        MapProjectPolar(north, GeoSemicirclesFromDegrees(c.centreLat + (c.centreLat > 0 ? 1.0 : -1.0)),
                        GeoSemicirclesFromDegrees(20.0));
        EXPECT_NEAR(std::hypot(north.x - proj.x0, north.y - proj.y0), 60.0 * 100 / 100, 0.6) << c.name;
    }
}

TEST(MapProject, ConversionsAndHelpers)
{
    MapSetWindow(160, 120, 200, 320, 240);
    EXPECT_EQ(MapGetProjection().radiusSquared, 40000);
    MapSetScaleSemi(GeoSemicirclesFromDegrees(60.0), 30.0, 0);
    EXPECT_NEAR(MapGetProjection().cosScaleLat, 0.5, 1e-6);
    EXPECT_NEAR(MapGetProjection().rangeDegLon, 1.0, 1e-6);
    MapSetCentreSemi(GeoSemicirclesFromDegrees(45.0), GeoSemicirclesFromDegrees(-122.5));
    EXPECT_NEAR(MapGetProjection().centreLatDeg, 45.0, 1e-6);
    EXPECT_NEAR(MapGetProjection().centreLonDeg, -122.5, 1e-6);

    struct NormCase { double a, b, sum; };
    const NormCase norms[] = {{170, 20, -170}, {-170, -20, 170}, {90, 90, 180}, {-90, -90, -180}, {10, 5, 15}};
    for (const NormCase& n : norms) EXPECT_DOUBLE_EQ(MapNormLon(n.a, n.b), n.sum) << n.a << " + " << n.b;

    // No scale yet: no finite point, nothing inside.
    MapSetScale(0, 0.0, 0);
    MapSetCentre(0, 0);
    MapPoint p;
    p.x = 5;
    EXPECT_EQ(MapProject(p, 1.0, 1.0), 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}
