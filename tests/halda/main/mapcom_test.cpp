// The moving-map output's records, byte for byte: the navigation and guidance text records with
// and without their data, the nearest rotation, the route window, the radio slot sentences and the
// relay, captured from the output's host port.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "db_format.h"
#include "db_near.h"
#include "exec_fixture.h"
#include "geo.h"
#include "info.h"
#include "mapcom.h"
#include "navdb_image.h"
#include "qorsimdoc.h"
#include "radio_sentence.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the length from the buffer, not from a terminator, so NUL and 0xFF bytes inside a record
// survive into the comparison.
std::string str(const MapRecordBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Every write of the moving-map output, in order.
class MapComOutput : public ExecTest {
protected:
    // The sink copies the bytes of each write into an element of its own, so the tests can check
    // where one write ends and the next begins, not just the joined stream. MapComReset puts the
    // output's state back to its start, because mapComState() is shared and an earlier test may
    // have moved the nearest class or the airport slot.
    void SetUp() override
    {
        ExecTest::SetUp();
        doc_ = std::make_unique<CQORSimulatorDoc>(OutputPortSetting{}, OutputPortSetting{});
        doc_->SetSink(SimOutput::MapCom, [this](const uint8_t* b, size_t n) { writes.emplace_back(b, b + n); });
        simSetDocument(doc_.get());
        MapComReset();
    }
    // The document is taken out of use while doc_ still owns it; doc_ itself is destroyed later,
    // with the fixture. Clearing the database image keeps the sample data from reaching a test
    // that did not ask for it.
    void TearDown() override
    {
        simSetDocument(nullptr);
        DbSetImage(nullptr, 0);
        ExecTest::TearDown();
    }
    void useSampleDatabase()
    {
        ASSERT_FALSE(navdbSampleImage().empty());
        navdbInstall(navdbSampleImage());
        DbNearSetRunwayLimits({2, 0, 0});
    }

    // One element per sink call. Tests that send more than once clear it before each call.
    std::vector<Bytes> writes;
    std::unique_ptr<CQORSimulatorDoc> doc_;
};

// A fresh GPS copy over the main airport, at 120 kt on a magnetic track of 359.6 degrees.
MapComCopies withFix()
{
    // Value-initialised, so the fresh flags not set here (guidance, CDI, altitude, discrete words)
    // start false, and a test switches on just the sources it wants.
    MapComCopies c{};
    c.gpsFresh = true;
    c.gps.fixValid = 1;
    c.gps.source = POSITION_SOURCE_SIMULATOR;
    c.gps.latitude = GeoSemicirclesFromDegrees(47.449);
    c.gps.longitude = GeoSemicirclesFromDegrees(-122.309);
    c.gps.latitudeHemisphere = 'N';
    // The position records are expected from these degree, minute and second fields: 26 minutes 56
    // seconds is 26.93 minutes, sent as "2693", and 18 minutes 32 seconds is 18.53, sent as
    // "1853".
    c.gps.latitudeDegrees = 47;
    c.gps.latitudeMinutes = 26;
    c.gps.latitudeSeconds = 56;
    c.gps.longitudeHemisphere = 'W';
    c.gps.longitudeDegrees = 122;
    c.gps.longitudeMinutes = 18;
    c.gps.longitudeSeconds = 32;
    // In cm/s: 61.73 m/s is a hair under 120 kt, and the expected record is D120, so a conversion
    // that cuts off the fraction would show up as D119.
    c.gps.groundSpeedCms = 6173;
    // In tenths of a degree. 359.6 rounds up to 360, which must be sent as C000 and not as C360;
    // the value is chosen for that wrap.
    c.gps.magneticTrack = 3596;
    c.gps.variationSide = 'E';
    c.gps.variationMagnitude = 157;
    return c;
}

// Fresh guidance with every value valid.
void withGuidance(MapComCopies& c)
{
    c.navFresh = true;
    c.nav.guidanceValid = 1;
    // Sent in tenths: 12.34 becomes 123, the record E00123.
    c.nav.distance = 12.34f;
    c.nav.distanceValid = 1;
    // Too small for the record's resolution, so the expected text is all zeros with the side
    // letter R: GR0000.
    c.nav.crossTrack = -0.004f;
    c.nav.crossTrackValid = 1;
    c.nav.desiredTrackMagnetic = 3455;
    c.nav.desiredTrackValid = 1;
    c.nav.bearingMagnetic = 3460;
    c.nav.bearingValid = 1;
    c.nav.rollCommand = -2.5f;
    // A tie on purpose: 48.25 is 482.5 tenths and the guidance record expects l000483, so the half
    // is rounded up.
    c.nav.destinationDistance = 48.25f;
    c.nav.destinationDistanceValid = 1;
}

// Writes a waypoint into a plan's raw byte field. The struct is filled locally and copied in with
// memcpy, so `ref` needs no alignment. The local starts zeroed and strncpy stops one short of the
// field, so the identifier keeps a closing NUL; a longer name is cut. No blank fill is added: a
// test that needs it writes the blanks in `ident`.
void setPoint(uint8_t* ref, int16_t type, const char* ident, double lat, double lon, uint32_t key = 0)
{
    WaypointRef w{};
    w.type = type;
    std::strncpy(w.ident, ident, sizeof w.ident - 1);
    w.key = key;
    w.lat = GeoSemicirclesFromDegrees(lat);
    w.lon = GeoSemicirclesFromDegrees(lon);
    std::memcpy(ref, &w, sizeof w);
}

// A zeroed plan would name leg 0 as active, since 0 is a valid leg index; -1 is what stands for no
// active leg.
std::unique_ptr<NavPlanImage> emptyPlan()
{
    auto plan = std::make_unique<NavPlanImage>();
    std::memset(plan.get(), 0, sizeof *plan);
    plan->header.activeLeg = -1;
    return plan;
}

// A leg of `type` from the previous leg's fix to `ident`.
void setLeg(NavPlanImage& plan, int i, NavLegType type, const char* ident, int16_t pointType = DBR_INTERSECTION)
{
    NavLeg& leg = plan.legs[i];
    leg.type = type;
    // Copies the previous leg's end as it is now, so legs have to be set in rising order. Leg 0
    // has no predecessor and its start is left untouched.
    if (i > 0) std::memcpy(leg.from, plan.legs[i - 1].to, sizeof leg.from);
    // Each index lies 0.1 degree further north (leg 1 at 47.1, leg 2 at 47.2), so neighbouring
    // legs never share a position.
    setPoint(leg.to, pointType, ident, 47.0 + i * 0.1, -122.0);
    // The count only grows: setting leg 0 again in a two-leg plan leaves it at 2.
    if (plan.header.legCount <= i) plan.header.legCount = static_cast<uint8_t>(i + 1);
}

TEST_F(MapComOutput, WithoutAFixEveryPositionRecordIsDashed)
{
    struct Case {
        const char* name;
        MapComCopies copies;
    };
    MapComCopies deadReckoning = withFix();
    deadReckoning.gps.source = POSITION_SOURCE_DEAD_RECKONING;
    MapComCopies stale = withFix();
    stale.gpsFresh = false;
    MapComCopies noPosition = withFix();
    noPosition.gps.fixValid = 0;
    const Case cases[] = {
        {"nothing fetched", MapComCopies{}},
        {"dead reckoning", deadReckoning},
        {"stale copy", stale},
        {"no position", noPosition},
    };
    auto plan = emptyPlan();
    for (const Case& c : cases) {
        MapRecordStore<250> nav, guidance;
        MapComBuildNavRecords(c.copies, *plan, nav);
        MapComBuildGuidance(c.copies, guidance);
        EXPECT_EQ(str(nav), "A---------\rB----------\rC---\rD---\rE-----\rG-----\rI----\rL----\rQ----\rT---A-----\r")
            << c.name;
        EXPECT_EQ(str(guidance), "hX000\ra------\rc-C000\rp-----\rv-C000\r") << c.name;
    }
}

TEST_F(MapComOutput, NavigationRecordsWithAFixAndAnActiveLeg)
{
    auto plan = emptyPlan();
    setLeg(*plan, 0, LEG_IF, "SEA   ", DBR_VOR);
    setLeg(*plan, 1, LEG_TF, "BFEEDX");   // a six-character identifier: the first five are sent
    plan->header.activeLeg = 1;
    MapComCopies c = withFix();
    withGuidance(c);
    MapRecordStore<250> nav;
    MapComBuildNavRecords(c, *plan, nav);
    EXPECT_EQ(str(nav), "AN 47 2693\rBW 122 1853\rC000\rD120\rE00123\rGR0000\rI3455\rKBFEED\rL3460\rQE157\rT---------\r");

    // Guidance without an active leg: no K record, dashes for what needs the leg.
    plan->header.activeLeg = -1;
    MapRecordStore<250> none;
    MapComBuildNavRecords(c, *plan, none);
    EXPECT_EQ(str(none), "AN 47 2693\rBW 122 1853\rC000\rD120\rE-----\rG-----\rI----\rL----\rQE157\rT---------\r");

    // Identifiers as the plan keeps them, blank-filled to six characters: the record carries the
    // identifier without its fill (its first five characters); a blank inside a user waypoint's
    // name belongs to the name.
    plan->header.activeLeg = 0;
    const struct {
        const char* stored;
        const char* record;
    } idents[] = {{"AB    ", "\rKAB\rL"},     {"SEA   ", "\rKSEA\rL"},   {"KBFI  ", "\rKKBFI\rL"},
                  {"ABCDE ", "\rKABCDE\rL"}, {"AB CD ", "\rKAB CD\rL"}, {"      ", "\rI3455\rL"}};
    // Each pattern runs from the carriage return before K to the L of the next record, so a
    // trailing blank that was sent would break the match. For the all-blank identifier the pattern
    // joins I3455 directly to L, which proves that no K record was sent at all.
    for (const auto& id : idents) {
        setLeg(*plan, 0, LEG_IF, id.stored, DBR_USER);
        MapRecordStore<250> shortIdent;
        MapComBuildNavRecords(c, *plan, shortIdent);
        EXPECT_NE(str(shortIdent).find(id.record), std::string::npos) << '"' << id.stored << "\": " << str(shortIdent);
    }
}

// The l record stays at 000483 throughout, since its distance comes from withGuidance and no case
// changes it. The other records each follow their own source, so one that is not valid does not
// dash its neighbours.
TEST_F(MapComOutput, GuidanceRecordsFollowTheirValidFlags)
{
    struct Case {
        const char* name;
        float roll;
        int8_t lateral, vertical;
        uint32_t cdiFlags;
        uint8_t altitudeSource;
        float pressureFt;
        const char* text;
    };
    const uint32_t both = kCdiFlagLateralValid | kCdiFlagVerticalValid;
    // Roll is sent in tenths of a degree, negative as L: -2.5 gives hL025, and 0.04 is too small
    // to show and gives hR000. Pressure altitude goes out in tens of feet with the remainder
    // dropped: 5009 gives +0500, -120 gives -0012. Negative lateral is L and positive vertical is
    // D. The last case sets TO and FROM together and expects T; its deviations of 50 must not leak
    // into the records while their valid bits are clear.
    const Case cases[] = {
        {"left roll, TO, deviations", -2.5f, -12, 40, both | kCdiFlagTo, ALT_SOURCE_ENCODER, 5009.0f,
         "hL025\rl000483\ra-----T\rcvL012\rp+0500\rvvD040\r"},
        {"small right roll, FROM", 0.04f, 7, -3, both | kCdiFlagFrom, ALT_SOURCE_GPS, -120.0f,
         "hR000\rl000483\ra-----F\rcvR007\rp-0012\rvvU003\r"},
        {"centred, no altitude", 0.0f, 0, 0, both, ALT_SOURCE_NONE, 0.0f, "hR000\rl000483\ra------\rcvC000\rp-----\rvvC000\r"},
        {"deviations not valid", 10.0f, 50, 50, kCdiFlagTo | kCdiFlagFrom, ALT_SOURCE_XPDR, 100.0f,
         "hR100\rl000483\ra-----T\rc-C000\rp+0010\rv-C000\r"},
    };
    for (const Case& k : cases) {
        MapComCopies c = withFix();
        withGuidance(c);
        c.nav.rollCommand = k.roll;
        c.cdiFresh = true;
        c.cdi.lateralDeviation = k.lateral;
        c.cdi.verticalDeviation = k.vertical;
        c.cdi.flags = k.cdiFlags;
        c.altitudeFresh = true;
        c.altitude.altitudeSource = k.altitudeSource;
        c.altitude.pressureAltitudeFt = k.pressureFt;
        MapRecordStore<250> b;
        MapComBuildGuidance(c, b);
        EXPECT_EQ(str(b), k.text) << k.name;
    }
}

TEST_F(MapComOutput, StatusCharactersCompareTheTwoDiscreteWords)
{
    struct Case {
        bool fresh;
        uint16_t a, b, mask;
        char expected;
    };
    // The expected character depends on the masked bit in the two words: 'O' when both have it,
    // 'B' when just one does, whichever one that is, and '-' when neither does or the copy is not
    // fresh. In the fourth case 0x10 lies outside the mask, so the bit is found in the second word
    // alone.
    const Case cases[] = {
        {true, 0x02, 0x00, 2, 'B'}, {true, 0x02, 0x02, 2, 'O'}, {true, 0x00, 0x00, 2, '-'},
        {true, 0x10, 0x02, 2, 'B'}, {true, 0x1D, 0x1D, 16, 'O'}, {false, 0x02, 0x00, 2, '-'},
    };
    for (const Case& k : cases) {
        MapComCopies c{};
        c.ioFresh = k.fresh;
        // The two words lie one after the other in the raw copy, low byte first, at offsets 0 and
        // 2.
        writeLe16(c.io, k.a);
        writeLe16(c.io + 2, k.b);
        // Zero is none of the expected characters, so a call that leaves `out` unwritten fails the
        // case.
        char out = 0;
        MapComStatusChar(&out, k.mask, c);
        EXPECT_EQ(out, k.expected) << k.a << " " << k.b << " mask " << k.mask;
    }
}

// The route writes of one call: the "w" records and the "t" record.
std::vector<Bytes> g_route;
// A plain function cannot capture a local, so the writes are handed over through g_route, which
// sendRoute empties before each send.
void captureRoute(const void* bytes, int32_t count)
{
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_route.emplace_back(b, b + count);
}

// One route point as decoded by sendRoute. The point number is checked there and left out here, so
// the cases can list just what varies.
struct RoutePoint {
    std::string ident;
    uint8_t flags;   // 0x20 the active leg's point, 0x40 the last of the window
    char type;
    bool operator==(const RoutePoint&) const = default;
};
// Lets a failed comparison print readable points. The flags are turned into an int because a
// uint8_t would print as a character.
std::ostream& operator<<(std::ostream& o, const RoutePoint& p)
{
    return o << '"' << p.ident << "\" flags " << int(p.flags) << " type " << p.type;
}

// Sends the route and decodes it, checking the layout on the way. Each "w" record holds 'w', a
// two-digit number from 01, a flag byte, a five-character identifier, the position from byte 9 and
// a carriage return at byte 18. The point types come from the "t" record, one character per point.
// g_route keeps the raw writes for further checks by the caller.
std::vector<RoutePoint> sendRoute(const NavPlanImage& plan)
{
    g_route.clear();
    MapComSendRoute(plan, kMapComRouteWindow, captureRoute);
    std::vector<RoutePoint> points;
    // An ASSERT cannot be used in a function that returns a value, so the early return is what
    // keeps the indexing below within bounds. A route without points still makes both writes: an
    // empty "w" write and the two bytes "t\r".
    EXPECT_EQ(g_route.size(), 2u);
    if (g_route.size() != 2) return points;
    const Bytes& w = g_route[0];
    const Bytes& t = g_route[1];
    EXPECT_EQ(w.size() % kMapComRouteRecordBytes, 0u);
    const size_t n = w.size() / kMapComRouteRecordBytes;
    EXPECT_EQ(t.size(), n + 2);
    EXPECT_EQ(t.front(), 't');
    EXPECT_EQ(t.back(), '\r');
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = w.data() + i * kMapComRouteRecordBytes;
        EXPECT_EQ(r[0], 'w');
        EXPECT_EQ(r[1], '0' + (i + 1) / 10);
        EXPECT_EQ(r[2], '0' + (i + 1) % 10);
        EXPECT_EQ(r[18], '\r');
        // The flag byte is stored with 1 added, so the 1 comes off before it is split: 0x22 gives
        // 0x21, which is index 1 in the low five bits and 0x20, the active leg's point.
        EXPECT_EQ((r[3] - 1) & 0x1F, static_cast<int>(i & 0x1F)) << "the point number in the flags";
        points.push_back({std::string(reinterpret_cast<const char*>(r + 4), 5), static_cast<uint8_t>((r[3] - 1) & 0x60),
                          static_cast<char>(t[1 + i])});
    }
    return points;
}

