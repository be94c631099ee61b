// Map setups, layers, side menus and ranges of the map page (see navmap_page.h). State: the page
// record of navmap_page.h and the hooks the navmap process installs, on the map page's thread.
#include <cmath>
#include <cstdio>

#include "c_declar.h"
#include "ctx_ids.h"
#include "gfxicons.h"
#include "key_codes.h"
#include "menu.h"
#include "display.h"
#include "navmap_page.h"

// Keeps the settings of the map setups and turns knob and menu keys into changes of range, layers
// and data fields. The key handlers read p.lastKey and edit the packed state word that navmapState
// returns for the current map. navmapSendRange turns that word's range index into a range, label
// and colour, which navmapDrawLabels then draws. State is edited in displayState and reaches the
// stored settings through navmapSaveSettings. In the table, row 0 serves nautical and statute
// miles and row 1 kilometres; a zero entry, at index 0 and index 20, means automatic range.
const float kMapRangeTable[kMapRangeRows][kMapRangeCount] = {
    {0, 0.25f, 0.5f, 0.75f, 1, 2, 3, 4, 5, 10, 15, 20, 30, 40, 50, 75, 100, 150, 200, 300, 0},
    {0, 0.5f, 1, 1.5f, 2, 4, 6, 8, 10, 20, 30, 40, 50, 75, 100, 150, 200, 300, 400, 550, 0},
};

namespace {

constexpr uint8_t kMenuColour = 47;
// Menus are numbered from 1 to this count; menuShown 0 means that no menu is up.
constexpr int kMenuCount = 4;

NavmapPage g_page;
// The hooks used here are tested for null before each call, so these functions also run before
// navmapSetHooks.
NavmapHooks g_hooks;

void reportUnexpected(long value)
{
    G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %ld\r\n", value);
}

// Each layer takes two bits of the state word, so layer number 3 sits at shift 6, under mask 0xC0.
uint32_t layerShiftOf(MapLayer layer) { return 2u * static_cast<uint32_t>(layer); }

// Advances one layer's two-bit field through navmapNextLayerState and leaves the other layers'
// bits as they were.
void stepLayer(uint32_t& state, MapLayer layer)
{
    const uint32_t shift = layerShiftOf(layer);
    const uint8_t next = navmapNextLayerState(static_cast<uint8_t>((state >> shift) & 3u));
    state = (state & ~(3u << shift)) | (static_cast<uint32_t>(next) << shift);
}

void setTwoBits(uint32_t& state, int shift, uint32_t value)
{
    // Clears the field before writing it, and masks the value so that a larger one cannot spill
    // into the neighbouring field.
    state = (state & ~(3u << shift)) | ((value & 3u) << shift);
}

void redraw()
{
    if (g_hooks.redraw != nullptr) g_hooks.redraw();
}

}  // namespace

NavmapPage& navmapPage() { return g_page; }

uint32_t& navmapState()
{
    // mapIndex counts from 1. An index outside the setups falls back to map 1, which keeps the
    // returned reference inside displayState.
    const uint8_t index = g_page.mapIndex >= 1 && g_page.mapIndex <= kMapSetups ? g_page.mapIndex : 1;
    return g_page.displayState[index - 1];
}

void navmapSaveSettings()
{
    // displayState is the working copy, so it must be copied into settings before they are stored.
    for (int m = 0; m < kMapSetups; ++m) g_page.settings[m].displayState = g_page.displayState[m];
    MapSaveSettings(g_page.settings);
}

void navmapSetHooks(const NavmapHooks& hooks) { g_hooks = hooks; }

void navmapInitRanges()
{
    NavmapPage& p = g_page;
    p.autoIndex = kMapRangeDefaultIndex;
    MapLoadSettings(p.settings);   // range indexes beyond the table come back as its last entry
    for (int m = 0; m < kMapSetups; ++m) {
        // These two bits may be stored with the rest of the state but are dropped on loading, so
        // no map starts inverted or with its track history on.
        p.settings[m].displayState &= ~(kMapStateInverted | kMapStateTrackHistory);
        p.displayState[m] = p.settings[m].displayState;
    }
    MapLoadSingleEngine(&p.singleEngine);
    p.menuShown = 0;
    p.lastMenu = 1;
    p.mapAssist = 0;
    p.redrawPeriodMs = 200;
    p.trackLatch = 0;
    p.xpdrStrip = 1;
    // Must follow the loop above, because navmapState reads the displayState words filled there.
    p.currentRangeIndex = static_cast<uint8_t>(MapStateRangeIndex(navmapState()));
}

