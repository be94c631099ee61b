// The start-up process on the process-loop template (see p_startu.h): the owner, position and fuel
// pages, the self-test and database pages, the overlays and the end of the start-up. State: the
// instance record, its four timer handles and the variables below, touched by its own loop only.
#include "p_startu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "c_declar.h"
#include "cdts.h"
#include "ctime.h"
#include "db.h"
#include "E2Prom.h"
#include "g2_ops.h"
#include "gfx.h"
#include "gps.h"
#include "key_codes.h"
#include "msg.h"
#include "navrecords.h"
#include "p_key.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

// The value shows up in startuView().state, so renumbering is visible to readers of that view. The
// usual course is 5, 1, 2, 3, 1, 4: state 1 is entered twice, first for the owner page and again
// after the fuel page for the tests, and g_vars.ownerPhase tells the two visits apart.
enum StartuState : int32_t {
    STARTU_OWNER_AND_TESTS = 1,   // owner page, then the self-test and database stage
    STARTU_POSITION = 2,
    STARTU_FUEL = 3,
    STARTU_ENDED = 4,
    STARTU_START = 5,
};

constexpr uint32_t kOwnerPageMs = 10000;
constexpr uint32_t kPositionPageMs = 10000;
constexpr uint32_t kPositionRefreshMs = 1000;
constexpr uint32_t kDriveMs = 200;
constexpr uint32_t kMasterResetDelayMs = 5000;
constexpr uint32_t kDatabasePageMs = 10000;
constexpr uint32_t kDatabasePollMs = 250;
// A zero time still goes through the process's own timer signal, so the next step runs from
// dispatch() in whatever state is then set and does not nest inside the current handler.
constexpr uint32_t kAtOnce = 0;

constexpr uint8_t kBackground = 3;
constexpr uint8_t kTextColour = 7;
constexpr uint8_t kValueColour = 11;
constexpr uint8_t kAlertColour = 31;
constexpr uint8_t kBoxColour = 19;
constexpr int32_t kPageFont = 2;
constexpr int32_t kOwnerFont = 5;
constexpr int32_t kOverlayFont = 8;
constexpr int32_t kRegionsFont = 1;
constexpr int32_t kBottomLineY = 200;
constexpr int32_t kCentreX = 110;
// Every line stands whole on the page, kPageMargin or more from its right edge as from its left,
// or inside the frame of a box (the warning and power-down boxes: 180 wide at x 20, their frame
// 2 wide, lines centred at x 110); a line wider than its room is fitted (startuFitLine).
constexpr int32_t kPageWidth = 220;
constexpr int32_t kPageMargin = 2;
// The 180 wide box less its 2 wide frame on both sides: 180 - 2 * 2 = 176.
constexpr int32_t kBoxRoom = 176;
constexpr int32_t kRevisionX = 108;
// The unit's proportional text fonts, tallest first: the smaller fonts a line may take.
constexpr uint8_t kFittingFonts[] = {8, 2, 1, 0};
constexpr int32_t kFlagsHighlight = kTextMissingAsZero | kTextFilledBox;
constexpr size_t kOwnerNameSize = 40;
constexpr size_t kOwnerLineSize = 20;
constexpr size_t kFuelRecordSize = 272;
// Byte offset into the raw fuel record of a 32-bit word; startFuelPage skips the fuel page when it
// is not zero.
constexpr size_t kFuelDisabledWord = 148;
// Fields 0-5 are the position, 6-10 the date and time, 11 the Yes/No choice of the master reset.
// drawCursorField and startuStepResetField both switch on these numbers, so a new field must be
// added to both and counted here.
constexpr uint8_t kCursorFields = 12;
constexpr uint8_t kGpsMasterReset = 3;

// TMR_STARTU_79 paces the page or step being shown, TMR_STARTU_80 ends an untouched position page,
// TMR_STARTU_81 repeats the indicator drive, and TMR_STARTU_82 delays handing the entry to the GPS
// engine. g_timers has one handle for each entry.
const int32_t kStartuTimers[] = {TMR_STARTU_79, TMR_STARTU_80, TMR_STARTU_81, TMR_STARTU_82};
constexpr uint16_t kStartuTimerCount = std::size(kStartuTimers);
TimerHandle g_timers[kStartuTimerCount];

constexpr const char* kTestLabels[kSelfTestLines] = {"CDI:",       "CDI Select:",      "To/From Flag:", "Nav Valid:",
                                                     "VDI:",       "VDI Valid:",       "Flash All Lamps:", "DB:"};

// ---- the self-test steps -----------------------------------------------------------------------

struct Drive {
    int32_t deviation;   // 100000 full right .. -100000 full left
    int32_t navFlag;
    uint8_t toFrom;      // 0 TO, 1 FROM, 2 OFF
    int32_t vertical;    // 10 full up .. -10 full down
    int32_t verticalFlag;
};

enum DriveTimer : uint8_t { DRIVE_KEEP, DRIVE_ARM, DRIVE_CANCEL };
enum Lamps : uint8_t { LAMPS_KEEP, LAMPS_LOW_ON, LAMPS_LOW_OFF, LAMPS_FULL_ON, LAMPS_FULL_OFF };
constexpr int8_t kNoFlags = -1;
constexpr int8_t kKeepLinesDone = -1;
constexpr uint8_t kValueMode = 0;    // the line shows its label and the value beside it
constexpr uint8_t kTestedMode = 1;   // the line reads "label  value"

// One row of the test sequence. `line` is an index into g_vars.lines, `nextMs` is the time until
// the next row runs, and `linesDone`, unless it is kKeepLinesDone, moves the last line shown on
// the page, so it is set by the "Tested" row that closes a line.
struct SelfTestStep {
    uint8_t line;
    const char* value;
    uint8_t mode;
    uint32_t nextMs;
    DriveTimer driveTimer;
    Drive drive;
    int8_t cdiSource;   // SIG_SELFTEST_FLAGS: 1 NAV, 0 GPS
    Lamps lamps;
    int8_t linesDone;
};

