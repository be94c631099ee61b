/*
 * Drives the unit by posted key codes alone and decides the next key from what the screen state
 * shows. Whatever the pilot does comes down to press, which posts the codes and then lets virtual
 * time pass in wait, where the unit acts on them and the observer is called. The helpers for
 * labels, lists, spelling and dials read the state again after a press and stop after a fixed
 * number of tries, so a page that behaves unexpectedly ends in a false result and not in an
 * endless loop. The larger actions chain these helpers, mostly starting from the map, and give up
 * at the first step that returns false.
 */
#include "pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "db.h"
#include "enterwpt.h"
#include "fp.h"
#include "headless_script.h"
#include "menu.h"
#include "navmap_sim.h"
#include "p_key.h"
#include "p_plan.h"
#include "p_proc.h"
#include "plan_page.h"
#include "proc_page.h"
#include "simframe.h"

namespace {

// With more than 100 ms between them, two detents fall into separate knob windows and count as two
// small steps.
constexpr uint32_t kKnobPauseMs = 120;
constexpr uint32_t kObserverStepMs = 200;   // the simulated aircraft's step   // longer than the key process's 100 ms knob window
constexpr int32_t kMaxFunctionBanks = 6;
constexpr int32_t kMaxListSteps = 60;
// Counts rounds of dial, not detents: one round may send six.
constexpr int32_t kMaxDialTurns = 200;

// The page-key banks as the function-key bar draws them (banks 2 to 4).
constexpr const char* kPageBankLabels[3][4] = {
    {"MSG", "PROC", "FPL", "TMR"}, {"PAN", "CHK", "USER", "SYS"}, {"PTK", "", "", ""}};

// The four labels the function-key bar shows now.
void shownFunctionLabels(std::string (&out)[4])
{
    // A numbered bank leaves all four labels empty, so functionKey finds no match there and moves
    // on with FUNC. In bank 1, slots count from 1 and a slot in another state than the two tested
    // reads as empty.
    const KeyView v = keyView();
    for (std::string& s : out) s.clear();
    if (v.numberedBank) return;
    if (v.bank == 1) {
        for (int32_t i = 0; i < 4; ++i)
            if (v.slotState[i + 1] == SOFTKEY_NORMAL || v.slotState[i + 1] == SOFTKEY_HIGHLIGHTED)
                out[i] = v.slotLabel[i + 1];
    } else if (v.bank >= 2 && v.bank <= 4) {
        for (int32_t i = 0; i < 4; ++i) out[i] = kPageBankLabels[v.bank - 2][i];
    }
}

constexpr const char* kSoftKeys[4] = {"SOFT1", "SOFT2", "SOFT3", "SOFT4"};
constexpr const char* kLineKeys[5] = {"LINE1", "LINE2", "LINE3", "LINE4", "LINE5"};

std::string trimmed(const char* text)
{
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The identifier the entry shows on its first row (up to the region name).
std::string entryIdent()
{
    std::string row(EnterWptRowText(0));
    const size_t space = row.find(' ');
    return space == std::string::npos ? row : row.substr(0, space);
}

}  // namespace

// Keeps the first reason, since later ones tend to follow from it, and returns false so that
// callers can return its result directly. When an action fails with no reason stored, the false
// came from runFor.
bool Pilot::fail(const std::string& why)
{
    if (failure.empty()) failure = why;
    return false;
}

// With an observer the time is cut into steps: 500 ms runs as 200, 200 and 100, with a call after
// each. A step that fails ends the wait without a call.
bool Pilot::wait(uint32_t ms)
{
    if (!observer) return unit_.runFor(ms);
    for (uint32_t done = 0; done < ms; done += kObserverStepMs) {
        const uint32_t step = std::min(kObserverStepMs, ms - done);
        if (!unit_.runFor(step)) return false;
        observer(step);
    }
    return true;
}

bool Pilot::press(const char* key, uint32_t waitMs)
{
    // Posting does not run the unit; the codes are handled during the wait that follows.
    for (uint16_t code : keyNameCodes(key)) simPostKeyCode(&code);
    return wait(waitMs);
}

bool Pilot::turn(const char* knob, int32_t detents)
{
    for (int32_t i = 0; i < detents; ++i)
        if (!press(knob, kKnobPauseMs)) return false;
    return true;
}

// The remaining steps are read from the screen in each round, so a lost or differently counted
// detent is made up for in the next one.
bool Pilot::dial(const char* up, const char* down, const std::function<int32_t()>& steps, int32_t bigStep)
{
    for (int32_t i = 0; i < kMaxDialTurns; ++i) {
        const int32_t n = steps();
        if (n == 0) return true;
        const std::vector<uint16_t> codes = keyNameCodes(n > 0 ? up : down);
        // The first detent of a knob window goes out alone; five more within it make one big step.
        const int32_t detents = std::abs(n) > bigStep ? 6 : 1;
        for (int32_t d = 0; d < detents; ++d)
            for (uint16_t code : codes) simPostKeyCode(&code);
        // The extra 30 ms let the knob window close before the field is read again.
        if (!wait(kKnobPauseMs + 30)) return false;
    }
    return fail("a field does not reach its value");
}

bool Pilot::startUp()
{
    // The settings store starts empty: its notices pop up one after the other, each holding the
    // keys until CLR.
    if (!wait(500) || !press("COM", 1000)) return false;
    // The number of CLR presses is fixed and does not depend on how many notices show.
    for (int32_t i = 0; i < 4; ++i)
        if (!press("CLR", 300)) return false;
    return press("MAP", 500);
}

// A true result means that the keys went out; the page shown afterwards is not checked.
bool Pilot::toMap()
{
    // A pop-up message holds every key but CLR: read, it is cleared.
    for (int32_t i = 0; i < 5 && !keyView().keysEnabled; ++i)
        if (!press("CLR", 300)) return false;
    return press("MAP", 400);
}

// Compares whole labels in the bank shown, then presses FUNC for the next bank, six banks at most.
// The labels in the failure text are those of the bank reached last.
bool Pilot::functionKey(const char* label)
{
    for (int32_t bank = 0; bank < kMaxFunctionBanks; ++bank) {
        std::string shown[4];
        shownFunctionLabels(shown);
        for (int32_t i = 0; i < 4; ++i)
            if (shown[i] == label) return press(kSoftKeys[i], 400);
        if (!press("FUNC", 250)) return false;
    }
    const KeyView v = keyView();
    std::string shown[4];
    shownFunctionLabels(shown);
    return fail(std::string("no function key reads ") + label + " (bank " + std::to_string(v.bank) + ": " + shown[0] + " " +
                shown[1] + " " + shown[2] + " " + shown[3] + (v.keysEnabled ? "" : ", keys held") + ")");
}

// Takes the first label from the top that contains the text, so the text must be distinctive
// enough on the current menu; pagedLineKey compares exactly.
bool Pilot::lineKey(const char* label)
{
    MenuState menu{};
    menuSave(&menu);
    for (int32_t i = 0; i < kMenuLabelCount; ++i)
        if (std::strstr(menu.labels[i], label) != nullptr) return press(kLineKeys[i], 400);
    return fail(std::string("no side-menu label reads ") + label);
}

bool Pilot::spell(const char* ident)
{
    // To the first character of the identifier row.
    for (int32_t i = 0; i < 20 && !(g_dbSearch.cursorRow == 0 && g_dbSearch.cursorColumn == 0); ++i)
        if (!press(g_dbSearch.cursorRow == 0 ? "OUTER_LEFT" : "OUTER_RIGHT", kKnobPauseMs)) return false;
    const size_t length = std::strlen(ident);
    for (size_t c = 0; c < length; ++c) {
        // The length test comes first because the entry can be shorter than the column being set,
        // and indexing would then go past its end.
        for (int32_t spin = 0; spin < kIdentSpinChars && (entryIdent().size() <= c || entryIdent()[c] != ident[c]); ++spin)
            if (!press("INNER_RIGHT", kKnobPauseMs)) return false;
        const std::string shown = entryIdent();
        // Compares everything up to this column, not just the new character, so a change in an
        // earlier one is noticed as well.
        if (shown.compare(0, c + 1, ident, c + 1) != 0) return fail("the entry offers no " + std::string(ident) + ", shows " + shown);
        // The entry may already show the full identifier before its last character has been
        // dialled; the rest then needs no turning.
        if (shown == ident) return true;
        if (!press("OUTER_RIGHT", kKnobPauseMs)) return false;
    }
    // Reached when the entry still showed more than the wanted identifier after its last
    // character; the move to the next column gets one last look.
    return entryIdent() == ident || fail("the entry shows " + entryIdent() + ", not " + ident);
}

bool Pilot::makePlan(const char* origin, const std::vector<const char*>& via, const char* destination)
{
    if (!toMap() || !functionKey("FPL") || !lineKey("Edit")) return false;
    // The destination goes in before the waypoints between, because the loop below uses its row as
    // the end of the search.
    if (!spell(origin) || !press("ENTER", 400) || !spell(destination) || !press("ENTER", 600)) return false;
    for (const char* w : via) {
        // The new waypoint goes in after the last row before the destination that takes one.
        PlanPage& p = planPage();
        int32_t after = -1;
        // Later rows overwrite earlier ones, so the last suitable row wins and the waypoints keep
        // the order of the list. Discontinuity rows are passed over even when they allow an
        // insertion.
        for (int32_t r = 0; r < p.editCount && p.editRows[r].kind != DLK_DEST; ++r)
            if (p.editRows[r].insert && p.editRows[r].kind != LEG_DSC) after = r;
        if (after < 0) return fail("no plan row takes a waypoint");
        // p is a reference to the page itself, so the cursor read here already reflects the last
        // press.
        for (int32_t i = 0; i < 60 && p.editCursor != after; ++i)
            if (!press(p.editCursor < after ? "OUTER_RIGHT" : "OUTER_LEFT", kKnobPauseMs)) return false;
        if (!lineKey("Wpt") || !spell(w) || !press("ENTER", 600)) return false;
    }
    return executeModified();
}

// Works on the plan page as it stands and does not go to the map first, so the caller must have
// that page open.
bool Pilot::executeModified(bool joinRoute)
{
    PlanPage& p = planPage();
    // Removes one discontinuity per round, the last in the list first, and scans again because a
    // deletion changes the rows. Ten rounds at most.
    for (int32_t guard = 0; joinRoute && guard < 10; ++guard) {
        int32_t disco = -1;
        for (int32_t r = 0; r < p.editCount; ++r)
            if (p.editRows[r].kind == LEG_DSC) disco = r;
        if (disco < 0) break;
        for (int32_t i = 0; i < 60 && p.editCursor != disco; ++i)
            if (!press(p.editCursor < disco ? "OUTER_RIGHT" : "OUTER_LEFT", kKnobPauseMs)) return false;
        if (!press("CLR", 400)) return false;
    }
    if (!functionKey("EXEC") || !press("ENTER", 1000)) return false;
    return toMap();
}

bool Pilot::activateVectors()
{
    // When the procedure page offers no VTF key, functionKey fails here and ENTER is never
    // pressed.
    if (!toMap() || !functionKey("PROC") || !functionKey("VTF") || !press("ENTER", 1000)) return false;
    return toMap();
}

bool Pilot::directTo(const char* ident)
{
    // With a plan the page lists its waypoints first: "DB" opens the identifier entry.
    if (!toMap() || !press("DIRECT", 500)) return false;
    std::string shown[4];
    shownFunctionLabels(shown);
    // Without a "DB" key on the bar the identifier entry is taken to be open already.
    if (std::find(std::begin(shown), std::end(shown), "DB") != std::end(shown) && !functionKey("DB")) return false;
    if (!spell(ident) || !press("ENTER", 1000)) return false;
    return toMap();
}

// Moves the field cursor first, then searches the list under it by its displayed text. The kind
// and field together decide which text that is.
bool Pilot::pickInList(uint8_t kind, uint8_t field, const char* name)
{
    for (int32_t i = 0; i < 6 && procView().field != field; ++i)
        if (!press("OUTER_RIGHT", 300)) return false;
    if (procView().field != field) return fail("the selection's field cursor does not reach field " + std::to_string(field));
    // Field 1 is the transition for an approach, the runway for an arrival and the procedure
    // identifier for a departure. Field 2 is the transition whatever the kind.
    auto shown = [&]() {
        const ProcData d = procCurrentSelection();
        if (field == 2 || (kind == PROC_APPROACH && field == 1)) return std::string(d.transition);
        if (kind == PROC_APPROACH) return std::string(d.approachName);
        if (kind == PROC_ARRIVAL && field == 1) return std::string(d.runway);
        return std::string(d.identifier);
    };
    // From the first entry of the list down.
    for (int32_t i = 0; i < kMaxListSteps; ++i)
        if (!press("INNER_LEFT", 150)) return false;
    for (int32_t i = 0; i < kMaxListSteps && trimmed(shown().c_str()) != name; ++i) {
        const std::string before = shown();
        if (!press("INNER_RIGHT", 300)) return false;
        // A turn that changes nothing means the end of the list, so further turns are pointless.
        if (shown() == before) break;
    }
    return trimmed(shown().c_str()) == name || fail("the selection offers no " + std::string(name) + " (last " + shown() + ")");
}

// Needs an exact match after trailing blanks are dropped, since a runway such as 16 would
// otherwise also match 16L.
bool Pilot::pagedLineKey(const char* label)
{
    for (int32_t page = 0; page < 8; ++page) {
        MenuState menu{};
        menuSave(&menu);
        for (int32_t i = 0; i < kMenuLabelCount; ++i)
            if (trimmed(menu.labels[i]) == label) return press(kLineKeys[i], 400);
        // On a menu without "More" the search ends here, with lineKey's message as the stored
        // failure.
        if (!lineKey("More")) return false;
    }
    return fail(std::string("no side-menu page offers ") + label);
}

// The runway comes from the side menu, then the procedure and transition from the selection's
// fields. A null transition keeps the one the page proposes. The plan is left modified;
// executeModified makes it active.
bool Pilot::loadDeparture(const char* runway, const char* procedure, const char* transition)
{
    if (!toMap() || !functionKey("PROC") || !press("LINE2", 400)) return false;
    if (!pagedLineKey(runway)) return false;
    if (!pickInList(PROC_DEPARTURE, 1, procedure)) return false;
    if (transition != nullptr && !pickInList(PROC_DEPARTURE, 2, transition)) return false;
    return press("ENTER", 1000);
}

// Here the side menu gives the procedure, and the transition is set before the runway. Null for
// either keeps the page's own choice.
bool Pilot::loadArrival(const char* procedure, const char* transition, const char* runway)
{
    if (!toMap() || !functionKey("PROC") || !press("LINE3", 400)) return false;
    if (!pagedLineKey(procedure)) return false;
    if (transition != nullptr && !pickInList(PROC_ARRIVAL, 2, transition)) return false;
    if (runway != nullptr && !pickInList(PROC_ARRIVAL, 1, runway)) return false;
    return press("ENTER", 1000);
}

bool Pilot::loadApproach(const char* approachType, const char* approach, const char* transition)
{
    // The type label is matched by containment, unlike the runway and procedure labels of the
    // other two loaders.
    if (!toMap() || !functionKey("PROC") || !press("LINE4", 400) || !lineKey(approachType)) return false;
    if (!pickInList(PROC_APPROACH, 0, approach)) return false;
    if (transition != nullptr && !pickInList(PROC_APPROACH, 1, transition)) return false;
    return press("ENTER", 1000);
}

bool Pilot::setPosition(double latitude, double longitude)
{
    if (!toMap() || !functionKey("PPOS")) return false;
    if (!navmapSimView().positionOpen) return fail("the position box did not open");
    auto split = [](double degrees, int32_t (&out)[3]) {
        const double a = std::fabs(degrees);
        // A degree has 6000 hundredths of a minute. 47.4489 gives 284693, which splits into 47
        // degrees, 26 minutes and 93 hundredths. Rounding before the split carries properly:
        // 47.99999 becomes 48, 0, 0.
        int32_t hundredths = static_cast<int32_t>(std::lround(a * 6000.0));
        out[0] = hundredths / 6000;
        out[1] = hundredths / 100 % 60;
        out[2] = hundredths % 100;
    };
    int32_t lat[3], lon[3];
    split(latitude, lat);
    split(longitude, lon);
    // Each field: its value in the box, the value wanted and its modulo.
    const std::function<int32_t()> shown[8] = {
        [] { return int32_t{navmapSimView().latDegrees}; },    [] { return int32_t{navmapSimView().latMinutes}; },
        [] { return int32_t{navmapSimView().latHundredths}; }, [] { return navmapSimView().latHemisphere == 'N' ? 0 : 1; },
        [] { return int32_t{navmapSimView().lonDegrees}; },    [] { return int32_t{navmapSimView().lonMinutes}; },
        [] { return int32_t{navmapSimView().lonHundredths}; }, [] { return navmapSimView().lonHemisphere == 'E' ? 0 : 1; },
    };
    // Hemispheres are coded 0 for N and E and 1 for S and W, with modulo 2, so they can be dialled
    // like the numbers.
    const int32_t wanted[8] = {lat[0], lat[1], lat[2], latitude >= 0 ? 0 : 1, lon[0], lon[1], lon[2], longitude >= 0 ? 0 : 1};
    const int32_t modulo[8] = {90, 60, 100, 2, 180, 60, 100, 2};
    for (int32_t f = 0; f < 8; ++f) {
        for (int32_t i = 0; i < 8 && navmapSimView().positionCursor != f; ++i)
            if (!press("OUTER_RIGHT", kKnobPauseMs)) return false;
        // Takes the shorter way round, relying on the field rolling over. Minutes from 10 to 50
        // are 40 up, more than half of 60, so the result is 20 down. Adding m before the second
        // remainder keeps negative differences in range.
        auto steps = [&]() {
            const int32_t m = modulo[f];
            int32_t up = ((wanted[f] - shown[f]()) % m + m) % m;
            return up > m / 2 ? up - m : up;
        };
        if (!dial("INNER_RIGHT", "INNER_LEFT", steps, 5)) return false;
    }
    return press("ENTER", 400);
}

bool Pilot::setSpeedAltitude(int32_t knots, int32_t feet)
{
    if (!toMap() || !functionKey("SPD")) return false;
    if (!navmapSimView().courseOpen) return fail("the speed box did not open");
    // The cursor: 1 speed, 2 altitude (with auto track the track is not offered).
    for (int32_t i = 0; i < 3 && navmapSimView().courseCursor != 1; ++i)
        if (!press("OUTER_RIGHT", kKnobPauseMs)) return false;
    // Speed moves in steps of 5 knots, and the division drops the remainder: wanting 123 with 120
    // shown gives 0 steps, so the field counts as reached. Altitude below works the same way in
    // steps of 100 feet.
    auto speedSteps = [knots]() { return (knots - static_cast<int32_t>(navmapSimView().speed)) / 5; };
    if (knots > 0 && !dial("INNER_RIGHT", "INNER_LEFT", speedSteps, 4)) return false;
    for (int32_t i = 0; i < 3 && navmapSimView().courseCursor != 2; ++i)
        if (!press("OUTER_RIGHT", kKnobPauseMs)) return false;
    auto altitudeSteps = [feet]() { return (feet - static_cast<int32_t>(navmapSimView().altitude)) / 100; };
    // A big step is ten small ones, 1000 feet.
    if (!dial("INNER_RIGHT", "INNER_LEFT", altitudeSteps, 10)) return false;
    return press("ENTER", 400);
}

bool Pilot::setAltitude(int32_t feet) { return setSpeedAltitude(0, feet); }

bool Pilot::setAutoTrack(bool on)
{
    // ATK toggles, so pressing it in the wanted state would switch the wrong way.
    if ((navmapSimView().autoTrack != 0) == on) return true;
    if (!toMap() || !functionKey("ATK")) return false;
    return (navmapSimView().autoTrack != 0) == on || fail("ATK does not switch the auto track");
}

bool Pilot::flyTrack(int32_t trueDegrees)
{
    // Auto track goes off first because the box offers the track field only without it.
    if (!setAutoTrack(false) || !toMap() || !functionKey("SPD")) return false;
    if (!navmapSimView().courseOpen) return fail("the speed box did not open");
    for (int32_t i = 0; i < 3 && navmapSimView().courseCursor != 0; ++i)
        if (!press("OUTER_LEFT", kKnobPauseMs)) return false;
    // Turns the shorter way: from 350 to 10 is 20 up, from 10 to 350 is 20 down, and exactly 180
    // goes up.
    auto steps = [trueDegrees]() {
        const int32_t up = ((trueDegrees - navmapSimView().trackTrue) % 360 + 360) % 360;
        return up > 180 ? up - 360 : up;
    };
    if (!dial("INNER_RIGHT", "INNER_LEFT", steps, 10)) return false;
    return press("ENTER", 400);
}