uint8_t navmapAutoRangeIndex(int row, double distance)
{
    const float* entries = kMapRangeTable[row == 1 ? 1 : 0];
    uint8_t index = 19;
    while (index != 0 && 0.75 * entries[index - 1] > distance) --index;
    // Index 0 is the automatic entry itself: the smallest real range is index 1.
    return index == 0 ? 1 : index;
}

void navmapSendRange(uint8_t* sendIndex)
{
    NavmapPage& p = g_page;
    // With map assist on, the range comes from its own index and the setup's stored one is left
    // alone.
    uint8_t index = p.mapAssist ? p.otherMapRangeIndex : static_cast<uint8_t>(MapStateRangeIndex(navmapState()));
    if (index >= kMapRangeCount) index = kMapRangeCount - 1;
    // Keeps the chosen index even when it is an automatic entry, so the knob steps from the
    // setting and not from the range that automatic picked.
    p.currentRangeIndex = index;
    int row = 0;
    double distance = p.navInfo.distance;
    switch (p.sysMode.distance_units) {
    // The navigation distance is in nautical miles and is converted to the displayed unit before
    // it is compared with the table. Statute miles share row 0. An unknown unit is reported and
    // then treated as nautical miles.
    case 0: break;
    case 1: distance *= kMapSmPerNm; break;
    case 2: row = 1; distance *= kMapKmPerNm; break;
    default: reportUnexpected(p.sysMode.distance_units); break;
    }
    const float entry = kMapRangeTable[row][index];
    uint8_t shown = index;
    if (entry != 0.0f) {
        p.range = entry;
        p.labelColour = kMapLabelFixedColour;
        navmapFormatRange(p.rangeLabel, sizeof p.rangeLabel, p.range, 0, p.sysMode.distance_units);
    } else {
        // Without a valid fix the distance is not used, and the last automatic index stays in
        // force.
        if (p.gps.fixValid) p.autoIndex = navmapAutoRangeIndex(row, distance);
        p.range = kMapRangeTable[row][p.autoIndex];
        p.labelColour = kMapLabelAutoColour;
        navmapFormatRange(p.rangeLabel, sizeof p.rangeLabel, p.range, 1, p.sysMode.distance_units);
        shown = p.autoIndex;
    }
    // The caller gets the index of the range really shown: in automatic that is autoIndex, not 0
    // or 20.
    if (sendIndex != nullptr) *sendIndex = shown;
}

// Prints as few decimals as the value needs: 2 gives "2nm", 1.5 gives "1.5nm" and 0.25 gives
// "0.25nm". An automatic range gets a leading A, as in "A20nm".
void navmapFormatRange(char* label, size_t size, double value, int32_t automatic, uint8_t distanceUnits)
{
    if (label == nullptr || size == 0) return;
    const char* prefix = automatic ? "A" : "";
    const char* unit = distanceUnits == 1 ? "sm" : distanceUnits == 2 ? "km" : "nm";
    if (value == std::floor(value)) {
        std::snprintf(label, size, "%s%d%s", prefix, static_cast<int>(value), unit);
    } else if (value * 10.0 == std::floor(value * 10.0)) {
        std::snprintf(label, size, "%s%1.1f%s", prefix, value, unit);
    } else {
        std::snprintf(label, size, "%s%1.2f%s", prefix, value, unit);
    }
}

// Undoes the unit conversion for p.range, which is held in the displayed unit; 10 km gives about
// 5.4 nm. Units other than 1 and 2 pass unchanged.
double navmapRangeToNm(double value, uint8_t distanceUnits)
{
    if (distanceUnits == 1) return value / kMapSmPerNm;
    if (distanceUnits == 2) return value / kMapKmPerNm;
    return value;
}

