// The timers page with its process on the test thread (running as its own task, which the side
// menu knows) on the manual clock: countdowns running out at their 61st tick with their message
// and the map's alert, the flight detection at the trigger speed, the trigger speed in every unit
// and from the transponder page, the edits, and the trip kept in the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "gps.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "msg.h"
#include "p_timers.h"
#include "sig_ids.h"
#include "store_fixture.h"
#include "sysmode.h"
#include "task_ids.h"
#include "timers_page.h"
#include "ui_process_fixture.h"

namespace {

constexpr int32_t kTestDestination = 47;   // a destination no process of the unit uses

TEST(TimersClock, CountUpCarriesAndCountDownRunsOutPastZero)
{
    int16_t h = 49;
    uint8_t m = 59, s = 59;
    timersCountUp(&h, &m, &s);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
    timersCountUp(&h, &m, &s);
    EXPECT_EQ(s, 1) << "past 50 hours without a limit";
    h = 32767, m = 59, s = 59;
    timersCountUp(&h, &m, &s);
    EXPECT_EQ(h, 32767) << "held at the largest time, never wrapping negative";

    struct Case {
        int16_t h;
        uint8_t m, s;
        bool out;
        int16_t h2;
        uint8_t m2, s2;
    } const cases[] = {
        {0, 1, 0, false, 0, 0, 59}, {1, 0, 0, false, 0, 59, 59}, {0, 0, 1, false, 0, 0, 0}, {0, 0, 0, true, 0, 0, 59},
    };
    for (const Case& c : cases) {
        int16_t hh = c.h;
        uint8_t mm = c.m, ss = c.s;
        EXPECT_EQ(timersCountDown(&hh, &mm, &ss), c.out) << c.h << ":" << int(c.m) << ":" << int(c.s);
        EXPECT_EQ(hh, c.h2);
        EXPECT_EQ(mm, c.m2);
        EXPECT_EQ(ss, c.s2);
    }
}

TEST(TimersTriggerSpeed, ShownAndStoredInEveryUnit)
{
    struct Shown {
        int16_t stored;
        uint8_t units;
        int16_t shown;
    } const shown[] = {
        {60, 0, 6},  {60, 1, 7},    {60, 2, 11},   {65, 0, 7},    {64, 0, 6},
        {0, 2, 0},   {1500, 0, 100}, {1500, 1, 115}, {1500, 2, 185},
    };
    for (const Shown& c : shown) {
        int16_t out = -1;
        ASSERT_TRUE(timersShownSpeed(c.stored, c.units, &out));
        EXPECT_EQ(out, c.shown) << "stored " << c.stored << " unit " << int(c.units);
    }
    struct Stored {
        int32_t shown;
        uint8_t units;
        int16_t stored;
    } const stored[] = {
        {7, 1, 61}, {115, 1, 999}, {185, 2, 999}, {100, 0, 1000}, {150, 0, 1500}, {6, 0, 60},
        {-4, 0, 0}, {2000000000, 0, 32767}, {-2000000000, 2, 0},
    };
    for (const Stored& c : stored) {
        int16_t out = -1;
        ASSERT_TRUE(timersStoredSpeed(c.shown, c.units, &out));
        EXPECT_EQ(out, c.stored) << "shown " << c.shown << " unit " << int(c.units);
    }
    int16_t untouched = 42;
    EXPECT_FALSE(timersShownSpeed(60, 3, &untouched));
    EXPECT_FALSE(timersStoredSpeed(6, 3, &untouched));
    EXPECT_EQ(untouched, 42) << "an unknown unit changes nothing";
    EXPECT_EQ(timersFlightThreshold(65), 6);
    EXPECT_EQ(timersFlightThreshold(69), 6);
}

class TimersPageTest : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};
    MapTimer map{};
    bool started_ = false;   // run() has taken the process; later starts create a new instance

    void SetUp() override
    {
        UiProcessTest::SetUp();
        actAsTask(TASK_TIMERS);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_SYSMODE);
    }
    void start()
    {
        if (started_) {
            g2pCreate(timersProc, 0);
            settle();
        } else {
            run({&timersProc});
        }
        started_ = true;
        ASSERT_EQ(SubscribeCommonData(CDTS_MAP_TIMER, kTestDestination, &map), 1);
        drainAll();
    }
    // Ends the instance and empties the shared data, as a power-off leaves them for the next start.
    void stop()
    {
        g2pStop(timersProc, nullptr);
        InitCommonData();
        RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000);
        RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0);
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_SYSMODE);
    }
    void key(uint8_t code)
    {
        send(TASK_TIMERS, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) key(c);
    }
    void units(uint8_t u)
    {
        mode.distance_units = u;
        UpdateCommonData(CDTS_SYSMODE);
    }
    // The GPS record as the position process publishes it, every tick so it stays current.
    void speed(float kt, int32_t fix = 1)
    {
        gps.fixValid = fix;
        gps.groundSpeedKt = kt;
        UpdateCommonData(CDTS_GPS);
    }
    // `seconds` of the one-second tick, with the GPS record republished every 200 ms.
    void seconds(int n)
    {
        for (int i = 0; i < n * 5; ++i) {
            UpdateCommonData(CDTS_GPS);
            advance(200);
        }
    }
    void setStoredSpeed(int16_t tenths)
    {
        uint8_t bytes[2];
        writeLeS16(bytes, tenths);
        ASSERT_EQ(E2PromWrite(bytes, E2_GS_THRESHOLD), 0);
    }
    static std::vector<Sent> withSignal(const std::vector<Sent>& sent, int32_t signal)
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.signal == signal) out.push_back(s);
        return out;
    }
    const TimersPage& page() { return timersPage(); }
    static std::string menuLabel(int i)
    {
        MenuState m{};
        menuSave(&m);
        return m.labels[i];
    }
    static MenuState menu()
    {
        MenuState m{};
        menuSave(&m);
        return m;
    }
};