// Steps 1-34: what each shows and drives, and when the next one comes.
constexpr SelfTestStep kSelfTestSteps[34] = {
    {0, "Full Right", kValueMode, 2000, DRIVE_ARM, {100000, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {0, "Half Right", kValueMode, 2000, DRIVE_KEEP, {50000, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {0, "Centered", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {0, "Full Left", kValueMode, 2000, DRIVE_KEEP, {-100000, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {0, "Half Left", kValueMode, 2000, DRIVE_KEEP, {-50000, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {0, "Centered", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {0, "Tested", kTestedMode, kAtOnce, DRIVE_CANCEL, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, 1},
    {1, "NAV", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, 1, LAMPS_KEEP, kKeepLinesDone},
    {1, "GPS", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, 0, LAMPS_KEEP, kKeepLinesDone},
    {1, "Tested", kTestedMode, kAtOnce, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, 2},
    {2, "TO", kValueMode, 2000, DRIVE_ARM, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {2, "FROM", kValueMode, 2000, DRIVE_KEEP, {0, 0, 1, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {2, "OFF", kValueMode, 2000, DRIVE_KEEP, {0, 0, 2, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {2, "Tested", kTestedMode, kAtOnce, DRIVE_CANCEL, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, 3},
    {3, "Flagged", kValueMode, 2000, DRIVE_ARM, {0, 1, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {3, "Not Flagged", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, kKeepLinesDone},
    {3, "Tested", kTestedMode, kAtOnce, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, 4},
    {4, "Full Up", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 10, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {4, "Half Up", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 5, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {4, "Level", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {4, "Full Down", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, -10, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {4, "Half Down", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, -5, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {4, "Level", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {4, "Tested", kTestedMode, kAtOnce, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_LOW_ON, 5},
    {5, "Flagged", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 1}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {5, "Not Flagged", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_LOW_ON, kKeepLinesDone},
    {5, "Tested", kTestedMode, kAtOnce, DRIVE_KEEP, {0, 1, 2, 0, 1}, kNoFlags, LAMPS_LOW_OFF, 6},
    {6, "ON", kValueMode, 2000, DRIVE_CANCEL, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_FULL_ON, kKeepLinesDone},
    {6, "OFF", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_FULL_OFF, kKeepLinesDone},
    {6, "ON", kValueMode, 2000, DRIVE_CANCEL, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_FULL_ON, kKeepLinesDone},
    {6, "OFF", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_FULL_OFF, kKeepLinesDone},
    {6, "ON", kValueMode, 2000, DRIVE_CANCEL, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_FULL_ON, kKeepLinesDone},
    {6, "OFF", kValueMode, 2000, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_FULL_OFF, kKeepLinesDone},
    {6, "Tested", kTestedMode, kAtOnce, DRIVE_KEEP, {0, 0, 0, 0, 0}, kNoFlags, LAMPS_KEEP, 7},
};

// ---- fuel units --------------------------------------------------------------------------------

struct FuelUnit {
    const char* text;
    float factor;   // display units per US gallon (0: by the fuel's density)
    bool byDensity;
    float densityFactor;
};
// Indexed by the fuel_units setting. For the units by weight the factor is the density in pounds
// per gallon times densityFactor: KG at 5.8 gives 5.8 * 0.45359237, about 2.631, so 100 gallons
// show as 263.
constexpr FuelUnit kFuelUnits[5] = {
    {"USG", 1.0f, false, 0.0f},
    {"IMG", 0.8326738f, false, 0.0f},
    {"L", 3.785411784f, false, 0.0f},
    {"LBS", 0.0f, true, 1.0f},
    {"KG", 0.0f, true, 0.45359237f},
};
constexpr float kFuelDensities[3] = {5.8f, 6.71f, 6.5f};   // pounds per US gallon by fuel type

// ---- process variables -------------------------------------------------------------------------

struct TestLine {
    char label[kStartuTextSize];
    char text[kStartuTextSize];
    char value[kStartuTextSize];
};

// Everything the process remembers between signals. The shared-record members are handed by
// address to SubscribeCommonData, so this object must stay at one address for the life of the
// program; resetVariables therefore assigns into it and does not replace it.
struct StartuVariables {
    DisplayContext* ctx;
    TextStyle style;
    PenStyle pen;
    int32_t lineHeight;
    // The last key received. endStartup sends it to the other tasks with SIG_SYSTEM_READY, and it
    // is 0 when no key was pressed.
    uint8_t currentKey;
    // shared records, fetched as destination 25
    GpsData gps;
    DbInfo db;
    AltitudeData altitude;
    SysModeData sysMode;
    uint8_t fuelRecord[kFuelRecordSize];
    int32_t keyMode;
    int32_t lastFetch;
    int32_t gpsFetched;
    // flags
    int32_t running;
    // 1 until the owner page has timed out; state 1 then means the self-test and database stage.
    int32_t ownerPhase;
    int32_t entryOpen;
    // Once set, startuFillResetEntry leaves `entry` alone, so values accepted by the pilot are not
    // overwritten by a later GPS fetch or clock reading.
    int32_t entryEdited;
    int32_t entryFilled;
    // Set when the position page has already written the clock, which keeps endStartup from
    // writing it a second time.
    int32_t clockSet;
    int32_t resetChosen;
    // The reset warning box is up and waits for ENTER or CLR; while it is set, the knobs do not
    // change the entry.
    int32_t confirmPending;
    int32_t powerDownShown;
    int32_t noticeShown;
    int32_t dbNotCurrentPending;
    int32_t integrityPending;
    uint8_t powerDownSeconds;
    char notice[3][kStartuTextSize];
    ResetEntry entry;
    uint8_t cursor;
    DateTimeRecord clock;
    // fuel page
    float fuelQuantity;
    // Capacity in display units, not gallons; startuClampFuel uses it as the upper limit, so it
    // must be set before any quantity is clamped.
    float fuelFull;
    float fuelDensity;
    float fuelFactor;
    char fuelUnit[kStartuTextSize];
    int32_t fuelFullChosen;
    char dbStartText[kStartuTextSize];
    char dbEndText[kStartuTextSize];
    // self-test and database stage
    uint8_t step;
    // Index of the last line drawn on the test page, counted from 0: with 1, the first line reads
    // as tested and the second is in progress.
    uint8_t linesDone;
    TestLine lines[kSelfTestLines];
    char messageLine[kStartuTextSize];
    Drive drive;
    int32_t skipRequested;
    int32_t statusPresent;
    int32_t dbValid;
    int32_t acknowledged;
    // A database problem waits for CLR: the data is invalid, expired or not yet effective.
    // selfTestKey takes CLR as the acknowledgement while this is set and the regions page is not
    // up.
    int32_t attention;
    int32_t datesShown;
    int32_t regionsShown;
    int32_t aExpired;
    int32_t bExpired;
    int32_t aNotEffective;
};
StartuVariables g_vars;

void resetVariables(G2Process&)
{
    // Value-initialising clears the shared records too, so a record whose fetch fails reads as
    // zeros. A fuel record of zeros, for instance, makes startFuelPage skip its page.
    g_vars = StartuVariables{};
    g_vars.running = 1;
    g_vars.ownerPhase = 1;
    // This density stays in use when the fuel_type setting is out of range.
    g_vars.fuelDensity = kFuelDensities[0];
    g_vars.fuelFactor = 1.0f;
}

int32_t textWidth(const char* text) { return gfxTextWidth(text, g_vars.style); }

void setStyle(int32_t font, uint8_t colour, int32_t flags)
{
    g_vars.style = TextStyle{static_cast<uint8_t>(font), colour, flags, 0, 0};
}

// A line in the current style fitted to `room`.
void drawLine(int32_t x, int32_t y, const char* text, int32_t room)
{
    gfxDrawFitText(g_vars.ctx, x, y, text, g_vars.style, startuFitLine(text, g_vars.style, room), room);
}

// A line of the page: its room ends at the right margin, or, centred on x, at both margins.
void drawText(int32_t x, int32_t y, const char* text)
{
    // At x = 2 the room is 220 - 2 - 2 = 216. Centred at x = 110 the smaller side, 108, is
    // doubled, which gives 216 as well; a centre nearer to one edge gets less room so that the
    // line cannot cross that margin.
    const int32_t right = kPageWidth - kPageMargin - x;
    drawLine(x, y, text, (g_vars.style.flags & kTextCentreOnX) ? 2 * std::min(x - kPageMargin, right) : right);
}

// Guards the drawing only. Functions that also arm timers or decide the next step must do that
// part even when this is false, or the start-up would stop advancing.
bool canDraw() { return g_vars.ctx && g_vars.ctx->draw; }

// A float from outside (settings, shared records) as an int32 without undefined behaviour.
int32_t truncateToInt(double v, int32_t low, int32_t high)
{
    // Infinity and values that are not a number become 0. The limits are tested before the cast
    // because converting a double outside the int32 range is undefined.
    if (!std::isfinite(v)) return 0;
    if (v < low) return low;
    if (v > high) return high;
    return static_cast<int32_t>(v);
}

// ---- signals sent ------------------------------------------------------------------------------

void sendSelf(G2Process& self, int32_t signal) { g2s_create_output(signal, self.pid, self.pid); }

// Payload: deviation at byte 0, flag at 4 and TO/FROM at 8, which makes the 9 bytes allocated.
// With no buffer the send is dropped; while TMR_STARTU_81 runs, its next tick tries again.
void sendSelfTestCdi(const G2Process& self)
{
    uint8_t* r = g2s_alloc(kSignalHeaderSize + 9);
    if (!r) return;
    writeLeS32(r + kSignalPayload, g_vars.drive.deviation);
    writeLeS32(r + kSignalPayload + 4, g_vars.drive.navFlag);
    r[kSignalPayload + 8] = g_vars.drive.toFrom;
    g2s_output(SIG_SELFTEST_CDI, self.pid, makePid(TASK_CDI, 0), r);
}

// The vertical deviation and its flag go to the same task as the CDI record, TASK_CDI, under a
// signal of their own.
void sendSelfTestVdi(const G2Process& self)
{
    uint8_t* r = g2s_alloc(kSignalHeaderSize + 8);
    if (!r) return;
    writeLeS32(r + kSignalPayload, g_vars.drive.vertical);
    writeLeS32(r + kSignalPayload + 4, g_vars.drive.verticalFlag);
    g2s_output(SIG_SELFTEST_VDI, self.pid, makePid(TASK_CDI, 0), r);
}

void sendSelfTestFlags(const G2Process& self, uint8_t source)
{
    g2sOutputByte(SIG_SELFTEST_FLAGS, self.pid, makePid(TASK_CDI, 0), source);
}

void blankSoftkey(const G2Process& self, uint8_t slot) { sendSoftkey(self.pid, slot, KEY_NONE, SOFTKEY_BLANK, ""); }

// ---- overlays ----------------------------------------------------------------------------------

void startuDrawResetWarning()
{
    const TextStyle saved = g_vars.style;
    setStyle(kPageFont, kAlertColour, kTextCentreOnX);
    const int32_t h = gfxFontHeight(g_vars.style);
    // The box runs from 5 above the first line to 5 below the last. With a font 16 high it starts
    // at 3 * 16 - 5 = 43 and is 7 * 16 + 10 = 122 high, holding seven lines from y 48 to 160.
    gfxDrawRect(g_vars.ctx, 20, 3 * h - 5, 180, 7 * h + 10, PenStyle{kPenFilled, 1, kBoxColour, 0});
    gfxDrawRect(g_vars.ctx, 20, 3 * h - 5, 180, 7 * h + 10, PenStyle{0, 2, 0, 0});
    drawLine(kCentreX, 3 * h, "STOP!", kBoxRoom);
    g_vars.style.colour = kTextColour;
    static constexpr const char* kLines[] = {"Master GPS Reset will", "take up to 20 minutes", "to get position fix.",
                                             "Continue with Reset?", "Press ENTER for Yes",   "CLR for No"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kLines)); ++i)
        drawLine(kCentreX, (4 + i) * h, kLines[i], kBoxRoom);
    g_vars.style = saved;
}

// The last call of every page function here. Its buffer swap is what brings the finished page to
// the display, so a page function that returns without calling it leaves its drawing unseen. The
// style is put back because callers rely on g_vars.style.
void startuDrawOverlay()
{
    if (!canDraw()) return;
    if (g_vars.confirmPending) startuDrawResetWarning();
    const TextStyle saved = g_vars.style;
    // The power-down box wins over a notice. The notice is kept and appears at the next redraw in
    // which powerDownShown is 0.
    if (g_vars.powerDownShown) {
        gfxDrawRect(g_vars.ctx, 20, 20, 180, 179, PenStyle{kPenFilled, 1, kBoxColour, 0});
        gfxDrawRect(g_vars.ctx, 20, 20, 180, 179, PenStyle{0, 2, kAlertColour, 0});
        setStyle(kOverlayFont, kAlertColour, kTextCentreOnX);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%d Second%s", g_vars.powerDownSeconds,
                      g_vars.powerDownSeconds == 1 ? "" : "s");
        drawLine(kCentreX, 60, "Power-Down in", kBoxRoom);
        drawLine(kCentreX, 80, seconds, kBoxRoom);
        drawLine(kCentreX, 120, "Push in Power Switch", kBoxRoom);
        drawLine(kCentreX, 140, "to stop power-down", kBoxRoom);
    } else if (g_vars.noticeShown) {
        // A notice replaces the whole page, unlike the two boxes, which lie on top of it.
        gfxClearContext(g_vars.ctx, kBackground);
        setStyle(kOverlayFont, kAlertColour, kTextCentreOnX);
        for (int32_t i = 0; i < 3; ++i) drawText(kCentreX, 60 + 20 * i, g_vars.notice[i]);
    }
    g_vars.style = saved;
    gfxSwapBuffers(g_vars.ctx);
}

// The position and fuel pages ignore keys while this is true, because the pilot cannot see what a
// key would change. The reset warning is not counted, since it needs ENTER and CLR.
bool overlayShown() { return g_vars.powerDownShown || g_vars.noticeShown; }

// ---- owner page --------------------------------------------------------------------------------

void startuDrawOwnerPage()
{
    if (!canDraw()) return;
    // Zeroed first, so the name reads as empty if nothing is written into it. Bytes 0-19 make the
    // first line and bytes 20-39 the second.
    uint8_t name[kOwnerNameSize] = {};
    E2PromRead(name, E2_OWNERS_NAME);
    // Two lines of 20 characters, each with room for its terminator (a NUL in the item ends a line).
    char line1[kOwnerLineSize + 1];
    char line2[kOwnerLineSize + 1];
    copyBoundedText(line1, sizeof line1, reinterpret_cast<const char*>(name), kOwnerLineSize);
    copyBoundedText(line2, sizeof line2, reinterpret_cast<const char*>(name + kOwnerLineSize), kOwnerLineSize);
    gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kTextColour, 0);
    drawText(2, 0, "Property of:");
    setStyle(kOwnerFont, kTextColour, 0);
    drawText(2, g_vars.lineHeight + 5, line1);
    drawText(2, 2 * g_vars.lineHeight + 5, line2);
    setStyle(kPageFont, kTextColour, 0);
    startuDrawOverlay();
}

// ---- position page -----------------------------------------------------------------------------

uint8_t clampByte(int32_t v, int32_t high) { return static_cast<uint8_t>(v < 0 ? 0 : (v > high ? high : v)); }

// Called from each drawing of the position page, so while nobody edits, the entry follows the GPS
// record every second. Opening the editor cancels that refresh, and the editor's own drawing does
// not come here, so half-made changes survive.
void startuFillResetEntry()
{
    if (g_vars.entryEdited) return;
    ResetEntry& e = g_vars.entry;
    // GPS values count only when the record was fetched and reports no communication timeout;
    // otherwise the position falls back to zero and the date to the clock.
    if (g_vars.gpsFetched && g_vars.gps.commTimeout == 0) {
        const GpsData& g = g_vars.gps;
        // Brings the record's numbers into the byte fields the editor works with: -3 becomes 0 and
        // 200 becomes 90.
        e.latitudeDegrees = clampByte(g.latitudeDegrees, 90);
        e.latitudeMinutes = clampByte(g.latitudeMinutes, 59);
        // Anything but 'S' is taken as north, and below anything but 'W' as east, so the entry
        // holds one of the two letters the editor toggles between.
        e.latitudeHemisphere = g.latitudeHemisphere == 'S' ? 'S' : 'N';
        e.longitudeDegrees = clampByte(g.longitudeDegrees, 180);
        e.longitudeMinutes = clampByte(g.longitudeMinutes, 59);
        e.longitudeHemisphere = g.longitudeHemisphere == 'W' ? 'W' : 'E';
        e.minute = g.minute;
        e.hour = g.hour;
        e.year = g.year;
        e.day = g.day;
        e.month = g.month;
    } else {
        DateTimeRecord clock{};
        ctimeGetDateTime(&clock);
        e.latitudeDegrees = e.latitudeMinutes = 0;
        e.latitudeHemisphere = 'N';
        e.longitudeDegrees = e.longitudeMinutes = 0;
        e.longitudeHemisphere = 'E';
        // The clock is used when it names the RTC as its source and has a month from 1 to 12. Its
        // year counts from 2000, so 5 becomes 2005. Failing that, the entry starts at 1 January
        // 2002, 00:00.
        if (clock.source == DATETIME_RTC && clock.month >= 1 && clock.month <= 12) {
            e.minute = clock.minute;
            e.hour = clock.hour;
            e.year = static_cast<uint16_t>(clock.year + 2000);
            e.day = clock.day;
            e.month = clock.month;
        } else {
            e.minute = 0;
            e.hour = 0;
            e.year = 2002;
            e.day = 1;
            e.month = 1;
        }
    }
    g_vars.entryFilled = 1;
}

// The lines of the position page and the editor (title excluded).
void drawPositionLines()
{
    const ResetEntry& e = g_vars.entry;
    const int32_t lh = g_vars.lineHeight;
    char text[64];
    std::snprintf(text, sizeof text, "%02d%c %02d' %c", e.latitudeDegrees, '@', e.latitudeMinutes,
                  e.latitudeHemisphere);
    drawText(2, lh, text);
    std::snprintf(text, sizeof text, ", %03d%c %02d' %c", e.longitudeDegrees, '@', e.longitudeMinutes,
                  e.longitudeHemisphere);
    // Places are measured from sample text and not from the real values, so the longitude stands
    // still while the digits before it change. drawCursorField measures the same samples; change a
    // format here and its samples there together.
    drawText(2 + textWidth("00@ 00' N"), lh, text);
    char month[4] = "";
    opMonthName(nullptr, nullptr, e.month, month);
    std::snprintf(text, sizeof text, "%2d %s ", e.day, month);
    drawText(2, 2 * lh, text);
    std::snprintf(text, sizeof text, "%4d %2d:%02d", e.year, e.hour, e.minute);
    // "MAY" stands in for whichever month is shown, so the year and time keep their place when the
    // month name changes width.
    drawText(2 + textWidth("00 MAY "), 2 * lh, text);
    drawText(2, 5 * lh, "Master GPS Reset: ");
    drawText(2 + textWidth("Master GPS Reset: "), 5 * lh, g_vars.resetChosen ? "Yes" : "No");
}

void startuDrawPositionPage()
{
    startuFillResetEntry();
    if (!canDraw()) return;
    gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kTextColour, 0);
    drawText(2, 0, g_vars.gpsFetched && g_vars.gps.fixValid ? "Current Position:" : "Last Position:");
    g_vars.style.flags = kTextMissingAsZero;
    drawPositionLines();
    startuDrawOverlay();
}

// The field under the cursor, drawn again highlighted at its place.
void drawCursorField()
{
    const ResetEntry& e = g_vars.entry;
    const int32_t lh = g_vars.lineHeight;
    char text[16] = "";
    int32_t x = 2;
    int32_t y = lh;
    switch (g_vars.cursor) {
    case 0: std::snprintf(text, sizeof text, "%02d", e.latitudeDegrees); break;
    case 1: std::snprintf(text, sizeof text, "%02d", e.latitudeMinutes); x += textWidth("00@ "); break;
    case 2: std::snprintf(text, sizeof text, "%c", e.latitudeHemisphere); x += textWidth("00@ 00' "); break;
    case 3: std::snprintf(text, sizeof text, "%03d", e.longitudeDegrees); x += textWidth("00@ 00' N, "); break;
    case 4: std::snprintf(text, sizeof text, "%02d", e.longitudeMinutes); x += textWidth("00@ 00' N, 000@ "); break;
    case 5: std::snprintf(text, sizeof text, "%c", e.longitudeHemisphere); x += textWidth("00@ 00' N, 000@ 00' "); break;
    case 6: std::snprintf(text, sizeof text, "%2d", e.day); y = 2 * lh; break;
    case 7: opMonthName(nullptr, nullptr, e.month, text); x += textWidth("00 "); y = 2 * lh; break;
    case 8: std::snprintf(text, sizeof text, "%4d", e.year); x += textWidth("00 MAY "); y = 2 * lh; break;
    case 9: std::snprintf(text, sizeof text, "%2d", e.hour); x += textWidth("00 MAY 0000 "); y = 2 * lh; break;
    case 10: std::snprintf(text, sizeof text, "%02d", e.minute); x += textWidth("00 MAY 0000 00:"); y = 2 * lh; break;
    default:
        std::snprintf(text, sizeof text, "%s", g_vars.resetChosen ? "Yes" : "No");
        x += textWidth("Master GPS Reset: ");
        y = 5 * lh;
        break;
    }
    g_vars.style.flags = kFlagsHighlight;
    drawText(x, y, text);
    g_vars.style.flags = kTextMissingAsZero;
}

void startuDrawResetEditor()
{
    // Unlike the position page, the editor does not refill the entry; it shows it just as the
    // knobs left it.
    if (!canDraw()) return;
    gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kTextColour, 0);
    drawText(2, 0, "Last Position:");
    g_vars.style.flags = kTextMissingAsZero;
    drawPositionLines();
    drawCursorField();
    g_vars.style.colour = kValueColour;
    drawText(2, kBottomLineY, "Press ENTER to Accept");
    g_vars.style.colour = kTextColour;
    startuDrawOverlay();
}

void drawPositionOrEditor()
{
    if (g_vars.entryOpen) startuDrawResetEditor();
    else startuDrawPositionPage();
}

void refreshPositionPage(G2Process& self)
{
    g_vars.gpsFetched = GetCommonData(CDTS_GPS, CDTS_DEST_STARTU);
    g_vars.lastFetch = g_vars.gpsFetched;
    // Without a valid fix the softkey offers to change the position; with one, it offers to accept
    // it.
    if (!g_vars.gpsFetched || g_vars.gps.fixValid == 0) sendSoftkey(self.pid, 1, KEY_STARTU_CHG, SOFTKEY_NORMAL, "CHG");
    else sendSoftkey(self.pid, 1, KEY_STARTU_OK, SOFTKEY_NORMAL, "OK");
    startuDrawPositionPage();
    // The page keeps itself alive by arming its own next refresh; cancelling TMR_STARTU_79 or
    // leaving the state ends the cycle.
    g2pArmTimer(self, TMR_STARTU_79, kPositionRefreshMs);
}

void startuStepResetField(uint8_t key)
{
    ResetEntry& e = g_vars.entry;
    auto step = [key](uint8_t* value, uint8_t large, uint8_t modulus) {
        opStepDateField(nullptr, nullptr, value, key, 1, large, modulus);
    };
    // Day and month count from 1 while opStepDateField is given a range from 0, so the value is
    // shifted down before the step and up after it: month 12 goes in as 11 with modulus 12. A
    // stored 0 is treated like 1.
    auto stepOneBased = [&](uint8_t* value, uint8_t large, uint8_t modulus) {
        uint8_t zeroBased = static_cast<uint8_t>(*value >= 1 ? *value - 1 : 0);
        step(&zeroBased, large, modulus);
        *value = static_cast<uint8_t>(zeroBased + 1);
    };
    switch (g_vars.cursor) {
    case 0: step(&e.latitudeDegrees, 5, 90); break;
    case 1: step(&e.latitudeMinutes, 5, 60); break;
    case 2: e.latitudeHemisphere = e.latitudeHemisphere == 'N' ? 'S' : 'N'; break;
    case 3: step(&e.longitudeDegrees, 5, 180); break;
    case 4: step(&e.longitudeMinutes, 5, 60); break;
    case 5: e.longitudeHemisphere = e.longitudeHemisphere == 'E' ? 'W' : 'E'; break;
    case 6: {
        // Starts at 31 so that a usable modulus remains if opDaysInMonth writes nothing.
        uint8_t days = 31;
        opDaysInMonth(nullptr, nullptr, e.month, e.year, &days);
        stepOneBased(&e.day, 3, days);
        break;
    }
    case 7: stepOneBased(&e.month, 3, 12); break;
    case 8:
        // The year has no modulus, so it is stepped here directly: by 1, or by 5 for the fast
        // keys.
        switch (key) {
        case KEY_INNER_RIGHT: e.year = static_cast<uint16_t>(e.year + 1); break;
        case KEY_INNER_RIGHT_FAST: e.year = static_cast<uint16_t>(e.year + 5); break;
        case KEY_INNER_LEFT: e.year = static_cast<uint16_t>(e.year - 1); break;
        case KEY_INNER_LEFT_FAST: e.year = static_cast<uint16_t>(e.year - 5); break;
        default: break;
        }
        break;
    case 9: step(&e.hour, 3, 24); break;
    case 10: step(&e.minute, 5, 60); break;
    default: g_vars.resetChosen = !g_vars.resetChosen; break;
    }
}

// Writes the entry's date and time with the seconds at 0. Callers must make sure the entry has
// been filled, or it would hold zeros.
void setClockFromEntry()
{
    const ResetEntry& e = g_vars.entry;
    DateTimeRecord r{};
    r.hour = e.hour;
    r.minute = e.minute;
    r.second = 0;
    r.day = e.day;
    r.month = e.month;
    r.year = static_cast<int16_t>(e.year);
    r.source = DATETIME_RTC;
    g_vars.clock = r;
    ctimeSetClock(r);
}

// The common way out of the position page. TMR_STARTU_79 may still fire once afterwards; fuel()
// discards that tick. SIG_STARTU_74 is then handled in the new state, where it starts the fuel
// page.
void endPositionPage(G2Process& self)
{
    g_vars.resetChosen = 0;
    g_vars.confirmPending = 0;
    g2pCancelTimer(self, TMR_STARTU_80);
    blankSoftkey(self, 1);
    sendSelf(self, SIG_STARTU_74);
    self.state = STARTU_FUEL;
}

void endStartup(G2Process& self);

// ENTER has four meanings, tried in order: ask for confirmation when a reset is chosen, carry out
// the confirmed reset, accept an edited entry, or simply leave the page. Only the second and third
// write the clock and start TMR_STARTU_82.
void positionEnter(G2Process& self)
{
    if (g_vars.resetChosen && !g_vars.confirmPending) {
        // Set before drawing, since startuDrawOverlay puts up the warning box only when it finds
        // this flag.
        g_vars.confirmPending = 1;
        startuDrawResetEditor();
        return;
    }
    if (g_vars.confirmPending) {
        // After a master reset the position, date and time are handed over 5 seconds later, by
        // when this page has been left; handleAnyState takes the timer in whichever state is
        // current.
        g2pArmTimer(self, TMR_STARTU_82, kMasterResetDelayMs);
        GpsSendModeCommand(kGpsMasterReset);
        g_vars.resetChosen = 0;
        g_vars.confirmPending = 0;
        // Locks the entry for those 5 seconds, so that what the pilot entered is what
        // positionToGpsEngine sends.
        g_vars.entryEdited = 1;
        g_vars.entryOpen = 0;
    } else if (g_vars.entryOpen) {
        g2pArmTimer(self, TMR_STARTU_82, kAtOnce);
    } else {
        endPositionPage(self);
        return;
    }
    setClockFromEntry();
    g_vars.clockSet = 1;
    endPositionPage(self);
}

void positionKey(G2Process& self, uint8_t key)
{
    if (overlayShown()) return;
    if (key == KEY_COM) {
        endStartup(self);
        return;
    }
    if (key == KEY_STARTU_OK) {
        endPositionPage(self);
        return;
    }
    if (key == KEY_STARTU_CHG) {
        // Both timers must stop while the editor is open: TMR_STARTU_79 would refill the entry
        // over the pilot's changes, and TMR_STARTU_80 would leave the page in the middle of an
        // edit.
        g2pCancelTimer(self, TMR_STARTU_79);
        g2pCancelTimer(self, TMR_STARTU_80);
        blankSoftkey(self, 1);
        startuFillResetEntry();
        g_vars.entryOpen = 1;
        startuDrawResetEditor();
        return;
    }
    if (key == KEY_ENTER) {
        positionEnter(self);
        return;
    }
    // CLR answers "No" to the warning: the choice returns to "No" and the editor stays open with
    // the other fields unchanged.
    if (key == KEY_CLR && g_vars.resetChosen && g_vars.confirmPending) {
        g_vars.resetChosen = 0;
        g_vars.confirmPending = 0;
        startuDrawResetEditor();
        return;
    }
    if (!g_vars.entryOpen || g_vars.confirmPending) return;
    // A range test, so it depends on the outer knob's four key codes being consecutive. The inner
    // knob's test below depends on the same.
    if (key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST) {
        // Stepping the month or year leaves the day as it was, so a 31 can remain after the month
        // has become 4. The day is checked against its month and year each time the cursor moves.
        opClampDay(nullptr, nullptr, g_vars.entry.month, g_vars.entry.year, &g_vars.entry.day);
        const bool left = key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST;
        // Moving left adds 11 instead of subtracting 1, which keeps the sum from going below zero:
        // from field 0, (0 + 11) % 12 = 11, and from field 11 a step right gives 12 % 12 = 0.
        g_vars.cursor = static_cast<uint8_t>((g_vars.cursor + (left ? kCursorFields - 1 : 1)) % kCursorFields);
        startuDrawResetEditor();
    } else if (key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
        startuStepResetField(key);
        startuDrawResetEditor();
    }
}

// Runs on TMR_STARTU_82, usually after the position page is gone. The coordinates are worked out
// in every mode, but nothing is sent to the GPS engine when the key mode was fetched and is the
// simulator.
void positionToGpsEngine()
{
    ResetEntry& e = g_vars.entry;
    e.latitudeMas = startuEntryMas(e.latitudeDegrees, e.latitudeMinutes, e.latitudeHemisphere == 'S' ? 'S' : 'N');
    e.longitudeMas = startuEntryMas(e.longitudeDegrees, e.longitudeMinutes, e.longitudeHemisphere == 'W' ? 'W' : 'E');
    const bool fetched = GetCommonData(CDTS_KEY_MODE, CDTS_DEST_STARTU) != 0;
    if (!(fetched && g_vars.keyMode == KEY_MODE_SIMULATOR)) {
        GpsSetLatitude(e.latitudeMas);
        GpsSetLongitude(e.longitudeMas);
        GpsSetDate(e.year, e.month, e.day);
        GpsSetTime(e.hour, e.minute, 0);
        GetCommonData(CDTS_ALTITUDE, CDTS_DEST_STARTU);
        // Feet to centimetres: 1000 ft * 0.3048 * 100 = 30480. If the altitude fetch fails, the
        // value already in the record is used, which is 0 when none ever came.
        GpsSetHeight(truncateToInt(static_cast<double>(g_vars.altitude.baroAltitudeFt) * 0.3048 * 100.0, INT32_MIN,
                                   INT32_MAX));
    }
    g_vars.entryEdited = 1;
    g_vars.entryOpen = 0;
}

// ---- fuel page ---------------------------------------------------------------------------------

float startuClampFuel(float quantity)
{
    if (!(quantity > 0.0f)) return 0.0f;   // also a value that is not a number
    if (quantity > g_vars.fuelFull) return g_vars.fuelFull;
    return quantity;
}

void startuDrawFuelPage()
{
    if (!canDraw()) return;
    gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kTextColour, 0);
    drawText(2, 0, "Total Fuel on Board:");
    const int32_t quantity = truncateToInt(g_vars.fuelQuantity, 0, 99999);
    char text[64];
    // The quantity is drawn twice, first plainly as part of the whole line and then highlighted
    // over its own place, whichever of the two choices is active. The width of "FULL or " used
    // below must match this format.
    std::snprintf(text, sizeof text, "FULL or %05d %s", quantity, g_vars.fuelUnit);
    g_vars.style.flags = kTextMissingAsZero;
    drawText(2, g_vars.lineHeight, text);
    g_vars.style.flags = kFlagsHighlight;
    if (g_vars.fuelFullChosen) {
        drawText(2, g_vars.lineHeight, "FULL");
        g_vars.style.colour = kValueColour;
        g_vars.style.flags = kTextMissingAsZero;
        drawText(2, kBottomLineY, "Press ENTER for FULL");
    } else {
        std::snprintf(text, sizeof text, "%05d", quantity);
        drawText(2 + textWidth("FULL or "), g_vars.lineHeight, text);
        g_vars.style.colour = kValueColour;
        g_vars.style.flags = kTextMissingAsZero;
        drawText(2, kBottomLineY, "Press ENTER to Accept");
    }
    setStyle(kPageFont, kTextColour, 0);
    startuDrawOverlay();
}

void startFuelPage(G2Process& self)
{
    GetCommonData(CDTS_SFADC, CDTS_DEST_STARTU);
    // The page is shown only if the record's first word is set and the word at kFuelDisabledWord
    // is 0. Otherwise the process goes straight to the tests, with TMR_STARTU_79 as the kick that
    // starts step 1.
    if (readLeS32(g_vars.fuelRecord) == 0 || readLeS32(g_vars.fuelRecord + kFuelDisabledWord) != 0) {
        g2pArmTimer(self, TMR_STARTU_79, kAtOnce);
        self.state = STARTU_OWNER_AND_TESTS;
        return;
    }
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_STARTU);
    float remaining = 0.0f;
    E2PromRead(&remaining, E2_FUEL_REMAIN);
    const SysModeData& s = g_vars.sysMode;
    // An unknown fuel type is reported and the earlier density kept; an unknown unit silently
    // becomes US gallons.
    if (s.fuel_type < std::size(kFuelDensities)) {
        g_vars.fuelDensity = kFuelDensities[s.fuel_type];
    } else {
        g2pReportUnexpectedAnswer(self.pid, s.fuel_type);
    }
    const FuelUnit& unit = kFuelUnits[s.fuel_units < std::size(kFuelUnits) ? s.fuel_units : 0];
    // The density must be chosen before this line. Fuel type 1 in LBS gives 6.71 * 1 = 6.71, so 50
    // gallons show as 335.
    g_vars.fuelFactor = unit.byDensity ? g_vars.fuelDensity * unit.densityFactor : unit.factor;
    copyBoundedText(g_vars.fuelUnit, kStartuTextSize, unit.text);
    const float full = std::isfinite(s.fuel_full) && s.fuel_full > 0.0f ? s.fuel_full : 0.0f;
    // Comes before the quantity, because startuClampFuel compares with fuelFull. Both the capacity
    // setting and the stored remainder are in US gallons and are multiplied by the same factor.
    g_vars.fuelFull = full * g_vars.fuelFactor;
    g_vars.fuelQuantity = startuClampFuel(std::isfinite(remaining) ? remaining * g_vars.fuelFactor : 0.0f);
    startuDrawFuelPage();
}

void fuelKey(G2Process& self, uint8_t key)
{
    if (overlayShown()) return;
    if (key == KEY_COM) {
        endStartup(self);
        return;
    }
    if (key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST) {
        // There are two choices only, so any turn of the outer knob, in either direction, switches
        // between FULL and the number.
        g_vars.fuelFullChosen = !g_vars.fuelFullChosen;
        startuDrawFuelPage();
        return;
    }
    if (key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
        if (g_vars.fuelFullChosen) return;
        // Indexed by key code, so the order must follow the codes. The steps are in display units:
        // 1 or 10 pounds when the unit is LBS.
        static constexpr float kSteps[4] = {-1.0f, 1.0f, -10.0f, 10.0f};   // 149 .. 152
        g_vars.fuelQuantity = startuClampFuel(g_vars.fuelQuantity + kSteps[key - KEY_INNER_LEFT]);
        startuDrawFuelPage();
        return;
    }
    if (key != KEY_ENTER) return;
    // ENTER on FULL does not leave the page. It puts the full quantity in the number field for the
    // pilot to see, and a second ENTER accepts it.
    if (g_vars.fuelFullChosen) {
        g_vars.fuelQuantity = g_vars.fuelFull;
        g_vars.fuelFullChosen = 0;
        startuDrawFuelPage();
        return;
    }
    // The fuel task is told US gallons, so the display factor is divided out again: 335.5 LBS at
    // 6.71 gives 50. If no buffer is available the signal is dropped and the start-up still goes
    // on.
    const float gallons = g_vars.fuelFactor > 0.0f ? g_vars.fuelQuantity / g_vars.fuelFactor : 0.0f;
    uint8_t* r = g2s_alloc(kSignalHeaderSize + 4);
    if (r) {
        std::memcpy(r + kSignalPayload, &gallons, sizeof gallons);
        g2s_output(SIG_FUEL_ON_BOARD, self.pid, makePid(TASK_FUEL, 0), r);
    }
    g2pArmTimer(self, TMR_STARTU_79, kAtOnce);
    self.state = STARTU_OWNER_AND_TESTS;
}

// ---- self-test page ----------------------------------------------------------------------------

void drawTestPage()
{
    if (!canDraw()) return;
    gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kTextColour, 0);
    const int32_t blanks = textWidth("  ");
    // Draws the finished lines and the one in progress. The second condition keeps the index
    // inside the array, whatever linesDone says.
    for (int32_t i = 0; i <= g_vars.linesDone && i < kSelfTestLines; ++i) {
        const TestLine& l = g_vars.lines[i];
        g_vars.style.colour = kTextColour;
        drawText(2, i * g_vars.lineHeight, l.text);
        g_vars.style.colour = i == kSelfTestLines - 1 ? kAlertColour : kValueColour;
        drawText(2 + textWidth(l.text) + blanks, i * g_vars.lineHeight, l.value);
    }
    g_vars.style.colour = kValueColour;
    drawText(2, kBottomLineY, g_vars.messageLine);
    setStyle(kPageFont, kTextColour, 0);
    startuDrawOverlay();
}

// Changes one line and redraws the whole page. In value mode the label and value stay separate, so
// the value takes its own colour; in tested mode they are joined as "CDI:  Tested" and the value
// is emptied. A null value or a line out of range is ignored without drawing.
void startuSetTestLine(int32_t line, const char* value, uint8_t mode)
{
    if (!value || line < 0 || line >= kSelfTestLines) return;
    TestLine& l = g_vars.lines[line];
    if (mode == kValueMode) {
        copyBoundedText(l.text, kStartuTextSize, l.label);
        copyBoundedText(l.value, kStartuTextSize, value);
    } else {
        // Room for a full label and a full value; the copy then cuts the joined text to the line's
        // size.
        char text[2 * kStartuTextSize];
        std::snprintf(text, sizeof text, "%s  %s", l.label, value);
        copyBoundedText(l.text, kStartuTextSize, text);
        l.value[0] = '\0';
    }
    drawTestPage();
}

// Starts at linesDone, so lines already tested keep their result. The last line belongs to the
// database stage and is not marked. Calling it again changes nothing, because linesDone has then
// reached that line.
void startuSkipTests()
{
    for (int32_t i = g_vars.linesDone; i < kSelfTestLines - 1; ++i) {
        TestLine& l = g_vars.lines[i];
        char text[2 * kStartuTextSize];
        std::snprintf(text, sizeof text, "%s  %s", l.label, "Skipped");
        copyBoundedText(l.text, kStartuTextSize, text);
        l.value[0] = '\0';
    }
    g_vars.linesDone = kSelfTestLines - 1;
    drawTestPage();
}

void runTestStep(G2Process& self, const SelfTestStep& s)
{
    // Stored before the timer is armed, since each tick of TMR_STARTU_81 sends whatever is here.
    // Steps that keep the timer running need no send of their own: their values go out with the
    // next tick, at most 200 ms later.
    g_vars.drive = s.drive;
    if (s.driveTimer == DRIVE_ARM) g2pArmTimer(self, TMR_STARTU_81, kAtOnce);
    else if (s.driveTimer == DRIVE_CANCEL) g2pCancelTimer(self, TMR_STARTU_81);
    if (s.cdiSource != kNoFlags) sendSelfTestFlags(self, static_cast<uint8_t>(s.cdiSource));
    switch (s.lamps) {
    case LAMPS_LOW_ON: opLampsLow(nullptr, nullptr, 1); break;
    case LAMPS_LOW_OFF: opLampsLow(nullptr, nullptr, 0); break;
    case LAMPS_FULL_ON: opLampsFull(nullptr, nullptr, 1); break;
    case LAMPS_FULL_OFF: opLampsFull(nullptr, nullptr, 0); break;
    case LAMPS_KEEP: break;
    }
    // Set before the line is drawn, so that the page already includes the next line's place.
    if (s.linesDone != kKeepLinesDone) g_vars.linesDone = static_cast<uint8_t>(s.linesDone);
    startuSetTestLine(s.line, s.value, s.mode);
    g2pArmTimer(self, TMR_STARTU_79, s.nextMs);
}

// ---- database pages ----------------------------------------------------------------------------

// Dates compare by the database's day key, which grows with every later date across a year's end
// too: a window holds today from its first day to its last.
int32_t dayNumber(const DbDate& d) { return DbDayNumber(d.year, d.month, d.day); }

void drawDate(int32_t x, int32_t y, const char* label, const DbDate& d)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s%d/%02d/%02d", label, d.month, d.day, d.year);
    drawText(x, y, text);
}

// A database cycle's title at (12, y) and its revision ("Rev %d", none for 0) at kRevisionX, or a
// blank after the title where the title reaches that far ("Database A:" does in the page font).
void drawCycleTitle(int32_t y, const char* title, uint8_t revision)
{
    constexpr int32_t kTitleX = 12;
    drawText(kTitleX, y, title);
    if (revision == 0) return;
    char rev[16];
    std::snprintf(rev, sizeof rev, "Rev %d", revision);
    drawText(std::max(kRevisionX, kTitleX + textWidth(title) + textWidth(" ")), y, rev);
}

// More than a drawing: it also decides whether the dates need the pilot's attention, arms the poll
// and moves the step. These parts run without a display too. It expects the expired and
// not-effective flags to be fresh from startuShowDbStatus.
void startuDrawDbDates(G2Process& self)
{
    const DbInfo& db = g_vars.db;
    if (canDraw()) gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kValueColour, 0);
    // Replaces the line height set at initialisation; pages drawn afterwards use the new value
    // until it is set again.
    g_vars.lineHeight = gfxFontHeight(g_vars.style) + 1;
    const int32_t lh = g_vars.lineHeight;
    const bool aLoaded = db.headerRead != 0;
    const bool draw = canDraw();
    if (draw) {
        drawText(22, 0, "DB Effective Dates");
        g_vars.style.colour = kTextColour;
        drawText(2, aLoaded ? 2 * lh : 5 * lh, "* ");
        drawCycleTitle(2 * lh, "Database A:", db.revisionA);
        drawCycleTitle(5 * lh, "Database B:", db.revisionB);
        drawText(2, 10 * lh, "* - Database Loaded");
    }
    uint8_t colour = kValueColour;
    if (aLoaded && (g_vars.aExpired || g_vars.aNotEffective)) {
        G2_REPORT(REPORT_SDL, "F000", "DB Not Valid: Eff = %d Exp = %d", static_cast<int>(g_vars.aNotEffective),
                  static_cast<int>(g_vars.aExpired));
        colour = kAlertColour;
        // Stepping back by one makes selfTestTimer's increment land on the database step again, so
        // the page repeats and the start-up waits here until the pilot presses CLR.
        g_vars.step = static_cast<uint8_t>(g_vars.step - 1);
        g_vars.attention = 1;
    } else if (!aLoaded && g_vars.bExpired) {
        G2_REPORT(REPORT_SDL, "F000", "DB B Not Valid: Exp = %d", static_cast<int>(g_vars.bExpired));
        g_vars.step = static_cast<uint8_t>(g_vars.step - 1);
        g_vars.attention = 1;
    }
    g_vars.style.colour = colour;
    if (draw) {
        drawDate(17, 3 * lh, "Starts: ", db.firstStart);
        drawDate(17, 4 * lh, "Ends:   ", db.firstEnd);
    }
    if (g_vars.attention) {
        g_vars.style.colour = kAlertColour;
        // Replaces the 10 second page time armed by startuShowDbStatus before the call.
        g2pArmTimer(self, TMR_STARTU_79, kDatabasePollMs);
        if (draw) drawText(2, 9 * lh, "DB Not Current - Press CLR");
    } else {
        g_vars.style.colour = kValueColour;
    }
    if (draw) {
        if (!db.secondPresent) {
            g_vars.style.colour = kAlertColour;
            drawText(17, 6 * lh, "Not Available");
        } else {
            drawDate(17, 6 * lh, "Starts: ", db.secondStart);
            drawDate(17, 7 * lh, "Ends:   ", db.secondEnd);
        }
    }
    setStyle(kPageFont, kTextColour, 0);
    startuDrawOverlay();
}

void startuDrawDbRegions()
{
    if (!canDraw()) return;
    gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kRegionsFont, kValueColour, 0);
    g_vars.lineHeight = gfxFontHeight(g_vars.style) + 1;
    drawText(2, 0, "DB Regions");
    g_vars.style.colour = kTextColour;
    // Name i is listed when bit i is set both in the entry's own region bit and in the mask of the
    // loaded database. The bit is kept in 16 bits, so the table can serve at most 16 names.
    auto listed = [](uint32_t i) {
        const uint16_t bit = static_cast<uint16_t>(1u << i);
        return (g_dbRegionNames[i].regionBit & bit) && (g_dbRegionMask & bit);
    };
    int32_t count = 0;
    for (uint32_t i = 0; i < kDbRegionNameCount; ++i) count += listed(i) ? 1 : 0;
    // A list too long for the page (all sixteen regions) closes up, so that its last name stands
    // whole above the page's bottom.
    const int32_t room = g_vars.ctx->height - gfxFontHeight(g_vars.style);
    // With no region listed the count is taken as 1 to avoid dividing by zero. The title stands at
    // y 0 and name n at n * pitch, so the last one starts no lower than `room`.
    const int32_t pitch = std::min(g_vars.lineHeight, room / std::max(count, 1));
    int32_t n = 0;
    for (uint32_t i = 0; i < kDbRegionNameCount; ++i) {
        if (!listed(i)) continue;
        char name[kDbRegionNameTextSize + 1];
        copyBoundedText(name, sizeof name, g_dbRegionNames[i].name, kDbRegionNameTextSize);
        drawText(2, ++n * pitch, name);
    }
    setStyle(kPageFont, kTextColour, 0);
    startuDrawOverlay();
}

void showDbRegions(G2Process& self)
{
    g2pArmTimer(self, TMR_STARTU_79, kDatabasePageMs);
    startuDrawDbRegions();
    g_vars.regionsShown = 1;
}

// The database stage until it is acknowledged: wait for SIG_STARTU_DB_STATUS, then complain about
// an invalid database, then check the dates. Waiting and complaining poll every 250 ms by stepping
// back one, so a status that arrives meanwhile is picked up at the next tick.
void startuShowDbStatus(G2Process& self)
{
    if (!g_vars.acknowledged) {
        if (!g_vars.statusPresent) {
            g2pArmTimer(self, TMR_STARTU_79, kDatabasePollMs);
            startuSetTestLine(7, "Loading...", kValueMode);
            g_vars.step = static_cast<uint8_t>(g_vars.step - 1);
        } else if (!g_vars.dbValid) {
            g2pArmTimer(self, TMR_STARTU_79, kDatabasePollMs);
            copyBoundedText(g_vars.messageLine, kStartuTextSize, "DB Invalid - Press CLR");
            startuSetTestLine(7, "Missing or Corrupt", kValueMode);
            g_vars.step = static_cast<uint8_t>(g_vars.step - 1);
            g_vars.attention = 1;
        } else {
            const ResetEntry& e = g_vars.entry;
            // Today is the date in the entry and not a fresh clock reading, so the position page
            // must have filled it. A cycle is still good on its last day, as it expires only when
            // its end is before today.
            const int32_t today = DbDayNumber(e.year, e.month, e.day);
            g_vars.aExpired = dayNumber(g_vars.db.firstEnd) < today;
            g_vars.bExpired = dayNumber(g_vars.db.secondEnd) < today;
            g_vars.aNotEffective = today < dayNumber(g_vars.db.firstStart);
            if (!g_vars.datesShown || g_vars.attention) {
                // Must be armed before the dates page is drawn: that function may shorten it, and
                // arming afterwards would undo the poll.
                g2pArmTimer(self, TMR_STARTU_79, kDatabasePageMs);   // the dates page may ask for a poll instead
                startuDrawDbDates(self);
                g_vars.datesShown = 1;
            } else {
                showDbRegions(self);
                g_vars.step = static_cast<uint8_t>(g_vars.step + 1);
            }
        }
        return;
    }
    // Reached after CLR. With no valid database there are no regions to show, so the start-up ends
    // at the next tick; otherwise the regions page stays up for 10 seconds. Raising the step past
    // the database step is what makes selfTestTimer end it.
    if (!g_vars.dbValid) g2pArmTimer(self, TMR_STARTU_79, kAtOnce);
    else showDbRegions(self);
    g_vars.step = static_cast<uint8_t>(g_vars.step + 1);
}

// Runs the current step (1-34 the tests, 35 the database stage, 36 the end).
void runCurrentStep(G2Process& self)
{
    const uint8_t step = g_vars.step;
    // Steps count from 1 and the table from 0. Step 0, before the first timer tick, matches no
    // branch and does nothing.
    if (step >= 1 && step < kSelfTestDbStep) {
        runTestStep(self, kSelfTestSteps[step - 1]);
    } else if (step == kSelfTestDbStep) {
        blankSoftkey(self, 4);
        g_vars.drive = Drive{0, 1, 2, 0, 1};   // centred, flagged, OFF, level, flagged
        // Sent directly because TMR_STARTU_81 has been cancelled by now, either by the lamp test
        // steps or by SKIP.
        sendSelfTestVdi(self);
        sendSelfTestCdi(self);
        startuShowDbStatus(self);
    } else if (step >= kSelfTestEndStep) {
        endStartup(self);
    }
}

void selfTestTimer(G2Process& self)
{
    if (g_vars.step > kSelfTestDbStep) {
        endStartup(self);
        return;
    }
    if (!g_vars.skipRequested) {
        ++g_vars.step;
        if (g_vars.step < kSelfTestDbStep) sendSoftkey(self.pid, 4, KEY_STARTU_SKIP, SOFTKEY_NORMAL, "SKIP");
    } else {
        // skipRequested is not cleared, so later ticks come through here too and set the database
        // step directly instead of counting up to it.
        startuSkipTests();
        g_vars.step = kSelfTestDbStep;
    }
    runCurrentStep(self);
}

void endWith(G2Process& self, uint8_t key)
{
    g_vars.currentKey = key;
    endStartup(self);
}

void selfTestKey(G2Process& self, uint8_t key)
{
    if (key == KEY_COM) {
        endWith(self, KEY_COM);
        return;
    }
    if (key == KEY_STARTU_SKIP) {
        // Only a request: the jump itself is made by selfTestTimer, which the timer armed here
        // calls at once. The drive timer is stopped so that no further test deflections are sent.
        g_vars.skipRequested = 1;
        blankSoftkey(self, 4);
        g2pArmTimer(self, TMR_STARTU_79, kAtOnce);
        g2pCancelTimer(self, TMR_STARTU_81);
        return;
    }
    if (key == KEY_CLR && g_vars.attention && !g_vars.regionsShown) {
        // The step may stand one lower because of the poll, so it is set back before the stage is
        // run again with the acknowledgement.
        g_vars.step = kSelfTestDbStep;
        g_vars.acknowledged = 1;
        // The pilot has just seen and cleared the warning, so the same messages are not posted
        // when the start-up ends.
        g_vars.dbNotCurrentPending = 0;
        g_vars.integrityPending = 0;
        runCurrentStep(self);
        return;
    }
    if (!g_vars.datesShown) return;
    if (g_vars.regionsShown) {
        int32_t pageKey = 0;
        opIsGlobalKey(nullptr, nullptr, key, &pageKey);
        // On the regions page any key ends the start-up. A key that opens a page is passed on to
        // the other tasks; for anything else the map key is sent in its place.
        endWith(self, pageKey ? key : static_cast<uint8_t>(KEY_MAP));
        return;
    }
    // On the dates page any other key cuts the waiting time short.
    g2pArmTimer(self, TMR_STARTU_79, kAtOnce);
}

// ---- end of the start-up -----------------------------------------------------------------------

// The database messages: posted at once once the start-up has ended, kept for its end before.
void postDbNotCurrent()
{
    // The start and end texts come from the last SIG_DB_NOT_CURRENT, so they must be stored before
    // this is called.
    postPilotMessage(MSG_DB_NOT_CURRENT, MSG_ALERT_POPUP, MSG_ACTION_RAISE_ONCE, g_vars.dbStartText,
                     g_vars.dbEndText, "");
}

void postDbIntegrityFailed() { postPilotMessage(MSG_DB_INTEGRITY_FAILED, MSG_ALERT_POPUP, MSG_ACTION_RAISE); }

// The one way out, from any page: lamps off, display released, the other tasks told the system is
// ready, held messages posted. TMR_STARTU_82 is left running on purpose of its use: an accepted
// position must still reach the GPS engine after the start-up has ended.
void endStartup(G2Process& self)
{
    opLampsOff(nullptr, nullptr);
    if (g_vars.ctx) gfxHideContext(g_vars.ctx);
    blankSoftkey(self, 4);
    for (int32_t task : {TASK_NAVMAP, TASK_COM, TASK_VOR, TASK_XPDR, TASK_UI_MAI, TASK_KEY, TASK_CDI, TASK_QORCOM}) {
        g2sOutputByte(SIG_SYSTEM_READY, self.pid, makePid(task, 0), g_vars.currentKey);
    }
    g2pCancelTimer(self, TMR_STARTU_79);
    g2pCancelTimer(self, TMR_STARTU_81);
    // From here on the database signals are posted as they arrive instead of being held.
    g_vars.running = 0;
    if (g_vars.dbNotCurrentPending) {
        postDbNotCurrent();
        g_vars.dbNotCurrentPending = 0;
    }
    if (g_vars.integrityPending) {
        postDbIntegrityFailed();
        g_vars.integrityPending = 0;
    }
    // An entry never filled (the start-up ended on the owner page) holds no date to set.
    if (!g_vars.clockSet && g_vars.entryFilled) setClockFromEntry();
    self.state = STARTU_ENDED;
}

// ---- initialisation ----------------------------------------------------------------------------

void subscribe(int32_t item, void* buffer, const char* failText)
{
    // A failed subscription is reported as a warning and the start-up goes on; the record then
    // stays at zeros.
    if (!SubscribeCommonData(item, CDTS_DEST_STARTU, buffer)) G2_CHECK(1, REPORT_WARNING, "F000", "%s", failText);
}

void startuInitialise(G2Process& self)
{
    g_vars.ctx = gfxGetContext(CTX_STARTUP);
    gfxShowContext(g_vars.ctx);
    if (canDraw()) gfxClearContext(g_vars.ctx, kBackground);
    setStyle(kPageFont, kTextColour, 0);
    g_vars.lineHeight = gfxFontHeight(g_vars.style);
    subscribe(CDTS_GPS, &g_vars.gps, "Unable to access shared GPS data");
    subscribe(CDTS_DATABASE, &g_vars.db, "Unable to access shared database data");
    subscribe(CDTS_ALTITUDE, &g_vars.altitude, "Unable to access shared Altitude data");
    subscribe(CDTS_SYSMODE, &g_vars.sysMode, "Unable to access shared SysMode data");
    subscribe(CDTS_SFADC, g_vars.fuelRecord, "Unable to access shared SFADC data");
    subscribe(CDTS_KEY_MODE, &g_vars.keyMode, "Unable access cfg flag");
    // The labels are copied in here because resetVariables leaves them empty.
    for (int32_t i = 0; i < kSelfTestLines; ++i) copyBoundedText(g_vars.lines[i].label, kStartuTextSize, kTestLabels[i]);
    startuDrawOwnerPage();
    g2pArmTimer(self, TMR_STARTU_79, kOwnerPageMs);
    self.state = STARTU_OWNER_AND_TESTS;
}

// ---- signals of every state --------------------------------------------------------------------

bool handleAnyState(G2Process& self, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_KEY_TO_STARTU_44:
        g_vars.powerDownSeconds = record[kSignalPayload];
        g_vars.powerDownShown = 1;
        sendSelf(self, SIG_STARTU_75);
        return true;
    case SIG_KEY_TO_STARTU_45:
        // One signal removes both overlays, the power-down box and the notice.
        g_vars.powerDownShown = 0;
        g_vars.noticeShown = 0;
        sendSelf(self, SIG_STARTU_76);
        return true;
    case SIG_KEY_TO_STARTU_52:
        for (int32_t i = 0; i < 3; ++i) {
            copyBoundedText(g_vars.notice[i], kStartuTextSize,
                     reinterpret_cast<const char*>(record + offsetof(StartupNotice, line) + i * kKeyLabelSize));
        }
        g_vars.noticeShown = 1;
        sendSelf(self, SIG_STARTU_75);
        return true;
    case SIG_STARTU_DB_STATUS:
        g_vars.dbValid = readLeS32(record + kSignalPayload);
        g_vars.statusPresent = 1;
        // Fetches the database record together with its status, so that the dates checked later
        // belong to the status just received.
        GetCommonData(CDTS_DATABASE, CDTS_DEST_STARTU);
        return true;
    case SIG_DB_NOT_CURRENT:
        copyBoundedText(g_vars.dbStartText, kStartuTextSize, reinterpret_cast<const char*>(record + offsetof(DbNotCurrent, start)));
        copyBoundedText(g_vars.dbEndText, kStartuTextSize, reinterpret_cast<const char*>(record + offsetof(DbNotCurrent, end)));
        if (g_vars.running) g_vars.dbNotCurrentPending = 1;
        else postDbNotCurrent();
        return true;
    case SIG_DB_INTEGRITY_FAILED:
        if (g_vars.running) g_vars.integrityPending = 1;
        else postDbIntegrityFailed();
        return true;
    case TMR_STARTU_82:
        positionToGpsEngine();
        return true;
    default:
        return false;
    }
}

// ---- states ------------------------------------------------------------------------------------

G2Outcome ownerAndTests(G2Process& self, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_KEY:
        g_vars.currentKey = record[kSignalPayload];
        if (g_vars.ownerPhase) {
            // The owner page reacts to the COM key alone; other keys are consumed without effect.
            if (g_vars.currentKey == KEY_COM) endStartup(self);
        } else {
            selfTestKey(self, g_vars.currentKey);
        }
        return G2_CONSUMED;
    case TMR_STARTU_79:
        if (g_vars.ownerPhase) {
            g_vars.ownerPhase = 0;
            sendSelf(self, SIG_STARTU_74);
            self.state = STARTU_POSITION;
        } else {
            selfTestTimer(self);
        }
        return G2_CONSUMED;
    case TMR_STARTU_81:
        // Arms itself again on each tick, so the indicators get the drive values every 200 ms
        // until a step or a key cancels the timer.
        g2pArmTimer(self, TMR_STARTU_81, kDriveMs);
        sendSelfTestCdi(self);
        sendSelfTestVdi(self);
        return G2_CONSUMED;
    case SIG_STARTU_75:
    case SIG_STARTU_76:
        if (g_vars.ownerPhase) startuDrawOwnerPage();
        else runCurrentStep(self);
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

G2Outcome position(G2Process& self, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_KEY:
        g_vars.currentKey = record[kSignalPayload];
        positionKey(self, g_vars.currentKey);
        return G2_CONSUMED;
    case SIG_STARTU_74:
        g2pArmTimer(self, TMR_STARTU_80, kPositionPageMs);
        refreshPositionPage(self);
        return G2_CONSUMED;
    case TMR_STARTU_79:
        refreshPositionPage(self);
        return G2_CONSUMED;
    case TMR_STARTU_80:
        endPositionPage(self);
        return G2_CONSUMED;
    case SIG_STARTU_75:
        // An overlay stops the page from timing out or refreshing underneath it. SIG_STARTU_76
        // starts both timers afresh, except when the editor is open, which runs without them.
        g2pCancelTimer(self, TMR_STARTU_80);
        g2pCancelTimer(self, TMR_STARTU_79);
        drawPositionOrEditor();
        return G2_CONSUMED;
    case SIG_STARTU_76:
        drawPositionOrEditor();
        if (!g_vars.entryOpen) {
            g2pArmTimer(self, TMR_STARTU_80, kPositionPageMs);
            g2pArmTimer(self, TMR_STARTU_79, kPositionRefreshMs);
        }
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

G2Outcome fuel(G2Process& self, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_KEY:
        g_vars.currentKey = record[kSignalPayload];
        fuelKey(self, g_vars.currentKey);
        return G2_CONSUMED;
    case SIG_STARTU_74:
        startFuelPage(self);
        return G2_CONSUMED;
    case SIG_STARTU_75:
    case SIG_STARTU_76:
        startuDrawFuelPage();
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

G2Outcome ended(G2Process&, int32_t signal)
{
    // After the start-up the process still shows power-down and notice overlays. Its context was
    // hidden by endStartup, so it is shown again and cleared first, and hidden once more when the
    // overlay is removed.
    if (signal == SIG_STARTU_75) {
        if (g_vars.ctx) {
            gfxShowContext(g_vars.ctx);
            if (canDraw()) gfxClearContext(g_vars.ctx, 0);
        }
        startuDrawOverlay();
        return G2_CONSUMED;
    }
    if (signal == SIG_STARTU_76) {
        if (g_vars.ctx) gfxHideContext(g_vars.ctx);
        return G2_CONSUMED;
    }
    return G2_DISCARDED;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    // Before SIG_INIT everything is discarded, even the overlay signals, because there is no
    // display context or subscription yet.
    if (self.state == STARTU_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        startuInitialise(self);
        return G2_CONSUMED;
    }
    if (handleAnyState(self, record, signal)) return G2_CONSUMED;
    switch (self.state) {
    case STARTU_OWNER_AND_TESTS: return ownerAndTests(self, record, signal);
    case STARTU_POSITION: return position(self, record, signal);
    case STARTU_FUEL: return fuel(self, record, signal);
    case STARTU_ENDED: return ended(self, signal);
    default: return G2_DISCARDED;
    }
}

const G2ProcessDef kStartuDef{TASK_STARTU, STARTU_START, kStartuTimers, kStartuTimerCount, dispatch, resetVariables};

}  // namespace

G2Process startuProc{&kStartuDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_FUNCTIONS(startuProc, startuInit, startuCreate, startuAllocInstance, startuProcess)

int32_t startuEntryMas(uint8_t degrees, uint8_t minutes, char hemisphere)
{
    // A degree is 3600000 milliarcseconds and a minute 60000: 45 degrees 30 minutes N gives
    // 162000000 + 1800000 = 163800000, and S the same with a minus sign. Even 255 degrees and 255
    // minutes stay within an int32.
    const int32_t mas = static_cast<int32_t>(degrees) * 3600000 + static_cast<int32_t>(minutes) * 60000;
    return hemisphere == 'S' || hemisphere == 'W' ? -mas : mas;
}

TextFit startuFitLine(const char* text, const TextStyle& style, int32_t room)
{
    // Two tries in the style's own font come first, then two for each smaller font, tallest first.
    // The array has room for all four fitting fonts, so it must grow with kFittingFonts, as its
    // size expression does.
    TextFitTry tries[2 + 2 * std::size(kFittingFonts)] = {{style.font, false}, {style.font, true}};
    int32_t count = 2;
    const int32_t height = gfxFontHeight(style);
    for (uint8_t font : kFittingFonts) {
        // Skips fonts as tall as the line's own or taller, so a line is never offered a larger
        // font.
        if (gfxFontHeight(TextStyle{font, 0, 0, 0, 0}) >= height) continue;
        tries[count++] = {font, false};
        tries[count++] = {font, true};
    }
    return gfxFitText(text, style, tries, count, room);
}

// A copy of the process's state for outside readers. It takes no lock, while the variables are
// changed by the process's own loop.
StartuView startuView()
{
    StartuView v{};
    v.state = startuProc.state;
    v.running = g_vars.running;
    v.ownerPhase = g_vars.ownerPhase;
    v.currentKey = g_vars.currentKey;
    v.step = g_vars.step;
    v.linesDone = g_vars.linesDone;
    for (int32_t i = 0; i < kSelfTestLines; ++i) {
        std::memcpy(v.lineText[i], g_vars.lines[i].text, kStartuTextSize);
        std::memcpy(v.lineValue[i], g_vars.lines[i].value, kStartuTextSize);
    }
    std::memcpy(v.messageLine, g_vars.messageLine, kStartuTextSize);
    v.attention = g_vars.attention;
    v.acknowledged = g_vars.acknowledged;
    v.datesShown = g_vars.datesShown;
    v.regionsShown = g_vars.regionsShown;
    v.entryOpen = g_vars.entryOpen;
    v.cursor = g_vars.cursor;
    v.entry = g_vars.entry;
    v.fuelFullChosen = g_vars.fuelFullChosen;
    v.fuelQuantity = g_vars.fuelQuantity;
    v.lineHeight = g_vars.lineHeight;
    return v;
}
