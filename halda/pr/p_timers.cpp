// The timers process on the process-loop template (see p_timers.h). State: the page record
// (timers_page.h) and the three timer handles, touched by the process's own loop only (and by its
// create before the loop runs).
#include "p_timers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "E2Prom.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "e2_ids.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "msg.h"
#include "numutil.h"
#include "os.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "timers_page.h"

namespace {

// The process stays in TIMERS_CREATED until SIG_INIT runs start(). After that it moves between
// HIDDEN and SHOWN, and the tick keeps running in both; only drawing depends on the state.
enum TimersState : int32_t { TIMERS_HIDDEN = 1, TIMERS_SHOWN = 2, TIMERS_CREATED = 3 };

constexpr uint32_t kTickMs = 1000;
constexpr uint32_t kFlightStartMs = 10000;   // this long after a second above the trigger speed
constexpr uint32_t kFlightStopMs = 30000;    // this long after a second at or below it
constexpr uint8_t kPageDirect = 12;
constexpr uint8_t kPageInfo = 14;
constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kEditHoursLimit = 50;   // an edited timer's hours wrap from 50 to 0
constexpr double kSecondsPerHour = 3600.0;
// The largest trip distance taken from the settings: a larger (or negative, or not finite) one is
// a damaged record.
constexpr double kTripDistanceLimit = 1.0e7;

// The trigger speed's unit factors: a knot in mph and km/h.
constexpr double kSpeedFactor[3] = {1.0, 1.150779356061, 1.852};

// The timer ids the process owns. The handle array below takes its size from this list, so adding
// an id here also makes room for its handle.
const int32_t kTimersTimers[] = {TMR_TIMERS_FLIGHT_START, TMR_TIMERS_FLIGHT_STOP, TMR_TIMERS_TICK};
TimerHandle g_timers[std::size(kTimersTimers)];

// The single page record. start() hands the addresses of its gps, sysMode and mapTimer fields to
// the shared-data service, so it is reset in place and has to stay at this address.
TimersPage g_page;

bool isTimerRow(uint8_t row) { return row == TIMERS_ROW_TIMER1 || row == TIMERS_ROW_TIMER2; }
// Any row other than TIMERS_ROW_TIMER2 yields Timer 1, so callers holding an arbitrary cursor must
// test isTimerRow() first. Without the test, a key on the trip row would change Timer 1.
TimerClock& timerOf(uint8_t row) { return g_page.timer[row == TIMERS_ROW_TIMER2 ? 1 : 0]; }
uint8_t distanceUnits() { return g_page.sysMode.distance_units; }

// ---- settings ---------------------------------------------------------------------------------------

void loadTriggerSpeed()
{
    // A failed read and a negative stored value both fall back to the default. Zero is kept as a
    // valid setting and gives a flight threshold of 0 knots.
    uint8_t bytes[2] = {};
    const int16_t stored = E2PromRead(bytes, E2_GS_THRESHOLD) == 0 ? readLeS16(bytes) : kTimersDefaultTriggerSpeed;
    g_page.storedSpeed = stored >= 0 ? stored : kTimersDefaultTriggerSpeed;
}

// The trip of settings item 47; a record that cannot be read or holds impossible values gives an
// empty trip.
void loadTrip()
{
    TripClock& trip = g_page.trip;
    // The trip is emptied before the read, so both early returns below leave an empty trip and not
    // a half-filled one.
    trip = TripClock{};
    uint8_t bytes[sizeof(TripStore)] = {};
    if (E2PromRead(bytes, E2_TIMERS) != 0) return;
    const int16_t hours = readLeS16(bytes + offsetof(TripStore, hours));
    const uint8_t minutes = bytes[offsetof(TripStore, minutes)];
    const uint8_t seconds = bytes[offsetof(TripStore, seconds)];
    const float distance = readLeFloat(bytes + offsetof(TripStore, distance));
    // The fields are checked together before any is copied, so one impossible value rejects the
    // whole record. The finite test is needed because a NaN distance would pass both range
    // comparisons.
    if (hours < 0 || minutes > 59 || seconds > 59 || !std::isfinite(distance) || distance < 0.0f ||
        distance >= kTripDistanceLimit) {
        return;
    }
    trip.hours = hours;
    trip.minutes = minutes;
    trip.seconds = seconds;
    trip.distance = distance;
}

// Writes the layout that loadTrip() reads, using the same TripStore offsets. The tick calls it
// after each counted second of the trip, and clearRow() after emptying it, so a restart resumes
// from the last successful write.
void storeTrip()
{
    const TripClock& trip = g_page.trip;
    // Zeroed first so that bytes of the record not covered by the four fields go out as 0 and not
    // as stack contents.
    uint8_t bytes[sizeof(TripStore)] = {};
    writeLeS16(bytes + offsetof(TripStore, hours), trip.hours);
    bytes[offsetof(TripStore, minutes)] = trip.minutes;
    bytes[offsetof(TripStore, seconds)] = trip.seconds;
    writeLeFloat(bytes + offsetof(TripStore, distance), static_cast<float>(trip.distance));
    E2PromWrite(bytes, E2_TIMERS);   // kept until power-off; a failure is not acted on
}

// ---- signals sent ------------------------------------------------------------------------------------

void sendTriggerSpeed(const G2Process& self)
{
    uint8_t* r = g2s_alloc(kSignalPayload + 8);
    if (!r) return;   // g2s_alloc has reported it
    // Two 32-bit words: the speed in tenths of a knot, then 0. On the receiving side of this
    // signal, triggerSpeedSignal() takes a nonzero second word as a query, so the 0 marks this one
    // as carrying a value.
    writeLeS32(r + kSignalPayload, g_page.storedSpeed);
    writeLeS32(r + kSignalPayload + 4, 0);
    g2s_output(SIG_TRIGGER_SPEED, self.pid, makePid(TASK_XPDR, 0), r);
}

// ---- the map timer ------------------------------------------------------------------------------------

void publishMapTimer()
{
    // Copies the chosen clock into the shared item and then announces it. The fields must be
    // complete before UpdateCommonData(). Call this after any change of mapSelection, as otherwise
    // the map follows only at the next tick.
    TimersPage& p = g_page;
    MapTimer& m = p.mapTimer;
    if (p.mapSelection == kTimersNoMapSelection) {
        m.shown = 0;   // the times keep their last values
    } else {
        m.shown = 1;
        // The selection is a row number here, because sideMenuKey() stores the cursor row and
        // refuses the trigger row. What is neither a timer nor the trip is therefore the flight.
        const uint8_t row = static_cast<uint8_t>(p.mapSelection);
        if (isTimerRow(row)) {
            const TimerClock& t = timerOf(row);
            m.hours = t.hours;
            m.minutes = t.minutes;
            m.seconds = t.seconds;
        } else {
            const TripClock& t = row == TIMERS_ROW_TRIP ? p.trip : p.flight;
            m.hours = t.hours;
            m.minutes = t.minutes;
            m.seconds = t.seconds;
        }
    }
    UpdateCommonData(CDTS_MAP_TIMER);
}

// ---- side menu ----------------------------------------------------------------------------------------

void setSideMenu()
{
    const TimersPage& p = g_page;
    if (isTimerRow(p.cursor)) {
        menuSetLabels(kMenuColour, "  Disp ", "Up", "Down", "1 Min", "2 Min");
    } else if (p.cursor == TIMERS_ROW_TRIP || p.cursor == TIMERS_ROW_FLIGHT) {
        menuSetLabels(kMenuColour, "  Disp ", "", "", "", "");
    } else {
        menuHide();
        return;
    }
    // Highlights "Disp" when the cursor's row is the one on the map. It depends on both the cursor
    // and mapSelection, so the menu is set again after either is changed by a key.
    menuSetAttribute(0, p.mapSelection == p.cursor ? 1 : 0);
    menuShow();
}

// ---- trigger speed ------------------------------------------------------------------------------------

// Stores `shown` (in the current unit), tells the transponder page and keeps it in item 46.
void saveSpeed(const G2Process& self, int32_t shown)
{
    // The conversion comes first: with an unknown unit nothing is sent or written, and storedSpeed
    // keeps its value. For example, 100 mph becomes 869 tenths of a knot, which converts back to
    // 100 mph for display.
    if (!timersStoredSpeed(shown, distanceUnits(), &g_page.storedSpeed)) {
        g2pReportUnexpectedAnswer(self.pid, distanceUnits());
        return;
    }
    sendTriggerSpeed(self);
    uint8_t bytes[2];
    writeLeS16(bytes, g_page.storedSpeed);
    E2PromWrite(bytes, E2_GS_THRESHOLD);
}

void triggerSpeedSignal(const G2Process& self, const uint8_t* record)
{
    // Fetches the system mode before the value is used, since saveSpeed() interprets the number in
    // the pilot's current distance unit.
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_TIMERS);
    const int32_t value = readLeS32(record + kSignalPayload);
    if (readLeS32(record + kSignalPayload + 4) != 0) {
        sendTriggerSpeed(self);   // a query: the answer changes nothing
        return;
    }
    // The value stands for the shown speed, taken without the page's limit (held to an int16).
    g_page.shownSpeed = static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                                 std::numeric_limits<int16_t>::max()));
    saveSpeed(self, value);
}

