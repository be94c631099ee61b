// End to end with keys only: the legs the unit does not fly, flown as the user guide's "A leg the
// unit does not fly" flies them, on its plan KPAE - KSEA from an empty active plan. The LOC 16C
// through PAE: at ALDER a heading of 200 to intercept the final, flown with the map page's ATK and
// SPD and ended with OBS where the aircraft crosses the final course, or earlier on the heading;
// left alone, the leg is never ended and the aircraft flies the stored manual track north. The
// VOR/DME 34C's missed approach: a heading of 343 to 3.0 DME from SEA (read on the nearest page),
// then a heading of 010 to PAE's 160 radial, ended with OBS where the nearest page reads PAE's
// bearing 340, and on to ALDER and into its hold. The moving-map output gives the position, the
// track and the active waypoint every second.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

// The guide's keys half a second apart, its knob detents 150 ms apart.
std::string keys(std::initializer_list<const char*> names) { return pressEach(names, 500); }
std::string wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }
// Fast detents of the inner knob (10 degrees in the SPD box): 0xE0 0x47 right.
std::string fastRight(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "key 224 71\nwait 150\n";
    return s;
}

// The plan of the guide (that of "An arrival"), the cursor left on KSEA's row, and the approach
// page opened on it.
std::string planToApproachPage()
{
    std::string s = wait(3500) + keys({"COM", "MAP", "SOFT3", "LINE5"});
    s += presses("INNER_RIGHT", 10) + presses("OUTER_RIGHT", 1) + presses("INNER_RIGHT", 13) + keys({"ENTER"});
    s += presses("OUTER_RIGHT", 1) + presses("INNER_RIGHT", 2) + keys({"ENTER"});
    return s + keys({"OUTER_RIGHT", "CLR", "LINE4"});
}

// The selection (the line key of its kind, the approach, the transition) loaded, the discontinuity
// before the transition removed, EXEC, ENTER, CLR (the pop-up of a non-GPS approach; nothing to
// close otherwise), MAP.
std::string loadAndExec(const char* kind, int approachSteps)
{
    std::string s = planToApproachPage() + keys({kind}) + presses("INNER_RIGHT", approachSteps);
    s += presses("OUTER_RIGHT", 1) + presses("INNER_RIGHT", 1) + keys({"ENTER"}) + presses("OUTER_LEFT", 2);
    return s + keys({"CLR", "SOFT2", "ENTER"}) + wait(1000) + keys({"CLR", "MAP"});
}

// ATK off from the map page's first function keys, its pop-up closed.
std::string atkOff() { return keys({"CLR", "FUNC", "FUNC", "FUNC", "SOFT1", "CLR"}); }
// With "Pilot Nav, Suspended" on the banner: CLR (the function keys back on the first bar), SPD,
// the track turned right by `tens` fast and `ones` slow detents, ENTER.
std::string spd(int tens, int ones)
{
    return keys({"CLR", "FUNC", "FUNC", "FUNC", "SOFT3"}) + fastRight(tens) + presses("INNER_RIGHT", ones) +
           keys({"ENTER"});
}
// ATK on after OBS (the function keys back on the first bar), its pop-up closed.
std::string atkOn() { return keys({"FUNC", "FUNC", "FUNC", "SOFT1", "CLR"}); }

// One second of the moving-map output.
struct Frame {
    double lat = 0.0, lon = 0.0;   // degrees
    int track = -1;                // magnetic
    std::string waypoint;          // the active waypoint, empty with none
    double distance = -1.0;        // nm to it (tenths), -1 with none
};

// "N 47 4073": degrees, then minutes in hundredths.
double coordinate(const std::string& r)
{
    if (r.size() < 9) return 0.0;
    const size_t space = r.find(' ', 2);
    const double degrees = std::stoi(r.substr(2, space - 2));
    const double minutes = std::stoi(r.substr(space + 1)) / 100.0;
    const double v = degrees + minutes / 60.0;
    return r[0] == 'S' || r[0] == 'W' ? -v : v;
}

std::vector<Frame> mapcomFrames(const std::filesystem::path& file)
{
    std::vector<Frame> out;
    for (const std::vector<std::string>& records : mapcomRecords(file)) {
        Frame f;
        bool position = false;
        for (const std::string& rec : records) {
            if (rec.size() < 2) continue;
            const std::string v = rec.substr(1);
            switch (rec[0]) {
            case 'A': f.lat = coordinate(v); position = true; break;
            case 'B': f.lon = coordinate(v); break;
            case 'C': if (v[0] != '-') f.track = std::stoi(v); break;
            case 'E': if (v.size() == 5 && v[0] != '-') f.distance = std::stoi(v) / 10.0; break;
            case 'K': if (f.waypoint.empty()) f.waypoint = v.substr(0, v.find_last_not_of(' ') + 1); break;
            default: break;
            }
        }
        if (position && f.track >= 0) out.push_back(f);
    }
    return out;
}

