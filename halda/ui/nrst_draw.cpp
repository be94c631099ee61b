// The nearest lists' drawing (see nrst.h): a window of rows in the nearest context, the tunable
// frequency of the cursor row, and the text view of the last list drawn that the "NRST" console
// command prints.
//
// Threads: the nearest page's thread draws; the console's reader (the headless runner's thread)
// only copies the published text, under g_snapshotLock (a leaf host mutex: nothing is taken
// inside it).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "bounded_text.h"
#include "bsp.h"
#include "console_token.h"
#include "navmapsym.h"
#include "nrst.h"
#include "nrst_state.h"
#include "sysmode.h"

namespace {

constexpr uint8_t kRowColour = 7, kCursorColour = 11;
constexpr uint8_t kRowFont = 2, kCursorFont = 8;
// The right-hand columns end before x 148, where the side menu's boxes begin (their left edges
// line up under the widest label, "Airport"), so no distance, unit mark or bearing lies under a
// box; the relative-bearing arrow is centred in the gap between the name and the distance (the
// cursor row's larger name leaves less of it), and a COM frequency
// ("%6.3f") starts a little further left so that a three-digit bearing keeps clear of it.
constexpr int32_t kDistanceRight = 134;    // right end of the distance, start of its unit mark
constexpr int32_t kMagBearingRight = 146;
constexpr int32_t kTrueBearingRight = 137;
constexpr int32_t kTrueMarkCentre = 142;
constexpr int32_t kSeparatorRight = 146;
constexpr float kArrowMinSpeedKt = 3.0f;
constexpr char kUnitGlyphs[3] = {44, 45, 46};   // font 6: nm, sm, km
// Room of a name line from x 1 and of a place line from x 6: up to the column before the boxes.
constexpr int32_t kNameRoom = 146, kPlaceRoom = 141;
// The fonts a long name steps down through to fit the room left of the side menu: the cursor
// row's, the row's, the label font.
constexpr uint8_t kFittingFonts[] = {kCursorFont, kRowFont, 1};

std::mutex g_snapshotLock;
char g_snapshot[2400];

// The styles of one row: the cursor row in colour 11 throughout, its name in the larger font 8.
// Its distance, frequency and bearing keep the row font: in font 8 a three-digit bearing runs into
// a COM frequency, and a distance into the arrow, in the room left of the side menu.
struct RowStyles {
    TextStyle name, text, label, unit, mark;
    PenStyle arrow;
};

RowStyles stylesFor(bool cursor)
{
    const uint8_t colour = cursor ? kCursorColour : kRowColour;
    const uint8_t labelColour = cursor ? kCursorColour : 11;
    const uint8_t unitColour = cursor ? kCursorColour : 39;
    return {TextStyle{cursor ? kCursorFont : kRowFont, colour, 0, 0, 0}, TextStyle{kRowFont, colour, 0, 0, 0},
            TextStyle{1, labelColour, kTextRightAlign, 0, 0}, TextStyle{6, unitColour, 0, 0, 0},
            TextStyle{3, colour, kTextCentreOnX, 0, 0}, PenStyle{0, 1, colour, 0}};
}

// True when the first `size` characters of the text (up to its NUL) are all blanks.
bool isBlank(const char* text, size_t size)
{
    for (size_t i = 0; i < size && text[i]; ++i)
        if (text[i] != ' ') return false;
    return true;
}

// The text of a fixed field (not always NUL-terminated in the record) in a terminated copy.
template <size_t N>
void fieldText(char (&out)[N], const char* field, size_t size)
{
    copyBoundedText(out, N, field, size);
}

// A name line's character: narrowed past the line's first `plain` characters (the row number),
// except a period, of which narrowing would leave nothing, and a blank, which keeps the words
// apart.
TextStyle charStyle(const TextStyle& style, size_t index, size_t plain, bool narrow, char c)
{
    TextStyle s = style;
    if (narrow && index >= plain && c != '.' && c != ' ') s.flags |= kTextNarrow;
    return s;
}

int32_t lineWidth(const char* text, size_t plain, bool narrow, const TextStyle& style)
{
    int32_t w = 0;
    for (size_t i = 0; text[i]; ++i) w += gfxCharWidth(static_cast<uint8_t>(text[i]), charStyle(style, i, plain, narrow, text[i]));
    return w;
}

// Draws the characters that end within `room` pixels of x.
void drawLine(DisplayContext* dc, int32_t x, int32_t y, int32_t room, const char* text, size_t plain, bool narrow,
              const TextStyle& style)
{
    const int32_t end = x + room;
    for (size_t i = 0; text[i]; ++i) {
        TextStyle s = charStyle(style, i, plain, narrow, text[i]);
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (x + gfxCharWidth(c, s) > end) return;
        x += gfxDrawGlyph(dc, x, y, c, s, 0);
    }
}

// A facility's or airspace's name line (or a facility's place) in the room left of the side
// menu's boxes, which cover whatever passes x + room: in the row's own font when it fits, else
// with the name narrowed (the row number and the period after it stay as they are), else the same
// in the smaller fonts, lowered so that their letters stand on the row's line. Only a text too
// long even for the narrowed label font is cut at the room's end. Trailing blanks (airspace names
// are blank-filled) take no room.
void drawFitted(DisplayContext* dc, int32_t x, int32_t y, int32_t room, const char* text, const TextStyle& style)
{
    char trimmed[64];
    copyBoundedText(trimmed, sizeof trimmed, text);
    MapTrimRight(trimmed);
    const char* period = std::strchr(trimmed, '.');
    const size_t plain = period ? static_cast<size_t>(period - trimmed) + 1 : 0;
    const int32_t height = gfxFontHeight(style);
    TextStyle fitted = style;
    bool started = false;
    for (const uint8_t font : kFittingFonts) {
        started |= font == style.font;
        if (!started) continue;
        fitted.font = font;
        const int32_t lowered = y + (height - gfxFontHeight(fitted)) * 3 / 4;
        for (const bool narrow : {false, true}) {
            if (lineWidth(trimmed, plain, narrow, fitted) <= room) {
                drawLine(dc, x, lowered, room, trimmed, plain, narrow, fitted);
                return;
            }
        }
    }
    drawLine(dc, x, y + (height - gfxFontHeight(fitted)) * 3 / 4, room, trimmed, plain, true, fitted);
}

// Line 1's text of a row.
void nameLine(uint8_t category, const NearestItem& item, int index, char* out, size_t size)
{
    char name[40];
    switch (category) {
    case NRST_AIRPORT: fieldText(name, item.airport.ident, sizeof item.airport.ident); break;
    case NRST_VOR: fieldText(name, item.vor.ident, sizeof item.vor.ident); break;
    case NRST_NDB: fieldText(name, item.ndb.ident, sizeof item.ndb.ident); break;
    case NRST_INT: fieldText(name, item.intersection.ident, sizeof item.intersection.ident); break;
    case NRST_USER: fieldText(name, item.user.ident, sizeof item.user.ident); break;
    case NRST_AIRSPACE: fieldText(name, item.airspace.name, sizeof item.airspace.name); break;
    default: fieldText(name, item.comm.name, sizeof item.comm.name); break;
    }
    const bool spaced = category == NRST_AIRPORT || category == NRST_VOR || category == NRST_NDB;
    if (category == NRST_ARTCC || category == NRST_FSS) std::snprintf(out, size, "%2d.%s", index, name);
    else std::snprintf(out, size, spaced ? "%2d. %5s" : "%2d.%5s", index, name);
}

// The tunable frequency of a row ("" when it has none).
void rowFrequency(uint8_t category, const NearestItem& item, char* out, size_t size)
{
    out[0] = '\0';
    switch (category) {
    case NRST_AIRPORT:
        if (item.freqLabel[0]) copyBoundedText(out, size, item.freqText, sizeof item.freqText);
        break;
    case NRST_VOR: copyBoundedText(out, size, item.vor.frequency, sizeof item.vor.frequency); break;
    case NRST_USER:
        copyBoundedText(out, size, item.user.frequency, sizeof item.user.frequency);
        if (isBlank(out, size)) out[0] = '\0';
        break;
    case NRST_ARTCC:
    case NRST_FSS: copyBoundedText(out, size, item.comm.frequencies[0], sizeof item.comm.frequencies[0]); break;
    default: break;
    }
}

// The second line's texts of a two-line row (label right-aligned at labelX, value at valueX).
struct SecondLine {
    char label[12] = "";
    char value[24] = "";
    int32_t labelX = 0, valueX = 47;
};

SecondLine secondLine(uint8_t category, const NearestItem& item)
{
    SecondLine s;
    auto dashes = [&s] { copyBoundedText(s.value, sizeof s.value, "-----"); s.valueX = 47; s.label[0] = '\0'; };
    switch (category) {
    case NRST_AIRPORT:
        if (!item.freqLabel[0]) return dashes(), s;
        fieldText(s.label, item.freqLabel, sizeof item.freqLabel);
        fieldText(s.value, item.freqText, sizeof item.freqText);
        s.labelX = 38, s.valueX = 39;
        return s;
    case NRST_VOR:
    case NRST_NDB: {
        const char* f = category == NRST_VOR ? item.vor.frequency : item.ndb.frequency;
        if (isBlank(f, sizeof item.vor.frequency)) return dashes(), s;
        copyBoundedText(s.label, sizeof s.label, category == NRST_VOR ? "VOR " : "NDB ");
        copyBoundedText(s.value, sizeof s.value, f, sizeof item.vor.frequency);
        s.labelX = 45, s.valueX = 47;
        return s;
    }
    case NRST_USER: {
        char f[12];
        rowFrequency(category, item, f, sizeof f);
        if (!f[0]) return dashes(), s;
        copyBoundedText(s.label, sizeof s.label, item.user.reference, 3);
        copyBoundedText(s.value, sizeof s.value, f);
        s.labelX = 37, s.valueX = 39;
        return s;
    }
    default: return s;   // intersections: nothing
    }
}

// The distance on line y with its unit mark, and the relative-bearing arrow in the gap between
// the text that ends at `leftEnd` on that line and the distance's first digit.
void drawDistance(DisplayContext* dc, const NearestItem& item, int32_t y, const RowStyles& st, int32_t leftEnd)
{
    char text[16];
    NrstFormatRowDistance(item.distance, text, sizeof text);
    TextStyle t = st.text;
    t.flags |= kTextRightAlign;
    gfxDrawText(dc, kDistanceRight, y, text, t);
    const uint8_t units = SysModeGetDistanceUnits();
    const char unit[2] = {kUnitGlyphs[units <= 2 ? units : 0], '\0'};
    TextStyle u = st.unit;
    gfxDrawText(dc, kDistanceRight, y, unit, u);
    if (item.distance / 10 <= 999 && g_nrst.presentPosition && g_nrst.gps.groundSpeedKt >= kArrowMinSpeedKt) {
        const char* digits = text;
        while (*digits == ' ') ++digits;
        const int32_t distanceStart = kDistanceRight - gfxTextWidth(digits, st.text);
        const int32_t centre = (leftEnd + distanceStart + 1) / 2;
        const float angle = static_cast<float>(item.bearing) - static_cast<float>(g_nrst.gps.trueTrack) / 10.0f + 360.0f;
        MapDrawArrow(dc, centre, y + 8, angle >= 360.0f ? angle - 360.0f : angle, st.arrow);
    }
}

void drawBearing(DisplayContext* dc, const NearestItem& item, int32_t y, const RowStyles& st)
{
    char text[16];
    TextStyle t = st.text;
    t.flags |= kTextRightAlign;
    if (NrstFormatRowBearing(item, text, sizeof text)) {
        // The true mark stands where the magnetic form has its degree sign, beside the digits.
        gfxDrawText(dc, kTrueBearingRight, y, text, t);
        TextStyle mark = st.mark;
        gfxDrawText(dc, kTrueMarkCentre, y, "T", mark);
    } else {
        gfxDrawText(dc, kMagBearingRight, y, text, t);
    }
}

// Draws one row from line y; returns the y of its last line.
int32_t drawOneRow(DisplayContext* dc, uint8_t category, const NearestItem& item, int index, int32_t y, int32_t h, bool cursor)
{
    const RowStyles st = stylesFor(cursor);
    TextStyle name = st.name;
    TextStyle t = st.text;
    TextStyle label = st.label;
    char line[64];
    nameLine(category, item, index, line, sizeof line);
    const bool threeLines = NrstRowsPerWindow(category) == 3;
    if (category == NRST_ARTCC || category == NRST_FSS) {
        drawFitted(dc, 1, y, kNameRoom, line, name);
        y += h;
        char f[12];
        rowFrequency(category, item, f, sizeof f);
        gfxDrawText(dc, 6, y, f, t);
        drawDistance(dc, item, y, st, 6 + gfxTextWidth(f, t));
        y += h;
        char place[40];
        fieldText(place, item.comm.place, sizeof item.comm.place);
        drawFitted(dc, 6, y, kPlaceRoom, place, t);
        return y;
    }
    if (threeLines) {   // airspaces
        drawFitted(dc, 1, y, kNameRoom, line, name);
        y += h;
        char cls[16];
        fieldText(cls, item.airspace.airspaceClass, sizeof item.airspace.airspaceClass);
        gfxDrawText(dc, 6, y, cls, t);
        drawDistance(dc, item, y, st, 6 + gfxTextWidth(cls, t));
        y += h;
        char ceiling[16], floor[16];
        fieldText(ceiling, item.airspace.ceiling, sizeof item.airspace.ceiling);
        fieldText(floor, item.airspace.floor, sizeof item.airspace.floor);
        std::snprintf(line, sizeof line, "%s-%s", ceiling, floor);
        gfxDrawText(dc, 6, y, line, t);
        drawBearing(dc, item, y, st);
        return y;
    }
    gfxDrawText(dc, 1, y, line, name);
    drawDistance(dc, item, y, st, 1 + gfxTextWidth(line, name));
    y += h;
    const SecondLine s = secondLine(category, item);
    if (s.label[0]) gfxDrawText(dc, s.labelX, y + 5, s.label, label);
    if (s.value[0]) gfxDrawText(dc, s.valueX, y, s.value, t);
    drawBearing(dc, item, y, st);
    return y;
}

const char* categoryName(uint8_t category)
{
    switch (category) {
    case NRST_INT: return "INT";
    case NRST_AIRPORT: return "Airport";
    case NRST_VOR: return "VOR";
    case NRST_NDB: return "NDB";
    case NRST_AIRSPACE: return "Airspc";
    case NRST_ARTCC: return "ARTCC";
    case NRST_FSS: return "FSS";
    case NRST_USER: return "User";
    default: return "-";
    }
}

// The text view of the whole list (every row, not only the window).
void publishSnapshot(uint8_t category)
{
    char text[sizeof g_snapshot];
    size_t used = 0;
    auto add = [&](const char* line) {
        const size_t n = strnlen(line, sizeof text);
        if (used + n + 1 >= sizeof text) return;
        std::memcpy(text + used, line, n);
        used += n;
        text[used] = '\0';
    };
    char line[160];
    char ident[8] = {};
    std::memcpy(ident, g_nrst.reference.ident, sizeof g_nrst.reference.ident);
    std::snprintf(line, sizeof line, "REFERENCE %s %d %d\r\nLIST %s %u\r\n", g_nrst.presentPosition ? "PPOS" : ident,
                  g_nrst.reference.lat, g_nrst.reference.lon, categoryName(category), static_cast<unsigned>(g_nrst.count));
    text[0] = '\0';
    add(line);
    for (uint16_t i = 0; i < g_nrst.count && i < kNrstMaxRows; ++i) {
        const NearestItem& item = g_nrst.items[i];
        char name[64], freq[16], distance[16], bearing[16];
        nameLine(category, item, i + 1, name, sizeof name);
        rowFrequency(category, item, freq, sizeof freq);
        NrstFormatRowDistance(item.distance, distance, sizeof distance);
        const int isTrue = NrstFormatRowBearing(item, bearing, sizeof bearing);
        char label[12] = "";
        if (category == NRST_AIRPORT) fieldText(label, item.freqLabel, sizeof item.freqLabel);
        for (size_t n = strnlen(label, sizeof label); n > 0 && label[n - 1] == ' '; --n) label[n - 1] = '\0';
        std::snprintf(line, sizeof line, "%s | %s%s%s | %s | %s%s\r\n", name, label, label[0] ? " " : "",
                      freq[0] ? freq : "-----", distance, bearing, isTrue ? "T" : "");
        add(line);
    }
    std::lock_guard<std::mutex> lock(g_snapshotLock);
    std::memcpy(g_snapshot, text, used + 1);
}

}  // namespace

