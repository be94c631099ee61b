// The identifier entry widget (see enterwpt.h). Every operation holds the database lock while it
// reads or changes the search context, so a search of another page never sees it half changed.
#include "enterwpt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "c_declar.h"
#include "cdts.h"
#include "db.h"
#include "db_search.h"
#include "db_user.h"
#include "geo.h"
#include "geotext.h"
#include "gps.h"
#include "hostwait.h"
#include "key_codes.h"
#include "navmapsym.h"
#include "os.h"
#include "sysmode.h"

namespace {

// Lets the user choose a database record by spinning identifier characters or stepping through
// index entries, and shows it as a small text grid. The choice lives in the shared g_dbSearch:
// each index of the current region has a current slot, the slot gives the record key, and the key
// gives the unpacked summary that is drawn. EnterWptKey turns a key code into an action,
// EnterWptEdit moves slots or the cursor, and EnterWptDraw formats and paints. EnterWptInit has to
// register the GPS buffer before EnterWptBegin, which sets the drawing context and the first
// selection.
constexpr uint32_t kDbWaitMs = 10;
constexpr int32_t kRegionColumn = 9;
constexpr int32_t kRegionTextMax = 8;
// The region text's cells: from its column to the box's right edge, 7 of the name's up to 8
// characters. A longer name is drawn whole in the narrowed label font over the same cells instead
// of being cut or running past the box, beside which the pages have their side menus.
constexpr int32_t kRegionCells = kEnterWptColumns - kRegionColumn;
// Same grid as EnterWptDrawRow: 10 pixels per column after a margin of 4, so column 9 starts at x
// = 94.
constexpr int32_t kRegionX = 10 * kRegionColumn + 4;
constexpr int32_t kRegionCellsWidth = 10 * kRegionCells;
constexpr int32_t kRowTop = 27;       // row 0
constexpr int32_t kRowHeight = 17;    // font 5
constexpr int32_t kCondensedDrop = 3; // the label font's letters stand on the row font's line
constexpr int32_t kDupColumn = 12;
constexpr int32_t kSymbolX = 83;
constexpr int32_t kSymbolY = 23;
constexpr uint8_t kSymbolColour = 39;
constexpr double kMetresPerFoot = 0.3048;

// The widget's own state beside g_dbSearch. The GPS copy is refreshed when an entry begins, so
// duplicates are ranked from that position; the rows keep the last formatted text for
// EnterWptRowText.
struct EntryState {
    DisplayContext* dc = nullptr;
    GpsData gps{};
    char rows[kEnterWptRows][kEnterWptColumns + 1]{};
};
EntryState g_entry;

DbSearchContext& ctx() { return g_dbSearch; }
DbSearchRegion& currentRegion() { return g_dbSearch.region[std::min<uint32_t>(g_dbSearch.currentRegion, kDbMaxRegions - 1)]; }
// The index of the cursor row (the identifier index on the region line).
int32_t rowIndex() { return g_dbSearch.cursorRow < 0 ? 0 : g_dbSearch.cursorRow; }
// The row is clamped to the descriptor array, and on the region line (cursor row -1) this is the
// descriptor of index 0.
DbIndexDesc& rowDescriptor() { return currentRegion().index[std::min<int32_t>(rowIndex(), kDbMaxIndexes - 1)]; }

// The record key held by an index entry (0 when the entry cannot be read).
DbKey recordAt(DbKey entry)
{
    uint8_t b[4] = {};
    return DbReadAt(b, entry, 4) ? readLe32(b) : 0;
}

// The identifier line of the user-waypoint region starts after the "#".
int32_t userOnly()
{
    return !g_dbSearch.allTypesPresent && currentRegion().recordType == DBR_USER ? 1 : 0;
}

// The result is at least 1, also for the region line and rows beyond the indexes, so that callers
// can use length - 1 as the last cursor column.
int32_t keyLengthOf(int32_t row)
{
    const DbSearchRegion& r = currentRegion();
    if (row < 0 || row >= r.indexCount) return 1;
    return std::max<int32_t>(1, r.index[row].keyLength);
}

// Brings key and summary back in step with the row's slot. It has to follow a slot change, since
// drawing and EnterWptGetWaypoint read the key and summary and not the slot.
void selectRecordOfRow()
{
    g_dbSearch.currentKey = recordAt(rowDescriptor().currentSlot);
    GenUnpk(&g_dbSearch.currentKey, &g_dbSearch.lastFound);
}

// The region line's text: "ALL" for the combined index, else the region's name (at most 8
// characters).
void regionText(char (&out)[kRegionTextMax + 1])
{
    copyBoundedText(out, sizeof out, g_dbSearch.allTypesPresent ? "ALL" : currentRegion().name,
                    sizeof currentRegion().name);
}

bool regionFitsCells(const char* text) { return std::strlen(text) <= static_cast<size_t>(kRegionCells); }

// A region name longer than its cells, over them in the condensed style; with the cursor on the
// region line in a box of the row's height, as the row's cursor cells are.
void drawLongRegionText(const char* text, bool cursor)
{
    TextStyle style{1, 7, kTextNarrow, 0, 0};
    if (cursor) {
        const int32_t width = std::min(gfxTextWidth(text, style) + 2, kRegionCellsWidth);
        gfxDrawRect(g_entry.dc, kRegionX, kRowTop, width, kRowHeight, PenStyle{kPenFilled, 1, 7, 0});
        style.flags |= kTextFilledBox;
    }
    gfxDrawText(g_entry.dc, kRegionX + 1, kRowTop + kCondensedDrop, text, style);
}

void setRowText(int32_t row, int32_t column, const char* text, size_t limit)
{
    // Writes no terminator and stops at the right edge, so the blanks and the final zero that
    // EnterWptFormat laid down stay in place.
    char* out = g_entry.rows[row];
    for (size_t i = 0; i < limit && text[i] && column + static_cast<int32_t>(i) < kEnterWptColumns; ++i)
        out[column + i] = text[i];
}

uint8_t symbolOf(const WaypointSummary& s, DbKey key)
{
    switch (s.type) {
    case DBR_INTERSECTION: return s.extra ? 10 : 11;
    case DBR_AIRPORT: return kMapSymbolAirport;
    case DBR_VOR: {
        // The flags are read from the record itself. When the read fails they stay 0 and the
        // symbol is 0; the symbol bit takes precedence over the DME bit.
        uint8_t b[2] = {};
        DbReadAt(b, key + kDbVorFlagsOff, 2);
        const uint16_t flags = readLe16(b);
        return (flags & kDbVorSymbolBit) ? 1 : (flags & kDbVorDme) ? 3 : 0;
    }
    case DBR_NDB: return 5;
    case DBR_USER: return 8;
    // 255 means no symbol, and EnterWptDraw then skips the drawing.
    default: return 255;
    }
}

// Creates the default user waypoint; its identifier and position go to the caller.
bool createDefaultUserWaypoint(char* ident, size_t identSize, Semicircle* lat, Semicircle* lon)
{
    UserWaypointForm form{};
    if (DbUserNewForm(&form) != DBU_DONE) return false;
    copyBoundedText(form.ident, sizeof form.ident, kDefaultUserIdent);
    char latText[kGeoTextSize], lonText[kGeoTextSize];
    GeoPosToText(GeoSemicirclesFromDegrees(kDefaultUserLatDeg), GeoSemicirclesFromDegrees(kDefaultUserLonDeg), latText,
                 lonText);
    copyBoundedText(form.latText, sizeof form.latText, latText);
    copyBoundedText(form.lonText, sizeof form.lonText, lonText);
    DbKey key = 0;
    if (DbUserAdd(&form, &key, 0) != DBU_DONE) return false;
    // The position went into the form as text, so it is read back from the new record and the
    // caller searches with the stored values.
    DbRecordPosition(&key, lat, lon);
    copyBoundedText(ident, identSize, kDefaultUserIdent);
    return true;
}

// Turns the character under the cursor until DbFindIdent accepts the text up to and including that
// column. Without a hit in a full turn of the character set, slot and region stay as they were.
void spin(int32_t up, int32_t step)
{
    if (g_dbSearch.spinBlocked) return;
    const int32_t row = rowIndex();
    const int32_t column = g_dbSearch.cursorColumn;
    if (column >= kEnterWptColumns) return;
    char text[kEnterWptColumns + 1];
    DbSummaryText(row, text, sizeof text, &g_dbSearch.lastFound);
    const size_t length = std::strlen(text);
    // A text shorter than the cursor column is padded with blanks: "KJ" with the cursor on column
    // 4 gets blanks in cells 2 to 4 and its terminator in cell 5.
    for (size_t i = length; i <= static_cast<size_t>(column); ++i) text[i] = ' ';
    text[std::max(length, static_cast<size_t>(column) + 1)] = '\0';
    // A character not offered (lower case, '/') starts the spin at the end it moves away from.
    const char* at = std::memchr(kIdentCharset, text[column], kIdentSpinChars) ? std::strchr(kIdentCharset, text[column]) : nullptr;
    int32_t i = at ? static_cast<int32_t>(at - kIdentCharset) : (up ? -1 : kIdentSpinChars);
    // The loop moves one character before its first try, so only step - 1 is added here. A step of
    // 6 first tries the sixth character away and then goes on one at a time.
    i += up ? step - 1 : -(step - 1);
    for (int32_t tries = 0; tries < kIdentSpinChars; ++tries) {
        i += up ? 1 : -1;
        // The second modulo brings a negative index back into range: -1 becomes the last spin
        // character.
        i = ((i % kIdentSpinChars) + kIdentSpinChars) % kIdentSpinChars;
        text[column] = kIdentCharset[i];
        uint8_t region = 255;
        DbKey slot = 0;
        if (DbFindIdent(currentRegion().recordType, text, static_cast<uint16_t>(column + 1), static_cast<uint8_t>(row),
                        &region, &slot)) {
            // Has to precede EnterWptPickNearest, which writes to the descriptor of the current
            // region. A region still at 255 leaves the current one unchanged.
            if (region < kDbMaxRegions) g_dbSearch.currentRegion = region;
            // A single step that lands on the same slot as the spin before blocks further spinning
            // until the cursor moves or a new entry begins.
            if (slot == g_dbSearch.lastSpinSlot && step == 1) g_dbSearch.spinBlocked = 1;
            g_dbSearch.lastSpinSlot = slot;
            uint32_t picked = slot;
            EnterWptPickNearest(&picked);
            return;
        }
    }
}

void spinRegion(int32_t up)
{
    const int32_t count = g_dbSearch.regionsInUse;
    if (count <= 0) return;
    // In the combined index the step starts from that index's own number, because spin may have
    // set currentRegion to the region of its hit.
    int32_t r = g_dbSearch.allTypesPresent ? g_dbSearch.allTypesRegion : g_dbSearch.currentRegion;
    // Wraps both ways: with 5 regions, one step down from 0 gives (-1 + 5) % 5 = 4.
    r = ((r + (up ? 1 : -1)) % count + count) % count;
    g_dbSearch.currentRegion = static_cast<uint8_t>(r);
    g_dbSearch.allTypesPresent = currentRegion().recordType == DBR_ALL_TYPES ? 1 : 0;
    if (g_dbSearch.allTypesPresent) g_dbSearch.allTypesRegion = static_cast<uint8_t>(r);
    g_dbSearch.currentKey = recordAt(currentRegion().index[0].currentSlot);
}

// Column 0 of the identifier row holds the "#" when only user waypoints are shown, so the cursor
// starts at column 1 there.
int32_t firstColumnOf(int32_t row) { return row == 0 ? userOnly() : 0; }

void cursorRight()
{
    DbSearchContext& c = ctx();
    c.lastSpinSlot = 0;
    c.spinBlocked = 0;
    // In list mode a whole row is the unit of movement, and the region line has no columns, so
    // both go straight to the next row.
    if (c.listMode || c.cursorRow < 0) {
        ++c.cursorRow;
        c.cursorColumn = static_cast<uint8_t>(firstColumnOf(c.cursorRow));
    } else if (c.cursorColumn + 1 >= keyLengthOf(c.cursorRow)) {
        ++c.cursorRow;
        c.cursorColumn = static_cast<uint8_t>(firstColumnOf(c.cursorRow));
    } else {
        ++c.cursorColumn;
    }
    // Past the last index row the cursor returns to the region line, which closes the cycle.
    if (c.cursorRow >= currentRegion().indexCount) {
        c.cursorRow = -1;
        c.cursorColumn = 0;
    }
}

void cursorLeft()
{
    DbSearchContext& c = ctx();
    c.lastSpinSlot = 0;
    c.spinBlocked = 0;
    const int32_t lastRow = std::max<int32_t>(0, currentRegion().indexCount - 1);
    if (c.listMode) {
        --c.cursorRow;
        c.cursorColumn = 0;
    } else if (c.cursorRow >= 0 && c.cursorColumn - 1 >= firstColumnOf(c.cursorRow)) {
        --c.cursorColumn;
        return;
    } else {
        --c.cursorRow;
        // Moving back into the row above lands on its last character, the reverse of cursorRight.
        if (c.cursorRow >= 0) c.cursorColumn = static_cast<uint8_t>(keyLengthOf(c.cursorRow) - 1);
    }
    // One step left of the region line gives -2, which wraps to the last index row: row 2 when the
    // region has 3 indexes.
    if (c.cursorRow < -1) {
        c.cursorRow = static_cast<int8_t>(lastRow);
        c.cursorColumn = static_cast<uint8_t>(c.listMode ? 0 : keyLengthOf(lastRow) - 1);
    }
    if (c.cursorRow == -1) c.cursorColumn = 0;
}

}  // namespace