void navmapDrawLabels(DisplayContext* dc)
{
    NavmapPage& p = g_page;
    if (p.mapIndex < 1 || p.mapIndex > kMapSetups) reportUnexpected(p.mapIndex);
    // The map number and range are drawn in filled boxes while active is 2; starting field
    // selection sets it to 1, which removes them.
    const int32_t inverse = p.active == 2 ? kTextFilledBox : 0;
    TextStyle style{1, 255, inverse, 0, 0};
    char text[16];
    std::snprintf(text, sizeof text, "Map %d", p.mapIndex);
    gfxDrawText(dc, 57, 0, text, style);
    TextStyle rangeStyle{1, p.labelColour, kTextRightAlign | inverse, 0, 0};
    gfxDrawText(dc, 163, 0, p.rangeLabel, rangeStyle);
}

// Cycles 0, 1, 2 and back to 0. The remaining two-bit value, 3, goes to 2 and so rejoins the
// cycle.
uint8_t navmapNextLayerState(uint8_t state)
{
    if (state == 0) return 1;
    if (state == 1) return 2;
    if (state == 2) return 0;
    return 2;
}

// Fills the labels and on/off states of a menu from the current map's state. Entries start blank
// and zero, so a case sets only what it offers. It returns false for an unknown menu number, with
// all the entries left blank.
bool navmapMenuLabels(uint8_t menu, const char* labels[5], uint8_t attributes[5])
{
    const NavmapPage& p = g_page;
    const uint32_t s = navmapState();
    const bool map1 = p.mapIndex == 1;
    for (int i = 0; i < 5; ++i) {
        labels[i] = "";
        attributes[i] = 0;
    }
    const uint8_t navData = MapStateNavData(s) == 1 ? 1 : 0;
    switch (menu) {
    case 1: {
        const char* l[5] = {"Airports", "VORs", "NDBs", "Intersects", "More"};
        const MapLayer layers[4] = {MAP_LAYER_AIRPORTS, MAP_LAYER_VORS, MAP_LAYER_NDBS, MAP_LAYER_INTERSECTIONS};
        // The array l is local, but its string literals have static storage, so the pointers
        // handed back stay valid after the return.
        for (int i = 0; i < 5; ++i) labels[i] = l[i];
        for (int i = 0; i < 4; ++i) attributes[i] = static_cast<uint8_t>(MapStateLayer(s, layers[i]));
        return true;
    }
    case 2: {
        const char* l[5] = {"User Wpts", "Airspace", "Lo Airway", "Hi Airway", "More"};
        const MapLayer layers[4] = {MAP_LAYER_USER, MAP_LAYER_AIRSPACE, MAP_LAYER_LOW_AIRWAYS, MAP_LAYER_HIGH_AIRWAYS};
        for (int i = 0; i < 5; ++i) labels[i] = l[i];
        for (int i = 0; i < 4; ++i) attributes[i] = static_cast<uint8_t>(MapStateLayer(s, layers[i]));
        return true;
    }
    case 3:
        labels[1] = "Declutter";
        labels[4] = "More";
        attributes[1] = (s & kMapStateAutoDeclutter) ? 1 : 0;
        // Map 1 offers no Flight Plan entry; navmapMenuKey ignores that line there too.
        if (!map1) {
            labels[0] = "Flight Plan";
            attributes[0] = (s & kMapStateFlightPlan) ? 1 : 0;
        }
        return true;
    case 4:
        labels[4] = "Main";
        attributes[2] = navData;
        if (map1) {
            if (!p.xpdrStrip) {
                labels[3] = "Sel Data";
                attributes[3] = static_cast<uint8_t>(MapStateSelData(s));
            }
        } else {
            labels[2] = "Nav Data";
            if (navData || !p.xpdrStrip) {
                labels[3] = "Sel Data";
                attributes[3] = static_cast<uint8_t>(MapStateSelData(s));
            }
        }
        return true;
    default:
        return false;
    }
}

void navmapShowMenu()
{
    // Each showing arms the timer again, including the one after a key that changed something or
    // turned the page.
    if (g_hooks.armMenuTimer != nullptr) g_hooks.armMenuTimer();
    const char* labels[5];
    uint8_t attributes[5];
    if (!navmapMenuLabels(g_page.menuShown, labels, attributes)) {
        reportUnexpected(g_page.menuShown);
        return;
    }
    menuSetLabels(kMenuColour, labels[0], labels[1], labels[2], labels[3], labels[4]);
    // Only the upper four lines carry a state; the fifth just leads to another menu.
    for (int i = 0; i < 4; ++i) menuSetAttribute(i, attributes[i]);
    menuShow();
}