// "1 Min" and "2 Min" on each timer, with the timer shown on the map: 0:00:00 after 60 (120)
// ticks and nothing posted yet; at the next tick message 24 or 25 with the tone and raise-once,
// the map's alert, and the map selection of that timer cleared (item 16's shown flag 0).
TEST_F(TimersPageTest, CountdownsRunOutAtTheTickAfterZeroWithTheirMessage)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> select;   // keys that put the cursor on the timer's row
        uint8_t setKey;
        int ticksToZero;
        uint8_t message;
    } const cases[] = {
        {"Timer 1, 1 Min", {}, KEY_LINE4, 60, MSG_TIMER1_EXPIRED},
        {"Timer 2, 2 Min", {KEY_OUTER_RIGHT}, KEY_LINE5, 120, MSG_TIMER2_EXPIRED},
    };
    start();
    key(KEY_PAGE_TMR);
    for (const Case& c : cases) {
        key(KEY_PAGE_TMR);   // cursor back to row 1
        for (uint8_t k : c.select) key(k);
        const uint8_t row = page().cursor;
        keys({KEY_LINE1, c.setKey});
        ASSERT_EQ(page().mapSelection, row) << c.name;
        EXPECT_EQ(menu().attributes[0], MENU_INVERSE) << c.name << ": Disp shows the selection";
        drainAll();
        seconds(c.ticksToZero);
        const TimerClock& t = page().timer[row - 1];
        EXPECT_EQ(t.hours, 0) << c.name;
        EXPECT_EQ(t.minutes, 0) << c.name;
        EXPECT_EQ(t.seconds, 0) << c.name;
        EXPECT_EQ(t.running, 1) << c.name;
        EXPECT_TRUE(withSignal(drain(TASK_MSG), SIG_POST_MESSAGE).empty()) << c.name << ": not yet at 0:00:00";
        ASSERT_EQ(GetCommonData(CDTS_MAP_TIMER, kTestDestination), 1);
        EXPECT_EQ(map.shown, 1) << c.name;
        EXPECT_EQ(map.minutes, 0) << c.name;

        seconds(1);
        const auto posts = withSignal(drain(TASK_MSG), SIG_POST_MESSAGE);
        ASSERT_EQ(posts.size(), 1u) << c.name;
        EXPECT_EQ(posts[0].payload[0], c.message) << c.name;
        EXPECT_EQ(posts[0].payload[1], MSG_ALERT_TONE) << c.name;
        EXPECT_EQ(posts[0].payload[2], MSG_ACTION_RAISE_ONCE) << c.name;
        EXPECT_EQ(posts[0].payload[3], 0) << c.name << ": empty lines";
        EXPECT_EQ(withSignal(drain(TASK_NAVMAP), SIG_TIMER_ALERT).size(), 1u) << c.name;
        EXPECT_EQ(t.running, 0) << c.name;
        EXPECT_EQ(t.down, 0) << c.name;
        EXPECT_EQ(page().mapSelection, kTimersNoMapSelection) << c.name;
        ASSERT_EQ(GetCommonData(CDTS_MAP_TIMER, kTestDestination), 1);
        EXPECT_EQ(map.shown, 0) << c.name;
        seconds(3);
        EXPECT_TRUE(withSignal(drain(TASK_MSG), SIG_POST_MESSAGE).empty()) << c.name << ": once only";
    }
}