void EnterWptInit() { SubscribeCommonData(CDTS_GPS, CDTS_DEST_WPT_ENTRY, &g_entry.gps); }

int32_t EnterWptBegin(DisplayContext* dc, WaypointRef ref, int32_t use)
{
    g_entry.dc = dc;
    while (!g_dbInitialised && !execStopRequested()) osSleep(kDbWaitMs);
    {
        DbLockGuard lock(DbStateLock());
        g_dbSearch.entryShown = 1;
        g_dbSearch.spinBlocked = 0;
        g_dbSearch.lastSpinSlot = 0;
        // Refreshes the GPS copy before any search, since EnterWptPickNearest measures duplicates
        // from it.
        GetCommonData(CDTS_GPS, CDTS_DEST_WPT_ENTRY);
        if (use) {
            char ident[8];
            copyBoundedText(ident, sizeof ident, ref.ident);
            // The low 8 bits of both coordinates are cleared, so 0x12345678 is searched as
            // 0x12345600.
            EnterWptLoad(ident, static_cast<uint8_t>(ref.type), ref.lat & ~0xFF, ref.lon & ~0xFF);
        } else {
            selectRecordOfRow();
            g_dbSearch.cursorRow = 0;
            g_dbSearch.listMode = 0;
            // A copy, because EnterWptLoad takes a pointer to the identifier and refills lastFound
            // itself.
            const WaypointSummary s = g_dbSearch.lastFound;
            EnterWptLoad(s.ident, static_cast<uint8_t>(s.type), s.lat, s.lon);
        }
    }
    return EnterWptDraw();
}