struct Point {
    double lat, lon;
};
constexpr Point kSea{47.43528, -122.30972};
constexpr Point kPae{47.91991, -122.27773};
constexpr Point kAlder{47.67759, -122.29372};
constexpr Point kLakee{47.64329, -122.33653};
constexpr Point kMagno{47.55371, -122.32445};

// Flat-earth nm: east and north of `from`.
double eastNm(Point from, Point to) { return (to.lon - from.lon) * 60.0 * std::cos(from.lat * M_PI / 180.0); }
double northNm(Point from, Point to) { return (to.lat - from.lat) * 60.0; }
double distanceNm(Point a, Point b) { return std::hypot(eastNm(a, b), northNm(a, b)); }
// How far `p` lies off the line through `a` and `b`.
double offLineNm(Point p, Point a, Point b)
{
    const double ex = eastNm(a, b), ny = northNm(a, b);
    return std::fabs(ex * northNm(a, p) - ny * eastNm(a, p)) / std::hypot(ex, ny);
}
Point at(const Frame& f) { return {f.lat, f.lon}; }

int off(int track, int course)
{
    int d = (track - course) % 360;
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// The first frame from `from` on whose active waypoint is `name` (frames.size() when none).
size_t firstWith(const std::vector<Frame>& frames, const std::string& name, size_t from = 0)
{
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].waypoint == name) return i;
    return frames.size();
}
size_t lastWith(const std::vector<Frame>& frames, const std::string& name)
{
    size_t last = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].waypoint == name) last = i;
    return last;
}

// With ATK on after OBS the aircraft flies the final to MAGNO and on to the runway.
void expectFinalFlown(const std::vector<Frame>& frames, size_t obs)
{
    const size_t runway = firstWith(frames, "RW16C", obs);
    ASSERT_LT(runway, frames.size()) << "the unit sequenced at MAGNO";
    for (size_t i = obs; i < runway; ++i) {
        EXPECT_EQ(frames[i].waypoint, "MAGNO") << "second " << i - obs << " after OBS";
    }
    double closest = 99.0;
    for (size_t i = obs; i < runway; ++i) closest = std::min(closest, distanceNm(at(frames[i]), kMagno));
    EXPECT_LT(closest, 0.15) << "nm from MAGNO";
    for (size_t i = runway + 10; i < frames.size() && frames[i].waypoint == "RW16C"; ++i) {
        EXPECT_LE(std::abs(off(frames[i].track, 160)), 2) << "second " << i - runway << " after MAGNO";
    }
}

class HeadlessPilotNav : public HeadlessDriveTest {
protected:
    std::vector<Frame> fly(const std::string& script)
    {
        const RunResult r = runHeadless(drive_.path(), "--data . --mapcom mapcom.bin", script + "quit\n");
        EXPECT_EQ(r.status, 0) << r.errors;
        output_ = r.output;
        return mapcomFrames(std::filesystem::path(drive_.path()) / "mapcom.bin");
    }
    std::string output_;   // the console's answers

    // The VOR/DME 34C's missed approach flown by the guide's keys, OBS `obsMs` after the nearest
    // page's VOR list is opened on the heading to the radial; `atTheRadial` when that is where the
    // radial is crossed.
    void flyMissedApproach(int obsMs, bool atTheRadial);
};

// LOC 16C through PAE, EXEC: ALDER some 8 minutes on.
std::string loc16c() { return loadAndExec("LINE3", 0); }

