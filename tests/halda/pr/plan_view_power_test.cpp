// The active plan's view on the plan page while the plan is flown: the whole unit on the sample
// database and the virtual clock, the plan KPAE - KSEA made by keys, with or without an approach
// loaded before EXEC, the aircraft flying it from KPAE. On the leg after the origin (with an
// approach, the approach's own entry leg, its bracketed first fix) the view opens on the active
// row; the row's distance follows the guidance's distance to go, refreshed every second, and every
// row has its time at the ground speed, also at once after an EXEC of the plan as it is; past the
// first fix the same holds for the approach's row.
// QOR_SHOT_DIR=folder keeps a picture of the view on the entry leg and after the first fix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "cdts.h"
#include "fp.h"
#include "fp_disp.h"
#include "gps.h"
#include "navrecords.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "pilot.h"
#include "plan_page.h"
#include "pngwrite.h"
#include "power_fixture.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination of shared data no process uses
constexpr int32_t kKnots = 180;
constexpr int32_t kFeet = 3000;
// The view reads the guidance at most a second before the test reads the guidance itself: the
// aircraft moves 0.05 nm a second at 180 kt.
constexpr int32_t kToGoSlackHundredths = 10;
constexpr uint32_t kFirstFixWithinMs = 15u * 60u * 1000u;
// After EXEC the aircraft turns from KPAE onto its first leg: the view is read once it flies it.
constexpr uint32_t kOnTheLegMs = 90000;
constexpr uint32_t kJustAfterMs = 50;   // the guidance answers a new plan within its next cycles

struct ViewCase {
    const char* name;
    const char* approachType;   // the approach page's type key; nullptr: the plain route
    const char* approach;
    const char* transition;
    const char* firstFix;       // the fix of the leg after the origin
};

const ViewCase kCases[] = {
    {"PlainRoute", nullptr, nullptr, nullptr, "KSEA"},
    {"VorDmeAFromHETHR", "VOR", "VOR DME-A", "HETHR", "HETHR"},
    {"RnavY34RFromSUMMA", "GPS", "RNAV(GPS) 34RY", "SUMMA", "SUMMA"},
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class PlanViewInFlight : public testing::TestWithParam<ViewCase> {
protected:
    void SetUp() override
    {
        unit_.useSampleData();
        unit_.powerOn();
        ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps_), 1);
    }

    // The plan made and executed: the aircraft is put at KPAE and flies its first leg.
    bool makePlan()
    {
        const ViewCase& c = GetParam();
        if (!pilot_.startUp() || !pilot_.functionKey("FPL") || !pilot_.lineKey("Edit") || !pilot_.spell("KPAE") ||
            !pilot_.press("ENTER", 400) || !pilot_.spell("KSEA") || !pilot_.press("ENTER", 600))
            return false;
        if (c.approachType && !pilot_.loadApproach(c.approachType, c.approach, c.transition)) return false;
        return pilot_.executeModified(true) && pilot_.setSpeedAltitude(kKnots, kFeet);
    }

    // The active plan's view, opened from the catalogue's active row (LINE1).
    bool openView()
    {
        if (!pilot_.functionKey("FPL")) return false;
        for (int32_t i = 0; i < 3 && planPage().mode != PLAN_MODE_CATALOG; ++i)
            if (!pilot_.functionKey("BACK")) return false;
        const PlanPage& p = planPage();
        for (int32_t i = 0; i < 10 && p.catalogRow > 0; ++i)
            if (!pilot_.press("OUTER_LEFT", 150)) return false;
        return pilot_.press("LINE1", 600) && planPage().mode == PLAN_MODE_VIEW;
    }

    std::string activeTo() const
    {
        const NavPlanImage& im = navexePlan();
        const int32_t a = im.header.activeLeg;
        if (a < 0 || a >= im.header.legCount) return "";
        std::string s = NavFix(im.legs[a].to).ident;
        return s.substr(0, s.find(' '));
    }

    void shot(const char* what) const
    {
        const char* dir = std::getenv("QOR_SHOT_DIR");
        if (!dir) return;
        const std::string path = std::string(dir) + "/" + GetParam().name + "_" + what + ".png";
        EXPECT_TRUE(pngWriteScreen(path.c_str(), unitScreen().data())) << path;
    }

    // The view's rows as last listed: one active row, the cursor on it when the view opened on
    // it, its distance the guidance's distance to go (hundredths of a nm, returned), the rows
    // behind it without distance, every row its time at the ground speed.
    int32_t checkRows(const std::string& where, const char* activeFix, bool cursorOnActive)
    {
        SCOPED_TRACE(where);
        const PlanPage& p = planPage();
        int32_t active = -1, marked = 0;
        for (int32_t i = 0; i < p.viewCount; ++i)
            if (p.viewRows[i].active) {
                active = i;
                ++marked;
            }
        EXPECT_EQ(marked, 1) << "one active row";
        if (active < 0) return -1;
        const DisplayLeg& a = p.viewRows[active];
        if (activeFix) {
            EXPECT_STREQ(a.fix1, activeFix);
        }
        if (cursorOnActive) {
            EXPECT_EQ(p.viewCursor, active) << "the view opens on the active row";
        }
        EXPECT_GT(a.cumulative, 0);
        for (int32_t i = 1; i < active; ++i) EXPECT_EQ(p.viewRows[i].cumulative, 0) << "behind the aircraft: " << i;
        GetCommonData(CDTS_GPS, kTestDestination);
        const float knots = gps_.groundSpeedKt;
        for (int32_t i = 1; i < p.viewCount; ++i) {
            const DisplayLeg& r = p.viewRows[i];
            if (r.length > 0) {
                EXPECT_NEAR(r.ete, r.length * 36.0 / knots, 1.0 + r.ete * 0.02) << i << " " << r.fix1;
            }
            if (i >= active) {
                EXPECT_GT(r.total, 0) << i << " " << r.fix1;
                EXPECT_NEAR(r.total, r.cumulative * 36.0 / knots, 1.0 + r.total * 0.02) << i << " " << r.fix1;
            }
        }
        return a.cumulative;
    }

    PoweredUnit unit_;
    Pilot pilot_{unit_};
    GpsData gps_{};
};

