// The transponder page's auto mode and its trigger speed: with auto mode on the page selects ALT
// once the ground speed has stayed above the trigger speed for eleven samples in a row (one every
// 500 ms) and STBY once it has stayed at or below it as long. The trigger speed belongs to the
// timers page, which keeps it in tenths of a knot and reports it with SIG_TRIGGER_SPEED; the pilot
// may change it in a small window of the transponder page (context 16 "xpdrtspd"), shown and
// edited in the distance unit of the system mode record. The auto flag is settings item 41,
// stored through the transponder link.
//
// Threads: everything here runs on the transponder page's thread, which owns the record; tests
// call it on theirs.
#pragma once

#include <cstdint>

#include "gfx.h"
#include "gps.h"

// What a sample asks the page to select.
enum XpdrAutoSelection : uint8_t {
    XPDR_AUTO_NONE = 0,
    XPDR_AUTO_ALT = 1,
    XPDR_AUTO_STBY = 2,
};

// A switch needs this many samples in a row on the new side: the count must exceed 9 before the
// next sample on that side decides.
constexpr uint8_t kXpdrAutoCountLimit = 9;

struct XpdrAuto {
    int32_t triggerSpeed = 0;   // tenths of a knot, as last reported by the timers page
    float threshold = 0.0f;     // knots: what the ground speed is compared with (0 until the first report)
    int16_t display = 0;        // the trigger speed in the distance unit, as shown and edited
    // The timers page has reported the trigger speed since the page started. Until then the
    // threshold and the shown value stand for nothing: no sample is taken, and the window has no
    // value to show, step or store.
    int32_t reported = 0;
    int32_t windowOpen = 0;
    uint8_t autoFlag = 0;       // settings item 41
    uint8_t count = 0;          // samples in a row on the same side of the threshold
    int32_t above = 0;          // the previous sample was above the threshold
    int32_t pending = 0;        // a selection waits to be applied
    uint8_t autoState = 0;      // 1 after a confirmed rise above the threshold, 0 after a fall
};

// Settings item 41 into the auto flag (an unreadable item or a value other than 0 or 1 reads as
// off); counters, above, pending and the auto state to 0.
void xpdrLoadAutoState(XpdrAuto& a);

// The timers page reported the trigger speed (tenths of a knot): the threshold and the shown value
// in `units` (0 knots, 1 mph, 2 km/h), the same speed even beyond what the knobs can set (150 kt
// shows as 150); the speed counts as reported. False for another unit: the shown value is kept.
bool xpdrTriggerSpeedReport(XpdrAuto& a, int32_t tenths, uint8_t units);

// One sample of the 500 ms cycle: `fresh` tells whether the GPS record was fetched fresh. Only a
// fresh record with a valid fix and a finite ground speed, compared with a trigger speed the
// timers page has reported, counts; anything else leaves the counters as they are. Then
// xpdrAutoApply.
XpdrAutoSelection xpdrAutoCheck(XpdrAuto& a, const GpsData& gps, bool fresh);
// With the auto flag on and a selection pending: ALT for auto state 1, STBY for 0; pending := 0.
// With the flag off the selection stays pending.
XpdrAutoSelection xpdrAutoApply(XpdrAuto& a);

// "Auto": the flag toggles and is stored (XpdrSaveAuto).
void xpdrToggleAuto(XpdrAuto& a);

// A knob key (145-152) while the window is open: +-1 on the inner knob, +-10 on the outer knob and
// the inner knob's fast turns, held to 0 .. the unit's maximum (100 kt, 115 mph, 185 km/h). False
// for another key or unit (nothing changed).
bool xpdrTriggerSpeedKnob(XpdrAuto& a, uint8_t key, uint8_t units);
// The pilot accepted the window's value: the threshold follows it at once (converted to knots as
// the timers page stores it) rather than waiting for the timers page's next report, which comes
// only after the pilot has left the page. False for an unknown unit.
bool xpdrAcceptTriggerSpeed(XpdrAuto& a, uint8_t units);
// The window holds a value to store: the timers page has reported the trigger speed and the knobs
// changed it since. Before a report there is nothing to store; a value left as reported is not
// sent back either: the stored tenths of a knot would come back rounded through the shown unit
// (60 shows as 011 km/h, which stores 59), so a look at the window would change the setting.
bool xpdrTriggerSpeedChanged(const XpdrAuto& a, uint8_t units);

// The window's two text styles and pen (set up once at the page's start).
struct XpdrTriggerStyles {
    TextStyle title;   // font 8, colour 7, centred with the filled box
    TextStyle unit;    // font 6, colour 7, centred
    PenStyle pen;      // outline, width 2, colour 11
    int32_t h;         // height of the title font
};
XpdrTriggerStyles xpdrInitTriggerStyles();
// Draws the open window into `dc` (context 16) and swaps its buffers: the two title lines, the
// value as "%03d" ("---" until the timers page has reported it) and the unit mark (font 6: 47
// knots, 49 mph, 48 km/h).
void xpdrDrawTriggerSpeed(DisplayContext* dc, const XpdrTriggerStyles& styles, const XpdrAuto& a, uint8_t units);
