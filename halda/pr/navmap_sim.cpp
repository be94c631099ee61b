// Simulator position controls (see navmap_sim.h). State: SimData's working and shared copies, the
// map page's GPS copy, the entry state and the last position set, all on the map page's thread.
#include "navmap_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "g2_ops.h"
#include "fp_lib.h"
#include "g2_proc.h"
#include "geo.h"
#include "gfx.h"
#include "key_codes.h"
#include "msg.h"
#include "numutil.h"
#include "p_key.h"
#include "sysmode.h"

namespace {

// The code tests latitude and longitude against this value together, so a position with just one
// coordinate at -1 still counts as set.
constexpr Semicircle kNeverSet = -1;
// The GPS record within this of the position set: the position process has taken it (it moves
// the aircraft at most a few hundredths of a mile in a step).
constexpr float kPositionTakenNm = 0.5f;
// Caps the speed seedCourse copies from the GPS record. The knob works in steps of 5 instead, so
// its range is handled in stepCourseField.
constexpr float kMaxEntrySpeed = 999.0f;
constexpr float kFeetLowest = -1000.0f, kFeetHighest = 100000.0f;
// Round figures, not exact conversions: -1000 ft is -304.8 m and 100000 ft is 30480 m, so the
// metre range lies just inside the foot range.
constexpr float kMetresLowest = -300.0f, kMetresHighest = 30000.0f;
constexpr double kMphPerKt = 1.150779356061;
constexpr double kKmhPerKt = 1.852;
constexpr double kMetresPerFoot = 0.3048;

constexpr uint8_t kLabelColour = 31;
constexpr uint8_t kBoxColour = 7;
constexpr uint8_t kBoxBackground = 3;
constexpr uint8_t kFrameColour = 11;
constexpr uint8_t kAutoColour = 11;
constexpr uint8_t kBoxFont = 8;
constexpr uint8_t kUnitFont = 6;
constexpr uint8_t kGlyphFeet = 50;
constexpr uint8_t kGlyphKt = 47;
constexpr uint8_t kGlyphKmh = 48;
constexpr uint8_t kGlyphMph = 49;
constexpr int32_t kLabelBaseline = 162;

// Edit state of the two entry boxes, in the user's units. Opening a box seeds it from the GPS
// record and navmapSimAccept converts it into SimData, so a cancelled box leaves the aircraft
// alone. At most one of courseOpen and positionOpen is set, because navmapSimKey closes one box
// before it seeds the other.
struct Entry {
    // Follows g_sim.followGuidance: the ATK key sets both at once, without waiting for ENTER.
    int32_t autoTrack = 1;
    int32_t courseOpen = 0;
    int32_t positionOpen = 0;
    // 0 is track, 1 speed, 2 altitude. Track is left out while autoTrack is on, since the box then
    // shows AUTO in its place.
    uint8_t courseCursor = 0;
    // 0 to 3 are latitude degrees, minutes, hundredths and hemisphere; 4 to 7 are the same for
    // longitude. Drawing and knob code both split the number at 4.
    uint8_t positionCursor = 0;
    // Whole degrees, 0 to 359. True and magnetic track are seeded together and stepped by the same
    // amount, so the difference between them survives editing.
    uint16_t trackTrue = 0;
    uint16_t trackMagnetic = 0;
    float speed = kSimStartSpeed;
    float altitude = kSimStartAltitude;
    uint8_t lat[3] = {};   // degrees, minutes, hundredths of a minute
    char latHemisphere = 'N';
    uint8_t lon[3] = {};
    char lonHemisphere = 'E';
    int32_t active = 2;
};

// Changes are made here and reach the other processes through publishSim, so a change to several
// fields must be complete before that call.
SimData g_sim = kSimDataStart;
SimData g_simShared = kSimDataStart;
GpsData g_gps{};
Entry g_entry;
Pid g_self = 0;
// The position ChangeSimPOS compares a new request with. A position entered in the box does not
// alter it, so an unforced request for the same plan start as before leaves the aircraft where the
// pilot put it.
Semicircle g_lastLatitude = kNeverSet;
Semicircle g_lastLongitude = kNeverSet;
bool g_placedAtPlanStart = false;   // this power-on has put the aircraft at a plan start
// Null until the map page installs a source, so it is tested before use. navmapShareSimData does
// not clear it.
NavmapPlanStart g_planStart = nullptr;

void publishSim() { UpdateCommonData(CDTS_SIM); }

void reportUnexpected(long value) { g2pReportUnexpectedAnswer(g_self, value); }

DisplayContext* box() { return gfxGetContext(CTX_SIMSETTINGS); }

// A notice rather than a standing message: the raise opens the pop-up, which stays until the pilot
// closes it with CLR (a clear does not close an open pop-up), and the clear right after it leaves
// nothing in the message lists once it is closed.
void postTwice(uint8_t number)
{
    postPilotMessage(number, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
    postPilotMessage(number, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
}

// The ground speed of the record in the user's speed unit; false for a unit beyond the table.
bool speedInUserUnit(const GpsData& gps, float* speed)
{
    // The record carries the speed in all three units, so this selects a field and converts
    // nothing. On false, *speed is left untouched.
    switch (SysModeGetDistanceUnits()) {
    case 0: *speed = gps.groundSpeedKt; return true;
    case 1: *speed = gps.groundSpeedMph; return true;
    case 2: *speed = gps.groundSpeedKmh; return true;
    default: return false;
    }
}

uint8_t speedGlyph()
{
    switch (SysModeGetDistanceUnits()) {
    case 1: return kGlyphMph;
    case 2: return kGlyphKmh;
    default: return kGlyphKt;
    }
}

// Any setting other than 1 is treated as feet, here and in everything that calls this.
bool metres() { return SysModeGetAltitudeUnits() == 1; }

float clampAltitude(float value)
{
    // std::clamp would hand a NaN straight through, because every comparison with it is false. An
    // infinity also becomes 0 here and not the nearest limit.
    if (!std::isfinite(value)) return 0.0f;
    return metres() ? std::clamp(value, kMetresLowest, kMetresHighest) : std::clamp(value, kFeetLowest, kFeetHighest);
}

void seedCourse()
{
    const GpsData& gps = navmapGpsCopy();
    float speed = 0.0f;
    // Checked before any entry field is written, so an unknown unit leaves the box closed and the
    // previous entries intact.
    if (!speedInUserUnit(gps, &speed)) {
        reportUnexpected(SysModeGetDistanceUnits());
        return;
    }
    // The fraction is dropped because the box shows whole numbers: 123.7 is seeded as 123.
    g_entry.speed = std::isfinite(speed) ? std::clamp(std::trunc(speed), 0.0f, kMaxEntrySpeed) : 0.0f;
    // The division comes first, then the remainder: 1234 gives 123, and 3600 gives 360 and so 0,
    // which keeps the entry below 360.
    g_entry.trackTrue = static_cast<uint16_t>(gps.trueTrack / 10 % 360);
    g_entry.trackMagnetic = static_cast<uint16_t>(static_cast<uint16_t>(gps.magneticTrack) / 10 % 360);
    g_entry.altitude = clampAltitude(metres() ? gps.altitudeAM : gps.altitudeAFt);
    // With auto track on the track cannot be edited, so the cursor starts on speed.
    g_entry.courseCursor = g_entry.autoTrack ? 1 : 0;
    g_entry.courseOpen = 1;
    g_entry.active = 1;
}

// The seconds of the record's position text become hundredths of a minute, so that accepting the
// box unchanged leaves the aircraft where it is.
uint8_t hundredthsFromSeconds(uint8_t seconds) { return static_cast<uint8_t>(std::min(99, (seconds * 100 + 30) / 60)); }

// The remainders force each field into the range the knobs work in, whatever the record holds:
// degrees 0 to 89 or 0 to 179, minutes 0 to 59.
void seedPosition()
{
    const GpsData& gps = navmapGpsCopy();
    g_entry.lat[0] = static_cast<uint8_t>(gps.latitudeDegrees % 90);
    g_entry.lat[1] = static_cast<uint8_t>(gps.latitudeMinutes % 60);
    // 30 seconds become (3000 + 30) / 60 = 50 hundredths, and 59 seconds become 98.
    g_entry.lat[2] = hundredthsFromSeconds(static_cast<uint8_t>(gps.latitudeSeconds % 60));
    g_entry.latHemisphere = gps.latitudeHemisphere == 'S' ? 'S' : 'N';
    // Taking the low byte first keeps the result in 0 to 179 even if the field's type
    // sign-extends: 0xFFAA becomes 170.
    g_entry.lon[0] = static_cast<uint8_t>((static_cast<uint16_t>(gps.longitudeDegrees) & 0xFFu) % 180);
    g_entry.lon[1] = static_cast<uint8_t>(gps.longitudeMinutes % 60);
    g_entry.lon[2] = hundredthsFromSeconds(static_cast<uint8_t>(gps.longitudeSeconds % 60));
    g_entry.lonHemisphere = gps.longitudeHemisphere == 'W' ? 'W' : 'E';
    g_entry.positionCursor = 0;
    g_entry.positionOpen = 1;
    g_entry.active = 1;
}

// The box must be closed first, because the soft-key highlights are read from the open flags.
void closeAndRestoreKeys()
{
    navmapCloseSimEntry();
    navmapSetSimSoftkeys();
}

// Example: 47 degrees, 30 minutes, 50 hundredths is 47 + 30.5 / 60 = 47.5083, negated for south or
// west.
double entryDegrees(const uint8_t field[3], bool negative)
{
    const double value = field[0] + (field[1] + field[2] / 100.0) / 60.0;
    return negative ? -value : value;
}

// ---- drawing -----------------------------------------------------------------------------------

void text(DisplayContext* dc, int32_t x, int32_t y, const char* s, int32_t flags, uint8_t colour = kBoxColour)
{
    TextStyle style{kBoxFont, colour, flags, 0, 0};
    gfxDrawText(dc, x, y, s, style);
}

int32_t textWidth(const char* s)
{
    // Must use the same font as text(), since drawCourseBox places the altitude by this width.
    const TextStyle style{kBoxFont, kBoxColour, 0, 0, 0};
    return gfxTextWidth(s, style);
}

void unitGlyph(DisplayContext* dc, int32_t x, int32_t y, uint8_t glyph)
{
    TextStyle style{kUnitFont, kBoxColour, 0, 0, 0};
    gfxDrawCharBoxed(dc, x, y, glyph, style);
}

void drawCourseBox(DisplayContext* dc)
{
    char s[32];
    text(dc, 90, 4, "Set Trk/Spd/Alt", kTextCentreOnX);
    const int32_t inverse = kTextFilledBox;
    if (g_entry.autoTrack) {
        text(dc, 20, 40, "Track", 0, kAutoColour);
        text(dc, 160, 40, "AUTO", kTextRightAlign, kAutoColour);
    } else {
        text(dc, 20, 40, "Track", 0);
        text(dc, 160, 40, "@", kTextRightAlign);
        uint8_t mode = 0;
        int16_t variation = 0;
        SysModeGetMagVar(&mode, &variation);
        // True track is shown just when mode and variation are both 0, otherwise magnetic. This
        // affects the display alone: navmapSimAccept stores the true track in either case.
        const int trackShown = mode == 0 && variation == 0 ? g_entry.trackTrue : g_entry.trackMagnetic;
        std::snprintf(s, sizeof s, "%3d", trackShown);
        text(dc, 150, 40, s, kTextRightAlign | (g_entry.courseCursor == 0 ? inverse : 0));
    }
    text(dc, 20, 70, "Speed", 0);
    std::snprintf(s, sizeof s, "%d", TruncToInt32(g_entry.speed));
    text(dc, 147, 70, s, kTextRightAlign | (g_entry.courseCursor == 1 ? inverse : 0));
    unitGlyph(dc, 147, 70, speedGlyph());
    text(dc, 20, 100, "Altitude", 0);
    // Room kept for the unit at the right edge. In feet the digits end at 160 - 13 = 147, where
    // the unit glyph begins.
    const int32_t offset = metres() ? 14 : 13;
    if (metres()) text(dc, 160, 100, "m", kTextRightAlign);
    else unitGlyph(dc, 147, 100, kGlyphFeet);
    text(dc, 160 - offset, 100, "00", kTextRightAlign);
    // Only the hundreds are printed here, in front of the fixed "00", so the highlight covers just
    // the part the knob changes: 5500 is drawn as 55 and 00. An entry of 5550 looks the same,
    // though the entry keeps its 50.
    std::snprintf(s, sizeof s, "%d", static_cast<int>(TruncToInt16(g_entry.altitude / 100.0f)));
    text(dc, 160 - offset - textWidth("00"), 100, s, kTextRightAlign | (g_entry.courseCursor == 2 ? inverse : 0));
}

// Draws the whole row plainly, then draws the selected field again in a filled box on top. The
// right edges 65, 97 and 121 must therefore match where those digits fall in the full string,
// which ends at 125.
void drawPositionRow(DisplayContext* dc, int32_t y, const uint8_t field[3], char hemisphere, int32_t firstCursor)
{
    char s[32];
    std::snprintf(s, sizeof s, "%d%c %02d.%02d'", field[0], '@', field[1], field[2]);
    text(dc, 125, y, s, kTextRightAlign);
    const char h[2] = {hemisphere, '\0'};
    text(dc, 140, y, h, kTextCentreOnX);
    // Cursor within this row. With positionCursor 5 the longitude row gets 1, its minutes, while
    // the latitude row gets 5 and leaves without a highlight.
    const int32_t c = g_entry.positionCursor - firstCursor;
    if (c < 0 || c > 3) return;
    const int32_t inverse = kTextFilledBox;
    switch (c) {
    case 0: std::snprintf(s, sizeof s, "%d", field[0]); text(dc, 65, y, s, kTextRightAlign | inverse); break;
    case 1: std::snprintf(s, sizeof s, "%02d", field[1]); text(dc, 97, y, s, kTextRightAlign | inverse); break;
    case 2: std::snprintf(s, sizeof s, "%02d", field[2]); text(dc, 121, y, s, kTextRightAlign | inverse); break;
    default: text(dc, 140, y, h, kTextCentreOnX | inverse); break;
    }
}

void drawPositionBox(DisplayContext* dc)
{
    text(dc, 90, 4, "Set Lat/Lon", kTextCentreOnX);
    text(dc, 20, 30, "Lat", 0);
    text(dc, 20, 70, "Lon", 0);
    drawPositionRow(dc, 50, g_entry.lat, g_entry.latHemisphere, 0);
    drawPositionRow(dc, 90, g_entry.lon, g_entry.lonHemisphere, 4);
}

// Drawing the label has a side effect: the first call after navmapShareSimData settles where the
// aircraft starts. Both branches record a last position, which keeps later draws from doing it
// again.
void drawLabel(DisplayContext* dc, const char* label)
{
    if (g_lastLatitude == kNeverSet && g_lastLongitude == kNeverSet) {
        Semicircle lat = 0, lon = 0;
        if (g_planStart && g_planStart(&lat, &lon)) {
            ChangeSimPOS(lat, lon, 1);
        } else {
            // No plan start (no plan, or one without an origin): the aircraft stays where the
            // simulator started it.
            g_lastLatitude = GeoSemicirclesFromDegrees(kSimStartLatitude);
            // Nothing is published and g_placedAtPlanStart stays false, so a plan start that
            // arrives later still counts as the first placement in ChangeSimPOS.
            g_lastLongitude = GeoSemicirclesFromDegrees(kSimStartLongitude);
        }
    }
    TextStyle style{2, kLabelColour, kTextFrame, 0, 0};
    gfxDrawText(dc, 0, kLabelBaseline - gfxFontHeight(style), label, style);
    if (g_entry.active == 2) navmapDrawSimEntry();
}

// ---- knobs -------------------------------------------------------------------------------------

void stepPositionField(uint8_t code)
{
    const uint8_t c = g_entry.positionCursor;
    uint8_t* fields = c < 4 ? g_entry.lat : g_entry.lon;
    // The limits passed below are the same figures seedPosition takes its remainders by, so a
    // seeded field is already in range when it is stepped.
    const uint8_t degreesLimit = c < 4 ? 90 : 180;
    switch (c % 4) {
    case 0: opStepDateField(nullptr, nullptr, &fields[0], code, 1, 5, degreesLimit); break;
    case 1: opStepDateField(nullptr, nullptr, &fields[1], code, 1, 5, 60); break;
    case 2: opStepDateField(nullptr, nullptr, &fields[2], code, 1, 5, 100); break;
    default:
        // Any inner turn swaps the hemisphere, whichever its direction or speed.
        if (c < 4) g_entry.latHemisphere = g_entry.latHemisphere == 'N' ? 'S' : 'N';
        else g_entry.lonHemisphere = g_entry.lonHemisphere == 'E' ? 'W' : 'E';
        break;
    }
}

void stepCourseField(uint8_t code)
{
    switch (g_entry.courseCursor) {
    case 0: {
        // The last case takes every remaining code as a fast right turn, so the caller must pass
        // inner knob codes only, as navmapSimKnob does.
        const int delta = code == KEY_INNER_LEFT ? -1 : code == KEY_INNER_RIGHT ? 1 : code == KEY_INNER_LEFT_FAST ? -10 : 10;
        // Adding 360 first keeps the sum from going negative: 5 with a step of -10 gives 355.
        g_entry.trackTrue = static_cast<uint16_t>((g_entry.trackTrue + 360 + delta) % 360);
        g_entry.trackMagnetic = static_cast<uint16_t>((g_entry.trackMagnetic + 360 + delta) % 360);
        break;
    }
    case 1: {
        // Speed is stepped as a count of fives, so a turn puts it on a multiple of 5: a seeded 123
        // starts from index 24, which stands for 120. The highest seeded speed, 999, gives 199 and
        // so fits the limit of 200.
        auto index = static_cast<uint8_t>(TruncToInt32(g_entry.speed / 5.0f) % 200);
        opStepDateField(nullptr, nullptr, &index, code, 1, 4, 200);
        g_entry.speed = index * 5.0f;
        break;
    }
    case 2: {
        const float delta = code == KEY_INNER_LEFT ? -100.0f
                            : code == KEY_INNER_RIGHT ? 100.0f
                            : code == KEY_INNER_LEFT_FAST ? -1000.0f : 1000.0f;
        // Altitude stops at its limits and does not wrap. Steps are in the user's unit and keep
        // any odd remainder, so 5550 becomes 5650.
        g_entry.altitude = clampAltitude(g_entry.altitude + delta);
        break;
    }
    default:
        reportUnexpected(g_entry.courseCursor);
        break;
    }
}

}  // namespace

// Puts all state back to its start values except the plan start source. The working and shared
// copies are set before registration, and the item is published last.
void navmapShareSimData(Pid self)
{
    g_self = self;
    g_entry = Entry{};
    g_sim = kSimDataStart;
    g_simShared = kSimDataStart;
    g_gps = GpsData{};
    g_lastLatitude = kNeverSet;
    g_lastLongitude = kNeverSet;
    g_placedAtPlanStart = false;
    G2_CHECK(RegisterCommonData(CDTS_SIM, &g_sim, &g_simShared, sizeof(SimData), 0) == 0, REPORT_WARNING, "F000",
             "Unable to share Sim data");
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVMAP, &g_gps);
    publishSim();
}

void navmapSetPlanStartSource(NavmapPlanStart source) { g_planStart = source; }

// Every call refreshes the same g_gps, so a reference kept from an earlier call shows the newer
// values too.
const GpsData& navmapGpsCopy()
{
    GetCommonData(CDTS_GPS, CDTS_DEST_NAVMAP);
    return g_gps;
}

void navmapSetSimSoftkeys()
{
    sendSoftkey(g_self, 1, KEY_SIM_ATK, g_entry.autoTrack ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "ATK");
    sendSoftkey(g_self, 2, KEY_SIM_PPOS, g_entry.positionOpen ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "PPOS");
    sendSoftkey(g_self, 3, KEY_SIM_SPD, g_entry.courseOpen ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "SPD");
}

// Whatever the key did, the soft keys and the box are refreshed at the end, so the cases only
// change state. The redraw does nothing when no box is open.
void navmapSimKey(uint8_t code)
{
    switch (code) {
    case KEY_SIM_SPD:
        if (!g_entry.courseOpen) {
            if (g_entry.positionOpen) closeAndRestoreKeys();
            seedCourse();
        } else {
            closeAndRestoreKeys();
            g_entry.active = 2;
        }
        break;
    case KEY_SIM_ATK: {
        // Takes effect at once, with or without an open box. Switching to manual starts from the
        // track being flown, so the aircraft does not turn until a new track is accepted.
        g_sim.followGuidance = g_entry.autoTrack == 0 ? 1 : 0;
        g_entry.autoTrack = g_sim.followGuidance;
        if (!g_entry.autoTrack) {
            const GpsData& gps = navmapGpsCopy();
            g_entry.trackTrue = static_cast<uint16_t>(gps.trueTrack / 10 % 360);
            g_entry.trackMagnetic = static_cast<uint16_t>(static_cast<uint16_t>(gps.magneticTrack) / 10 % 360);
            g_sim.track = g_entry.trackTrue;
            // Advanced even if the track number is the same as before, unlike in navmapSimAccept,
            // which counts only a changed track.
            ++g_sim.trackCount;
            postTwice(MSG_MANUAL_TRACK_MODE);
        } else {
            // Moves the cursor off the track field, which can no longer be edited.
            g_entry.courseCursor = 1;
            postTwice(MSG_AUTO_TRACK_MODE);
        }
        publishSim();
        break;
    }
    case KEY_SIM_PPOS:
        if (!g_entry.positionOpen) {
            if (g_entry.courseOpen) closeAndRestoreKeys();
            seedPosition();
        } else {
            closeAndRestoreKeys();
            g_entry.active = 2;
        }
        break;
    case KEY_ENTER:
        navmapSimAccept();
        break;
    default:
        reportUnexpected(code);
        break;
    }
    navmapSetSimSoftkeys();
    navmapDrawSimEntry();
}

void navmapSimKnob(uint8_t code)
{
    if (!g_entry.courseOpen && !g_entry.positionOpen) return;
    const bool left = code == KEY_OUTER_LEFT || code == KEY_OUTER_LEFT_FAST;
    const bool right = code == KEY_OUTER_RIGHT || code == KEY_OUTER_RIGHT_FAST;
    // Relies on the four inner knob codes being consecutive, from KEY_INNER_LEFT to
    // KEY_INNER_RIGHT_FAST.
    const bool inner = code >= KEY_INNER_LEFT && code <= KEY_INNER_RIGHT_FAST;
    if (g_entry.positionOpen) {
        // Adding 7 modulo 8 is one step back without going negative: from 0 the cursor goes to 7,
        // the longitude hemisphere. Fast outer turns also move one field.
        if (left) g_entry.positionCursor = static_cast<uint8_t>((g_entry.positionCursor + 7) % 8);
        else if (right) g_entry.positionCursor = static_cast<uint8_t>((g_entry.positionCursor + 1) % 8);
        else if (inner) stepPositionField(code);
    } else if (left || right) {
        // With auto track on, only speed and altitude remain, so either direction swaps between
        // them. Otherwise adding 2 modulo 3 is one step back: from 0 to 2.
        if (g_entry.autoTrack) g_entry.courseCursor = g_entry.courseCursor == 2 ? 1 : 2;
        else g_entry.courseCursor = static_cast<uint8_t>((g_entry.courseCursor + (left ? 2 : 1)) % 3);
    } else if (inner) {
        stepCourseField(code);
    }
    navmapDrawSimEntry();
}

// Stores just the fields of the open box; the rest of SimData keeps its values. The soft keys are
// not refreshed here, navmapSimKey does that after the call.
void navmapSimAccept()
{
    if (!g_entry.courseOpen && !g_entry.positionOpen) return;
    if (g_entry.positionOpen) {
        g_sim.latitude = static_cast<float>(entryDegrees(g_entry.lat, g_entry.latHemisphere != 'N'));
        g_sim.longitude = static_cast<float>(entryDegrees(g_entry.lon, g_entry.lonHemisphere != 'E'));
        ++g_sim.positionCount;
    } else {
        double speed = g_entry.speed;
        // SimData holds knots, so 926 km/h is stored as 500. An unknown unit returns before any
        // SimData field is written, and the box stays open.
        switch (SysModeGetDistanceUnits()) {
        case 0: break;
        case 1: speed /= kMphPerKt; break;
        case 2: speed /= kKmhPerKt; break;
        default: reportUnexpected(SysModeGetDistanceUnits()); return;
        }
        // SimData holds feet: 3000 m is stored as about 9842.5.
        const double altitude = metres() ? g_entry.altitude / kMetresPerFoot : g_entry.altitude;
        if (static_cast<float>(g_entry.trackTrue) != g_sim.track) ++g_sim.trackCount;
        g_sim.track = g_entry.trackTrue;
        g_sim.speed = static_cast<float>(speed);
        g_sim.altitude = static_cast<float>(altitude);
    }
    gfxHideContext(box());
    G2_REPORT(REPORT_TRACE, "SIM", "Accept: %.3f %.3fkts %.3fft", g_sim.track, g_sim.speed, g_sim.altitude);
    G2_REPORT(REPORT_TRACE, "SIM", "Accept: Lat:%.3f Lon:%.3f", g_sim.latitude, g_sim.longitude);
    publishSim();
    g_entry.courseOpen = 0;
    g_entry.positionOpen = 0;
    g_entry.active = 2;
}

// Drops the edits without touching SimData. It leaves active and the soft keys as they are, so
// callers that need those updated do it themselves.
void navmapCloseSimEntry()
{
    gfxHideContext(box());
    g_entry.courseOpen = 0;
    g_entry.positionOpen = 0;
}

void navmapDrawSimEntry()
{
    if (!g_entry.courseOpen && !g_entry.positionOpen) return;
    DisplayContext* dc = box();
    if (!dc) return;
    gfxShowContext(dc);
    gfxClearContext(dc, kBoxBackground);
    const PenStyle frame{0, 2, kFrameColour, 0};
    gfxDrawRect(dc, 0, 0, 178, 173, frame);
    if (g_entry.courseOpen) drawCourseBox(dc);
    else drawPositionBox(dc);
    text(dc, 90, 132, "ENTER To Accept", kTextCentreOnX);
    text(dc, 90, 152, "CLR To Cancel", kTextCentreOnX);
    // Comes last, so that the finished box is presented and not its separate strokes.
    gfxSwapBuffers(dc);
}

void ChangeSimPOS(Semicircle latitude, Semicircle longitude, int32_t force)
{
    if (latitude == g_lastLatitude && longitude == g_lastLongitude && !force) return;
    // The first plan start of a power-on that belongs to the plan the manager restored only places
    // the aircraft: the plan goes on as it was stored, with its active leg; an active direct-to,
    // which the restore laid from where the aircraft was at power-on, is laid again from the plan
    // start. Every other move restarts the plans at their first leg, rebuilt for the new
    // position: a plan the pilot activated has been flown from wherever the aircraft was, and how
    // far its guidance got before the move depends on which thread ran first.
    const bool keepPlan = !g_placedAtPlanStart && FpActiveIsRestored();
    // Must follow the keepPlan test: set any earlier, the first placement would look like a later
    // move and restart the restored plan.
    g_placedAtPlanStart = true;
    g_sim.latitude = static_cast<float>(latitude * kDegreesPerSemicircle);
    g_sim.longitude = static_cast<float>(longitude * kDegreesPerSemicircle);
    ++g_sim.positionCount;
    publishSim();
    g_lastLatitude = latitude;
    g_lastLongitude = longitude;
    G2_REPORT(REPORT_TRACE, "SIM", "ChangeSimPOS to %f, %f\r\n", static_cast<double>(g_sim.latitude),
              static_cast<double>(g_sim.longitude));
    // The restart flag is the opposite of keepPlan: a first placement with a restored active plan
    // passes false, every other move passes true.
    navmapArmRebuildTimer(!keepPlan);
}

void navmapKeepPlanStart(Semicircle latitude, Semicircle longitude)
{
    // Storing a position while none is set would make drawLabel skip the first placement.
    if (g_lastLatitude == kNeverSet && g_lastLongitude == kNeverSet) return;
    g_lastLatitude = latitude;
    g_lastLongitude = longitude;
}

bool navmapSimPositionTaken()
{
    const GpsData& gps = navmapGpsCopy();
    float nm = 0.0f, bearing = 0.0f;
    // Compares the working copy with a freshly fetched record, so it can be called repeatedly to
    // wait for the move.
    GeoDistBearing(GeoSemicirclesFromDegrees(g_sim.latitude), GeoSemicirclesFromDegrees(g_sim.longitude), gps.latitude,
                   gps.longitude, nm, bearing);
    return nm < kPositionTakenNm;
}

void navmapDrawSimLabel(DisplayContext* dc) { drawLabel(dc, "SIM"); }

void navmapDrawDemo(DisplayContext* dc) { drawLabel(dc, "DEMO"); }

NavmapSimView navmapSimView()
{
    const Entry& e = g_entry;
    // Values are matched to NavmapSimView by position. Several neighbours share a type, so a
    // change of order in either place would still compile and mix them up.
    return {g_sim,
            e.autoTrack,
            e.courseOpen,
            e.positionOpen,
            e.courseCursor,
            e.positionCursor,
            e.trackTrue,
            e.trackMagnetic,
            e.speed,
            e.altitude,
            e.lat[0], e.lat[1], e.lat[2], e.latHemisphere,
            e.lon[0], e.lon[1], e.lon[2], e.lonHemisphere,
            e.active};
}
