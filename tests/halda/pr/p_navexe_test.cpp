// The navigation executive on the test thread and the manual clock: the OBS key and the
// navigation mode, sequence records, the CDI full scale and the flight phase, the approach rules,
// the parallel-track alert, fly-by turns, holds. The test publishes the GPS and guidance records
// and reads back what the executive sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "../../guidance/path_fixture.h"
#include "cdts.h"
#include "cio.h"
#include "file.h"
#include "fp.h"
#include "gps.h"
#include "msg.h"
#include "navexe_int.h"
#include "p_navexe.h"
#include "pathpoint.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "turngeom.h"
#include "ui_process_fixture.h"

using namespace pathtest;

namespace {

GpsData g_gps{};
GpsData g_gpsShared{};
NavInfoData g_info{};
NavInfoData g_infoShared{};

// The "DISCRETE" device: the last integrity-lamp value written, -1 none.
int32_t g_lamp = -1;
int32_t discreteOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return 1;
}
void discreteWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    *error = 0;
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i + 4 <= length; i += 4) {
        if ((b[i] | (b[i + 1] << 8)) == kDiscreteIntegrityLamp) g_lamp = b[i + 2] | (b[i + 3] << 8);
    }
}

std::vector<uint8_t> word(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

int32_t wordOf(const std::vector<uint8_t>& payload)
{
    int32_t v = 0;
    if (payload.size() >= 4) std::memcpy(&v, payload.data(), 4);
    return v;
}

class NavexeTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_gps = GpsData{};
        g_info = NavInfoData{};
        g_lamp = -1;
        cioInit();
        ASSERT_EQ(cioInstall("DISCRETE", 0, discreteOpen, nullptr, nullptr, nullptr, discreteWrite, nullptr), 0);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, &g_info, &g_infoShared, sizeof(NavInfoData), 0), 1);
        // The flight-plan manager with an empty active plan (the executive's write-backs go there).
        ASSERT_EQ(FileSystemInit(), 1);
        CreateFlightSemaphores();
        LoadLibraryFiles();
        FpInit(0);
        run({&navexeProc});
        drainAll();
    }
    // The start-up ends: the executive takes the plan the manager announced at its start (SetUp)
    // and tells the guidance and the pages; the tests look at what comes after.
    void ready()
    {
        send(TASK_NAVEXE, SIG_SYSTEM_READY, {0});
        settle();
        drainAll();
    }
    // Signals sent to a task: (signal, first word).
    std::vector<std::pair<int32_t, int32_t>> words(int32_t task)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Sent& s : drain(task)) out.push_back({s.signal, wordOf(s.payload)});
        return out;
    }
    struct Posted {
        int number, action;
        std::string line1, line2;
    };
    std::vector<Posted> posted()
    {
        std::vector<Posted> out;
        for (const Sent& s : drain(TASK_MSG)) {
            if (s.signal != SIG_POST_MESSAGE || s.payload.size() < 129) continue;
            const auto text = [&](size_t at) {
                return std::string(reinterpret_cast<const char*>(s.payload.data() + at),
                                   strnlen(reinterpret_cast<const char*>(s.payload.data() + at), 42));
            };
            out.push_back({s.payload[0], s.payload[2], text(3), text(45)});
        }
        return out;
    }
    // A plan image of `count` TF legs with the given active leg, eastbound 10 nm legs.
    static void image(int count, int16_t active, uint8_t revision = 7)
    {
        NavPlanImage& img = navexeImage();
        std::memset(&img, 0, sizeof img);
        img.header.revision = revision;
        img.header.legCount = static_cast<uint8_t>(count);
        img.header.activeLeg = active;
        setPoint(img.legs[0].to, 47.0, -122.0);
        for (int i = 0; i < count; ++i) {
            NavLeg& l = img.legs[i];
            l.type = i == 0 ? LEG_IF : LEG_TF;
            l.phase = PHASE_ENR;
            l.legDistance = 1000;
            l.course = 0x8000 | 900;
            if (i > 0) {
                CopyPoint(l.from, img.legs[i - 1].to);
                placeFrom(l.to, l.from, 10.0, 90.0);
            }
        }
    }
    // Leg `index` of the image made a direct-to built from the previous leg, to be laid again from
    // where the aircraft is once it is active.
    static NavLeg& markedDirectTo(int index)
    {
        NavLeg& df = navexeImage().legs[index];
        df.type = LEG_DF;
        df.entry.kind = TRANSITION_DTO;
        df.entry.pieceCount = 1;
        df.entry.pieces[0].anticipation = kRebuildMarker;
        return df;
    }
    // Leg 1 of a three-leg image made a direct-to built with a steep left turn of 180 degrees at its
    // fix, which leg 2, a hold there told by `entryKind` and `exitKind`, follows; the pair laid again
    // from east of the fix.
    static NavLeg& directToLaidAgainIntoAHold(int32_t entryKind, int32_t exitKind)
    {
        image(3, 1);
        NavPlanImage& img = navexeImage();
        NavLeg& df = img.legs[1];
        NavLeg& hold = img.legs[2];
        df.type = LEG_DF;
        df.exit.kind = TRANSITION_STEEP;
        df.exit.pieces[0].turnAngle = 1800;
        SetPieceDirection(df.exit.pieces[0], kTurnLeft);
        hold.type = LEG_HM;
        CopyPoint(hold.from, df.to);
        CopyPoint(hold.to, df.to);
        hold.entry.kind = entryKind;
        hold.exit.kind = exitKind;
        at(47.0, -121.95, 1500, 900);
        navexeVars().mode = NAV_MODE_AUTO;
        navexeUpdateLegPair(1, 1, df, &hold);
        return df;
    }
    TempDataDir dir_;
    static void at(double lat, double lon, uint16_t speedTenths, uint16_t track = 900)
    {
        NavexeVariables& v = navexeVars();
        v.position = NavexePosition{semi(lat), semi(lon), 1, speedTenths, track};
    }
};

TEST_F(NavexeTest, TheObsKeySwitchesTheModeAndTellsTheCdiAndTheGuidance)
{
    ready();
    ASSERT_EQ(navexeActiveIndex(), -1);
    struct Step {
        int32_t modeBefore;
        int32_t modeAfter;
        bool suspendSent;
    } const steps[] = {
        {NAV_MODE_AUTO, NAV_MODE_OBS, true},                  // no active leg: still toggles
        {NAV_MODE_OBS, NAV_MODE_AUTO, true},
        {NAV_MODE_DISCONTINUITY, NAV_MODE_DISCONTINUITY, false},   // stays, mode 4 repeated
        {NAV_MODE_SUSPEND_REQUEST, NAV_MODE_AUTO, true},
        {NAV_MODE_HOLD, NAV_MODE_AUTO, true},
        {NAV_MODE_FAF_ALIGN, NAV_MODE_AUTO, true},
    };
    for (const Step& s : steps) {
        navexeVars().mode = s.modeBefore;
        send(TASK_NAVEXE, SIG_KEY, {73});
        settle();
        EXPECT_EQ(navexeView().mode, s.modeAfter) << s.modeBefore;
        const auto cdi = words(TASK_CDI);
        const auto gui = words(TASK_NAVGUI);
        ASSERT_FALSE(gui.empty()) << s.modeBefore;
        EXPECT_EQ(gui.front(), (std::pair<int32_t, int32_t>{SIG_NAV_MODE, s.modeAfter})) << s.modeBefore;
        if (s.suspendSent) {
            ASSERT_FALSE(cdi.empty()) << s.modeBefore;
            EXPECT_EQ(cdi.front(), (std::pair<int32_t, int32_t>{SIG_SUSPEND_STATE, s.modeAfter != NAV_MODE_AUTO}));
        } else {
            EXPECT_TRUE(cdi.empty()) << s.modeBefore;
        }
    }
}

