// The timers page's picture (see timers_page.h): seven rows of labels and values in the shared
// context, the edited parts boxed, and the mark of the time shown on the map. Runs on the timers
// process's thread while it holds the shared context.
#include <cstdio>

#include "c_declar.h"
#include "cdts.h"
#include "g2_proc.h"
#include "p_timers.h"
#include "timers_page.h"

namespace {

constexpr uint8_t kBackground = 3;
constexpr uint8_t kText = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kGrey = 47;
constexpr uint8_t kFont = 8;
constexpr uint8_t kSmallFont = 1;
constexpr uint8_t kUnitFont = 6;
constexpr int32_t kLabelX = 2;
constexpr int32_t kValueX = 148;
constexpr int32_t kHoursX = 100;
constexpr int32_t kMinutesX = 124;
constexpr int32_t kUnitX = 150;
constexpr int32_t kFirstRowY = 3;
constexpr int32_t kRowPitch = 27;
// The unit marks of font 6: distances (nm, sm, km) and speeds (kt, mph, km/h) by distance unit.
constexpr char kDistanceMark[3] = {44, 45, 46};
constexpr char kSpeedMark[3] = {47, 49, 48};
constexpr double kDistanceFactor[3] = {1.0, 1.150779356061, 1.852};

int32_t rowY(uint8_t row) { return kFirstRowY + kRowPitch * (row - 1); }

uint8_t rowColour(uint8_t row) { return timersPage().cursor == row ? kHighlight : kText; }

void drawLabel(DisplayContext* dc, uint8_t row, const char* text, uint8_t colour, int32_t flags = 0)
{
    TextStyle style{kFont, colour, flags, 0, 0};
    gfxDrawText(dc, kLabelX, rowY(row), text, style);
}

void drawValue(DisplayContext* dc, int32_t x, uint8_t row, const char* text, uint8_t colour, int32_t flags)
{
    TextStyle style{kFont, colour, flags, 0, 0};
    gfxDrawText(dc, x, rowY(row), text, style);
}

void drawMark(DisplayContext* dc, uint8_t row, char mark, uint8_t colour)
{
    const char text[2] = {mark, '\0'};
    TextStyle style{kUnitFont, colour, 0, 0, 0};
    gfxDrawText(dc, kUnitX, rowY(row), text, style);
}

void drawTime(DisplayContext* dc, uint8_t row, int16_t hours, uint8_t minutes, uint8_t seconds, uint8_t colour)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d%s%02d%s%02d", hours, ":", minutes, ":", seconds);
    // Narrowed by a pixel a character: full width, "Trip Time" and its value would touch.
    drawValue(dc, kValueX, row, text, colour, kTextRightAlign | kTextNarrow);
}

// A timer being edited: hours, minutes and seconds apart, the edited part boxed.
void drawEditedTimer(DisplayContext* dc, uint8_t row, const TimerClock& t, uint8_t subField)
{
    auto flags = [subField](uint8_t part) { return kTextRightAlign | (part == subField ? kTextFilledBox : 0); };
    char text[16];
    std::snprintf(text, sizeof text, "%d", t.hours);
    drawValue(dc, kHoursX, row, text, kText, flags(TIMERS_EDIT_HOURS));
    std::snprintf(text, sizeof text, "%s%02d", ":", t.minutes);
    drawValue(dc, kMinutesX, row, text, kText, flags(TIMERS_EDIT_MINUTES));
    std::snprintf(text, sizeof text, "%s%02d", ":", t.seconds);
    drawValue(dc, kValueX, row, text, kText, flags(TIMERS_EDIT_SECONDS));
}

void drawTimerRow(DisplayContext* dc, uint8_t row, const char* label)
{
    const TimersPage& p = timersPage();
    const TimerClock& t = p.timer[row == TIMERS_ROW_TIMER2 ? 1 : 0];
    drawLabel(dc, row, label, rowColour(row));
    if (p.editing && p.cursor == row) drawEditedTimer(dc, row, t, p.subField);
    else drawTime(dc, row, t.hours, t.minutes, t.seconds, rowColour(row));
}

