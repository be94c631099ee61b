// The whole unit on the sample database and the virtual clock under a storm of random keys: page
// keys, function keys, line keys, knobs, ENTER, CLR, CRSR, DIRECT and the rest of the bezel, at
// random gaps (bursts posted in the same instant among them), with power cycles between them; the
// start-up pages end by COM early, late or never. Before the first key the unit holds a few
// library plans and an active plan, made and stored as the plan page makes them.
// After every power cycle it holds the unit to what a pilot relies on:
//   - the active plan after the power-on is the one flown before the power-off (its legs, its
//     direct-to and hold, its active leg); a parallel track is no part of the plan record, so a
//     power-on that cancels one changes nothing compared here; a plan that no longer matches the
//     database may come back as the modified plan, with the active plan empty;
//   - the catalogue lists after the power-on the library plans it listed before the power-off,
//     but for a copy the plan page still asked about (unanswered, the copy is dropped) and for a
//     library plan the plan page was editing (written when the pilot leaves its list or the page,
//     it comes back as last written, a new one not at all);
//   - throughout, the simulated aircraft never moves faster than it flies, except onto the start
//     (origin) of a plan as it became active (every plan the active flight held, as the manager's
//     active plan watch sees it) or onto a position the pilot set with "PPOS"; never to 0 N 0 E.
// Every failure names the seed, the step (keys posted so far), the power cycle and the last keys.
// The seed gives the keys and their times; keys posted in the same instant are taken by the
// unit's threads in the order the host runs them, so a replay mostly, not always, takes the same
// path. To replay one seed:
//   QOR_STORM_SEED=<seed> build/bin/qor_tests --gtest_filter='*KeyStorm*'
// QOR_STORM_KEYS=<n> stops after n keys (the first n keys are the same as in the full run),
// QOR_STORM_LOG=1 prints every key and each change of the plans, QOR_STORM_GO_ON=1 carries on
// after a failure. A unit that stops answering (the virtual clock can then never move on) ends
// the storm with the same description and the processes that no longer answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "c_declar.h"
#include "cdts.h"
#include "db_format.h"
#include "fp.h"
#include "fp_lib.h"
#include "geo.h"
#include "gps.h"
#include "hostclock.h"
#include "key_codes.h"
#include "navmap_sim.h"
#include "plan_page.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a shared-data destination no process of the unit uses
constexpr uint32_t kStartupPagesMs = 84000;
constexpr int32_t kDefaultKeys = 2000;
constexpr uint32_t kSampleEveryMs = 2000;      // longest stretch between two position samples
constexpr uint32_t kPowerCycleOdds = 250;      // one power cycle in so many keys, on average
constexpr uint32_t kPlanManagerStartMs = 20000;   // the plan manager starts about 1.4 s after power-on

// ---- the keys --------------------------------------------------------------------------------

struct StormKey {
    const char* name;
    uint8_t code;
    bool knob;        // posted after KEY_EXTENDED_PREFIX, as the bezel's knob halves are
    uint32_t weight;  // how often, against the others
};

// The bezel's buttons and knob halves, weighted roughly as a pilot uses them.
constexpr StormKey kStormKeys[] = {
    {"ENTER", KEY_ENTER, false, 10},        {"CLR", KEY_CLR, false, 7},
    {"CRSR", KEY_CRSR, false, 5},           {"LINE1", KEY_LINE1, false, 3},
    {"LINE2", KEY_LINE2, false, 3},         {"LINE3", KEY_LINE3, false, 3},
    {"LINE4", KEY_LINE4, false, 3},         {"LINE5", KEY_LINE5, false, 3},
    {"SOFT1", KEY_SOFT1, false, 4},         {"SOFT2", KEY_SOFT2, false, 4},
    {"SOFT3", KEY_SOFT3, false, 4},         {"SOFT4", KEY_SOFT4, false, 4},
    {"FUNC", KEY_FUNC, false, 5},           {"MAP", KEY_MAP, false, 4},
    {"DIRECT", KEY_DIRECT, false, 5},       {"NRST", KEY_NRST, false, 2},
    {"INFO", KEY_INFO, false, 2},           {"COM", KEY_COM, false, 2},
    {"VOR", KEY_VOR, false, 2},             {"XPDR", KEY_XPDR, false, 2},
    {"CDI", KEY_CDI, false, 1},             {"OBS", KEY_OBS, false, 1},
    {"INNER_LEFT", KEY_EXT_INNER_LEFT, true, 6},   {"INNER_RIGHT", KEY_EXT_INNER_RIGHT, true, 6},
    {"OUTER_LEFT", KEY_EXT_OUTER_LEFT, true, 5},   {"OUTER_RIGHT", KEY_EXT_OUTER_RIGHT, true, 5},
};

