// Test support for the headless runner's end-to-end tests on a drive C: of their own: the build's
// sample database and pictures copied onto it, the runner run on it, the active plan KSEA - SUMMA -
// NISQU - KTCM stored on it as the unit stores it, and the screens the runner's "shot" left there
// with their parts, counts and goldens.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_user.h"
#include "db_format.h"
#include "display_fixture.h"
#include "exec_fixture.h"
#include "file.h"
#include "fp.h"
#include "headless_run.h"
#include "info.h"
#include "navdb_image.h"
#include "plan_route.h"
#include "task_ids.h"
#include "temp_dir.h"

// A rectangle of the 320 x 240 screen, its corners inclusive.
struct ScreenRegion {
    int32_t x0, y0, x1, y1;
};

class HeadlessDriveTest : public ExecTest {
protected:
    // `area` names the test's goldens: tests/data/<area>/<name>.png, a screen that differs written
    // to <build>/<area>-<name>-actual.png. With `keepShots` every screen read is also copied to
    // <build>/headless-<area>-<file> to look at.
    explicit HeadlessDriveTest(std::string area = "", bool keepShots = false)
        : area_(std::move(area)), keepShots_(keepShots)
    {
    }

    void SetUp() override
    {
        ExecTest::SetUp();
        for (const char* folder : {"Database", "IMAGES"}) {
            std::filesystem::copy(std::filesystem::path(QOR_BINARY_DIR) / "sim" / folder,
                                  std::filesystem::path(drive_.path()) / folder,
                                  std::filesystem::copy_options::recursive);
        }
    }
    void TearDown() override
    {
        navdbInstall({});
        ExecTest::TearDown();
    }

    static WaypointRef waypoint(uint16_t type, const char* ident)
    {
        const DbKey k = navdbFindRecord(type, ident);
        EXPECT_NE(k, 0u) << ident;
        return GetWaypoint(k);
    }
    // The active plan KSEA - SUMMA - NISQU - KTCM, made and saved by the flight-plan manager on the
    // sample database (installed for the test), as the unit stores it. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    void storeActivePlan()
    {
        ASSERT_NO_FATAL_FAILURE(startPlanManager());
        ASSERT_TRUE(activateRoute(waypoint(DBR_AIRPORT, "KSEA"),
                                  {waypoint(DBR_INTERSECTION, "SUMMA"), waypoint(DBR_INTERSECTION, "NISQU")},
                                  waypoint(DBR_AIRPORT, "KTCM")));
        ASSERT_TRUE(drive_.exists("FP/ACTIVE.DAT"));
    }
    // The same for a plan straight from one airport to another.
    void storeActiveRoute(const char* origin, const char* destination)
    {
        ASSERT_NO_FATAL_FAILURE(startPlanManager());
        ASSERT_TRUE(activateRoute(waypoint(DBR_AIRPORT, origin), {}, waypoint(DBR_AIRPORT, destination)));
        ASSERT_TRUE(drive_.exists("FP/ACTIVE.DAT"));
    }
    // The runner on the drive (its current directory and drive C:), the script on its standard
    // input.
    RunResult run(const std::string& script) { return runHeadless(drive_.path(), "--data .", script); }

