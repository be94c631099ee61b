// The generator's geometry checks: a procedure drawn otherwise than its codes say is refused, the
// message naming the airport, the procedure, the transition, the leg and the miss; one drawn as
// its codes say is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>

#include <nlohmann/json.hpp>

#include "geo.h"
#include "navdb_image.h"

namespace {

using nlohmann::json;

// A point `nm` from (lat, lon) along a true bearing, as a source writes it.
json at(const std::pair<double, double>& from, double bearing, double nm)
{
    double back = 0.0, lat = 0.0, lon = 0.0;
    GeoDirect(from.first, from.second, GeoArcFromNm(nm), bearing * kRadiansPerDegree, back, lat, lon);
    return json::array({lat, lon});
}

json fix(const std::string& ident, const json& p)
{
    return {{"ident", ident}, {"lat", p[0]}, {"lon", p[1]}, {"terminal", true}, {"region", "US-WA"}};
}

// KCHK, variation 5 E, runway 36 (its threshold at 44.99 N 100 W, the runway along true north),
// the VOR CTR (declination 10 E) on that threshold. Drawn as coded:
//   - VOR/DME 36: from ARCST (CTR radial 260, 10 DME) along the 10 DME arc left to IFFIX (radial
//     170, due south 10 nm); final IFFIX, FAFIX (radial 170, 5 DME; course 350 with CTR's
//     declination, 5.0 nm), the runway (course 355 with the airport's, 5.0 nm);
//   - RNAV (GPS) 36: from RFPRE a track west to RFST, then right about RFCTR (3 nm) onto the final
//     course at IFFIX (coded to start on 265 magnetic, west);
//   - departure DEP1 from 36: heading 090 to intercept the course 355 to FAFIX.
json source()
{
    const std::pair<double, double> thr{44.99, -100.0};
    const json ifFix = at(thr, 180.0, 10.0), fafFix = at(thr, 180.0, 5.0);
    const std::pair<double, double> ifPos{ifFix[0].get<double>(), ifFix[1].get<double>()};
    const json rfCtr = at(ifPos, 90.0, 3.0);
    const std::pair<double, double> ctrPos{rfCtr[0].get<double>(), rfCtr[1].get<double>()};
    const json rfSt = at(ctrPos, 180.0, 3.0);
    const std::pair<double, double> stPos{rfSt[0].get<double>(), rfSt[1].get<double>()};
    json s;
    s["database"] = {{"enabled_mask", 1}};
    s["vors"] = json::array({{{"ident", "CTR"}, {"name", "CENTRE"}, {"freq", 116.0}, {"lat", thr.first}, {"lon", thr.second}, {"dme", true},
                              {"declination", {{"kind", "E"}, {"tenths", 100}}}, {"region", "US-WA"}}});
    s["intersections"] = json::array({fix("IFFIX", ifFix), fix("FAFIX", fafFix), fix("ARCST", at(thr, 270.0, 10.0)), fix("RFCTR", rfCtr),
                                      fix("RFST", rfSt), fix("RFPRE", at(stPos, 90.0, 3.0))});
    json apt = {{"ident", "KCHK"}, {"name", "CHECK FIELD"}, {"lat", 45.0}, {"lon", -100.0}, {"region", "US-WA"},
                {"variation", {{"kind", "E"}, {"tenths", 50}}}};
    apt["runways"] = json::array({{{"first", "36"}, {"second", "18"}, {"length_ft", 7000}, {"surface", "hard"},
                                   {"ends", json::array({json::array({thr.first, thr.second}), at(thr, 0.0, 7000.0 * 0.3048 / 1852.0)})}}});
    const json finalVor = json::array({
        {{"pt", "IF"}, {"fix", "tint:IFFIX"}},
        {{"pt", "CF"}, {"fix", "tint:FAFIX"}, {"faf", true}, {"course", 350.0}, {"length_nm", 5.0}, {"navaid", "vor:CTR"}, {"radial", 170.0}, {"dme_nm", 5.0}},
        {{"pt", "CF"}, {"runway", "36"}, {"map", true}, {"course", 355.0}, {"length_nm", 5.0}},
    });
    const json finalRnav = json::array({
        {{"pt", "IF"}, {"fix", "tint:IFFIX"}},
        {{"pt", "TF"}, {"fix", "tint:FAFIX"}, {"faf", true}},
        {{"pt", "TF"}, {"runway", "36"}, {"map", true}},
    });
    apt["approaches"] = json::array({
        {{"type", "vor"}, {"runway", "36"}, {"dme", true}, {"final", finalVor},
         {"transitions", json::array({{{"name", "ARCST"}, {"legs", json::array({
              {{"pt", "IF"}, {"fix", "tint:ARCST"}, {"iaf", true}},
              {{"pt", "AF"}, {"fix", "tint:IFFIX"}, {"turn", "L"}, {"navaid", "vor:CTR"}, {"dme_nm", 10.0}, {"radial", 170.0}}})}}})}},
        {{"type", "rnav"}, {"runway", "36"}, {"gps", true}, {"final", finalRnav},
         {"transitions", json::array({{{"name", "RFPRE"}, {"legs", json::array({
              {{"pt", "IF"}, {"fix", "tint:RFPRE"}, {"iaf", true}},
              {{"pt", "TF"}, {"fix", "tint:RFST"}},
              {{"pt", "RF"}, {"fix", "tint:IFFIX"}, {"ref_fix", "tint:RFCTR"}, {"turn", "R"}, {"radial", 265.0}}})}}})}},
    });
    apt["departures"] = json::array({{{"ident", "DEP1"}, {"runways", json::array({{{"runway", "36"}, {"legs", json::array({
        {{"pt", "CA"}, {"course", 355.0}, {"alt1", {{"ft", 1000}}}},
        {{"pt", "VI"}, {"course", 90.0}, {"turn", "R"}},
        {{"pt", "CF"}, {"fix", "tint:FAFIX"}, {"course", 355.0}, {"length_nm", 3.0}}})}}})}}});
    s["airports"] = json::array({apt});
    return s;
}

json& vorFinal(json& s) { return s["airports"][0]["approaches"][0]["final"]; }
json& arcLeg(json& s) { return s["airports"][0]["approaches"][0]["transitions"][0]["legs"][1]; }
json& rfLeg(json& s) { return s["airports"][0]["approaches"][1]["transitions"][0]["legs"][2]; }
json& departureLegs(json& s) { return s["airports"][0]["departures"][0]["runways"][0]["legs"]; }

// The VOR/DME 36 missed approach: heading 350 (north, with CTR's declination) to 3.0 DME, then
// `heading` to CTR's radial `radial` (both made true with CTR's 10 E), then direct to FAFIX.
void missedToRadial(json& s, double heading, double radial)
{
    json& f = vorFinal(s);
    f.push_back({{"pt", "VD"}, {"course", 350.0}, {"navaid", "vor:CTR"}, {"dme_nm", 3.0}});
    f.push_back({{"pt", "VR"}, {"course", heading}, {"turn", "R"}, {"navaid", "vor:CTR"}, {"radial", radial}});
    f.push_back({{"pt", "DF"}, {"fix", "tint:FAFIX"}});
}

// DEP1 starting at a fix instead of the runway, its heading of 090 (095 true) then starting there.
void departFrom(json& s, const std::string& ref) { departureLegs(s)[0] = {{"pt", "IF"}, {"fix", ref}}; }
json& fixNamed(json& s, const std::string& ident)
{
    for (json& f : s["intersections"])
        if (f["ident"] == ident) return f;
    return s["intersections"][0];
}
// Moves a fix `nm` along a true bearing.
void move(json& s, const std::string& ident, double bearing, double nm)
{
    json& f = fixNamed(s, ident);
    const json p = at({f["lat"].get<double>(), f["lon"].get<double>()}, bearing, nm);
    f["lat"] = p[0];
    f["lon"] = p[1];
}

std::pair<double, double> positionOf(json& s, const std::string& ident)
{
    const json& f = fixNamed(s, ident);
    return {f["lat"].get<double>(), f["lon"].get<double>()};
}

// The RNAV (GPS) 36 final joined from XIFIX, 5 nm out from FAFIX on a course `off` degrees from the
// final course (true north), without its transition (which ends at IFFIX).
void joinFinalFrom(json& s, double off)
{
    const json x = fix("XIFIX", at(positionOf(s, "FAFIX"), 180.0 + off, 5.0));
    s["intersections"].push_back(x);
    json& rnav = s["airports"][0]["approaches"][1];
    rnav["final"][0]["fix"] = "tint:XIFIX";
    rnav.erase("transitions");
}

// A transition SIDEX into IFFIX from 5 nm out on a true bearing from it, added to approach `a` (0
// the VOR/DME 36, 1 the RNAV (GPS) 36): the turn at IFFIX onto the final is 180 - bearing; with
// `reversal`, a procedure turn coded at IFFIX.
void transitionFrom(json& s, size_t a, double bearing, bool reversal = false)
{
    const json x = fix("SIDEX", at(positionOf(s, "IFFIX"), bearing, 5.0));
    s["intersections"].push_back(x);
    json legs = json::array({{{"pt", "IF"}, {"fix", "tint:SIDEX"}, {"iaf", true}}, {{"pt", "TF"}, {"fix", "tint:IFFIX"}}});
    if (reversal) legs.push_back({{"pt", "PI"}, {"fix", "tint:IFFIX"}, {"course", 130.0}, {"turn", "R"}, {"length_nm", 10.0}});
    s["airports"][0]["approaches"][a]["transitions"].push_back({{"name", "SIDEX"}, {"legs", legs}});
}

// KCHK with a west variation of 5 degrees: the runway's course and the circle's coded start made
// magnetic with it.
void westVariation(json& s)
{
    s["airports"][0]["variation"] = {{"kind", "W"}, {"tenths", 50}};
    vorFinal(s)[2]["course"] = 5.0;
    rfLeg(s)["radial"] = 275.0;
}

TEST(NavdbChecks, AProcedureDrawnAsItsCodesSayIsWritten)
{
    struct {
        const char* name;
        std::function<void(json&)> edit;
    } cases[] = {
        {"as drawn", [](json&) {}},
        {"an intermediate segment joining the final 20 degrees off its course", [](json& s) { joinFinalFrom(s, 20.0); }},
        {"a true course taken as true", [](json& s) {
             vorFinal(s)[2]["course"] = 0.0;
             vorFinal(s)[2]["course_true"] = true;
         }},
        {"a west variation subtracted", westVariation},
        {"a transition turning 110 degrees onto a final flown on a VOR", [](json& s) { transitionFrom(s, 0, 70.0); }},
        {"a transition reversing at a fix with a procedure turn there", [](json& s) { transitionFrom(s, 0, 20.0, true); }},
        {"a heading from 3 DME to a radial ahead of it", [](json& s) { missedToRadial(s, 20.0, 10.0); }},
        {"a heading from a fix to intercept a course ahead of it", [](json& s) { departFrom(s, "tint:ARCST"); }},
    };
    for (auto& c : cases) {
        json s = source();
        c.edit(s);
        std::string log;
        EXPECT_FALSE(navdbBuildImage(s.dump(), &log).empty()) << c.name << ":\n" << log;
    }
}

TEST(NavdbChecks, AProcedureDrawnOtherwiseIsRefusedNamingTheLegAndTheMiss)
{
    struct {
        const char* name;
        std::function<void(json&)> plant;
        const char* message;
    } cases[] = {
        {"an arc off its DME distance", [](json& s) { arcLeg(s)["dme_nm"] = 10.5; },
         "KCHK VOR/DME 36 transition ARCST leg 2 (AF): starts 10.00 nm from CTR, coded 10.50"},
        {"an arc's end off its DME distance", [](json& s) { arcLeg(s)["dme_nm"] = 10.5; },
         "KCHK VOR/DME 36 transition ARCST leg 2 (AF): ends 10.00 nm from CTR, coded 10.50"},
        {"an arc's end off its radial", [](json& s) { arcLeg(s)["radial"] = 180.0; },
         "KCHK VOR/DME 36 transition ARCST leg 2 (AF): ends on radial 170.0 of CTR, coded 180.0"},
        {"a radius-to-fix leg with two radii", [](json& s) { move(s, "RFST", 180.0, 0.5); },
         "KCHK RNAV (GPS) 36 transition RFPRE leg 3 (RF): starts 3.50 and ends 3.00 nm from RFCTR (two radii)"},
        {"a radius-to-fix leg coded to start off its circle's tangent", [](json& s) { rfLeg(s)["radial"] = 245.0; },
         "KCHK RNAV (GPS) 36 transition RFPRE leg 3 (RF): coded to start on 245.0, its circle starts on 265.0"},
        {"a radius-to-fix leg not tangent to the track before it", [](json& s) { move(s, "RFPRE", 0.0, 1.0); },
         "KCHK RNAV (GPS) 36 transition RFPRE leg 3 (RF): starts on a track of 270.0"},
        {"a radius-to-fix leg not tangent to the course after it", [](json& s) {
             // The circle turned about IFFIX: both ends on it, but it ends across the final course.
             json& c = fixNamed(s, "RFCTR");
             const json& i = fixNamed(s, "IFFIX");
             const json p = at({i["lat"].get<double>(), i["lon"].get<double>()}, 135.0, 3.0);
             c["lat"] = p[0];
             c["lon"] = p[1];
             json& st = fixNamed(s, "RFST");
             const json q = at({p[0].get<double>(), p[1].get<double>()}, 225.0, 3.0);
             st["lat"] = q[0];
             st["lon"] = q[1];
         },
         "KCHK RNAV (GPS) 36 transition RFPRE leg 3 (RF): ends on a track of 45.0, 45.0 from the course"},
        {"a final approach fix off the final course's line", [](json& s) { move(s, "FAFIX", 90.0, 0.3); },
         "KCHK VOR/DME 36 final leg 2 (CF): FAFIX lies 0.30 nm off the final course (355.0 into RW36)"},
        {"an intermediate segment joining the final more than 30 degrees off its course", [](json& s) { joinFinalFrom(s, 35.0); },
         "KCHK RNAV (GPS) 36 final leg 1 (IF): XIFIX joins the final course 35.0 off it at FAFIX, more than 30 (355.0 into RW36)"},
        {"a final approach fix beyond the missed-approach point", [](json& s) {
             json& f = fixNamed(s, "FAFIX");
             const json p = at({44.99, -100.0}, 0.0, 1.0);
             f["lat"] = p[0];
             f["lon"] = p[1];
         },
         "KCHK VOR/DME 36 final leg 2 (CF): FAFIX lies 1.00 nm beyond the missed-approach point on the final course (355.0 into RW36)"},
        {"a west variation added", [](json& s) { s["airports"][0]["variation"] = {{"kind", "W"}, {"tenths", 50}}; },
         "KCHK VOR/DME 36 final leg 3 (CF): coded course 355.0, its fixes lie on 5.0"},
        {"a transition reversing at its fix with no course reversal", [](json& s) { transitionFrom(s, 0, 20.0); },
         "KCHK VOR/DME 36 transition SIDEX leg 2 (TF): IFFIX: a turn of 160.0 from 200.0 onto 0.0 (true), more than 120 with no course "
         "reversal (PI, HF, HA, HM) coded there"},
        {"a transition turning more than 90 degrees onto an RNAV final", [](json& s) { transitionFrom(s, 1, 70.0); },
         "KCHK RNAV (GPS) 36 transition SIDEX leg 2 (TF): IFFIX: a turn of 110.0 from 250.0 onto "},
        {"a coded course against its fixes", [](json& s) { vorFinal(s)[2]["course"] = 345.0; },
         "KCHK VOR/DME 36 final leg 3 (CF): coded course 345.0, its fixes lie on 355.0"},
        {"a course made true with the airport's variation where the leg names a VOR", [](json& s) { vorFinal(s)[1]["course"] = 355.0; },
         "KCHK VOR/DME 36 final leg 2 (CF): coded course 355.0, its fixes lie on 350.0"},
        {"a coded length against its fixes", [](json& s) { vorFinal(s)[1]["length_nm"] = 5.5; },
         "KCHK VOR/DME 36 final leg 2 (CF): coded 5.5 nm long, its fixes are 5.00 nm apart"},
        {"a fix off its coded radial", [](json& s) { vorFinal(s)[1]["radial"] = 175.0; },
         "KCHK VOR/DME 36 final leg 2 (CF): FAFIX lies 0.44 nm from where CTR radial 175.0 at 5.00 nm puts it (on radial 170.0 at 5.00 nm)"},
        {"an intercept followed by a direct-to", [](json& s) { departureLegs(s)[2] = {{"pt", "DF"}, {"fix", "tint:FAFIX"}}; },
         "KCHK departure DEP1 runway 36 leg 2 (VI): followed by a DF leg, which has no course to intercept"},
        {"an intercept ending the procedure", [](json& s) { departureLegs(s).erase(2); },
         "KCHK departure DEP1 runway 36 leg 2 (VI): an intercept leg ends the procedure: no course to intercept"},
        {"a heading from 3 DME diverging from the radial it is to meet", [](json& s) { missedToRadial(s, 20.0, 340.0); },
         "KCHK VOR/DME 36 final leg 5 (VR): heading 20.0 (30.0 true) never meets radial 340.0 of CTR: the two meet "},
        {"a heading from 3 DME parallel to the radial it is to meet", [](json& s) { missedToRadial(s, 20.0, 20.0); },
         "KCHK VOR/DME 36 final leg 5 (VR): heading 20.0 (30.0 true) never meets radial 20.0 of CTR: it runs parallel to it, 1.50 nm off"},
        {"a heading from 3 DME meeting only the reciprocal of the radial", [](json& s) { missedToRadial(s, 250.0, 150.0); },
         "KCHK VOR/DME 36 final leg 5 (VR): heading 250.0 (260.0 true) never meets radial 150.0 of CTR: it crosses the reciprocal 3.0"},
        {"a heading from a fix away from the course it is to intercept", [](json& s) { departFrom(s, "tint:RFCTR"); },
         "KCHK departure DEP1 runway 36 leg 2 (VI): heading 90.0 (95.0 true) never meets the course 355.0 to FAFIX: the two meet "},
    };
    for (auto& c : cases) {
        json s = source();
        c.plant(s);
        std::string error;
        EXPECT_TRUE(navdbBuildImage(s.dump(), &error).empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ":\n" << error;
        EXPECT_NE(error.find("nothing written"), std::string::npos) << c.name;
    }
}

// The sample region's VOR/DME 34C at Seattle-Tacoma as it was once coded: from 3.0 DME north of
// SEA a heading of 010 to PAE's 190 radial, which lies 12 nm west and runs with the heading.
TEST(NavdbChecks, TheSampleMissedApproachToARadialItNeverMeetsIsRefused)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(QOR_SOURCE_DIR) / "data";
    std::ifstream in(data / "navdb/pnw_authored.json");
    json authored = json::parse(in);
    int planted = 0;
    for (json& a : authored["airport_extras"]) {
        if (a["ident"] != "KSEA") continue;
        for (json& p : a["approaches"]) {
            if (p["type"] != "vor" || p.value("runway", "") != "34C") continue;
            for (json& leg : p["final"])
                if (leg["pt"] == "VR") {
                    leg["radial"] = 190.0;
                    ++planted;
                }
        }
    }
    ASSERT_EQ(planted, 1) << "the missed approach's heading to PAE's radial";
    const fs::path dir = fs::temp_directory_path() / ("navdb_checks_sample_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "pnw_authored.json") << authored.dump();
    const std::string cmd = std::string(QOR_BINARY_DIR) + "/bin/navdb build --out " + (dir / "out").string() + " --name S --wmm " +
                            (data / "wmm/WMM2025.COF").string() + " " + (data / "navdb/pnw_airports.json").string() + " " +
                            (dir / "pnw_authored.json").string() + " " + (data / "navdb/pnw_search.json").string() + " 2>" +
                            (dir / "log").string() + " >/dev/null";
    const int rc = std::system(cmd.c_str());
    std::ifstream logIn(dir / "log");
    const std::string log((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
    const bool written = fs::exists(dir / "out" / "S.bin");
    fs::remove_all(dir);
    EXPECT_NE(rc, 0);
    EXPECT_FALSE(written);
    EXPECT_NE(log.find("KSEA VOR/DME 34C final leg 5 (VR): heading 10.0 (30.0 true) never meets radial 190.0 of PAE: it runs parallel to it, "
                       "12.10 nm off where the leg starts"),
              std::string::npos)
        << log;
}

// A source of the readers' tests, whose legs exercise the decoding of codes rather than a chart,
// says so and is written unchecked.
TEST(NavdbChecks, ASourceMaySayItsProceduresAreNotCharts)
{
    json s = source();
    arcLeg(s)["dme_nm"] = 10.5;
    s["database"]["check_procedures"] = false;
    std::string log;
    EXPECT_FALSE(navdbBuildImage(s.dump(), &log).empty()) << log;
}

}  // namespace