// Describes one leg for planOf. The identifiers are borrowed pointers, so the strings must live
// until planOf has copied them into the plan.
struct LegSpec {
    NavLegType type;
    const char* ident;
    int16_t pointType;
    uint16_t fixBits = 0;
    const char* startIdent = nullptr;   // a direct-to's own start point (a computed-free point)
};

std::unique_ptr<NavPlanImage> planOf(const std::vector<LegSpec>& legs, int16_t active)
{
    auto plan = emptyPlan();
    for (size_t i = 0; i < legs.size(); ++i) {
        setLeg(*plan, static_cast<int>(i), legs[i].type, legs[i].ident, legs[i].pointType);
        plan->legs[i].flags2 = legs[i].fixBits;
        // Must follow setLeg, which fills `from` with the previous leg's end. The next leg copies
        // this leg's `to`, so the replaced start point affects this leg alone.
        if (legs[i].startIdent) setPoint(plan->legs[i].from, DBR_USER_FREE, legs[i].startIdent, 47.5, -122.3);
    }
    plan->header.activeLeg = active;
    return plan;
}

// A chain of `count` legs after an initial fix: P01, P02, ...; every other leg a direct-to when
// asked.
std::unique_ptr<NavPlanImage> chainPlan(int count, bool directTos, int16_t active)
{
    std::vector<std::string> names;
    // Adding 100 and dropping the first digit pads the number to two digits: 4 gives "104", then
    // "P04". It holds for counts up to 99. The list is complete before a c_str() is taken, because
    // a vector that grows may move its strings and leave such pointers dangling.
    for (int i = 0; i <= count; ++i) names.push_back("P" + std::to_string(100 + i).substr(1));
    std::vector<LegSpec> legs{{LEG_IF, names[0].c_str(), DBR_INTERSECTION}};
    for (int i = 1; i <= count; ++i)
        legs.push_back({directTos && i % 2 == 0 ? LEG_DF : LEG_TF, names[i].c_str(), DBR_INTERSECTION});
    return planOf(legs, active);
}