// ---- the one-second tick ------------------------------------------------------------------------------

void runOut(G2Process& self, uint8_t row)
{
    // Called when timersCountDown() reports the end. That function leaves 59 in the seconds, so
    // they are cleared here; hours and minutes are already 0.
    TimersPage& p = g_page;
    // A finished timer gives up the map field if it held it, and the item is published before the
    // alert signal goes out. Another row chosen for the map stays selected.
    if (p.mapSelection == row) p.mapSelection = kTimersNoMapSelection;
    TimerClock& t = timerOf(row);
    t.running = 0;
    t.down = 0;
    t.seconds = 0;
    publishMapTimer();
    g2s_create_output(SIG_TIMER_ALERT, self.pid, makePid(TASK_NAVMAP, 0));
    postPilotMessage(row == TIMERS_ROW_TIMER1 ? MSG_TIMER1_EXPIRED : MSG_TIMER2_EXPIRED, MSG_ALERT_TONE,
                     MSG_ACTION_RAISE_ONCE);
}

void stepTimer(G2Process& self, uint8_t row)
{
    TimerClock& t = timerOf(row);
    if (!t.running) return;
    if (!t.down) {
        // A count-up has no end. A countdown started at 0:01:00 reads 0:00:00 after 60 ticks and
        // runs out on the 61st, because the run-out is reported only when the time was already
        // zero.
        timersCountUp(&t.hours, &t.minutes, &t.seconds);
    } else if (timersCountDown(&t.hours, &t.minutes, &t.seconds)) {
        runOut(self, row);
    }
}

