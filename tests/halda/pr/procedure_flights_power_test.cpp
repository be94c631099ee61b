// Every procedure of the sample database flown as a pilot flies it: the whole unit on the virtual
// clock, the plan made and the procedure loaded by keys (tests/support/pilot.h), the simulated
// aircraft put where the pilot picks the procedure up ("PPOS") and steered with "SPD" and "ATK":
// its altitude raised so that altitude legs end, the legs the unit gives no guidance on flown by
// hand on their course, OBS pressed where the unit suspends by design (legs the pilot ends, the
// missed-approach point). Each flight checks that the active leg advances through every leg in
// order, that the aircraft passes within 1.0 nm of every fix a leg ends at, and that the hold
// becomes the active leg where the procedure ends in one. Each row is a test case of its own, so
// that ctest runs them side by side; QOR_FLIGHT_LOG=1 prints what the pilot sees and does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cdts.h"
#include "db_format.h"
#include "exec_fixture.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "navdb_image.h"
#include "navexe_int.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "pathdef.h"
#include "pilot.h"
#include "power_fixture.h"
#include "proc.h"
#include "proc_page.h"
#include "turngeom.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination of shared data no process uses
constexpr uint32_t kStepMs = 200;          // the simulated aircraft's step
constexpr float kFixToleranceNm = 1.0f;
constexpr float kLeadNm = 3.0f;            // where an arrival or approach is picked up
// The approach speed: the speed the unit plans its turns for, that of the jets at these airports.
constexpr int32_t kKnots = 150;
// On the long legs of departures and arrivals the pilot flies faster, slowing down a few miles
// before the fix.
constexpr int32_t kCruiseKnots = 250;
constexpr float kCruiseLegNm = 8.0f;
constexpr float kSlowDownNm = 3.0f;
constexpr int32_t kClimbFeetPerMinute = 3000;
constexpr int32_t kMapFeet = 500;           // over a missed-approach point without an altitude
constexpr int32_t kLateObsSeconds = 20;
constexpr int32_t kLateLoadSeconds = 40;
constexpr int32_t kHandLegSeconds = 120;    // a leg the pilot ends: OBS at the latest after this
constexpr int32_t kObsAfterSeconds = 30;    // a leg ended at no condition the pilot sees
// No leg flown for this long beyond the time its fix is away: the flight has stopped.
constexpr int32_t kStuckSeconds = 300;
constexpr int32_t kHoldCircuitSeconds = 240;   // a hold in lieu of a procedure turn: entry and circuit
constexpr int32_t kSettleSeconds = 60;         // at most, after the hold became active
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;

enum class Kind : uint8_t { Departure, Arrival, Approach };
// When the pilot acts: at once (the procedure loaded and executed as soon as the aircraft is
// placed, OBS pressed as soon as the unit suspends or a leg's end is reached) or late (loaded
// after some tens of seconds of flight, OBS pressed some seconds later).
enum class Timing : uint8_t { Prompt, Late };

struct FlightCase {
    const char* name;
    Kind kind;
    const char* origin;
    const char* via;            // the route's waypoint before the destination, or nullptr
    const char* destination;
    const char* approachType;   // the approach page's type key
    const char* procedure;      // as the selection page lists it
    const char* runway;         // departure runway or arrival runway transition, or nullptr
    const char* transition;
    Timing timing;
    int32_t startFeet;          // the simulated altitude the flight starts at
    bool fromOrigin;            // flown from the plan's origin, not picked up before the first fix
    const char* takeoff;        // a departure for every runway: the runway taken off from
    bool vectorsInFlight = false;   // an approach: vectors to final chosen on the way, flown from an intercept
    int32_t powerCycleOn = -1;        // the leg (NavLegType) flown when the unit is powered off and on
    const char* directTo = nullptr;   // the waypoint the pilot flies direct to once the plan is made
    const char* powerCycleTo = nullptr;   // the fix that leg goes to (nullptr: the first such leg)
};

// A departure from its runway (`feet`: the field), or `fromOrigin` from the plan's start.
constexpr FlightCase departure(const char* name, const char* origin, const char* destination, const char* procedure,
                               const char* runway, const char* transition, int32_t feet, Timing timing = Timing::Prompt,
                               bool fromOrigin = false, const char* takeoff = nullptr)
{
    return {name, Kind::Departure, origin, nullptr, destination, nullptr, procedure, runway, transition, timing, feet,
            fromOrigin, takeoff};
}

// An arrival picked up a few miles before its first fix, on the route from the origin to it.
constexpr FlightCase arrival(const char* name, const char* origin, const char* first, const char* destination,
                             const char* procedure, const char* transition, const char* runway)
{
    return {name,      Kind::Arrival,  origin, first, destination, nullptr, procedure, runway,
            transition, Timing::Prompt, 6000,  false, nullptr};
}

// An approach picked up a few miles before its first fix (vectors: before the final approach fix
// on the final course), or `fromOrigin` flown from the plan's start.
constexpr FlightCase approach(const char* name, const char* origin, const char* first, const char* destination,
                              const char* type, const char* procedure, const char* transition,
                              Timing timing = Timing::Prompt, bool fromOrigin = false)
{
    return {name,       Kind::Approach, origin, first, destination, type, procedure, nullptr,
            transition, timing,         4000,   fromOrigin, nullptr};
}

