// End to end: a plan stored on drive C: as the unit stores its active plan, then the headless
// runner on that drive. At power-on the unit loads the plan, the map draws the route with the
// active leg highlighted, and the simulated aircraft flies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "file.h"
#include "fp.h"
#include "headless_drive.h"
#include "headless_run.h"
#include "navmap_plan.h"

namespace {

namespace fs = std::filesystem;

class HeadlessStoredPlan : public HeadlessDriveTest {
protected:
    // Drive C: of the runner: the sample database and pictures, and the active plan KSEA - SUMMA -
    // NISQU - KTCM made with the flight-plan manager on the same database and saved by it.
    void SetUp() override
    {
        HeadlessDriveTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(storeActivePlan());
        // The manager saved it on activating it.
        WorkingPlan saved{};
        ASSERT_EQ(FileRecordRead(FILE_ACTIVE, 0, &saved), 0u);
        ASSERT_EQ(std::memcmp(&saved.body, &WorkingPlanRecord(FLIGHT_ACT).body, sizeof saved.body), 0);
    }
};

// What the map shows around the aircraft symbol. The map is track up: the symbol stays where it
// is and the route slides under it as the aircraft flies.
struct MapView {
    std::vector<uint8_t> px;
    int32_t left = 320, right = -1, top = 240, bottom = -1;   // the symbol's core (colour 63)

    explicit MapView(std::vector<uint8_t> screen) : px(std::move(screen))
    {
        for (int32_t y = 12; y < 208; ++y)
            for (int32_t x = 100; x < 320; ++x)
                if (at(x, y) == 63) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    }
    uint8_t at(int32_t x, int32_t y) const { return px[static_cast<size_t>(y * 320 + x)]; }
    int32_t centre() const { return (left + right) / 2; }
    // Whether row y holds `colour` within 2 pixels of the symbol's centre line.
    bool onCentreLine(int32_t y, uint8_t colour) const
    {
        for (int32_t x = centre() - 2; x <= centre() + 2; ++x)
            if (at(x, y) == colour) return true;
        return false;
    }
    // Rows among y0..y1 that hold `colour` on the centre line.
    int32_t rowsOnCentreLine(int32_t y0, int32_t y1, uint8_t colour) const
    {
        int32_t n = 0;
        for (int32_t y = y0; y <= y1; ++y) n += onCentreLine(y, colour) ? 1 : 0;
        return n;
    }
    // Rows from the symbol up to the lower edge of the first box across the centre line in the
    // active colour (the active waypoint's symbol); -1 when there is none.
    int32_t activeWaypointAhead() const
    {
        for (int32_t y = top - 3; y >= 12; --y) {
            int32_t n = 0;
            for (int32_t x = centre() - 12; x <= centre() + 12; ++x) n += at(x, y) == kMapPlanActiveColour ? 1 : 0;
            if (n >= 12) return top - y;
        }
        return -1;
    }
};

TEST_F(HeadlessStoredPlan, MapShowsTheRouteAndTheAircraftFliesIt)
{
    // The map at 20 nm (three steps down from 50 nm); shots 3, 5 and 9 minutes on: on the way to
    // SUMMA, nearer to it, and past it on the way to NISQU.
    const RunResult r = runHeadless(drive_.path(), "--data .",
                                    "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n"
                                    "key INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 200\nkey INNER_LEFT\n"
                                    "wait 180000\nshot three.png\nwait 120000\nshot five.png\nconsole NAV DATA\n"
                                    "wait 240000\nshot nine.png\nconsole NAV DATA\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    // Kept in the build folder to look at: headless-plan-three.png and so on.
    for (const char* f : {"three.png", "five.png", "nine.png"})
        fs::copy_file(drive_.file(f), fs::path(QOR_BINARY_DIR) / (std::string("headless-plan-") + f),
                      fs::copy_options::overwrite_existing);
    const MapView three(shot("three.png")), five(shot("five.png")), nine(shot("nine.png"));
    ASSERT_GT(three.right, three.left) << "the aircraft symbol is drawn";
    for (const MapView* v : {&five, &nine}) {
        EXPECT_EQ(std::tie(v->left, v->right, v->top, v->bottom),
                  std::tie(three.left, three.right, three.top, three.bottom))
            << "the symbol stays where it is on the track-up map";
    }

    // The aircraft flies the active leg: the leg, highlighted, runs straight up from the symbol and
    // on behind it.
    for (auto [name, v] : {std::pair{"three", &three}, {"five", &five}, {"nine", &nine}}) {
        EXPECT_EQ(v->rowsOnCentreLine(v->top - 10, v->top - 3, kMapPlanActiveColour), 8) << name << ": ahead";
        EXPECT_EQ(v->rowsOnCentreLine(v->bottom + 2, v->bottom + 6, kMapPlanActiveColour), 5) << name << ": behind";
    }

    // It moves along it: the active waypoint comes nearer, and once SUMMA is passed the next one,
    // NISQU, lies further ahead.
    const int32_t toSumma3 = three.activeWaypointAhead(), toSumma5 = five.activeWaypointAhead();
    const int32_t toNisqu = nine.activeWaypointAhead();
    EXPECT_GT(toSumma5, 0);
    EXPECT_GT(toSumma3, toSumma5 + 10) << "two minutes nearer";
    EXPECT_GT(toNisqu, toSumma5 + 10) << "the next waypoint after sequencing";

    // The navigation's own legs agree: SUMMA ahead at five minutes, sequenced by nine.
    const size_t fiveAt = r.output.find("Route Length");
    const size_t nineData = r.output.find("Route Length", fiveAt + 1);
    ASSERT_NE(nineData, std::string::npos) << r.output;
    const std::string fiveData = r.output.substr(fiveAt, nineData - fiveAt);
    EXPECT_NE(fiveData.find("Active leg 1\n"), std::string::npos) << fiveData;
    EXPECT_NE(fiveData.find("  1  TF  KSEA   SUMMA"), std::string::npos) << fiveData;
    EXPECT_NE(r.output.find("Active leg 2\n", nineData), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  2  TF  SUMMA  NISQU", nineData), std::string::npos) << r.output;

    // Beyond the active waypoint the route goes on in the plan colour (SUMMA - NISQU runs nearly
    // straight on from KSEA - SUMMA).
    EXPECT_GE(five.rowsOnCentreLine(60, five.top - toSumma5 - 25, kMapPlanColour), 20);
}

}  // namespace