void navmapCloseMenu()
{
    NavmapPage& p = g_page;
    // Returning here keeps lastMenu from becoming 0, which ENTER would otherwise try to show as a
    // menu.
    if (p.menuShown == 0) return;
    p.lastMenu = p.menuShown;
    p.menuShown = 0;
    for (int i = 0; i < 4; ++i) menuSetAttribute(i, 0);
    menuHide();
    // Layer and option keys change only displayState, so closing the menu is what stores them.
    navmapSaveSettings();
}

void navmapMenuKey()
{
    NavmapPage& p = g_page;
    const uint8_t key = p.lastKey;
    if (key == KEY_ENTER) {
        if (p.menuShown == 0) {
            // Reopens the menu that was up when it was last closed; navmapInitRanges starts it at
            // 1.
            p.menuShown = p.lastMenu;
            navmapShowMenu();
        } else {
            p.active = 2;
            navmapEndFieldSelect();
            navmapCloseMenu();
        }
        return;
    }
    // The line key codes fall from KEY_LINE1 at the top to KEY_LINE5 at the bottom, hence the
    // reversed bounds and the subtraction below.
    if (p.menuShown == 0 || key < KEY_LINE5 || key > KEY_LINE1) return;
    uint32_t& s = navmapState();
    const bool map1 = p.mapIndex == 1;
    const int line = KEY_LINE1 - key;   // 0 top .. 4 bottom
    if (p.menuShown < 1 || p.menuShown > kMenuCount) {
        reportUnexpected(p.menuShown);
        return;
    }
    // The bottom line pages through menus 1, 2, 3, 4 and back to 1. Leaving menu 4 also ends a
    // field selection in progress, since its Sel Data entry goes out of view.
    if (line == 4) {
        if (p.menuShown == 4) {
            if (MapStateSelData(s) == 1) navmapEndFieldSelect();
            p.menuShown = 1;
        } else {
            ++p.menuShown;
        }
        navmapShowMenu();
        return;
    }
    bool changed = true;
    switch (p.menuShown) {
    case 1: {
        const MapLayer layers[4] = {MAP_LAYER_AIRPORTS, MAP_LAYER_VORS, MAP_LAYER_NDBS, MAP_LAYER_INTERSECTIONS};
        // line is 0 to 3 here because 4 has already returned, so it stays within the four layers.
        // Their order must match the labels in navmapMenuLabels.
        stepLayer(s, layers[line]);
        break;
    }
    case 2: {
        const MapLayer layers[4] = {MAP_LAYER_USER, MAP_LAYER_AIRSPACE, MAP_LAYER_LOW_AIRWAYS, MAP_LAYER_HIGH_AIRWAYS};
        stepLayer(s, layers[line]);
        break;
    }
    case 3:
        if (line == 0 && !map1) s ^= kMapStateFlightPlan;
        else if (line == 1) s ^= kMapStateAutoDeclutter;
        else changed = false;
        break;
    case 4:
        if (line == 2 && !map1) {
            if (MapStateNavData(s) == 1) {
                // Field selection is ended before the data fields it works on are hidden.
                p.active = 2;
                navmapEndFieldSelect();
                setTwoBits(s, kMapStateNavDataShift, 0);
                navmapHideDataFields(p.xpdrStrip ? 3 : 0);
                if (!p.xpdrStrip) navmapHideDataFields(1);
            } else {
                setTwoBits(s, kMapStateNavDataShift, 1);
                navmapShowDataFields(3);
            }
            navmapDrawDataFields();
        } else if (line == 3 && (MapStateNavData(s) == 1 || !p.xpdrStrip)) {
            const uint32_t sel = MapStateSelData(s);
            if (sel == 1) {
                navmapEndFieldSelect();
                p.active = 2;
            } else if (sel == 0) {
                setTwoBits(s, kMapStateSelDataShift, 1);
                // The cursor must start nonzero, because navmapRangeKey passes knob keys to field
                // selection only then. It starts at 1 on the other maps with Nav Data on, and at 6
                // in the remaining cases.
                p.slotCursor = map1 ? 6 : (MapStateNavData(s) == 1 ? 1 : 6);
                p.active = 1;
                navmapDrawDataFields();
            } else {
                reportUnexpected(static_cast<long>(sel));
                changed = false;
            }
        } else {
            changed = false;
        }
        break;
    }
    if (!changed) return;
    // Showing the menu again rereads the state, so the pressed line displays its new setting.
    navmapShowMenu();
    redraw();
}