const FlightCase kFlights[] = {
    // Flights that once stopped short of their end, each at two timings: a departure loaded at 5,000 ft
    // (its climb complete at once); SUMMA2 from 400 ft through its legs the pilot ends; the RF and
    // DME-arc transitions from SUMMA; the procedure turn from ALDER.
    departure("PORTL5_10R_BTG_at5000ft_Prompt", "KPDX", "KSEA", "PORTL5", "RW10R", "BTG", 5000, Timing::Prompt, true),
    departure("PORTL5_10R_BTG_at5000ft_Late", "KPDX", "KSEA", "PORTL5", "RW10R", "BTG", 5000, Timing::Late, true),
    departure("SUMMA2_16C_TOLTA_Prompt", "KSEA", "KPDX", "SUMMA2", "RW16C", "TOLTA", 400),
    departure("SUMMA2_16C_TOLTA_Late", "KSEA", "KPDX", "SUMMA2", "RW16C", "TOLTA", 400, Timing::Late),
    departure("SUMMA2_16L_TOLTA_Prompt", "KSEA", "KPDX", "SUMMA2", "RW16L", "TOLTA", 400),
    departure("SUMMA2_16L_TOLTA_Late", "KSEA", "KPDX", "SUMMA2", "RW16L", "TOLTA", 400, Timing::Late),
    approach("RNAV34R_SUMMA_fromKTIW_Prompt", "KTIW", "SUMMA", "KSEA", "GPS", "RNAV(GPS) 34RY", "SUMMA", Timing::Prompt, true),
    approach("RNAV34R_SUMMA_fromKTIW_Late", "KTIW", "SUMMA", "KSEA", "GPS", "RNAV(GPS) 34RY", "SUMMA", Timing::Late, true),
    approach("VOR34C_SUMMA_fromKTIW_Prompt", "KTIW", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA", Timing::Prompt, true),
    approach("VOR34C_SUMMA_fromKTIW_Late", "KTIW", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA", Timing::Late, true),
    approach("VOR34C_SUMMA_fromKTCM_Late", "KTCM", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA", Timing::Late, true),
    approach("VOR34C_SUMMA_fromKPWT_Prompt", "KPWT", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA", Timing::Prompt, true),
    // The DME arc and the radius-to-fix arc from SUMMA as a pilot flew them from the south-west.
    approach("VOR34C_SUMMA_fromKKLS", "KKLS", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA"),
    approach("RNAV34R_SUMMA_fromKHQM", "KHQM", "SUMMA", "KSEA", "GPS", "RNAV(GPS) 34RY", "SUMMA"),
    approach("NDB16R_ALDER_fromKBFI_Prompt", "KBFI", "ALDER", "KSEA", "NDB", "NDB(GPS) 16R", "ALDER", Timing::Prompt, true),
    approach("NDB16R_ALDER_fromKBFI_Late", "KBFI", "ALDER", "KSEA", "NDB", "NDB(GPS) 16R", "ALDER", Timing::Late, true),
    // Departures: every runway and every transition of each, from the runway.
    departure("SEA6_16L_OLM", "KSEA", "KOLM", "SEA6", "RW16L", "OLM", 400),
    departure("SEA6_16C_ELN", "KSEA", "KELN", "SEA6", "RW16C", "ELN", 400),
    departure("SEA6_34R_OLM", "KSEA", "KOLM", "SEA6", "RW34R", "OLM", 400),
    departure("SUMMA2_34R_MONTE", "KSEA", "KOLM", "SUMMA2", "RW34R", "MONTE", 400),
    departure("BANGR3", "KSEA", "KPDX", "BANGR3", "ALL", "SEA", 400, Timing::Prompt, false, "RW16C"),
    departure("PAINE2_16R_BLI", "KPAE", "1RL", "PAINE2", "RW16R", "BLI", 600),
    departure("PAINE2_34L_BLI", "KPAE", "1RL", "PAINE2", "RW34L", "BLI", 600),
    departure("PORTL5_28L_UBG", "KPDX", "KMMV", "PORTL5", "RW28L", "UBG", 100),
    // Arrivals: every transition and runway transition of each.
    arrival("HAWKZ7_BLI_16L", "KBLI", "BLI", "KSEA", "HAWKZ7", "BLI", "RW16L"),
    arrival("HAWKZ7_ELN_34R", "KELN", "ELN", "KSEA", "HAWKZ7", "ELN", "RW34R"),
    arrival("HAWKZ7_BLI_16C", "KBLI", "BLI", "KSEA", "HAWKZ7", "BLI", "RW16C"),
    arrival("OLM5", "KSHN", "OLM", "KSEA", "OLM5", "OLM", nullptr),
    arrival("HHOOD4_YKM", "KYKM", "YKM", "KPDX", "HHOOD4", "YKM", nullptr),
    // Approaches: every transition of each, through the missed approach.
    approach("ILS16L_SEA", "KTCM", "SEA", "KSEA", "ILS", "ILS(GPS) 16L", "SEA"),
    approach("ILS16L_HETHR", "KPAE", "HETHR", "KSEA", "ILS", "ILS(GPS) 16L", "HETHR"),
    approach("ILS16L_ALDER", "KPAE", "ALDER", "KSEA", "ILS", "ILS(GPS) 16L", "ALDER"),
    approach("ILS16L_Vectors", "KPAE", nullptr, "KSEA", "ILS", "ILS(GPS) 16L", "Vectors"),
    approach("NDB16R_SEA", "KTCM", "SEA", "KSEA", "NDB", "NDB(GPS) 16R", "SEA"),
    approach("NDB16R_Vectors", "KPAE", nullptr, "KSEA", "NDB", "NDB(GPS) 16R", "Vectors"),
    approach("RNAV34R_OLM", "KSHN", "OLM", "KSEA", "GPS", "RNAV(GPS) 34RY", "OLM"),
    approach("RNAV34R_Vectors", "KTCM", nullptr, "KSEA", "GPS", "RNAV(GPS) 34RY", "Vectors"),
    approach("VOR34C_Vectors", "KTCM", nullptr, "KSEA", "VOR", "VOR DME(GPS) 34", "Vectors"),
    approach("LOC16C_PAE", "KAWO", "PAE", "KSEA", "LOC", "LOC 16C T", "PAE"),
    approach("LOC16C_Vectors", "KPAE", nullptr, "KSEA", "LOC", "LOC 16C T", "Vectors"),
    approach("VORA_HETHR", "KPAE", "HETHR", "KSEA", "VOR", "VOR DME-A", "HETHR"),
    approach("VORA_Vectors", "KPAE", nullptr, "KSEA", "VOR", "VOR DME-A", "Vectors"),
    approach("KBFI_ILS14R_GARRE", "KPAE", "GARRE", "KBFI", "ILS", "ILS(GPS) 14R", "GARRE"),
    approach("KBFI_ILS14R_Vectors", "KPAE", nullptr, "KBFI", "ILS", "ILS(GPS) 14R", "Vectors"),
    approach("KBFI_RNAV32L_GLEBE", "KS50", "GLEBE", "KBFI", "GPS", "RNAV(GPS) 32L", "GLEBE"),
    approach("KBFI_RNAV32L_Vectors", "KRNT", nullptr, "KBFI", "GPS", "RNAV(GPS) 32L", "Vectors"),
    approach("KPAE_ILS16R_HAROB", "KAWO", "HAROB", "KPAE", "ILS", "ILS(GPS) 16R", "HAROB"),
    approach("KPAE_ILS16R_Vectors", "KAWO", nullptr, "KPAE", "ILS", "ILS(GPS) 16R", "Vectors"),
    approach("KPAE_RNAV34L_ALDER", "KBFI", "ALDER", "KPAE", "GPS", "RNAV(GPS) 34L", "ALDER"),
    approach("KPAE_RNAV34L_Vectors", "KBFI", nullptr, "KPAE", "GPS", "RNAV(GPS) 34L", "Vectors"),
    approach("KOLM_ILS17_TUNBE", "KSHN", "TUNBE", "KOLM", "ILS", "ILS(GPS) 17", "TUNBE"),
    approach("KOLM_ILS17_Vectors", "KSHN", nullptr, "KOLM", "ILS", "ILS(GPS) 17", "Vectors"),
    approach("KOLM_NDB17_OL", "KSHN", "OL", "KOLM", "NDB", "NDB 17", "OL"),
    approach("KOLM_NDB17_Vectors", "KSHN", nullptr, "KOLM", "NDB", "NDB 17", "Vectors"),
    approach("KOLM_RNAV35_TOLTA", "KTDO", "TOLTA", "KOLM", "GPS", "RNAV(GPS) 35", "TOLTA"),
    approach("KOLM_RNAV35_Vectors", "KCLS", nullptr, "KOLM", "GPS", "RNAV(GPS) 35", "Vectors"),
    approach("KPDX_ILS10R_AUGGI", "KHIO", "AUGGI", "KPDX", "ILS", "ILS(GPS) 10R", "AUGGI"),
    approach("KPDX_ILS10R_Vectors", "KHIO", nullptr, "KPDX", "ILS", "ILS(GPS) 10R", "Vectors"),
    approach("KPDX_RNAV21_JUNCO", "KCZK", "JUNCO", "KPDX", "GPS", "RNAV(GPS) 21", "JUNCO"),
    approach("KPDX_RNAV21_Vectors", "KVUO", nullptr, "KPDX", "GPS", "RNAV(GPS) 21", "Vectors"),
};

// Vectors to final chosen in flight ("VTF" on the procedure page): every approach with a transition
// and a final approach fix (the NDB 17 of KOLM has none: nothing to be vectored to), flown on its
// transition until the pilot asks for vectors (late: on the leg to the final approach fix), and
// one loaded for vectors, chosen again on its vectors leg; each then vectored onto the final
// course and flown from the intercept to the missed approach's hold, with every leg the unit lists
// checked on the way.
constexpr FlightCase vectorsInFlight(const char* name, const char* origin, const char* first, const char* destination,
                                     const char* type, const char* procedure, const char* transition,
                                     Timing timing = Timing::Prompt)
{
    FlightCase c = approach(name, origin, first, destination, type, procedure, transition, timing);
    c.vectorsInFlight = true;
    return c;
}

const FlightCase kVectorsInFlight[] = {
    vectorsInFlight("ILS16L_SEA", "KTCM", "SEA", "KSEA", "ILS", "ILS(GPS) 16L", "SEA"),
    vectorsInFlight("ILS16L_SEA_Late", "KTCM", "SEA", "KSEA", "ILS", "ILS(GPS) 16L", "SEA", Timing::Late),
    vectorsInFlight("NDB16R_SEA", "KTCM", "SEA", "KSEA", "NDB", "NDB(GPS) 16R", "SEA"),
    vectorsInFlight("RNAV34R_OLM", "KSHN", "OLM", "KSEA", "GPS", "RNAV(GPS) 34RY", "OLM"),
    vectorsInFlight("VOR34C_SUMMA", "KTIW", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA"),
    vectorsInFlight("LOC16C_PAE", "KAWO", "PAE", "KSEA", "LOC", "LOC 16C T", "PAE"),
    vectorsInFlight("VORA_HETHR", "KPAE", "HETHR", "KSEA", "VOR", "VOR DME-A", "HETHR"),
    vectorsInFlight("KBFI_ILS14R_GARRE", "KPAE", "GARRE", "KBFI", "ILS", "ILS(GPS) 14R", "GARRE"),
    vectorsInFlight("KBFI_RNAV32L_GLEBE", "KS50", "GLEBE", "KBFI", "GPS", "RNAV(GPS) 32L", "GLEBE"),
    vectorsInFlight("KPAE_ILS16R_HAROB", "KAWO", "HAROB", "KPAE", "ILS", "ILS(GPS) 16R", "HAROB"),
    vectorsInFlight("KPAE_RNAV34L_ALDER", "KBFI", "ALDER", "KPAE", "GPS", "RNAV(GPS) 34L", "ALDER"),
    vectorsInFlight("KOLM_ILS17_TUNBE", "KSHN", "TUNBE", "KOLM", "ILS", "ILS(GPS) 17", "TUNBE"),
    vectorsInFlight("KOLM_RNAV35_TOLTA", "KTDO", "TOLTA", "KOLM", "GPS", "RNAV(GPS) 35", "TOLTA"),
    vectorsInFlight("KPDX_ILS10R_AUGGI", "KHIO", "AUGGI", "KPDX", "ILS", "ILS(GPS) 10R", "AUGGI"),
    vectorsInFlight("KPDX_RNAV21_JUNCO", "KCZK", "JUNCO", "KPDX", "GPS", "RNAV(GPS) 21", "JUNCO"),
    vectorsInFlight("ILS16L_Vectors", "KPAE", nullptr, "KSEA", "ILS", "ILS(GPS) 16L", "Vectors"),
};

const char* const kTypeNames[] = {"AF", "CA", "CF", "DF", "FM", "HA", "HF", "HM", "IF", "PI", "RF", "TF", "VA",
                                  "VM", "dsc", "CD", "CI", "CR", "FA", "FC", "FD", "VD", "VI", "VR", "bk", "Ob"};
const char* typeName(int32_t type) { return type >= 0 && type < 26 ? kTypeNames[type] : "?"; }

WaypointRef pointOf(const uint8_t* p)
{
    WaypointRef w{};
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::string identOf(const uint8_t* p)
{
    const WaypointRef w = pointOf(p);
    std::string s(w.ident, strnlen(w.ident, sizeof w.ident));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Whether the leg ends at a fix (a database point or a runway end) that the aircraft flies to.
bool endsAtFix(const NavLeg& leg)
{
    const WaypointRef w = pointOf(leg.to);
    return !navguiLegTypeEndsWithoutFix(leg.type) && w.type != kPointComputed && w.type != kPointNoFix &&
           (w.key != 0 || w.ident[0] != '\0');
}

bool isHold(int32_t type) { return type == LEG_HA || type == LEG_HF || type == LEG_HM; }

// Legs flown on a course or a heading: to an altitude, a distance, a radial, an intercept or the
// pilot's hand.
bool hasCourse(int32_t type)
{
    switch (type) {
    case LEG_CA: case LEG_CD: case LEG_CI: case LEG_CR: case LEG_FA: case LEG_FC: case LEG_FD:
    case LEG_VA: case LEG_VD: case LEG_VI: case LEG_VM: case LEG_VR: case LEG_FM:
        return true;
    default:
        return false;
    }
}

// Legs the pilot ends (the unit suspends on them by design).
bool endsByHand(const NavLeg& leg) { return leg.exit.kind == TRANSITION_PNAV || leg.exit.kind == TRANSITION_MAN; }

float nmBetween(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2)
{
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, d, b);
    return d;
}

float bearingDegrees(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2)
{
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, d, b);
    return static_cast<float>(b * kDegreesPerRadian);
}

// Degrees between two tracks, 0 to 180.
float trackDifference(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

int32_t altitudeOf(uint32_t word)
{
    const int32_t value = static_cast<int32_t>(word & 0x1FFFFFFFu);
    return (word & (1u << 29)) ? value * 100 : value;
}

// The point `nm` before `to` on the great circle from `from` (degrees).
void pointBefore(const WaypointRef& from, const WaypointRef& to, float nm, double& lat, double& lon)
{
    const float course = bearingDegrees(to.lat, to.lon, from.lat, from.lon);
    double back = 0.0;
    GeoDirect(to.lat * kDegreesPerSemicircle, to.lon * kDegreesPerSemicircle, GeoArcFromNm(nm),
              course * kRadiansPerDegree, back, lat, lon);
}

// ---- vectors to final in flight ----

constexpr int32_t kVectorsAfterSeconds = 20;     // on the approach's legs before the pilot asks for vectors
constexpr int32_t kApproachReachedSeconds = 600;  // at most, from the load to the approach's legs
constexpr float kInterceptNm = 8.0f;              // the intercept: before the final approach fix on its course,
constexpr float kInterceptOffsetNm = 2.0f;        // to its right,
constexpr float kInterceptAngle = 30.0f;          // on a heading that closes the course at this angle
constexpr float kTurnRoomNm = 25.0f;              // a leg's length beyond its great circle: turns, holds, course reversals

bool hasPosition(const uint8_t* p)
{
    const WaypointRef w = pointOf(p);
    return w.lat != 0 || w.lon != 0;
}

// Every leg the unit lists (the plan that the pages show and the guidance flies): a fix a leg ends
// at lies where the database has it, never at 0 deg N 0 deg E, and its length is no more than the
// great circle from the fix before it (its own start where there is none) through its start to
// its end, and some room for turns.
void expectListedLegsSane(const std::string& where)
{
    const NavPlanImage& im = navexePlan();
    for (int32_t i = 0; i < im.header.legCount; ++i) {
        const NavLeg& leg = im.legs[i];
        const std::string what = where + ": leg " + std::to_string(i) + " " + typeName(leg.type) + " " + identOf(leg.to);
        const WaypointRef to = pointOf(leg.to);
        if (endsAtFix(leg)) {
            EXPECT_TRUE(hasPosition(leg.to)) << what << " lies at 0 N 0 E";
            if (to.key != 0) {
                const WaypointRef db = GetWaypoint(to.key);
                EXPECT_LT(nmBetween(db.lat, db.lon, to.lat, to.lon), 0.01f) << what << " is not where the database has it";
            }
        }
        EXPECT_TRUE(std::isfinite(leg.pathLength) && leg.pathLength >= 0.0f) << what << ": length " << leg.pathLength;
        if (!hasPosition(leg.to)) continue;   // the start leg of a direct-to: no fix, no length
        const uint8_t* start = i > 0 && hasPosition(im.legs[i - 1].to) ? im.legs[i - 1].to
                               : hasPosition(leg.from)                  ? leg.from
                                                                        : leg.to;
        const uint8_t* from = hasPosition(leg.from) ? leg.from : start;
        const float greatCircle = nmBetween(pointOf(start).lat, pointOf(start).lon, pointOf(from).lat, pointOf(from).lon) +
                                  nmBetween(pointOf(from).lat, pointOf(from).lon, to.lat, to.lon);
        EXPECT_LE(leg.pathLength, greatCircle + kTurnRoomNm) << what << ": " << leg.pathLength << " nm against "
                                                              << greatCircle << " nm of great circle";
    }
}

// On the approach's legs within the destination's terminal area, where vectors to final are
// offered (`late`: once on the leg to the final approach fix; or after some minutes), and some
// seconds more, the pilot asks for vectors to final: one vectors leg to the final approach fix
// becomes the active leg, the legs listed make sense; then the controller's vectors bring the
// aircraft to the intercept, where the guidance takes it onto the final course.
bool chooseVectorsInFlight(Pilot& pilot, const std::string& where, bool late)
{
    auto activeLeg = [] {
        const NavPlanImage& im = navexePlan();
        const int32_t a = im.header.activeLeg;
        return a >= 0 && a < im.header.legCount ? &im.legs[a] : nullptr;
    };
    auto offered = [&] {
        const NavLeg* a = activeLeg();
        return navexeView().terminalDestination != 0 && a && !PhaseBeforeApproach(a->phase) &&
               (!late || (a->flags2 & kFlags2FinalApproachFix) != 0);
    };
    for (int32_t t = 0; t < kApproachReachedSeconds && !offered(); ++t)
        if (!pilot.wait(1000)) return false;
    if (!pilot.wait(kVectorsAfterSeconds * 1000u) || !pilot.activateVectors()) return false;
    expectListedLegsSane(where + " after VTF");
    const NavPlanImage& im = navexePlan();
    int32_t vectorsLegs = 0;
    for (int32_t i = 0; i < im.header.legCount; ++i) vectorsLegs += im.legs[i].phase == PHASE_VTF ? 1 : 0;
    EXPECT_EQ(vectorsLegs, 1) << where << ": vectors legs after VTF";
    const NavLeg* vectors = activeLeg();
    if (!vectors || vectors->type != LEG_CF || vectors->phase != PHASE_VTF || !endsAtFix(*vectors))
        return false;
    // The intercept: on the final course, to its right, heading to close it.
    const WaypointRef start = pointOf(vectors->from), faf = pointOf(vectors->to);
    const float course = bearingDegrees(start.lat, start.lon, faf.lat, faf.lon);
    double onLat = 0.0, onLon = 0.0, back = 0.0, lat = 0.0, lon = 0.0;
    pointBefore(start, faf, kInterceptNm, onLat, onLon);
    GeoDirect(onLat, onLon, GeoArcFromNm(kInterceptOffsetNm), (course + 90.0f) * kRadiansPerDegree, back, lat, lon);
    const int32_t heading = static_cast<int32_t>(std::lround(course - kInterceptAngle + 360.0f)) % 360;
    if (!pilot.flyTrack(heading) || !pilot.setPosition(lat, lon) || !pilot.setAutoTrack(true)) return false;
    expectListedLegsSane(where + " at the intercept");
    return true;
}

void PrintTo(const FlightCase& c, std::ostream* os) { *os << c.name; }
std::string caseName(const testing::TestParamInfo<FlightCase>& info) { return info.param.name; }

// One flight: the pilot, the unit and what the flight has seen so far.
class ProcedureFlight : public testing::TestWithParam<FlightCase> {
protected:
    void SetUp() override
    {
        unit_.useSampleData();
        unit_.powerOn();
        ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps_), 1);
        log_ = std::getenv("QOR_FLIGHT_LOG") != nullptr;
    }

    const FlightCase& flight() const { return GetParam(); }
    std::string where() const;
    template <typename... Args>
    void note(const char* format, Args... args) const
    {
        if (!log_) return;
        std::printf("%7.1f s: ", now_ / 1000.0);
        std::printf(format, args...);
        std::printf("\n");
    }

    bool placeOnRunway();
    bool placeBeforeActiveFix(float nm);
    bool load();
    void markLegs(const std::vector<std::string>& route);
    void fly();
    void settleAtTheHold();
    void observe();
    void pilotActs();
    void climb(const NavLeg& leg);
    void flyByHand(const NavLeg& leg, const NavInfoData& info);
    void setSpeed(const NavLeg& leg, const NavInfoData& info);
    void pressObs(const NavLeg& leg, int32_t index, int32_t mode);
    bool legEndReached(const NavLeg& leg, int32_t index);
    std::string legText(int32_t index) const;
    std::string markText(size_t j) const;

    PoweredUnit unit_;
    Pilot pilot_{unit_};
    GpsData gps_{};
    bool log_ = false;

    // The legs of the flight as they stood when it began: from the leg active then to the
    // procedure's last. The plan's legs may be renumbered in flight: a leg is known again by its
    // type and fix, and a leg without a fix also by its course.
    struct LegMark {
        int32_t type;
        std::string ident;
        uint16_t course;
        bool fix;                // a fix the aircraft must pass
        Semicircle lat, lon;
        float closest;           // the aircraft's closest approach to it so far
    };
    std::vector<LegMark> marks_;
    size_t at_ = 0;              // the mark of the active leg
    int32_t image_ = -1;         // the active leg's index in the plan as last seen
    uint32_t now_ = 0;           // ms of flight
    uint32_t activeSince_ = 0;
    uint32_t suspendedSince_ = 0;
    int32_t lastMode_ = NAV_MODE_AUTO;
    bool obsPressed_ = false;
    size_t climbedFor_ = SIZE_MAX;   // the mark whose altitude the pilot raised
    int32_t handTrack_ = -1;         // the track flown by hand, -1 while the guidance steers
    std::string broken_;             // the first fault seen
    bool past_ = false;              // the active leg is past the procedure's last
    bool done_ = false;

    // A power cycle in flight (the rows at the end).
    bool powerCycleDue() const;
    bool powerCycle();
    bool cycled_ = false;
    bool recount_ = false;   // the time the active leg may take counted again: the aircraft was moved
};

std::string ProcedureFlight::where() const
{
    const FlightCase& f = flight();
    return std::string(f.procedure) + (f.runway ? std::string(" runway ") + f.runway : "") +
           (f.transition ? std::string(" transition ") + f.transition : "") + " (" + f.origin +
           (f.via ? std::string(" - ") + f.via : "") + " - " + f.destination + ")";
}

std::string ProcedureFlight::legText(int32_t index) const
{
    const NavPlanImage& im = navexePlan();
    if (index < 0 || index >= im.header.legCount) return "leg " + std::to_string(index);
    const NavLeg& l = im.legs[index];
    return "leg " + std::to_string(index) + " " + typeName(l.type) + (endsAtFix(l) ? " " + identOf(l.to) : "");
}

std::string ProcedureFlight::markText(size_t j) const
{
    const LegMark& m = marks_[j];
    return "leg " + std::to_string(j + 1) + " of " + std::to_string(marks_.size()) + " (" + typeName(m.type) +
           (m.ident.empty() ? "" : " " + m.ident) + ")";
}

bool ProcedureFlight::placeOnRunway()
{
    const FlightCase& f = flight();
    Semicircle lat = 0, lon = 0;
    int16_t course = 0;
    if (!GetRunwayLatLon(navdbFindRecord(DBR_AIRPORT, f.origin), f.takeoff ? f.takeoff : f.runway, &lat, &lon, &course))
        return false;
    return pilot_.setPosition(lat * kDegreesPerSemicircle, lon * kDegreesPerSemicircle);
}

bool ProcedureFlight::placeBeforeActiveFix(float nm)
{
    const NavPlanImage& im = navexePlan();
    const int32_t a = im.header.activeLeg;
    if (a < 0 || a >= im.header.legCount) return false;
    double lat = 0.0, lon = 0.0;
    pointBefore(pointOf(im.legs[a].from), pointOf(im.legs[a].to), nm, lat, lon);
    return pilot_.setPosition(lat, lon);
}

// The procedure loaded and the plan executed. An approach is joined to the route before it; after
// a departure or an arrival the pilot leaves the discontinuity that the load puts before the rest
// of the route (the route goes on by the controller's clearance).
bool ProcedureFlight::load()
{
    const FlightCase& f = flight();
    switch (f.kind) {
    case Kind::Departure: return pilot_.loadDeparture(f.runway, f.procedure, f.transition) && pilot_.executeModified(false);
    case Kind::Arrival: return pilot_.loadArrival(f.procedure, f.transition, f.runway) && pilot_.executeModified(false);
    case Kind::Approach: return pilot_.loadApproach(f.approachType, f.procedure, f.transition) && pilot_.executeModified(true);
    }
    return false;
}

// The legs from the active one to the procedure's last: an approach ends the plan, a departure or
// an arrival ends where the legs of the route (`route`, the fixes before the load) go on.
void ProcedureFlight::markLegs(const std::vector<std::string>& route)
{
    const NavPlanImage& im = navexePlan();
    int32_t last = im.header.legCount - 1;
    while (flight().kind != Kind::Approach && last > im.header.activeLeg &&
           std::find(route.begin(), route.end(), identOf(im.legs[last].to)) != route.end())
        --last;
    for (int32_t i = im.header.activeLeg; i >= 0 && i <= last; ++i) {
        const NavLeg& l = im.legs[i];
        const WaypointRef to = pointOf(l.to);
        const bool fix = endsAtFix(l) && !isHold(l.type) && l.type != LEG_PI;
        marks_.push_back({l.type, identOf(l.to), l.course, fix, to.lat, to.lon, 1e9f});
        note("%s", legText(i).c_str());
    }
    image_ = im.header.activeLeg;
}

// A leg is known by its type and fix, and a leg that ends without a fix also by its course (the
// course of a leg to a fix may be built again in flight).
bool sameLeg(const NavLeg& leg, int32_t type, const std::string& ident, uint16_t course)
{
    return leg.type == type && identOf(leg.to) == ident && (endsAtFix(leg) || leg.course == course);
}

// After every step of the aircraft: the active leg, the navigation mode, the closest approaches.
void ProcedureFlight::observe()
{
    GetCommonData(CDTS_GPS, kTestDestination);
    const NavPlanImage& im = navexePlan();
    const int32_t a = im.header.activeLeg;
    const int32_t mode = navexeView().mode;
    if (mode != lastMode_) {
        note("mode %d on %s", mode, legText(a).c_str());
        if (mode != NAV_MODE_AUTO) suspendedSince_ = now_;
        obsPressed_ = false;
        lastMode_ = mode;
    }
    if (a >= 0 && a < im.header.legCount && a != image_ && broken_.empty() && !past_) {
        image_ = a;
        const NavLeg& leg = im.legs[a];
        size_t found = marks_.size();
        for (size_t j = at_; j < marks_.size() && found == marks_.size(); ++j)
            if (sameLeg(leg, marks_[j].type, marks_[j].ident, marks_[j].course)) found = j;
        if (found == marks_.size()) {
            if (at_ + 1 == marks_.size()) past_ = true;
            else broken_ = legText(a) + " became active, not a leg after " + markText(at_);
        } else if (found != at_) {
            note("%s active", legText(a).c_str());
            // Only an initial fix, sequenced the moment it becomes active, may pass unseen.
            for (size_t j = at_ + 1; j < found && broken_.empty(); ++j)
                if (marks_[j].type != LEG_IF) broken_ = markText(j) + " was never active";
            at_ = found;
            activeSince_ = now_;
            obsPressed_ = false;
        }
    }
    // The closest approach to each fix while its leg or one of the next two is active (a fly-by
    // turn sequences the leg before the fix).
    for (size_t j = at_ >= 2 ? at_ - 2 : 0; j <= at_ && j < marks_.size(); ++j) {
        LegMark& m = marks_[j];
        if (m.fix) m.closest = std::min(m.closest, nmBetween(m.lat, m.lon, gps_.latitude, gps_.longitude));
    }
}

// An altitude leg ends at its altitude: the pilot climbs to it, in the time a climb takes.
void ProcedureFlight::climb(const NavLeg& leg)
{
    const int32_t target = altitudeOf(leg.altitude);
    const bool altitudeLeg = leg.exit.kind == TRANSITION_ALT || leg.type == LEG_FA;
    if (!altitudeLeg || climbedFor_ == at_ || target <= gps_.altitudeBFt) return;
    const uint32_t climbMs = static_cast<uint32_t>((target - gps_.altitudeBFt) * 60000.0f / kClimbFeetPerMinute);
    if (now_ - activeSince_ < climbMs) return;
    climbedFor_ = at_;
    note("climb to %d ft", target);
    pilot_.setAltitude((target + 199) / 100 * 100);
}

// Where the unit gives no guidance (legs flown on a course or heading to a condition) the pilot
// flies the leg's course by hand, and gives the aircraft back to the guidance after.
void ProcedureFlight::flyByHand(const NavLeg& leg, const NavInfoData& info)
{
    if (!info.guidanceValid && hasCourse(leg.type)) {
        const int32_t track = (LegTrueCourse(leg) + 5) / 10 % 360;
        if (handTrack_ != track) {
            note("by hand on %d", track);
            handTrack_ = track;
            pilot_.flyTrack(track);
        }
    } else if (info.guidanceValid && handTrack_ >= 0) {
        note("the guidance steers");
        handTrack_ = -1;
        pilot_.setAutoTrack(true);
    }
}

// Faster on the long legs of departures and arrivals, established on them, slowing to the approach
// speed a few miles before the fix.
void ProcedureFlight::setSpeed(const NavLeg& leg, const NavInfoData& info)
{
    if (flight().kind == Kind::Approach) return;
    const bool established = trackDifference(gps_.trueTrack / 10.0f, info.desiredTrackTrue / 10.0f) < 20.0f;
    const bool cruise = endsAtFix(leg) && info.guidanceValid && info.distanceValid && info.distance > kSlowDownNm &&
                        leg.pathLength > kCruiseLegNm && established;
    const int32_t knots = cruise ? kCruiseKnots : kKnots;
    if (static_cast<int32_t>(gps_.groundSpeedKt + 0.5f) == knots) return;
    note("speed %d kt", knots);
    pilot_.setSpeedAltitude(knots, static_cast<int32_t>(gps_.altitudeBFt) / 100 * 100);
}

// OBS where the unit suspends by design: a new plan whose leg is already complete, a leg the pilot
// ends once its end is reached, the missed-approach point once passed (going around).
void ProcedureFlight::pressObs(const NavLeg& leg, int32_t index, int32_t mode)
{
    const uint32_t late = flight().timing == Timing::Late ? kLateObsSeconds * 1000u : 0u;
    const uint32_t suspended = now_ - suspendedSince_;
    bool press = false;
    if (mode == NAV_MODE_SUSPEND_REQUEST) {
        press = suspended >= std::max<uint32_t>(late, 1000u);
    } else if (mode == NAV_MODE_MANUAL_END && endsByHand(leg)) {
        press = suspended >= late && legEndReached(leg, index);
    } else if (mode == NAV_MODE_MAP && navguiView().info.toFrom == 0 && suspended >= late && !obsPressed_) {
        press = true;
        pilot_.setAltitude(std::max(altitudeOf(leg.altitude), kMapFeet) / 100 * 100);
    }
    if (!press || obsPressed_) return;
    obsPressed_ = true;
    note("OBS on %s (mode %d)", legText(index).c_str(), mode);
    pilot_.press("OBS", kStepMs);
}

// What the pilot does, looking at the screen, once every step of the aircraft.
void ProcedureFlight::pilotActs()
{
    if (powerCycleDue()) {
        if (!powerCycle() && broken_.empty()) broken_ = "the power cycle failed: " + pilot_.failure;
        return;
    }
    const NavPlanImage& im = navexePlan();
    const int32_t a = im.header.activeLeg;
    if (a < 0 || a >= im.header.legCount) return;
    const NavLeg& leg = im.legs[a];
    const NavInfoData info = navguiView().info;
    climb(leg);
    flyByHand(leg, info);
    setSpeed(leg, info);
    const int32_t mode = navexeView().mode;
    if (mode != NAV_MODE_AUTO) pressObs(leg, a, mode);
}

// Whether the leg's end condition, that the pilot judges (a DME distance, a radial, a distance
// from the fix, an altitude, the course of the next leg), holds; at the latest after some minutes
// on the leg, as told by the controller.
bool ProcedureFlight::legEndReached(const NavLeg& leg, int32_t index)
{
    const uint32_t onLeg = now_ - activeSince_;
    if (onLeg > kHandLegSeconds * 1000u) return true;
    // The leg's points follow the aircraft: the fixes and navaids are the database's.
    const WaypointRef navaid = GetWaypoint(pointOf(leg.navaid).key);
    const WaypointRef fix = GetWaypoint(pointOf(leg.to).key);
    // The magnetic variation the leg's course is given in.
    const float variation = (leg.course & kCourseTrueFlag) ? 0.0f : ((leg.course & kCourseTenthsMask) - LegTrueCourse(leg)) / 10.0f;
    switch (leg.type) {
    case LEG_CD:
    case LEG_FD:
    case LEG_VD:
        return navaid.key != 0 && nmBetween(navaid.lat, navaid.lon, gps_.latitude, gps_.longitude) >= leg.dmeDistance / 10.0f;
    case LEG_CR:
    case LEG_VR:
        return navaid.key != 0 &&
               trackDifference(bearingDegrees(navaid.lat, navaid.lon, gps_.latitude, gps_.longitude) + variation,
                               leg.radial / 10.0f) < 2.0f;
    case LEG_FC:
        return fix.key != 0 && nmBetween(fix.lat, fix.lon, gps_.latitude, gps_.longitude) >= leg.legDistance / 100.0f;
    case LEG_FA:
        return gps_.altitudeBFt >= altitudeOf(leg.altitude);
    case LEG_CI:
    case LEG_VI: {
        // Within half a mile of the next leg's course line.
        const NavPlanImage& im = navexePlan();
        if (index + 1 >= im.header.legCount) break;
        const NavLeg& next = im.legs[index + 1];
        const WaypointRef to = GetWaypoint(pointOf(next.to).key);
        if (to.key == 0) break;
        const float off = bearingDegrees(to.lat, to.lon, gps_.latitude, gps_.longitude) - LegTrueCourse(next) / 10.0f;
        const float away = nmBetween(to.lat, to.lon, gps_.latitude, gps_.longitude);
        return std::fabs(away * std::sin(off * static_cast<float>(kRadiansPerDegree))) < 0.5f;
    }
    default:
        break;
    }
    return onLeg > kObsAfterSeconds * 1000u;
}

void ProcedureFlight::fly()
{
    GetCommonData(CDTS_GPS, kTestDestination);
    pilot_.observer = [this](uint32_t ms) {
        now_ += ms;
        observe();
    };
    uint32_t lastProgress = 0;
    size_t lastAt = SIZE_MAX;
    uint32_t allowance = 0;
    while (!done_ && broken_.empty()) {
        if (at_ != lastAt || std::exchange(recount_, false)) {
            // As long as the fix is away at the approach speed (and a hold's entry and circuit),
            // and some minutes more.
            lastAt = at_;
            lastProgress = now_;
            const LegMark& m = marks_[at_];
            const float away = m.fix ? nmBetween(m.lat, m.lon, gps_.latitude, gps_.longitude) : 0.0f;
            allowance = kStuckSeconds * 1000u + static_cast<uint32_t>(away * 3600000.0f / kKnots) +
                        (isHold(m.type) ? kHoldCircuitSeconds * 2000u : 0u);
        }
        if (!pilot_.wait(kStepMs)) {
            broken_ = "the unit stopped answering";
            break;
        }
        // The flight ends at the procedure's hold or its last leg without a fix, or once the
        // aircraft is past its last fix.
        const LegMark& m = marks_[at_];
        const bool last = at_ + 1 == marks_.size();
        done_ = past_ || (last && (isHold(m.type) || !m.fix || navguiView().info.toFrom == 0));
        if (done_ || now_ - lastProgress > allowance) break;
        pilotActs();
    }
    if (done_) settleAtTheHold();
}

// A hold may become active before its fix (its entry turns early): on until the aircraft has
// passed the fix of the leg before.
void ProcedureFlight::settleAtTheHold()
{
    if (at_ < 1 || !isHold(marks_[at_].type) || !marks_[at_ - 1].fix) return;
    const LegMark& m = marks_[at_ - 1];
    float previous = nmBetween(m.lat, m.lon, gps_.latitude, gps_.longitude);
    for (uint32_t t = 0, away = 0; t < kSettleSeconds * 1000u && away < 5; t += kStepMs) {
        if (!pilot_.wait(kStepMs)) break;
        const float d = nmBetween(m.lat, m.lon, gps_.latitude, gps_.longitude);
        away = d > previous ? away + 1 : 0;
        previous = d;
    }
}

TEST_P(ProcedureFlight, FliesToItsEnd)
{
    const FlightCase& f = flight();
    ASSERT_TRUE(pilot_.startUp());
    if (f.kind == Kind::Departure) {
        ASSERT_TRUE(pilot_.setSpeedAltitude(kKnots, f.startFeet)) << pilot_.failure;
    }
    std::vector<const char*> via;
    if (f.via) via.push_back(f.via);
    ASSERT_TRUE(pilot_.makePlan(f.origin, via, f.destination)) << where() << ": " << pilot_.failure;
    const bool vectors = f.transition != nullptr && std::strcmp(f.transition, "Vectors") == 0;
    if (!f.fromOrigin && f.kind == Kind::Departure) {
        ASSERT_TRUE(placeOnRunway()) << where() << ": " << pilot_.failure;
    } else if (!f.fromOrigin && !vectors) {
        // Before the route's waypoint, on the leg to it; further out when loading late.
        const float lead = kLeadNm + (f.timing == Timing::Late ? kLateLoadSeconds * kKnots / 3600.0f : 0.0f);
        ASSERT_TRUE(placeBeforeActiveFix(lead)) << where() << ": " << pilot_.failure;
    }
    if (f.kind != Kind::Departure) {
        ASSERT_TRUE(pilot_.setSpeedAltitude(kKnots, f.startFeet)) << pilot_.failure;
    }
    if (f.timing == Timing::Late) pilot_.wait(kLateLoadSeconds * 1000u);
    std::vector<std::string> route;
    for (int32_t i = 0; i < navexePlan().header.legCount; ++i) route.push_back(identOf(navexePlan().legs[i].to));
    ASSERT_TRUE(load()) << where() << ": " << pilot_.failure;
    if (f.vectorsInFlight) {
        ASSERT_TRUE(chooseVectorsInFlight(pilot_, where(), f.timing == Timing::Late)) << where() << ": " << pilot_.failure;
    } else if (vectors) {
        // Vectors onto the final course outside the final approach fix.
        ASSERT_TRUE(pilot_.activateVectors()) << where() << ": " << pilot_.failure;
        ASSERT_TRUE(placeBeforeActiveFix(kLeadNm)) << where() << ": " << pilot_.failure;
    }
    if (f.directTo) {
        ASSERT_TRUE(pilot_.directTo(f.directTo)) << where() << ": " << pilot_.failure;
        const NavPlanImage& im = navexePlan();
        const int32_t a = im.header.activeLeg;
        ASSERT_TRUE(a >= 0 && a < im.header.legCount && im.legs[a].type == LEG_DF && identOf(im.legs[a].to) == f.directTo)
            << where() << ": " << legText(a) << " active after the direct-to " << f.directTo;
    }
    ASSERT_GE(navexePlan().header.activeLeg, 0) << where() << ": no active leg";
    markLegs(route);
    fly();

    ASSERT_TRUE(broken_.empty()) << where() << ": " << broken_ << " after " << now_ / 1000 << " s";
    const LegMark& stop = marks_[at_];
    if (!done_) {
        char distance[64] = "";
        if (stop.fix)
            std::snprintf(distance, sizeof distance, ", %.2f nm from %s", nmBetween(stop.lat, stop.lon, gps_.latitude, gps_.longitude),
                          stop.ident.c_str());
        FAIL() << where() << ": stopped at " << markText(at_) << distance << " after " << now_ / 1000 << " s";
    }
    for (size_t j = 0; j < marks_.size(); ++j) {
        if (marks_[j].fix) {
            EXPECT_LE(marks_[j].closest, kFixToleranceNm)
                << where() << ": " << markText(j) << " passed " << marks_[j].closest << " nm from its fix";
        }
    }
    std::string passed;
    for (const LegMark& m : marks_) {
        if (!m.fix) continue;
        char text[48];
        std::snprintf(text, sizeof text, " %s %.2f", m.ident.c_str(), m.closest);
        passed += text;
    }
    note("flown to %s in %u s; nm from each fix:%s", markText(at_).c_str(), now_ / 1000, passed.c_str());
    if (f.vectorsInFlight) expectListedLegsSane(where() + " at its end");
}

INSTANTIATE_TEST_SUITE_P(Sample, ProcedureFlight, testing::ValuesIn(kFlights), caseName);

INSTANTIATE_TEST_SUITE_P(VectorsInFlight, ProcedureFlight, testing::ValuesIn(kVectorsInFlight), caseName);

// The table covers the sample database: every runway and every transition of each departure and
// arrival, and every transition of each approach (vectors to final among them), is flown.
class ProcedureFlightTable : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_FALSE(navdbSampleImage().empty()) << "the generator takes the sample data";
        navdbInstall(navdbSampleImage());
    }
    void TearDown() override
    {
        navdbInstall({});
        ExecTest::TearDown();
    }
};

bool flown(Kind kind, const std::string& procedure, const char* runway, const char* transition)
{
    for (const FlightCase& f : kFlights) {
        if (f.kind != kind || procedure != f.procedure) continue;
        if (runway && (!f.runway || std::strcmp(runway, f.runway) != 0)) continue;
        if (transition && (!f.transition || std::strcmp(transition, f.transition) != 0)) continue;
        return true;
    }
    return false;
}

TEST_F(ProcedureFlightTable, FliesEveryProcedureOfTheSampleDatabase)
{
    std::string missing;
    auto expect = [&](bool covered, const std::string& what) {
        if (!covered) missing += "\n  " + what;
    };
    for (const auto& [type, airport] : navdbRunRecords()) {
        if (type != DBR_AIRPORT) continue;
        uint8_t at = 0, trans = 0;
        const uint8_t runways = ProcGetSIDRwy(airport, 0, nullptr, nullptr);
        for (uint8_t r = 0; r < runways; ++r) {
            ProcGetSIDRwy(airport, 0, nullptr, nullptr);
            const uint8_t departures = ProcGetSIDs(r, nullptr, &at, &trans, 0);
            for (uint8_t d = 0; d < departures; ++d) {
                ProcGetSIDs(r, nullptr, &at, &trans, 0);
                const ProcListEntry p = *ProcListProcedure(PROC_DEPARTURE, d);
                const std::string runway = ProcListRunway(PROC_DEPARTURE, r)->runway;
                expect(flown(Kind::Departure, p.identifier, runway.c_str(), nullptr), std::string(p.identifier) + " " + runway);
                const uint8_t n = ProcGetSIDTrans(r, d, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < n; ++t) {
                    const std::string name = ProcListTransition(PROC_DEPARTURE, t)->transitionName;
                    expect(flown(Kind::Departure, p.identifier, nullptr, name.c_str()), std::string(p.identifier) + "." + name);
                }
            }
        }
        const uint8_t arrivals = ProcGetSTARs(airport, 0, nullptr, nullptr);
        for (uint8_t a = 0; a < arrivals; ++a) {
            ProcGetSTARs(airport, 0, nullptr, nullptr);
            const ProcListEntry p = *ProcListProcedure(PROC_ARRIVAL, a);
            const uint8_t n = ProcGetSTARtrans(a, 0, nullptr, nullptr);
            for (uint8_t t = 0; t < n; ++t) {
                const std::string name = ProcListTransition(PROC_ARRIVAL, t)->transitionName;
                expect(flown(Kind::Arrival, p.identifier, nullptr, name.c_str()), name + "." + p.identifier);
            }
            const uint8_t rws = ProcGetSTARRwy(a, 0, nullptr, nullptr);
            for (uint8_t r = 0; r < rws && rws > 1; ++r) {
                const std::string runway = ProcListRunway(PROC_ARRIVAL, r)->runway;
                expect(flown(Kind::Arrival, p.identifier, runway.c_str(), nullptr), std::string(p.identifier) + " " + runway);
            }
        }
        for (uint8_t option = 0; option < kProcApproachTypes; ++option) {
            const uint8_t approaches = ProcGetApprs(airport, option, 0, nullptr, nullptr);
            for (uint8_t a = 0; a < approaches; ++a) {
                ProcGetApprs(airport, option, 0, nullptr, nullptr);
                const uint8_t n = ProcGetApprTrans(a, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < n; ++t) {
                    // The names as the selection page shows them.
                    const ProcData d = ProcGetProcData(PROC_APPROACH, a, 0, t, option);
                    expect(flown(Kind::Approach, d.approachName, nullptr, d.transition),
                           std::string(d.approachName) + " " + d.transition);
                }
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "not flown:" << missing;
}

// ---- power cycles in flight ----

constexpr int32_t kPowerCycleAfterSeconds = 30;   // on the leg before the unit is powered off
constexpr int32_t kRestoredPlanSeconds = 10;      // at most, from the start-up's end to the restored plan flown

// A procedure flight in which the unit is powered off and on while the leg `leg` (to the fix `to`,
// or the first such leg) is flown, after the pilot went direct to `directTo` (or nowhere).
constexpr FlightCase powerCycled(FlightCase c, int32_t leg, const char* directTo = nullptr, const char* to = nullptr)
{
    c.powerCycleOn = leg;
    c.directTo = directTo;
    c.powerCycleTo = to;
    return c;
}

bool ProcedureFlight::powerCycleDue() const
{
    const FlightCase& f = flight();
    return !cycled_ && f.powerCycleOn >= 0 && broken_.empty() && marks_[at_].type == f.powerCycleOn &&
           (f.powerCycleTo == nullptr || marks_[at_].ident == f.powerCycleTo) &&
           now_ - activeSince_ >= kPowerCycleAfterSeconds * 1000u;
}

// The unit powered off and on in flight comes back with the plan and the active leg it stored,
// and the simulator puts the aircraft at the plan's start. A leg direct to a fix (the pilot's
// direct-to, or a procedure's) is flown on from there: the unit lays it from where the aircraft is
// at the power-on, and an aircraft put back afterwards would be off that path, past its fix maybe,
// where the leg ends at once. For any other leg the pilot puts the aircraft back where it was
// ("PPOS"), on its track; either way with its speed and altitude again.
bool ProcedureFlight::powerCycle()
{
    cycled_ = true;
    const LegMark flown = marks_[at_];
    const double lat = gps_.latitude * kDegreesPerSemicircle, lon = gps_.longitude * kDegreesPerSemicircle;
    const bool byHand = handTrack_ >= 0;
    const int32_t track = byHand ? handTrack_ : (gps_.trueTrack + 5) / 10 % 360;
    const int32_t knots = static_cast<int32_t>(gps_.groundSpeedKt + 2.5f) / 5 * 5;
    const int32_t feet = static_cast<int32_t>(gps_.altitudeBFt + 50.0f) / 100 * 100;
    note("power off on %s", markText(at_).c_str());
    std::function<void(uint32_t)> observer = std::move(pilot_.observer);
    pilot_.observer = nullptr;
    unit_.powerOff();
    unit_.powerOn();
    if (SubscribeCommonData(CDTS_GPS, kTestDestination, &gps_) != 1 || !pilot_.startUp()) return false;
    for (int32_t t = 0; t < kRestoredPlanSeconds * 5 && navexePlan().header.activeLeg < 0; ++t)
        if (!pilot_.wait(kStepMs)) return false;
    const NavPlanImage& im = navexePlan();
    const int32_t a = im.header.activeLeg;
    if (a < 0 || a >= im.header.legCount || !sameLeg(im.legs[a], flown.type, flown.ident, flown.course)) {
        broken_ = "after the power cycle " + legText(a) + " is active, not " + markText(at_);
        return true;
    }
    note("power on, %s active", legText(a).c_str());
    image_ = a;
    obsPressed_ = false;
    pilot_.observer = std::move(observer);
    recount_ = true;
    handTrack_ = -1;
    if (flown.type != LEG_DF) {
        if (!pilot_.setPosition(lat, lon) || !pilot_.flyTrack(track)) return false;
        if (byHand) handTrack_ = track;
        else if (!pilot_.setAutoTrack(true)) return false;
    }
    return pilot_.setSpeedAltitude(knots, feet);
}

// Each kind of leg with a power cycle while it is flown, then flown to the procedure's end: a
// departure's leg direct to a fix after its climb, a direct-to off the plan's origin, one to a fix
// inside the approach, an RF leg, a DME arc, a hold
// in lieu of a procedure turn, a procedure turn, the vectors leg to the final approach fix and the
// leg to the missed approach point (where the unit suspends: it comes back suspended, and OBS past
// the runway goes on to the missed approach and its hold).
const FlightCase kPowerCycleFlights[] = {
    powerCycled(departure("DirectToSEA_SEA6_16L_OLM", "KSEA", "KOLM", "SEA6", "RW16L", "OLM", 400), LEG_DF),
    powerCycled(approach("DirectToOLM_RNAV34R_OLM_fromKSHN", "KSHN", "OLM", "KSEA", "GPS", "RNAV(GPS) 34RY", "OLM",
                         Timing::Prompt, true),
                LEG_DF, "OLM"),
    powerCycled(approach("DirectToJEDAE_RNAV34R_OLM_fromKSHN", "KSHN", "OLM", "KSEA", "GPS", "RNAV(GPS) 34RY", "OLM",
                         Timing::Prompt, true),
                LEG_DF, "JEDAE"),
    powerCycled(approach("RF_RNAV34R_SUMMA_fromKTIW", "KTIW", "SUMMA", "KSEA", "GPS", "RNAV(GPS) 34RY", "SUMMA",
                         Timing::Prompt, true),
                LEG_RF),
    powerCycled(approach("DmeArc_VOR34C_SUMMA_fromKTIW", "KTIW", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", "SUMMA",
                         Timing::Prompt, true),
                LEG_AF),
    powerCycled(approach("Hold_NDB16R_SEA", "KTCM", "SEA", "KSEA", "NDB", "NDB(GPS) 16R", "SEA"), LEG_HF),
    powerCycled(approach("ProcedureTurn_NDB16R_ALDER_fromKBFI", "KBFI", "ALDER", "KSEA", "NDB", "NDB(GPS) 16R", "ALDER",
                         Timing::Prompt, true),
                LEG_PI),
    // The vectors leg: the first course to a fix flown.
    powerCycled(approach("Vectors_ILS16L", "KPAE", nullptr, "KSEA", "ILS", "ILS(GPS) 16L", "Vectors"), LEG_CF),
    powerCycled(approach("MissedApproachPoint_ILS10R_AUGGI", "KHIO", "AUGGI", "KPDX", "ILS", "ILS(GPS) 10R", "AUGGI"),
                LEG_CF, nullptr, "RW10R"),
};

INSTANTIATE_TEST_SUITE_P(PowerCycle, ProcedureFlight, testing::ValuesIn(kPowerCycleFlights), caseName);

}  // namespace