// The guide's keys: ATK off with "Pilot Nav in 10 sec" or so on the banner, at ALDER CLR and SPD
// from 167 to 200, OBS where the aircraft crosses the final course some 90 s on, ATK on.
TEST_F(HeadlessPilotNav, TheHeadingAtAlderFlownByTheGuidesKeysInterceptsTheFinal)
{
    // The manual track's pop-up, once closed, leaves nothing on the message page.
    std::string script = loc16c() + wait(476000) + atkOff() + "console MSG LIST\n" + wait(13000);
    script += spd(3, 3);
    script += wait(90000) + keys({"OBS"}) + atkOn() + wait(240000);
    const std::vector<Frame> frames = fly(script);

    const std::vector<std::string> messages = lists(output_);
    ASSERT_EQ(messages.size(), 1u) << output_;
    EXPECT_EQ(messages[0].find(" 34 seq"), std::string::npos) << messages[0];
    const size_t alder = lastWith(frames, "ALDER");
    ASSERT_LT(alder, frames.size()) << "ALDER was the active waypoint";
    EXPECT_LE(frames[alder].distance, 0.1) << "nm from ALDER when its leg ended";
    const size_t obs = firstWith(frames, "MAGNO", alder);
    ASSERT_LT(obs, frames.size()) << "OBS made the leg to MAGNO active";
    ASSERT_GT(obs, alder + 60) << "the heading was flown for a minute and more";
    // Between ALDER and OBS: no active waypoint, the heading of 200 once the aircraft has turned.
    for (size_t i = alder + 1; i < obs; ++i) {
        EXPECT_EQ(frames[i].waypoint, "") << "second " << i - alder << " after ALDER";
        if (i > alder + 10) {
            EXPECT_LE(std::abs(off(frames[i].track, 200)), 2) << "second " << i - alder << " after ALDER";
        }
    }
    // OBS where the guide has it: on the final course, just south of LAKEE.
    EXPECT_LT(offLineNm(at(frames[obs]), kLakee, kMagno), 0.3) << "nm off the final at OBS";
    EXPECT_LT(northNm(kLakee, at(frames[obs])), 0.0) << "south of LAKEE";
    EXPECT_LT(distanceNm(at(frames[obs]), kLakee), 1.0);

    expectFinalFlown(frames, obs);
}

// OBS earlier, half a minute along the heading, makes the leg to MAGNO active at once; the aircraft
// keeps 200 until ATK half a minute later, then joins the final from where it is.
TEST_F(HeadlessPilotNav, ObsEarlierOnTheHeadingAndTheFinalJoinedFromWhereTheAircraftIs)
{
    std::string script = loc16c() + wait(476000) + atkOff() + wait(13000);
    script += spd(3, 3);
    script += wait(30000) + keys({"OBS"}) + wait(30000) + atkOn() + wait(300000);
    const std::vector<Frame> frames = fly(script);

    const size_t alder = lastWith(frames, "ALDER");
    ASSERT_LT(alder, frames.size()) << "ALDER was the active waypoint";
    const size_t obs = firstWith(frames, "MAGNO", alder);
    ASSERT_LT(obs, frames.size()) << "OBS made the leg to MAGNO active";
    ASSERT_LT(obs, alder + 60) << "OBS on the heading, before the final";
    EXPECT_GT(offLineNm(at(frames[obs]), kLakee, kMagno), 0.5) << "nm off the final at OBS";
    for (size_t i = alder + 11; i < obs + 25 && i < frames.size(); ++i) {
        EXPECT_LE(std::abs(off(frames[i].track, 200)), 2) << "second " << i - alder << " after ALDER, before ATK";
    }
    expectFinalFlown(frames, obs);
}

// Left alone the leg at ALDER is never ended: no active waypoint, and the aircraft flies the stored
// manual track (north) for as long as it is left.
TEST_F(HeadlessPilotNav, LeftAloneTheHeadingAtAlderIsNeverEnded)
{
    const std::vector<Frame> frames = fly(loc16c() + wait(720000));
    const size_t alder = lastWith(frames, "ALDER");
    ASSERT_LT(alder, frames.size());
    ASSERT_GT(frames.size(), alder + 180) << "three minutes past ALDER";
    for (size_t i = alder + 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].waypoint, "") << "second " << i - alder << " after ALDER";
        if (i > alder + 2) {   // the output's track a second behind
            EXPECT_LE(std::abs(off(frames[i].track, 345)), 2) << "second " << i - alder << " after ALDER";
        }
    }
    EXPECT_GT(northNm(kLakee, at(frames.back())), 4.0) << "the aircraft flew on north";
}

