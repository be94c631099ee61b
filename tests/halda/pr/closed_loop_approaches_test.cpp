// Every approach and transition of the sample database flown in the closed loop as a pilot flies
// it, from its arrival (where one ends at the transition's first fix, else from the route into
// that fix) and from a direct-to into its first fix from the side, on to the missed approach's
// hold: the position process, the guidance and the navigation executive run in order every 200 ms
// step on the manual clock, and the simulated aircraft follows the roll command. For each leg the
// flight checks the largest cross-track after the leg's first minute, the words told at each turn
// against the turn the aircraft flies (their direction when it turns more than 5 degrees, and
// told before the turn is flown), no turn back past the new course after a turn, and where the leg
// is sequenced. QOR_FLIGHT_LOG=1 prints the flight second by second and a line for each leg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "closed_loop.h"
#include "fp.h"
#include "fp_plan.h"
#include "fp_proc.h"
#include "geo.h"
#include "key_codes.h"
#include "msg.h"
#include "navgui_cmd.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "p_positi.h"
#include "pathpoint.h"
#include "proc.h"
#include "proc_page.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "turngeom.h"

namespace {

constexpr int32_t kStepsPerSecond = 5;
constexpr float kKnots = 150.0f;              // the speed the unit plans its turns for
constexpr float kFeet = 4000.0f;               // above every altitude a leg ends at
constexpr float kLeadNm = 6.0f;                // picked up this far before the first fix of the route
constexpr float kDirectToNm = 8.0f;            // the direct-to: this far from the fix, from the side
constexpr int32_t kMaxMinutes = 75;
constexpr int32_t kHoldSeconds = 60;           // flown on the last leg (the hold) before the flight ends
constexpr int32_t kObsAfterSeconds = 5;        // the pilot presses OBS where the unit suspends
// After its first minute the aircraft keeps within this of a leg's path (nm).
constexpr double kFirstMinuteSeconds = 60.0;
constexpr double kCrossTrackNm = 0.3;
// A turn: the track turning at least 1 degree a second (an arc of 10 nm at 150 kt turns 0.24);
// pauses of up to 2 s within one turn.
constexpr double kTurnRateDeg = 1.0 / kStepsPerSecond;
constexpr int32_t kTurnGapSteps = 2 * kStepsPerSecond;
// The turn at a leg's end begins within this of the leg's end (seconds).
constexpr int32_t kJunctionSeconds = 30;
// A turn of more than this is told with its direction.
constexpr double kToldTurnDeg = 5.0;
// After a turn the track goes no further back than this (an S-turn, an overshoot flown off).
constexpr double kTurnBackDeg = 15.0;
// A turn is told this long before it is flown (the countdown), where the leg lasts that long.
constexpr double kToldAheadSeconds = 5.0;
// A leg is sequenced within its turn's anticipation of its fix, and this more.
constexpr double kSequenceSlackNm = 0.3;

struct Arrival {
    const char* procedure;
    const char* transition;
    const char* runway;
};

struct Row {
    const char* name;
    const char* origin;
    const char* destination;
    const char* approach;     // as the procedure page lists it
    const char* transition;   // its first fix
    Arrival arrival;          // ending at the transition's first fix (procedure nullptr: none)
};

constexpr Arrival kNoArrival{nullptr, nullptr, nullptr};

const Row kRows[] = {
    {"KSEA_ILS16L_SEA", "KTCM", "KSEA", "ILS(GPS) 16L", "SEA", kNoArrival},
    {"KSEA_ILS16L_HETHR", "KPAE", "KSEA", "ILS(GPS) 16L", "HETHR", kNoArrival},
    {"KSEA_ILS16L_ALDER", "KBLI", "KSEA", "ILS(GPS) 16L", "ALDER", kNoArrival},
    {"KSEA_NDB16R_SEA", "KTCM", "KSEA", "NDB(GPS) 16R", "SEA", kNoArrival},
    {"KSEA_NDB16R_ALDER", "KELN", "KSEA", "NDB(GPS) 16R", "ALDER", kNoArrival},
    {"KSEA_RNAV34RY_OLM", "KSHN", "KSEA", "RNAV(GPS) 34RY", "OLM", kNoArrival},
    {"KSEA_RNAV34RY_SUMMA", "KSHN", "KSEA", "RNAV(GPS) 34RY", "SUMMA", {"OLM5", "OLM", "ALL"}},
    {"KSEA_VORDME34C_SUMMA", "KSHN", "KSEA", "VOR DME(GPS) 34C", "SUMMA", {"OLM5", "OLM", "ALL"}},
    {"KSEA_LOC16C_PAE", "KAWO", "KSEA", "LOC 16C T", "PAE", kNoArrival},
    {"KSEA_VORDMEA_HETHR", "KPAE", "KSEA", "VOR DME-A", "HETHR", kNoArrival},
    {"KBFI_ILS14R_GARRE", "KPAE", "KBFI", "ILS(GPS) 14R", "GARRE", kNoArrival},
    {"KBFI_RNAV32L_GLEBE", "KS50", "KBFI", "RNAV(GPS) 32L", "GLEBE", kNoArrival},
    {"KPAE_ILS16R_HAROB", "KAWO", "KPAE", "ILS(GPS) 16R", "HAROB", kNoArrival},
    {"KPAE_RNAV34L_ALDER", "KBFI", "KPAE", "RNAV(GPS) 34L", "ALDER", kNoArrival},
    {"KOLM_ILS17_TUNBE", "KSHN", "KOLM", "ILS(GPS) 17", "TUNBE", kNoArrival},
    {"KOLM_NDB17_OL", "KSHN", "KOLM", "NDB 17", "OL", kNoArrival},
    {"KOLM_RNAV35_TOLTA", "KTDO", "KOLM", "RNAV(GPS) 35", "TOLTA", kNoArrival},
    {"KPDX_ILS10R_AUGGI", "KYKM", "KPDX", "ILS(GPS) 10R", "AUGGI", {"HHOOD4", "YKM", "ALL"}},
    {"KPDX_RNAV21_JUNCO", "KCZK", "KPDX", "RNAV(GPS) 21", "JUNCO", kNoArrival},
};

enum class Start { Arrival, DirectTo };

struct Case {
    Row row;
    Start start;
    const char* directTo = nullptr;   // the fix flown direct to (nullptr: the transition's first)
};

std::vector<Case> allCases()
{
    std::vector<Case> out;
    for (const Row& r : kRows) {
        out.push_back({r, Start::Arrival});
        out.push_back({r, Start::DirectTo});
    }
    // Direct to the fix where the RNAV 34R's radius-to-fix arc starts: the turn there onto the arc.
    for (const Row& r : kRows)
        if (std::strcmp(r.name, "KSEA_RNAV34RY_SUMMA") == 0) out.push_back({r, Start::DirectTo, "SIKIE"});
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.row.name << (c.start == Start::DirectTo ? " direct-to" : ""); }

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    return std::string(c.row.name) +
           (c.start == Start::DirectTo ? "_DirectTo" + std::string(c.directTo ? c.directTo : "")
                                       : c.row.arrival.procedure ? "_FromArrival" : "_FromRoute");
}

