// Every procedure of the sample database flown as a pilot flies it: the whole unit on the virtual
// clock, the plan made and the procedure loaded by keys, the simulated aircraft put where the
// pilot picks the procedure up ("PPOS"), its altitude raised with "SPD" so that altitude legs
// end, OBS pressed where the unit suspends by design (legs that end by the pilot's hand, the
// missed-approach point). Each flight checks that the active leg advances through every leg in
// order, that the aircraft passes within 1.0 nm of every fix a leg ends at, in order, and that
// the hold becomes the active leg where the procedure ends in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cdts.h"
#include "fp.h"
#include "geo.h"
#include "gps.h"
#include "info.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "pathdef.h"
#include "turngeom.h"
#include "pilot.h"
#include "power_fixture.h"
#include "proc.h"
#include "navdb_image.h"
#include "db_format.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination of shared data no process uses
constexpr uint32_t kStepMs = 200;          // the simulated aircraft's step
constexpr float kFixToleranceNm = 1.0f;
constexpr float kLeadNm = 3.0f;            // where an arrival or approach is picked up
// The approach speed: the speed the unit plans its turns for, that of the jets at these airports.
constexpr int32_t kKnots = 150;
// On the long straight legs of departures and arrivals the pilot flies faster, slowing down a
// few miles before the fix.
constexpr int32_t kCruiseKnots = 250;
constexpr float kCruiseLegNm = 8.0f;
constexpr float kSlowDownNm = 3.0f;
constexpr int32_t kClimbFeetPerMinute = 2000;
constexpr int32_t kLateObsSeconds = 20;
constexpr int32_t kLateLoadSeconds = 40;
constexpr int32_t kHandLegSeconds = 120;   // a leg ended by hand: OBS at the latest after this
constexpr int32_t kObsAfterSeconds = 30;   // a leg ended by hand at no condition the pilot sees
// No leg flown for this long beyond the time its fix is away: the flight has stopped.
constexpr int32_t kStuckSeconds = 300;
constexpr int32_t kSettleSeconds = 120;    // at most, after the hold became active
constexpr int32_t kHoldCircuitSeconds = 240;   // a hold in lieu of a procedure turn: entry and circuit

enum class Kind : uint8_t { Departure, Arrival, Approach };
// When the pilot acts: at once (the procedure loaded and executed as soon as the aircraft is
// placed, OBS pressed as soon as a leg's end is reached) or late (loaded after some tens of
// seconds of flight, OBS pressed some seconds after).
enum class Timing : uint8_t { Prompt, Late };

