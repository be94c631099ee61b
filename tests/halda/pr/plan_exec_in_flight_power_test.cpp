// The whole unit on the sample database and the virtual clock, as a simulator, flying the user
// guide's approach by vectors to final: the plan KPAE - KPDX made with the keys, the ILS(GPS) 10R
// with "Vectors" loaded before its first EXEC (its second leg is the vectors leg, a course to a
// fix, so the map page does not put the aircraft at KPAE), the aircraft put 29 nm west of KPDX
// with "PPOS", VTF, 30 s of flight. Then the pilot changes the plan in flight and executes it. A
// plan that keeps its start (the origin KPAE: another approach or transition, a waypoint or an
// airway inserted) leaves the aircraft where it flies; a plan with another start (a stored plan
// made active, the plan reversed) and a power cycle put it at that start. Each row is a test case
// of its own, so that ctest runs them side by side.
#include <gtest/gtest.h>

#include <string>

#include "cdts.h"
#include "db_format.h"
#include "fp.h"
#include "fp_lib.h"
#include "geo.h"
#include "gps.h"
#include "pilot.h"
#include "plan_page.h"
#include "power_fixture.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination of shared data no process uses
constexpr double kPickUpLatitude = 45.0 + 35.0 / 60.0;       // 45 deg 35' N, 123 deg 17' W
constexpr double kPickUpLongitude = -(123.0 + 17.0 / 60.0);
constexpr uint32_t kFlownMs = 30000;     // on the vectors leg before the edit
constexpr uint32_t kAfterExecMs = 5000;  // flown after the edit; a move comes within a second
constexpr float kStepNm = 0.5f;          // more between two steps of 200 ms is a move, not flight
constexpr float kAtStartNm = 0.5f;
// A move at the least: KPAE lies 27 nm from the simulator's start, where a power-on puts the
// aircraft first, and 137 nm from the vectors leg.
constexpr float kMovedNm = 20.0f;

enum class Edit {
    ApproachChanged,
    TransitionChanged,
    WaypointInserted,
    AirwayAdded,
    StoredPlanActivated,
    Reversed,
    PowerCycled,
};

struct EditCase {
    const char* name;
    Edit edit;
    const char* origin;     // the active plan's origin afterwards
    const char* fix;        // a fix its legs go to afterwards
    const char* activeTo;   // the fix its active leg goes to; "" none
    bool moves;             // the aircraft is put at the origin; else it flies on where it is
};

// The vectors leg flown goes to DUUZE. An approach or transition that starts at a fix leaves a
// discontinuity before it, and the plan no leg to start on ("No Active Leg Defined").
const EditCase kEdits[] = {
    {"ApproachChanged", Edit::ApproachChanged, "KPAE", "JUNCO", "", false},
    {"TransitionChanged", Edit::TransitionChanged, "KPAE", "AUGGI", "", false},
    {"WaypointInsertedAfterTheOrigin", Edit::WaypointInserted, "KPAE", "OLM", "DUUZE", false},
    {"AirwayAdded", Edit::AirwayAdded, "KPAE", "SEA", "DUUZE", false},
    {"StoredPlanActivated", Edit::StoredPlanActivated, "KOLM", "KSEA", "KSEA", true},
    {"Reversed", Edit::Reversed, "KPDX", "KPAE", "KPAE", true},
    {"PowerCycled", Edit::PowerCycled, "KPAE", "DUUZE", "DUUZE", true},
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

float nmBetween(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2)
{
    float nm = 0.0f, bearing = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, nm, bearing);
    return nm;
}

// The active plan as the flight-plan manager has it: its origin, the fixes its navigation legs go
// to and whether one of its rows is an airway.
struct ActivePlan {
    std::string origin;
    std::string fixes;   // " KPAE DUUZE ..."
    std::string activeTo;
    bool airway = false;
};
ActivePlan activePlan()
{
    ActivePlan out;
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    if (f == nullptr) return out;
    auto ident = [](const uint8_t (&field)[kWaypointRefSize]) {
        std::string s = NavFix(field).ident;
        return s.substr(0, s.find(' '));
    };
    const NavPlanImage& image = CurrentNav(f).image;
    out.origin = ident(image.header.origin);
    for (int32_t i = 0; i < image.header.legCount && i < kNavPlanLegs; ++i) out.fixes += " " + ident(image.legs[i].to);
    const int16_t active = image.header.activeLeg;
    if (active >= 0 && active < image.header.legCount && active < kNavPlanLegs) out.activeTo = ident(image.legs[active].to);
    const PlanBody& plan = *f->planRecord;
    uint8_t slot = plan.next[SLOT_ORIGIN];
    for (int32_t i = 0; i < kPlanLegs && slot < kPlanLegs && slot != SLOT_DEST; ++i, slot = plan.next[slot])
        out.airway = out.airway || plan.legs[slot].format == FMT_AIRWY;
    ReleaseFlight(f);
    return out;
}