// Points the indexes at the given identifier and returns 1 when it was found. Without a match it
// returns 0, but key and summary are still set from the slot of index 0. EnterWptBegin calls it
// with the database lock held, so the lock has to admit its holder again.
int32_t EnterWptLoad(const char* ident, uint8_t type, Semicircle lat, Semicircle lon)
{
    DbLockGuard lock(DbStateLock());
    char text[kEnterWptColumns + 1];
    copyBoundedText(text, sizeof text, ident);
    // With no region in use there is nothing to select, so a default user waypoint is created and
    // replaces the identifier, position and type asked for.
    if (g_dbSearch.regionsInUse == 0 && createDefaultUserWaypoint(text, sizeof text, &lat, &lon)) type = DBR_USER;
    g_dbSearch.cursorColumn = 0;
    g_dbSearch.cursorRow = 0;
    g_dbSearch.listMode = 0;
    int32_t result = 0;
    DbKey found = 0;
    if (DbFindIdentNear(text, type, lat, lon, &found) && DbFindIdentAt(text, type, 0, lat, lon)) {
        const DbSearchRegion& region = currentRegion();
        // Index 0 is placed; indexes 1 and 2 follow with their own key texts. A blank text is not
        // searched, and that index keeps its slot.
        for (uint8_t j = 1; j < region.indexCount && j <= 2; ++j) {
            char key[kEnterWptColumns + 1];
            DbSummaryText(j, key, sizeof key, &g_dbSearch.lastFound);
            if (key[0] != ' ' && key[0] != '\0') DbFindIdentAt(key, type, j, lat, lon);
        }
        result = 1;
    }
    g_dbSearch.currentKey = recordAt(currentRegion().index[0].currentSlot);
    g_dbSearch.cursorColumn = static_cast<uint8_t>(userOnly());
    GenUnpk(&g_dbSearch.currentKey, &g_dbSearch.lastFound);
    return result;
}