void armIfIdle(G2Process& self, int32_t timer, uint32_t ms)
{
    // Called once a second while its condition holds. A timer already armed keeps its due time, so
    // the delay is measured from the first qualifying second and is not pushed back by the later
    // ones.
    const TimerHandle* h = g2pTimer(self, timer);
    if (h && !h->armed) g2pArmTimer(self, timer, ms);
}

void detectFlight(G2Process& self)
{
    TimersPage& p = g_page;
    // Brings the position data into g_page.gps. tick() calls this function before countFlown(),
    // which then uses the speed fetched here.
    const int32_t fresh = GetCommonData(CDTS_GPS, CDTS_DEST_TIMERS);
    const double threshold = timersFlightThreshold(p.storedSpeed);
    const float speed = p.gps.groundSpeedKt;
    // A speed that is not a number is above nothing.
    if (threshold < speed && fresh == 1 && p.gps.fixValid != 0) {
        // Armed while either clock is idle, not only when both are, so a trip or flight that is
        // not counting joins in again during continued flight.
        if (!(p.trip.counting && p.flight.counting)) armIfIdle(self, TMR_TIMERS_FLIGHT_START, kFlightStartMs);
    } else if (p.trip.counting || p.flight.counting) {
        armIfIdle(self, TMR_TIMERS_FLIGHT_STOP, kFlightStopMs);
    }
}

// One second flown: the distance at the present ground speed and the time.
void countFlown(TripClock& t)
{
    // At 120 knots one second adds 120 / 3600 = 0.033 nautical miles. With an unusable speed the
    // time still advances and only the distance stands still.
    const float speed = g_page.gps.groundSpeedKt;
    if (std::isfinite(speed) && speed > 0.0f) {
        const double distance = t.distance + speed / kSecondsPerHour;
        // The same limit that loadTrip() applies, so the running total stops growing before it
        // reaches a value the next start would reject.
        if (distance < kTripDistanceLimit) t.distance = distance;
    }
    timersCountUp(&t.hours, &t.minutes, &t.seconds);
}

