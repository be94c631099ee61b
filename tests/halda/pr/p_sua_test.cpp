// The airspace-alert process on the test thread and the manual clock, over a generated database:
// the 15 s check, the alert texts and their clears, the re-tests, the approach phase, the ten
// slots, and the alerts switched off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_unpk.h"
#include "geo.h"
#include "gps.h"
#include "msg.h"
#include "navdb_image.h"
#include "navrecords.h"
#include "p_sua.h"
#include "sig_ids.h"
#include "sua.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// Both in degrees; check() converts them to semicircles for the GPS block.
struct Position {
    double lat, lon;
};
// Returns the point nm nautical miles from p on the given course. GeoDirect takes the distance as
// an arc and the course in radians, but latitude and longitude in degrees. It writes through its
// last three arguments, of which back is not needed here.
Position from(Position p, double courseDeg, double nm)
{
    double back = 0, la = p.lat, lo = p.lon;
    GeoDirect(p.lat, p.lon, GeoArcFromNm(nm), courseDeg * kRadiansPerDegree, back, la, lo);
    return {la, lo};
}

constexpr Position kInsideCircle{40.0, -100.0};   // the centre of "CENTRED", class B, to 10000 ft MSL
constexpr Position kNearCircle{42.0, -100.0};     // 2.1 NM south of "NEARBY", restricted
constexpr Position kInSquare{44.0, -100.0};       // inside "SQUARE", prohibited, to 5000 ft MSL
constexpr Position kRing{46.0, -100.0};           // inside eleven danger areas
constexpr Position kNowhere{48.0, -100.0};

// JSON for one round airspace reaching up from the surface. The ceiling counts hundreds of feet,
// so the default 100 is 10000 ft MSL. The name is inserted unescaped, so it must not contain a
// quote or a backslash.
std::string circle(const std::string& name, int cls, Position c, double radius, int ceiling = 100)
{
    return R"({"name": ")" + name + R"(", "class": )" + std::to_string(cls) +
           R"(, "floor": {"kind": "sfc"}, "ceiling": {"kind": "msl", "value": )" + std::to_string(ceiling) +
           R"(}, "circle": {"lat": )" + std::to_string(c.lat) + R"(, "lon": )" + std::to_string(c.lon) +
           R"(, "radius_nm": )" + std::to_string(radius) + "}}";
}

std::string source()
{
    std::string s = R"({"database": {"enabled_mask": 1}, "airspaces": [)";
    s += circle("CENTRED", 9, kInsideCircle, 5.0) + ",";
    // The centre is 7.1 NM north of kNearCircle and the radius 5 NM, which leaves the edge 2.1 NM
    // from that point.
    s += circle("NEARBY", 5, from(kNearCircle, 0.0, 7.1), 5.0) + ",";
    // From 1000 to 5000 ft: the altitudes 3000, 5400 and 5600 ft used in the tests are inside it,
    // 400 ft above it and 600 ft above it.
    s += R"({"name": "SQUARE", "class": 4, "floor": {"kind": "msl", "value": 10}, "ceiling": {"kind": "msl", "value": 50},
             "polygon": [[43.9, -100.1], [44.1, -100.1], [44.1, -99.9], [43.9, -99.9]]},)";
    s += circle("MOA", 3, kInSquare, 30.0) + ",";   // inside it too, but its class never alerts
    // The eleven circles share a centre and have radii of 3 to 13 NM, one circle more than there
    // are slots. The last one gets no comma, which would make the array invalid JSON.
    for (int i = 0; i < 11; ++i) s += circle("RING " + std::to_string(i), 2, kRing, 3.0 + i) + (i < 10 ? "," : "");
    return s + "]}";
}

// Built at the first call and then reused, because every test flies over the same database.
const std::vector<uint8_t>& image()
{
    static const std::vector<uint8_t> bytes = navdbBuildImage(source(), nullptr, nullptr, false);
    return bytes;
}

// In each pair the tests write the first object, and the second is registered with it as the
// shared buffer. They live at namespace scope because RegisterCommonData is given their addresses,
// which must stay valid while the process runs.
GpsData g_gps{}, g_gpsShared{};
AltitudeData g_alt{}, g_altShared{};
SysModeData g_sysMode{}, g_sysModeShared{};