class PlanExecInFlight : public testing::TestWithParam<EditCase> {
protected:
    void SetUp() override
    {
        unit_.useSampleData();
        unit_.powerOn();
        ASSERT_TRUE(subscribe());
    }

    bool subscribe() { return SubscribeCommonData(CDTS_GPS, kTestDestination, &gps_) == 1; }

    // The largest distance between two steps of the simulated aircraft and where it landed.
    void watch()
    {
        pilot_.observer = [this](uint32_t) {
            if (GetCommonData(CDTS_GPS, kTestDestination) != 1) return;
            if (seen_) {
                const float nm = nmBetween(lastLat_, lastLon_, gps_.latitude, gps_.longitude);
                if (nm > largestStepNm_) {
                    largestStepNm_ = nm;
                    landedLat_ = gps_.latitude;
                    landedLon_ = gps_.longitude;
                }
            }
            seen_ = true;
            lastLat_ = gps_.latitude;
            lastLon_ = gps_.longitude;
        };
    }

    // The plan being worked on in the edit list: "Edit" on the catalogue's active row, or "EDIT"
    // on the active plan's view, whichever screen the plan page reopens.
    bool editActive()
    {
        if (!pilot_.functionKey("FPL")) return false;
        if (planPage().mode == PLAN_MODE_VIEW) return pilot_.functionKey("EDIT");
        return toCatalogRow(CATALOG_ACTIVE) && pilot_.lineKey("Edit");
    }

    // The outer knob until a list's cursor (the plan page's, read as it moves) reaches `row`.
    bool cursorTo(const uint8_t& cursor, int32_t row)
    {
        for (int32_t i = 0; i < 60 && row >= 0 && cursor != row; ++i)
            if (!pilot_.press(cursor < row ? "OUTER_RIGHT" : "OUTER_LEFT", 150)) return false;
        return row >= 0 && cursor == row;
    }

    // The catalogue's first row of that kind chosen (BACK from the view or the edit list first).
    bool toCatalogRow(int32_t kind)
    {
        for (int32_t i = 0; i < 3 && planPage().mode != PLAN_MODE_CATALOG; ++i)
            if (!pilot_.functionKey("BACK")) return false;
        const PlanPage& p = planPage();
        int32_t row = -1;
        for (int32_t r = 0; r < p.catalogCount && row < 0; ++r)
            if (p.catalog[r].kind == kind) row = r;
        return cursorTo(p.catalogRow, row);
    }

    // The edit list's cursor on the first row of that kind.
    bool toEditRow(uint8_t kind)
    {
        const PlanPage& p = planPage();
        int32_t row = -1;
        for (int32_t r = 0; r < p.editCount && row < 0; ++r)
            if (p.editRows[r].kind == kind) row = r;
        return cursorTo(p.editCursor, row);
    }

    // A waypoint inserted after the origin, the cursor then on it.
    bool insertAfterOrigin(const char* ident)
    {
        return editActive() && toEditRow(DLK_ORGN) && pilot_.lineKey("Wpt") && pilot_.spell(ident) &&
               pilot_.press("ENTER", 600);
    }

    // A stored plan made with "NEW", its discontinuity deleted and "SAVE", then made active from
    // the catalogue.
    bool activateStoredPlan(const char* origin, const char* destination)
    {
        if (!pilot_.functionKey("FPL") || !toCatalogRow(CATALOG_ACTIVE) || !pilot_.functionKey("NEW")) return false;
        if (!pilot_.spell(origin) || !pilot_.press("ENTER", 400) || !pilot_.spell(destination) ||
            !pilot_.press("ENTER", 600) || !toEditRow(LEG_DSC) || !pilot_.press("CLR", 400) || !pilot_.functionKey("SAVE"))
            return false;
        return toCatalogRow(CATALOG_LIBRARY) && pilot_.lineKey("Exec") && pilot_.press("ENTER", 1000) &&
               pilot_.press("MAP", 400);
    }