void tick(G2Process& self)
{
    TimersPage& p = g_page;
    const uint32_t now = osGetTicks();
    // A fixed grid: the next tick is due one second after this one was due, however late it came.
    p.dueTick += kTickMs;
    // Taken as a signed difference, so it stays right when the tick counter wraps. Due at 5000 but
    // run at 5300, the next wait is 6000 - 5300 = 700 ms. Run at 7500, the difference is -1500 and
    // the wait 0: the overdue ticks follow at once, each counting its own second, and no time is
    // lost.
    const int32_t ahead = static_cast<int32_t>(p.dueTick - now);
    p.period = std::max<int32_t>(ahead, 0);
    p.lastTick = now;
    g2pArmTimer(self, TMR_TIMERS_TICK, static_cast<uint32_t>(p.period));

    // The order matters: a timer that runs out may drop the map selection, and detectFlight()
    // fetches the speed that countFlown() adds. The map item is published after all of them, so it
    // shows this second's values.
    stepTimer(self, TIMERS_ROW_TIMER1);
    stepTimer(self, TIMERS_ROW_TIMER2);
    detectFlight(self);
    if (p.trip.counting) {
        countFlown(p.trip);
        storeTrip();
    }
    if (p.flight.counting) countFlown(p.flight);
    publishMapTimer();
    if (self.state == TIMERS_SHOWN) timersDrawPage(self.pid);
}

void flightStart()
{
    TimersPage& p = g_page;
    p.trip.counting = 1;
    p.flight.counting = 1;
    // Only the first start after a landing clears the flight; the trip carries on across flights.
    // Assigning an empty clock also resets its counting flag, which is why it is set a second
    // time.
    if (p.landed) {
        p.flight = TripClock{};
        p.flight.counting = 1;
        p.landed = 0;
    }
}

void flightStop()
{
    TimersPage& p = g_page;
    p.trip.counting = 0;
    p.flight.counting = 0;
    // The finished flight's time and distance stay readable until the next flightStart(), which
    // sees this flag and begins from zero.
    p.landed = 1;
}

// ---- start ----------------------------------------------------------------------------------------------

void start(G2Process& self)
{
    TimersPage& p = g_page;
    // The reset must precede the subscriptions and the loads, as it would wipe whatever they put
    // into the record.
    p = TimersPage{};
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_TIMERS, &p.gps);
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_TIMERS, &p.sysMode);
    RegisterCommonData(CDTS_MAP_TIMER, &p.mapTimer, &p.mapTimerShared, sizeof(MapTimer), 0);
    loadTriggerSpeed();
    loadTrip();
    const uint32_t now = osGetTicks();
    p.lastTick = now;
    p.period = kTickMs;
    // Sets the origin of the one-second grid. tick() adds to dueTick and does not read the clock
    // for a new origin, so this must match the delay armed below.
    p.dueTick = now + kTickMs;
    g2pArmTimer(self, TMR_TIMERS_TICK, kTickMs);
    self.state = TIMERS_HIDDEN;
}

// ---- keys -----------------------------------------------------------------------------------------------

void endEditing(const G2Process& self)
{
    TimersPage& p = g_page;
    // Does nothing outside editing, so a repeated call does not write the settings again. Timer
    // edits change the clock directly and need no saving; the trigger speed lives in shownSpeed
    // until this point.
    if (!p.editing) return;
    p.editing = 0;
    if (p.cursor == TIMERS_ROW_TRIGGER) saveSpeed(self, p.shownSpeed);
}

void startEditing()
{
    TimersPage& p = g_page;
    p.editing = 1;
    if (isTimerRow(p.cursor)) {
        // The timer is stopped so that the tick does not change the digits while the knob sets
        // them. Leaving the editing does not restart it; a side menu key or ENTER does.
        timerOf(p.cursor).running = 0;
        p.subField = TIMERS_EDIT_SECONDS;
    }
}

void runTimer(uint8_t row, uint8_t minutes, int32_t down)
{
    TimerClock& t = timerOf(row);
    // Filled by position: hours, minutes, seconds, down, running. The order has to follow the
    // TimerClock declaration. The previous time is discarded, so "Up" starts from 0:00:00 and "2
    // Min" from 0:02:00 downwards.
    t = TimerClock{0, minutes, 0, down, 1};
    g_page.editing = 0;
}

