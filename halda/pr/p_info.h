// The waypoint information page (task 16, page 14, the INFO key): the facts of one waypoint of the
// database or of the user-waypoint store in sub-pages chosen on the side menu: main facts,
// position, an airport's frequency list (with one frequency's detail) and runway list, and a map
// of the waypoint that the map page draws into the page's map context (23). Other pages hand it a
// waypoint with SIG_SHOW_WAYPOINT before they give it the focus; opened on its own it shows the
// plan's origin or destination when the aircraft is within 30 NM of one, else the fix of the
// active leg. From the page the pilot tunes a shown frequency (to the COM or VOR page), goes
// direct to the waypoint and changes the map's range.
//
// Threads: the process runs on its own thread; its record (below) and the information service's
// buffers (info.h) are that thread's. The map context is blanked under "INFOMAP" (info.h), which
// the map page holds while it draws into it. Tests read the record on the thread that drives the
// process (infoPageView).
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "gfx.h"
#include "waypoint_ref.h"

G2_DECLARE_PROCESS_API(info)

extern G2Process infoProc;

enum InfoProcessState : int32_t { INFO_HIDDEN = 1, INFO_SHOWN = 2, INFO_START = 3 };

// Sub-pages (an airport has all five; other kinds 1 the facts and 2 the map).
enum InfoSubPage : uint8_t {
    INFO_SUB_MAIN = 1,
    INFO_SUB_POS = 2,
    INFO_SUB_FREQS = 3,
    INFO_SUB_MAP = 4,
    INFO_SUB_RWYS = 5,
};

constexpr size_t kInfoTextSize = 42;
constexpr uint8_t kInfoStartRange = 8;     // the map's range index at every opening
constexpr uint8_t kInfoNoSelection = 255;

// The page record, kept across openings.
struct InfoPageData {
    WaypointRef current;       // the waypoint shown
    WaypointRef staged;        // the last one received in SIG_SHOW_WAYPOINT
    WaypointRef mapRef;        // the one last sent to the map page
    int32_t hasWaypoint;       // a handed-in waypoint is pending (cleared when the page closes)
    int32_t valid;             // `current` has its facts loaded and may be shown
    uint8_t kind;              // InfoPageKind
    uint8_t subPage;           // InfoSubPage
    uint8_t freqDetail;        // one airport frequency's detail replaces the list
    uint8_t listCount;         // frequencies or runways
    uint8_t listTop;           // first item shown (the first runway on the runway sub-page)
    uint8_t listRow;           // selected row of the window
    uint8_t listMaxRow;        // 7 frequencies, 3 runway ends
    uint8_t remarkIndex;       // the selected frequency when it has remarks, else 255
    char tuneFreq[kInfoTextSize];   // 7 characters COM, 6 NAV, empty none
    int32_t mapShown;          // context 23 shown
    uint8_t mapRange;          // index into the map's range table
    int32_t posValid;          // the GPS record was valid at the last look
    char labelStandby[kInfoTextSize];
    char labelActive[kInfoTextSize];
    TextStyle style;
};
InfoPageData infoPageView();

// Where the tune keys send a frequency text: TASK_COM for "ddd.ddd", TASK_VOR for "ddd.dd", else 0.
int32_t infoTuneTarget(const char* text, size_t size);