    // A screen the runner stored on the drive: 320 x 240 palette indices.
    std::vector<uint8_t> shot(const std::string& file)
    {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> screen;
        EXPECT_TRUE(readStoredPng(drive_.file(file), &w, &h, &screen)) << file;
        if (keepShots_) {
            std::filesystem::copy_file(drive_.file(file),
                                       std::filesystem::path(QOR_BINARY_DIR) / ("headless-" + area_ + "-" + file),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        EXPECT_EQ(w * h, 320 * 240) << file;
        screen.resize(320 * 240);
        return screen;
    }
    // The screen with its left column (x below 100) blanked: the CDI box there shows the
    // aircraft's moment-to-moment guidance, no part of a page.
    std::vector<uint8_t> pageShot(const std::string& file)
    {
        std::vector<uint8_t> screen = shot(file);
        for (size_t y = 0; y < 240; ++y)
            for (size_t x = 0; x < 100; ++x) screen[y * 320 + x] = 0;
        return screen;
    }
    void expectGolden(const std::string& name, const std::vector<uint8_t>& screen) const
    {
        expectGoldenScreen(name, screen, std::string(QOR_SOURCE_DIR) + "/tests/data/" + area_ + "/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/" + area_ + "-" + name + "-actual.png");
    }
    // The page in the screen `<name>.png` against its golden.
    void golden(const std::string& name) { expectGolden(name, pageShot(name + ".png")); }
    // Script lines pressing the named keys one after another, `pause` (a "wait" line) after each.
    static std::string keysWith(const std::string& pause, std::initializer_list<const char*> names)
    {
        std::string out;
        for (const char* name : names) out += std::string("key ") + name + "\n" + pause;
        return out;
    }
    // The screen with everything outside the regions blanked: what a golden of those regions holds.
    static std::vector<uint8_t> only(const std::vector<uint8_t>& screen, std::initializer_list<ScreenRegion> regions)
    {
        std::vector<uint8_t> out(screen.size(), 0);
        for (const ScreenRegion& r : regions)
            for (int32_t y = r.y0; y <= r.y1; ++y)
                for (int32_t x = r.x0; x <= r.x1; ++x)
                    out[static_cast<size_t>(y * 320 + x)] = screen[static_cast<size_t>(y * 320 + x)];
        return out;
    }
    static std::vector<uint8_t> only(const std::vector<uint8_t>& screen, const ScreenRegion& r)
    {
        return only(screen, {r});
    }
    // How many pixels of the region have the colour.
    static int32_t count(const std::vector<uint8_t>& screen, const ScreenRegion& r, uint8_t colour)
    {
        int32_t n = 0;
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) n += screen[static_cast<size_t>(y * 320 + x)] == colour;
        return n;
    }
    // The answers of "console MSG LIST" in the runner's output, one text per command: from its
    // "NEW" line to its "ANNUNCIATOR" line.
    static std::vector<std::string> lists(const std::string& out)
    {
        std::vector<std::string> found;
        for (size_t at = out.find("NEW "); at != std::string::npos; at = out.find("\nNEW ", at)) {
            if (out[at] == '\n') ++at;
            const size_t end = out.find('\n', out.find("ANNUNCIATOR ", at));
            if (end == std::string::npos) break;
            found.push_back(out.substr(at, end + 1 - at));
            at = end;
        }
        return found;
    }
    // The unit's settings as the window keeps them, in the runner's configuration folder.
    std::filesystem::path settingsFile() const
    {
        return std::filesystem::path(drive_.path()) / "config" / "VEMAR" / "QORSimulator.ini";
    }
    void writeSettings(const std::string& lines) const
    {
        std::filesystem::create_directories(settingsFile().parent_path());
        std::ofstream(settingsFile()) << "[Settings]\n" << lines;
    }
    std::string settingsText() const
    {
        std::ifstream f(settingsFile());
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    // The identifiers of the waypoints in use in the user waypoints' current copy on the drive, as
    // the next power-on reads it.
    std::vector<std::string> storedIdents()
    {
        std::vector<std::string> out;
        if (FileSystemInit() != 1) return out;
        std::vector<uint8_t> r(kDbUserFileSize);
        if (FileRecordRead(FILE_WAYPNT, 0, r.data()) != 0) return out;
        for (uint32_t i = 0; i < kDbUserSlots; ++i) {
            UserWaypoint w;
            std::memcpy(&w, &r[i * kDbUserRecordSize], sizeof w);
            if ((w.elevationWord & 1) && (w.typeLength >> 11) == 30) out.emplace_back(w.ident, sizeof w.ident);
        }
        return out;
    }

    TempDataDir drive_;
    std::vector<uint8_t> image_;

    // The flight-plan manager on the sample database (installed for the test) and drive C:, to
    // make the plans a test stores on the drive as the unit stores them.
    void startPlanManager()
    {
        std::ifstream f(std::filesystem::path(drive_.path()) / "Database" / "PNW.bin", std::ios::binary);
        image_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        ASSERT_FALSE(image_.empty());
        navdbInstall(image_);
        ASSERT_EQ(FileSystemInit(), 1);
        InitCommonData();
        ASSERT_TRUE(createTaskQueues({TASK_NAVEXE, TASK_PLAN, TASK_MSG, TASK_CDI, TASK_PARTRK}));
        CreateFlightSemaphores();
        LoadLibraryFiles();
        FpInit(1);
    }

private:
    std::string area_;
    bool keepShots_;
};
