// Navigation-leg drawing: the turn-arc angles, the dashed start of a transition that begins at
// computed points, the stippled piece too long to draw, what each kind of leg draws when it is
// not active, the active course-to-altitude leg from the aircraft, and the procedure-turn arc's
// fixed scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display_fixture.h"
#include "geo.h"
#include "le_bytes.h"
#include "navmap.h"
#include "navmapleg.h"

namespace {

constexpr int32_t kMasPerDegree = 3600000;
constexpr PenStyle kPen{0, 1, 200, 0};

Semicircle semi(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

void setPoint(uint8_t* ref, double lat, double lon, int16_t type = 1)
{
    std::memset(ref, 0, kWaypointRefSize);
    writeLeS16(ref + kWptType, type);
    std::memcpy(ref + kWptIdent, "FIX", 3);
    writeLeS32(ref + kWptLatitude, semi(lat));
    writeLeS32(ref + kWptLongitude, semi(lon));
}

// Window centre (110, 98), radius `radius` pixels, north up, centred on (0, 0).
void setMap(double rangeNm, uint8_t radius = 100)
{
    MapSetWindow(110, 98, radius, 220, 196);
    MapSetScale(0, rangeNm, 0.0f);
    MapSetCentre(0, 0);
}

class LegDrawing : public DisplayTest {
protected:
    DisplayContext dc{};
    NavLeg leg{};
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(gfxAllocBitmap(220, 196, &dc), 1);
        fillDraw(&dc, 0);
        std::memset(static_cast<void*>(&leg), 0, sizeof leg);
    }
    void TearDown() override
    {
        gfxFreeBitmap(&dc);
        DisplayTest::TearDown();
    }
    int32_t ink() { return inkBox(&dc, 0).count; }
};

TEST(LegArcAngles, TurnPiecesRunFromStartToEndCounterClockwise)
{
    struct Case {
        const char* name;
        int32_t direction, course, turn;
        float rotation;
        bool drawn;
        float start, end;
    } cases[] = {
        // From course 090 a right turn of 45 degrees ends on 135: the aircraft moves from the top
        // of the circle (90) down to 45 degrees.
        {"right 45 from 090", 2, 1350, 450, 0.0f, true, 45.0f, 90.0f},
        {"left 45 from 090", 1, 450, 450, 0.0f, true, 270.0f, 315.0f},
        {"right 45 from 090, track up", 2, 1350, 450, 90.0f, true, 135.0f, 180.0f},
        {"no turn", 0, 1350, 450, 0.0f, false, 0.0f, 0.0f},
        {"unexpected direction", 3, 1350, 450, 0.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float start = -1.0f, end = -1.0f;
        EXPECT_EQ(navmapTurnArcAngles(c.direction, c.course, c.turn, c.rotation, &start, &end), c.drawn) << c.name;
        if (!c.drawn) continue;
        EXPECT_NEAR(start, c.start, 1e-3) << c.name;
        EXPECT_NEAR(end, c.end, 1e-3) << c.name;
    }
    EXPECT_FLOAT_EQ(navmapNormAngle(361.0f), 1.0f);
    EXPECT_FLOAT_EQ(navmapNormAngle(360.0f), 360.0f);
    EXPECT_FLOAT_EQ(navmapNormAngle(725.0f), 365.0f);   // once only
}

TEST_F(LegDrawing, RightTurnArcLiesOnItsCircleBetweenItsAngles)
{
    setMap(5.0);
    // A right turn of 45 degrees from course 090 at radius 1 nm, starting at the map centre.
    LegTransition t{};
    t.pieceCount = 1;
    PathSegment& s = t.pieces[0];
    setPoint(s.startPoint, 0.0, 0.0);
    const double r = 1.0 / 60.0;   // degrees
    // Centre 1 nm south of the start; the end lies 45 degrees round the circle.
    setPoint(s.endPoint, -r + r * std::cos(M_PI / 4), r * std::sin(M_PI / 4));
    s.turnFlags = 2;
    s.endCourse = 1350;
    s.turnAngle = 450;
    s.radius = 1.0f;
    s.connection = 10;
    navmapDrawLegConnection(&dc, kPen, t, 5.0, 0.0f);
    const double cx = 110.0, cy = 98.0 + 20.0;   // 1 nm = 20 pixels south of the centre
    int32_t count = 0;
    for (int32_t y = 0; y < dc.height; ++y)
        for (int32_t x = 0; x < dc.width; ++x) {
            if (drawPixel(&dc, x, y) == 0) continue;
            ++count;
            const double dx = x - cx, dy = cy - y;
            EXPECT_NEAR(std::hypot(dx, dy), 20.0, 2.0) << x << "," << y;
            const double angle = std::atan2(dy, dx) * 180.0 / M_PI;
            EXPECT_GE(angle, 40.0) << x << "," << y;
            EXPECT_LE(angle, 95.0) << x << "," << y;
        }
    EXPECT_GT(count, 10);
}

TEST_F(LegDrawing, PiecesEndingAtComputedPointsAreDashedUntilTheFirstFix)
{
    setMap(5.0);
    // Two straight pieces along rows 20 pixels apart: the first ends at a computed point, the
    // second at a database fix.
    LegTransition t{};
    t.pieceCount = 2;
    const double lat1 = 3.0 / 60.0, lat2 = -3.0 / 60.0;   // 60 pixels up and down
    setPoint(t.pieces[0].startPoint, lat1, -4.0 / 60.0);
    setPoint(t.pieces[0].endPoint, lat1, 4.0 / 60.0, kPointComputed);
    t.pieces[0].connection = 11;
    setPoint(t.pieces[1].startPoint, lat2, -4.0 / 60.0);
    setPoint(t.pieces[1].endPoint, lat2, 4.0 / 60.0);
    t.pieces[1].connection = 11;
    navmapDrawLegConnection(&dc, kPen, t, 5.0, 0.0f);
    auto gaps = [&](int32_t y) {
        int32_t inked = 0, holes = 0;
        for (int32_t x = 40; x <= 180; ++x) {
            if (drawPixel(&dc, x, y) != 0) ++inked;
            else ++holes;
        }
        EXPECT_GT(inked, 20) << "row " << y;
        return holes;
    };
    EXPECT_GT(gaps(98 - 60), 10) << "dashed";
    EXPECT_EQ(gaps(98 + 60), 0) << "solid";
}

TEST_F(LegDrawing, StippledPieceOf50000PixelsOrMoreIsNotDrawn)
{
    // 0.25 nm to the 100-pixel radius: 400 pixels a nm. A piece crossing the window with its ends
    // `nm` apart is drawn below 50,000 pixels and left out from there (its squared length does
    // not fit in 32 bits).
    setMap(0.25);
    for (auto [nm, drawn] : {std::pair{120.0, true}, {126.0, false}, {400.0, false}}) {
        fillDraw(&dc, 0);
        LegTransition t{};
        t.pieceCount = 1;
        setPoint(t.pieces[0].startPoint, 0.0, -nm / 2.0 / 60.0);
        setPoint(t.pieces[0].endPoint, 0.0, nm / 2.0 / 60.0, kPointComputed);
        t.pieces[0].connection = 11;
        navmapDrawLegConnection(&dc, kPen, t, 0.25, 0.0f);
        EXPECT_EQ(ink() > 0, drawn) << nm << " nm";
    }
}

TEST_F(LegDrawing, WhatEachLegTypeDrawsWhenNotActive)
{
    setMap(5.0);
    setPoint(leg.from, 0.0, -2.0 / 60.0);
    setPoint(leg.to, 0.0, 2.0 / 60.0);
    leg.course = 900;
    const LegDrawPosition aircraft{semi(-1.0 / 60.0), 0, 1};
    struct Case {
        int32_t type;
        bool drawn;
    } cases[] = {
        {LEG_TF, true}, {LEG_DF, true}, {LEG_VA, true}, {LEG_VM, true}, {LEG_IF, true},
        {LEG_CD, false}, {LEG_CI, false}, {LEG_CR, false}, {LEG_FA, false}, {LEG_FC, false},
        {LEG_FD, false}, {LEG_VD, false}, {LEG_VI, false}, {LEG_VR, false}, {LEG_BK, false},
    };
    for (const Case& c : cases) {
        fillDraw(&dc, 0);
        leg.type = c.type;
        navmapDrawLeg(&dc, leg, kPen, 5.0, 0, 0.0f, aircraft);
        EXPECT_EQ(ink() > 0, c.drawn) << "type " << c.type;
    }
}

TEST_F(LegDrawing, ActiveCourseToAltitudeLegRunsFromTheAircraftEndingAtANearFix)
{
    setMap(5.0);
    leg.type = LEG_VA;
    leg.course = 0x8000 | 900;   // true 090
    setPoint(leg.from, 0.0, -2.0 / 60.0);
    setPoint(leg.to, 0.0, 3.0 / 60.0);   // 3 nm east of the aircraft: within twice the range
    const LegDrawPosition aircraft{0, 0, 1};
    navmapDrawLeg(&dc, leg, kPen, 5.0, 1, 0.0f, aircraft);
    InkBox near = inkBox(&dc, 0);
    EXPECT_GE(near.x0, 108);
    EXPECT_NEAR(near.x1, 110 + 60, 2) << "ends at the fix";
    // The fix beyond twice the range: the dashed course line runs to the window's edge.
    fillDraw(&dc, 0);
    setPoint(leg.to, 0.0, 30.0 / 60.0);
    navmapDrawLeg(&dc, leg, kPen, 5.0, 1, 0.0f, aircraft);
    const InkBox far = inkBox(&dc, 0);
    EXPECT_GE(far.x1, 215);
    int32_t holes = 0;
    for (int32_t x = 112; x < 200; ++x) holes += drawPixel(&dc, x, 98) == 0;
    EXPECT_GT(holes, 10) << "dashed";
    // Without a position the active leg draws nothing from the aircraft.
    fillDraw(&dc, 0);
    navmapDrawLeg(&dc, leg, kPen, 5.0, 1, 0.0f, LegDrawPosition{});
    EXPECT_EQ(ink(), 0);
}

TEST_F(LegDrawing, ProcedureTurnArcKeepsTheMapPagesScaleInASmallerWindow)
{
    // 4 nm limit at a 10 nm range is 127 x 0.4 = 50.8 pixels whatever the window's radius (108
    // in the direct-to preview).
    setMap(10.0, 108);
    leg.type = LEG_PI;
    leg.legLength = 400;
    leg.flags = 2;
    leg.entry.pieces[0].endCourse = 900;
    setPoint(leg.from, 0.0, 0.0);
    setPoint(leg.to, 0.0, 0.0);
    EXPECT_EQ(navmapDrawProcTurnArc(&dc, leg, 10.0, 0.0f), 2);
    int32_t count = 0;
    for (int32_t y = 0; y < dc.height; ++y)
        for (int32_t x = 0; x < dc.width; ++x) {
            if (drawPixel(&dc, x, y) == 0) continue;
            ++count;
            EXPECT_NEAR(std::hypot(x - 110.0, y - 98.0), 50.8, 3.0);   // 43.2 at the window's scale
        }
    EXPECT_GT(count, 5);
}

}  // namespace