int32_t EnterWptKey(int32_t keyCode)
{
    // The fast inner knob spins by 6 characters or entries, while the fast outer knob still moves
    // the cursor by one place.
    static constexpr struct {
        int32_t key, action, step;
    } kKeys[] = {
        {KEY_CRSR, ENTER_TOGGLE_LIST, 1},          {KEY_OUTER_LEFT, ENTER_CURSOR_LEFT, 1},
        {KEY_OUTER_LEFT_FAST, ENTER_CURSOR_LEFT, 1}, {KEY_OUTER_RIGHT, ENTER_CURSOR_RIGHT, 1},
        {KEY_OUTER_RIGHT_FAST, ENTER_CURSOR_RIGHT, 1}, {KEY_INNER_LEFT, ENTER_SPIN_DOWN, 1},
        {KEY_INNER_RIGHT, ENTER_SPIN_UP, 1},       {KEY_INNER_LEFT_FAST, ENTER_SPIN_DOWN, 6},
        {KEY_INNER_RIGHT_FAST, ENTER_SPIN_UP, 6},
    };
    for (const auto& k : kKeys)
        if (k.key == keyCode) {
            EnterWptEdit(k.action, k.step);
            return 1;
        }
    G2_REPORT(1, "ENTW", "Unexpected Keypress: %02X", keyCode);
    return 0;
}