TEST_F(NavexeTest, ASuspendRequestOnlyTurnsAutomaticSequencingOffAndOn)
{
    ready();
    const auto request = [&](int32_t flag) {
        send(TASK_NAVEXE, SIG_SUSPEND_REQUEST, word(flag));
        settle();
        drainAll();
        return navexeView().mode;
    };
    EXPECT_EQ(request(1), NAV_MODE_SUSPEND_REQUEST);
    EXPECT_EQ(request(0), NAV_MODE_AUTO);
    navexeVars().mode = NAV_MODE_OBS;
    EXPECT_EQ(request(1), NAV_MODE_OBS);
    EXPECT_EQ(request(0), NAV_MODE_OBS) << "the release does not leave OBS";
}

// A plan change ends a suspension the guidance asked for; the guidance hears of the automatic mode
// before the plan, which arms its suspend request again.
TEST_F(NavexeTest, APlanChangeWhileSuspendedByRequestTellsTheModeBeforeThePlan)
{
    ready();
    send(TASK_NAVEXE, SIG_SUSPEND_REQUEST, word(1));
    settle();
    ASSERT_EQ(navexeView().mode, NAV_MODE_SUSPEND_REQUEST);
    drainAll();
    send(TASK_NAVEXE, SIG_ACTIVE_PLAN_CHANGED);
    settle();
    EXPECT_EQ(navexeView().mode, NAV_MODE_AUTO);
    std::vector<int32_t> signals;
    for (const Sent& s : drain(TASK_NAVGUI)) signals.push_back(s.signal);
    const auto mode = std::find(signals.begin(), signals.end(), SIG_NAV_MODE);
    const auto plan = std::find(signals.begin(), signals.end(), SIG_NAV_PLAN);
    ASSERT_NE(mode, signals.end());
    ASSERT_NE(plan, signals.end());
    EXPECT_LT(mode, plan) << "the mode first";
    EXPECT_EQ(std::count(signals.begin(), signals.end(), SIG_NAV_MODE), 1);
}

TEST_F(NavexeTest, CyclesBeforeTheStartUpEndsAndStaleSequenceRecordsAreDropped)
{
    send(TASK_NAVEXE, SIG_NAV_CYCLE);
    settle();
    EXPECT_TRUE(drain(TASK_CDI).empty()) << "no cycle before the system is ready";
    ready();
    send(TASK_NAVEXE, SIG_NAV_CYCLE);
    settle();
    EXPECT_FALSE(drain(TASK_CDI).empty());
    drainAll();

    image(4, 1, 7);
    struct Case {
        uint8_t revision;
        int16_t leg;
    } const stale[] = {{6, 1}, {8, 1}, {7, 0}, {7, 2}};   // older or newer plan, a leg already passed or not yet active
    for (const Case& c : stale) {
        LegSequenceMsg m{};
        m.planRevision = c.revision;
        m.activeLeg = c.leg;
        std::vector<uint8_t> payload(sizeof m);
        std::memcpy(payload.data(), &m, sizeof m);
        send(TASK_NAVEXE, SIG_LEG_SEQUENCE, payload);
        settle();
        EXPECT_EQ(navexePlan().header.activeLeg, 1) << int(c.revision) << " " << c.leg;
        EXPECT_TRUE(drain(TASK_NAVGUI).empty()) << "no new legs";
    }
}

// The guidance answers a plan at once (the sequence of an initial fix, its cycles), and the
// executive drops those answers until the start-up ends: a plan announced before then (the one the
// manager restores at power-on) is taken, from the present position, when it ends.
TEST_F(NavexeTest, APlanAnnouncedBeforeTheStartUpEndsIsTakenWhenItEnds)
{
    g_gps.fixValid = 1;
    g_gps.latitude = 0x21C00000;
    g_gps.longitude = static_cast<Semicircle>(-0x56F00000);
    g_gps.groundSpeedKt = 120.0f;
    g_gps.trueTrack = 900;
    UpdateCommonData(CDTS_GPS);
    send(TASK_NAVEXE, SIG_ACTIVE_PLAN_CHANGED);
    settle();
    EXPECT_TRUE(drain(TASK_NAVGUI).empty()) << "no plan for the guidance before the start-up ends";
    EXPECT_TRUE(drain(TASK_NAVMAP).empty());

    send(TASK_NAVEXE, SIG_SYSTEM_READY, {0});
    settle();
    const std::vector<Sent> gui = drain(TASK_NAVGUI);
    ASSERT_FALSE(gui.empty());
    EXPECT_EQ(gui.front().signal, SIG_NAV_PLAN) << "the plan, once";
    EXPECT_EQ(std::count_if(gui.begin(), gui.end(), [](const Sent& s) { return s.signal == SIG_NAV_PLAN; }), 1);
    EXPECT_FALSE(drain(TASK_NAVMAP).empty()) << "the pages are told of it";
    const NavexePosition& p = navexeView().position;
    EXPECT_EQ(p.valid, 1) << "read with the plan, before the first cycle";
    EXPECT_EQ(p.latitude, g_gps.latitude);
    EXPECT_EQ(p.groundSpeed, 1200);

    send(TASK_NAVEXE, SIG_ACTIVE_PLAN_CHANGED);
    settle();
    EXPECT_EQ(drain(TASK_NAVGUI).front().signal, SIG_NAV_PLAN) << "once running, at once";
}

TEST_F(NavexeTest, TheCdiScaleMovesByTheDistanceFlown)
{
    EXPECT_FLOAT_EQ(navexeCdiStep(1200), 120.0f / 18000.0f);
    EXPECT_FLOAT_EQ(navexeCdiStep(99), 9.0f / 18000.0f) << "9.9 kt counts as 9";
    NavexeVariables& v = navexeVars();

    // No active leg: 2.0 at once.
    image(3, -1);
    v.cdiFullScale = 1.0f;
    navexeUpdateCdiScale();
    EXPECT_EQ(v.cdiScaleX100, 200);

    // Enroute at 120 kt: 1.0 to 2.0 in 150 cycles (30 s, one nm).
    image(3, 1);
    at(47.0, -121.9, 1200);
    v.flightPhase = FLIGHT_PHASE_ENROUTE;
    v.cdiFullScale = 1.0f;
    for (int i = 0; i < 148; ++i) navexeUpdateCdiScale();
    EXPECT_LT(v.cdiFullScale, 2.0f);
    for (int i = 0; i < 3; ++i) navexeUpdateCdiScale();
    EXPECT_EQ(v.cdiFullScale, 2.0f);
    EXPECT_EQ(v.cdiScaleX100, 200);

    // Terminal: back down, never below 1.0.
    v.flightPhase = FLIGHT_PHASE_TERMINAL;
    for (int i = 0; i < 200; ++i) navexeUpdateCdiScale();
    EXPECT_EQ(v.cdiFullScale, 1.0f);
    EXPECT_EQ(v.cdiScaleX100, 100);
}

