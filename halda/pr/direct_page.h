// The direct-to page's own variables and the routines its files share: the process, its keys and
// actions (p_direct.cpp), the course and hold set-ups with their knob rules (direct_setup.cpp) and
// the screens with the preview map (direct_draw.cpp).
//
// Threads: everything here runs on the direct process's thread, which owns DirectPage; tests read
// it through directPage() or directView() on the thread that drives the process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp_disp.h"
#include "g2_proc.h"
#include "gfx.h"
#include "gps.h"
#include "navrecords.h"
#include "nav_msg.h"
#include "sysmode.h"
#include "waypoint_ref.h"

enum DirectProcessState : int32_t {
    DIRECT_HIDDEN = 1,
    DIRECT_SHOWN = 2,
    DIRECT_WAIT_DB = 3,
    DIRECT_INFO = 4,
    DIRECT_CREATED = 5,
};

// Where the target comes from, and which screen is shown.
enum DirectSource : uint8_t {
    DIRECT_SRC_PLAN = 1,          // the active plan's list ("WPTS")
    DIRECT_SRC_ENTRY = 2,         // the identifier entry ("DB")
    DIRECT_SRC_COURSE_TO = 3,
    DIRECT_SRC_COURSE_FROM = 4,
    DIRECT_SRC_HOLD = 5,
};

// The side menu: hidden; the plan row's actions and their "More" page; the entered waypoint's.
enum DirectMenu : uint8_t {
    DIRECT_MENU_HIDDEN = 0,
    DIRECT_MENU_PLAN = 1,
    DIRECT_MENU_PLAN_MORE = 2,
    DIRECT_MENU_DB = 3,
    DIRECT_MENU_DB_MORE = 4,
};

// Where a course or hold target came from: the selected plan row, or a database waypoint.
enum DirectCourseSource : uint8_t { DIRECT_COURSE_ROW = 1, DIRECT_COURSE_WAYPOINT = 2 };

// The hold set-up's fields, left to right: turn, the three course digits, the three length digits
// (tens, units, tenths) and the length's unit (minutes or distance).
constexpr int32_t kDirectHoldFields = 8;

struct DirectHold {
    int32_t left = 0;        // 0 right turns, 1 left
    int16_t course = 0;      // inbound, whole degrees 0..359
    int32_t tenths = 10;     // leg length in tenths (of a minute, or of the distance unit): 0..999
    int32_t timed = 0;       // 1 legs in minutes
    int32_t field = 1;       // cursor 0..7
};

struct DirectErrors {
    int32_t noPosition = 0;
    int32_t cannotActivate = 0;
    int32_t noNavigable = 0;
    int32_t notAllowed = 0;
    int32_t obs = 0;         // "No valid OBS input": until a key or the prompt timer
    bool any() const { return noPosition || cannotActivate || noNavigable || notAllowed; }
    void clearFour() { noPosition = cannotActivate = noNavigable = notAllowed = 0; }
};

struct DirectPage {
    uint8_t lastKey = 0;
    DisplayContext* dc = nullptr;         // the shared context while the page holds it
    TextStyle holdText{2, 7, kTextCentreOnX, 0, 0};
    PenStyle separator{0, 2, 47, 0};
    uint8_t menu = DIRECT_MENU_PLAN;
    uint8_t source = DIRECT_SRC_ENTRY;
    WaypointRef target{};
    int32_t row = 1;                      // the selected list row (never the header row 0)
    int32_t targetGiven = 0;              // from another page, or the direct-to being flown
    int32_t planRow = 0;                  // the target came as a plan leg (SIG_DIRECT_TO_LEG)
    uint8_t planLeg = 255;
    int32_t planLink = 0;
    int32_t entryFresh = 0;               // the entry opens where the last one ended
    GpsData gps{};
    int32_t gpsFresh = 0;
    uint8_t navRadio[kNavRadioDataSize] = {};
    SysModeData sysMode{};
    NavInfoData navInfo{};
    DisplayLeg rows[kFpLegRows]{};
    uint8_t rowCount = 0;
    uint8_t revision = 255;               // of the navigation plan the rows were listed from
    uint8_t activeRow = 255;
    int32_t activeInPlan = 0;             // GetActiveTarget's result
    int32_t planHasLegs = 0;
    DisplayLeg lookup[kFpLegRows]{};      // a second listing, for finding a leg's row
    DirectErrors errors{};
    int32_t confirm = 0;                  // the new-destination question is open
    uint8_t result = 255;                 // of the last flight-plan operation
    int32_t failed = 0;
    uint8_t courseSource = DIRECT_COURSE_ROW;
    int16_t course = 0;                   // whole degrees 0..359
    double distance = 0.0;                // NM: the course leg's length
    double bearing = 0.0;                 // from the target to the aircraft, true degrees
    int16_t variation = 0;                // at the target, whole degrees, west positive
    int32_t trueReference = 0;            // courses are true there (MagVarGet's status)
    DirectHold hold{};
    Semicircle previewLat = 0, previewLon = 0;
    double scale = 20.0;                  // NM from the preview's centre to its rim
    int32_t databasePresent = 0;
};

DirectPage& directPage();
G2Process& directProcess_();

// ---- set-ups and their knob rules (direct_setup.cpp) --------------------------------------------
// The course leg's distance and the preview's scale for a target `distanceNm` away: at least 20 NM;
// above 300 NM both 300; otherwise the scale is the next map scale step above the distance.
struct DirectRange {
    double distance;
    double scale;
};
DirectRange directPreviewRange(double distanceNm);
// The magnetic course to the target: the reciprocal of the bearing from it, corrected by the
// variation (west positive), 0..359.
int16_t directCourseTo(int16_t variation, double bearingFromTarget);
// The magnetic course from the target: the radial through the aircraft while it flies away from the
// target (its true track within 90 degrees of that bearing), else the reciprocal, on which it flies
// on through the fix; without a valid track the radial through the aircraft. 0..359.
int16_t directCourseFrom(int16_t variation, double bearingFromTarget, double trackDeg, bool trackValid);
// A course after a knob key: inner knob 1 degree, outer 10, each way, wrapping within 0..359.
int16_t directStepCourse(int16_t course, uint8_t key);
// The hold set-up after a knob key (outer: the field cursor, clamped; inner: the field's value).
DirectHold directHoldKnob(const DirectHold& hold, uint8_t key);
// The course or hold set-up of the page's target (the page's state and screen change).
void directCourseSetup(bool to);
void directHoldSetup();
// The variation at the page's target into the page.
void directTakeVariation();

// ---- screens (direct_draw.cpp) ------------------------------------------------------------------
// Clear, the screen of the source, the error boxes, the title; presented.
void directRedraw();
// The title over the identifier entry, then presented (after the entry redrew itself).
void directPresentEntry();
// The side menu of the current menu mode (hidden in mode 0).
void directSetMenu();
// The new-destination question.
void directOpenConfirm();
// The lines of that question for a target identifier (seven, six shown).
struct DirectBoxLines {
    char line[7][48];
    uint8_t count;
};
DirectBoxLines directConfirmLines(const char* ident);
// The texts of the error boxes, for the page and its tests: the lines of each box in drawing order.
struct DirectErrorBox {
    int32_t x, y, width, height;
    const char* lines[4];
    int32_t firstY;
};
extern const DirectErrorBox kDirectBoxNotAllowed;
extern const DirectErrorBox kDirectBoxNoPosition;
extern const DirectErrorBox kDirectBoxNoNavigable;
extern const DirectErrorBox kDirectBoxCannotActivate;
extern const DirectErrorBox kDirectBoxObs;