double wrapDegrees(double d) { return std::remainder(d, 360.0); }

std::string identOf(const uint8_t* point)
{
    const char* id = reinterpret_cast<const char*>(point + kWptIdent);
    std::string s(id, strnlen(id, 5));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isHold(int32_t type) { return type == LEG_HA || type == LEG_HF || type == LEG_HM; }

// Legs flown on a path the cross-track is measured from.
bool hasPath(int32_t type)
{
    switch (type) {
    case LEG_AF: case LEG_CF: case LEG_DF: case LEG_RF: case LEG_TF:
        return true;
    default:
        return false;
    }
}

// Legs whose end is a fix of the database that the aircraft flies to.
bool endsAtFix(const NavLeg& leg)
{
    const int16_t type = PointType(leg.to);
    return hasPath(leg.type) && type != kPointComputed && type != kPointNoFix;
}

// One step of the flight.
struct Step {
    int32_t active;
    int32_t state;
    int32_t mode;
    float track;
    float roll;
    float crossTrack;
    bool valid;
    double latitude, longitude;
    double arcRate;   // degrees a step the track turns along the active arc (positive right)
    double desiredTrack;   // degrees true, or -1 without one
};

struct Word {
    int32_t step;
    int32_t active;
    std::string text;
};

// A turn the aircraft flew: from step `first` to step `last`, `degrees` positive right.
struct Turn {
    int32_t first, last;
    double degrees;
};

// What a flight recorded: its steps, the words told, and per leg (known by its place from the plan's
// end) when it became active, when and how far from its fix it was sequenced, its exit's kind and
// anticipation.
struct Flight {
    int32_t legCount = 0, startLeg = -1;
    std::vector<Step> steps;
    std::vector<Word> words;
    std::vector<int32_t> becameActive, sequencedAt, exitKind;
    std::vector<double> sequencedNm, anticipationNm;
};

// The turns the aircraft flew over the flight's steps.
std::vector<Turn> turnsFlown(const std::vector<Step>& steps)
{
    std::vector<Turn> turns;
    int32_t first = -1, lastTurning = -1, sign = 0;
    double sum = 0.0;
    for (size_t k = 1; k < steps.size(); ++k) {
        // On an arc the track turns with the arc: what it turns besides is a turn.
        const double rate = wrapDegrees(steps[k].track - steps[k - 1].track) - steps[k].arcRate;
        const int32_t sg = rate > kTurnRateDeg ? 1 : rate < -kTurnRateDeg ? -1 : 0;
        if (first >= 0 && (sg == -sign || (sg == 0 && static_cast<int32_t>(k) - lastTurning > kTurnGapSteps))) {
            turns.push_back({first, lastTurning, sum});
            first = -1;
        }
        if (sg != 0 && first < 0) {
            first = static_cast<int32_t>(k);
            sign = sg;
            sum = 0.0;
        }
        if (first >= 0) {
            sum += rate;
            if (sg != 0) lastTurning = static_cast<int32_t>(k);
        }
    }
    if (first >= 0) turns.push_back({first, lastTurning, sum});
    return turns;
}

class ApproachTable : public ClosedLoopTest, public testing::WithParamInterface<Case> {
protected:
    bool log_ = std::getenv("QOR_FLIGHT_LOG") != nullptr;

    // The plan: origin, the arrival (or the transition's first fix), the approach; made active.
    void makePlan(const Row& r)
    {
        std::vector<WaypointRef> points{waypoint(r.origin)};
        if (!r.arrival.procedure) points.push_back(approachFix(r.transition));
        points.push_back(waypoint(r.destination));
        ASSERT_NO_FATAL_FAILURE(fpModWaypoints(points));
        if (r.arrival.procedure) {
            ProcData selection{};
            selection.kind = PROC_ARRIVAL;
            selection.airportKey = waypoint(r.destination).key;
            std::strncpy(selection.identifier, r.arrival.procedure, sizeof selection.identifier - 1);
            std::strncpy(selection.runway, r.arrival.runway, sizeof selection.runway - 1);
            std::strncpy(selection.transition, r.arrival.transition, sizeof selection.transition - 1);
            ProcData found{};
            ASSERT_EQ(FindSelectProc(selection, &found), 1) << r.arrival.procedure;
            ASSERT_EQ(LoadArrivalProc(nullptr, found), 1) << r.arrival.procedure;
            ASSERT_NE(InsertArrival(FLIGHT_MOD), kNone) << r.arrival.procedure;
        }
        ASSERT_NO_FATAL_FAILURE(insertApproach(r.destination, r.approach, r.transition));
    }

    // The leg of the approach's transition that starts at its first fix.
    int32_t firstFixLeg(const char* ident)
    {
        const NavPlanImage& p = navexePlan();
        for (int32_t i = p.header.legCount - 1; i >= 0; --i)
            if (p.legs[i].type == LEG_IF && identOf(p.legs[i].to) == ident) return i;
        for (int32_t i = 1; i < p.header.legCount; ++i)
            if (identOf(p.legs[i].to) == ident) return i;
        return -1;
    }
    // The aircraft put where the flight begins: direct to the approach's first fix (or the case's)
    // from the side of its first leg, or on the route 6 nm before the active leg's fix.
    void start(const Case& c)
    {
        const NavPlanImage& p = navexePlan();
        ASSERT_GE(p.header.activeLeg, 0);
        if (c.start == Start::DirectTo) {
            // From the side of the approach's first leg, heading for its fix; then direct to it.
            const char* to = c.directTo ? c.directTo : c.row.transition;
            const int32_t first = firstFixLeg(to);
            ASSERT_GT(first, 0) << to;
            const double course = LegStartCourse(p.legs[first + 1]) / 10.0;   // an arc's tangent at its start
            const WaypointRef f = approachFix(to);
            Semicircle lat = 0, lon = 0;
            PathDestination(f.lat, f.lon, kDirectToNm, (course + 90.0) * M_PI / 180.0, lat, lon);
            placeAircraft(lat * kDegreesPerSemicircle, lon * kDegreesPerSemicircle, static_cast<float>(course + 270.0),
                          kKnots);
            ASSERT_EQ(DirectToWaypoint(f), SLOT_DIRECT);
            settle();
            fly(kStepsPerSecond);   // the plan with the direct-to reaches the executive
            const int32_t a = p.header.activeLeg;
            ASSERT_GE(a, 0);
            ASSERT_EQ(p.legs[a].type, LEG_DF);
            ASSERT_EQ(identOf(p.legs[a].to), to);
        } else {
            const NavLeg& leg = p.legs[p.header.activeLeg];
            const double course = PointBearing(leg.from, leg.to) / 10.0;
            Semicircle lat = 0, lon = 0;
            PathDestination(PointLat(leg.to), PointLon(leg.to), kLeadNm, (course + 180.0) * M_PI / 180.0, lat, lon);
            placeAircraft(lat * kDegreesPerSemicircle, lon * kDegreesPerSemicircle, static_cast<float>(course), kKnots);
        }
    }
    // The flight from where `start` put the aircraft to the missed approach's last leg (its hold
    // where it has one), step by step.
    void flyToTheEnd(Flight& f);
    // The checks of leg `i`; `dropped` legs before a direct-to were gone by the flight's end.
    void checkLeg(const Flight& f, const std::vector<Turn>& turns, int32_t i, int32_t dropped);
};

void ApproachTable::flyToTheEnd(Flight& f)
{
    const NavPlanImage& p = navexePlan();
    const int32_t legCount = f.legCount = p.header.legCount;
    // The legs are known by their place from the plan's end: the executive drops those before a
    // direct-to once it is flown, and every index moves down by as many.
    const auto key = [&](int32_t leg) { return leg < 0 ? -1 : legCount - (p.header.legCount - leg); };
    if (log_) {
        for (int32_t i = 0; i < legCount; ++i) {
            const NavLeg& l = p.legs[i];
            std::printf("dist %6d ", l.legDistance);
            std::printf("leg %2d %-3s %-5s course %5d entry %d/%d crs %4d exit %d/%d crs %4d ant %.2f angle %d dir %d\n", i,
                        navguiLegTypeName(l.type), identOf(l.to).c_str(), l.course, l.entry.kind, l.entry.pieceCount,
                        l.entry.pieces[0].endCourse, l.exit.kind, l.exit.pieceCount, l.exit.pieces[0].endCourse,
                        l.exit.pieces[0].anticipation / 100.0, l.exit.pieces[0].turnAngle, PieceDirection(l.exit.pieces[0]));
        }
    }

    std::vector<Step>& steps = f.steps;
    std::vector<Word>& words = f.words;
    std::vector<int32_t>& becameActive = f.becameActive, &sequencedAt = f.sequencedAt, &exitKind = f.exitKind;
    std::vector<double>& sequencedNm = f.sequencedNm, &anticipationNm = f.anticipationNm;
    becameActive.assign(legCount, -1);
    sequencedAt.assign(legCount, -1);
    exitKind.assign(legCount, 0);
    sequencedNm.assign(legCount, -1.0);
    anticipationNm.assign(legCount, 0.0);
    const int32_t startLeg = f.startLeg = key(p.header.activeLeg);
    int32_t waiting = 0, holdSteps = 0, last = startLeg, byHand = -1;
    becameActive[startLeg] = 0;
    for (int32_t s = 0; s < kMaxMinutes * 60 * kStepsPerSecond && holdSteps < kHoldSeconds * kStepsPerSecond; ++s) {
        fly(1, [&](const NavInfoData& n) {
            const int32_t a = key(p.header.activeLeg);
            const NavguiView v = navguiView();
            const PositiView pos = positiView();
            double arcRate = 0.0;
            const NavLeg& l = p.legs[p.header.activeLeg >= 0 ? p.header.activeLeg : 0];
            if (a >= 0 && (l.type == LEG_AF || l.type == LEG_RF) && v.sequence.state == SEQ_STATE_MAIN) {
                const double radius = l.type == LEG_AF ? l.dmeDistance / 10.0 : closedLoopNm(PointLat(l.arcCentre) * kDegreesPerSemicircle,
                                                                                               PointLon(l.arcCentre) * kDegreesPerSemicircle, l.to);
                const double degrees = pos.speed / 3600.0 / radius * 180.0 / M_PI / kStepsPerSecond;
                arcRate = (l.flags & 3u) == kTurnRight ? degrees : -degrees;
            }
            steps.push_back({a, v.sequence.state, navexeView().mode, pos.track, n.rollCommand, n.crossTrack,
                             n.guidanceValid != 0 && n.crossTrackValid != 0, pos.latitude, pos.longitude, arcRate,
                             n.desiredTrackValid ? n.desiredTrackTrue / 10.0 : -1.0});
            for (const Sent& m : drain(TASK_MSG)) {
                if (m.signal != SIG_POST_MESSAGE || m.payload.size() < 45) continue;
                if (m.payload[0] != MSG_LEG_TEXT || m.payload[2] != MSG_ACTION_RAISE) continue;
                const char* text = reinterpret_cast<const char*>(m.payload.data() + 3);
                words.push_back({s, a, std::string(text, strnlen(text, 42))});
            }
            if (a >= 0 && a < legCount) {
                exitKind[a] = l.exit.kind;
                anticipationNm[a] = l.exit.pieces[0].anticipation / 100.0;
            }
        });
        const int32_t a = key(p.header.activeLeg);
        if (a != last && a >= 0 && a < legCount) {
            // An initial fix after a leg the pilot ends is passed at once.
            while (a > last + 1 && p.legs[p.header.activeLeg - (a - last - 1)].type == LEG_IF) {
                sequencedAt[last] = becameActive[last + 1] = s;
                ++last;
            }
            ASSERT_EQ(a, last + 1) << "legs in order";
            sequencedAt[last] = s;
            const NavLeg& done = p.legs[p.header.activeLeg - 1];
            if (endsAtFix(done)) {
                const PositiView pos = positiView();
                sequencedNm[last] = closedLoopNm(pos.latitude, pos.longitude, done.to);
            }
            becameActive[a] = s;
            last = a;
        }
        if (a == legCount - 1) ++holdSteps;
        // Where the unit gives no guidance (a heading, a course to a condition) the pilot flies the
        // leg's course.
        const int32_t ai = p.header.activeLeg;
        if (ai >= 0 && ai != byHand && navguiView().info.guidanceValid == 0 && !hasPath(p.legs[ai].type) &&
            !isHold(p.legs[ai].type)) {
            byHand = ai;
            const PositiView pos = positiView();
            placeAircraft(pos.latitude, pos.longitude, LegTrueCourse(p.legs[ai]) / 10.0f, kKnots);
        }
        const int32_t mode = navexeView().mode;
        waiting = (mode == NAV_MODE_MAP || mode == NAV_MODE_MANUAL_END || mode == NAV_MODE_SUSPEND_REQUEST) ? waiting + 1 : 0;
        if (waiting == kObsAfterSeconds * kStepsPerSecond) {
            send(TASK_NAVEXE, SIG_KEY, {KEY_OBS});
            settle();
            waiting = 0;
        }
        if (log_ && s % kStepsPerSecond == 0) {
            const Step& t = steps.back();
            const int32_t ai = p.header.activeLeg;
            std::printf("%6.1f leg %2d %-3s %-5s st %d md %d trk %5.1f roll %5.1f xtk %6.3f\n", s / 5.0, a,
                        ai >= 0 ? navguiLegTypeName(p.legs[ai].type) : "", ai >= 0 ? identOf(p.legs[ai].to).c_str() : "",
                        t.state, t.mode, t.track, t.roll, t.crossTrack);
        }
    }
    ASSERT_GT(holdSteps, 0) << "the flight reached the missed approach's last leg (its hold where it has one)";
}

void ApproachTable::checkLeg(const Flight& f, const std::vector<Turn>& turns, int32_t i, int32_t dropped)
{
    const NavPlanImage& p = navexePlan();
    const int32_t legCount = f.legCount;
    const std::vector<Step>& steps = f.steps;
    const std::vector<Word>& words = f.words;
    const std::vector<int32_t>& becameActive = f.becameActive, &sequencedAt = f.sequencedAt, &exitKind = f.exitKind;
    const std::vector<double>& sequencedNm = f.sequencedNm, &anticipationNm = f.anticipationNm;
    const NavLeg& leg = p.legs[i - dropped];
    const int32_t end = sequencedAt[i] >= 0 ? sequencedAt[i] : static_cast<int32_t>(steps.size());
    const std::string what = "leg " + std::to_string(i) + " " + navguiLegTypeName(leg.type) + " " + identOf(leg.to);
    // Cross-track after the leg's first minute.
    double worst = 0.0;
    if (hasPath(leg.type)) {
        // A leg entered by a steep turn (flown from the fix, a minute of its own for a reversal)
        // is measured from where that turn ends.
        int32_t from = becameActive[i];
        if (leg.entry.kind == TRANSITION_STEEP)
            while (from < end && steps[from].state == SEQ_STATE_BEGIN) ++from;
        for (int32_t k = from + static_cast<int32_t>(kFirstMinuteSeconds * kStepsPerSecond); k < end; ++k)
            if (steps[k].valid && steps[k].active == i) worst = std::max(worst, std::fabs(static_cast<double>(steps[k].crossTrack)));
        EXPECT_LE(worst, kCrossTrackNm) << what << ": nm off its path after its first minute";
    }
    if (sequencedAt[i] < 0 || isHold(leg.type) || i + 1 >= legCount) {
        if (log_) std::printf("%s: xtk %.2f\n", what.c_str(), worst);
        return;
    }
    // Where the leg was sequenced (a hold's entry may begin before its fix).
    const NavLeg& next = p.legs[i + 1 - dropped];
    if (sequencedNm[i] >= 0.0 && !isHold(next.type)) {
        EXPECT_LE(sequencedNm[i], anticipationNm[i] + kSequenceSlackNm) << what << ": nm from its fix when sequenced";
    }
    // The turn at its end: the largest turn begun within kJunctionSeconds of the leg's end (an
    // entry's intercept of the next leg among them), and what followed it on the next leg.
    // Turns between legs the guidance flies (not those the pilot flies on a heading or a course).
    if (!hasPath(leg.type) || !hasPath(next.type) || exitKind[i] == TRANSITION_PTURN) return;
    const int32_t nextEnd = sequencedAt[i + 1] >= 0 ? sequencedAt[i + 1] : static_cast<int32_t>(steps.size());
    const int32_t window = kJunctionSeconds * kStepsPerSecond;
    const Turn* main = nullptr;
    std::vector<const Turn*> here;
    for (const Turn& t : turns) {
        if (t.first < end - window || t.first >= std::min(end + window, nextEnd)) continue;
        here.push_back(&t);
        if (!main || std::fabs(t.degrees) > std::fabs(main->degrees)) main = &t;
    }
    // The words told for it, each once as it changed.
    std::vector<const Word*> told;
    for (const Word& w : words) {
        if (!((w.active == i && w.step >= becameActive[i]) || (w.active == i + 1 && w.step <= end + kStepsPerSecond)))
            continue;
        if (!told.empty() && told.back()->text == w.text) continue;
        told.push_back(&w);
    }
    std::string toldText, turnText;
    for (const Word* w : told) toldText += " \"" + w->text + "\"@" + std::to_string(w->step / kStepsPerSecond);
    for (const Turn* t : here) {
        char b[64];
        std::snprintf(b, sizeof b, " %+.0f@%d-%d", t->degrees, t->first / kStepsPerSecond, t->last / kStepsPerSecond);
        turnText += b;
    }
    if (log_) {
        std::printf("%s: active %d s, sequenced %d s %.2f nm (ant %.2f), xtk %.2f, turns%s, told%s\n", what.c_str(),
                    becameActive[i] / kStepsPerSecond, end / kStepsPerSecond, sequencedNm[i], anticipationNm[i], worst,
                    turnText.c_str(), toldText.c_str());
    }
    SCOPED_TRACE(what + " onto " + navguiLegTypeName(next.type) + " " + identOf(next.to) + ": turns flown" + turnText +
                 ", told" + toldText);
    if (!main || std::fabs(main->degrees) <= kToldTurnDeg) return;
    // The last word before the turn began names its direction, and the first came before it.
    const char* expected = main->degrees < 0.0 ? "Left to" : "Right to";
    const Word* firstTold = nullptr;
    const Word* lastTold = nullptr;
    for (const Word* w : told) {
        if (w->text.find(" to ") == std::string::npos && w->text.rfind("Next", 0) != 0) continue;   // "Steep Turn Ahead"
        if (!firstTold) firstTold = w;
        if (w->step <= main->first + kStepsPerSecond) lastTold = w;
    }
    if (!lastTold) {
        ADD_FAILURE() << "a turn of " << main->degrees << " degrees was not told";
        return;
    }
    EXPECT_EQ(lastTold->text.rfind(expected, 0), 0u) << "told \"" << lastTold->text << "\" for a turn of " << main->degrees;
    if (main->first - becameActive[i] > 2 * kToldAheadSeconds * kStepsPerSecond) {
        EXPECT_LE(firstTold->step, main->first - kToldAheadSeconds * kStepsPerSecond)
            << "the turn of " << main->degrees << " degrees told before it was flown";
    }
    // The turn ends on the path's course, and no turn back past it follows (an intercept's entry
    // turns onto its intercept heading first; a steep turn is flown from the fix).
    if (next.entry.kind == TRANSITION_CFDTO && next.entry.pieceCount > 0) return;
    const Step& after = steps[std::min<size_t>(main->last + kStepsPerSecond, steps.size() - 1)];
    if (next.entry.kind != TRANSITION_STEEP && after.desiredTrack >= 0.0) {
        EXPECT_LE(std::fabs(wrapDegrees(after.track - after.desiredTrack)), kTurnBackDeg)
            << "the turn of " << main->degrees << " degrees ended on " << after.track << ", the path's course "
            << after.desiredTrack;
    }
    for (const Turn* t : here) {
        if (t->first <= main->first) continue;
        EXPECT_FALSE((t->degrees > 0.0) != (main->degrees > 0.0) && std::fabs(t->degrees) > kTurnBackDeg)
            << "turned back " << t->degrees << " degrees after the turn of " << main->degrees;
    }
}

TEST_P(ApproachTable, IsFlownAndToldAsTheAircraftTurns)
{
    const Row& r = GetParam().row;
    setAltitude(kFeet);
    const WaypointRef origin = waypoint(r.origin);
    placeAircraft(origin.lat * kDegreesPerSemicircle, origin.lon * kDegreesPerSemicircle, 0.0f, kKnots);
    ASSERT_NO_FATAL_FAILURE(makePlan(r));
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    Flight f;
    ASSERT_NO_FATAL_FAILURE(flyToTheEnd(f));
    const std::vector<Turn> turns = turnsFlown(f.steps);
    // Legs before a direct-to that the executive dropped once it was flown.
    const int32_t dropped = f.legCount - navexePlan().header.legCount;
    for (int32_t i = std::max(f.startLeg, dropped); i < f.legCount; ++i)
        if (f.becameActive[i] >= 0) checkLeg(f, turns, i, dropped);
}

INSTANTIATE_TEST_SUITE_P(Sample, ApproachTable, testing::ValuesIn(allCases()), caseName);

}  // namespace