TEST_F(NavexeTest, TheTuningMessageNamesTheLoadedApproach)
{
    struct Case {
        const char* what;
        int32_t type;
        uint8_t option;
        uint8_t code[4];
        const char* frequency;
        const char* name;
    } const cases[] = {
        {"ILS to runway 16L under its own option", 4, 1, {0x49, 16, 0, 0}, "109.50", "ILS 16L"},
        {"VOR DME flown with GPS", 6, 0, {0x14, 34, 0, 0x20}, "113.40", "VOR DME(GPS) 34"},
        {"a code that names nothing: the kind alone", 5, 0, {0, 0, 0, 0}, "109.50", "LOC"},
    };
    for (const Case& c : cases) {
        image(4, 1);
        NavPlanHeader& h = navexeImage().header;
        h.approachType = c.type;
        h.approachOption = c.option;
        std::memcpy(h.approachCode, c.code, sizeof h.approachCode);
        h.finalApproachLeg = 2;
        h.missedApproachLeg = 3;
        CopyPoint(h.destination, navexeImage().legs[3].to);
        navexeImage().legs[2].locFrequency = 30;    // 109.50 MHz
        navexeImage().legs[2].vorFrequency = 108;   // 113.40 MHz
        navexeVars().vorMessageState = 0;
        at(47.0, -122.0, 1200);                     // 30 nm before the destination; the radio on 0
        drainAll();
        navexeVorTuneMessage();
        const std::vector<Posted> p = posted();
        ASSERT_EQ(p.size(), 1u) << c.what;
        EXPECT_EQ(p[0].number, MSG_TUNE_VOR_FOR_APPROACH) << c.what;
        EXPECT_EQ(p[0].action, 2) << c.what;
        EXPECT_EQ(p[0].line1, c.frequency) << c.what;
        EXPECT_EQ(p[0].line2, c.name) << c.what;
        EXPECT_EQ(navexeVars().vorMessageState, 1) << c.what;
    }
}

TEST_F(NavexeTest, TheFlightEndsAfterThirtySecondsBelowFiveKnots)
{
    NavexeVariables& v = navexeVars();
    at(47.0, -122.0, 49);
    for (int s = 1; s <= 29; ++s) EXPECT_EQ(navexeEndOfFlight(), 0) << s;
    EXPECT_EQ(navexeEndOfFlight(), 1) << "the 30th second";
    v.position.groundSpeed = 50;
    EXPECT_EQ(navexeEndOfFlight(), 0) << "5.0 kt starts the count again";
    EXPECT_EQ(v.endOfFlightCounter, 30);
}

TEST_F(NavexeTest, TheAngularScaleOfATypeOneApproach)
{
    NavexeVariables& v = navexeVars();
    image(5, 2);
    NavPlanHeader& h = navexeImage().header;
    h.approachType = 1;
    h.finalApproachLeg = 1;
    h.missedApproachLeg = 3;
    const uint8_t* map = navexeImage().legs[3].to;
    v.flightPhase = FLIGHT_PHASE_APPROACH;
    struct Case {
        double nmBeforeMap;
        int32_t toFrom;
        float scale;
    } const cases[] = {
        {1.0, 1, 0.0923930f},        // (1.0 + 1.6458) x tan 2
        {1.0, 0, 0.057602596f},      // (1.6458 - 1.0) x tan 2 = 0.02255, raised to the floor
        {10.0, 1, 0.3f},             // at most 0.3 between the fixes
    };
    for (const Case& c : cases) {
        uint8_t here[kWaypointRefSize];
        placeFrom(here, map, c.nmBeforeMap, 270.0);
        at(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 1200);
        v.guidance.toFrom = c.toFrom;
        navexeUpdateCdiScale();
        EXPECT_NEAR(v.cdiFullScale, c.scale, 2e-4) << c.nmBeforeMap << " " << c.toFrom;
    }
}

TEST_F(NavexeTest, TheParallelTrackEndAlertCountsDown)
{
    image(3, 1);
    navexeImage().header.approachEndLeg = 2;
    const auto at = [&](double seconds) {
        navexePtkEndAlertFor(2, static_cast<float>((seconds + 0.5) * 120.0 / 3600.0), 120.0f);
        return posted();
    };
    EXPECT_TRUE(at(121).empty()) << "2 nm at 120 kt: 120 s ahead";
    EXPECT_TRUE(at(120).empty());
    auto p = at(119);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].number, MSG_PARALLEL_TRACK_ENDING);
    EXPECT_EQ(p[0].action, 1);
    EXPECT_EQ(p[0].line1, " within");
    EXPECT_EQ(p[0].line2, "2 minutes");
    EXPECT_TRUE(at(119).empty()) << "the same second is not posted again";
    p = at(61);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].line2, "2 minutes");
    p = at(60);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].line1, " in");
    EXPECT_EQ(p[0].line2, "60 seconds");
    navexeImage().header.approachEndLeg = 0;
    p = at(30);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].action, 0) << "no parallel track: cleared";
    EXPECT_EQ(navexeView().ptkAlertSeconds, -1);
}

// A direct-to made active is built again from where the aircraft is; its leg distance is that of
// the new path, so that the turn into the hold after it (sized to half the leg at most) lies on
// the leg. (A missed approach's climb that ends over the hold fix left the distance of the path
// from the climb's planned end: the hold entry's turn began 1.4 nm behind the aircraft, and the
// direct-to was never sequenced.)
TEST_F(NavexeTest, ADirectToBuiltAgainWhereTheAircraftIsMeasuresItsLegFromThere)
{
    struct Case {
        double nm;   // from the aircraft to the fix, on the leg's course
    } const cases[] = {{0.06}, {0.5}, {2.0}};
    for (const Case& c : cases) {
        image(3, 1);
        NavPlanImage& img = navexeImage();
        NavLeg& df = markedDirectTo(1);
        NavLeg& hold = img.legs[2];
        df.legDistance = 275;   // the path from the previous leg's planned end
        df.exit.kind = TRANSITION_OVER;
        hold.type = LEG_HM;
        CopyPoint(hold.from, df.to);
        CopyPoint(hold.to, df.to);
        hold.entry.kind = TRANSITION_ENTRY;
        hold.exit.kind = TRANSITION_HOLD;
        hold.legLength = 250;
        navexeVars().sequence.holdEntryChosen = 1;
        navexeVars().sequence.holdEntry = HOLD_ENTRY_DIRECT_3;
        uint8_t here[kWaypointRefSize];
        placeFrom(here, df.to, c.nm, 270.0);
        at(PointLat(here) * 180.0 / 2147483648.0, PointLon(here) * 180.0 / 2147483648.0, 1500, 900);
        navexeUpdateLegPair(1, 1, df, &hold);
        const double leg = distance(df.from, df.to);
        EXPECT_NEAR(df.legDistance / 100.0, df.pathLength - df.entry.pieces[0].length, 0.011) << c.nm;
        EXPECT_LE(df.legDistance / 100.0, c.nm + 0.01) << c.nm;
        EXPECT_LE(distance(df.exit.pieces[0].startPoint, df.to), leg + 0.01)
            << c.nm << ": the turn into the hold begins on the leg, not behind it";
    }
}