TEST_F(MapComOutput, RouteWindowPointsTypesAndFlags)
{
    // Goes into the leg's flags2. USR01 is a DBR_USER point, yet its expected type is 'A', so
    // these bits take precedence over the point's own type.
    constexpr uint16_t kIafFaf = 1u << 3 | 1u << 4;
    struct Case {
        const char* name;
        std::vector<LegSpec> legs;
        int16_t active;
        std::vector<RoutePoint> points;
    };
    // With leg 2 active the first point is leg 1's fix, and leg 0 is not sent. A point may be
    // active and last at once, hence 0x60. A direct-to inside the plan gives two points, and both
    // carry the active flag. The LEG_VA case has a valid route leg after it, so it shows that the
    // window stops there and does not skip over it.
    const Case cases[] = {
        {"the point before the active leg, then to the window's end",
         {{LEG_IF, "KSEA  ", DBR_AIRPORT}, {LEG_TF, "SZ    ", DBR_NDB}, {LEG_TF, "SEA   ", DBR_VOR},
          {LEG_TF, "USR01", DBR_USER, kIafFaf}, {LEG_TF, "KPAE  ", DBR_AIRPORT}},
         2,
         {{"SZ   ", 0, 'n'}, {"SEA  ", 0x20, 'v'}, {"USR01", 0, 'A'}, {"KPAE ", 0x40, 'a'}}},
        {"direct-to from present position: its start point first",
         {{LEG_IF, "PPOS", 0}, {LEG_DF, "BF    ", DBR_NDB, 0, "DTO"}},
         1,
         {{"DTO  ", 0, 'd'}, {"BF   ", 0x60, 'n'}}},
        {"a direct-to inside the plan: a present-position point, then its fix",
         {{LEG_IF, "AAA", DBR_INTERSECTION}, {LEG_TF, "BBB", DBR_INTERSECTION}, {LEG_DF, "CCC", DBR_INTERSECTION},
          {LEG_TF, "DDD", DBR_INTERSECTION}},
         2,
         {{"BBB  ", 0, 'i'}, {"PPOS ", 0x20, 'd'}, {"CCC  ", 0x20, 'i'}, {"DDD  ", 0x40, 'i'}}},
        {"a leg that is not a route leg ends the window",
         {{LEG_IF, "AAA", DBR_INTERSECTION}, {LEG_TF, "BBB", DBR_VOR}, {LEG_VA, "", 255}, {LEG_TF, "DDD", DBR_INTERSECTION}},
         1,
         {{"AAA  ", 0, 'i'}, {"BBB  ", 0x60, 'v'}}},
        {"the first leg active: no point", {{LEG_IF, "AAA", DBR_INTERSECTION}, {LEG_TF, "BBB", DBR_INTERSECTION}}, 0, {}},
        {"no active leg", {{LEG_IF, "AAA", DBR_INTERSECTION}, {LEG_TF, "BBB", DBR_INTERSECTION}}, -1, {}},
        {"no legs", {}, -1, {}},
    };
    for (const Case& c : cases) {
        auto plan = planOf(c.legs, c.active);
        EXPECT_EQ(sendRoute(*plan), c.points) << c.name;
        EXPECT_EQ(g_route[1].size(), c.points.size() + 2) << c.name;
    }

    // The position of a point.
    auto plan = planOf(cases[0].legs, cases[0].active);
    // Sent again because g_route still holds the last case of the loop. The first point of this
    // route is leg 1's fix, so its position must equal the encoding of legs[1].to.
    sendRoute(*plan);
    uint8_t pos[kMapLatLonBytes];
    MapComEncodeLatLon(pos, readLeS32(plan->legs[1].to + kWptLatitude), readLeS32(plan->legs[1].to + kWptLongitude));
    EXPECT_EQ(std::memcmp(g_route[0].data() + 9, pos, sizeof pos), 0);
}