void HeadlessPilotNav::flyMissedApproach(int obsMs, bool atTheRadial)
{
    std::string script = loadAndExec("LINE4", 1) + wait(1790000) + keys({"OBS"}) + wait(5000) + atkOff();
    script += wait(15000) + keys({"CLR", "NRST", "LINE2"}) + wait(89000) + keys({"OBS", "MAP"});
    script += spd(2, 7) + wait(20000) + keys({"NRST", "LINE2"}) + wait(obsMs) + "console NRST LIST\n";
    script += keys({"OBS", "MAP"}) + atkOn() + wait(540000);
    const std::vector<Frame> frames = fly(script);

    const size_t threshold = lastWith(frames, "RW34C");
    ASSERT_LT(threshold, frames.size()) << "RW34C was the active waypoint";
    const size_t alder = firstWith(frames, "ALDER", threshold);
    ASSERT_LT(alder, frames.size()) << "the leg to ALDER became active";
    // From the threshold the heading of the final (343 by SEA's radials, 348 by the variation
    // the unit gives the track with) up to the DME, then 010 (015).
    size_t turn = threshold + 1;
    while (turn < alder && std::abs(off(frames[turn].track, 348)) <= 1) ++turn;
    ASSERT_LT(turn, alder);
    ASSERT_GT(turn, threshold + 60) << "the heading to the DME was flown for a minute and more";
    const double dme = distanceNm(at(frames[turn]), kSea);
    EXPECT_GE(dme, 3.0) << "nm from SEA where the aircraft turned";
    EXPECT_LE(dme, 3.3) << "nm from SEA where the aircraft turned (OBS at 3.0, then the keys of SPD)";
    for (size_t i = threshold + 1; i < alder; ++i) EXPECT_EQ(frames[i].waypoint, "") << "second " << i - threshold;
    for (size_t i = turn + 5; i < alder; ++i) {
        EXPECT_LE(std::abs(off(frames[i].track, 15)), 2) << "second " << i - turn << " on the heading of 010";
    }
    // PAE's 160 radial runs due south of PAE (160 with its 20 E): ahead of the heading, crossed
    // some 2 nm on, where the nearest page reads PAE's bearing 340.
    const double east = eastNm(kPae, at(frames[alder]));
    if (atTheRadial) {
        EXPECT_LE(std::fabs(east), 0.3) << "nm east of PAE's 160 radial where OBS ended the heading";
        const size_t row = output_.find("PAE    | 110.60 |");
        ASSERT_NE(row, std::string::npos) << output_;
        EXPECT_NE(output_.substr(row, output_.find('\n', row) - row).find("| 340@"), std::string::npos) << output_;
    } else {
        EXPECT_LT(east, -0.3) << "nm east of PAE's 160 radial where OBS ended the heading";
    }
    // With ATK on the aircraft reaches ALDER, enters the hold, and comes back to ALDER on the
    // inbound course.
    size_t over = frames.size();
    for (size_t i = alder; i < frames.size() && over == frames.size(); ++i)
        if (distanceNm(at(frames[i]), kAlder) < 0.3) over = i;
    ASSERT_LT(over, frames.size()) << "the aircraft reached ALDER";
    size_t away = over;
    while (away < frames.size() && distanceNm(at(frames[away]), kAlder) < 1.0) ++away;
    ASSERT_LT(away, frames.size()) << "the hold's entry took the aircraft away from ALDER";
    bool inbound = false;
    for (size_t i = away; i < frames.size() && !inbound; ++i) {
        inbound = distanceNm(at(frames[i]), kAlder) < 0.3 && std::abs(off(frames[i].track, 163)) <= 3;
    }
    EXPECT_TRUE(inbound) << "back over ALDER on the hold's inbound course 163";
    for (size_t i = alder; i < frames.size(); ++i) EXPECT_EQ(frames[i].waypoint, "ALDER") << "second " << i - alder;
}

// The VOR/DME 34C through SUMMA, OBS on its final (SUSP lit there), ATK off, at the threshold the
// nearest page's VORs; OBS at 3.0 DME from SEA some 90 s on; SPD from 348 to 15 (the chart's 010
// with PAE's declination, 20 E, flown with the 15 E where the aircraft is); the nearest page's
// VORs again, OBS where PAE's bearing reads 340 (PAE's 160 radial, a minute on) or earlier; ATK
// on: direct to ALDER and into the hold there, its inbound course 163.
TEST_F(HeadlessPilotNav, TheMissedApproachFlownByTheGuidesKeysTurnsAtTheDmeAndGoesOnToAlder)
{
    flyMissedApproach(43000, true);
}

// OBS half a minute before the radial: the heading ends there, and the aircraft goes direct to ALDER
// from where it is.
TEST_F(HeadlessPilotNav, TheMissedApproachWithObsBeforeTheRadialGoesOnToAlderFromWhereTheAircraftIs)
{
    flyMissedApproach(13000, false);
}

}  // namespace
