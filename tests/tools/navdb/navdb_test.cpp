// The generator: it refuses what the format cannot hold (naming the item, writing nothing), and
// its `verify` decodes its own images through the unit's readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "navdb_image.h"

namespace {

using nlohmann::json;

std::string edited(const std::function<void(json&)>& edit)
{
    json j = json::parse(navdbSmallSource());
    edit(j);
    return j.dump();
}

TEST(NavdbGenerator, RefusesWhatTheFormatCannotHold)
{
    struct { const char* name; std::function<void(json&)> edit; const char* message; } cases[] = {
        {"airport name too long", [](json& j) { j["airports"][1]["name"] = "A NAME FAR TOO LONG FOR THE FIFTEEN BYTES OF ITS FIELD XQZJ"; }, "airport KOTH: name"},
        {"lower-case text", [](json& j) { j["vors"][0]["name"] = "Testville"; }, "VOR TST: name \"Testville\""},
        {"identifier too long", [](json& j) { j["ndbs"][0]["ident"] = "NBXYZ"; }, "identifier \"NBXYZ\""},
        {"frequency off the raster", [](json& j) { j["vors"][1]["freq"] = 108.02; }, "VOR TWO: navigation frequency"},
        {"communication frequency out of band", [](json& j) { j["airports"][0]["frequencies"][0]["freq"] = 34.1; }, "airport KTST frequency ATIS: navigation frequency 34.1"},
        {"unknown reference", [](json& j) { j["airways"][0]["points"][1] = "int:NOPE"; }, "airway V1: reference \"int:NOPE\""},
        {"latitude outside the earth", [](json& j) { j["intersections"][1]["lat"] = 91.0; }, "intersection BRAVO: latitude"},
        {"airspace name too long", [](json& j) { j["airspaces"][0]["name"] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-/.,"; }, "airspace 0123456789"},
        {"runway too long", [](json& j) { j["airports"][0]["runways"][1]["length_ft"] = 30000; }, "airport KTST runway 18/36: length"},
    };
    for (auto& c : cases) {
        std::string error;
        const std::vector<uint8_t> img = navdbBuildImage(edited(c.edit), &error);
        EXPECT_TRUE(img.empty()) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("nothing written"), std::string::npos) << c.name;
    }
}

TEST(NavdbGenerator, VerifyDecodesItsOwnImage)
{
    namespace fs = std::filesystem;
    const std::vector<uint8_t> img = navdbBuildImage(navdbSmallSource());
    ASSERT_FALSE(img.empty());
    const fs::path dir = fs::temp_directory_path() / ("navdb_verify_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "T.bin", std::ios::binary).write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    }
    const std::string cmd = std::string(QOR_BINARY_DIR) + "/bin/navdb verify " + (dir / "T.bin").string() + " >" + (dir / "out").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir / "out");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"valid 1", "records of type 1: 4", "records of type 2: 2", "records of type 3: 2", "records of type 4: 2",
                             "records of type 5: 2", "records of type 8: 1", "records of type 9: 1", "records of type 10: 1",
                             "records of type 15: 1", "airspaces: 2", "magnetic model: present", "grid rows: 2", "problems: 0"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;

    // A damaged copy fails verification.
    std::vector<uint8_t> bad = img;
    bad[bad.size() / 2] ^= 0x10;
    {
        std::ofstream(dir / "T.bin", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    }
    EXPECT_NE(std::system(cmd.c_str()), 0);
    fs::remove_all(dir);
}

}  // namespace