// The side menu by row, "Down" at zero, "Up", CLR, the cursor ring and "Disp" twice.
TEST_F(TimersPageTest, TheSideMenuAndTheCursorByRow)
{
    start();
    key(KEY_PAGE_TMR);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    EXPECT_EQ(menuLabel(2), "Down");
    key(KEY_LINE3);
    EXPECT_EQ(page().timer[0].running, 0) << "Down at 0:00:00 does nothing";
    key(KEY_ENTER);
    EXPECT_EQ(page().timer[0].running, 0) << "nor does ENTER";
    key(KEY_LINE2);
    seconds(75);
    EXPECT_EQ(page().timer[0].minutes, 1);
    EXPECT_EQ(page().timer[0].seconds, 15);
    key(KEY_LINE2);
    EXPECT_EQ(page().timer[0].seconds, 0) << "Up restarts from 0:00:00";
    EXPECT_EQ(page().timer[0].running, 1);
    key(KEY_CLR);
    EXPECT_EQ(page().timer[0].running, 0);

    const uint8_t ring[] = {2, 3, 5, 7, 1};
    for (uint8_t row : ring) {
        key(KEY_OUTER_RIGHT);
        EXPECT_EQ(page().cursor, row);
        const MenuState m = menu();
        if (row == 7) {
            EXPECT_EQ(m.visible, 0) << "no side menu on the trigger speed";
        } else {
            EXPECT_EQ(m.visible, 1) << int(row);
            EXPECT_EQ(std::string(m.labels[0]), "  Disp ") << int(row);
            EXPECT_EQ(std::string(m.labels[1]), row == 3 || row == 5 ? "" : "Up") << int(row);
        }
    }
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(page().cursor, 7) << "left from row 1 goes to 7";
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(page().cursor, 7) << "the inner knob moves no cursor";

    key(KEY_OUTER_LEFT);   // row 5, the flight
    key(KEY_LINE2);        // "Up" on a row without it: reported, nothing changes
    EXPECT_EQ(page().timer[0].running, 0);
    key(KEY_LINE1);
    EXPECT_EQ(page().mapSelection, 5);
    ASSERT_EQ(GetCommonData(CDTS_MAP_TIMER, kTestDestination), 1);
    EXPECT_EQ(map.shown, 1);
    key(KEY_LINE1);
    EXPECT_EQ(page().mapSelection, kTimersNoMapSelection) << "Disp on the row shown clears it";
    ASSERT_EQ(GetCommonData(CDTS_MAP_TIMER, kTestDestination), 1);
    EXPECT_EQ(map.shown, 0);

    // Leaving the page for another page group, and DIRECT handing the focus back.
    key(KEY_PAGE_MSG);
    EXPECT_EQ(timersProc.state, 1);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_SHARED)));
    key(KEY_PAGE_TMR);
    EXPECT_EQ(page().cursor, 5) << "the cursor stays on its row";
    drainAll();
    key(KEY_DIRECT);
    const auto focus = withSignal(drain(TASK_UI_MAI), SIG_RETURN_FOCUS);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].payload[0], 12);
    EXPECT_EQ(timersProc.state, 1);
}