uint8_t NrstDrawRow(uint8_t category, int firstRow, int cursorRow, char* freqText)
{
    DisplayContext* dc = g_nrst.dc;
    if (!NrstIsCategory(category) || g_nrst.count == 0 || firstRow < 0 || firstRow >= g_nrst.count) return 0;
    publishSnapshot(category);
    if (dc == nullptr) return 0;
    TextStyle rowStyle{kRowFont, kRowColour, 0, 0, 0};
    const int32_t h = gfxFontHeight(rowStyle);
    const int perWindow = NrstRowsPerWindow(category);
    const int end = firstRow + perWindow < g_nrst.count ? firstRow + perWindow : g_nrst.count;
    if (end < g_nrst.count) {
        TextStyle more{6, 39, kTextRightAlign, 0, 0};
        gfxDrawText(dc, 160, 198, "~", more);
    }
    const PenStyle separator{0, 2, 39, 0};
    uint8_t selected = 0;
    int32_t y = h + 5;
    for (int r = firstRow; r < end; ++r) {
        const bool cursor = r - firstRow == cursorRow;
        const NearestItem& item = g_nrst.items[r];
        y = drawOneRow(dc, category, item, r + 1, y, h, cursor);
        if (cursor) {
            selected = static_cast<uint8_t>(r);
            rowFrequency(category, item, freqText, kNrstFreqBufferSize);
        }
        if (r + 1 < end) {
            y += h + 5;
            gfxDrawLine(dc, 2, y, kSeparatorRight, y, separator);
            y += 5;
        }
    }
    return selected;
}