TEST_F(NavexeTest, AFlyByTurnLargerThanHalfTheLegBecomesSteep)
{
    struct Case {
        int32_t legDistance;   // hundredths of a nm
        int32_t mode;
        int32_t kind;
        int32_t pieces;
        bool collapsed;
    } const cases[] = {
        {1000, NAV_MODE_AUTO, TRANSITION_FLYBY, 1, false},
        {40, NAV_MODE_AUTO, TRANSITION_STEEP, 0, false},     // the anticipation exceeds half of 0.4 nm
        {1000, NAV_MODE_OBS, TRANSITION_FLYBY, 1, true},     // suspended: the turn shrinks onto the fix
    };
    for (const Case& c : cases) {
        image(3, 1);
        NavPlanImage& img = navexeImage();
        placeFrom(img.legs[2].to, img.legs[1].to, 10.0, 180.0);   // a 90-degree right turn at leg 1's end
        img.legs[2].course = 0x8000 | 1800;
        const PathPosition pos = positionAt(47.0, -121.95, 1200, 900);
        BuildPathDef(&img, &pos);
        img.legs[1].legDistance = c.legDistance;
        img.legs[1].exit.kind = TRANSITION_FLYBY;
        at(47.0, -121.95, 1200);
        navexeVars().mode = c.mode;
        const int32_t stamp = img.legs[2].changeStamp;
        EXPECT_EQ(navexeUpdateLegPair(1, 1, img.legs[1], &img.legs[2]), 1) << c.legDistance;
        EXPECT_EQ(img.legs[1].exit.kind, c.kind) << c.legDistance;
        EXPECT_EQ(img.legs[1].exit.pieceCount, c.pieces) << c.legDistance;
        EXPECT_EQ(img.legs[2].changeStamp, stamp + 1) << "the next leg is marked changed";
        EXPECT_EQ(img.legs[1].planningSpeed, 1200u);
        if (c.collapsed) EXPECT_EQ(img.legs[1].exit.pieces[0].radius, 0.0f);
        else EXPECT_GT(img.legs[1].exit.pieces[0].radius, 0.0f);
    }
    // The last leg of the image: nothing is written past it.
    image(2, 1);
    NavPlanImage& img = navexeImage();
    img.legs[1].exit.kind = TRANSITION_FLYBY;
    img.legs[2].changeStamp = 77;
    EXPECT_EQ(navexeUpdateLegPair(1, 0, img.legs[1], nullptr), 0);
    EXPECT_EQ(img.legs[2].changeStamp, 77);
}

TEST_F(NavexeTest, HoldingSpeedsAndMarginsByAltitude)
{
    struct Case {
        double altitude;
        double tas;
        int32_t margin;
    } const cases[] = {
        {15000.0, 298.27, 77},    // 230 kt indicated
        {20000.0, 324.51, 87},
        {25000.0, 408.20, 97},    // 265 kt indicated
        {35000.0, 494.56, 117},   // Mach 0.83
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(navexeHoldingTas(c.altitude), c.tas, 0.01) << c.altitude;
        EXPECT_EQ(navexeHoldSpeedMargin(c.altitude), c.margin) << c.altitude;
    }
}

TEST_F(NavexeTest, AHoldIsLeftForTheFinalApproachOnlyWhenItIsACourseReversal)
{
    struct Case {
        double bearing;   // from the hold fix to the next leg's start, against the hold course 090
        int32_t reversal;
    } const cases[] = {{178.0, 1}, {170.0, 0}, {182.0, 1}, {185.0, 0}};
    for (const Case& c : cases) {
        image(7, 2);
        NavPlanImage& img = navexeImage();
        img.header.finalApproachLeg = 4;
        img.header.missedApproachLeg = 5;
        NavLeg& hold = img.legs[2];
        hold.type = LEG_HM;
        CopyPoint(hold.from, hold.to);
        hold.course = 0x8000 | 900;
        NavLeg& next = img.legs[3];
        next.type = LEG_CF;
        placeFrom(next.from, hold.to, 5.0, 90.0 + c.bearing);
        EXPECT_EQ(navexeIsCourseReversalExit(), c.reversal) << c.bearing;
    }
}

TEST_F(NavexeTest, ATimedHoldIsBuiltForTheSpeedFlown)
{
    image(3, 2);
    NavLeg& hold = navexeImage().legs[2];
    hold.type = LEG_HM;
    hold.course = 0x8000 | 900;
    hold.legLength = 0x8000 | 10;   // 1.0 minute
    hold.flags = kTurnRight;
    hold.exit.kind = TRANSITION_HOLD;
    NavexeVariables& v = navexeVars();
    struct Case {
        float groundSpeed;
        double straight;
    } const cases[] = {{120.0f, 2.0}, {5.0f, 2.5}};   // below 10 kt: 150 kt assumed
    for (const Case& c : cases) {
        v.gps.groundSpeedKt = c.groundSpeed;
        navexeBuildHold(hold, 0);
        EXPECT_NEAR(v.holdStraightLength, c.straight, 1e-4) << c.groundSpeed;
        EXPECT_EQ(hold.legDistance, static_cast<int32_t>(c.straight * 100 + 0.5));
        EXPECT_EQ(PointLat(hold.from), PointLat(hold.to)) << "the racetrack ends at the fix";
        EXPECT_GT(hold.pathLength, 2.0f * c.straight);
    }
}