TEST_F(MapComOutput, RouteWindowNeverSendsMorePointsThanItsBuffersHold)
{
    // Twenty legs ahead, every other one a direct-to: each of those gives two points, so the window
    // would give 30; it ends at the 21st, marked as the last.
    const std::vector<RoutePoint> points = sendRoute(*chainPlan(40, true, 1));
    ASSERT_EQ(points.size(), kMapComRoutePoints);
    EXPECT_EQ(points.back().flags & 0x40, 0x40);
    for (size_t i = 0; i + 1 < points.size(); ++i) EXPECT_EQ(points[i].flags & 0x40, 0) << i;

    // Legs of TF only: the window of 20 legs, from the point before the active leg.
    const std::vector<RoutePoint> window = sendRoute(*chainPlan(40, false, 5));
    ASSERT_EQ(window.size(), 20u);
    EXPECT_EQ(window.front().ident, "P04  ");
    EXPECT_EQ(window.back().ident, "P23  ");
    EXPECT_EQ(window.back().flags, 0x40);
}

TEST_F(MapComOutput, NearestRotationWithoutAFixStepsTheClassEverySecond)
{
    // The sixth letter checks that the rotation wraps from 'u' back to 'a'. The first relies on
    // the reset in SetUp.
    const char letters[] = {'a', 'v', 'n', 'i', 'u', 'a'};
    for (char letter : letters) {
        MapRecordStore<20> b;
        MapComBuildNearest(mapComState(), b);
        // The literal ends right after \xFF on purpose: a hex escape takes every hex digit that
        // follows, so an 'a' written inside the same literal would become part of the number.
        EXPECT_EQ(str(b), std::string("Z\xFF") + letter + "\r");
    }
}