std::string NrstSnapshot()
{
    std::lock_guard<std::mutex> lock(g_snapshotLock);
    return std::string(g_snapshot);
}

void nrstConsoleCommand(char* line)
{
    const char* cursor = line ? line : "";
    char token[16];
    if (!copyConsoleToken(&cursor, kConsoleSeparators, token, sizeof token) || strcasecmp(token, "HELP") == 0) {
        cliPuts(0, "NRST commands:\r\n  LIST   the reference and every row of the list the nearest page drew last\r\n");
        return;
    }
    if (strcasecmp(token, "LIST") != 0) {
        cliPrintf(0, "Command '%s' is not recognized - enter 'HELP' for help\r\n", token);
        return;
    }
    const std::string text = NrstSnapshot();
    cliPuts(0, text.empty() ? "No list drawn yet.\r\n" : text.c_str());
}

void NrstDumpWaypoint(WaypointRef ref)
{
    DisplayContext* dc = g_nrst.dc;
    if (dc == nullptr) return;
    TextStyle style{2, 7, 0, 0, 0};
    const int32_t h = gfxFontHeight(style);
    char ident[8] = {};
    std::memcpy(ident, ref.ident, sizeof ref.ident);
    // Degrees and minutes of a semicircle value.
    auto dm = [](Semicircle v, int* degrees, int* minutes) {
        const double d = v * (180.0 / 2147483648.0);
        *degrees = static_cast<int>(d);
        *minutes = static_cast<int>((d - *degrees) * 60.0);
    };
    int latD = 0, latM = 0, lonD = 0, lonM = 0;
    dm(ref.lat, &latD, &latM);
    dm(ref.lon, &lonD, &lonM);
    char line[64];
    int32_t y = 10;
    std::snprintf(line, sizeof line, "D type %d", ref.type);
    gfxDrawText(dc, 20, y, line, style);
    std::snprintf(line, sizeof line, "ID %s", ident);
    gfxDrawText(dc, 20, y += h, line, style);
    std::snprintf(line, sizeof line, "WPT.lat %d %d", latD, latM);
    gfxDrawText(dc, 20, y += h, line, style);
    std::snprintf(line, sizeof line, "WPT.lon %d %d \r\n", lonD, lonM);
    gfxDrawText(dc, 20, y += h, line, style);
}