void postKey(const StormKey& k)
{
    if (k.knob) {
        const uint16_t prefix = KEY_EXTENDED_PREFIX;
        simPostKeyCode(&prefix);
    }
    const uint16_t code = k.code;
    simPostKeyCode(&code);
}

void postCom()
{
    const uint16_t code = KEY_COM;
    simPostKeyCode(&code);
}

// ---- positions the pilot set with "PPOS" -----------------------------------------------------

// The map page reports each accepted entry box ("Accept: Lat:...", channel "SIM") on its own
// thread; while the position box is open that is a position the pilot chose, which the aircraft
// may jump to. The sink keeps those positions until the storm takes them.
struct PilotPositions {
    std::mutex lock;
    std::vector<std::array<float, 2>> positions;   // degrees
    ReportSink previous = nullptr;
};
PilotPositions g_pilot;

void notePilotPosition(const ReportEvent& e)
{
    if (!e.check && e.level == REPORT_TRACE && std::strcmp(e.code, "SIM") == 0 &&
        std::strncmp(e.text, "Accept: Lat:", 12) == 0) {
        const NavmapSimView view = navmapSimView();   // the map page's thread: its own state
        if (view.positionOpen) {
            std::lock_guard<std::mutex> lk(g_pilot.lock);
            g_pilot.positions.push_back({view.sim.latitude, view.sim.longitude});
        }
    }
    if (g_pilot.previous) g_pilot.previous(e);
}

class PilotPositionSink {
public:
    PilotPositionSink() { g_pilot.previous = setReportSink(notePilotPosition); }
    ~PilotPositionSink() { setReportSink(g_pilot.previous); }
};

std::vector<std::array<float, 2>> takePilotPositions()
{
    std::lock_guard<std::mutex> lk(g_pilot.lock);
    return std::exchange(g_pilot.positions, {});
}

// ---- what a power cycle must keep ------------------------------------------------------------
// Read from the manager's records while the unit is quiet or off: no unit thread runs then, so
// no lock is needed (and a lock left held by a fault cannot stop the test).

constexpr const char* kFormatNames[kPlanLegFormats] = {"empty", "orgin", "dest",  "alt",   "wpt",  "prleg",
                                                       "dpart", "arivl", "aprch", "airwy", "dirct", "crsto",
                                                       "crsfr", "obs",   "hold",  "disco", "vtf"};

std::string degrees(Semicircle s)
{
    char text[24];
    std::snprintf(text, sizeof text, "%.7f", s * kDegreesPerSemicircle);
    return text;
}

std::string trimmed(const char* text, uint8_t n)
{
    char out[43];
    CopyTrimmed(out, text, std::min<uint8_t>(n, 42));
    return out;
}

// One plan leg: its format, its fix when it names one, and every other byte it carries (a
// container's child links aside: the database reload gives its children new slots).
std::string legText(const PlanLeg& leg)
{
    uint8_t raw[sizeof(PlanLeg)];
    std::memcpy(raw, &leg, sizeof raw);
    std::string out = leg.format < kPlanLegFormats ? kFormatNames[leg.format] : "format " + std::to_string(leg.format);
    size_t first = 1;
    if (PlanLegSingleFix(leg.format)) {
        out += ' ' + trimmed(leg.ident, sizeof leg.ident) + " t" + std::to_string(leg.wptType) + ' ' +
               degrees(leg.lat) + ',' + degrees(leg.lon);
        first = offsetof(PlanLeg, detail);
    } else if (IsContainerFormat(leg.format)) {
        raw[kLegFirstChild] = raw[kLegLastChild] = 0;
    }
    if (std::any_of(raw + first, raw + sizeof raw, [](uint8_t b) { return b != 0; })) {
        out += " [";
        for (size_t i = first; i < sizeof raw; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", raw[i]);
            out += hex;
        }
        out += ']';
    }
    return out;
}