TEST_F(NavexeTest, IntegrityAndLossOfNavigationRaiseTheirMessagesAndTheLamp)
{
    EXPECT_EQ(g_lamp, 1) << "the lamp starts lit";
    ready();
    struct Case {
        const char* what;
        int32_t source;
        int32_t fixValid;
        uint32_t hpl;               // against the alarm limit 100
        bool onFinal;               // an approach loaded, active leg between FAF and MAP
        int32_t navLoss;
        int32_t lamp;
        std::vector<int> raised;    // messages raised (action 1) in this cycle
    } const cases[] = {
        {"good fix", POSITION_SOURCE_SIMULATOR, 1, 50, false, NAV_LOSS_NONE, 0, {}},
        {"integrity lost", POSITION_SOURCE_SIMULATOR, 1, 150, false, NAV_LOSS_NONE, 1, {MSG_LOSS_OF_INTEGRITY}},
        {"regained", POSITION_SOURCE_SIMULATOR, 1, 50, false, NAV_LOSS_NONE, 0, {}},
        {"dead reckoning", POSITION_SOURCE_DEAD_RECKONING, 1, 50, false, NAV_LOSS_SATELLITES, 1, {MSG_LOSS_OF_NAVIGATION}},
        {"good again", POSITION_SOURCE_SIMULATOR, 1, 50, false, NAV_LOSS_NONE, 0, {}},
        {"lost on final", POSITION_SOURCE_SIMULATOR, 1, 150, true, NAV_LOSS_FINAL, 1, {MSG_LOSS_OF_NAVIGATION}},
    };
    for (const Case& c : cases) {
        image(6, c.onFinal ? 3 : 1);
        NavPlanHeader& h = navexeImage().header;
        h.approachType = c.onFinal ? 1 : 0;
        h.finalApproachLeg = 2;
        h.missedApproachLeg = 4;
        navexeVars().sequence.activeLeg = h.activeLeg;
        g_gps.fixValid = c.fixValid;
        g_gps.source = c.source;
        g_gps.hplValid = 1;
        g_gps.hpl = c.hpl;
        g_gps.horizontalAlertLimit = 100;
        UpdateCommonData(CDTS_GPS);
        send(TASK_NAVEXE, SIG_NAV_CYCLE);
        settle();
        EXPECT_EQ(navexeView().navLoss, c.navLoss) << c.what;
        EXPECT_EQ(g_lamp, c.lamp) << c.what;
        std::vector<int> raised;
        std::string lossLine;
        for (const Posted& p : posted()) {
            if (p.action == 1) raised.push_back(p.number);
            if (p.number == MSG_LOSS_OF_NAVIGATION && p.action == 1) lossLine = p.line1;
        }
        EXPECT_EQ(raised, c.raised) << c.what;
        if (c.navLoss == NAV_LOSS_SATELLITES) {
            EXPECT_EQ(lossLine, "Insufficient Sats");
        }
        if (c.navLoss == NAV_LOSS_FINAL) {
            EXPECT_EQ(lossLine, "LOI on Final") << "and no message 42";
        }
        drainAll();
    }
}

TEST_F(NavexeTest, TheCdiRecordCarriesDeviationScaleFlagsAndPhase)
{
    NavexeVariables& v = navexeVars();
    struct Case {
        int32_t positionValid;
        int32_t guidanceValid;
        int32_t navLoss;
        int32_t toFrom;
        uint32_t flags;
    } const cases[] = {
        {1, 1, NAV_LOSS_NONE, 1, 0xC8},        // valid, TO
        {1, 1, NAV_LOSS_NONE, 0, 0xC4},        // valid, FROM
        {1, 0, NAV_LOSS_NONE, 1, 0},           // no guidance: flagged
        {1, 1, NAV_LOSS_SATELLITES, 1, 0},     // navigation lost: flagged
        {0, 1, NAV_LOSS_NONE, 1, 0},
    };
    for (const Case& c : cases) {
        v.position.valid = c.positionValid;
        v.guidance.guidanceValid = c.guidanceValid;
        v.guidance.toFrom = c.toFrom;
        v.guidance.crossTrack = -0.1239f;
        v.navLoss = c.navLoss;
        v.cdiScaleX100 = 30;
        v.flightPhase = FLIGHT_PHASE_APPROACH;
        navexeSendCdiScale();
        const auto sent = drain(TASK_CDI);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].signal, SIG_CDI_SCALE);
        ASSERT_EQ(sent[0].payload.size(), sizeof(CdiScaleMsg));
        CdiScaleMsg m{};
        std::memcpy(&m, sent[0].payload.data(), sizeof m);
        EXPECT_EQ(m.crossTrack, -123) << "truncated towards zero";
        EXPECT_EQ(m.fullScaleX100, 30);
        EXPECT_EQ(m.verticalDeviation, 128);
        EXPECT_EQ(m.flags, c.flags) << c.positionValid << c.guidanceValid << c.navLoss << c.toFrom;
        EXPECT_EQ(m.flightPhase, FLIGHT_PHASE_APPROACH);
    }
}

TEST_F(NavexeTest, DestinationDataAddsTheLegsAheadAndBridgesADiscontinuity)
{
    NavexeVariables& v = navexeVars();
    struct Case {
        bool discontinuity;
        uint16_t speedTenths;
        float distance;
        int32_t timeValid;
    } const cases[] = {
        {false, 1200, 34.0f, 1},   // 4 nm to the active fix and three 10 nm legs
        {true, 1200, 30.0f, 1},    // the leg after the gap starts 6 nm from the last fix
        {false, 10, 34.0f, 0},     // 1.0 kt: no time
        {false, 11, 34.0f, 1},     // 1.1 kt
    };
    for (const Case& c : cases) {
        image(5, 1);
        NavPlanImage& img = navexeImage();
        for (int i = 1; i < 5; ++i) img.legs[i].pathLength = 10.0f;
        if (c.discontinuity) {
            img.legs[3].entry.kind = TRANSITION_DISCO;
            img.legs[3].pathLength = 0.0f;
            placeFrom(img.legs[4].from, img.legs[3].to, 6.0, 0.0);
        }
        at(47.0, -121.95, c.speedTenths);
        v.sequence.activeLeg = 1;
        v.guidance.distance = 4.0f;
        v.guidance.distanceValid = 1;
        v.gps.hour = 23;
        v.gps.minute = 59;
        v.gps.second = 0;
        navexeSendDestinationData();
        const auto sent = drain(TASK_NAVGUI);
        ASSERT_EQ(sent.size(), 1u);
        DestinationData d{};
        ASSERT_EQ(sent[0].payload.size(), sizeof d);
        std::memcpy(&d, sent[0].payload.data(), sizeof d);
        EXPECT_EQ(d.distanceValid, 1);
        EXPECT_NEAR(d.distance, c.distance, 0.05) << c.discontinuity << " " << c.speedTenths;
        EXPECT_EQ(d.timeValid, c.timeValid) << c.speedTenths;
        if (c.timeValid && c.speedTenths == 1200) {
            EXPECT_NEAR(d.timeToGo, d.distance * 30.0, 1.0) << "120 kt: 30 s a mile";
            const int32_t eta = (23 * 3600 + 59 * 60 + d.timeToGo) % 86400;
            EXPECT_EQ(d.arrivalHour, eta / 3600) << "past midnight";
            EXPECT_EQ(d.arrivalMinute, eta % 3600 / 60);
        }
    }
    // A record of another active leg: nothing is sent until the guidance has caught up.
    v.sequence.activeLeg = 2;
    navexeSendDestinationData();
    EXPECT_TRUE(drain(TASK_NAVGUI).empty());
}