struct FlightCase {
    const char* name;
    Kind kind;
    const char* origin;
    const char* via;            // the route's waypoint before the destination, or nullptr
    const char* destination;
    const char* approachType;   // the approach page's type key
    const char* procedure;      // as the selection page lists it
    const char* runway;         // departure runway, arrival runway transition, or nullptr
    const char* transition;     // nullptr: the list's first
    Timing timing;
    int32_t startFeet;          // the simulated altitude the flight starts at
    bool fromOrigin;            // flown from the plan's origin, not picked up before the first fix
    const char* takeoff;        // a departure for every runway: the runway taken off from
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

// Legs flown on a course or a heading (to an altitude, a distance, a radial, an intercept or the
// pilot's hand).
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

// The legs after which the pilot's hand ends the leg (the unit suspends at them by design).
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

int32_t altitudeOf(uint32_t word)
{
    const int32_t value = static_cast<int32_t>(word & 0x1FFFFFFFu);
    return (word & (1u << 29)) ? value * 100 : value;
}

// The point `nm` before `to` on the great circle from `from`.
void pointBefore(const WaypointRef& from, const WaypointRef& to, float nm, double& lat, double& lon)
{
    const float course = bearingDegrees(to.lat, to.lon, from.lat, from.lon);
    const double toLat = to.lat * 180.0 / 2147483648.0, toLon = to.lon * 180.0 / 2147483648.0;
    double back = 0.0;
    GeoDirect(toLat, toLon, GeoArcFromNm(nm), course * kRadiansPerDegree, back, lat, lon);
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
    std::string where() const
    {
        const FlightCase& f = flight();
        std::string s = std::string(f.procedure) + (f.runway ? std::string(" runway ") + f.runway : "") +
                        (f.transition ? std::string(" transition ") + f.transition : "") + " (" + f.origin +
                        (f.via ? std::string(" - ") + f.via : "") + " - " + f.destination + ")";
        return s;
    }

    bool load();
    bool placeBeforeActiveFix(float nm);
    void fly();
    void observe();
    void pilotActs();
    bool legEndReached(const NavLeg& leg, int32_t index);
    std::string legText(int32_t index) const;
    std::string markText(size_t j) const;
    int32_t last_ = -1;   // the procedure's last leg when the flight begins

    PoweredUnit unit_;
    Pilot pilot_{unit_};
    GpsData gps_{};
    bool log_ = false;

    // The legs of the flight as they stood when it began: from the leg active then to the
    // procedure's last. The plan's legs may be renumbered in flight; a leg is known again by its
    // type, fix and course.
    struct LegMark {
        int32_t type;
        std::string ident;
        uint16_t course;
        bool fix;
        Semicircle lat, lon;
        float closest;
    };
    std::vector<LegMark> marks_;
    size_t at_ = 0;              // the mark of the active leg
    int32_t image_ = -1;         // the active leg's index in the plan as last seen
    uint32_t activeSince_ = 0;   // ms of flight when the active leg became active
    uint32_t now_ = 0;           // ms of flight
    uint32_t suspendedSince_ = 0;
    uint32_t lastLog_ = 0;
    int32_t lastMode_ = NAV_MODE_AUTO;
    bool obsPressed_ = false;
    size_t climbedFor_ = SIZE_MAX;   // the mark whose altitude the pilot raised
    int32_t handTrack_ = -1;         // the track flown by hand, -1 while the guidance steers
    std::string broken_;         // the first fault seen
    bool past_ = false;          // the active leg is past the procedure's last
    bool done_ = false;
};

std::string ProcedureFlight::legText(int32_t index) const
{
    const NavPlanImage& im = navexePlan();
    if (index < 0 || index >= im.header.legCount) return "leg " + std::to_string(index);
    const NavLeg& l = im.legs[index];
    return "leg " + std::to_string(index) + " " + typeName(l.type) + (endsAtFix(l) ? " " + identOf(l.to) : "");
}

// The pilot's part: what a pilot does looking at the screen, once every step of the aircraft.
void ProcedureFlight::pilotActs()
{
    const NavPlanImage& im = navexePlan();
    const int32_t a = im.header.activeLeg;
    if (a < 0 || a >= im.header.legCount) return;
    const NavLeg& leg = im.legs[a];
    const int32_t mode = navexeView().mode;
    // Altitude legs end at an altitude: climb to it.
    const int32_t target = altitudeOf(leg.altitude);
    const bool altitudeLeg = leg.exit.kind == TRANSITION_ALT || leg.type == LEG_FA;
    if (altitudeLeg && climbedFor_ != at_ && target > gps_.altitudeBFt) {
        const uint32_t climbMs = static_cast<uint32_t>((target - gps_.altitudeBFt) * 60000.0f / kClimbFeetPerMinute);
        if (now_ - activeSince_ >= climbMs) {
            climbedFor_ = at_;
            if (log_) std::printf("%6.1f s: climb to %d ft on %s\n", now_ / 1000.0, target + 100, legText(a).c_str());
            pilot_.setAltitude((target + 199) / 100 * 100);
        }
    }
    const NavInfoData& info = navguiView().info;
    // Where the unit gives no guidance (legs flown on a course or heading to a condition) the
    // pilot flies the leg's course by hand, and gives the aircraft back to the guidance after.
    if (!info.guidanceValid && hasCourse(leg.type)) {
        const int32_t track = (LegTrueCourse(leg) + 5) / 10 % 360;
        if (handTrack_ != track) {
            if (log_) std::printf("%6.1f s: by hand on %d on %s\n", now_ / 1000.0, track, legText(a).c_str());
            handTrack_ = track;
            pilot_.flyTrack(track);
        }
    } else if (info.guidanceValid && handTrack_ >= 0) {
        if (log_) std::printf("%6.1f s: guidance on %s\n", now_ / 1000.0, legText(a).c_str());
        handTrack_ = -1;
        pilot_.setAutoTrack(true);
    }
    // Cruise on the long legs of departures and arrivals.
    if (flight().kind != Kind::Approach) {
        const float off = std::fabs(std::fmod(gps_.trueTrack / 10.0f - info.desiredTrackTrue / 10.0f + 540.0f, 360.0f) - 180.0f);
        const bool cruise = endsAtFix(leg) && info.guidanceValid && info.distanceValid && info.distance > kSlowDownNm &&
                            leg.pathLength > kCruiseLegNm && off < 20.0f;
        const int32_t knots = cruise ? kCruiseKnots : kKnots;
        if (static_cast<int32_t>(gps_.groundSpeedKt + 0.5f) != knots) {
            if (log_) std::printf("%6.1f s: speed %d kt on %s\n", now_ / 1000.0, knots, legText(a).c_str());
            pilot_.setSpeedAltitude(knots, static_cast<int32_t>(gps_.altitudeBFt) / 100 * 100);
        }
    }
    if (mode == NAV_MODE_AUTO) return;
    const uint32_t late = flight().timing == Timing::Late ? kLateObsSeconds * 1000u : 0u;
    bool press = false;
    if (mode == NAV_MODE_SUSPEND_REQUEST) {
        press = now_ - suspendedSince_ >= std::max<uint32_t>(late, 1000u);
    } else if (mode == NAV_MODE_MANUAL_END && endsByHand(leg)) {
        press = legEndReached(leg, a) && now_ - suspendedSince_ >= late;
    } else if (mode == NAV_MODE_MAP) {
        // Over the missed-approach point (the CDI shows FROM): going around.
        press = navguiView().info.toFrom == 0 && now_ - suspendedSince_ >= late;
        if (press) {
            const int32_t mapFeet = std::max(altitudeOf(leg.altitude), 500);
            pilot_.setAltitude(mapFeet / 100 * 100);
        }
    }
    if (press && !obsPressed_) {
        obsPressed_ = true;
        if (log_) std::printf("%6.1f s: OBS on %s (mode %d)\n", now_ / 1000.0, legText(a).c_str(), mode);
        pilot_.press("OBS", kStepMs);
    }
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
    case LEG_VR: {
        if (navaid.key == 0) break;
        const float radial = bearingDegrees(navaid.lat, navaid.lon, gps_.latitude, gps_.longitude) + variation;
        const float off = std::fmod(radial - leg.radial / 10.0f + 720.0f + 180.0f, 360.0f) - 180.0f;
        return std::fabs(off) < 2.0f;
    }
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
        const float course = LegTrueCourse(next) / 10.0f;
        const float bearing = bearingDegrees(to.lat, to.lon, gps_.latitude, gps_.longitude);
        const float distance = nmBetween(to.lat, to.lon, gps_.latitude, gps_.longitude);
        return std::fabs(distance * std::sin((bearing - course) * static_cast<float>(kRadiansPerDegree))) < 0.5f;
    }
    default:
        break;
    }
    return onLeg > kObsAfterSeconds * 1000u;
}


