// End to end with keys only: BANGR3, the first departure under the departure page's "ALL", on the
// user guide's plan KSEA - KPDX, flown as a pilot flies it: climbing through its heading leg's
// altitude (400 ft before EXEC, 2,400 ft 45 s after, 5,900 ft a minute later: the leg to SEA then
// becomes active 2.5 nm north of SEA, the aircraft heading north) or above it with OBS.
// Its course-to-fix leg to SEA becomes active where the aircraft happens to be; the unit must fly
// it to SEA (the leg ends there, not miles short), name the turn at SEA the way the aircraft turns
// onto the leg to KPDX (171 magnetic), and fly that turn without going past the new course. The
// moving-map output gives the active waypoint, its distance and the track every second; the
// message list every 5 s gives the advisories.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

// The keys of the guide's example, half a second apart.
std::string keys(std::initializer_list<const char*> names) { return pressEach(names, 500); }

// The map page's "SPD" box (its own function keys showing): the altitude stepped by thousands
// (fast detents, 0xE0 0x47 right, 0xE0 0x4F left) and hundreds, accepted.
std::string altitude(int thousands, int hundreds)
{
    std::string s = "key SOFT3\nwait 300\nkey OUTER_RIGHT\nwait 150\n";
    for (int i = 0; i < std::abs(thousands); ++i) s += thousands > 0 ? "key 224 71\nwait 150\n" : "key 224 79\nwait 150\n";
    s += presses(hundreds > 0 ? "INNER_RIGHT" : "INNER_LEFT", std::abs(hundreds));
    return s + "key ENTER\nwait 300\n";
}

// The plan of the user guide's departure, KSEA to KPDX (docs/headless.md's keys), from the map
// page with its own function keys; BANGR3 loaded ("ALL", LINE4), the discontinuity removed, EXEC.
std::string bangr3(const std::string& beforeExec)
{
    std::string s = "wait 3500\n" + keys({"COM", "MAP", "FUNC", "FUNC", "FUNC"}) + beforeExec +
                     keys({"FUNC", "SOFT3", "LINE5"});
    s += presses("INNER_RIGHT", 10) + presses("OUTER_RIGHT", 1) + presses("INNER_RIGHT", 15) + keys({"ENTER"});
    s += presses("OUTER_RIGHT", 1) + presses("INNER_LEFT", 2) + presses("OUTER_RIGHT", 1) + presses("INNER_RIGHT", 1);
    s += presses("OUTER_RIGHT", 1) + presses("INNER_RIGHT", 1) + keys({"ENTER"});
    s += keys({"OUTER_RIGHT", "CLR", "OUTER_LEFT", "LINE2", "LINE4", "ENTER"});
    return s + keys({"OUTER_RIGHT", "CLR", "SOFT2", "ENTER", "MAP", "FUNC", "FUNC", "FUNC"});
}

// One second of the moving-map output: active waypoint, its distance (nm) and the magnetic track.
struct Frame {
    std::string waypoint;
    double distance = -1.0;
    int track = -1;
};

std::vector<Frame> mapcomFrames(const std::filesystem::path& file)
{
    std::vector<Frame> out;
    for (const std::vector<std::string>& records : mapcomRecords(file)) {
        Frame frame;
        for (const std::string& record : records) {
            if (record.size() > 1 && record[0] == 'K') frame.waypoint = record.substr(1, record.find_last_not_of(' '));
            if (record.size() == 6 && record[0] == 'E' && record[1] != '-') frame.distance = std::stoi(record.substr(1)) / 10.0;
            if (record.size() == 4 && record[0] == 'C' && record[1] != '-') frame.track = std::stoi(record.substr(1));
        }
        if (!frame.waypoint.empty() && frame.track >= 0) out.push_back(frame);
    }
    return out;
}

int wrap(int degrees)
{
    while (degrees > 180) degrees -= 360;
    while (degrees <= -180) degrees += 360;
    return degrees;
}

constexpr int kNextCourse = 171;     // SEA to KPDX, magnetic
constexpr double kAtFixNm = 0.5;
constexpr int kOvershootDegrees = 5;
constexpr int kWatchedFrames = 90;

struct Flight {
    const char* name;
    std::string beforeExec;
    std::string afterExec;
};

void PrintTo(const Flight& f, std::ostream* os) { *os << f.name; }

class HeadlessDepartureTurn : public HeadlessDriveTest, public ::testing::WithParamInterface<Flight> {};

TEST_P(HeadlessDepartureTurn, TheLegToSeaEndsThereAndItsTurnIsToldTheWayItIsFlown)
{
    const Flight& flight = GetParam();
    std::string script = bangr3(flight.beforeExec) + flight.afterExec;
    for (int i = 0; i < 60; ++i) script += "wait 5000\nconsole MSG LIST\n";
    const RunResult r = runHeadless(drive_.path(), "--data . --mapcom mapcom.bin", script + "quit\n");
    ASSERT_EQ(r.status, 0) << r.errors;

    const std::vector<Frame> frames = mapcomFrames(std::filesystem::path(drive_.path()) / "mapcom.bin");
    size_t last = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].waypoint == "SEA") last = i;
    ASSERT_LT(last, frames.size()) << "SEA was the active waypoint";
    ASSERT_LT(last + kWatchedFrames, frames.size()) << "the flight goes on past SEA";
    ASSERT_EQ(frames[last + 1].waypoint, "KPDX");
    EXPECT_LE(frames[last].distance, kAtFixNm) << "nm from SEA when its leg ended";

    // The turn at SEA: from the track there onto the leg to KPDX, the shorter way.
    const int turn = wrap(kNextCourse - frames[last].track);
    const char* words = turn < 0 ? "Left to" : "Right to";
    int past = -180;
    for (size_t i = last + 1; i <= last + kWatchedFrames; ++i) {
        const int off = wrap(frames[i].track - kNextCourse);
        past = std::max(past, turn < 0 ? -off : off);
    }
    EXPECT_LE(past, kOvershootDegrees) << "degrees past 171 after the turn at SEA (from " << frames[last].track << ")";

    // The message list's last advisory onto 171 (the highest sequence) names that direction.
    static const std::regex advisory(R"(35 seq (\d+) banner, raise: ((Left|Right) to) .{0,3}171&)");
    int seq = -1;
    std::string named;
    for (std::sregex_iterator m(r.output.begin(), r.output.end(), advisory), end; m != end; ++m) {
        if (std::stoi((*m)[1].str()) < seq) continue;
        seq = std::stoi((*m)[1].str());
        named = (*m)[2].str();
    }
    EXPECT_EQ(named, words) << "the turn at SEA from " << frames[last].track << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Bangr3, HeadlessDepartureTurn,
    ::testing::Values(Flight{"ClimbingThroughItsHeadingLeg", altitude(-4, -6),
                             "wait 45000\n" + altitude(2, 0) + "wait 60000\n" + altitude(3, 5)},
                      Flight{"AboveItsHeadingLegWithObs", "", "wait 20000\nkey OBS\nwait 500\n"}),
    [](const ::testing::TestParamInfo<Flight>& i) { return std::string(i.param.name); });

}  // namespace