void EnterWptEdit(int32_t action, int32_t step)
{
    {
        // The inner block releases the lock before EnterWptDraw, which takes it for itself.
        DbLockGuard lock(DbStateLock());
        if (g_dbSearch.entryShown) EnterWptClear();
        DbSearchContext& c = ctx();
        switch (action) {
        case ENTER_TOGGLE_LIST: c.listMode = !c.listMode; break;
        case ENTER_SPIN_UP:
        case ENTER_SPIN_DOWN: {
            const int32_t up = action == ENTER_SPIN_UP;
            // The cursor decides what a spin changes: the region on the region line, the index
            // entry in list mode, otherwise one character.
            if (c.cursorRow < 0) spinRegion(up);
            else if (c.listMode) DbStepIndex(&rowDescriptor(), &c.lastFound, up, static_cast<uint32_t>(step));
            else spin(up, step);
            // Key and summary have to be renewed before the loop below, which passes them to
            // DbSelectDuplicate for up to three indexes. Cursor movements skip this, as they
            // change no slot.
            selectRecordOfRow();
            const DbSearchRegion& region = currentRegion();
            const WaypointSummary summary = c.lastFound;
            for (uint8_t j = 0; j < region.indexCount && j <= 2; ++j) DbSelectDuplicate(j, c.currentKey, &summary);
            break;
        }
        case ENTER_CURSOR_RIGHT: cursorRight(); break;
        case ENTER_CURSOR_LEFT: cursorLeft(); break;
        default: break;
        }
    }
    if (g_dbSearch.entryShown) EnterWptDraw();
}

