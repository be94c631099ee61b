/*
 * Joins the simulated aircraft, the navigation processes and the flight-plan manager for a test
 * and moves them in 200 ms steps. After the set-up a test makes a plan active, places the aircraft
 * and flies, while leg changes are collected along the way. Plans go through the modified plan,
 * then settle and have their queues drained. The simulator's records sit at file scope, where
 * registration and placement share them, and take effect when published as common data.
 */
#include "closed_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "fp_proc.h"
#include "gps.h"
#include "geo.h"
#include "info.h"
#include "magvar.h"
#include "navdb_image.h"
#include "p_key.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "rollsteer.h"
#include "pathpoint.h"
#include "proc.h"
#include "proc_page.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

int32_t g_keyMode = KEY_MODE_SIMULATOR;
int32_t g_keyModeShared = 0;
SimData g_sim{};
SimData g_simShared{};

}  // namespace

double closedLoopNm(double latitude, double longitude, const uint8_t* point)
{
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(GeoSemicirclesFromDegrees(latitude), GeoSemicirclesFromDegrees(longitude), PointLat(point),
                    PointLon(point), d, b);
    return d;
}

void ClosedLoopTest::SetUp()
{
    UiProcessTest::SetUp();
    ASSERT_EQ(FileSystemInit(), 1);
    const std::vector<uint8_t>& image = navdbSampleImage();
    ASSERT_FALSE(image.empty());
    navdbInstall(image);
    CreateFlightSemaphores();
    // The records must be registered before the processes run. The macro is needed because a
    // failed ASSERT in the helper returns only from the helper.
    ASSERT_NO_FATAL_FAILURE(registerSimulatedAircraft());
    run({&positiProc, &navguiProc, &navexeProc});
    LoadLibraryFiles();
    FpInit(0);
    send(TASK_NAVEXE, SIG_SYSTEM_READY, {0});
    advance(200);   // the position process chooses the simulated source and steps
    drainAll();
}

void ClosedLoopTest::TearDown()
{
    navdbInstall({});   // later tests see no database and no magnetic model, as before this one
    MagVarUnloadModel();
    RollSteeringReset();   // the steering filter is the guidance task's and outlives its create
    UiProcessTest::TearDown();
}

WaypointRef ClosedLoopTest::waypoint(const char* ident)
{
    // The first type with a record wins: a name held by both an intersection and a VOR gives the
    // intersection. NDBs are not searched. A miss records a failure and returns an empty
    // reference, so the test goes on.
    for (uint16_t type : {uint16_t(DBR_INTERSECTION), uint16_t(DBR_TERMINAL_INTERSECTION), uint16_t(DBR_VOR),
                          uint16_t(DBR_AIRPORT)}) {
        const DbKey key = navdbFindRecord(type, ident);
        if (key != 0) return GetWaypoint(key);
    }
    ADD_FAILURE() << "no waypoint " << ident;
    return WaypointRef{};
}

WaypointRef ClosedLoopTest::approachFix(const char* ident)
{
    const DbKey ndb = navdbFindRecord(DBR_NDB, ident);
    // Airports are not asked about here, so a name shared by an NDB and an airport gives the NDB.
    return ndb != 0 && navdbFindRecord(DBR_VOR, ident) == 0 && navdbFindRecord(DBR_INTERSECTION, ident) == 0 &&
                   navdbFindRecord(DBR_TERMINAL_INTERSECTION, ident) == 0
               ? GetWaypoint(ndb)
               : waypoint(ident);
}

void ClosedLoopTest::activatePlan(std::initializer_list<const char*> idents)
{
    std::vector<WaypointRef> points;
    for (const char* id : idents) points.push_back(waypoint(id));
    fpActivateWaypoints(points);
    settle();
    drainAll();
}

void ClosedLoopTest::setAltitude(float feet)
{
    // Only the first call registers the record; later calls change it and publish it again.
    if (!altitudeRegistered_) {
        ASSERT_EQ(RegisterCommonData(CDTS_ALTITUDE, &altitude_, &altitudeShared_, sizeof altitude_, 0), 1);
        altitudeRegistered_ = true;
    }
    altitude_.altitudeSource = ALT_SOURCE_GPS;
    altitude_.baroAltitudeFt = feet;
    altitude_.pressureAltitudeFt = feet;
    altitude_.altitudeRateValid = 0;
    UpdateCommonData(CDTS_ALTITUDE);
}

void ClosedLoopTest::activateApproachPlan(std::initializer_list<const char*> idents, const char* approach,
                                          const char* transition)
{
    std::vector<WaypointRef> points;
    for (const char* id : idents) points.push_back(waypoint(id));
    ASSERT_NO_FATAL_FAILURE(fpModWaypoints(points));
    // The last identifier is the destination, read through end() because an initializer_list has
    // no back(); the list must not be empty.
    ASSERT_NO_FATAL_FAILURE(insertApproach(*(idents.end() - 1), approach, transition));
}