// One decoded SIG_POST_MESSAGE. For these alerts the number is the slot, so a clear and a raise
// with the same number concern the same slot.
struct Message {
    int number, action;
    std::string line1, line2, line3;
};

class SuaTest : public UiProcessTest {
protected:
    // The database and the three common data blocks are in place before suaProc starts. The
    // defaults are a valid fix, no altitude and alerts switched on, so a test changes only the
    // condition it is about.
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_FALSE(image().empty());
        navdbInstall(image());
        ASSERT_EQ(g_dbValid, 1);
        g_gps = GpsData{};
        g_gps.fixValid = 1;
        g_alt = AltitudeData{};
        g_alt.altitudeSource = ALT_SOURCE_NONE;
        g_sysMode = SysModeData{};
        g_sysMode.fd_enable_airspacealerts = 1;
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof g_gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &g_alt, &g_altShared, sizeof g_alt, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &g_sysMode, &g_sysModeShared, sizeof g_sysMode, 0), 1);
        run({&suaProc});
    }
    // Puts the aircraft there (altitude < -1000: none), lets the next check run, and returns the
    // messages it posted.
    std::vector<Message> check(Position p, float altitude = -9999.0f)
    {
        g_gps.latitude = GeoSemicirclesFromDegrees(p.lat);
        g_gps.longitude = GeoSemicirclesFromDegrees(p.lon);
        g_alt.altitudeSource = altitude < -1000.0f ? ALT_SOURCE_NONE : ALT_SOURCE_AIR_DATA;
        g_alt.baroAltitudeFt = altitude;
        // All three blocks are published each time, so a test can change g_gps.fixValid or
        // g_sysMode directly and the next check() call delivers it.
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_ALTITUDE);
        UpdateCommonData(CDTS_SYSMODE);
        // One check period, so each call of this helper gives the process one check.
        advance(15000);
        std::vector<Message> out;
        for (const Sent& s : drain(TASK_MSG)) {
            EXPECT_EQ(s.signal, SIG_POST_MESSAGE);
            EXPECT_EQ(s.sender, 0);
            EXPECT_EQ(s.payload[1], MSG_ALERT_TONE);
            // Bytes 0 to 2 are number, alert kind and action. The three texts follow in fields of
            // 42 bytes, at 3, 45 and 87, each read up to its terminating zero.
            const auto* text = reinterpret_cast<const char*>(s.payload.data());
            out.push_back({s.payload[0], s.payload[2], text + 3, text + 45, text + 87});
        }
        return out;
    }
    // The alert of one slot: its clear, then its raise with the three lines.
    static void expectAlert(const std::vector<Message>& m, size_t at, int slot, const char* l1, const char* l2, const char* l3)
    {
        // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_GT(m.size(), at + 1);
        EXPECT_EQ(m[at].number, slot);
        EXPECT_EQ(m[at].action, MSG_ACTION_CLEAR);
        EXPECT_EQ(m[at].line1 + m[at].line2 + m[at].line3, "");
        EXPECT_EQ(m[at + 1].number, slot);
        EXPECT_EQ(m[at + 1].action, MSG_ACTION_RAISE);
        EXPECT_EQ(m[at + 1].line1, l1);
        EXPECT_EQ(m[at + 1].line2, l2);
        EXPECT_EQ(m[at + 1].line3, l3);
    }
    // Finds the slot now holding the named airspace, or -1. A slot refers to the kept list by
    // index, and the list entry's key is unpacked to get the name. Only the start of the name is
    // compared, so "RING 1" would also match "RING 10".
    static int slotOf(const char* name)
    {
        uint16_t n = 0;
        const AirspaceEntry* list = SuaKeptList(&n);
        for (int s = 0; s < kSuaAlertSlots; ++s) {
            const AirspaceAlertSlot& slot = SuaSlots()[s];
            if (slot.listIndex < 0 || slot.listIndex >= n) continue;
            AirspaceText info{};
            const DbKey key = list[slot.listIndex].key;
            AspUnpk(&key, &info);
            if (std::string(info.name).rfind(name, 0) == 0) return s;
        }
        return -1;
    }
};