// A leg is known by its type and fix, and a leg that ends without a fix also by its course (the
// course of a leg to a fix may be rebuilt in flight).
bool sameLeg(const NavLeg& leg, int32_t type, const std::string& ident, uint16_t course)
{
    return leg.type == type && identOf(leg.to) == ident && (endsAtFix(leg) || leg.course == course);
}

void ProcedureFlight::observe()
{
    GetCommonData(CDTS_GPS, kTestDestination);
    const NavPlanImage& im = navexePlan();
    const int32_t a = im.header.activeLeg;
    const int32_t mode = navexeView().mode;
    if (mode != lastMode_) {
        if (log_) std::printf("%6.1f s: mode %d on %s\n", now_ / 1000.0, mode, legText(a).c_str());
        if (mode != NAV_MODE_AUTO) suspendedSince_ = now_;
        obsPressed_ = false;
        lastMode_ = mode;
    }
    if (log_ && now_ - lastLog_ >= 10000u) {
        lastLog_ = now_;
        const NavInfoData& info = navguiView().info;
        std::printf("%6.1f s: %s %.2f nm to go, xtk %.2f, dtk %.0f, trk %.0f, alt %.0f, mode %d, valid %d, at %.4f %.4f\n", now_ / 1000.0, legText(a).c_str(),
                    info.distance, info.crossTrack, info.desiredTrackTrue / 10.0, gps_.trueTrack / 10.0, gps_.altitudeBFt, mode, info.guidanceValid, gps_.latitude * 180.0 / 2147483648.0, gps_.longitude * 180.0 / 2147483648.0);
    }
    if (a >= 0 && a < im.header.legCount && a != image_ && broken_.empty() && !past_) {
        image_ = a;
        const NavLeg& leg = im.legs[a];
        size_t found = marks_.size();
        for (size_t j = at_; j < marks_.size() && found == marks_.size(); ++j)
            if (sameLeg(leg, marks_[j].type, marks_[j].ident, marks_[j].course)) found = j;
        if (found == marks_.size()) {
            if (at_ + 1 == marks_.size()) {
                past_ = true;
            } else {
                broken_ = legText(a) + " became active, not a leg after " + markText(at_);
            }
        } else if (found != at_) {
            if (log_) std::printf("%6.1f s: %s active\n", now_ / 1000.0, legText(a).c_str());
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

std::string ProcedureFlight::markText(size_t j) const
{
    const LegMark& m = marks_[j];
    return "leg " + std::to_string(j + 1) + " of " + std::to_string(marks_.size()) + " (" + typeName(m.type) +
           (m.ident.empty() ? "" : " " + m.ident) + ")";
}

void ProcedureFlight::fly()
{
    const NavPlanImage& im = navexePlan();
    for (int32_t i = im.header.activeLeg; i >= 0 && i <= last_; ++i) {
        const NavLeg& l = im.legs[i];
        const WaypointRef to = pointOf(l.to);
        const bool fix = endsAtFix(l) && !isHold(l.type) && l.type != LEG_PI;
        marks_.push_back({l.type, identOf(l.to), l.course, fix, to.lat, to.lon, 1e9f});
    }
    image_ = im.header.activeLeg;
    GetCommonData(CDTS_GPS, kTestDestination);
    pilot_.observer = [this](uint32_t ms) {
        now_ += ms;
        observe();
    };
    uint32_t lastProgress = 0;
    size_t lastAt = SIZE_MAX;
    uint32_t allowance = 0;
    while (!done_ && broken_.empty()) {
        if (at_ != lastAt) {
            // As long as the fix is away at the approach speed, and some minutes more.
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
        const LegMark& m = marks_[at_];
        const bool last = at_ + 1 == marks_.size();
        // The flight ends at the procedure's hold or its last leg without a fix, or once the
        // aircraft is past its last fix.
        if (past_ || (last && (isHold(m.type) || !m.fix)) || (last && navguiView().info.toFrom == 0)) done_ = true;
        if (done_ || now_ - lastProgress > allowance) break;
        pilotActs();
    }
    // A hold may become active before its fix (its entry begins at a turn): on until the aircraft
    // has passed the fix of the leg before.
    if (done_ && at_ >= 1 && isHold(marks_[at_].type) && marks_[at_ - 1].fix) {
        const LegMark& m = marks_[at_ - 1];
        float previous = nmBetween(m.lat, m.lon, gps_.latitude, gps_.longitude);
        for (uint32_t t = 0, away = 0; t < kSettleSeconds * 1000u && away < 5; t += kStepMs) {
            if (!pilot_.wait(kStepMs)) break;
            const float d = nmBetween(m.lat, m.lon, gps_.latitude, gps_.longitude);
            away = d > previous ? away + 1 : 0;
            previous = d;
        }
    }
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

void dumpPlan()
{
    const NavPlanImage& im = navexePlan();
    std::printf("legs %d active %d rev %d fafLeg %d mapLeg %d end %d\n", im.header.legCount, im.header.activeLeg,
                im.header.revision, im.header.finalApproachLeg, im.header.missedApproachLeg, im.header.approachEndLeg);
    for (int i = 0; i < im.header.legCount; ++i) {
        const NavLeg& l = im.legs[i];
        std::printf("%2d %-3s %-6s from %-6s phase %d exit %d entry %d alt %d course %u dme %d radial %u len %d\n", i,
                    typeName(l.type), identOf(l.to).c_str(), identOf(l.from).c_str(), l.phase, l.exit.kind, l.entry.kind,
                    altitudeOf(l.altitude), l.course, l.dmeDistance, l.radial, l.legDistance);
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
        Semicircle lat = 0, lon = 0;
        int16_t course = 0;
        ASSERT_TRUE(GetRunwayLatLon(navdbFindRecord(DBR_AIRPORT, f.origin), f.takeoff ? f.takeoff : f.runway, &lat, &lon, &course))
            << where();
        ASSERT_TRUE(pilot_.setPosition(lat * 180.0 / 2147483648.0, lon * 180.0 / 2147483648.0)) << where() << ": " << pilot_.failure;
    } else if (!f.fromOrigin && !vectors) {
        // Before the route's waypoint, on the leg to it.
        const float lead = kLeadNm + (f.timing == Timing::Late ? kLateLoadSeconds * kKnots / 3600.0f : 0.0f);
        ASSERT_TRUE(placeBeforeActiveFix(lead)) << where() << ": " << pilot_.failure;
    }
    if (f.kind != Kind::Departure) {
        ASSERT_TRUE(pilot_.setSpeedAltitude(kKnots, f.startFeet)) << pilot_.failure;
    }
    if (f.timing == Timing::Late) pilot_.wait(kLateLoadSeconds * 1000u);
    // The legs of the route before the procedure: the procedure's are the others.
    std::vector<std::string> route;
    for (int32_t i = 0; i < navexePlan().header.legCount; ++i) route.push_back(identOf(navexePlan().legs[i].to));
    ASSERT_TRUE(load()) << where() << ": " << pilot_.failure;
    if (vectors) {
        // Vectors onto the final course outside the final approach fix.
        ASSERT_TRUE(pilot_.activateVectors()) << where() << ": " << pilot_.failure;
        ASSERT_TRUE(placeBeforeActiveFix(kLeadNm)) << where() << ": " << pilot_.failure;
    }
    if (log_) dumpPlan();

    const NavPlanImage& im = navexePlan();
    ASSERT_GE(im.header.activeLeg, 0) << where() << ": no active leg";
    // An approach ends the plan; a departure or an arrival ends where the route goes on.
    last_ = im.header.legCount - 1;
    while (f.kind != Kind::Approach && last_ > im.header.activeLeg &&
           std::find(route.begin(), route.end(), identOf(im.legs[last_].to)) != route.end())
        --last_;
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
    for (size_t j = 0; j < marks_.size(); ++j)
        if (marks_[j].fix) {
            EXPECT_LE(marks_[j].closest, kFixToleranceNm) << where() << ": " << markText(j) << " passed " << marks_[j].closest
                                                          << " nm from its fix";
        }
    if (log_) std::printf("flown to %s in %u s\n", markText(at_).c_str(), now_ / 1000);
}

const FlightCase kFlights[] = {
    // The flights of the faults, each at two timings.
    {"PORTL5_10R_BTG_at5000ft_Prompt", Kind::Departure, "KPDX", nullptr, "KSEA", nullptr, "PORTL5", "RW10R", "BTG", Timing::Prompt, 5000, true, nullptr},
    {"PORTL5_10R_BTG_at5000ft_Late", Kind::Departure, "KPDX", nullptr, "KSEA", nullptr, "PORTL5", "RW10R", "BTG", Timing::Late, 5000, true, nullptr},
    {"SUMMA2_16C_TOLTA_Prompt", Kind::Departure, "KSEA", nullptr, "KPDX", nullptr, "SUMMA2", "RW16C", "TOLTA", Timing::Prompt, 400, false, nullptr},
    {"SUMMA2_16C_TOLTA_Late", Kind::Departure, "KSEA", nullptr, "KPDX", nullptr, "SUMMA2", "RW16C", "TOLTA", Timing::Late, 400, false, nullptr},
    {"SUMMA2_16L_TOLTA_Prompt", Kind::Departure, "KSEA", nullptr, "KPDX", nullptr, "SUMMA2", "RW16L", "TOLTA", Timing::Prompt, 400, false, nullptr},
    {"SUMMA2_16L_TOLTA_Late", Kind::Departure, "KSEA", nullptr, "KPDX", nullptr, "SUMMA2", "RW16L", "TOLTA", Timing::Late, 400, false, nullptr},
    {"RNAV34R_SUMMA_fromKTIW_Prompt", Kind::Approach, "KTIW", "SUMMA", "KSEA", "GPS", "RNAV(GPS) 34RY", nullptr, "SUMMA", Timing::Prompt, 5000, true, nullptr},
    {"RNAV34R_SUMMA_fromKTIW_Late", Kind::Approach, "KTIW", "SUMMA", "KSEA", "GPS", "RNAV(GPS) 34RY", nullptr, "SUMMA", Timing::Late, 5000, true, nullptr},
    {"VOR34C_SUMMA_fromKTIW_Prompt", Kind::Approach, "KTIW", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", nullptr, "SUMMA", Timing::Prompt, 4000, true, nullptr},
    {"VOR34C_SUMMA_fromKTIW_Late", Kind::Approach, "KTIW", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", nullptr, "SUMMA", Timing::Late, 4000, true, nullptr},
    {"VOR34C_SUMMA_fromKTCM_Late", Kind::Approach, "KTCM", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", nullptr, "SUMMA", Timing::Late, 4000, true, nullptr},
    {"VOR34C_SUMMA_fromKPWT_Prompt", Kind::Approach, "KPWT", "SUMMA", "KSEA", "VOR", "VOR DME(GPS) 34", nullptr, "SUMMA", Timing::Prompt, 4000, true, nullptr},
    {"NDB16R_ALDER_fromKBFI_Prompt", Kind::Approach, "KBFI", "ALDER", "KSEA", "NDB", "NDB(GPS) 16R", nullptr, "ALDER", Timing::Prompt, 4000, true, nullptr},
    {"NDB16R_ALDER_fromKBFI_Late", Kind::Approach, "KBFI", "ALDER", "KSEA", "NDB", "NDB(GPS) 16R", nullptr, "ALDER", Timing::Late, 4000, true, nullptr},
    // Departures: every runway and every transition of each, from the runway.
    {"SEA6_16L_OLM", Kind::Departure, "KSEA", nullptr, "KOLM", nullptr, "SEA6", "RW16L", "OLM", Timing::Prompt, 400, false, nullptr},
    {"SEA6_16C_ELN", Kind::Departure, "KSEA", nullptr, "KELN", nullptr, "SEA6", "RW16C", "ELN", Timing::Prompt, 400, false, nullptr},
    {"SEA6_34R_OLM", Kind::Departure, "KSEA", nullptr, "KOLM", nullptr, "SEA6", "RW34R", "OLM", Timing::Prompt, 400, false, nullptr},
    {"SUMMA2_34R_MONTE", Kind::Departure, "KSEA", nullptr, "KOLM", nullptr, "SUMMA2", "RW34R", "MONTE", Timing::Prompt, 400, false, nullptr},
    {"BANGR3", Kind::Departure, "KSEA", nullptr, "KPDX", nullptr, "BANGR3", "ALL", nullptr, Timing::Prompt, 400, false, "RW16C"},
    {"PAINE2_16R_BLI", Kind::Departure, "KPAE", nullptr, "1RL", nullptr, "PAINE2", "RW16R", "BLI", Timing::Prompt, 600, false, nullptr},
    {"PAINE2_34L_BLI", Kind::Departure, "KPAE", nullptr, "1RL", nullptr, "PAINE2", "RW34L", "BLI", Timing::Prompt, 600, false, nullptr},
    {"PORTL5_28L_UBG", Kind::Departure, "KPDX", nullptr, "KSEA", nullptr, "PORTL5", "RW28L", "UBG", Timing::Prompt, 100, false, nullptr},
    // Arrivals: every transition and runway transition of each, a few miles before the first fix.
    {"HAWKZ7_BLI_16L", Kind::Arrival, "KBLI", "BLI", "KSEA", nullptr, "HAWKZ7", "RW16L", "BLI", Timing::Prompt, 6000, false, nullptr},
    {"HAWKZ7_ELN_34R", Kind::Arrival, "KELN", "ELN", "KSEA", nullptr, "HAWKZ7", "RW34R", "ELN", Timing::Prompt, 6000, false, nullptr},
    {"HAWKZ7_BLI_16C", Kind::Arrival, "KBLI", "BLI", "KSEA", nullptr, "HAWKZ7", "RW16C", "BLI", Timing::Prompt, 6000, false, nullptr},
    {"OLM5", Kind::Arrival, "KSHN", "OLM", "KSEA", nullptr, "OLM5", nullptr, "OLM", Timing::Prompt, 6000, false, nullptr},
    {"HHOOD4_YKM", Kind::Arrival, "KYKM", "YKM", "KPDX", nullptr, "HHOOD4", nullptr, "YKM", Timing::Prompt, 6000, false, nullptr},
    // Approaches: every transition of each (vectors to final among them), a few miles before the
    // first fix, through the missed approach.
    {"ILS16L_SEA", Kind::Approach, "KTCM", "SEA", "KSEA", "ILS", "ILS(GPS) 16L", nullptr, "SEA", Timing::Prompt, 4000, false, nullptr},
    {"ILS16L_HETHR", Kind::Approach, "KPAE", "HETHR", "KSEA", "ILS", "ILS(GPS) 16L", nullptr, "HETHR", Timing::Prompt, 4000, false, nullptr},
    {"ILS16L_ALDER", Kind::Approach, "KPAE", "ALDER", "KSEA", "ILS", "ILS(GPS) 16L", nullptr, "ALDER", Timing::Prompt, 4000, false, nullptr},
    {"ILS16L_Vectors", Kind::Approach, "KPAE", nullptr, "KSEA", "ILS", "ILS(GPS) 16L", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"NDB16R_SEA", Kind::Approach, "KTCM", "SEA", "KSEA", "NDB", "NDB(GPS) 16R", nullptr, "SEA", Timing::Prompt, 4000, false, nullptr},
    {"NDB16R_Vectors", Kind::Approach, "KPAE", nullptr, "KSEA", "NDB", "NDB(GPS) 16R", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"RNAV34R_OLM", Kind::Approach, "KSHN", "OLM", "KSEA", "GPS", "RNAV(GPS) 34RY", nullptr, "OLM", Timing::Prompt, 4000, false, nullptr},
    {"RNAV34R_Vectors", Kind::Approach, "KTCM", nullptr, "KSEA", "GPS", "RNAV(GPS) 34RY", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"VOR34C_Vectors", Kind::Approach, "KTCM", nullptr, "KSEA", "VOR", "VOR DME(GPS) 34", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"LOC16C_PAE", Kind::Approach, "KAWO", "PAE", "KSEA", "LOC", "LOC 16C T", nullptr, "PAE", Timing::Prompt, 4000, false, nullptr},
    {"LOC16C_Vectors", Kind::Approach, "KPAE", nullptr, "KSEA", "LOC", "LOC 16C T", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"VORA_HETHR", Kind::Approach, "KPAE", "HETHR", "KSEA", "VOR", "VOR DME-A", nullptr, "HETHR", Timing::Prompt, 4000, false, nullptr},
    {"VORA_Vectors", Kind::Approach, "KPAE", nullptr, "KSEA", "VOR", "VOR DME-A", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KBFI_ILS14R_GARRE", Kind::Approach, "KPAE", "GARRE", "KBFI", "ILS", "ILS(GPS) 14R", nullptr, "GARRE", Timing::Prompt, 4000, false, nullptr},
    {"KBFI_ILS14R_Vectors", Kind::Approach, "KPAE", nullptr, "KBFI", "ILS", "ILS(GPS) 14R", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KBFI_RNAV32L_GLEBE", Kind::Approach, "KS50", "GLEBE", "KBFI", "GPS", "RNAV(GPS) 32L", nullptr, "GLEBE", Timing::Prompt, 4000, false, nullptr},
    {"KBFI_RNAV32L_Vectors", Kind::Approach, "KRNT", nullptr, "KBFI", "GPS", "RNAV(GPS) 32L", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KPAE_ILS16R_HAROB", Kind::Approach, "KAWO", "HAROB", "KPAE", "ILS", "ILS(GPS) 16R", nullptr, "HAROB", Timing::Prompt, 4000, false, nullptr},
    {"KPAE_ILS16R_Vectors", Kind::Approach, "KAWO", nullptr, "KPAE", "ILS", "ILS(GPS) 16R", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KPAE_RNAV34L_ALDER", Kind::Approach, "KBFI", "ALDER", "KPAE", "GPS", "RNAV(GPS) 34L", nullptr, "ALDER", Timing::Prompt, 4000, false, nullptr},
    {"KPAE_RNAV34L_Vectors", Kind::Approach, "KBFI", nullptr, "KPAE", "GPS", "RNAV(GPS) 34L", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KOLM_ILS17_TUNBE", Kind::Approach, "KSHN", "TUNBE", "KOLM", "ILS", "ILS(GPS) 17", nullptr, "TUNBE", Timing::Prompt, 4000, false, nullptr},
    {"KOLM_ILS17_Vectors", Kind::Approach, "KSHN", nullptr, "KOLM", "ILS", "ILS(GPS) 17", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KOLM_NDB17_OL", Kind::Approach, "KSHN", "OL", "KOLM", "NDB", "NDB 17", nullptr, "OL", Timing::Prompt, 4000, false, nullptr},
    {"KOLM_NDB17_Vectors", Kind::Approach, "KSHN", nullptr, "KOLM", "NDB", "NDB 17", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KOLM_RNAV35_TOLTA", Kind::Approach, "KTDO", "TOLTA", "KOLM", "GPS", "RNAV(GPS) 35", nullptr, "TOLTA", Timing::Prompt, 4000, false, nullptr},
    {"KOLM_RNAV35_Vectors", Kind::Approach, "KCLS", nullptr, "KOLM", "GPS", "RNAV(GPS) 35", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KPDX_ILS10R_AUGGI", Kind::Approach, "KHIO", "AUGGI", "KPDX", "ILS", "ILS(GPS) 10R", nullptr, "AUGGI", Timing::Prompt, 4000, false, nullptr},
    {"KPDX_ILS10R_Vectors", Kind::Approach, "KHIO", nullptr, "KPDX", "ILS", "ILS(GPS) 10R", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
    {"KPDX_RNAV21_JUNCO", Kind::Approach, "KCZK", "JUNCO", "KPDX", "GPS", "RNAV(GPS) 21", nullptr, "JUNCO", Timing::Prompt, 4000, false, nullptr},
    {"KPDX_RNAV21_Vectors", Kind::Approach, "KVUO", nullptr, "KPDX", "GPS", "RNAV(GPS) 21", nullptr, "Vectors", Timing::Prompt, 4000, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Sample, ProcedureFlight, testing::ValuesIn(kFlights), caseName);

}  // namespace