TEST_F(MapComOutput, NearestRotationSendsTwentyAirportsThenMovesOn)
{
    useSampleDatabase();
    MapComState& s = mapComState();
    s.copies = withFix();
    const Semicircle lat = s.copies.gps.latitude, lon = s.copies.gps.longitude;
    for (int i = 0; i < 20; ++i) {
        MapRecordStore<20> b;
        MapComBuildNearest(s, b);
        ASSERT_EQ(b.size(), 16u) << i;
        EXPECT_EQ(b.data()[0], 'Z');
        // The records count from 1, and the twentieth has the top bit added to mark the end of the
        // list: 128 + 20 = 148.
        EXPECT_EQ(b.data()[1], i == 19 ? 148 : i + 1) << i;
        EXPECT_EQ(b.data()[2], 'a');
        EXPECT_EQ(b.data()[15], '\r');
        if (i == 0) {
            // The length is given because a string built from the bare literal would stop at the
            // NUL, and the padding would go unchecked.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 3), 5), std::string("KSEA\0", 5))
                << "the nearest airport, its identifier NUL-padded";
            uint8_t pos[kMapLatLonBytes];
            char ident[7];
            Semicircle la = 0, lo = 0;
            const DbKey nearestKey = s.nearList[0].key;
            // The expected position is looked up afresh from the database by the key of the list's
            // first entry, then encoded and compared with the bytes sent. The distance check ties
            // that entry to the fix, so a wrong airport with a matching encoding would still fail.
            DbRecordIdent(&nearestKey, ident, &la, &lo);
            MapComEncodeLatLon(pos, la, lo);
            EXPECT_EQ(std::memcmp(b.data() + 8, pos, sizeof pos), 0);
            float d = 0.0f, brg = 0.0f;
            GeoDistBearing(lat, lon, la, lo, d, brg);
            EXPECT_LT(d, 1.0f);
        }
    }
    // The class moves on with the twentieth record itself, before the next build is asked for.
    EXPECT_EQ(s.nearClass, DBR_VOR);
    MapRecordStore<20> vor;
    MapComBuildNearest(s, vor);
    EXPECT_EQ(vor.data()[2], 'v');
}