TEST_F(SuaTest, AlertsAreRaisedAndClearedAsTheAircraftMoves)
{
    EXPECT_TRUE(check(kInsideCircle, 5000.0f).size() == 2) << "one alert";
    std::vector<Message> m = check(kInsideCircle, 5000.0f);
    EXPECT_TRUE(m.empty()) << "a re-test with nothing changed posts nothing";

    // Looked up before the move, while the slot still refers to CENTRED; afterwards it may hold
    // another airspace.
    const int centred = slotOf("CENTRED");
    ASSERT_GE(centred, 0);
    m = check(kNearCircle);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].number, centred) << "far from CENTRED now: its alert is cleared";
    EXPECT_EQ(m[0].action, MSG_ACTION_CLEAR);
    expectAlert(m, 1, slotOf("NEARBY"), "Within 2 nm of", "NEARBY", "Restrict");

    // 400 ft above the 5000 ft ceiling, hence the text with 500 feet instead of a distance in
    // miles.
    m = check(kInSquare, 5400.0f);
    ASSERT_EQ(m.size(), 3u) << "NEARBY cleared, SQUARE raised; the MOA never alerts";
    EXPECT_EQ(m[0].number, slotOf("NEARBY"));
    EXPECT_EQ(m[0].action, MSG_ACTION_CLEAR);
    const int square = slotOf("SQUARE");
    expectAlert(m, 1, square, "Within 500' of", "SQUARE", "Prohibit");

    m = check(kInSquare, 5600.0f);
    ASSERT_EQ(m.size(), 1u) << "600 ft above: status 3, the alert is cleared";
    EXPECT_EQ(m[0].number, square);
    EXPECT_EQ(m[0].action, MSG_ACTION_CLEAR);
    m = check(kInSquare, 3000.0f);
    expectAlert(m, 0, square, "Inside of", "SQUARE", "Prohibit");
}

TEST_F(SuaTest, FiveRetestsFollowASearchThenItSearchesAgain)
{
    check(kInsideCircle, 5000.0f);
    uint16_t n = 0;
    SuaKeptList(&n);
    const uint16_t found = n;
    // The source has fifteen airspaces: CENTRED, NEARBY, SQUARE, the MOA and eleven rings. The
    // farthest centres are about 360 NM away.
    EXPECT_GE(found, 14u) << "every airspace within 600 NM";
    // The call above was the search, so these are re-tests one to four, at 0.1 to 0.4 NM east of
    // the start.
    for (int i = 0; i < 4; ++i) {
        const Position p = from(kInsideCircle, 90.0, 0.1 * (i + 1));   // moving within the re-test box
        EXPECT_TRUE(check(p, 5000.0f).empty()) << "re-test " << i;
    }
    // Re-tests keep the list in distance order.
    const AirspaceEntry* list = SuaKeptList(&n);
    for (uint16_t i = 1; i < n; ++i) EXPECT_LE(list[i - 1].distance, list[i].distance) << i;

    // While the database is unusable a re-test keeps the list as it was, a new search lists nothing.
    g_dbUnavailable = 1;
    // Back to the start, still within the re-test box, so only the count of re-tests can bring on
    // the next search.
    check(kInsideCircle, 5000.0f);
    SuaKeptList(&n);
    EXPECT_EQ(n, found) << "the fifth re-test";
    check(kInsideCircle, 5000.0f);
    SuaKeptList(&n);
    EXPECT_EQ(n, 0u) << "then a new search";
    g_dbUnavailable = 0;

    check(kInsideCircle, 5000.0f);
    SuaKeptList(&n);
    EXPECT_EQ(n, found) << "an empty answer of the unusable database is not re-tested";
    g_dbUnavailable = 1;
    check(from(kInsideCircle, 90.0, 15.0), 5000.0f);
    SuaKeptList(&n);
    EXPECT_EQ(n, 0u) << "moving further than the re-test box searches at once";
    // The flag is a global that would carry over into later tests. The checks above are EXPECTs,
    // so a failure still reaches this reset.
    g_dbUnavailable = 0;
}

