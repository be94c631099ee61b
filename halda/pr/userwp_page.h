// The user-waypoint page's record and its drawing (userwp_draw.cpp); the process (p_userwp.cpp)
// owns the record and calls these on its own thread.
//
// Threads: the userwp process thread only; userwpPage() hands tests (on their own thread, with
// the process run there) the record.
#pragma once

#include <cstdint>

#include "db_user.h"
#include "gfx.h"
#include "gps.h"
#include "userwp_fields.h"
#include "waypoint_ref.h"

enum UserwpMode : int32_t {
    USERWP_NEW = 0,
    USERWP_VIEW = 1,
    USERWP_MODIFY = 2,
    USERWP_REFERENCE = 3,   // the identifier entry of the reference waypoint
};

enum UserwpPopup : int32_t {
    USERWP_POPUP_NONE = 0,
    USERWP_POPUP_DELETE = 1,
    USERWP_POPUP_OVERWRITE = 2,
    USERWP_POPUP_NOTICE = 3,
};

enum UserwpState : int32_t {
    USERWP_HIDDEN = 1,
    USERWP_SHOWN = 2,
    USERWP_WAIT_DB = 3,
    USERWP_START = 4,
};

struct UserWptPage {
    int32_t mode = USERWP_VIEW;
    int32_t prevMode = USERWP_VIEW;   // the mode to return to from USERWP_REFERENCE
    int32_t storeEmpty = 1;
    WaypointRef viewed{};             // the waypoint shown, changed or deleted
    UserWptEditor edit{};             // the texts, the reference and the cursor
    int32_t spellMode = 1;            // view: 1 spelling the identifier, 0 listing the waypoints
    int32_t popup = USERWP_POPUP_NONE;
    int32_t pendingCreate = 0;        // 1 after SIG_CREATE_USER_WAYPOINT until a new waypoint takes it
    Semicircle pendingLat = 0, pendingLon = 0;
    GpsData gps{};
    UserWaypointForm newForm{};
    int32_t storeResult = 0;
    const char* notice = nullptr;     // the notice's second and third lines (USERWP_POPUP_NOTICE)
    const char* noticeLine3 = nullptr;
};

UserWptPage& userwpPage();

// Draws the page into context 21 and presents it (function key 2 blank).
void userwpDraw(Pid self);
// The reference entry's title, "Reference Wpt", with function key 2 "BACK"; `clear` first clears
// the context.
void userwpDrawTitle(Pid self, int32_t clear);
// The side menu of the mode.
void userwpShowMenu();
// The pop-up of the page's popup field.
void userwpDrawPopup(Pid self, int32_t state);