// Starts at the given entry and walks forward over the entries with the same text, keeping the one
// closest to the GPS position. It relies on equal texts standing next to each other in the index.
// The result goes to both the caller's slot and the row's descriptor. For matches at distances 40,
// 12 and 30 the second is taken and moreDuplicates becomes 1.
void EnterWptPickNearest(uint32_t* slot)
{
    DbLockGuard lock(DbStateLock());
    if (!g_dbInitialised) return;
    DbIndexDesc& d = rowDescriptor();
    const uint8_t index = static_cast<uint8_t>(rowIndex());
    const DbKey end = d.indexStart + d.indexLength;
    char first[kEnterWptColumns + 1] = {};
    uint16_t firstLength = 0;
    WaypointSummary scratch{};
    DbKey record = recordAt(*slot);
    DbKeyText(&record, index, first, &firstLength, &scratch);
    const size_t compare = std::strlen(first);
    uint32_t nearest = *slot;
    int32_t best = INT32_MAX;
    uint32_t matches = 0;
    // The bound admits only whole 4-byte entries inside the index.
    for (DbKey entry = *slot; entry + 4 <= end; entry += 4) {
        record = recordAt(entry);
        char text[kEnterWptColumns + 1] = {};
        uint16_t length = 0;
        DbKeyText(&record, index, text, &length, &scratch);
        if (DbIdentCompare(first, text, compare) != 0) break;
        ++matches;
        Semicircle lat = 0, lon = 0;
        DbRecordPosition(&record, &lat, &lon);
        int32_t distance = 0;
        int16_t bearing = 0;
        GeoDistBearingInt(g_entry.gps.latitude, g_entry.gps.longitude, lat, lon, distance, bearing);
        // The strict comparison keeps the earlier entry when two distances are equal.
        if (distance < best) {
            best = distance;
            nearest = entry;
        }
    }
    // The starting entry counts as a match itself, so only a count above 1 means duplicates.
    d.moreDuplicates = matches > 1 ? 1 : 0;
    d.currentSlot = nearest;
    *slot = nearest;
}

WaypointRef EnterWptGetWaypoint()
{
    DbLockGuard lock(DbStateLock());
    const WaypointSummary& s = g_dbSearch.lastFound;
    WaypointRef ref{};
    ref.type = static_cast<int16_t>(s.type);
    // Limits the identifier to 6 characters and a terminator; the copy below moves all 7 bytes.
    char ident[7];
    copyBoundedText(ident, sizeof ident, s.ident);
    std::memcpy(ref.ident, ident, sizeof ident);
    ref.key = g_dbSearch.currentKey;
    ref.lat = s.lat;
    ref.lon = s.lon;
    return ref;
}

void EnterWptFormat()
{
    DbLockGuard lock(DbStateLock());
    for (auto& row : g_entry.rows) {
        std::memset(row, ' ', kEnterWptColumns);
        row[kEnterWptColumns] = '\0';
    }
    const WaypointSummary& s = g_dbSearch.lastFound;
    setRowText(0, 0, s.ident, 6);
    char region[kRegionTextMax + 1];
    regionText(region);
    // A name too long for its cells is left out of the row, because EnterWptDraw paints it over
    // them in the narrow font.
    if (regionFitsCells(region)) setRowText(0, kRegionColumn, region, kRegionTextMax);
    setRowText(4, 0, "POSITION", 8);
    // Read as a signed 16-bit value, so 0xFFFF counts as -1. Without a valid type, only the
    // identifier, region and position label are shown.
    if (static_cast<int16_t>(s.type) <= 0) return;
    char latText[kGeoTextSize], lonText[kGeoTextSize];
    GeoPosToText(s.lat, s.lon, latText, lonText);
    if (s.type >= DBR_INTERSECTION && s.type <= DBR_NDB) {
        setRowText(1, 0, s.name, 16);
        setRowText(2, 0, s.city, 16);
        setRowText(3, 0, s.regionCode, 6);
        char rowText[kEnterWptColumns + 1];
        DbSummaryText(rowIndex(), rowText, sizeof rowText, &s);
        if (rowDescriptor().moreDuplicates && g_dbSearch.cursorRow >= 0 && rowText[0] != ' ')
            setRowText(3, kDupColumn, "dup", 3);
        setRowText(5, 0, latText, 16);
        setRowText(6, 0, lonText, 16);
    } else if (s.type == DBR_USER) {
        UserWaypointForm form{};
        // The runway length is taken from the unpacked user record, not from the summary.
        UserUnpk(&g_dbSearch.currentKey, &form, 0);
        setRowText(5, 0, latText, 16);
        setRowText(6, 0, lonText, 16);
        setRowText(1, 11, "Rwlen", 5);
        const long feet = std::strtol(form.runway, nullptr, 10);
        char text[24];
        if (SysModeGetAltitudeUnits() == 1) {
            // 2500 ft gives 762 m. These 6 characters start at column 10 and the 7 of the feet
            // text at column 9, so both end in column 15.
            std::snprintf(text, sizeof text, "%5dm", static_cast<int32_t>(std::lround(feet * kMetresPerFoot)));
            setRowText(2, 10, text, 6);
        } else {
            // The clamp keeps the number within 5 characters, sign included, so that the unit is
            // not cut off by the 7-character limit.
            std::snprintf(text, sizeof text, "%5ldft", std::clamp(feet, -9999L, 99999L));
            setRowText(2, 9, text, 7);
        }
    }
}