TEST_F(SuaTest, InTheApproachPhaseGoingInsideAnnouncesNothingButLeavingClears)
{
    g_gps.engineFlightPhase = 8;
    const Position south = from(kNearCircle, 0.0, 0.0);
    std::vector<Message> m = check(south);
    ASSERT_EQ(m.size(), 2u) << "a new alerting airspace is announced";
    const int nearby = slotOf("NEARBY");
    m = check(from(kNearCircle, 0.0, 7.1));   // its centre, within the re-test box
    EXPECT_TRUE(m.empty()) << "2 to 5 in the approach phase";
    // The status is recorded although nothing was posted.
    EXPECT_EQ(SuaSlots()[nearby].lastStatus, AIRSPACE_STATUS_INSIDE);
    m = check(from(kNearCircle, 180.0, 20.0));   // 25 NM away, still the nearest
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].number, nearby);
    EXPECT_EQ(m[0].action, MSG_ACTION_CLEAR);
}

TEST_F(SuaTest, TenSlotsTakeTheTenNearestAlerts)
{
    // At the common centre the ring with the smallest radius has the nearest edge, so slot n holds
    // RING n. Ten slots with a clear and a raise each give 20 messages, and RING 10 gets none.
    const std::vector<Message> m = check(kRing, 5000.0f);
    ASSERT_EQ(m.size(), 20u);
    for (int slot = 0; slot < kSuaAlertSlots; ++slot) {
        expectAlert(m, 2 * slot, slot, "Inside of", ("RING " + std::to_string(slot)).c_str(), "Danger");
    }

    // Far away, four of them are no longer among the ten nearest: their alerts are cleared too.
    const std::vector<Message> after = check(kInsideCircle, 5000.0f);
    std::vector<int> cleared(kSuaAlertSlots, 0);
    int raised = 0;
    for (const Message& x : after) {
        if (x.action == MSG_ACTION_CLEAR) ++cleared.at(x.number);
        if (x.action == MSG_ACTION_RAISE) {
            ++raised;
            EXPECT_EQ(x.line2, "CENTRED");
        }
    }
    // At least one, not exactly one: the slot that takes CENTRED can be cleared for its old ring
    // and again just before the raise.
    for (int slot = 0; slot < kSuaAlertSlots; ++slot) EXPECT_GE(cleared[slot], 1) << slot;
    EXPECT_EQ(raised, 1);
}

TEST_F(SuaTest, SwitchedOffNothingRunsAndTheSlotsAreFreed)
{
    EXPECT_EQ(check(kInsideCircle, 5000.0f).size(), 2u);
    g_sysMode.fd_enable_airspacealerts = 0;
    EXPECT_TRUE(check(kNearCircle).empty()) << "no check, and no clear of what is shown";
    // The slots are emptied without a message, so CENTRED gets no clear when the alerts come back
    // on.
    for (int s = 0; s < kSuaAlertSlots; ++s) EXPECT_EQ(SuaSlots()[s].index, -1) << s;
    g_sysMode.fd_enable_airspacealerts = 1;
    const std::vector<Message> m = check(kNearCircle);
    // Two messages, where the same move with alerts on throughout gives three, the third being the
    // clear of CENTRED.
    ASSERT_EQ(m.size(), 2u) << "back on: a new search";
    EXPECT_EQ(m[1].line2, "NEARBY");
}

TEST_F(SuaTest, NoFixOrNoDatabaseChecksNothing)
{
    // Each condition is broken alone and then restored. The last check, with everything in order,
    // shows that the silence came from the condition and not from a stopped process.
    g_gps.fixValid = 0;
    EXPECT_TRUE(check(kInsideCircle, 5000.0f).empty());
    g_gps.fixValid = 1;
    g_dbValid = 0;
    EXPECT_TRUE(check(kInsideCircle, 5000.0f).empty());
    g_dbValid = 1;
    g_dbUnavailable = 1;
    EXPECT_TRUE(check(kInsideCircle, 5000.0f).empty()) << "an unusable database lists nothing, and the search ends";
    g_dbUnavailable = 0;
    EXPECT_EQ(check(kInsideCircle, 5000.0f).size(), 2u);
}

}  // namespace