// Editing a timer: it stops, the sub-fields wrap (hours at 50), and it stays stopped after the
// edit until "Down" runs it down from the edited value.
TEST_F(TimersPageTest, EditingATimerStopsItAndWraps)
{
    start();
    key(KEY_PAGE_TMR);
    key(KEY_LINE2);
    seconds(3);
    key(KEY_CRSR);
    EXPECT_EQ(page().editing, 1);
    EXPECT_EQ(page().timer[0].running, 0);
    EXPECT_EQ(page().subField, TIMERS_EDIT_SECONDS);
    key(KEY_INNER_LEFT);
    key(KEY_INNER_LEFT);
    key(KEY_INNER_LEFT);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(page().timer[0].seconds, 59) << "3 down to 0, then 59";
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(page().subField, TIMERS_EDIT_MINUTES);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(page().timer[0].minutes, 59);
    key(KEY_INNER_RIGHT_FAST);
    EXPECT_EQ(page().timer[0].minutes, 0) << "a fast step is one as well";
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(page().subField, TIMERS_EDIT_HOURS);
    key(KEY_INNER_LEFT);
    EXPECT_EQ(page().timer[0].hours, 50);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(page().timer[0].hours, 0);
    key(KEY_INNER_RIGHT);
    seconds(2);
    EXPECT_EQ(page().timer[0].seconds, 59) << "an edited timer does not count";
    key(KEY_ENTER);
    EXPECT_EQ(page().editing, 0);
    seconds(2);
    EXPECT_EQ(page().timer[0].seconds, 59) << "still stopped after the edit";
    key(KEY_ENTER);   // "Down"
    seconds(2);
    EXPECT_EQ(page().timer[0].hours, 1);
    EXPECT_EQ(page().timer[0].minutes, 0);
    EXPECT_EQ(page().timer[0].seconds, 57);
    EXPECT_EQ(page().timer[0].down, 1);
}

