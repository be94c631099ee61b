// The guidance's debug command set "NAV" ("Nav Guidance & Path Def"): prints the navigation plan
// (ACT, DATA), the path of a leg (TRANS), the sequencing checks (SEQ) and the guidance state
// (STATE). The guidance process hands it references to its own records at its start; the commands
// only read them. Reached through the unit's console (whose registration does nothing on the
// host) and the headless runner's "console NAV ..." command.
//
// Threads: the console's caller (the headless runner's main thread, tests) reads the guidance
// task's records. The guidance holds navguiConsoleLock() while it handles a signal and a command
// holds it while it prints, so a command sees the records of one cycle. The lock is a host mutex
// taken outside every unit lock by the guidance and around nothing but the printing by a command.
#pragma once

#include <cstdint>
#include <mutex>

#include "navrecords.h"
#include "pathdef.h"
#include "seqline.h"

// A sequencing check of the guidance: two lines (first: the bisector, second: the perpendicular)
// and the kind of test that passes it. The guidance keeps 11: 0 main, 1-5 entry, 6-10 exit.
struct NavguiCheckLine {
    SequenceLine line;
    int32_t direction;             // the turn direction kept beside the line
};
struct NavguiSequenceCheck {
    int32_t kind;                  // SequenceTest
    NavguiCheckLine first;
    NavguiCheckLine second;
};
constexpr int32_t kNavguiChecks = 11;

// The guidance's records the commands read.
struct NavguiConsoleRecords {
    const NavPlanImage* plan;
    const NavLeg* active;                      // working copy of the active leg
    const NavguiSequenceCheck* checks;         // kNavguiChecks entries
    const LegSequenceMsg* sequence;
};

// Keeps the references and registers the set with the console. Called by the guidance on its
// thread with navguiConsoleLock() held.
void navguiNavCommandInit(const NavguiConsoleRecords& records);
// One command line of the set ("ACT 3 2", "HELP", ...). The line is cut up in place.
void navguiNavDispatch(char* line);
std::mutex& navguiConsoleLock();

// Name tables of the output ("???" outside each table).
const char* navguiTransitionName(int32_t kind);
const char* navguiTurnName(int32_t direction);
const char* navguiLegTypeName(int32_t type);