TEST_F(NavexeTest, AnAltitudeLegEndsWhereTheClimbIsDoneAndSlowProcedureTurnsAreBuiltAt150Knots)
{
    NavexeVariables& v = navexeVars();
    struct Case {
        int32_t below;         // ft below the leg's altitude
        int32_t rateValid;
        float rateFpm;
        double nm;             // the leg's end ahead of the aircraft
    } const cases[] = {
        {3000, 0, 0.0f, 5.0 + 1200 / 36000.0},    // 6 nm at 500 ft a mile, limited to 5, plus a second
        {1000, 0, 0.0f, 2.0 + 1200 / 36000.0},
        {1000, 1, 1000.0f, 1000.0 / (1000.0 * 600.0 / 1201.0) + 1200 / 36000.0},   // at the climb rate flown
        {1000, 1, -200.0f, 5.0 + 1200 / 36000.0},  // descending: the limit
    };
    for (const Case& c : cases) {
        image(3, 1);
        NavLeg& leg = navexeImage().legs[1];
        leg.type = LEG_VA;
        leg.altitude = 5000;
        leg.exit.kind = TRANSITION_ALT;
        at(47.0, -121.9, 1200);
        v.altitude.altitudeSource = ALT_SOURCE_GPS;
        v.altitude.altitudeRateValid = c.rateValid;
        v.altitude.altitudeRateFpm = c.rateFpm;
        v.presentAltitude = 5000 - c.below;
        navexeAltitudeLegEnd(1, nullptr, leg);
        uint8_t here[kWaypointRefSize];
        setPoint(here, 47.0, -121.9);
        EXPECT_NEAR(distance(here, leg.to), c.nm, 0.01) << c.below << " " << c.rateFpm;
        EXPECT_NEAR(leg.pathLength, c.nm, 0.001);
    }

    image(3, 1);
    NavPlanImage& img = navexeImage();
    img.legs[1].exit.kind = TRANSITION_PTURN;
    img.legs[2].type = LEG_CF;
    at(47.0, -121.9, 80);   // 8.0 kt
    navexeUpdateLegPair(1, 1, img.legs[1], &img.legs[2]);
    EXPECT_EQ(img.legs[1].planningSpeed, 1500u);
}

TEST_F(NavexeTest, TheTurnsAheadAreRebuiltWhenTheSpeedChangedByMoreThanNineKnots)
{
    NavexeVariables& v = navexeVars();
    struct Case {
        uint16_t speedTenths;
        uint8_t recordRevision;
        int32_t sent;
    } const cases[] = {
        {1200, 7, 0},   // the speed the turns were built for
        {1290, 7, 0},   // 9.0 kt faster: kept
        {1291, 7, 1},   // 9.1 kt: rebuilt
        {1109, 7, 1},
        {1500, 6, 0},   // the guidance still flies an older plan: nothing
    };
    for (const Case& c : cases) {
        image(4, 1);
        NavPlanImage& img = navexeImage();
        placeFrom(img.legs[2].to, img.legs[1].to, 10.0, 150.0);
        placeFrom(img.legs[3].to, img.legs[2].to, 10.0, 90.0);
        img.legs[2].course = 0x8000 | 1500;
        const PathPosition pos = positionAt(47.0, -121.95, 1200, 900);
        BuildPathDef(&img, &pos);
        for (int i = 0; i < 4; ++i) img.legs[i].planningSpeed = 1200;
        v.sequence.planRevision = c.recordRevision;
        v.mode = NAV_MODE_AUTO;
        at(47.0, -121.95, c.speedTenths);
        EXPECT_EQ(navexeUpdateLegs(0), c.sent) << c.speedTenths;
        const auto sent = drain(TASK_NAVGUI);
        EXPECT_EQ(sent.size(), static_cast<size_t>(c.sent)) << c.speedTenths;
        if (c.sent) {
            EXPECT_EQ(sent[0].signal, SIG_ACTIVE_LEGS);
            EXPECT_EQ(img.legs[1].planningSpeed, c.speedTenths);
            EXPECT_EQ(img.legs[2].planningSpeed, c.speedTenths) << "the chain behind it too";
        }
        drainAll();
    }
}

// A direct-to laid again from where the aircraft is turns at its fix from the course it now flies,
// not from the one the plan was built with (here a right turn of 40 degrees): the direction the
// shorter way, the size, fly-by or steep by that size, a turn where the builder had none, and no
// turn collapsed onto the fix. The aircraft is 5 nm out, heading for the fix; the leg after it
// runs east. A hold's entry turn is built for its entry, and is kept.
TEST_F(NavexeTest, ALegLaidAgainTurnsAtItsFixFromTheCourseItNowFlies)
{
    struct Case {
        const char* name;
        double fromDeg;        // the aircraft's bearing from the fix
        int32_t builtKind;     // the exit as the plan was built
        int32_t kind;
        int32_t direction;
        double angleDeg;
    } const cases[] = {
        {"from the south-west", 225.0, TRANSITION_FLYBY, TRANSITION_FLYBY, kTurnRight, 45.0},
        {"from the north", 0.0, TRANSITION_FLYBY, TRANSITION_FLYBY, kTurnLeft, 90.0},
        {"from the north-east", 45.0, TRANSITION_FLYBY, TRANSITION_STEEP, kTurnLeft, 135.0},
        {"from the south, built without a turn", 180.0, TRANSITION_OVER, TRANSITION_FLYBY, kTurnRight, 90.0},
        {"from the west", 270.0, TRANSITION_FLYBY, TRANSITION_FLYBY, kTurnNone, 0.0},
    };
    for (const Case& c : cases) {
        image(3, 1);
        NavLeg& df = markedDirectTo(1);
        NavLeg& next = navexeImage().legs[2];
        df.exit.kind = c.builtKind;
        df.exit.pieceCount = c.builtKind == TRANSITION_OVER ? 0 : 1;
        df.exit.pieces[0].turnAngle = 400;
        SetPieceDirection(df.exit.pieces[0], kTurnRight);
        next.entry.kind = c.builtKind;
        next.entry.pieceCount = df.exit.pieceCount;
        uint8_t here[kWaypointRefSize];
        placeFrom(here, df.to, 5.0, c.fromDeg);
        at(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 1500,
           static_cast<uint16_t>(std::fmod(c.fromDeg + 180.0, 360.0) * 10.0));
        navexeVars().mode = NAV_MODE_AUTO;
        EXPECT_EQ(navexeUpdateLegPair(1, 1, df, &next), 1) << c.name;
        const PathSegment& p = df.exit.pieces[0];
        EXPECT_EQ(df.exit.kind, c.kind) << c.name;
        EXPECT_EQ(next.entry.kind, c.kind) << c.name;
        EXPECT_NEAR(p.turnAngle / 10.0, c.angleDeg, 1.0) << c.name;
        if (c.direction == kTurnNone) {
            EXPECT_EQ(p.radius, 0.0f) << c.name << ": no turn to fly, none flown";
        } else {
            EXPECT_EQ(PieceDirection(p), c.direction) << c.name;
            EXPECT_EQ(df.exit.pieceCount, c.kind == TRANSITION_FLYBY ? 1 : 0) << c.name;
        }
        EXPECT_EQ(std::memcmp(&next.entry.pieces[0], &p, sizeof p), 0) << c.name << ": the next leg starts on it";
    }
    // Into a hold: the entry's turn (a direct entry's course reversal) is the hold entry's.
    const NavLeg& df = directToLaidAgainIntoAHold(TRANSITION_ENTRY, TRANSITION_HOLD);
    EXPECT_EQ(df.exit.pieces[0].turnAngle, 1800);
    EXPECT_EQ(PieceDirection(df.exit.pieces[0]), kTurnLeft);
}