void ClosedLoopTest::insertApproach(const char* destination, const char* approach, const char* transition)
{
    const uint32_t airport = waypoint(destination).key;
    // The approach among the procedure page's lists of each approach type.
    uint8_t procedure = kProcNoMatch, option = 0;
    std::string names;
    // A match ends both loops, but the outer one still increments option first: a match in type 2
    // leaves 3, and the decrement below brings back 2. With no match the assertion returns before
    // option is used again.
    for (; option < kProcApproachTypes && procedure == kProcNoMatch; ++option) {
        const uint8_t count = ProcGetApprs(airport, option, 0, nullptr, nullptr);
        for (uint8_t i = 0; i < count && procedure == kProcNoMatch; ++i) {
            names += std::string(" \"") + ProcListProcedure(PROC_APPROACH, i)->approachName + "\"";
            if (std::strcmp(ProcListProcedure(PROC_APPROACH, i)->approachName, approach) == 0) procedure = i;
        }
    }
    ASSERT_NE(procedure, kProcNoMatch) << "no approach " << approach << " among" << names;
    --option;
    ProcGetApprs(airport, option, 0, nullptr, nullptr);
    uint8_t trans = kProcNoMatch;
    ProcGetApprTrans(procedure, 1, transition, &trans);
    ASSERT_NE(trans, kProcNoMatch) << approach << ": no transition " << transition;
    ASSERT_EQ(LoadApproachProc(nullptr, ProcGetProcData(PROC_APPROACH, procedure, 0, trans, option)), 1);
    ASSERT_EQ(InsertApproach(FLIGHT_MOD), SLOT_APPROACH);
    fpRemoveDiscontinuities(FLIGHT_MOD);
    ExecMod();
    settle();
    drainAll();
}

void ClosedLoopTest::activateDeparture(const char* origin, const char* destination, const char* ident,
                                       const char* runway, const char* transition, bool removeDiscontinuities)
{
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, waypoint(origin)), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, waypoint(destination)), 1);
    ProcData selection{};
    selection.kind = PROC_DEPARTURE;
    selection.airportKey = waypoint(origin).key;
    // The selection starts zeroed and each copy stops one short of its field, so the strings stay
    // terminated; a longer name is cut.
    std::strncpy(selection.identifier, ident, sizeof selection.identifier - 1);
    std::strncpy(selection.runway, runway, sizeof selection.runway - 1);
    std::strncpy(selection.transition, transition, sizeof selection.transition - 1);
    ProcData found{};
    ASSERT_EQ(FindSelectProc(selection, &found), 1) << ident;
    ASSERT_EQ(LoadDepartureProc(nullptr, found), 1) << ident;
    ASSERT_NE(InsertDeparture(FLIGHT_MOD), kNone) << ident;
    if (removeDiscontinuities) fpRemoveDiscontinuities(FLIGHT_MOD);
    ExecMod();
    settle();
    drainAll();
}

void SimulatedAircraftTest::registerSimulatedAircraft()
{
    g_keyMode = KEY_MODE_SIMULATOR;
    // Starts from the same record each time, so the place an earlier test flew to is not carried
    // over.
    g_sim = kSimDataStart;
    g_sim.followGuidance = 1;
    ASSERT_EQ(RegisterCommonData(CDTS_KEY_MODE, &g_keyMode, &g_keyModeShared, 4, 0), 1);
    ASSERT_EQ(RegisterCommonData(CDTS_SIM, &g_sim, &g_simShared, sizeof(SimData), 0), 1);
    UpdateCommonData(CDTS_KEY_MODE);
    UpdateCommonData(CDTS_SIM);
}

void SimulatedAircraftTest::placeAircraft(double latitude, double longitude, float track, float speed)
{
    g_sim.latitude = static_cast<float>(latitude);
    g_sim.longitude = static_cast<float>(longitude);
    g_sim.track = track;
    g_sim.speed = speed;
    // The counts change with every placement, so a second call with the same numbers still
    // publishes a different record.
    ++g_sim.positionCount;
    ++g_sim.trackCount;
    UpdateCommonData(CDTS_SIM);
    advance(200);
    drainAll();
}

void ClosedLoopTest::watchSequencing()
{
    const NavPlanHeader& h = navexePlan().header;
    // A leg counts as sequenced only when the active leg rises by exactly one within one revision:
    // 2 to 3 in revision 5 records leg 2, while the same step arriving with revision 6 only sets a
    // new baseline. The last condition keeps the initial -1 from being taken for a leg.
    if (h.revision == lastRevision_ && h.activeLeg == lastActive_ + 1 && lastActive_ >= 0) {
        const PositiView a = positiView();
        sequenced.push_back({lastActive_, a.latitude, a.longitude});
    }
    lastRevision_ = h.revision;
    lastActive_ = h.activeLeg;
}

void ClosedLoopTest::fly(int32_t steps, const std::function<void(const NavInfoData&)>& observe)
{
    for (int32_t i = 0; i < steps; ++i) {
        advance(200);
        // Noted before observe runs, so an observer already finds this step's leg change in
        // sequenced.
        watchSequencing();
        if (observe) observe(navguiView().info);
        drainAll();   // what the executive tells the map, the CDI and the pages is not looked at here
    }
}
