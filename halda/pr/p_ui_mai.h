// The UI main process (task 2): decides which page has the focus and where each key goes. It
// receives the translated keys from the key process, switches pages on page keys, hands every
// other key to the focused page, lets the radio pages (COM, VOR, XPDR) lie over the page below
// them and restores that page when they give the focus back, gives the side menu to the focused
// page and draws the page name (CTX_PAGENAME, 60 x 19 at (260, 197)). It opens the keyboard
// device at its initialisation.
//
// Threads: its own process thread only; other processes reach it by signals. The side-menu
// ownership it hands out is the only state it shares (menu.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "waypoint_ref.h"

G2_DECLARE_PROCESS_FUNCTIONS(uimaiInit, uimaiCreate, uimaiAllocInstance, uimaiProcess)

extern G2Process uimaiProc;

// The unit's pages; 16 is the start-up page. 17 and 18 are the requests of SIG_RETURN_FOCUS, 19
// means none.
enum UiPage : uint8_t {
    PAGE_MSG = 0,
    PAGE_PROC = 1,
    PAGE_FPL = 2,
    PAGE_PAN = 3,
    PAGE_TMR = 4,
    PAGE_USER = 5,
    PAGE_SYS = 6,
    PAGE_PTK = 7,
    PAGE_CHK = 8,
    PAGE_COM = 9,      // radio page
    PAGE_VOR = 10,     // radio page
    PAGE_XPDR = 11,    // radio page
    PAGE_DIRECT = 12,
    PAGE_NRST = 13,
    PAGE_INFO = 14,
    PAGE_MAP = 15,
    PAGE_STARTUP = 16,
    PAGE_RETURN_UNDER_RADIO = 17,   // back to the page that lay under the radio page
    PAGE_RETURN_PREVIOUS = 18,      // back to the previous page
    PAGE_NONE = 19,
};

constexpr size_t kPageTitleSize = 42;   // 41 characters and a NUL

// SIG_PAGE_TITLE (69), 52 bytes: the text of the page-name box (empty: the page's own name).
struct QOR_PACKED PageTitle {
    SignalHeader header;
    char text[kPageTitleSize];
};
static_assert(sizeof(PageTitle) == 52);

// Sends SIG_RETURN_FOCUS with a page (0-18) from `sender` to the UI main process.
void sendReturnFocus(Pid sender, uint8_t page);
// Sends SIG_SHOW_WAYPOINT (the waypoint and a float32 0) from `sender` to a page's process (the
// information, direct-to or user-waypoint page), which shows that waypoint when it opens.
void sendShowWaypoint(Pid sender, int32_t task, const WaypointRef& waypoint);

// What the process shows, for tests and diagnostics (its own thread writes them).
struct UimaiView {
    int32_t state;
    uint8_t focused;
    uint8_t previous;
    uint8_t underRadio;
    int32_t started;
    int32_t pageKeysEnabled;
    int32_t messageHold;
    char title[kPageTitleSize];
};
UimaiView uimaiView();