// A radio sentence that the radio framer accepts whole, and its payload.
std::string acceptedPayload(const Bytes& sentence)
{
    RadioLine line{};
    RadioLineReset(line);
    RadioTalker talker = RADIO_TALKER_NONE;
    // `talker` keeps just the result for the last byte, so the framer has to accept the sentence
    // exactly at its end. A refused one comes back with a prefix that no expected payload has, so
    // the comparison fails and shows the raw text.
    for (uint8_t byte : sentence) talker = RadioLineFeed(line, byte);
    if (talker == RADIO_TALKER_NONE) return "(refused) " + str(sentence);
    RadioPayload p{};
    RadioPayloadStart(p, line);
    return std::string(reinterpret_cast<const char*>(p.RadioParseBuffer), static_cast<size_t>(p.length));
}

TEST_F(MapComOutput, AirportSlotsListTheFrequenciesOfOriginActiveWaypointAndDestination)
{
    useSampleDatabase();
    MapComState& s = mapComState();
    std::memset(&s.plan.header, 0, sizeof s.plan.header);
    const WaypointRef ksea = GetWaypoint(navdbFindRecord(DBR_AIRPORT, "KSEA"));
    const WaypointRef kpae = GetWaypoint(navdbFindRecord(DBR_AIRPORT, "KPAE"));
    const WaypointRef short3 = GetWaypoint(navdbFindRecord(DBR_AIRPORT, "7S3"));
    ASSERT_NE(ksea.key, 0u);
    // One call sends one slot: 0 the origin, 1 the active leg's fix, 2 the destination. Three
    // different airports make a mixed-up slot visible.
    std::memcpy(s.plan.header.origin, &ksea, sizeof ksea);
    std::memcpy(s.plan.header.destination, &kpae, sizeof kpae);
    std::memcpy(s.plan.legs[1].to, &short3, sizeof short3);
    s.plan.header.legCount = 3;
    s.plan.header.activeLeg = 1;

    for (int slot = 0; slot < 3; ++slot) {
        writes.clear();
        MapComSendAirportFreqs(s);
        ASSERT_FALSE(writes.empty()) << slot;
        const char* ident[] = {"KSEA", "7S3 ", "KPAE"};
        // The frame adds ten bytes to the payload: "04", the slot digit and four identifier
        // characters make 7, so 17 in all. The "05" sentences carry 6 and come to 16. "7S3" is
        // blank-filled to keep the length.
        ASSERT_EQ(writes[0].size(), 17u);
        EXPECT_EQ(acceptedPayload(writes[0]), std::string("04") + char('0' + slot) + ident[slot]) << slot;
        for (size_t i = 1; i < writes.size(); ++i) {
            ASSERT_EQ(writes[i].size(), 16u);
            const std::string p = acceptedPayload(writes[i]);
            ASSERT_EQ(p.size(), 6u) << p;
            EXPECT_EQ(p.substr(0, 3), std::string("05") + char('0' + slot));
        }
        // Only KSEA is required to have frequencies, at least two of them; for the other airports
        // the header sentence alone is enough.
        if (slot == 0) {
            EXPECT_GT(writes.size(), 2u) << "KSEA has frequencies";
        }
    }
    // Three calls bring the slot round to the origin again.
    EXPECT_EQ(s.airportSlot, 0);

    // Without an active leg nothing is sent and the slot stays.
    s.plan.header.activeLeg = -1;
    writes.clear();
    MapComSendAirportFreqs(s);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(s.airportSlot, 0);
}