TEST_P(PlanViewInFlight, ActiveRowCarriesTheDistanceToGoAndEveryRowItsTime)
{
    const ViewCase& c = GetParam();
    ASSERT_TRUE(makePlan()) << pilot_.failure;
    ASSERT_TRUE(pilot_.wait(kOnTheLegMs)) << pilot_.failure;
    ASSERT_EQ(activeTo(), c.firstFix) << "the leg after the origin";
    ASSERT_TRUE(openView()) << pilot_.failure;
    shot("entry_leg");

    // The view refreshed every second: the active row's distance follows the guidance's.
    int32_t before = -1;
    for (int32_t second = 0; second < 4; ++second) {
        ASSERT_TRUE(pilot_.wait(1000)) << pilot_.failure;
        ASSERT_EQ(activeTo(), c.firstFix);
        const int32_t toGo = checkRows("second " + std::to_string(second), c.firstFix, true);
        const NavInfoData info = navguiView().info;
        ASSERT_EQ(info.distanceValid, 1);
        EXPECT_NEAR(toGo, info.distance * 100.0f, kToGoSlackHundredths) << "second " << second;
        if (before >= 0) {
            EXPECT_LT(toGo, before) << "refreshed as the aircraft flies toward " << c.firstFix;
        }
        before = toGo;
    }

    // EDIT and EXEC of the plan as it is: the view, drawn at once, keeps the distance to go while
    // the guidance takes up the new revision, rather than the leg's own length.
    ASSERT_TRUE(pilot_.functionKey("EDIT") && pilot_.functionKey("EXEC") && pilot_.press("ENTER", kJustAfterMs))
        << pilot_.failure;
    ASSERT_EQ(planPage().mode, PLAN_MODE_VIEW);
    const int32_t toGo = checkRows("just after EXEC", c.firstFix, true);
    EXPECT_NEAR(toGo, navguiView().info.distance * 100.0f, kToGoSlackHundredths) << "just after EXEC";
    ASSERT_TRUE(pilot_.wait(1000)) << pilot_.failure;
    EXPECT_NEAR(checkRows("a second after EXEC", c.firstFix, false), navguiView().info.distance * 100.0f,
                kToGoSlackHundredths);
    if (!c.approachType) return;

    // Past the first fix the active leg is the approach's own: the collapsed view marks the
    // approach's row and gives it the distance to its end.
    ASSERT_TRUE(pilot_.press("MAP", 400)) << pilot_.failure;
    for (uint32_t t = 0; t < kFirstFixWithinMs && activeTo() == c.firstFix; t += 1000)
        ASSERT_TRUE(pilot_.wait(1000)) << pilot_.failure;
    ASSERT_NE(activeTo(), c.firstFix) << "the first fix is never passed";
    ASSERT_TRUE(pilot_.wait(3000) && openView()) << pilot_.failure;
    ASSERT_TRUE(pilot_.wait(1000)) << pilot_.failure;
    shot("after_first_fix");
    const PlanPage& p = planPage();
    checkRows("past the first fix", nullptr, true);
    for (int32_t i = 0; i < p.viewCount; ++i)
        if (p.viewRows[i].active) {
            EXPECT_EQ(p.viewRows[i].kind, p.expanded ? p.viewRows[i].kind : DLK_APPR);
            EXPECT_GT(p.viewRows[i].cumulative, std::lround(navguiView().info.distance * 100.0f) - kToGoSlackHundredths)
                << "the distance to go and the approach's legs after the active one";
        }
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanViewInFlight, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ViewCase>& i) { return std::string(i.param.name); });

}  // namespace
