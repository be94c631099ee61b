// The sample database the build writes into the runtime folder, opened by a real power-on.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "db.h"
#include "power_fixture.h"

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SampleDatabase, PowerOnOpensItValidWithRegionsAndACurrentWindow)
{
    const std::filesystem::path sample = std::filesystem::path(QOR_BINARY_DIR) / "sim" / "Database";
    ASSERT_TRUE(std::filesystem::exists(sample / "PNW.bin")) << "the build writes the sample image";

    PoweredUnit unit;
    unit.data().write("Database/PNW.bin", readFile(sample / "PNW.bin"));
    unit.data().write("Database/PNW.dat", readFile(sample / "PNW.dat"));
    unit.powerOn();

    EXPECT_EQ(g_dbValid, 1);
    EXPECT_EQ(g_dbUnavailable, 0);
    EXPECT_GT(g_dbRegions.count, 0);
    EXPECT_NE(g_dbRegionNames[0].name[0], '\0');
    ASSERT_EQ(g_dbInfo.headerRead, 1u);

    // The build makes the window around the day it writes the header: that day lies inside,
    // however long ago the build was made.
    const auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(sample / "PNW.dat"));
    const std::time_t writtenAt = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(written));
    std::tm day{};
    localtime_r(&writtenAt, &day);
    const int32_t today = DbDayNumber(static_cast<uint16_t>(day.tm_year + 1900), static_cast<uint8_t>(day.tm_mon + 1),
                                      static_cast<uint8_t>(day.tm_mday));
    const DbDate start = g_dbInfo.firstStart;
    const DbDate end = g_dbInfo.firstEnd;
    EXPECT_LE(DbDayNumber(start.year, start.month, start.day), today);
    EXPECT_GE(DbDayNumber(end.year, end.month, end.day), today);
    unit.powerOff();
}

}  // namespace
