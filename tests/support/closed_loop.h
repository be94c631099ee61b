// The closed navigation loop in virtual time: the position process and the guidance process run
// on the test thread on the manual clock, in that order within every 200 ms step (the position
// step publishes the GPS record and wakes the guidance, which publishes NavInfoData before the
// next step). The simulated aircraft follows the guidance's roll command. Until the navigation
// executive runs here too, the harness plays its part: it hands the guidance the plan image and
// applies each sequence record to the image (one advance per active leg) and answers with the new
// active legs, as the executive does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gps.h"
#include "navrecords.h"
#include "pathdef.h"
#include "ui_process_fixture.h"

class ClosedLoopTest : public UiProcessTest {
protected:
    void SetUp() override;

    // Puts the simulated aircraft at a position (degrees), track (degrees) and speed (kt).
    void placeAircraft(double latitude, double longitude, float track, float speed);
    // Gives the guidance the plan (its header's active leg is the first active leg) and lifts the
    // inhibit, as the executive does when a plan becomes active.
    void activate(const NavPlanImage& plan);
    // Runs `steps` 200 ms steps; after each the executive's part is played and `observe` (if any)
    // is called with the guidance record of that step.
    void fly(int32_t steps, const std::function<void(const NavInfoData&)>& observe = {});

    struct Sequenced {
        int32_t leg;              // the leg that was completed
        Semicircle latitude;      // where the aircraft was
        Semicircle longitude;
    };
    std::vector<Sequenced> sequenced;      // the sequences the executive applied
    int32_t staleSequences = 0;            // repeats the executive ignored
    std::unique_ptr<NavPlanImage> plan;    // the executive's copy
    GpsData gps{};

private:
    void playExecutive();
};