// The threshold of a stored 65 is 6 kt: 6.5 kt starts a flight 10 s after the first tick above
// it, 6.0 kt never does, nor does a speed without a fix.
TEST_F(TimersPageTest, FlightDetectionAtTheTriggerSpeed)
{
    struct Case {
        const char* name;
        float kt;
        int32_t fix;
        bool flies;
    } const cases[] = {
        {"6.5 kt", 6.5f, 1, true},
        {"6.0 kt", 6.0f, 1, false},
        {"fast without a fix", 100.0f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        E2PromClearItem(E2_TIMERS);
        setStoredSpeed(65);
        speed(c.kt, c.fix);
        start();
        seconds(10);
        EXPECT_EQ(page().trip.counting, 0) << "not before 10 s";
        seconds(2);
        EXPECT_EQ(page().trip.counting, c.flies ? 1 : 0);
        EXPECT_EQ(page().flight.counting, c.flies ? 1 : 0);
        seconds(60);
        const int flown = page().trip.minutes * 60 + page().trip.seconds;
        if (c.flies) {
            EXPECT_GE(flown, 61) << "from the tick at 11 s or 12 s to the one at 72 s";
            EXPECT_LE(flown, 62);
            EXPECT_NEAR(page().trip.distance, c.kt * flown / 3600.0, 1e-4);
            EXPECT_EQ(page().flight.minutes * 60 + page().flight.seconds, flown);
        } else {
            EXPECT_EQ(flown, 0);
        }
        stop();
    }
}

// One second above the threshold starts the flight 10 s later anyway; the first tick at or below
// it in flight ends it 30 s later; the next flight restarts the flight record but not the trip.
TEST_F(TimersPageTest, AFlightEndsThirtySecondsAfterTheSpeedDropsAndTheNextRestartsIt)
{
    setStoredSpeed(65);
    speed(0.0f);
    start();
    seconds(1);
    speed(50.0f);
    seconds(1);
    speed(0.0f);
    seconds(12);
    EXPECT_EQ(page().flight.counting, 1) << "10 s after the second above";
    seconds(25);
    EXPECT_EQ(page().flight.counting, 1);
    seconds(10);
    EXPECT_EQ(page().flight.counting, 0) << "30 s after the first tick below";
    EXPECT_EQ(page().landed, 1);
    const TripClock firstTrip = page().trip;
    EXPECT_GT(firstTrip.seconds + 60 * firstTrip.minutes, 25);
    speed(50.0f);
    seconds(12);
    EXPECT_EQ(page().flight.counting, 1);
    EXPECT_LE(page().flight.seconds, 2) << "the flight record restarted";
    EXPECT_GT(page().trip.seconds + 60 * page().trip.minutes, firstTrip.seconds + 60 * firstTrip.minutes)
        << "the trip goes on";

    // CLR on the trip in flight: the trip starts again about 10 s later, the flight goes on.
    key(KEY_PAGE_TMR);
    keys({KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_CLR});
    EXPECT_EQ(page().trip.counting, 0);
    EXPECT_EQ(page().trip.seconds, 0);
    EXPECT_EQ(page().flight.counting, 1);
    seconds(12);
    EXPECT_EQ(page().trip.counting, 1);
    EXPECT_GT(page().flight.seconds, 10);
}

// The trigger speed edited on the page in mph, saved with ENTER: sent to the transponder page and
// kept in item 46; a query is answered without a change; a set from the transponder page is taken
// in the current unit without the page's limit.
TEST_F(TimersPageTest, TheTriggerSpeedInThePilotsUnitAndFromTheTransponderPage)
{
    setStoredSpeed(60);
    units(1);
    start();
    key(KEY_PAGE_TMR);
    EXPECT_EQ(page().shownSpeed, 7);
    keys({KEY_OUTER_LEFT, KEY_CRSR, KEY_INNER_RIGHT, KEY_INNER_RIGHT});
    EXPECT_EQ(page().shownSpeed, 9);
    EXPECT_EQ(page().storedSpeed, 60) << "not saved while edited";
    drainAll();
    key(KEY_ENTER);
    EXPECT_EQ(page().storedSpeed, 78);   // 9 / 1.1508 x 10 + 0.5
    const auto sent = withSignal(drain(TASK_XPDR), SIG_TRIGGER_SPEED);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(readLeS32(sent[0].payload.data()), 78);
    EXPECT_EQ(readLeS32(sent[0].payload.data() + 4), 0);
    EXPECT_EQ(readLeS16(readStoreItem(E2_GS_THRESHOLD).data()), 78);

    // Held at the limit while edited: 115 mph.
    key(KEY_CRSR);
    for (int i = 0; i < 120; ++i) key(KEY_INNER_RIGHT_FAST);
    EXPECT_EQ(page().shownSpeed, 115);
    key(KEY_CRSR);
    EXPECT_EQ(page().storedSpeed, 999);

    drainAll();
    send(TASK_TIMERS, SIG_TRIGGER_SPEED, {7, 0, 0, 0, 0, 0, 0, 0x80});   // a query (flag's top bit)
    settle();
    const auto answer = withSignal(drain(TASK_XPDR), SIG_TRIGGER_SPEED);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(readLeS32(answer[0].payload.data()), 999);
    EXPECT_EQ(page().storedSpeed, 999) << "a query changes nothing";

    units(0);
    send(TASK_TIMERS, SIG_TRIGGER_SPEED, {150, 0, 0, 0, 0, 0, 0, 0});
    settle();
    EXPECT_EQ(page().storedSpeed, 1500) << "150 knots: a threshold of 150";
    EXPECT_EQ(timersFlightThreshold(page().storedSpeed), 150);
    seconds(1);   // the next drawing
    EXPECT_EQ(page().shownSpeed, 100) << "the page shows its limit";
    EXPECT_EQ(withSignal(drain(TASK_XPDR), SIG_TRIGGER_SPEED).size(), 1u);
}

// The trip comes from item 47 at start; a damaged record gives an empty trip; clearing it writes
// the item; a trip above 99 hours is labelled "Trip T.".
TEST_F(TimersPageTest, TheTripFromTheSettingsAndBack)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> item;
        int16_t hours;
        uint8_t minutes, seconds;
        float distance;
    } const cases[] = {
        {"kept", {0x7B, 0, 4, 5, 0, 0, 0x48, 0x42}, 123, 4, 5, 50.0f},
        {"minutes out of range", {1, 0, 60, 5, 0, 0, 0x48, 0x42}, 0, 0, 0, 0.0f},
        {"negative hours", {0xFF, 0xFF, 1, 1, 0, 0, 0, 0}, 0, 0, 0, 0.0f},
        {"distance not a number", {1, 0, 1, 1, 0, 0, 0xC0, 0x7F}, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(E2PromWrite(c.item.data(), E2_TIMERS), 0);
        start();
        EXPECT_EQ(page().trip.hours, c.hours) << c.name;
        EXPECT_EQ(page().trip.minutes, c.minutes) << c.name;
        EXPECT_EQ(page().trip.seconds, c.seconds) << c.name;
        EXPECT_FLOAT_EQ(page().trip.distance, c.distance) << c.name;
        EXPECT_EQ(page().trip.counting, 0) << c.name;
        stop();
    }
    ASSERT_EQ(E2PromWrite(cases[0].item.data(), E2_TIMERS), 0);
    start();
    key(KEY_PAGE_TMR);
    keys({KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_CLR});
    EXPECT_EQ(readStoreItem(E2_TIMERS), std::vector<uint8_t>(8, 0));
}

