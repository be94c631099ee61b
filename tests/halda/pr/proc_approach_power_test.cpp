// The whole unit on the sample database and the virtual clock, driven by keys only as the pilot
// drives it: a plan KBFI - KSEA made on the flight-plan page, the ILS 16L with its SEA transition
// loaded from the procedure page (ENTER before the preview is drawn, or after), the modified plan
// executed, and the approach flown to the missed-approach point. The flight phase goes from
// terminal to approach and the CDI full scale narrows with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "fp.h"
#include "fp_disp.h"
#include "headless_script.h"
#include "hostclock.h"
#include "p_cdi.h"
#include "p_navexe.h"
#include "power_fixture.h"
#include "simframe.h"

namespace {

std::string repeat(const char* line, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// The plan KBFI - KSEA (the identifiers picked with the knobs), then PROC, the destination's
// approach, type ILS, the transition field and its first fix (SEA); `previewWait` before ENTER.
std::string loadApproachScript(int previewWait)
{
    // The settings store starts empty here: its notices pop up one after the other, each holding
    // the keys until CLR.
    std::string s = "wait 500\nkey COM\nwait 1000\n" + repeat("key CLR\nwait 300\n", 4) + "key MAP\nwait 500\nkey SOFT3\nwait 500\nkey LINE5\nwait 500\n";
    s += repeat("key INNER_RIGHT\nwait 150\n", 10) + "key OUTER_RIGHT\nwait 150\n" +
         repeat("key INNER_RIGHT\nwait 150\n", 1) + "key CRSR\nwait 150\nkey INNER_RIGHT\nwait 150\n";   // KBFI
    s += "key ENTER\nwait 300\nkey OUTER_RIGHT\nwait 150\n" + repeat("key INNER_RIGHT\nwait 150\n", 14);  // KSEA
    s += "key ENTER\nwait 500\n";
    s += "key FUNC\nwait 300\nkey SOFT2\nwait 500\n";         // PROC
    s += "key LINE4\nwait 300\nkey LINE2\nwait 300\n";        // the destination's approach, ILS
    s += "key OUTER_RIGHT\nwait 300\nkey INNER_RIGHT\nwait " + std::to_string(previewWait) + "\n";
    s += "key ENTER\nwait 1000\n";                            // loaded: the plan page on the modified plan
    return s;
}

// The discontinuity after KBFI deleted and the modified plan executed.
std::string executeScript()
{
    return repeat("key OUTER_LEFT\nwait 150\n", 8) + repeat("key OUTER_RIGHT\nwait 150\n", 2) +
           "key CLR\nwait 300\nkey SOFT2\nwait 300\nkey ENTER\nwait 1000\nkey MAP\nwait 1000\n";
}

void runScript(PoweredUnit& unit, const std::string& script)
{
    std::istringstream in(script);
    std::string line, error;
    while (std::getline(in, line)) {
        ScriptCommand c;
        ASSERT_TRUE(parseScriptLine(line, c, error)) << line << ": " << error;
        if (c.kind == ScriptCommand::Kind::Key) {
            for (uint16_t code : c.codes) simPostKeyCode(&code);
        } else if (c.kind == ScriptCommand::Kind::Wait) {
            unit.runFor(c.milliseconds);
        }
    }
}

struct ActiveApproach {
    bool present = false;
    std::string transition;
};

ActiveApproach activeApproach()
{
    FpSummary s{};
    GetFpSummary(FLIGHT_ACT, &s);
    ActiveApproach a;
    for (size_t i = 1; i < kSelectionSize; ++i) a.present = a.present || s.approach[i] != 0;
    a.transition.assign(reinterpret_cast<const char*>(s.approach + kSelectionTransition));
    return a;
}

// The to-fix identifier of the active navigation leg.
std::string activeFix()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    if (f == nullptr) return "";
    const NavPlanImage& image = CurrentNav(f).image;
    const int16_t leg = image.header.activeLeg;
    std::string ident;
    if (leg >= 0 && leg < kNavPlanLegs) {
        WaypointRef w{};
        std::memcpy(&w, image.legs[leg].to, sizeof w);
        ident.assign(w.ident, strnlen(w.ident, sizeof w.ident));
    }
    ReleaseFlight(f);
    return ident;
}

TEST(ProcedureApproachFlight, AnIlsLoadedFromTheProcedurePageIsFlownToTheMissedApproachPoint)
{
    struct Case {
        const char* name;
        int previewWait;   // ms between the last change of selection and ENTER
    } const cases[] = {{"ENTER before the preview", 200}, {"ENTER after the preview", 1500}};
    PoweredUnit unit;
    unit.useSampleData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit.powerOn();
        runScript(unit, loadApproachScript(c.previewWait));
        {
            FpSummary s{};
            GetFpSummary(FLIGHT_MOD, &s);
            EXPECT_STREQ(reinterpret_cast<const char*>(s.approach + kSelectionTransition), "SEA")
                << "the modified plan holds the approach with its transition";
        }
        runScript(unit, executeScript());
        const ActiveApproach approach = activeApproach();
        ASSERT_TRUE(approach.present) << "the approach is in the active plan";
        EXPECT_EQ(approach.transition, "SEA");

        // Fly: the phase and the CDI full scale as the CDI box shows them, every 5 s.
        bool terminal = false, approachPhase = false, reachedRunway = false;
        int32_t terminalScale = 0, approachScale = 0;
        for (int step = 0; step < 400 && !(reachedRunway && approachPhase); ++step) {
            unit.runFor(5000);
            const CdiView cdi = cdiView();
            if (cdi.flightPhase == FLIGHT_PHASE_TERMINAL && !approachPhase) {
                terminal = true;
                terminalScale = cdi.record.fullScale;
            }
            if (cdi.flightPhase == FLIGHT_PHASE_APPROACH) {
                approachPhase = true;
                approachScale = approachScale == 0 ? cdi.record.fullScale : std::min(approachScale, cdi.record.fullScale);
            }
            if (activeFix() == "RW16L") reachedRunway = true;
        }
        EXPECT_TRUE(terminal) << "the terminal phase on the way in";
        EXPECT_TRUE(approachPhase) << "the approach phase";
        EXPECT_TRUE(reachedRunway) << "the leg to the missed-approach point is flown";
        EXPECT_EQ(terminalScale, 100) << "1 nm full scale in the terminal phase";
        EXPECT_GT(approachScale, 0);
        EXPECT_LE(approachScale, 30) << "the CDI scale narrows to the approach's";
        unit.powerOff();
    }
}

}  // namespace