// The turns ahead sized again for a new speed: a direct-to after the active leg is laid again from
// that leg's end, and the turn at its own fix follows from the course it now flies in (here from
// about north onto east: right, about 90 degrees), also where that leg was sized for the present
// speed already.
TEST_F(NavexeTest, TheLegAfterADirectToLaidAgainTurnsFromItsNewCourse)
{
    NavexeVariables& v = navexeVars();
    image(4, 1);
    NavPlanImage& img = navexeImage();
    NavLeg& df = img.legs[2];
    df.type = LEG_DF;
    df.entry.kind = TRANSITION_DTO;
    df.entry.pieceCount = 1;
    placeFrom(df.to, img.legs[1].to, 10.0, 0.0);
    CopyPoint(img.legs[3].from, df.to);
    placeFrom(img.legs[3].to, df.to, 10.0, 90.0);
    const PathPosition pos = positionAt(47.0, -121.95, 1200, 900);
    BuildPathDef(&img, &pos);
    // The active leg was sized at another speed, the direct-to at the present one.
    for (int i = 0; i < 4; ++i) img.legs[i].planningSpeed = i == 1 ? 1200 : 1500;
    // The direct-to and the turn at its fix as they might stand from an earlier lay: from 5 nm
    // south-east of the fix, 40 degrees left onto east.
    placeFrom(df.from, df.to, 5.0, 135.0);
    df.course = 0x8000 | 3150;
    df.exit.kind = TRANSITION_FLYBY;
    df.exit.pieceCount = 1;
    df.exit.pieces[0].turnAngle = 400;
    SetPieceDirection(df.exit.pieces[0], kTurnLeft);
    v.sequence.planRevision = img.header.revision;
    v.mode = NAV_MODE_AUTO;
    at(47.0, -121.95, 1500);
    ASSERT_EQ(navexeUpdateLegs(0), 1);
    EXPECT_EQ(PieceDirection(df.exit.pieces[0]), kTurnRight);
    EXPECT_NEAR(df.exit.pieces[0].turnAngle, 900, 200);
}

// A direct-to laid again from the south onto a fix that the next leg leaves eastward (a right
// turn of 90 degrees) where the plan was built without a turn: flown by, unless the leg's fix is
// flown over or is the missed approach point, which keep their fly-over.
TEST_F(NavexeTest, ALegLaidAgainToAFlyOverFixKeepsItsFlyOver)
{
    struct Case {
        const char* name;
        uint16_t flags2;
        int32_t kind;
    } const cases[] = {
        {"a fix flown by", 0, TRANSITION_FLYBY},
        {"a fix flown over", kFlags2FlyOver, TRANSITION_OVER},
        {"the missed approach point", kFlags2MissedApproachPoint, TRANSITION_OVER},
    };
    for (const Case& c : cases) {
        image(3, 1);
        NavLeg& df = markedDirectTo(1);
        NavLeg& next = navexeImage().legs[2];
        df.flags2 = c.flags2;
        df.exit.kind = TRANSITION_OVER;
        df.exit.pieceCount = 0;
        next.entry.kind = TRANSITION_OVER;
        next.entry.pieceCount = 0;
        uint8_t here[kWaypointRefSize];
        placeFrom(here, df.to, 5.0, 180.0);
        at(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 1500, 0);
        navexeVars().mode = NAV_MODE_AUTO;
        EXPECT_EQ(navexeUpdateLegPair(1, 1, df, &next), 1) << c.name << ": the direct-to is laid again";
        EXPECT_EQ(df.exit.kind, c.kind) << c.name;
        EXPECT_EQ(next.entry.kind, c.kind) << c.name;
        EXPECT_EQ(df.exit.pieceCount, c.kind == TRANSITION_FLYBY ? 1 : 0) << c.name;
    }
}

// The turn at a fix laid again from the courses flown: up to 120.0 degrees it is flown by, beyond
// it is a steep turn (banked at the full 23.0 degrees, as the builder banks its steep turns, though
// the standard rate sizes it at 22.3 at 150 kt), whichever the plan was built with; both ways.
TEST_F(NavexeTest, TheSteepTurnBoundaryIs120DegreesOnBothSides)
{
    // Track legs: into the fix eastward, on at a bearing found so that the turn laid is `tenths`.
    const auto layPair = [](int32_t builtKind, int32_t side, int16_t tenths, bool& found) {
        found = false;
        for (int32_t step = -200; step <= 200 && !found; ++step) {
            image(3, 1);
            NavPlanImage& img = navexeImage();
            NavLeg& leg = img.legs[1];
            NavLeg& next = img.legs[2];
            const double bearing = 90.0 + side * (tenths / 10.0 + step * 0.001);
            placeFrom(next.to, next.from, 10.0, bearing);
            leg.exit.kind = builtKind;
            leg.exit.pieceCount = builtKind == TRANSITION_FLYBY ? 1 : 0;
            next.entry.kind = builtKind;
            next.entry.pieceCount = leg.exit.pieceCount;
            NavLeg probe = leg, probeNext = next;
            navexeUpdateLegPair(1, 1, probe, &probeNext);
            if (probe.exit.pieces[0].turnAngle != tenths) continue;
            found = true;
            navexeUpdateLegPair(1, 1, leg, &next);
        }
    };
    struct Case {
        const char* name;
        int32_t builtKind;
        int32_t side;       // 1 right, -1 left
        int16_t tenths;
        int32_t kind;
    } const cases[] = {
        {"120.0 right, built fly-by", TRANSITION_FLYBY, 1, 1200, TRANSITION_FLYBY},
        {"120.1 right, built fly-by", TRANSITION_FLYBY, 1, 1201, TRANSITION_STEEP},
        {"120.0 left, built steep", TRANSITION_STEEP, -1, 1200, TRANSITION_FLYBY},
        {"120.1 left, built steep", TRANSITION_STEEP, -1, 1201, TRANSITION_STEEP},
    };
    at(47.0, -121.95, 1500);
    navexeVars().mode = NAV_MODE_AUTO;
    for (const Case& c : cases) {
        bool found = false;
        layPair(c.builtKind, c.side, c.tenths, found);
        ASSERT_TRUE(found) << c.name << ": a bearing that gives the turn";
        const NavPlanImage& img = navexeImage();
        const NavLeg& leg = img.legs[1];
        EXPECT_EQ(leg.exit.pieces[0].turnAngle, c.tenths) << c.name;
        EXPECT_EQ(PieceDirection(leg.exit.pieces[0]), c.side > 0 ? kTurnRight : kTurnLeft) << c.name;
        EXPECT_EQ(leg.exit.kind, c.kind) << c.name;
        EXPECT_EQ(img.legs[2].entry.kind, c.kind) << c.name;
        EXPECT_EQ(leg.exit.pieceCount, c.kind == TRANSITION_FLYBY ? 1 : 0) << c.name;
        if (c.kind == TRANSITION_STEEP) {
            EXPECT_EQ(leg.exit.bank, kPathBank) << c.name;
            EXPECT_EQ(img.legs[2].entry.bank, kPathBank) << c.name;
        }
    }
}

// A turn into a hold is the hold entry's: a leg that the hold follows keeps the turn at its end as
// built, whether the hold is told by its entry or by its racetrack.
TEST_F(NavexeTest, AHoldIsToldByItsEntryAsWellAsByItsRacetrack)
{
    struct Case {
        const char* name;
        int32_t entry;
        int32_t exit;
    } const cases[] = {
        {"entry and racetrack", TRANSITION_ENTRY, TRANSITION_HOLD},
        {"the entry alone", TRANSITION_ENTRY, TRANSITION_OVER},
        {"the racetrack alone", TRANSITION_OVER, TRANSITION_HOLD},
    };
    for (const Case& c : cases) {
        const NavLeg& df = directToLaidAgainIntoAHold(c.entry, c.exit);
        EXPECT_EQ(df.exit.pieces[0].turnAngle, 1800) << c.name;
        EXPECT_EQ(PieceDirection(df.exit.pieces[0]), kTurnLeft) << c.name;
    }
}

