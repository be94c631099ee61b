// The words told on the way into a hold and round it, flown in the closed loop over the sample
// database's approaches: the entry told once, about half a minute before the hold's fix, for the
// track the aircraft holds on the leg into the fix, and not changed after; each turn of the
// racetrack told 10 s before it and then "now", the turn onto the inbound course as the turn at
// the fix. QOR_FLIGHT_LOG=1 prints the words and the flight second by second.
#include <gtest/gtest.h>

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
#include "navdb_image.h"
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
constexpr float kKnots = 150.0f;
constexpr float kFeet = 4000.0f;
constexpr float kLeadNm = 6.0f;            // the aircraft starts this far before the active leg's fix
constexpr int32_t kObsAfterSeconds = 5;    // the pilot presses OBS where the unit suspends
constexpr int32_t kMaxMinutes = 40;
// The hold entry is told about 30 s before the fix: between these (seconds to the fix at the
// speed flown; the entry's own turn may begin before the fix).
constexpr double kEntryToldEarliestSeconds = 34.0;
constexpr double kEntryToldLatestSeconds = 20.0;
// A racetrack turn is told 10 s before it: its countdown begins between these.
constexpr int32_t kTurnToldEarliestSeconds = 11;
constexpr int32_t kTurnToldLatestSeconds = 8;

