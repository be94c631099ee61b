// Test support for the headless runner's end-to-end tests on a drive C: of their own: the build's
// sample database and pictures copied onto it, the active plan KSEA - SUMMA - NISQU - KTCM stored
// on it as the unit stores it, and the screens the runner's "shot" left there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "display_fixture.h"
#include "exec_fixture.h"
#include "file.h"
#include "fp.h"
#include "info.h"
#include "navdb_image.h"
#include "plan_route.h"
#include "task_ids.h"
#include "temp_dir.h"

class HeadlessDriveTest : public ExecTest {
protected:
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
        ASSERT_TRUE(activateRoute(waypoint(DBR_AIRPORT, "KSEA"),
                                  {waypoint(DBR_INTERSECTION, "SUMMA"), waypoint(DBR_INTERSECTION, "NISQU")},
                                  waypoint(DBR_AIRPORT, "KTCM")));
        ASSERT_TRUE(drive_.exists("FP/ACTIVE.DAT"));
    }
    // A screen the runner stored on the drive: 320 x 240 palette indices.
    std::vector<uint8_t> shot(const char* file)
    {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> screen;
        EXPECT_TRUE(readStoredPng(drive_.file(file), &w, &h, &screen)) << file;
        EXPECT_EQ(w * h, 320 * 240) << file;
        screen.resize(320 * 240);
        return screen;
    }

    TempDataDir drive_;
    std::vector<uint8_t> image_;
};