// A course-to-fix leg joined by an intercept has room for the turn at its fix only on its straight
// part, from the end of the intercept's last turn to the fix: here 0.5 nm of a 30 nm leg, too short
// for a turn of 90 degrees at 150 kt (0.8 nm ahead of the fix), which becomes steep; 5 nm holds it.
// An intercept given up (no pieces) leaves the whole leg.
TEST_F(NavexeTest, AnInterceptsStraightPartIsMeasuredFromWhereItStarts)
{
    struct Case {
        const char* name;
        uint8_t pieces;
        double straightNm;   // from the end of the last piece to the fix
        int32_t kind;
    } const cases[] = {
        {"0.5 nm after the intercept", 3, 0.5, TRANSITION_STEEP},
        {"5 nm after the intercept", 3, 5.0, TRANSITION_FLYBY},
        {"the intercept given up", 0, 0.5, TRANSITION_FLYBY},
    };
    for (const Case& c : cases) {
        image(3, 1);
        NavPlanImage& img = navexeImage();
        NavLeg& cf = img.legs[1];
        NavLeg& next = img.legs[2];
        cf.type = LEG_CF;
        cf.legDistance = 3000;
        placeFrom(cf.from, cf.to, 30.0, 270.0);
        cf.entry.kind = TRANSITION_CFDTO;
        cf.entry.pieceCount = c.pieces;
        // The intercept: a turn, a straight piece to the course 20 nm out, the turn onto it.
        placeFrom(cf.entry.pieces[0].endPoint, cf.to, 25.0, 240.0);
        placeFrom(cf.entry.pieces[1].endPoint, cf.to, 20.0, 270.0);
        placeFrom(cf.entry.pieces[2].endPoint, cf.to, c.straightNm, 270.0);
        cf.exit.kind = TRANSITION_FLYBY;
        cf.exit.pieceCount = 1;
        placeFrom(next.to, next.from, 10.0, 0.0);   // on northward: a left turn of 90 degrees
        next.entry.kind = TRANSITION_FLYBY;
        next.entry.pieceCount = 1;
        at(47.0, -122.2, 1500, 900);
        navexeVars().mode = NAV_MODE_AUTO;
        navexeUpdateLegPair(1, 1, cf, &next);
        EXPECT_NEAR(cf.exit.pieces[0].turnAngle, 900, 10) << c.name;
        EXPECT_EQ(cf.exit.kind, c.kind) << c.name;
        EXPECT_EQ(next.entry.kind, c.kind) << c.name;
    }
}

// A new plan whose active leg is joined by a direct-to or an intercept (a plan restored at power-on,
// a plan built again with the leg active, the aircraft put elsewhere) has that turn laid again from
// where the aircraft is; a leg joined some other way is kept, and nothing is laid from no position.
TEST_F(NavexeTest, AnActiveLegsEntryIsLaidAgainWhereTheAircraftIsWhenItsPlanComes)
{
    struct Case {
        const char* name;
        int32_t kind;
        int32_t valid;   // the position
        bool marked;
    } const cases[] = {
        {"a direct-to", TRANSITION_DTO, 1, true},
        {"an intercept", TRANSITION_CFDTO, 1, true},
        {"a fly-by turn", TRANSITION_FLYBY, 1, false},
        {"a direct-to without a position", TRANSITION_DTO, 0, false},
    };
    for (const Case& c : cases) {
        image(3, 2);
        NavLeg& leg = navexeImage().legs[2];
        leg.entry.kind = c.kind;
        leg.entry.pieces[0].anticipation = 0;
        at(47.0, -121.95, 1500);
        navexeVars().position.valid = c.valid;
        EXPECT_EQ(navexeMarkEntryForPresentPosition(&leg), c.marked ? 1 : 0) << c.name;
        EXPECT_EQ(leg.entry.pieces[0].anticipation == kRebuildMarker, c.marked) << c.name;
    }
}

// IF A -> RF B about C (10 nm, left, from C's 225 to its 180 radial: the arc reaches B on 090) ->
// TF D 10 nm from B. The turn off the arc onto D's leg, laid again for the speed flown, is still
// the one from the arc's tangent at B (not from the chord A-B, 22.5 degrees off it), and it begins
// on the arc: a radius-to-fix arc is an arc as a DME arc is.
TEST_F(NavexeTest, TheTurnOffARadiusToFixArcIsLaidAgainFromTheArcsTangent)
{
    struct Case {
        double outDeg;       // the course after B
        int32_t direction;
    } const cases[] = {{150.0, kTurnRight}, {45.0, kTurnLeft}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outDeg);
        image(3, 1);
        NavPlanImage& img = navexeImage();
        uint8_t centre[kWaypointRefSize];
        setPoint(centre, 47.0, -122.0);
        placeFrom(img.legs[0].to, centre, 10.0, 225.0);
        NavLeg& rf = img.legs[1];
        rf.type = LEG_RF;
        CopyPoint(rf.from, img.legs[0].to);
        placeFrom(rf.to, centre, 10.0, 180.0);
        CopyPoint(rf.arcCentre, centre);
        rf.flags = kTurnLeft;
        rf.course = 0;
        rf.legDistance = 785;
        NavLeg& tf = img.legs[2];
        CopyPoint(tf.from, rf.to);
        placeFrom(tf.to, rf.to, 10.0, c.outDeg);
        tf.course = 0;
        for (int i = 0; i < 3; ++i) img.legs[i].planningSpeed = 1500;
        const PathPosition pos = positionAt(47.0, -122.2, 1500, 900);
        BuildPathDef(&img, &pos);
        ASSERT_EQ(rf.exit.kind, TRANSITION_FLYBY);
        // Laid again at another speed, on the arc short of B.
        uint8_t here[kWaypointRefSize];
        placeFrom(here, centre, 10.0, 200.0);
        at(PointLat(here) * kDegreesPerSemicircle, PointLon(here) * kDegreesPerSemicircle, 1800, 1100);
        navexeVars().mode = NAV_MODE_AUTO;
        navexeUpdateLegPair(1, 1, rf, &tf);
        const PathSegment& p = rf.exit.pieces[0];
        // The turn leaves the arc a little before B, where the tangent lies a few degrees round
        // from its 090 at B; the chord's course is 22.5 degrees off it.
        const double tangentAtB = 90.0;
        EXPECT_EQ(PieceDirection(p), c.direction);
        EXPECT_NEAR(p.turnAngle / 10.0, std::fabs(std::remainder(c.outDeg - tangentAtB, 360.0)), 5.0);
        EXPECT_NEAR(distance(centre, p.startPoint), 10.0, 0.02) << "the turn begins on the arc";
        double out = 0.0;
        distance(rf.to, tf.to, &out);
        EXPECT_NEAR(std::remainder(p.endCourse / 10.0 - out, 360.0), 0.0, 1.0);
    }
}

}  // namespace