void EnterWptDrawRow(int32_t row, int32_t column, int32_t length, const char* text, int32_t flags)
{
    if (!g_entry.dc || row < 0 || row >= kEnterWptRows) return;
    char line[kEnterWptColumns + 1];
    std::memset(line, ' ', kEnterWptColumns);
    line[kEnterWptColumns] = '\0';
    length = std::clamp(length, 0, kEnterWptColumns);
    for (int32_t i = 0; i < length && text[i]; ++i) line[i] = text[i];
    // Rows are 23 pixels apart: row 2 is drawn at y = 73. The label in row 4 sits 6 pixels lower.
    int32_t y = 23 * row + 27;
    TextStyle style{5, 7, flags, 0, 0};
    if (row == 4) {
        style = TextStyle{1, 39, 0, 0, 0};
        y += 6;
    } else if (row >= 5) {
        style = TextStyle{2, 7, kTextRightAlign, 0, 0};
        char trimmed[kEnterWptColumns + 1];
        copyBoundedText(trimmed, sizeof trimmed, line);
        // Trailing blanks would push the right-aligned coordinates away from the edge at x = 124.
        // These rows ignore the column and flags passed in.
        MapTrimRight(trimmed);
        gfxDrawText(g_entry.dc, 124, y, trimmed, style);
        return;
    }
    if (length >= kEnterWptColumns) {
        gfxDrawText(g_entry.dc, 10 * column + 4, y, line, style);
        return;
    }
    // Part of a row, such as the cursor, is drawn cell by cell, so each box stays on the 10-pixel
    // grid: column 3 is at x = 34.
    for (int32_t i = 0; i < length; ++i)
        gfxDrawCharBoxed(g_entry.dc, 10 * (column + i) + 4, y, static_cast<uint8_t>(line[i]), style);
}

int32_t EnterWptDraw()
{
    EnterWptFormat();
    DbLockGuard lock(DbStateLock());
    // All rows go first; the symbol, a long region name and the cursor are painted over them.
    for (int32_t row = 0; row < kEnterWptRows; ++row) EnterWptDrawRow(row, 0, kEnterWptColumns, g_entry.rows[row], 0);
    const uint8_t symbol = symbolOf(g_dbSearch.lastFound, g_dbSearch.currentKey);
    if (g_entry.dc && symbol != 255) {
        MapSymbolBox box;
        // Centred between the identifier and the region text.
        MapDrawSymbol(g_entry.dc, kSymbolX, kSymbolY, kSymbolColour, symbol, kMapSymbolCentreX | kMapSymbolCentreY,
                      kMapSymbolSmall, &box);
    }
    const int32_t row = g_dbSearch.cursorRow;
    char region[kRegionTextMax + 1];
    regionText(region);
    const bool fits = regionFitsCells(region);
    if (g_entry.dc && !fits) drawLongRegionText(region, row < 0);
    if (row < 0) {
        if (fits) {
            // An empty region name still gets one cell, so the cursor stays visible.
            const int32_t shown = std::max(1, static_cast<int32_t>(std::strlen(region)));
            EnterWptDrawRow(0, kRegionColumn, shown, g_entry.rows[0] + kRegionColumn, kTextFilledBox);
        }
    } else if (g_dbSearch.listMode) {
        // In list mode the box covers the row's whole key length, since the entry is stepped as a
        // unit.
        EnterWptDrawRow(row, 0, keyLengthOf(row), g_entry.rows[row], kTextFilledBox);
    } else {
        const int32_t column = std::min<int32_t>(g_dbSearch.cursorColumn, kEnterWptColumns - 1);
        EnterWptDrawRow(row, column, 1, g_entry.rows[row] + column, kTextFilledBox);
    }
    return 1;
}

void EnterWptClear()
{
    if (g_entry.dc) gfxClearContext(g_entry.dc, 3);
}

const char* EnterWptRowText(int32_t row)
{
    // The pointer leads into the shared rows, so its text changes with the next EnterWptFormat. A
    // row out of range gives an empty string.
    return (row >= 0 && row < kEnterWptRows) ? g_entry.rows[row] : "";
}