void sideMenuKey(G2Process& self, uint8_t key)
{
    TimersPage& p = g_page;
    const uint8_t row = p.cursor;
    if (key == KEY_LINE1) {
        if (row == TIMERS_ROW_TRIGGER) return;
        // "Disp" is a toggle: pressed on the row already on the map it clears the selection, on
        // another row it moves it there. One row at most is selected.
        p.mapSelection = p.mapSelection == row ? kTimersNoMapSelection : row;
        publishMapTimer();
        setSideMenu();
        return;
    }
    if (!isTimerRow(row)) {
        g2pReportUnexpectedAnswer(self.pid, key);
        return;
    }
    TimerClock& t = timerOf(row);
    switch (key) {
    case KEY_LINE2: runTimer(row, 0, 0); break;
    case KEY_LINE3:
        // "Down" counts from the time as it stands, for example one just set with the knobs. At
        // 0:00:00 it is ignored, since the next tick would otherwise raise the run-out alert
        // immediately.
        if (t.hours != 0 || t.minutes != 0 || t.seconds != 0) {
            t.down = 1;
            t.running = 1;
            p.editing = 0;
        }
        break;
    case KEY_LINE4: runTimer(row, 1, 1); break;
    case KEY_LINE5: runTimer(row, 2, 1); break;
    default: break;
    }
}

void clearRow(G2Process& self)
{
    TimersPage& p = g_page;
    if (isTimerRow(p.cursor)) {
        // Stops the timer as well as zeroing it. The direction flag is left alone, because the
        // keys that start a timer set it again.
        TimerClock& t = timerOf(p.cursor);
        t.running = 0;
        t.hours = 0;
        t.minutes = 0;
        t.seconds = 0;
    } else if (p.cursor == TIMERS_ROW_TRIP) {
        // Written to the settings at once, since the tick stores the trip only while it is
        // counting; otherwise a trip cleared on the ground would come back after a restart.
        p.trip = TripClock{};
        storeTrip();
    } else {
        g2pReportUnexpectedAnswer(self.pid, p.cursor);
    }
}

void stepCursor(bool right)
{
    static constexpr uint8_t kRows[] = {TIMERS_ROW_TIMER1, TIMERS_ROW_TIMER2, TIMERS_ROW_TRIP, TIMERS_ROW_FLIGHT,
                                        TIMERS_ROW_TRIGGER};
    constexpr size_t n = std::size(kRows);
    // A cursor not found in the list gives index n, which the remainder turns into 0, the first
    // row.
    const size_t at = static_cast<size_t>(std::find(kRows, kRows + n, g_page.cursor) - kRows) % n;
    // Adding n before subtracting keeps the unsigned index from going below zero: from row 0 to
    // the left, (0 + 5 - 1) % 5 = 4, the trigger row.
    g_page.cursor = kRows[right ? (at + 1) % n : (at + n - 1) % n];
}

uint8_t wrapStep(uint8_t value, int delta, uint8_t highest)
{
    // Computed as int so that 0 - 1 is -1 and can be recognised; in uint8_t it would be 255. The
    // wrap carries nothing into the neighbouring field: 59 seconds plus one gives 0 and leaves the
    // minutes unchanged.
    const int v = value + delta;
    if (v > highest) return 0;
    if (v < 0) return highest;
    return static_cast<uint8_t>(v);
}

void editTimer(TimerClock& t, uint8_t key)
{
    TimersPage& p = g_page;
    switch (key) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        // Turning left goes from seconds towards hours, and turning right goes back, each wrapping
        // at its end. This relies on the edit field codes rising from seconds to hours.
        p.subField = p.subField >= TIMERS_EDIT_HOURS ? uint8_t{TIMERS_EDIT_SECONDS} : static_cast<uint8_t>(p.subField + 1);
        return;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        p.subField = p.subField <= TIMERS_EDIT_SECONDS ? uint8_t{TIMERS_EDIT_HOURS} : static_cast<uint8_t>(p.subField - 1);
        return;
    default: break;
    }
    const int delta = key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST ? 1 : -1;
    switch (p.subField) {
    case TIMERS_EDIT_SECONDS: t.seconds = wrapStep(t.seconds, delta, 59); break;
    case TIMERS_EDIT_MINUTES: t.minutes = wrapStep(t.minutes, delta, 59); break;
    default: {
        // Hours above the edit range (a long count-up) step back into it.
        const uint8_t hours = static_cast<uint8_t>(std::clamp<int16_t>(t.hours, 0, kEditHoursLimit));
        // A count-up at 120 hours is first held to 50, so one step down gives 49 and one step up
        // wraps to 0.
        t.hours = wrapStep(hours, delta, kEditHoursLimit);
        break;
    }
    }
}