void navmapRangeKey()
{
    NavmapPage& p = g_page;
    const uint8_t key = p.lastKey;
    // Field selection has first claim on the knobs, then the simKnob hook; a key that either takes
    // changes neither map nor range.
    if (MapStateSelData(navmapState()) == 1 && p.slotCursor != 0) {
        navmapFieldSelectKey();
        return;
    }
    if (g_hooks.simKnob != nullptr && g_hooks.simKnob(key)) return;
    int step = 0;
    switch (key) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        if (p.mapIndex != 1) {
            // Closed before mapIndex changes, since the labels on show belong to the old map and
            // some entries differ on map 1.
            navmapCloseMenu();
            const uint8_t old = p.mapIndex;
            p.mapIndex = static_cast<uint8_t>(old - 1);
            navmapSwitchMap(old, p.mapIndex);
        }
        return;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        if (p.mapIndex != kMapSetups) {
            navmapCloseMenu();
            const uint8_t old = p.mapIndex;
            p.mapIndex = static_cast<uint8_t>(old + 1);
            navmapSwitchMap(old, p.mapIndex);
        }
        return;
    case KEY_INNER_LEFT: step = -1; break;
    case KEY_INNER_LEFT_FAST: step = -5; break;
    case KEY_INNER_RIGHT: step = 1; break;
    case KEY_INNER_RIGHT_FAST: step = 5; break;
    default: reportUnexpected(key); return;
    }
    // Computed as a signed int so that a fast step down from a low index goes negative and is
    // clamped instead of wrapping. The knob stops at both ends of the table: 18 plus 5 gives 23,
    // which is cut to kMapRangeAutoHigh.
    int index = static_cast<int>(p.currentRangeIndex) + step;
    if (index < kMapRangeAutoLow) index = kMapRangeAutoLow;
    if (index > kMapRangeAutoHigh) index = kMapRangeAutoHigh;
    if (p.mapAssist == 0) {
        uint32_t& s = navmapState();
        s = MapStateWithRangeIndex(s, static_cast<uint32_t>(index));
        // Only the index changes here; p.range and its label follow when navmapSendRange next
        // runs.
        p.currentRangeIndex = static_cast<uint8_t>(index);
        navmapSaveSettings();
    } else {
        // The assist map has no automatic range.
        if (index == kMapRangeAutoLow) index = 1;
        // Index 19 is the longest fixed range and index 1 the shortest, so the assist map stops
        // one entry short of either end. Its index is not written to the stored settings.
        if (index == kMapRangeAutoHigh) index = 19;
        p.otherMapRangeIndex = static_cast<uint8_t>(index);
        p.currentRangeIndex = static_cast<uint8_t>(index);
    }
}

// Redraws the page for a new map. mapIndex must already hold the new number, because
// navmapSendRange and navmapDrawLabels read it from the page record and not from newMap.
void navmapSwitchMap(uint8_t oldMap, uint8_t newMap)
{
    NavmapPage& p = g_page;
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    gfxClearContext(dc, 232);
    navmapDrawHeadingArc(dc);
    navmapDrawTrackLabel(dc, p.originX + 110, p.originY + 13, p.gps.fixValid);
    // Must come before navmapDrawLabels, which draws the label text and colour set here.
    navmapSendRange(nullptr);
    navmapDrawLabels(dc);
    if (!p.blinkOn) navmapUpdateTimerField();
    gfxDrawShipIcon(dc, p.centreX, p.centreY);
    gfxSwapBuffers(dc);
    // A map of the other palette (its Invert bit) swaps the inverted colours 234-255.
    const auto inverted = [&p](uint8_t map) {
        return map >= 1 && map <= kMapSetups && (p.displayState[map - 1] & kMapStateInverted) != 0;
    };
    // The call swaps the colours rather than setting them, so it is made only when the two maps
    // differ; between two inverted maps it would undo the inversion.
    if (inverted(oldMap) != inverted(newMap)) displayBlinkPalette();
    navmapDataFieldsOnSwitch(oldMap, newMap);
    redraw();
}