// The active plan as the pilot flies it: its legs in plan order, its alternate, direct-to and
// hold, and with `withActiveLeg` the leg it flies. Slots become places in plan order, so a plan
// whose procedures were reloaded into other slots reads the same. The origin counts as no active
// leg: a plan without one activates its origin once the aircraft is near it, unannounced.
std::string describePlan(const WorkingPlan& plan, bool withActiveLeg)
{
    const PlanBody& p = plan.body;
    std::array<int, kPlanLegs> place;
    place.fill(-1);
    std::string out;
    if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY) out = "no route";
    uint8_t slot = SLOT_ORIGIN;
    for (int i = 0; i <= kPlanLegs && slot < kPlanLegs && p.legs[SLOT_ORIGIN].format != FMT_EMPTY; ++i) {
        if (place[slot] >= 0) {
            out += "\n  (the walk comes back to slot " + std::to_string(slot) + ")";
            break;
        }
        place[slot] = i;
        out += "\n  " + std::string(p.parent[slot] < kPlanLegs ? "    " : "") + std::to_string(i) + ": " +
               legText(p.legs[slot]);
        const uint8_t child = planLegByte(p.legs[slot], kLegFirstChild);
        if (IsContainerFormat(p.legs[slot].format) && child < kPlanLegs) {
            slot = child;
            continue;
        }
        uint8_t next = p.next[slot];
        for (int up = 0; next == kNone && p.parent[slot] < kPlanLegs && up < kPlanLegs; ++up) {
            slot = p.parent[slot];
            next = p.next[slot];
        }
        slot = next;
    }
    auto where = [&place](uint8_t s) -> std::string {
        if (s == kNone) return "nothing";
        if (s == SLOT_DIRECT) return "the direct-to";
        if (s == SLOT_HOLD) return "the hold";
        if (s < kPlanLegs && place[s] >= 0) return "leg " + std::to_string(place[s]);
        return "slot " + std::to_string(s) + " (off the route)";
    };
    if (p.alternate.format != FMT_EMPTY) out += "\n  alternate: " + legText(p.alternate);
    if (p.legs[SLOT_DIRECT].format != FMT_EMPTY)
        out += "\n  direct-to: " + legText(p.legs[SLOT_DIRECT]) + " into " + where(p.next[SLOT_DIRECT]);
    if (p.legs[SLOT_HOLD].format != FMT_EMPTY)
        out += "\n  hold: " + legText(p.legs[SLOT_HOLD]) + " at " + where(p.prev[SLOT_HOLD]);
    if (withActiveLeg) {
        const uint8_t a = plan.run.activeLeg;
        out += "\n  active: " + (a == kNone || a == SLOT_ORIGIN ? std::string("none or the origin") : where(a));
        if (a == SLOT_DIRECT) out += plan.run.directInPlan ? " (into the plan)" : " (off the plan)";
    }
    return out;
}

