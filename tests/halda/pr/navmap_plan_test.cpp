// The map's flight-plan copy: the points built from a navigation plan image (active point,
// remainder, duplicates, hidden points, the courses for the labels), the label octants, the
// look-up the symbol drawing asks, the drawing with and without the FlightPlan layer, and the
// plan change against the flight-plan manager's active plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../main/fp_fixture.h"
#include "ctx_ids.h"
#include "display.h"
#include "display_fixture.h"
#include "dbutil.h"
#include "geo.h"
#include "le_bytes.h"
#include "navmap.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "navmap_plan.h"
#include "plan_route.h"
#include "simvideo.h"
#include "stopped_wait.h"

namespace {

Semicircle semi(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

void setFix(uint8_t* ref, const char* ident, double lat, double lon, int16_t type = 1)
{
    std::memset(ref, 0, kWaypointRefSize);
    writeLeS16(ref + kWptType, type);
    std::memcpy(ref + kWptIdent, ident, std::min<size_t>(std::strlen(ident), kWptIdentSize - 1));
    writeLeS32(ref + kWptLatitude, semi(lat));
    writeLeS32(ref + kWptLongitude, semi(lon));
}

void setNoFix(uint8_t* ref)
{
    std::memset(ref, 0, kWaypointRefSize);
    writeLeS16(ref + kWptType, kPointNoFix);
}

struct Fix {
    const char* ident;
    double lat, lon;
    int16_t type;
};

// A plan image of legs joining the fixes in order: leg 0 an IF at the first fix (no from fix),
// then one leg of `types[i]` from fix i - 1 to fix i.
struct PlanImage {
    NavPlanImage image;
    PlanImage(std::initializer_list<Fix> fixes, std::initializer_list<int32_t> types, int16_t active)
    {
        std::memset(static_cast<void*>(&image), 0, sizeof image);
        const Fix* f = fixes.begin();
        const int32_t* t = types.begin();
        const int32_t n = static_cast<int32_t>(fixes.size());
        for (int32_t i = 0; i < n; ++i) {
            NavLeg& leg = image.legs[i];
            leg.type = t[i];
            if (i == 0) setNoFix(leg.from);
            else setFix(leg.from, f[i - 1].ident, f[i - 1].lat, f[i - 1].lon, f[i - 1].type);
            setFix(leg.to, f[i].ident, f[i].lat, f[i].lon, f[i].type);
        }
        image.header.legCount = static_cast<uint8_t>(n);
        image.header.activeLeg = active;
    }
};

const Fix kA{"A", 0.0, 0.0, 1}, kB{"B", 0.0, 0.1, 1}, kC{"C", 0.0, 0.2, 1}, kD{"D", 0.1, 0.2, 1};

TEST(MapPlanCopy, FourLegPlanWithTheThirdActive)
{
    const PlanImage plan({kA, kB, kC, kD}, {LEG_IF, LEG_TF, LEG_TF, LEG_TF}, 2);
    MapPlanCopy copy;
    navmapBuildPlanCopy(plan.image, copy);
    EXPECT_EQ(copy.originPresent, 0);
    EXPECT_EQ(copy.numInactive, 4);
    EXPECT_EQ(copy.indexOfActive, 2);
    EXPECT_EQ(copy.activeValid, 1);
    EXPECT_EQ(copy.remainderStartIndex, 1) << "the remainder starts at the active leg's from fix";
    const char* idents[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(copy.points[i].ident, idents[i]);
    EXPECT_STREQ(copy.active.ident, "C");
    // Courses only for the legs of the remainder: B-C and C-D.
    EXPECT_EQ(copy.points[0].courseCount, 0);
    ASSERT_EQ(copy.points[1].courseCount, 1);
    EXPECT_NEAR(copy.points[1].courses[0], 90.0, 0.01);
    ASSERT_EQ(copy.points[2].courseCount, 2);
    EXPECT_NEAR(copy.points[2].courses[0], 270.0, 0.01);
    EXPECT_NEAR(std::fmod(copy.points[2].courses[1], 360.0), 0.0, 0.01);
    ASSERT_EQ(copy.points[3].courseCount, 1);
    EXPECT_NEAR(copy.points[3].courses[0], 180.0, 0.01);
}

TEST(MapPlanCopy, PointsMadeOfSpecialLegs)
{
    {
        // A plan that returns to a fix: the second B is a duplicate of the first.
        const PlanImage plan({kA, kB, kC, kB}, {LEG_IF, LEG_TF, LEG_TF, LEG_TF}, 1);
        MapPlanCopy copy;
        navmapBuildPlanCopy(plan.image, copy);
        EXPECT_EQ(copy.numInactive, 4);
        EXPECT_EQ(copy.points[3].duplicate, 1);
        EXPECT_EQ(copy.points[1].courseCount, 3) << "B keeps the courses of every leg meeting it (A-B, B-C, C-B)";
    }
    {
        // The point before an active CD leg is built but hidden.
        PlanImage plan({kA, kB, kC}, {LEG_IF, LEG_TF, LEG_CD}, 2);
        MapPlanCopy copy;
        navmapBuildPlanCopy(plan.image, copy);
        EXPECT_EQ(copy.points[1].kind, kMapPlanKindHidden);
        plan.image.header.activeLeg = 1;
        navmapBuildPlanCopy(plan.image, copy);
        EXPECT_EQ(copy.points[1].kind, 1);
    }
    {
        // A bk leg takes the next leg's from fix; as the last leg it makes no point.
        PlanImage plan({kA, kB, kC}, {LEG_IF, LEG_BK, LEG_TF}, 2);
        setFix(plan.image.legs[2].from, "X", 1.0, 1.0);
        MapPlanCopy copy;
        navmapBuildPlanCopy(plan.image, copy);
        EXPECT_STREQ(copy.points[1].ident, "X");
        const PlanImage last({kA, kB, kC}, {LEG_IF, LEG_TF, LEG_BK}, 1);
        navmapBuildPlanCopy(last.image, copy);
        EXPECT_EQ(copy.numInactive, 2);
    }
    {
        // Legs beyond the copy's 161 points are not built; no leg is read past the last one.
        NavPlanImage image{};
        image.header.legCount = 255;   // more than an image holds
        image.header.activeLeg = 0;
        for (int i = 0; i < kNavPlanLegs; ++i) {
            image.legs[i].type = LEG_TF;
            setFix(image.legs[i].from, "P", 0.0, i * 0.01);
            setFix(image.legs[i].to, "P", 0.0, (i + 1) * 0.01);
        }
        MapPlanCopy copy;
        navmapBuildPlanCopy(image, copy);
        EXPECT_EQ(copy.numInactive, kMapPlanPoints);
    }
}

// Only a new plan copy (result 2) moves the aircraft to the start; an image brought up to date
// (1: a leg sequenced, 0: legs recomputed) never does, whatever its legs: the aircraft flying the
// plan is not thrown back to the origin.
TEST(MapPlanCopy, OnlyANewPlanMovesTheSimulatedAircraftToItsStart)
{
    PlanImage plan({kA, kB}, {LEG_IF, LEG_TF}, 1);
    struct Case {
        int32_t result;
        int32_t secondLeg;
        uint8_t legs;
        bool moves;
    } cases[] = {
        {2, LEG_TF, 2, true},   {2, LEG_DF, 2, false}, {2, LEG_CF, 2, false}, {2, LEG_FM, 2, false},
        {2, LEG_TF, 1, false},  {1, LEG_DF, 2, false}, {1, LEG_CF, 2, false}, {1, LEG_TF, 2, false},
        {0, LEG_TF, 2, false},  {0, LEG_CF, 2, false},
        {0, LEG_TF, 0, false},  {2, LEG_TF, 0, false},   // an emptied plan: never to 0N 0E
    };
    for (const Case& c : cases) {
        plan.image.legs[1].type = c.secondLeg;
        plan.image.header.legCount = c.legs;
        EXPECT_EQ(navmapPlanStartUse(c.result, plan.image) == PlanStartUse::Move, c.moves)
            << c.result << " " << c.secondLeg << " " << int(c.legs);
    }
}

TEST(MapPlanCopy, CoursesStopAtSixPerPoint)
{
    MapPlanPoint centre, other;
    const uint8_t none[kWaypointRefSize] = {};
    navmapMakePlanPoint(none, centre);
    uint8_t ref[kWaypointRefSize];
    setFix(ref, "E", 0.0, 1.0);
    navmapMakePlanPoint(ref, other);
    for (int i = 0; i < 8; ++i) navmapLinkPlanPoints(centre, other);
    EXPECT_EQ(centre.courseCount, 6);
}

TEST(MapPlanLabels, OctantIsTheFirstFreeOfTheJoinedCourses)
{
    struct Case {
        std::vector<double> courses;
        float rotation;
        int32_t magvar;
        int32_t octant;
    } cases[] = {
        {{}, 0.0f, 0, 1},
        {{0.0}, 0.0f, 0, 2},                  // a leg straight up: above is taken
        {{90.0, 270.0}, 0.0f, 0, 1},          // level legs leave above free
        {{0.0, 330.0}, 0.0f, 0, 3},           // up and up-left taken: up-right
        {{90.0}, 90.0f, 0, 2},                // track up along the leg: it points up
        {{100.0}, 90.0f, 10, 2},              // the variation turns the map too
        {{0.0, 300.0, 45.0, 90.0, 230.0, 130.0}, 0.0f, 0, 1},   // six courses in every octant: above
        {{0.0, 180.0}, 0.0f, 0, 2},
        {{0.0, 45.0, 300.0}, 0.0f, 0, 5},     // above, both upper corners and the left taken
        {{0.0, 60.0, 120.0, 180.0, 240.0, 300.0}, 0.0f, 0, 1},
        {{10.0}, 15.0f, 0, 2},                // -5 counts as 355: above only
        {{335.0}, 0.0f, 0, 3},                // 335 lies above and up-left
        {{19.9}, 0.0f, 0, 2},                 // 19.9 counts as 19: not up-right
        {{90.0}, 0.0f, 0, 1},
        {{std::nan(""), 0.0}, 0.0f, 0, 2},    // a course that is no number takes no side
    };
    for (const Case& c : cases) {
        MapPlanPoint p;
        p.courseCount = static_cast<uint8_t>(std::min<size_t>(c.courses.size(), kMapPlanCourses));
        for (size_t i = 0; i < p.courseCount; ++i) p.courses[i] = c.courses[i];
        EXPECT_EQ(navmapPickLabelOctant(p, c.rotation, c.magvar), c.octant) << c.courses.size() << " courses";
    }
    {
        // A course count beyond the six kept is read as six.
        MapPlanPoint q;
        const double every[] = {0, 60, 120, 180, 240, 300};
        for (int i = 0; i < 6; ++i) q.courses[i] = every[i];
        q.courseCount = 7;
        EXPECT_EQ(navmapPickLabelOctant(q, 0.0f, 0), 1);
    }
    MapPlanPoint p;
    p.x = 50;
    p.y = 60;
    p.box[0] = 46;
    p.box[1] = 56;
    p.box[2] = 54;
    p.box[3] = 64;
    struct Anchor {
        int32_t octant, x, y;
        uint32_t align;
    } anchors[] = {
        {1, 50, 56 - 10, kTextCentreOnX}, {2, 48, 58 - 10, kTextRightAlign}, {3, 52, 58 - 10, 0},
        {4, 46, 55, kTextRightAlign},     {5, 54, 55, 0},                   {6, 48, 62, kTextRightAlign},
        {7, 52, 62, 0},                   {8, 50, 64, kTextCentreOnX},
    };
    for (const Anchor& a : anchors) {
        int32_t x = 0, y = 0;
        uint32_t flags = 0;
        navmapPlanLabelAnchor(p, a.octant, 10, &x, &y, &flags);
        EXPECT_EQ(x, a.x) << "octant " << a.octant;
        EXPECT_EQ(y, a.y) << "octant " << a.octant;
        EXPECT_EQ(flags, a.align | kTextFrame) << "octant " << a.octant;
    }
}

// On the map window a plan point's name that would start under what the map page puts over the
// window (the position-source mark at its lower left, a corner field) is left off: its piece
// beside the mark read as part of it ("SIMUMMA"). In the open, or with no mark there, it is drawn.
class MapPlanLabelsOnTheWindow : public DisplayTest {};

TEST_F(MapPlanLabelsOnTheWindow, ANameTheMarkOrACornerFieldWouldCutIsLeftOff)
{
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    const DisplayContext* corner = gfxGetContext(CTX_SWCORNER);
    NavmapPage& page = navmapPage();
    const GpsData savedGps = page.gps;
    // Points with no courses: the name goes above the symbol, centred on it.
    struct Case {
        const char* name;
        int32_t x, y, source;   // the point; the position source (2 the simulator's "SIM", 0 none)
        bool drawn;
    } const cases[] = {
        {"under the mark", 26, 164, 2, false},
        {"there without a mark", 26, 164, 0, true},
        {"beside the mark", 80, 164, 2, true},
        {"under the corner field", corner->x - dc->x + 20, corner->y - dc->y + 16, 0, false},
        {"in the open", 110, 100, 2, true},
    };
    for (const Case& c : cases) {
        page.gps.fixValid = 1;
        page.gps.source = c.source;
        MapPlanPoint p;
        std::strcpy(p.ident, "SUMMA");
        p.x = c.x;
        p.y = c.y;
        p.box[0] = c.x - 4;
        p.box[1] = c.y - 4;
        p.box[2] = c.x + 4;
        p.box[3] = c.y + 4;
        fillDraw(dc, 0);
        navmapDrawPlanLabel(dc, p, 0.0f, 0, kMapPlanPointStyle);
        EXPECT_EQ(inkBox(dc, 0).count > 0, c.drawn) << c.name;
    }
    page.gps = savedGps;
}

// The plan change against the manager's active plan, the look-up and the drawing.
class MapPlanState : public FpTest {
protected:
    DisplayContext dc{};
    void SetUp() override
    {
        FpTest::SetUp();
        // The display as the unit starts it: video memory for the map symbols.
        displayCreateSemaphores();
        displayInit();
        displayClear();
        BuildTrigTables();
        navmapCreateLocks();
        navmapClearPlan();
        navmapInitPlanPens();
        ASSERT_EQ(gfxAllocBitmap(220, 196, &dc), 1);
    }
    void TearDown() override
    {
        gfxFreeBitmap(&dc);
        navmapClearPlan();
        FpTest::TearDown();
        simFreeVideoMemory();
    }
    // Origin AAAA, WPA, WPB, destination BBBB, made active.
    void activatePlan()
    {
        ASSERT_TRUE(activateRoute(wp("AAAA"), {wp("WPA"), wp("WPB")}, wp("BBBB")));
        drain();
    }
    // The active plan's active leg made `leg`, as the executive's sequencing makes it.
    static void setActiveLeg(int16_t leg)
    {
        FlightRecord* f = GetFlight(FLIGHT_ACT);
        CurrentNav(f).image.header.activeLeg = leg;
        ReleaseFlight(f);
    }
    // activatePlan() with leg `leg` active, and the map's copy of it made.
    void activatePlanAt(int16_t leg)
    {
        activatePlan();
        setActiveLeg(leg);
        navmapPlanChanged();
    }
    // Draws the plan at 40 nm around 10N 10.6E (the origin, WPA and WPB in the window); the
    // pixels of each colour.
    std::map<uint8_t, int32_t> draw(int32_t flightPlanLayer, int32_t mode = kPlanDrawMap)
    {
        fillDraw(&dc, 0);
        MapSetWindow(110, 98, 100, 220, 196);
        MapSetScale(36000000, 40.0, 0.0f);
        MapSetCentre(36000000, 38160000);
        navmapDrawFlightPlan(&dc, mode, 40.0, 40.0, 0.0f, 0, WaypointRef{}, flightPlanLayer, LegDrawPosition{});
        std::map<uint8_t, int32_t> colours;
        for (int32_t y = 0; y < dc.height; ++y)
            for (int32_t x = 0; x < dc.width; ++x) ++colours[drawPixel(&dc, x, y)];
        return colours;
    }
    // The pixels of the map drawing at `rangeNm` around the same centre.
    std::vector<uint8_t> pixels(int32_t flightPlanLayer, double rangeNm)
    {
        fillDraw(&dc, 0);
        MapSetWindow(110, 98, 100, 220, 196);
        MapSetScale(36000000, rangeNm, 0.0f);
        MapSetCentre(36000000, 38160000);
        navmapDrawFlightPlan(&dc, kPlanDrawMap, rangeNm, rangeNm, 0.0f, 0, WaypointRef{}, flightPlanLayer,
                             LegDrawPosition{});
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < dc.height; ++y)
            for (int32_t x = 0; x < dc.width; ++x) out.push_back(drawPixel(&dc, x, y));
        return out;
    }
};

TEST_F(MapPlanState, PlanChangeFollowsTheActivePlanAndTheLookUpFindsItsPoints)
{
    start();
    const WaypointRef wpb = wp("WPB");
    int32_t inPlan = -1;
    navmapIsInPlan(wpb.lat, wpb.lon, wpb.type, 1, &inPlan);
    EXPECT_EQ(inPlan, 0) << "no copy built yet";
    activatePlan();
    EXPECT_EQ(navmapPlanChanged(), 2) << "a new revision copies the whole image";
    EXPECT_EQ(navmapPlanCopyReady(), 1);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(navmapNearbyRemarkPending(c), 1) << c;
    EXPECT_EQ(navmapNearbyRemarkPending(4), 0);
    EXPECT_EQ(navmapPlanImage().header.legCount, 4);
    EXPECT_STREQ(navmapPlanDestination().ident, wp("BBBB").ident);
    EXPECT_EQ(navmapPlanChanged(), 0) << "nothing changed";
    navmapIsInPlan(wpb.lat, wpb.lon, wpb.type, 0, &inPlan);
    EXPECT_EQ(inPlan, 1);
    navmapIsInPlan(wpb.lat, wpb.lon, 2, 0, &inPlan);
    EXPECT_EQ(inPlan, 0) << "the kind must match";
    // A new active leg in the same revision: result 1. With leg 2 (WPA to WPB) active the origin
    // lies behind it: found in the whole plan only.
    const WaypointRef origin = wp("AAAA");
    for (int16_t active : {2, 3}) {
        setActiveLeg(active);
        EXPECT_EQ(navmapPlanChanged(), 1) << active;
        EXPECT_EQ(navmapPlanImage().header.activeLeg, active);
    }
    navmapIsInPlan(origin.lat, origin.lon, origin.type, 1, &inPlan);
    EXPECT_EQ(inPlan, 1);
    navmapIsInPlan(origin.lat, origin.lon, origin.type, 0, &inPlan);
    EXPECT_EQ(inPlan, 0);
}

// The plan start the simulated aircraft may be moved to is the origin of the active plan. A plan
// flown without one (a direct-to or a hold off the plan, a cleared plan that kept one) has no
// start: its image's origin names no fix and lies at 0N 0E, where nobody flies from.
TEST_F(MapPlanState, OnlyAPlanWithAnOriginHasAStart)
{
    start();
    struct Case {
        const char* name;
        bool plan;          // AAAA WPA WPB BBBB activated first
        int32_t then;       // 0 nothing, 1 direct-to WPS, 2 hold at WPS, 3 direct-to WPS and clear
        bool hasStart;
    } const cases[] = {
        {"no plan", false, 0, false},
        {"a plan", true, 0, true},
        {"a direct-to off the plan", true, 1, true},
        {"a direct-to with no plan", false, 1, false},
        {"a hold with no plan", false, 2, false},
        {"a direct-to kept by the clearing of its plan", true, 3, false},
    };
    const WaypointRef origin = wp("AAAA");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearActiveFp();
        ClearModFp();
        if (c.plan) {
            ASSERT_NO_FATAL_FAILURE(activatePlan());
        }
        if (c.then == 1 || c.then == 3) {
            ASSERT_EQ(DirectToWaypoint(wp("WPS")), SLOT_DIRECT);
        } else if (c.then == 2) {
            ASSERT_NE(HoldAtWaypoint(wp("WPS"), 180, 1.0f, 1, 0), kNone);
        }
        if (c.then == 3) {
            ClearActiveFp();
            ClearModFp();
        }
        drain();
        // A copy made afresh (the revisions only move on with the navigation executive).
        navmapInitPlanPens();
        navmapPlanChanged();
        Semicircle lat = 12345, lon = 12345;
        EXPECT_EQ(navmapPlanStartOf(navmapPlanImage(), &lat, &lon), c.hasStart);
        if (c.hasStart) {
            EXPECT_EQ(lat, origin.lat);
            EXPECT_EQ(lon, origin.lon);
        }
    }
}

// The nearby drawing marks its items from the copy the plan change made current: the points still
// ahead, the active one and the destination airport of the active flight's summary.
TEST_F(MapPlanState, NearbyMarksComeFromTheCurrentCopy)
{
    start();
    NearbyPlanMarks marks;
    EXPECT_FALSE(navmapPlanMarks(&marks)) << "no copy built yet";
    activatePlan();
    navmapPlanChanged();
    ASSERT_TRUE(navmapPlanMarks(&marks));
    EXPECT_TRUE(marks.hasLegs);
    EXPECT_EQ(marks.count, 0u) << "without an active leg no point lies ahead";
    setActiveLeg(1);
    navmapPlanChanged();
    ASSERT_TRUE(navmapPlanMarks(&marks));
    const WaypointRef wpb = wp("WPB"), dest = wp("BBBB");
    bool wpbAhead = false;
    for (uint32_t i = 0; i < marks.count; ++i)
        wpbAhead = wpbAhead || (marks.points[i].lat == wpb.lat && marks.points[i].lon == wpb.lon);
    EXPECT_TRUE(wpbAhead) << marks.count << " points";
    EXPECT_TRUE(marks.activeValid);
    EXPECT_EQ(marks.destinationIsAirport, dest.type == 2);
    EXPECT_EQ(marks.destinationLat, dest.lat);
    EXPECT_EQ(marks.destinationLon, dest.lon);
    // A user waypoint ahead keeps its kind in the copy the drawing compares with its active point.
    MapPlanCopy* copy = navmapCurrentPlanLocked();
    ASSERT_NE(copy, nullptr);
    ASSERT_GE(copy->remainderStartIndex, 0);
    ASSERT_LT(copy->remainderStartIndex, copy->numInactive);
    copy->points[copy->remainderStartIndex].kind = 30;
    ASSERT_TRUE(navmapPlanMarks(&marks));
    EXPECT_EQ(copy->points[copy->remainderStartIndex].kind, 30);
    ASSERT_GT(marks.count, 0u);
    EXPECT_EQ(marks.points[0].kind, 30);
    navmapClearPlan();
    EXPECT_FALSE(navmapPlanMarks(&marks)) << "a cleared plan marks nothing";
}

// Pages that draw or look up the plan copy while the map page holds it, and the map page's own
// clear and rebuild, when the power-off stop ends their wait: nothing is drawn, found or changed,
// every answer is empty, and the lock keeps its one unit.
TEST_F(MapPlanState, CallsWhoseWaitAStopEndedTouchNothing)
{
    start();
    activatePlanAt(2);
    navmapPlanChanged();   // the second buffer current, so that a rebuild would make the first one so
    const MapPlanCopy* current = navmapCurrentPlanLocked();
    ASSERT_GT(draw(1).size(), 1u) << "the plan draws";
    setActiveLeg(3);   // a change for the stopped rebuild to miss

    const WaypointRef wpb = wp("WPB");
    struct {
        WaypointRef destination{};
        bool marked = true;
        NearbyPlanMarks marks{};
        int32_t inPlan = -1;
        std::map<uint8_t, int32_t> colours;
        const MapPlanCopy* afterClear = nullptr;
        const MapPlanCopy* afterRebuild = nullptr;
    } got;
    runWhileHeldAndStopping(navmapLockPlan, navmapUnlockPlan, [&] {
        got.destination = navmapPlanDestination();
        got.marked = navmapPlanMarks(&got.marks);
        navmapIsInPlan(wpb.lat, wpb.lon, wpb.type, 1, &got.inPlan);
        got.colours = draw(1);
        navmapClearPlan();
        got.afterClear = navmapCurrentPlanLocked();
        navmapPlanChanged();
        got.afterRebuild = navmapCurrentPlanLocked();
    });
    EXPECT_STREQ(got.destination.ident, "") << "destination read without the lock";
    EXPECT_FALSE(got.marked) << "marks read without the lock";
    EXPECT_EQ(got.inPlan, 0) << "plan searched without the lock";
    EXPECT_EQ(got.colours.size(), 1u) << "drawn without the lock";
    EXPECT_EQ(got.afterClear, current) << "cleared without the lock";
    EXPECT_EQ(got.afterRebuild, current) << "rebuilt without the lock";
    EXPECT_STREQ(navmapPlanDestination().ident, wp("BBBB").ident);
    EXPECT_EQ(navmapPlanCopyReady(), 0) << "the copy missed a change";
    navmapPlanChanged();
    EXPECT_EQ(navmapPlanCopyReady(), 1) << "the next change catches up";
}

TEST_F(MapPlanState, FlightPlanLayerOffLeavesOnlyTheActiveWaypoint)
{
    start();
    activatePlanAt(2);   // WPA to WPB
    auto on = draw(1);
    EXPECT_GT(on[232], 0) << "outline";
    EXPECT_GT(on[255], 0) << "legs ahead and their points";
    EXPECT_GT(on[kMapPlanActiveColour], 0) << "active leg and waypoint";
    auto off = draw(0);
    EXPECT_EQ(off[232], 0);
    EXPECT_EQ(off[255], 0) << "no legs, points or labels of the plan";
    EXPECT_GT(off[kMapPlanActiveColour], 0) << "the active waypoint and its label stay";
    EXPECT_LT(off[kMapPlanActiveColour], on[kMapPlanActiveColour]) << "but not the active leg";
    // Other pages draw the plan whatever the map page's layer says; the direct-to preview leaves
    // the active leg out.
    auto pan = draw(0, kPlanDrawPan);
    EXPECT_GT(pan[255], 0);
    auto direct = draw(0, kPlanDrawDirect);
    EXPECT_LT(direct[kMapPlanActiveColour], pan[kMapPlanActiveColour]);
}

// The active waypoint and its name go on top of the rest of the plan: where the plan's other
// points and names crowd round it (at 160 nm WPA lies a few pixels from WPB, their names over
// each other), nothing of them is drawn over the active one's symbol or name.
TEST_F(MapPlanState, TheActiveWaypointAndItsNameAreDrawnOverThePlan)
{
    start();
    activatePlanAt(2);   // WPA to WPB
    for (double range : {40.0, 160.0}) {
        SCOPED_TRACE(std::to_string(range) + " nm");
        const std::vector<uint8_t> alone = pixels(0, range);   // the layer off: the active waypoint only
        const std::vector<uint8_t> plan = pixels(1, range);
        int32_t active = 0, covered = 0;
        for (size_t i = 0; i < alone.size(); ++i) {
            if (alone[i] != kMapPlanActiveColour) continue;
            ++active;
            covered += plan[i] != kMapPlanActiveColour;
        }
        EXPECT_GT(active, 20) << "the symbol and the name";
        EXPECT_EQ(covered, 0) << "pixels of the active waypoint or its name drawn over";
    }
}

}  // namespace