void knob(G2Process& self, uint8_t key)
{
    TimersPage& p = g_page;
    // Relies on the order of the key codes: the outer knob's codes come before the inner knob's.
    // shownKey() passes only codes within the knob range.
    const bool outer = key <= KEY_OUTER_RIGHT_FAST;
    if (!p.editing) {
        // Outside editing only the outer knob acts, moving the cursor. During editing the cursor
        // stays put, so endEditing() still sees the row on which the editing began.
        if (!outer) return;
        stepCursor(key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST);
        setSideMenu();
        return;
    }
    if (isTimerRow(p.cursor)) {
        editTimer(timerOf(p.cursor), key);
    } else if (p.cursor == TIMERS_ROW_TRIGGER && !outer) {
        const int delta = key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST ? 1 : -1;
        const uint8_t units = distanceUnits();
        // The unit indexes the limit table below, so a code above 2 must be turned away first.
        if (units > 2) {
            g2pReportUnexpectedAnswer(self.pid, units);
            return;
        }
        // The sum is limited as an int before it is narrowed. Only the shown value changes here;
        // storedSpeed, and with it the flight detection, keeps the old speed until endEditing()
        // saves.
        p.shownSpeed = static_cast<int16_t>(std::clamp(p.shownSpeed + delta, 0, int{kTimersShownSpeedLimit[units]}));
    }
}

void leavePage(G2Process& self)
{
    // The context is released and its pointer cleared together, so the tick cannot draw into it
    // and openPage() knows to lock it again. Timing continues after the page has gone.
    TimersPage& p = g_page;
    menuHide();
    if (p.dc) {
        gfxHideContext(p.dc);
        gfxUnlockSharedContext(p.dc);
        p.dc = nullptr;
    }
    self.state = TIMERS_HIDDEN;
}

void openPage(G2Process& self)
{
    TimersPage& p = g_page;
    // Locked only when none is held, so each lock is matched by the one unlock in leavePage().
    if (!p.dc) p.dc = gfxLockSharedContext(100, 0, 220, 217);
    // Without the shared context (the keys behind this opening have shown another page, or the
    // unit stops) the page stays hidden.
    if (!p.dc) return;
    p.editing = 0;
    timersDrawPage(self.pid);
    setSideMenu();
    self.state = TIMERS_SHOWN;
}

void shownKey(G2Process& self, uint8_t key)
{
    // Cases that break reach the common redraw at the end. Those that return have already drawn
    // the page, have left it, or had no effect on it.
    TimersPage& p = g_page;
    switch (key) {
    case KEY_PAGE_TMR:
        // Clears the flag directly and not through endEditing(), so a trigger speed still being
        // edited is not saved.
        p.editing = 0;
        p.cursor = TIMERS_ROW_TIMER1;
        timersDrawPage(self.pid);
        setSideMenu();
        return;
    case KEY_DIRECT:
    case KEY_INFO:
        // The page gives up the shared context before it passes the focus on, so the context is
        // free for the page that follows.
        leavePage(self);
        sendReturnFocus(self.pid, key == KEY_DIRECT ? kPageDirect : kPageInfo);
        return;
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    case KEY_LINE5: sideMenuKey(self, key); break;
    case KEY_CLR: clearRow(self); break;
    case KEY_CRSR:
        if (p.editing) {
            endEditing(self);
        } else if (isTimerRow(p.cursor) || p.cursor == TIMERS_ROW_TRIGGER) {
            startEditing();
        }
        break;
    case KEY_ENTER:
        if (p.editing) endEditing(self);
        else if (isTimerRow(p.cursor)) sideMenuKey(self, KEY_LINE3);
        break;
    default:
        if (key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
            knob(self, key);
            break;
        }
        // For keys the page does not use itself: a global key closes the page, and any other is
        // ignored without a redraw.
        int32_t global = 0;
        opIsGlobalKey(nullptr, nullptr, key, &global);
        if (global) leavePage(self);
        return;
    }
    timersDrawPage(self.pid);
}