// A trip above 99 hours is labelled "Trip T.": the label row's left part matches that text drawn
// alone, which a trip of 99 hours ("Trip Time") does not.
TEST_F(TimersPageTest, ATripAboveNinetyNineHoursIsLabelledTripT)
{
    DisplayContext* scratch = gfxGetContext(CTX_NRST);
    TextStyle label{8, 7, 0, 0, 0};
    gfxClearContext(scratch, 3);
    gfxDrawText(scratch, 2, 57, "Trip T.", label);
    const int32_t right = 2 + gfxTextWidth("Trip T.", label);
    for (int16_t hours : {99, 100}) {
        std::vector<uint8_t> item(8, 0);
        writeLeS16(item.data(), hours);
        ASSERT_EQ(E2PromWrite(item.data(), E2_TIMERS), 0);
        start();
        key(KEY_PAGE_TMR);
        const DisplayContext* page = gfxGetContext(CTX_SHARED);
        ASSERT_EQ(page->width, scratch->width);
        bool same = true;
        for (int32_t y = 57; y < 57 + 20; ++y)
            for (int32_t x = 0; x <= right; ++x)
                same = same && page->show[y * page->width + x] == scratch->draw[y * scratch->width + x];
        EXPECT_EQ(same, hours > 99) << hours << " hours";
        key(KEY_PAGE_MSG);
        stop();
    }
}

}  // namespace