// A distance in the pilot's unit with its mark; nothing for a unit the page does not know.
void drawDistanceRow(DisplayContext* dc, Pid self, uint8_t row, const char* label, double nm)
{
    drawLabel(dc, row, label, kText);
    const uint8_t units = timersPage().sysMode.distance_units;
    if (units > 2) {
        g2pReportUnexpectedAnswer(self, units);
        return;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%.1f", nm * kDistanceFactor[units]);
    drawValue(dc, kValueX, row, text, kText, kTextRightAlign);
    drawMark(dc, row, kDistanceMark[units], kText);
}

void drawTriggerRow(DisplayContext* dc, Pid self)
{
    const TimersPage& p = timersPage();
    const bool edited = p.editing && p.cursor == TIMERS_ROW_TRIGGER;
    const uint8_t colour = edited ? kText : rowColour(TIMERS_ROW_TRIGGER);
    // Narrowed: at full width "Trigger Speed" runs into a speed of three digits.
    drawLabel(dc, TIMERS_ROW_TRIGGER, "Trigger Speed", rowColour(TIMERS_ROW_TRIGGER), kTextNarrow);
    char text[16];
    std::snprintf(text, sizeof text, "%d", p.shownSpeed);
    drawValue(dc, kValueX, TIMERS_ROW_TRIGGER, text, colour,
              kTextRightAlign | kTextNarrow | (edited ? kTextFilledBox : 0));
    const uint8_t units = p.sysMode.distance_units;
    if (units > 2) {
        g2pReportUnexpectedAnswer(self, units);
        return;
    }
    drawMark(dc, TIMERS_ROW_TRIGGER, kSpeedMark[units], colour);
}

void drawMapMark(DisplayContext* dc)
{
    const TimersPage& p = timersPage();
    if (p.mapSelection == kTimersNoMapSelection) return;
    TextStyle star{kFont, kGrey, 0, 0, 0};
    gfxDrawText(dc, 2, 195, "* ", star);
    gfxDrawText(dc, kUnitX, kRowPitch * (p.mapSelection - 1) + 6, "* ", star);
    TextStyle note{kSmallFont, kGrey, 0, 0, 0};
    gfxDrawText(dc, 15, 197, "- Displayed on Map", note);
}

}  // namespace

void timersDrawPage(Pid self)
{
    TimersPage& p = timersPage();
    DisplayContext* dc = p.dc;
    if (!dc) return;
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_TIMERS);
    if (!p.editing && !timersShownSpeed(p.storedSpeed, p.sysMode.distance_units, &p.shownSpeed))
        g2pReportUnexpectedAnswer(self, p.sysMode.distance_units);

    gfxClearContext(dc, kBackground);
    drawTimerRow(dc, TIMERS_ROW_TIMER1, "Timer 1");
    drawTimerRow(dc, TIMERS_ROW_TIMER2, "Timer 2");
    drawLabel(dc, TIMERS_ROW_TRIP, p.trip.hours > 99 ? "Trip T." : "Trip Time", rowColour(TIMERS_ROW_TRIP));
    drawTime(dc, TIMERS_ROW_TRIP, p.trip.hours, p.trip.minutes, p.trip.seconds, rowColour(TIMERS_ROW_TRIP));
    drawDistanceRow(dc, self, TIMERS_ROW_TRIP_DISTANCE, "Trip Dist.", p.trip.distance);
    drawLabel(dc, TIMERS_ROW_FLIGHT, "Flight T.", rowColour(TIMERS_ROW_FLIGHT));
    drawTime(dc, TIMERS_ROW_FLIGHT, p.flight.hours, p.flight.minutes, p.flight.seconds, kText);
    drawDistanceRow(dc, self, TIMERS_ROW_FLIGHT_DISTANCE, "Flight D.", p.flight.distance);
    drawTriggerRow(dc, self);
    drawMapMark(dc);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}