std::string identOf(const uint8_t* p)
{
    const char* c = reinterpret_cast<const char*>(p + kWptIdent);
    std::string s(c, strnlen(c, kWptIdentSize));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool isHold(int32_t type) { return type == LEG_HA || type == LEG_HF || type == LEG_HM; }

double wrap(double d) { return std::remainder(d, 360.0); }

// A message posted to the message process.
struct Told {
    int32_t step;
    int number, action;
    std::string line1, line3;
    int32_t leg;          // the active leg then
    int32_t segment;      // the sequencing's segment then
    int32_t state;
    double track;         // degrees true
    double fixNm;         // distance to the hold's fix
    double turnNm;        // how far before its fix the active leg's exit turn begins
};

struct HoldRow {
    const char* name;
    const char* origin;
    const char* destination;
    const char* approach;
    const char* transition;
    const char* holdFix;
    bool missedApproach;   // the hold of the missed approach (else the transition's)
    bool entryAhead;       // the leg into the fix lasts long enough to tell the entry ahead
    const char* entry;     // the entry for the track held on the leg into the fix
};

const HoldRow kHolds[] = {
    // SEA to SZ on about 357, a right-hand hold inbound 166: a teardrop (b = 191).
    {"NDB16R_SEA_HoldAtSZ", "KTCM", "KSEA", "NDB(GPS) 16R", "SEA", "SZ", false, true, "Teardrop"},
    {"ILS16L_SEA_MissedApproachHoldAtSEA", "KTCM", "KSEA", "ILS(GPS) 16L", "SEA", "SEA", true, true, nullptr},
    // The missed approach's direct-to SEA begins 0.3 nm from SEA: no time to tell the entry ahead.
    {"RNAV34RY_SUMMA_MissedApproachHoldAtSEA", "KOLM", "KSEA", "RNAV(GPS) 34RY", "SUMMA", nullptr, true, false,
     nullptr},
};

void PrintTo(const HoldRow& r, std::ostream* os) { *os << r.name; }

class HoldWords : public ClosedLoopTest, public testing::WithParamInterface<HoldRow> {
protected:
    bool log_ = std::getenv("QOR_FLIGHT_LOG") != nullptr;

    // Origin, the transition's first fix, the destination with the approach; made active.
    void makePlan(const HoldRow& r)
    {
        ASSERT_NO_FATAL_FAILURE(
            fpModWaypoints({waypoint(r.origin), approachFix(r.transition), waypoint(r.destination)}));
        ASSERT_NO_FATAL_FAILURE(insertApproach(r.destination, r.approach, r.transition));
    }

    // The hold leg the row is about: the transition's first hold, or the plan's last leg.
    int32_t holdLeg(const HoldRow& r)
    {
        const NavPlanImage& p = navexePlan();
        if (r.missedApproach) return isHold(p.legs[p.header.legCount - 1].type) ? p.header.legCount - 1 : -1;
        for (int32_t i = 0; i < p.header.legCount; ++i)
            if (isHold(p.legs[i].type) && identOf(p.legs[i].to) == r.holdFix) return i;
        return -1;
    }
};

// Flies the row from 6 nm before its first active fix to two circuits of its hold (or one where the
// hold is left after it), with OBS where
// the unit suspends before the hold (the missed approach point) and none in the hold, and checks
// the words told.
TEST_P(HoldWords, TheEntryIsToldOnceAndEachRacetrackTurnAhead)
{
    const HoldRow& r = GetParam();
    setAltitude(kFeet);
    const WaypointRef o = waypoint(r.origin);
    placeAircraft(o.lat * kDegreesPerSemicircle, o.lon * kDegreesPerSemicircle, 0.0f, kKnots);
    ASSERT_NO_FATAL_FAILURE(makePlan(r));
    const NavPlanImage& p = navexePlan();
    ASSERT_GE(p.header.activeLeg, 0);
    const int32_t hold = holdLeg(r);
    if (log_ || hold <= 0) {
        for (int32_t i = 0; i < p.header.legCount; ++i) {
            std::printf("leg %2d %-3s %-5s entry %d exit %d\n", i, navguiLegTypeName(p.legs[i].type),
                        identOf(p.legs[i].to).c_str(), p.legs[i].entry.kind, p.legs[i].exit.kind);
        }
    }
    ASSERT_GT(hold, 0) << "a hold in the plan";
    const int32_t legCount = p.header.legCount;
    // Legs are known by their place from the plan's end (a direct-to drops those before it).
    const auto key = [&](int32_t leg) { return leg < 0 ? -1 : legCount - (p.header.legCount - leg); };
    uint8_t holdFix[kWaypointRefSize];
    std::memcpy(holdFix, p.legs[hold].to, sizeof holdFix);
    const double inbound = LegTrueCourse(p.legs[hold]) / 10.0;
    {
        const NavLeg& leg = p.legs[p.header.activeLeg];
        const double course = PointBearing(leg.from, leg.to) / 10.0;
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(leg.to), PointLon(leg.to), kLeadNm, (course + 180.0) * M_PI / 180.0, lat, lon);
        placeAircraft(lat * kDegreesPerSemicircle, lon * kDegreesPerSemicircle, static_cast<float>(course), kKnots);
    }
    drainAll();

    std::vector<Told> told;
    int32_t waiting = 0, holdSince = -1, circuits = 0, lastSegment = -1;
    bool left = false;   // the hold left (a hold to a fix after its circuit)
    int32_t s = 0;
    for (; s < kMaxMinutes * 60 * kStepsPerSecond && circuits < 2 && !left; ++s) {
        fly(1, [&](const NavInfoData&) {
            const NavguiView v = navguiView();
            const PositiView pos = positiView();
            for (const Sent& m : drain(TASK_MSG)) {
                if (m.signal != SIG_POST_MESSAGE || m.payload.size() < 129) continue;
                const auto text = [&](size_t at) {
                    const char* c = reinterpret_cast<const char*>(m.payload.data() + at);
                    return std::string(c, strnlen(c, 42));
                };
                const NavLeg& l = p.legs[p.header.activeLeg >= 0 ? p.header.activeLeg : 0];
                told.push_back({s, m.payload[0], m.payload[2], text(3), text(87), key(p.header.activeLeg),
                                v.sequence.segment, v.sequence.state, pos.track,
                                closedLoopNm(pos.latitude, pos.longitude, holdFix),
                                l.exit.pieces[0].anticipation / 100.0});
                if (log_) {
                    const Told& t = told.back();
                    std::printf("%7.1f msg %2d %s \"%s\" \"%s\" leg %d st %d seg %d trk %5.1f fix %.2f nm\n", s / 5.0,
                                t.number, t.action ? "up  " : "down", t.line1.c_str(), t.line3.c_str(), t.leg, t.state,
                                t.segment, t.track, t.fixNm);
                }
            }
        });
        const int32_t a = key(p.header.activeLeg);
        if (a == hold && holdSince < 0) holdSince = s;
        left = holdSince >= 0 && a > hold;
        const NavguiView v = navguiView();
        if (a == hold && v.sequence.state == SEQ_STATE_END) {
            // A circuit: the racetrack's inbound leg (3) flown and left for the turn at the fix.
            if (lastSegment == 3 && v.sequence.segment == 0) ++circuits;
            lastSegment = v.sequence.segment;
        }
        const int32_t mode = navexeView().mode;
        const bool suspendedBeforeTheHold = a != hold && (mode == NAV_MODE_MAP || mode == NAV_MODE_MANUAL_END ||
                                                          mode == NAV_MODE_SUSPEND_REQUEST);
        waiting = suspendedBeforeTheHold ? waiting + 1 : 0;
        if (waiting == kObsAfterSeconds * kStepsPerSecond) {
            send(TASK_NAVEXE, SIG_KEY, {KEY_OBS});
            settle();
            waiting = 0;
        }
        if (log_ && s % (5 * kStepsPerSecond) == 0) {
            const PositiView pos = positiView();
            const int32_t ai = p.header.activeLeg;
            std::printf("%7.1f leg %2d %-3s %-5s st %d seg %d md %d trk %5.1f fix %.2f nm\n", s / 5.0, a,
                        ai >= 0 ? navguiLegTypeName(p.legs[ai].type) : "", ai >= 0 ? identOf(p.legs[ai].to).c_str() : "",
                        v.sequence.state, v.sequence.segment, mode, pos.track,
                        closedLoopNm(pos.latitude, pos.longitude, holdFix));
        }
    }
    ASSERT_GE(holdSince, 0) << "the hold became active";
    ASSERT_GE(circuits, 1) << "a circuit of the hold flown (two unless it is left after one)";

    // The entry: raised "Ahead" once, about half a minute before the fix (before its own turn
    // where that begins short of the fix), its text never changed, then "Now".
    const double nmPerSecond = kKnots / 3600.0;
    std::vector<const Told*> ahead, entryNow;
    for (const Told& t : told) {
        if (t.number != MSG_HOLD || t.action != MSG_ACTION_RAISE) continue;
        (t.line3 == "Ahead" ? ahead : entryNow).push_back(&t);
    }
    if (r.entryAhead) {
        ASSERT_FALSE(ahead.empty()) << "the hold entry told ahead";
        const Told& first = *ahead.front();
        const double seconds = (first.fixNm - first.turnNm) / nmPerSecond;
        EXPECT_LE(seconds, kEntryToldEarliestSeconds) << "told " << first.fixNm << " nm before the fix";
        EXPECT_GE(seconds, kEntryToldLatestSeconds) << "told " << first.fixNm << " nm before the fix";
        for (const Told* t : ahead) {
            EXPECT_EQ(t->line1, first.line1) << "the entry told changed at " << t->step / 5.0 << " s";
        }
        if (r.entry) {
            EXPECT_EQ(first.line1, r.entry);
        }
        int32_t heldDown = 0;   // clears of the hold message between its first raise and its "Now"
        for (const Told& t : told) {
            if (t.number == MSG_HOLD && t.action == MSG_ACTION_CLEAR && t.step > first.step &&
                (entryNow.empty() || t.step < entryNow.front()->step))
                ++heldDown;
        }
        EXPECT_EQ(heldDown, 0) << "the entry withdrawn before the fix";
        ASSERT_FALSE(entryNow.empty()) << "the entry's \"Now\"";
        EXPECT_EQ(entryNow.front()->line1, first.line1);
    }

    // The racetrack's turns once it is flown (the hold's segment 1, outbound, and 3, inbound): each
    // told with its countdown from about 10 s, then "now" onto the inbound or the outbound course.
    struct TurnTold {
        int32_t firstCount = -1, seconds = -1, now = -1;
        std::string nowText;
    };
    std::vector<TurnTold> turns;   // in the order flown
    TurnTold current;
    int32_t currentSegment = -1;
    for (const Told& t : told) {
        if (t.leg != hold || t.number != MSG_LEG_TEXT || t.action != MSG_ACTION_RAISE || t.state != SEQ_STATE_END) continue;
        if (t.segment != 1 && t.segment != 3 && current.now < 0) continue;
        if (t.segment != currentSegment && (t.segment == 1 || t.segment == 3) && current.firstCount >= 0) {
            turns.push_back(current);
            current = TurnTold{};
        }
        if (t.segment == 1 || t.segment == 3) currentSegment = t.segment;
        const size_t in = t.line1.find(" in ");
        if (in != std::string::npos && current.firstCount < 0) {
            current.firstCount = t.step;
            current.seconds = std::atoi(t.line1.c_str() + in + 4);
        } else if (t.line1.size() > 4 && t.line1.compare(t.line1.size() - 4, 4, " now") == 0 && current.now < 0) {
            current.now = t.step;
            current.nowText = t.line1;
        }
    }
    if (current.firstCount >= 0) turns.push_back(current);
    int32_t toInbound = 0;
    for (const TurnTold& t : turns) {
        EXPECT_LE(t.seconds, kTurnToldEarliestSeconds);
        EXPECT_GE(t.seconds, kTurnToldLatestSeconds);
        EXPECT_GE(t.now, 0) << "the turn counted down from " << t.seconds << " s was told \"now\"";
        if (t.now >= 0) {
            EXPECT_EQ(t.nowText.rfind("Right to", 0) == 0 || t.nowText.rfind("Left to", 0) == 0, true) << t.nowText;
            const double c = std::atof(t.nowText.c_str() + t.nowText.find_first_of("0123456789"));
            if (std::fabs(wrap(c - (inbound + p.legs[hold].magVar / 10.0))) < 2.0) ++toInbound;
        }
    }
    EXPECT_GE(toInbound, 1) << "the turn onto the inbound course " << inbound << " (true) told";
    EXPECT_GE(turns.size(), static_cast<size_t>(2 * circuits)) << "each racetrack turn flown told";
}

INSTANTIATE_TEST_SUITE_P(Approaches, HoldWords, testing::ValuesIn(kHolds),
                         [](const testing::TestParamInfo<HoldRow>& i) { return std::string(i.param.name); });

}  // namespace