// The library plans as the catalogue lists them: route title and comment, in sorted order; the
// slot `leaveOut` left out.
std::vector<std::string> libraryListing(uint8_t leaveOut = kNone)
{
    std::vector<std::string> rows;
    for (uint8_t s = 0; s < kLibrarySlots; ++s) {
        if (s == leaveOut) continue;
        const StoredPlan& plan = LibraryPlan(s);
        const PlanBody& p = plan.body;
        if (p.legs[SLOT_ORIGIN].format == FMT_EMPTY) continue;
        std::string row = trimmed(p.legs[SLOT_ORIGIN].ident, 6) + '|' + trimmed(p.legs[SLOT_DEST].ident, 6);
        if (p.alternate.format == FMT_ALT) row += " (" + trimmed(p.alternate.ident, 6) + ')';
        rows.push_back(row + " \"" + trimmed(plan.comment, sizeof plan.comment) + "\"");
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string listingText(const std::vector<std::string>& rows)
{
    if (rows.empty()) return "\n  (none)";
    std::string out;
    for (const std::string& r : rows) out += "\n  " + r;
    return out;
}

// ---- the aircraft ----------------------------------------------------------------------------

struct Position {
    Semicircle lat = 0;
    Semicircle lon = 0;
};

float distanceNm(const Position& a, const Position& b)
{
    float d = 0.0f, bearing = 0.0f;
    GeoDistBearing(a.lat, a.lon, b.lat, b.lon, d, bearing);
    return d;
}

std::string positionText(const Position& p) { return degrees(p.lat) + ", " + degrees(p.lon); }

// The origins of the plans the active flight held, as the flight-plan manager's active plan
// watch sees them on the threads that give the active flight back: every plan that became active,
// however briefly (a plan activated and replaced within one burst of keys too), and no other
// (never a library plan or a modified plan that was not activated).
struct ActiveOrigins {
    std::mutex lock;
    std::vector<Position> seen;   // since the last take: the origin held then first, none twice in a row
    std::optional<Position> held; // the origin the active flight holds now (none: no origin)
};
ActiveOrigins g_active;

bool samePosition(const Position& a, const Position& b) { return a.lat == b.lat && a.lon == b.lon; }

void noteActivePlan(const PlanBody& active)
{
    const PlanLeg& o = active.legs[SLOT_ORIGIN];
    std::lock_guard<std::mutex> lk(g_active.lock);
    if (o.format == FMT_EMPTY || (o.lat == 0 && o.lon == 0)) {
        g_active.held.reset();
        return;
    }
    const Position origin{o.lat, o.lon};
    g_active.held = origin;
    if (g_active.seen.empty() || !samePosition(g_active.seen.back(), origin)) g_active.seen.push_back(origin);
}

// Installs the watch for the life of a test (across its power cycles).
class ActivePlanWatch {
public:
    ActivePlanWatch()
    {
        {
            std::lock_guard<std::mutex> lk(g_active.lock);
            g_active.seen.clear();
            g_active.held.reset();
        }
        FpSetActivePlanWatch(noteActivePlan);
    }
    ~ActivePlanWatch() { FpSetActivePlanWatch(nullptr); }
};

// Where a jump of the aircraft may end since the last call: the origin of each plan the active
// flight held meanwhile (the first, the one it held at the last call), 0 N 0 E never; and the
// positions the pilot set.
std::vector<Position> jumpTargets()
{
    std::vector<Position> out;
    {
        std::lock_guard<std::mutex> lk(g_active.lock);
        out.swap(g_active.seen);
        if (g_active.held) g_active.seen.push_back(*g_active.held);
    }
    for (const auto& p : takePilotPositions())
        out.push_back({GeoSemicirclesFromDegrees(p[0]), GeoSemicirclesFromDegrees(p[1])});
    return out;
}

// What is wrong with a move of the aircraft from `from` to `to` in `ms` at `speedKt` (the larger of
// the speeds at both ends): empty when it is no farther than the aircraft flies in that time (a
// position source steps every 200 ms, so a sample may show up to a step more or less than the time
// between samples: the slack covers two steps), or ends at one of `targets` (since the sample
// before) or `lastTargets` (a jump begun before that sample may show only after it).
std::string checkMove(const Position& from, const Position& to, uint32_t ms, float speedKt,
                      const std::vector<Position>& targets, const std::vector<Position>& lastTargets)
{
    constexpr uint32_t kStepSlackMs = 400;
    const float reach = speedKt * static_cast<float>(ms + kStepSlackMs) / 3600000.0f * 1.02f + 0.02f;
    const float moved = distanceNm(from, to);
    auto near = [&](const Position& t) { return distanceNm(t, to) <= reach; };
    if (moved <= reach || std::any_of(targets.begin(), targets.end(), near) ||
        std::any_of(lastTargets.begin(), lastTargets.end(), near)) {
        return {};
    }
    char text[160];
    std::snprintf(text, sizeof text, "the aircraft moved %.2f nm in %.1f s at %.0f kt (at most %.2f nm)",
                  static_cast<double>(moved), ms / 1000.0, static_cast<double>(speedKt), static_cast<double>(reach));
    std::string problem = std::string(text) + ": from " + positionText(from) + " to " + positionText(to) +
                          ", which is not the start of a plan that became active";
    for (const Position& t : targets) problem += "\n  a plan start: " + positionText(t);
    return problem;
}

// Samples the GPS record the position process publishes and checks each move since the last
// sample (checkMove).
class FlightWatch {
public:
    void powerOn()
    {
        subscribed_ = SubscribeCommonData(CDTS_GPS, kTestDestination, &gps_) == 1;
        haveLast_ = false;
        lastTargets_.clear();
    }

    // What went wrong since the last sample; empty when nothing did.
    std::string sample()
    {
        if (!subscribed_) subscribed_ = SubscribeCommonData(CDTS_GPS, kTestDestination, &gps_) == 1;
        if (!subscribed_ || GetCommonData(CDTS_GPS, kTestDestination) != 1 || gps_.fixValid != 1) return {};
        const uint32_t now = clockTicks();
        const Position here{gps_.latitude, gps_.longitude};
        const float speed = std::max({gps_.groundSpeedKt, haveLast_ ? lastKt_ : 0.0f, 0.0f});
        std::vector<Position> targets = jumpTargets();
        const std::string problem =
            haveLast_ ? checkMove(last_, here, now - lastTick_, speed, targets, lastTargets_) : std::string();
        last_ = here;
        lastKt_ = gps_.groundSpeedKt;
        lastTick_ = now;
        haveLast_ = true;
        lastTargets_ = std::move(targets);
        return problem;
    }

private:
    GpsData gps_{};
    bool subscribed_ = false;
    bool haveLast_ = false;
    Position last_;
    float lastKt_ = 0.0f;
    uint32_t lastTick_ = 0;
    std::vector<Position> lastTargets_;
};

// ---- the storm -------------------------------------------------------------------------------

uint64_t envNumber(const char* name, uint64_t fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 0) : fallback;
}

class Storm {
public:
    Storm(uint64_t seed, int32_t keys)
        : seed_(seed), keys_(keys), rng_(seed), log_(envNumber("QOR_STORM_LOG", 0) != 0),
          goOn_(envNumber("QOR_STORM_GO_ON", 0) != 0)
    {
    }

    void run();

private:
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
    uint32_t pickGap();
    const StormKey& pickKey();
    void postAction();
    void note(const std::string& what);

    void runFor(uint32_t ms);
    void runUntil(uint32_t tick, int32_t comAt);
    void waitUntilQuiet() { answered(unit_.waitUntilQuiet()); }
    void answered(bool answering);
    void sample();

    void setUpPlans();
    void powerCycle();
    void takeExpectations();
    void powerOnAndStart();
    bool waitForPlanManager(uint32_t poweredOn, int32_t comAt);
    void checkRestored(bool withActiveLeg, const char* when);

    void fail(const std::string& what);
    std::string context() const;

    PilotPositionSink sink_;
    ActivePlanWatch activePlans_;
    PoweredUnit unit_;
    FlightWatch watch_;
    const uint64_t seed_;
    const int32_t keys_;
    std::mt19937_64 rng_;
    const bool log_;
    const bool goOn_;
    bool stopped_ = false;
    int32_t step_ = 0;
    int32_t cycle_ = 0;
    uint32_t poweredOnAt_ = 0;
    uint32_t startTick_ = 0;
    bool comPending_ = false;
    bool plansSetUp_ = false;
    std::deque<std::string> recent_;
    std::string loggedPlan_;
    std::string loggedLibrary_;
    std::string expectedPlan_ = describePlan(WorkingPlan{}, true);
    std::string expectedRoute_ = describePlan(WorkingPlan{}, false);
    bool expectedHasRoute_ = false;
    std::vector<std::string> expectedLibrary_;
    uint8_t libraryLeftOut_ = kNone;   // the library slot compared on neither side (see takeExpectations)
};

uint32_t Storm::pickGap()
{
    const uint32_t r = below(1000);
    if (r < 300) return 0;                        // a burst: the next key in the same instant
    if (r < 800) return 20 + below(280);
    if (r < 960) return 300 + below(1200);
    if (r < 995) return 1500 + below(6500);
    return 8000 + below(60000);                   // past the plan page's one-minute save
}

const StormKey& Storm::pickKey()
{
    uint32_t total = 0;
    for (const StormKey& k : kStormKeys) total += k.weight;
    uint32_t r = below(total);
    for (const StormKey& k : kStormKeys) {
        if (r < k.weight) return k;
        r -= k.weight;
    }
    return kStormKeys[0];
}

void Storm::postAction()
{
    const StormKey& k = pickKey();
    // A knob is often spun: several detents at once, which the key process may turn into a fast
    // code.
    const uint32_t detents = k.knob && below(4) == 0 ? 2 + below(6) : 1;
    for (uint32_t i = 0; i < detents; ++i) postKey(k);
    note(detents > 1 ? std::string(k.name) + " x" + std::to_string(detents) : std::string(k.name));
}

void Storm::note(const std::string& what)
{
    char at[48];
    std::snprintf(at, sizeof at, "step %d at %.3f s: ", step_, (clockTicks() - poweredOnAt_) / 1000.0);
    recent_.push_back(at + what);
    if (recent_.size() > 24) recent_.pop_front();
    if (log_) std::printf("[storm %" PRIu64 "] %s%s\n", seed_, at, what.c_str());
}

std::string Storm::context() const
{
    std::string out = "seed " + std::to_string(seed_) + ", step " + std::to_string(step_) + ", power cycle " +
                      std::to_string(cycle_) + ", " + std::to_string((clockTicks() - poweredOnAt_) / 1000) +
                      " s after the power-on\n  last keys and power cycles (times after power-on):";
    for (const std::string& r : recent_) out += "\n    " + r;
    out += "\n  replay: QOR_STORM_SEED=" + std::to_string(seed_) +
           " build/bin/qor_tests --gtest_filter='*KeyStorm*' (add QOR_STORM_KEYS=" + std::to_string(step_) +
           " for these keys only, QOR_STORM_LOG=1 for every key)";
    return out;
}

void Storm::fail(const std::string& what)
{
    ADD_FAILURE() << what << "\n" << context();
    if (!goOn_) stopped_ = true;
}

// A unit that stopped answering (the fixture names its processes) cannot go on whatever
// QOR_STORM_GO_ON says: its clock no longer moves.
void Storm::answered(bool answering)
{
    if (answering || stopped_) return;
    fail("the unit stopped answering");
    stopped_ = true;
}

void Storm::sample()
{
    const std::string problem = watch_.sample();
    if (!problem.empty()) fail(problem);
    if (log_ && FpStarted()) {
        // Each change of the plans as it shows, to find the keys that made it.
        const std::string plan = describePlan(WorkingPlanRecord(FLIGHT_ACT), true);
        const std::string library = listingText(libraryListing());
        if (plan != loggedPlan_) note("the active plan now:" + plan);
        if (library != loggedLibrary_) note("the library now:" + library);
        loggedPlan_ = plan;
        loggedLibrary_ = library;
    }
}

// Runs the unit `ms` of clock time, sampling the aircraft at least every kSampleEveryMs.
void Storm::runFor(uint32_t ms)
{
    while (ms > 0 && !stopped_) {
        const uint32_t step = std::min(ms, kSampleEveryMs);
        answered(unit_.runFor(step));
        if (stopped_) return;
        sample();
        ms -= step;
    }
}

// Runs the unit until `tick`, pressing COM at `comAt` (ms after power-on) when it falls before.
void Storm::runUntil(uint32_t tick, int32_t comAt)
{
    const uint32_t comTick = poweredOnAt_ + static_cast<uint32_t>(comAt);
    if (comPending_ && static_cast<int32_t>(tick - comTick) >= 0) {
        if (static_cast<int32_t>(comTick - clockTicks()) > 0) runFor(comTick - clockTicks());
        postCom();
        comPending_ = false;
        note("COM (ends the start-up pages)");
    }
    if (static_cast<int32_t>(tick - clockTicks()) > 0) runFor(tick - clockTicks());
}

void Storm::run()
{
    std::printf("[storm] seed %" PRIu64 ", %d keys\n", seed_, keys_);
    std::fflush(stdout);
    unit_.useSampleData();
    startTick_ = clockTicks();
    powerOnAndStart();
    while (step_ < keys_ && !stopped_) {
        ++step_;
        postAction();
        const uint32_t gap = pickGap();
        if (gap > 0) runFor(gap);
        // Drawn at every step, so that a replay of the first keys draws the same; the last keys
        // must come back too.
        const bool cycle = below(kPowerCycleOdds) == 0;
        if ((cycle || step_ == keys_) && !stopped_) powerCycle();
    }
    unit_.powerOff();
    std::printf("[storm] seed %" PRIu64 ": %d keys, %d power cycles, %.0f s of unit time\n", seed_, step_, cycle_,
                (clockTicks() - startTick_) / 1000.0);
}

// The expectations of the next power-on: what the plan manager holds now, once it has started
// in this power-on (before, it still holds what it restored last time, or nothing).
void Storm::takeExpectations()
{
    if (!FpStarted()) return;
    expectedPlan_ = describePlan(WorkingPlanRecord(FLIGHT_ACT), true);
    expectedRoute_ = describePlan(WorkingPlanRecord(FLIGHT_ACT), false);
    expectedHasRoute_ = WorkingPlanRecord(FLIGHT_ACT).body.legs[SLOT_ORIGIN].format != FMT_EMPTY;
    // A copy the plan page still asks about ("Duplicate FPL name,") is kept only once the pilot
    // says yes: a power-off before the answer drops it, as leaving the page does.
    // A library plan the page is editing is written when the pilot leaves its list or the page: a
    // power-off before that brings it back as last written (a new plan not at all).
    const PlanPage& page = planPage();
    const bool asked = page.catalogBox == PLAN_BOX_DUPLICATE && IsLibraryFlight(page.lastLibraryFlight);
    const bool editing = page.mode == PLAN_MODE_EDIT && planEditingLibrary();
    libraryLeftOut_ = asked     ? static_cast<uint8_t>(page.lastLibraryFlight - FLIGHT_LIB)
                      : editing ? static_cast<uint8_t>(planSelectedFlight() - FLIGHT_LIB)
                                : kNone;
    expectedLibrary_ = libraryListing(libraryLeftOut_);
    if (log_) {
        std::printf("[storm %" PRIu64 "] the active plan:%s\n[storm %" PRIu64 "] the library:%s\n", seed_,
                    expectedPlan_.c_str(), seed_, listingText(expectedLibrary_).c_str());
    }
}

// Before the first key: the library plans and the active plan a pilot would have made on the
// plan page (random keys alone seldom build a route), stored as the unit stores them, so that
// the keys have plans to activate, copy, change and delete, and the power cycles plans to keep.
void Storm::setUpPlans()
{
    plansSetUp_ = true;
    const WaypointRef ksea = unitWaypoint(DBR_AIRPORT, "KSEA");
    const WaypointRef ktcm = unitWaypoint(DBR_AIRPORT, "KTCM");
    const WaypointRef kpae = unitWaypoint(DBR_AIRPORT, "KPAE");
    const WaypointRef sz = unitWaypoint(DBR_NDB, "SZ");
    const WaypointRef bf = unitWaypoint(DBR_NDB, "BF");
    const WaypointRef malay = unitWaypoint(DBR_TERMINAL_INTERSECTION, "MALAY");
    const WaypointRef summa = unitWaypoint(DBR_INTERSECTION, "SUMMA");
    struct Stored {
        WaypointRef origin;
        std::initializer_list<WaypointRef> waypoints;
        WaypointRef destination;
        const char* comment;
    } const library[] = {
        {ksea, {sz, bf}, kpae, "NORTH"},
        {ksea, {summa}, ktcm, ""},
        {ktcm, {summa, malay}, ksea, "BACK"},
    };
    // Each route is built in an empty modified plan, as the plan page's "NEW" starts one.
    auto activate = [](const WaypointRef& origin, std::initializer_list<WaypointRef> waypoints,
                       const WaypointRef& destination) {
        ClearModFp();
        return activateRoute(origin, waypoints, destination);
    };
    for (const Stored& plan : library) {
        const uint8_t flight = activate(plan.origin, plan.waypoints, plan.destination) ? SaveActToLibrary() : kNone;
        if (flight == kNone) {
            fail("the library plans before the first key could not be made");
            return;
        }
        SetLibraryComment(flight, plan.comment);
        SaveLibraryFp(flight);
        waitUntilQuiet();
    }
    if (!activate(ksea, {malay, summa}, ktcm)) fail("the active plan before the first key could not be made");
    note("the plans made");
    waitUntilQuiet();
    takeExpectations();
}

void Storm::powerCycle()
{
    waitUntilQuiet();
    sample();   // the aircraft's last moves before the power-off
    takeExpectations();
    note("power off");
    unit_.powerOff();
    ++cycle_;
    powerOnAndStart();
}

// Runs until the plan manager has started (and, the unit quiet, finished restoring); false when
// it does not start.
bool Storm::waitForPlanManager(uint32_t poweredOn, int32_t comAt)
{
    while (!FpStarted() && !stopped_) {
        if (clockTicks() - poweredOn > kPlanManagerStartMs) {
            fail("the flight-plan manager did not start after the power-on");
            return false;
        }
        runUntil(clockTicks() + 100, comAt);
    }
    waitUntilQuiet();
    return !stopped_;
}

void Storm::checkRestored(bool withActiveLeg, const char* when)
{
    const std::string expected = withActiveLeg ? expectedPlan_ : expectedRoute_;
    const std::string actual = describePlan(WorkingPlanRecord(FLIGHT_ACT), withActiveLeg);
    // A plan that no longer matches the database comes back as the modified plan, the active
    // plan empty.
    const bool heldAsModified = expectedHasRoute_ &&
                                WorkingPlanRecord(FLIGHT_ACT).body.legs[SLOT_ORIGIN].format == FMT_EMPTY &&
                                describePlan(WorkingPlanRecord(FLIGHT_MOD), false) == expectedRoute_;
    if (actual != expected && !heldAsModified) {
        fail(std::string("the active plan ") + when + " is not the one flown before the power-off\n expected:" +
             expected + "\n actual:" + actual);
    }
}

// Powers on, sometimes off again before the start-up has gone far, and takes the start-up pages
// to their end by COM early, late or never, or by the storm's own keys. Checks what came back.
void Storm::powerOnAndStart()
{
    for (;;) {
        unit_.powerOnWithoutWaiting();
        poweredOnAt_ = clockTicks();
        watch_.powerOn();
        note("power on");
        if (cycle_ == 0 || below(8) != 0) break;
        // Off again while the processes are still being resumed or the plans restored.
        runFor(below(1400));
        waitUntilQuiet();
        if (FpStarted()) checkRestored(true, "restored at a power-on cut short");
        if (stopped_) return;
        takeExpectations();
        note("power off");
        unit_.powerOff();
        ++cycle_;
    }
    const uint32_t r = below(20);
    int32_t comAt = -1;   // ms after power-on; -1: the start-up pages end by themselves
    if (r < 9) comAt = static_cast<int32_t>(300 + below(2700));
    else if (r < 13) comAt = static_cast<int32_t>(3000 + below(57000));
    const bool stormThroughStartup = r >= 16;
    comPending_ = comAt >= 0;
    if (!waitForPlanManager(poweredOnAt_, comAt)) return;
    checkRestored(true, "restored at the power-on");
    const std::vector<std::string> library = libraryListing(libraryLeftOut_);
    if (library != expectedLibrary_) {
        fail("the catalogue does not list after the power-on what it listed before the power-off\n expected:" +
             listingText(expectedLibrary_) + "\n actual:" + listingText(library));
    }
    if (!plansSetUp_ && !stopped_) setUpPlans();
    if (stormThroughStartup || stopped_) return;
    // No key until the start-up pages have ended and the map has placed the aircraft.
    const uint32_t startupEnd = poweredOnAt_ + (comAt >= 0 ? static_cast<uint32_t>(comAt) : kStartupPagesMs);
    runUntil(std::max(startupEnd, clockTicks()) + 3000, comAt);
    if (!stopped_) checkRestored(false, "once the start-up has ended");
}

// ---- the test --------------------------------------------------------------------------------

// The jump check on the whole unit: of the plans it holds, only the origin of one that became
// active may take the aircraft there at once; a library plan's origin or the modified plan's,
// neither ever active, may not, nor 0 N 0 E.
TEST(KeyStormJumpCheck, AcceptsAJumpOnlyOntoTheOriginOfAPlanThatBecameActive)
{
    ActivePlanWatch watch;
    PoweredUnit unit;
    unit.useSampleData();
    unit.powerOn();
    for (int i = 0; i < 100 && !FpStarted(); ++i) unit.runFor(100);
    ASSERT_TRUE(FpStarted());
    ASSERT_TRUE(unit.waitUntilQuiet());
    const WaypointRef ksea = unitWaypoint(DBR_AIRPORT, "KSEA");
    const WaypointRef ktcm = unitWaypoint(DBR_AIRPORT, "KTCM");
    const WaypointRef kpae = unitWaypoint(DBR_AIRPORT, "KPAE");
    const WaypointRef summa = unitWaypoint(DBR_INTERSECTION, "SUMMA");
    // KTCM - KSEA stored in the library from the modified plan, never active; KSEA - SUMMA - KPAE
    // activated; then KPAE as the modified plan's origin, never executed.
    ClearModFp();
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, ktcm), 0);
    ASSERT_EQ(SetDestination(FLIGHT_MOD, ksea), 1);
    ASSERT_NE(SaveModToLibrary(), kNone);
    ClearModFp();
    ASSERT_TRUE(activateRoute(ksea, {summa}, kpae));
    ASSERT_EQ(SetOrigin(FLIGHT_MOD, kpae), 0);
    ASSERT_TRUE(unit.waitUntilQuiet());

    const std::vector<Position> targets = jumpTargets();
    const Position far{GeoSemicirclesFromDegrees(45.0f), GeoSemicirclesFromDegrees(-100.0f)};
    struct Case {
        const char* name;
        Position to;
        bool accepted;
    } const cases[] = {
        {"the active plan's origin", {ksea.lat, ksea.lon}, true},
        {"a library plan's origin, never active", {ktcm.lat, ktcm.lon}, false},
        {"the modified plan's origin, never active", {kpae.lat, kpae.lon}, false},
        {"0 N 0 E", {0, 0}, false},
    };
    for (const Case& c : cases) {
        const std::string problem = checkMove(far, c.to, 2000, 120.0f, targets, {});
        EXPECT_EQ(problem.empty(), c.accepted) << c.name << ": " << problem;
    }
    unit.powerOff();
}

class KeyStorm : public ::testing::TestWithParam<uint64_t> {};

TEST_P(KeyStorm, KeepsThePlansAndTheAircraftAsThePilotLeftThemThroughPowerCycles)
{
    Storm storm(GetParam(), static_cast<int32_t>(envNumber("QOR_STORM_KEYS", kDefaultKeys)));
    storm.run();
}

std::vector<uint64_t> stormSeeds()
{
    if (const char* seed = std::getenv("QOR_STORM_SEED"); seed && *seed) return {std::strtoull(seed, nullptr, 0)};
    return {1, 2, 3};
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyStorm, ::testing::ValuesIn(stormSeeds()),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

}  // namespace