    bool powerCycle()
    {
        pilot_.observer = nullptr;
        unit_.powerOff();
        unit_.powerOn();
        seen_ = false;
        if (!subscribe()) return false;
        watch();
        return pilot_.startUp();
    }

    bool edit(Edit e)
    {
        switch (e) {
        case Edit::ApproachChanged:
            return pilot_.loadApproach("GPS", "RNAV(GPS) 21", "JUNCO") && pilot_.executeModified(false);
        case Edit::TransitionChanged:
            return pilot_.loadApproach("ILS", "ILS(GPS) 10R", "AUGGI") && pilot_.executeModified(false);
        case Edit::WaypointInserted: return insertAfterOrigin("OLM") && pilot_.executeModified(false);
        case Edit::AirwayAdded:
            // SEA, then V23 from it to its first exit.
            return insertAfterOrigin("SEA") && pilot_.lineKey("Arwy") && pilot_.lineKey("V23") &&
                   pilot_.press("ENTER", 600) && pilot_.executeModified(false);
        case Edit::StoredPlanActivated: return activateStoredPlan("KOLM", "KSEA");
        case Edit::Reversed:
            return pilot_.functionKey("FPL") && toCatalogRow(CATALOG_ACTIVE) && pilot_.lineKey("Rvrse") &&
                   pilot_.executeModified();
        case Edit::PowerCycled: return powerCycle();
        }
        return false;
    }

    PoweredUnit unit_;
    Pilot pilot_{unit_};
    GpsData gps_{};
    bool seen_ = false;
    Semicircle lastLat_ = 0, lastLon_ = 0, landedLat_ = 0, landedLon_ = 0;
    float largestStepNm_ = 0.0f;
};

TEST_P(PlanExecInFlight, MovesTheAircraftOnlyToAnotherStart)
{
    const EditCase& c = GetParam();
    ASSERT_TRUE(pilot_.startUp());
    // The plan, its approach loaded before the first EXEC.
    ASSERT_TRUE(pilot_.functionKey("FPL") && pilot_.lineKey("Edit") && pilot_.spell("KPAE") && pilot_.press("ENTER", 400) &&
                pilot_.spell("KPDX") && pilot_.press("ENTER", 600) &&
                pilot_.loadApproach("ILS", "ILS(GPS) 10R", "Vectors") && pilot_.executeModified())
        << pilot_.failure;
    ASSERT_TRUE(pilot_.setPosition(kPickUpLatitude, kPickUpLongitude) && pilot_.activateVectors() &&
                pilot_.wait(kFlownMs))
        << pilot_.failure;
    const WaypointRef origin = unitWaypoint(DBR_AIRPORT, "KPAE");
    ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
    ASSERT_GT(nmBetween(gps_.latitude, gps_.longitude, origin.lat, origin.lon), 100.0f)
        << "the vectors plan does not put the aircraft at its origin";

    watch();
    ASSERT_TRUE(edit(c.edit) && pilot_.wait(kAfterExecMs)) << pilot_.failure;
    const ActivePlan plan = activePlan();
    EXPECT_EQ(plan.origin, c.origin);
    EXPECT_NE((plan.fixes + " ").find(std::string(" ") + c.fix + " "), std::string::npos) << "the legs go to" << plan.fixes;
    EXPECT_EQ(plan.activeTo, c.activeTo);
    EXPECT_EQ(plan.airway, c.edit == Edit::AirwayAdded);
    if (c.moves) {
        const WaypointRef start = unitWaypoint(DBR_AIRPORT, c.origin);
        EXPECT_GT(largestStepNm_, kMovedNm) << "the aircraft was not moved";
        EXPECT_LT(nmBetween(landedLat_, landedLon_, start.lat, start.lon), kAtStartNm)
            << "the aircraft was not put at " << c.origin;
    } else {
        EXPECT_LT(largestStepNm_, kStepNm) << "the aircraft was moved to "
                                           << nmBetween(landedLat_, landedLon_, origin.lat, origin.lon)
                                           << " nm from KPAE";
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, PlanExecInFlight, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

}  // namespace