TEST_F(MapComOutput, VorListEndsWithItsEndSentence)
{
    useSampleDatabase();
    MapComState& s = mapComState();
    s.copies = withFix();
    MapComSendVorList(s);
    // At least one station and the end sentence. The loop below leaves out the last write, which
    // has a different form and is checked on its own.
    ASSERT_GE(writes.size(), 2u);
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        ASSERT_EQ(writes[i].size(), 18u);
        const std::string p = acceptedPayload(writes[i]);
        ASSERT_EQ(p.size(), 8u) << p;
        EXPECT_EQ(p.substr(0, 2), "20");
    }
    EXPECT_EQ(str(writes.front()).substr(0, 11), "$PXQVV20SEA") << "Seattle's VOR is the nearest";
    EXPECT_EQ(acceptedPayload(writes.back()), "21");
    EXPECT_EQ(writes.back().size(), 12u);

    // Nowhere near a VOR: nothing at all, not even the end sentence.
    writes.clear();
    s.copies.gps.latitude = GeoSemicirclesFromDegrees(-60.0);
    s.copies.gps.longitude = GeoSemicirclesFromDegrees(0.0);
    MapComSendVorList(s);
    EXPECT_TRUE(writes.empty());
}

TEST_F(MapComOutput, RelayWritesTheSentenceByItsLengthWithinTheField)
{
    struct Case {
        int32_t length;
        size_t written;
    };
    // 551 is the longest length relayed; from 552 on nothing is written, not a shortened sentence.
    // The length is signed, so -1 and the largest positive value check both ends of the range.
    const Case cases[] = {{21, 21}, {551, 551}, {552, 0}, {0, 0}, {-1, 0}, {0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        uint8_t payload[kMapComSentencePayload] = {};
        std::memcpy(payload, "$PXQVV47123456789AB\r\n", 21);
        // The length is stored behind the characters, and it alone decides how much is sent: at
        // 551 the zero bytes after the 21 characters of text go out as well.
        writeLeS32(payload + kMapComSentenceChars, c.length);
        writes.clear();
        MapComRelay(payload);
        if (c.written == 0) {
            EXPECT_TRUE(writes.empty()) << c.length;
        } else {
            ASSERT_EQ(writes.size(), 1u) << c.length;
            EXPECT_EQ(writes[0].size(), c.written);
            EXPECT_EQ(std::memcmp(writes[0].data(), payload, c.written), 0);
        }
    }
}

}  // namespace
