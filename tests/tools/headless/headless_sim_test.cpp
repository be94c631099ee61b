// End to end with keys only, on the sample database, with no flight plan: the pilot holds at the
// waypoint the direct-to page offers, or flies direct to it and clears the plan on the plan page,
// or flies direct to it and powers the unit off; each soon after the start-up or later, or with
// the power-off soon or late after the direct-to. The simulated aircraft stays where it is and
// flies the direct-to from there (after a power-on: from where the simulator starts it): the
// moving-map output never leaves the start airport's area.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "headless_drive.h"
#include "navrecords.h"

namespace {

// The start-up ended with COM, then the map.
const char* kToMap = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 2000\n";
// After a power-on: COM at 3 s, then the map, and a while of flight.
const char* kPowerOnToMap = "wait 3000\nkey COM\nwait 1000\nkey MAP\nwait 20000\n";

const char* kHold = "key DIRECT\nwait 1000\nkey LINE2\nwait 1000\nkey ENTER\nwait 1000\n";
const char* kDirect = "key DIRECT\nwait 1000\nkey ENTER\nwait 2000\n";
// The plan page's catalogue, CLR on the active plan, ENTER to "Clear Active Plan?", the map.
const char* kClear = "key SOFT3\nwait 1000\nkey CLR\nwait 500\nkey ENTER\nwait 1000\nkey MAP\nwait 1000\n";

struct Position {
    double lat, lon;
};

// The positions of the moving-map output's records ("A" hemisphere, degrees, minutes and
// hundredths; "B" likewise), in degrees.
std::vector<Position> mapcomPositions(const std::filesystem::path& file)
{
    std::ifstream f(file, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Position> out;
    for (size_t at = s.find("\x02" "A"); at != std::string::npos; at = s.find("\x02" "A", at + 1)) {
        char ns = 0, ew = 0;
        int latDeg = 0, latMin = 0, latHundredths = 0, lonDeg = 0, lonMin = 0, lonHundredths = 0;
        const std::string record = s.substr(at + 1, 24);
        if (std::sscanf(record.c_str(), "A%c %2d %2d%2d\rB%c %3d %2d%2d", &ns, &latDeg, &latMin, &latHundredths, &ew,
                        &lonDeg, &lonMin, &lonHundredths) != 8)
            continue;
        const double lat = latDeg + (latMin + latHundredths / 100.0) / 60.0;
        const double lon = lonDeg + (lonMin + lonHundredths / 100.0) / 60.0;
        out.push_back({ns == 'S' ? -lat : lat, ew == 'W' ? -lon : lon});
    }
    return out;
}

struct SimCase {
    const char* name;
    std::string script;   // after the start-up; the power-off follows
    bool powerCycle;      // on again: COM at 3 s, the map, 20 s of flight
    const char* flown;    // the leg the aircraft flies at the end
};

void PrintTo(const SimCase& c, std::ostream* os) { *os << c.name; }

class HeadlessSim : public HeadlessDriveTest, public ::testing::WithParamInterface<SimCase> {
protected:
    HeadlessSim() : HeadlessDriveTest("sim", true) {}
    RunResult runWithOutput(const std::string& script)
    {
        return runHeadless(drive_.path(), "--data . --mapcom mapcom.bin", script);
    }
};

TEST_P(HeadlessSim, TheAircraftStaysWhereItIsAndFliesTheDirectToFromThere)
{
    const SimCase& c = GetParam();
    RunResult r = runWithOutput(std::string(kToMap) + c.script + "console NAV DATA\nshot first.png\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string last = r.output;
    if (c.powerCycle) {
        r = runWithOutput(std::string(kPowerOnToMap) + "console FP LIST ACT\nconsole NAV DATA\nshot second.png\nquit\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        last = r.output;
        EXPECT_NE(last.find("length = 0"), std::string::npos) << "no plan after the power-on\n" << last;
        shot("second.png");
    }
    shot("first.png");
    EXPECT_NE(last.find(c.flown), std::string::npos) << last;
    // Still on the direct-to, the hold fix far ahead: the hold's entry is chosen while the leg
    // before it is flown, the hold itself is not entered.
    EXPECT_NE(last.find("Active leg 1\n"), std::string::npos) << last;

    const std::vector<Position> positions = mapcomPositions(std::filesystem::path(drive_.path()) / "mapcom.bin");
    ASSERT_GT(positions.size(), 20u) << "the moving-map output's positions";
    int far = 0;
    for (const Position& p : positions)
        far += std::fabs(p.lat - kSimStartLatitude) > 0.5 || std::fabs(p.lon - kSimStartLongitude) > 0.5;
    EXPECT_EQ(far, 0) << "positions away from the start airport's area, of " << positions.size();
}

INSTANTIATE_TEST_SUITE_P(
    Timings, HeadlessSim,
    ::testing::Values(
        SimCase{"HoldSoon", std::string(kHold) + "wait 60000\n", false, "  2  HM         AA12"},
        SimCase{"HoldLater", std::string("wait 30000\n") + kHold + "wait 60000\n", false, "  2  HM         AA12"},
        SimCase{"ClearSoon", std::string(kDirect) + kClear + "wait 20000\n", true, "  1  DF         AA12"},
        SimCase{"ClearLater", std::string("wait 30000\n") + kDirect + kClear + "wait 500\n", true,
                "  1  DF         AA12"},
        SimCase{"DirectOffSoon", std::string(kDirect), true, "  1  DF         AA12"},
        SimCase{"DirectOffLate", std::string(kDirect) + "wait 70000\n", true, "  1  DF         AA12"}),
    [](const ::testing::TestParamInfo<SimCase>& i) { return std::string(i.param.name); });

}  // namespace