// ---- the loop ---------------------------------------------------------------------------------------------

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    // Until SIG_INIT has run start(), the subscriptions and settings are not in place, so other
    // signals are discarded.
    if (self.state == TIMERS_CREATED) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    }
    switch (signal) {
    case TMR_TIMERS_FLIGHT_START: flightStart(); return G2_CONSUMED;
    case TMR_TIMERS_FLIGHT_STOP: flightStop(); return G2_CONSUMED;
    case TMR_TIMERS_TICK: tick(self); return G2_CONSUMED;
    case SIG_TRIGGER_SPEED: triggerSpeedSignal(self, record); return G2_CONSUMED;
    case SIG_KEY_TO_STARTU_44:
    case SIG_KEY_TO_STARTU_45: return G2_CONSUMED;   // the maintenance entry's notices: nothing here
    case SIG_KEY: {
        const uint8_t key = record[kSignalPayload];
        // While the page is hidden only the TMR key has an effect. The timer signals above are
        // handled in both states, which keeps the clocks running behind other pages.
        if (self.state == TIMERS_SHOWN) shownKey(self, key);
        else if (key == KEY_PAGE_TMR) openPage(self);
        return G2_CONSUMED;
    }
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&) { g_page = TimersPage{}; }

const G2ProcessDef kTimersDef{TASK_TIMERS,   TIMERS_CREATED, kTimersTimers, std::size(kTimersTimers),
                              dispatch,      resetVariables};

}  // namespace

G2Process timersProc{&kTimersDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(timers, timersProc)

TimersPage& timersPage() { return g_page; }

// For example, 1:59:59 becomes 2:00:00. At 32767:59:59 the carry has nowhere to go, so the time is
// put back to the same value and stays there.
void timersCountUp(int16_t* hours, uint8_t* minutes, uint8_t* seconds)
{
    if (++*seconds < 60) return;
    *seconds = 0;
    if (++*minutes < 60) return;
    *minutes = 0;
    if (*hours < std::numeric_limits<int16_t>::max()) {
        ++*hours;
    } else {
        *minutes = 59;   // held at the largest time the record holds
        *seconds = 59;
    }
}

// Borrows from the next larger field: 1:00:00 becomes 0:59:59. At 0:00:00 it returns true but has
// already set the seconds to 59, so the caller must clear them, as runOut() does.
bool timersCountDown(int16_t* hours, uint8_t* minutes, uint8_t* seconds)
{
    if (*seconds > 0) {
        --*seconds;
        return false;
    }
    *seconds = 59;
    if (*minutes > 0) {
        --*minutes;
        return false;
    }
    if (*hours > 0) {
        --*hours;
        *minutes = 59;
        return false;
    }
    return true;
}

bool timersSpeedInUnit(int16_t stored, uint8_t units, int16_t* speed)
{
    // Also protects the table index below. Rounding example in knots: 304 gives 309 / 10 = 30 and
    // 305 gives 310 / 10 = 31.
    if (units > 2) return false;
    // |stored| x 1.852 / 10 stays far inside int16.
    const int32_t value = units == 0 ? (stored + 5) / 10 : TruncToInt32(stored * kSpeedFactor[units] / 10.0 + 0.5);
    *speed = static_cast<int16_t>(value);
    return true;
}

bool timersShownSpeed(int16_t stored, uint8_t units, int16_t* shown)
{
    // Converted into a local value so that *shown is untouched when the unit is refused; the limit
    // table is indexed only after that check has passed.
    int16_t value = 0;
    if (!timersSpeedInUnit(stored, units, &value)) return false;
    *shown = static_cast<int16_t>(std::clamp<int32_t>(value, 0, kTimersShownSpeedLimit[units]));
    return true;
}

bool timersStoredSpeed(int32_t shown, uint8_t units, int16_t* stored)
{
    if (units > 2) return false;
    // Whole knots times ten are exact and need no rounding; the other units add 0.5 so that the
    // truncation below rounds to the nearest tenth.
    const double tenths = units == 0 ? shown * 10.0 : shown / kSpeedFactor[units] * 10.0 + 0.5;
    // Limited while still a double, before the narrowing: a negative speed gives 0, and 5000
    // knots, or 50000 tenths, gives 32767.
    const int32_t value = TruncToInt32(std::clamp(tenths, 0.0, double{std::numeric_limits<int16_t>::max()}));
    *stored = static_cast<int16_t>(value);
    return true;
}

// The division drops the tenths: 309 gives 30, so a ground speed of 30.5 knots already counts as
// above it.
int32_t timersFlightThreshold(int16_t stored) { return stored / 10; }
