// The generator: it refuses what the format cannot hold (naming the item, writing nothing), and
// its `verify` decodes its own images through the unit's readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "FrmToNxt.h"
#include "db.h"
#include "db_unpk.h"
#include "geo.h"
#include "magvar.h"
#include "magvar_section.h"
#include "navdb_image.h"
#include "proc.h"

namespace {

using nlohmann::json;

// Feeds the generator edited copies of a small JSON source and checks either the refusal it gives
// or the image it builds. Most edits go through `edited`, which returns the changed source as text
// for `navdbBuildImage`; an empty result means refusal, and the text passed back by pointer
// carries the errors or warnings. Tests that look inside an image install it first, then find a
// record's key and unpack from there with the unit's own readers. The last two tests run the built
// `navdb` program instead, in a temporary folder, and judge its status and output.
std::string edited(const std::function<void(json&)>& edit)
{
    // Parsed anew on each call, so one case's edit cannot reach the next. The edits pick items by
    // position (`airports[0]` is KTST, `airports[1]` is KOTH), so reordering the small source
    // makes them hit other items and the expected messages fail.
    json j = json::parse(navdbSmallSource());
    edit(j);
    return j.dump();
}

TEST(NavdbGenerator, RefusesWhatTheFormatCannotHold)
{
    // Each edit breaks one limit in a source that otherwise builds, so the refusal can only come
    // from that limit. `message` is the part of the error that must appear, beginning in most
    // cases with the item's kind and identifier.
    struct { const char* name; std::function<void(json&)> edit; const char* message; } cases[] = {
        {"airport name too long", [](json& j) { j["airports"][1]["name"] = "A NAME FAR TOO LONG FOR THE FIFTEEN BYTES OF ITS FIELD XQZJ"; }, "airport KOTH: name"},
        {"lower-case text", [](json& j) { j["vors"][0]["name"] = "Testville"; }, "VOR TST: name \"Testville\""},
        {"identifier too long", [](json& j) { j["ndbs"][0]["ident"] = "NBXYZ"; }, "identifier \"NBXYZ\""},
        {"frequency off the raster", [](json& j) { j["vors"][1]["freq"] = 108.02; }, "VOR TWO: navigation frequency"},
        {"communication frequency out of band", [](json& j) { j["airports"][0]["frequencies"][0]["freq"] = 34.1; }, "airport KTST frequency ATIS: navigation frequency 34.1"},
        {"unknown reference", [](json& j) { j["airways"][0]["points"][1] = "int:NOPE"; }, "airway V1: reference \"int:NOPE\""},
        {"a direction short of the points", [](json& j) { j["airways"][0]["directions"] = json::array({0, 1}); }, "airway V1: directions needs one value per point"},
        {"a point direction beyond 2", [](json& j) { j["airways"][0]["directions"] = json::array({0, 3, 0}); }, "airway V1: point direction 3"},
        {"latitude outside the earth", [](json& j) { j["intersections"][1]["lat"] = 91.0; }, "intersection BRAVO: latitude"},
        {"airspace name too long", [](json& j) { j["airspaces"][0]["name"] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-/.,"; }, "airspace 0123456789"},
        {"runway too long", [](json& j) { j["airports"][0]["runways"][1]["length_ft"] = 30000; }, "airport KTST runway 18/36: length"},
    };
    for (auto& c : cases) {
        std::string error;
        // Refusal is an empty vector, not an exception; the reason comes back through `error`,
        // which is declared inside the loop so that no text from an earlier case can satisfy the
        // search.
        const std::vector<uint8_t> img = navdbBuildImage(edited(c.edit), &error);
        EXPECT_TRUE(img.empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("nothing written"), std::string::npos) << c.name;
    }
}

// A departure or an arrival names its runway: an end of one of its airport's runways, or "ALL".
// The unit shows the runway as stored: an arrival written without one read "RW00".
TEST(NavdbGenerator, RefusesAProcedureRunwayTheAirportDoesNotHave)
{
    // A procedure gives its runway in one of two forms: a "runways" list with an entry per runway
    // transition, or a single "runway". With the list erased and nothing in its place, the error
    // is about the missing single form.
    struct { const char* name; std::function<void(json&)> edit; const char* message; } cases[] = {
        {"an arrival without its runway", [](json& j) { j["airports"][0]["arrivals"][0].erase("runways"); },
         "airport KTST arrival ARR2: missing \"runway\""},
        {"an arrival for runway 00", [](json& j) {
             // The list has to go before the single "runway" is set, so that "00" is the only
             // runway the arrival names and the lookup at the airport is what refuses it.
             json& a = j["airports"][0]["arrivals"][0];
             a.erase("runways");
             a["runway"] = "00";
         }, "airport KTST arrival ARR2: runway \"00\" not found at KTST"},
        {"a runway transition for another airport's runway", [](json& j) { j["airports"][0]["arrivals"][0]["runways"][0]["runway"] = "27"; },
         "airport KTST arrival ARR2: runway \"27\" not found at KTST"},
        {"a departure runway the airport lacks", [](json& j) { j["airports"][0]["departures"][0]["runways"][0]["runway"] = "16R"; },
         "airport KTST departure TEST1: runway \"16R\" not found at KTST"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_TRUE(navdbBuildImage(edited(c.edit), &error).empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // Either end of a runway, and "ALL", are taken.
    const std::vector<uint8_t> img = navdbBuildImage(edited([](json& j) {
        json& a = j["airports"][0]["arrivals"][0];
        a.erase("runways");
        a["runway"] = "ALL";
        // "36" is the second end of KTST's runway 18/36, so this shows that the lookup takes the
        // reciprocal end as well as the first.
        j["airports"][0]["departures"][0]["runways"][0]["runway"] = "36";
    }));
    EXPECT_FALSE(img.empty());
}

// "variation": "model" and "ends": "derived" are worked out with the unit's own magnetic model and
// geodesy: the variation as the model gives it for the database's year, each runway its length
// long along its number made true, parallel runways 1,500 ft apart.
TEST(NavdbGenerator, DerivesVariationAndRunwayEndsWithTheUnitsModels)
{
    const std::vector<uint8_t> img = navdbBuildImage(edited([](json& j) {
        // This year must equal the one given to `MagVarLoadModel` below; the model drifts with
        // time, so two different years would give two different variations.
        j["database"]["variation_year"] = 2026.0;
        json& apt = j["airports"][0];
        apt["variation"] = "model";
        apt["runways"][0]["ends"] = "derived";
        // Appended after the source's own three runways, so it is read back at index 3. Its
        // number, 16, matches that of runway 0, which makes the two parallel.
        apt["runways"].push_back({{"first", "16R"}, {"second", "34L"}, {"length_ft", 5000}, {"surface", "hard"}, {"ends", "derived"}});
        apt.erase("approaches");   // drawn to 16L's threshold as given, which the derivation moves
    }));
    ASSERT_FALSE(img.empty());
    navdbInstall(img);

    // The expected variation is worked out here apart from the builder: the coefficient file is
    // encoded to a section, loaded for the year and evaluated at the test airport's position at
    // height 0. The result stays in `field`, so the model can be unloaded before the declination
    // is used.
    MagModelCoefficients cof;
    ASSERT_TRUE(MagReadCofFile(QOR_SOURCE_DIR "/data/wmm/WMM2025.COF", cof));
    const std::vector<uint8_t> section = MagEncodeSection(cof);
    ASSERT_EQ(MagVarLoadModel(section.data(), section.size(), 2026.0), 1);
    MagVarField field;
    MagVarSynth(47.5, -122.3, 0.0, MagVarModelDegree(), field);
    MagVarDeclination(field);
    MagVarUnloadModel();
    const double east = field.declination * kDegreesPerRadian;
    // A variation well away from zero gives the later checks their force: the runway heading is
    // held to 0.2 degrees, so a derivation that left the variation out would miss by more than 10.
    ASSERT_GT(east, 10.0) << "east variation at the test airport";

    DbKey key = navdbFindRecord(DBR_AIRPORT, "KTST");
    ASSERT_NE(key, 0u);
    AirportInfo a{};
    // Unpacking goes in two steps: the key gives the airport's basic record, and that record is
    // what `AptUnpkDetail` needs to reach the facts and the runways.
    AptUnpk(&key, &a);
    AirportDetail d{};
    AptUnpkDetail(&a, &d, kAptPartsAll);
    // The variation is one packed word: a two-bit kind, where 2 is east, and above it the size in
    // tenths of a degree. An east variation of 15.2 degrees would read as 152.
    EXPECT_EQ((d.facts.variation >> kDbVarKindShift) & 3, 2) << "east";
    EXPECT_EQ(d.facts.variation >> kDbVarTenthsShift, std::lround(east * 10.0));

    // The low four bits hold the runway count; the mask drops the rest of the byte.
    ASSERT_EQ(d.runwayCountSize & 0x0F, 4);
    // Only the two runways with derived ends are measured: 0, switched to "derived" above, and 3,
    // the one appended.
    struct { uint8_t index; double lengthFt; } runways[] = {{0, 11900.0}, {3, 5000.0}};
    double midLat[2], midLon[2];
    for (int i = 0; i < 2; ++i) {
        const RunwayEntry& r = d.runways[runways[i].index];
        // The flag says that the entry holds end points at all, so it must be checked before
        // `ends` is decoded.
        ASSERT_EQ(r.base[3] & kDbRwyEndPoints, kDbRwyEndPoints) << int(runways[i].index);
        Semicircle lat1, lon1, lat2, lon2;
        // The two ends are packed one after the other, `kDbPointSize` bytes each, in semicircles;
        // they are turned into degrees for the geodesic call.
        DbPointPosition(r.ends, &lat1, &lon1);
        DbPointPosition(r.ends + kDbPointSize, &lat2, &lon2);
        const double p[4] = {lat1 * kDegreesPerSemicircle, lon1 * kDegreesPerSemicircle, lat2 * kDegreesPerSemicircle,
                             lon2 * kDegreesPerSemicircle};
        double nm = 0, bearing = 0;
        GeoVincentyInverse(p[0], p[1], p[2], p[3], nm, bearing);
        // Nautical miles to feet by way of metres: 11,900 ft is about 1.958 NM.
        EXPECT_NEAR(nm * 1852.0 / 0.3048, runways[i].lengthFt, 15.0) << "runway " << int(runways[i].index) << " length";
        // Runway 16 stands for 160 degrees magnetic, and an east variation is added to get true:
        // with 15 degrees east the bearing would be 175.
        EXPECT_NEAR(bearing * kDegreesPerRadian, 160.0 + east, 0.2) << "runway " << int(runways[i].index) << " heading";
        // Midpoints keep the runways' different lengths out of the spacing. With midpoints level,
        // the thresholds of an 11,900 ft and a 5,000 ft runway still lie 3,450 ft apart along the
        // track, which would swamp the 1,500 ft sought. Averaging degrees is close enough over so
        // short a line.
        midLat[i] = (p[0] + p[2]) / 2;
        midLon[i] = (p[1] + p[3]) / 2;
    }
    double apart = 0, unused = 0;
    GeoVincentyInverse(midLat[0], midLon[0], midLat[1], midLon[1], apart, unused);
    EXPECT_NEAR(apart * 1852.0 / 0.3048, 1500.0, 15.0) << "16L and 16R";

    // Without a magnetic model there is no variation to take.
    const std::string source = edited([](json& j) { j["airports"][0]["variation"] = "model"; });
    std::string error;
    EXPECT_TRUE(navdbBuildImage(source, &error, nullptr, false).empty());
    EXPECT_NE(error.find("airport KTST: a variation from the model needs the magnetic model"), std::string::npos) << error;
}

// A course-to-fix leg without a length is written (the format allows it) with a warning that
// names it: the unit would take it for 30 NM. A length or a time is enough; 0.0 NM counts as none.
TEST(NavdbGenerator, WarnsOfACourseToFixLegWithoutALength)
{
    struct {
        const char* name;
        std::function<void(json&)> edit;
        bool warned;
    } cases[] = {
        {"with its length", [](json&) {}, false},
        {"without a length", [](json& j) { j["airports"][0]["approaches"][0]["final"][1].erase("length_nm"); }, true},
        {"of 0.0 NM", [](json& j) { j["airports"][0]["approaches"][0]["final"][1]["length_nm"] = 0.0; }, true},
        {"with a time instead", [](json& j) {
             json& leg = j["airports"][0]["approaches"][0]["final"][1];
             leg.erase("length_nm");
             leg["time_min"] = 2.0;
         }, false},
    };
    for (auto& c : cases) {
        std::string log;
        EXPECT_FALSE(navdbBuildImage(edited(c.edit), &log).empty()) << c.name << ": written all the same\n" << log;
        // A build that succeeds uses the same text for its warnings, so the log has to be searched
        // even though an image came back.
        const size_t at = log.find("navdb: warning: ");
        EXPECT_EQ(at != std::string::npos, c.warned) << c.name << "\n" << log;
        if (c.warned) {
            // The search starts at the warning's prefix, so the leg must be named after it. Legs
            // are counted from 1 in messages: `final[1]` is "leg 2".
            EXPECT_NE(log.find("leg 2: CF leg without a length", at), std::string::npos) << c.name << "\n" << log;
        }
    }
}

// A leg that ends at a DME distance (VD, CD, FD) carries that distance as its length too: the
// unit shows a leg's length as its distance, so the leg strip of the VOR/DME 34C missed approach's
// heading to SEA's 3.0 DME reads "SEA03.0", not "SEA00.0".
TEST(NavdbGenerator, ALegToADmeDistanceCarriesItAsItsLength)
{
    const std::vector<uint8_t>& img = navdbSampleImage();
    ASSERT_FALSE(img.empty());
    navdbInstall(img);
    const DbKey ksea = navdbFindRecord(DBR_AIRPORT, "KSEA");
    ASSERT_NE(ksea, 0u);
    auto legs = std::make_unique<NavPlanImage>();
    int found = 0;
    const uint8_t count = ProcGetApprs(ksea, 0, 0, nullptr, nullptr);
    for (uint8_t i = 0; i < count; ++i) {
        const ProcData d = ProcGetProcData(PROC_APPROACH, i, 0, 0, 0);
        // The one plan image serves every approach in turn; clearing it keeps the legs of the
        // previous approach from being taken for this one's.
        std::memset(legs.get(), 0, sizeof *legs);
        ASSERT_GT(GetProcLegs(ksea, d.recordA, 0, legs.get()), 0) << d.approachName;
        for (int n = 0; n < legs->header.legCount; ++n) {
            const NavLeg& leg = legs->legs[n];
            if (leg.type != LEG_VD) continue;
            ++found;
            // The same 3.0 NM in two scales: the DME distance is in tenths (30), the leg's
            // distance and length in hundredths (300).
            EXPECT_EQ(leg.dmeDistance, 30) << d.approachName;
            EXPECT_EQ(leg.legDistance, 300) << d.approachName;
            EXPECT_EQ(leg.legLength, 300) << d.approachName << ": a distance, not a time";
            FrmToNxtStrip strip{};
            LegTextRowFor(leg.type).to(leg, strip);
            EXPECT_STREQ(strip.middle, "SEA03.0") << d.approachName;
        }
    }
    // Without this count the test would pass if no VD leg were found, since the checks in the loop
    // would never run.
    EXPECT_EQ(found, 1) << "the VOR/DME 34C missed approach's VD leg";
    navdbTakeBack();

    // The source gives the distance once, where the leg ends.
    struct {
        const char* name;
        json leg;
        const char* message;
    } refused[] = {
        {"no DME distance", {{"pt", "VD"}, {"course", 343.0}, {"navaid", "vor:TST"}}, "leg 2: a leg to a DME distance (VD) needs dme_nm"},
        {"a length besides", {{"pt", "CD"}, {"course", 343.0}, {"navaid", "vor:TST"}, {"dme_nm", 3.0}, {"length_nm", 3.0}},
         "leg 2: a leg to a DME distance (CD) has that for its length: no length_nm or time_min"},
        {"a time besides", {{"pt", "FD"}, {"fix", "vor:TST"}, {"course", 343.0}, {"navaid", "vor:TST"}, {"dme_nm", 3.0}, {"time_min", 1.0}},
         "leg 2: a leg to a DME distance (FD) has that for its length: no length_nm or time_min"},
    };
    for (auto& c : refused) {
        std::string error;
        const json leg = c.leg;
        // The leg is appended to the departure's common part, which has one leg in the small
        // source; hence "leg 2" in the messages. Capturing `leg` by reference is sound because
        // `edited` runs the edit before it returns.
        EXPECT_TRUE(navdbBuildImage(edited([&leg](json& j) { j["airports"][0]["departures"][0]["common"].push_back(leg); }), &error).empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// The sample region's sources build without a warning: every course-to-fix leg has its length.
TEST(NavdbGenerator, TheSampleSourcesBuildWithoutWarnings)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("navdb_sample_warnings_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path data = fs::path(QOR_SOURCE_DIR) / "data";
    std::string cmd = std::string(QOR_BINARY_DIR) + "/bin/navdb build --out " + (dir / "out").string() + " --name S --wmm " +
                      (data / "wmm/WMM2025.COF").string();
    for (const char* name : {"pnw_airports.json", "pnw_authored.json", "pnw_search.json"})
        cmd += " " + (data / "navdb" / name).string();
    // Standard output is dropped and standard error kept, so anything the builder says there,
    // warning or not, fails the comparison with the empty string.
    cmd += " 2>" + (dir / "log").string() + " >/dev/null";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(dir / "log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log is already in memory, so the folder can go before the checks and is not left behind
    // when one fails.
    fs::remove_all(dir);
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(log, "");
}

TEST(NavdbGenerator, VerifyDecodesItsOwnImage)
{
    namespace fs = std::filesystem;
    const std::vector<uint8_t> img = navdbBuildImage(navdbSmallSource());
    ASSERT_FALSE(img.empty());
    const fs::path dir = fs::temp_directory_path() / ("navdb_verify_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        // The stream is a temporary, closed at the end of this statement, so the whole image is in
        // the file before the program opens it.
        std::ofstream(dir / "T.bin", std::ios::binary).write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    }
    const std::string cmd = std::string(QOR_BINARY_DIR) + "/bin/navdb verify " + (dir / "T.bin").string() + " >" + (dir / "out").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir / "out");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // These counts are those of the small source; adding or removing a record there means changing
    // them here.
    for (const char* line : {"valid 1", "records of type 1: 4", "records of type 2: 2", "records of type 3: 2", "records of type 4: 2",
                             "records of type 5: 2", "records of type 8: 1", "records of type 9: 1", "records of type 10: 1",
                             "records of type 15: 1", "airspaces: 2", "magnetic model: present", "grid rows: 2", "problems: 0"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;

    // A damaged copy fails verification.
    std::vector<uint8_t> bad = img;
    // Flipping one bit always changes the byte, whatever it held, and leaves the size alone, so
    // verification has to notice the content. The damaged copy takes the same file name, which
    // lets the same command run again.
    bad[bad.size() / 2] ^= 0x10;
    {
        std::ofstream(dir / "T.bin", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    }
    EXPECT_NE(std::system(cmd.c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
