// The nrst process on the process-loop template (see p_nrst.h). State: the page record below and
// the two timer handles, touched by the process's own loop only; the lists are the nearest lists'
// module state (halda/ui/nrst), also this thread's. Signals sent here are allocated here and taken
// over by the send (g2_sig.h): the receiver frees them, a failed send frees them.
#include "p_nrst.h"

#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "c_declar.h"
#include "ctx_ids.h"
#include "enterwpt.h"
#include "fp_disp.h"
#include "fplistdraw.h"
#include "g2_ops.h"
#include "gfx.h"
#include "info.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "nrst.h"
#include "p_key.h"
#include "p_navmap.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr uint32_t kRefreshMs = 1000;
constexpr uint32_t kPollMs = 1000;
// This is the fill behind the list, the title and the limits box; the limits context around the
// box is cleared to 0 instead.
constexpr uint8_t kBackground = 3;
constexpr uint8_t kMenuColour = 39;
constexpr int32_t kKindDiscontinuity = 14;   // LEG_DSC rows of a plan
// 255 stands for "no row": it is handed to GetFpLegList, and listPlan turns the same value coming
// back into row 0.
constexpr uint8_t kNone = 255;
constexpr char kLabelActive[2] = {static_cast<char>(0x88), '\0'};
constexpr char kLabelStandby[2] = {static_cast<char>(0x89), '\0'};

// The side-menu bars: label and the category it lists (0: a bar switch or blank).
struct MenuItem {
    const char* label;
    uint8_t category;
};
// The column is the line key counted from the top and the row is menuBar - 1. The highlight number
// depends on the first four columns being list or limits entries and the fifth the bar switch, so
// a reordered table changes what lineKey and drawSideMenu do.
constexpr MenuItem kBars[3][5] = {
    {{"Airport", NRST_AIRPORT}, {"VOR", NRST_VOR}, {"NDB", NRST_NDB}, {"INT", NRST_INT}, {"More", 0}},
    {{"User", NRST_USER}, {"Airspc", NRST_AIRSPACE}, {"FSS", NRST_FSS}, {"ARTCC", NRST_ARTCC}, {"More", 0}},
    {{"Limits", 0}, {"", 0}, {"", 0}, {"", 0}, {"Main", 0}},
};
// Indexed by runwayType, which the inner knob keeps within 0 to 2; a fourth type would need that
// limit, the check in enterLimits and the one in drawLimitsBox raised together.
constexpr const char* kRunwayTypes[3] = {"Hard", "Hard/Soft", "Hard/Soft/Water"};

// The whole state of the page. It outlives a visit to the information page, which is how giveBack
// can restore the sub-page, and it is rebuilt from these defaults by start and resetVariables.
struct Page {
    uint8_t subPage = NRST_SUB_LIST;
    uint8_t opened = 0;
    uint8_t category = NRST_AIRPORT;
    uint8_t menuBar = 1;
    // Menu entry counted across the bars, four to a bar: 0 to 3 on bar 1, 4 to 7 on bar 2, 8 for
    // "Limits".
    uint8_t highlight = 0;
    // The highlighted list entry is topRow + cursorRow: topRow is the first entry in the window,
    // cursorRow the line within it.
    uint8_t count = 0, topRow = 0, cursorRow = 0;
    uint8_t runwayType = 0, nightLighting = 0, runwayField = 1;
    uint8_t referenceWaypoint = 0;   // 0 present position, 1 waypoint
    uint8_t positionStatus = 0;
    // Working copy of the length while the limits box is open; like runwayType and nightLighting
    // it reaches the stored limits only through ENTER.
    int32_t editLength = 0;
    RunwayLimitsPacked limits{};
    // The entry index NrstDrawRow returned at the last drawing; the waypoint for -D->, INFO and
    // the identifier search is looked up with it.
    uint8_t selectedRow = 0;
    char freqText[kNrstFreqBufferSize] = {};
    // 1 while the tune keys are labelled for freqText; tuneKey ignores a press when it is 0.
    int32_t freqFlag = 0;
    int32_t dbReady = 0;
    WaypointRef waypoint{};          // the reference waypoint, and the waypoint last sent
    char referenceText[42] = {};
    DisplayLeg fpRows[kFpLegRows]{};
    uint8_t fpCount = 0, fpSelection = 0, fpCursor = 0;
    DisplayContext* nrstCtx = nullptr;
    DisplayContext* editCtx = nullptr;
};
Page g_page;

// The definition and the process record pair this list with g_timers, which takes its length from
// it, so a new timer needs only an entry here and a case in dispatch.
const int32_t kNrstTimers[] = {TMR_NRST_UPDATE, TMR_NRST_STATUS};
TimerHandle g_timers[std::size(kNrstTimers)];

// The styles are returned by value, so a caller can add flags to its own copy, as drawList does to
// centre a message, without changing the next drawing.
TextStyle messageStyle() { return TextStyle{2, 31, 0, 0, 0}; }
TextStyle titleStyle() { return TextStyle{8, 47, kTextCentreOnX, 0, 0}; }
TextStyle captionStyle() { return TextStyle{1, 47, 0, 0, 0}; }
// The runway-limits values: the condensed font 2, in which "Hard/Soft/Water" fits the box.
TextStyle valueStyle() { return TextStyle{2, 7, 0, 0, 0}; }

// Rows of these categories are not waypoints: leave sends no waypoint to the direct-to page for
// them and an empty one to the information page.
bool threeLineCategory(uint8_t c) { return c == NRST_AIRSPACE || c == NRST_ARTCC || c == NRST_FSS; }

// ---- signals ---------------------------------------------------------------------------------------

void softkey(const G2Process& s, uint8_t position, uint8_t code, uint8_t state, const char* label)
{
    sendSoftkey(s.pid, position, code, state, label);
}

// Blanks the keys from position `from` to 4. Callers start at 2 or 3, so SRCH at position 1 stays
// as searchKey last set it.
void blankSoftkeys(const G2Process& s, uint8_t from)
{
    // Indexed by key position; a blank key still carries its own code.
    static constexpr uint8_t kCodes[5] = {0, KEY_NRST_SRCH, KEY_NRST_ALTN, KEY_NRST_SBY, KEY_FLIP};
    for (uint8_t p = from; p <= 4; ++p) softkey(s, p, kCodes[p], SOFTKEY_BLANK, "");
}

void searchKey(const G2Process& s, bool highlighted)
{
    softkey(s, 1, KEY_NRST_SRCH, highlighted ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "SRCH");
}

void tuneFrequency(const G2Process& s, int32_t task, const char* text, int32_t active)
{
    // The payload is a 42-byte text field followed by a 4-byte little-endian flag, so the flag
    // sits at payload offset 42 and is written bytewise because that offset is not a multiple of
    // four from the payload's start.
    constexpr size_t kText = 42;
    uint8_t* r = g2s_alloc(kSignalPayload + kText + 4);
    if (r == nullptr) return;
    char* t = reinterpret_cast<char*>(r + kSignalPayload);
    // Clearing the field first keeps leftover buffer bytes behind a short text out of the signal.
    std::memset(t, 0, kText);
    copyBoundedText(t, kText, text);
    writeLeS32(r + kSignalPayload + kText, active);
    g2s_output(SIG_TUNE_FREQUENCY, s.pid, makePid(task, 0), r);
}

// ---- drawing ---------------------------------------------------------------------------------------

void present(DisplayContext* dc) { gfxSwapBuffers(dc); }

void drawSideMenu()
{
    Page& p = g_page;
    // Nothing is drawn before the first NRST key, since open is what sets this flag.
    if (!p.opened) return;
    if (p.subPage == NRST_SUB_FP_PICK || p.subPage == NRST_SUB_IDENT) {
        menuSetLabels(kMenuColour, "FP", "DB", "", "", "");
        menuSetAttribute(p.subPage == NRST_SUB_FP_PICK ? 0 : 1, MENU_INVERSE);
    } else {
        const uint8_t bar = p.menuBar >= 1 && p.menuBar <= 3 ? p.menuBar : 1;
        const MenuItem* items = kBars[bar - 1];
        menuSetLabels(kMenuColour, items[0].label, items[1].label, items[2].label, items[3].label, items[4].label);
        // Inverts the chosen entry only while its own bar is showing. FSS has highlight 6: that
        // belongs to bar 2 and 6 % 4 = 2 is its column, so on bar 1 nothing is inverted.
        const uint8_t highlightBar = p.highlight < 4 ? 1 : p.highlight < 8 ? 2 : 3;
        if (highlightBar == bar) menuSetAttribute(p.highlight % 4, MENU_INVERSE);
    }
    menuShow();
}

// The tune keys and the map's data-field windows for the selected row's frequency.
void tuneKeys(const G2Process& s)
{
    Page& p = g_page;
    const bool tunable = p.category == NRST_AIRPORT || p.category == NRST_VOR || p.category == NRST_USER ||
                         p.category == NRST_ARTCC || p.category == NRST_FSS;
    // Needs the text NrstDrawRow has just written, so it must run after the row is drawn. NDB, INT
    // and airspace rows get blank keys whatever the text holds.
    if (tunable && p.freqText[0] != '\0') {
        p.freqFlag = 1;
        softkey(s, 3, KEY_NRST_SBY, SOFTKEY_NORMAL, kLabelStandby);
        softkey(s, 4, KEY_FLIP, SOFTKEY_NORMAL, kLabelActive);
    } else {
        p.freqFlag = 0;
        blankSoftkeys(s, 3);
    }
    // With no frequency to tune the null pointer brings up window 3 instead of leaving a radio
    // box's window hidden.
    navmapFieldsForTuning(s.pid, p.freqFlag ? p.freqText : nullptr);
}

void drawList(const G2Process& s)
{
    Page& p = g_page;
    DisplayContext* dc = p.nrstCtx;
    gfxClearContext(dc, kBackground);
    if (p.count == 0) {
        // An empty list must also drop the last frequency and row; otherwise a tune key pressed
        // now would still send the frequency of an entry no longer shown.
        p.freqFlag = 0;
        p.selectedRow = 0;
        p.freqText[0] = '\0';
        blankSoftkeys(s, 2);
        navmapSendDataFields(s.pid, 0, 3);
        TextStyle message = messageStyle();
        // The 600 NM message is given only when a search could have run: the database is ready and
        // there is a reference, either a waypoint or a present position.
        const bool searched = p.dbReady && (p.referenceWaypoint || p.positionStatus);
        if (searched) {
            message.flags |= kTextCentreOnX;
            gfxDrawText(dc, 80, 80, "No data available", message);
            const TextStyle value = valueStyle();
            gfxDrawText(dc, 80, 80 + gfxFontHeight(value), "within 600 NM", message);
        } else {
            gfxDrawText(dc, 10, 97, "No data available", message);
        }
    } else {
        char title[42];
        if (p.referenceWaypoint) {
            copyBoundedText(title, sizeof title, "Near to ");
            // Trailing blanks of the reference text are cut, but never into the prefix: "Near to "
            // is 8 characters, which leaves 34 of the 42 bytes for the text, and the loop stops
            // when n reaches 8.
            const size_t used = strnlen(title, sizeof title);
            copyBoundedText(title + used, sizeof title - used, p.referenceText);
            for (size_t n = strnlen(title, sizeof title); n > used && title[n - 1] == ' '; --n) title[n - 1] = '\0';
        } else {
            copyBoundedText(title, sizeof title, "Near to PPos");
        }
        TextStyle t = titleStyle();
        gfxDrawText(dc, 85, 2, title, t);
        // Cleared before drawing so that a row without a frequency cannot inherit the text of the
        // row selected before it.
        p.freqText[0] = '\0';
        p.selectedRow = NrstDrawRow(p.category, p.topRow, p.cursorRow, p.freqText);
        tuneKeys(s);
    }
    present(dc);
}

void drawLimitsBox()
{
    Page& p = g_page;
    DisplayContext* dc = p.editCtx;
    // Draws from the working copies, not from p.limits, so each knob step is visible before it is
    // saved. The filled rectangle comes first because the frame and the texts lie on top of it.
    gfxClearContext(dc, 0);
    gfxDrawRect(dc, 5, 60, 148, 105, PenStyle{kPenFilled, 1, kBackground, 0});
    gfxDrawRect(dc, 5, 60, 148, 105, PenStyle{0, 2, 11, 0});
    TextStyle caption = captionStyle();
    const int32_t captionStep = gfxFontHeight(caption);
    const int32_t valueStep = gfxFontHeight(valueStyle());
    char length[24];
    NrstFormatRwyLength(p.editLength, length, sizeof length);
    const char* values[3] = {kRunwayTypes[p.runwayType <= 2 ? p.runwayType : 0], length,
                             p.nightLighting ? "Required" : "Not required"};
    const char* captions[3] = {"RUNWAY TYPE", "RUNWAY LENGTH", "NIGHT LIGHTING"};
    int32_t y = 65;
    for (int i = 0; i < 3; ++i) {
        gfxDrawText(dc, 10, y, captions[i], caption);
        y += captionStep;
        TextStyle value = valueStyle();
        // Fields are numbered from 1, the loop from 0: runwayField 2 boxes values[1], the length.
        if (p.runwayField == i + 1) value.flags |= kTextFilledBox;
        gfxDrawText(dc, 10, y, values[i], value);
        y += valueStep;
    }
    present(dc);
}

// The flight-plan pick's title over a cleared context. The identifier search shows none: its entry
// box puts the record's symbol where the title would stand.
void drawSearchTitle()
{
    Page& p = g_page;
    // The buffers are not swapped here; the caller adds its list or entry box and then calls
    // present, so a bare title is not shown in between.
    gfxClearContext(p.nrstCtx, kBackground);
    if (p.subPage == NRST_SUB_IDENT) return;
    TextStyle t = titleStyle();
    gfxDrawText(p.nrstCtx, 85, 4, "Search Near", t);
}

const int32_t* processRecord()
{
    // The record is static because its address is returned; state and pid are read again at each
    // call, so the caller gets current values.
    static int32_t record[2];
    record[0] = nrstProc.state;
    record[1] = static_cast<int32_t>(nrstProc.pid);
    return record;
}

void drawPlanPick()
{
    Page& p = g_page;
    drawSearchTitle();
    FpListDraw(nullptr, processRecord(), p.fpRows, p.fpCount, p.fpSelection, 1, p.nrstCtx, 0);
    present(p.nrstCtx);
}

void listPlan()
{
    Page& p = g_page;
    uint8_t revision = kNone;
    const uint8_t row = GetFpLegList(0, p.fpRows, &p.fpCount, &revision, kNone, 1, 1, 1, 0);
    // Keeps the count within fpRows, since the knob, the drawing and pickedPlanRow index the array
    // by it.
    if (p.fpCount > kFpLegRows) p.fpCount = kFpLegRows;
    // Falls back to the first row when no row was found or the row lies beyond the clamped count,
    // so fpCursor is a usable index whenever the plan has rows.
    p.fpCursor = row == kNone || row >= p.fpCount ? 0 : row;
}

// ---- list loading ----------------------------------------------------------------------------------

// Distances and bearings again; with the present-position reference only while the position holds
// (without it the list empties).
void recompute()
{
    Page& p = g_page;
    if (!p.referenceWaypoint) {
        if (NrstGetPosition()) {
            // The reference is set again at each pass because the present position moves;
            // NrstComputeList below must see the new one.
            p.positionStatus = 1;
            NrstSetReference(WaypointRef{}, 0);
        } else {
            p.positionStatus = 0;
            // Returning here skips the computation, so no distances are worked out from a lost
            // position. The count rises above zero again only through NrstUpdateList, in enterList
            // and reload.
            p.count = 0;
            return;
        }
    }
    NrstComputeList(p.category);
}

void enterList(G2Process& s)
{
    Page& p = g_page;
    // Must come before subPage is overwritten, as that is the only record that the limits box is
    // showing.
    if (p.subPage == NRST_SUB_LIMITS) gfxHideContext(p.editCtx);
    p.subPage = NRST_SUB_LIST;
    p.menuBar = 1;
    p.highlight = 0;
    p.category = NRST_AIRPORT;
    searchKey(s, p.referenceWaypoint);
    // The list starts empty, and it stays so if the database is not ready or the present position
    // is missing.
    p.count = p.topRow = p.cursorRow = 0;
    p.dbReady = NrstIsDbReady();
    // A waypoint reference was already set by newReference and must not be replaced; otherwise the
    // present position becomes the reference before the list is loaded.
    if (p.referenceWaypoint) {
        if (p.dbReady) p.count = NrstUpdateList(NRST_AIRPORT);
    } else if (NrstGetPosition()) {
        p.positionStatus = 1;
        NrstSetReference(WaypointRef{}, 0);
        if (p.dbReady) p.count = NrstUpdateList(NRST_AIRPORT);
    } else {
        p.positionStatus = 0;
    }
    recompute();
    drawList(s);
    drawSideMenu();
    // With a waypoint reference this timer fires once and lapses, because refresh returns without
    // arming it again.
    g2pArmTimer(s, TMR_NRST_UPDATE, kRefreshMs);
}

void newReference(G2Process& s, const WaypointRef& ref)
{
    Page& p = g_page;
    NrstSetReference(ref, 1);
    NrstFormatText(ref, p.referenceText, sizeof p.referenceText);
    p.waypoint = ref;
    // Set before enterList, which would otherwise take the present position as the reference and
    // overwrite the one just given.
    p.referenceWaypoint = 1;
    p.category = NRST_AIRPORT;
    p.topRow = p.cursorRow = p.count = 0;
    enterList(s);
}

// ---- sub-pages -------------------------------------------------------------------------------------

void enterLimits(G2Process& s)
{
    Page& p = g_page;
    // A second "Limits" press leaves the box alone; loading the stored limits again would throw
    // away values being edited.
    if (p.subPage == NRST_SUB_LIMITS) return;
    gfxShowContext(p.editCtx);
    p.limits = NrstGetRwyLimits();
    // A stored surface outside 0 to 2 is shown as type 0, since runwayType indexes kRunwayTypes.
    p.runwayType = p.limits.surface <= 2 ? p.limits.surface : 0;
    p.editLength = p.limits.minLength;
    p.nightLighting = p.limits.lighting ? 1 : 0;
    p.subPage = NRST_SUB_LIMITS;
    p.runwayField = 1;
    blankSoftkeys(s, 2);
    navmapSendDataFields(s.pid, 0, 3);
    drawLimitsBox();
    drawSideMenu();
}

void enterPlanPick(G2Process& s)
{
    Page& p = g_page;
    // SRCH pressed while the plan is already shown keeps the selection and only arms the timer
    // again.
    if (p.subPage != NRST_SUB_FP_PICK) {
        if (p.subPage == NRST_SUB_LIMITS) gfxHideContext(p.editCtx);
        p.subPage = NRST_SUB_FP_PICK;
        searchKey(s, true);
        blankSoftkeys(s, 2);
        navmapSendDataFields(s.pid, 0, 3);
        listPlan();
        // The selection starts on the row listPlan found and is the pilot's from then on; later
        // refreshes move fpCursor but only clamp fpSelection.
        p.fpSelection = p.fpCursor;
        drawPlanPick();
        drawSideMenu();
    }
    g2pArmTimer(s, TMR_NRST_UPDATE, kRefreshMs);
}

void enterIdentSearch()
{
    Page& p = g_page;
    if (p.subPage == NRST_SUB_IDENT) return;
    p.subPage = NRST_SUB_IDENT;
    drawSearchTitle();
    // The entry box starts from the nearest entry last selected, if it has a key; otherwise it is
    // begun with flag 0.
    const WaypointRef ref = NrstGetEntryWaypoint(p.category, p.selectedRow);
    EnterWptBegin(p.nrstCtx, ref, ref.key != 0 ? 1 : 0);
    drawSideMenu();
}

// The plan row ENTER and -D-> take: an airway or discontinuity row gives the next row's fix (the
// previous row's on the last row; never a row above the first).
uint8_t pickedPlanRow()
{
    Page& p = g_page;
    uint8_t row = p.fpSelection < p.fpCount ? p.fpSelection : 0;
    if (p.fpCount == 0) return 0;
    const int32_t kind = p.fpRows[row].kind;
    // Steps by one row only. With five rows, an airway on row 2 gives row 3 and one on row 4 gives
    // row 3. The new row may still lack a fix, so both callers test its key for 0.
    if (kind == DLK_ARWY || kind == kKindDiscontinuity) {
        if (row + 1 < p.fpCount) ++row;
        else if (row > 0) --row;
    }
    return row;
}

// The waypoint of the sub-page shown for -D-> and INFO; false when there is none.
bool selectedWaypoint(WaypointRef* ref)
{
    Page& p = g_page;
    switch (p.subPage) {
    case NRST_SUB_LIST:
        if (!p.referenceWaypoint && !NrstGetPosition()) return false;
        *ref = NrstGetEntryWaypoint(p.category, p.selectedRow);
        // The reference is filled in even for an empty list, so callers may use it only when the
        // result is true.
        return p.count > 0;
    case NRST_SUB_FP_PICK: {
        if (p.fpCount == 0) return false;
        const DisplayLeg& row = p.fpRows[pickedPlanRow()];
        if (row.key == 0) return false;
        *ref = GetWaypoint(row.key);
        return true;
    }
    case NRST_SUB_IDENT: *ref = EnterWptGetWaypoint(); return true;
    default: return false;
    }
}

void hideAll()
{
    menuHide();
    gfxHideContext(g_page.nrstCtx);
    gfxHideContext(g_page.editCtx);
}

// ---- keys ------------------------------------------------------------------------------------------

void reload(G2Process& s, bool permitted)
{
    Page& p = g_page;
    if (p.subPage == NRST_SUB_LIMITS) {
        p.subPage = NRST_SUB_LIST;
        gfxHideContext(p.editCtx);
    }
    // User waypoints may load while the database is not ready, provided the present position was
    // good at the last check.
    if (permitted || (p.category == NRST_USER && p.positionStatus == 1)) {
        p.count = NrstUpdateList(p.category);
        // The cursor returns to the top because the old position may lie beyond the end of the new
        // list; recompute can still empty the list if the position has just gone.
        p.topRow = p.cursorRow = 0;
        recompute();
    } else {
        p.count = 0;
    }
    drawList(s);
}

void lineKey(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    if (!p.opened) return;
    // Line key codes fall from the top key down, so LINE1 gives 0 and LINE5 gives 4. readyKey
    // admits only that range, which keeps the index inside a bar's five entries.
    const int item = KEY_LINE1 - key;   // 0 at the top
    if (p.subPage == NRST_SUB_FP_PICK) {
        if (key == KEY_LINE2) {
            enterIdentSearch();
            // enterIdentSearch leaves its drawing in the back buffer, so the swap is done here.
            present(p.nrstCtx);
        }
        return;
    }
    if (p.subPage == NRST_SUB_IDENT) {
        if (key == KEY_LINE1) enterPlanPick(s);
        return;
    }
    searchKey(s, p.referenceWaypoint);
    p.dbReady = NrstIsDbReady();
    const bool permitted = p.referenceWaypoint || (NrstGetPosition() && p.dbReady);
    const uint8_t bar = p.menuBar >= 1 && p.menuBar <= 3 ? p.menuBar : 1;
    const MenuItem& m = kBars[bar - 1][item];
    if (m.category != 0) {
        p.category = m.category;
        // ARTCC, item 3 on bar 2, gives (2 - 1) * 4 + 3 = 7, the number drawSideMenu splits up
        // again.
        p.highlight = static_cast<uint8_t>((bar - 1) * 4 + item);
        drawSideMenu();
        reload(s, permitted);
        return;
    }
    // The fifth key only turns the bars, 1 to 2 to 3 and back to 1. The list and category stay,
    // and so does an open limits box until a category is chosen.
    if (item == 4) {
        p.menuBar = bar == 3 ? 1 : bar + 1;
    } else if (bar == 3 && item == 0 && p.subPage != NRST_SUB_LIMITS) {
        // 8 is (3 - 1) * 4 + 0, the first entry of bar 3.
        p.highlight = 8;
        enterLimits(s);
    }
    drawSideMenu();
}

void outerKnob(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    const bool up = key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST;
    switch (p.subPage) {
    case NRST_SUB_LIST: {
        // The cursor moves within the window first, and at its edge the window scrolls. With 5
        // entries and 3 rows, cursorRow runs 0, 1, 2, then topRow goes to 1 and 2; there 2 + 2 + 1
        // is no longer below 5 and the knob stops.
        if (up) {
            if (p.cursorRow > 0) --p.cursorRow;
            else if (p.topRow > 0) --p.topRow;
        } else if (p.topRow + p.cursorRow + 1 < p.count) {
            const uint8_t last = static_cast<uint8_t>(NrstRowsPerWindow(p.category) - 1);
            if (p.cursorRow < last) ++p.cursorRow;
            else ++p.topRow;
        }
        // A full redraw is needed on each step, since it also renews selectedRow, the frequency
        // and the tune keys for the new row.
        drawList(s);
        return;
    }
    case NRST_SUB_LIMITS:
        if (up && p.runwayField > 1) --p.runwayField;
        else if (!up && p.runwayField < 3) ++p.runwayField;
        drawLimitsBox();
        drawSideMenu();
        return;
    case NRST_SUB_FP_PICK:
        if (up && p.fpSelection > 1) --p.fpSelection;
        else if (!up && p.fpSelection + 1 < p.fpCount) ++p.fpSelection;
        drawPlanPick();
        return;
    default:
        EnterWptKey(key);
        present(p.nrstCtx);
        return;
    }
}

void innerKnob(uint8_t key)
{
    Page& p = g_page;
    const bool down = key == KEY_INNER_LEFT || key == KEY_INNER_LEFT_FAST;
    if (p.subPage == NRST_SUB_IDENT) {
        EnterWptKey(key);
        present(p.nrstCtx);
        return;
    }
    if (p.subPage != NRST_SUB_LIMITS) return;
    switch (p.runwayField) {
    case 1:
        if (down && p.runwayType > 0) --p.runwayType;
        else if (!down && p.runwayType < 2) ++p.runwayType;
        break;
    case 2:
        // The limits are tested before stepping, so a length that is not a multiple of the step
        // still ends exactly at 0 or kRwyLengthMax and never passes either.
        if (down) p.editLength = p.editLength <= kRwyLengthStep ? 0 : p.editLength - kRwyLengthStep;
        else p.editLength = p.editLength >= kRwyLengthMax - kRwyLengthStep ? kRwyLengthMax : p.editLength + kRwyLengthStep;
        break;
    // The direction sets the value rather than toggling it, so turning further the same way
    // changes nothing.
    default: p.nightLighting = down ? 0 : 1; break;
    }
    drawLimitsBox();
}

void enterKey(G2Process& s)
{
    Page& p = g_page;
    switch (p.subPage) {
    case NRST_SUB_LIMITS:
        // ENTER is the only way the edited values are kept; choosing a category or leaving the
        // page closes the box without saving. The list is then reloaded as airports under the new
        // limits.
        p.limits = {p.runwayType, static_cast<uint8_t>(p.nightLighting ? 1 : 0), p.editLength};
        NrstSaveRwyLimits(p.limits);
        gfxHideContext(p.editCtx);
        enterList(s);
        return;
    case NRST_SUB_FP_PICK: {
        p.positionStatus = NrstGetPosition() ? 1 : 0;
        if (p.fpCount == 0) return;
        // Moves the selection to the row whose fix is really taken, so an airway row is not left
        // selected.
        p.fpSelection = pickedPlanRow();
        const DisplayLeg& row = p.fpRows[p.fpSelection];
        if (row.key == 0) return;   // a row without a fix gives no reference
        newReference(s, GetWaypoint(row.key));
        return;
    }
    case NRST_SUB_IDENT: newReference(s, EnterWptGetWaypoint()); return;
    default: return;
    }
}

void tuneKey(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    if (p.subPage != NRST_SUB_LIST || !p.freqFlag) return;
    int32_t task = 0;
    switch (p.category) {
    case NRST_AIRPORT:
    case NRST_USER:
    case NRST_ARTCC: task = TASK_COM; break;
    case NRST_VOR: task = TASK_VOR; break;
    // A flight service station can offer either kind of frequency, told apart by length: a text
    // such as "122.200" has 7 characters and goes to COM, "117.10" has 6 and goes to VOR.
    case NRST_FSS: task = strnlen(p.freqText, sizeof p.freqText) >= 7 ? TASK_COM : TASK_VOR; break;
    default: return;
    }
    tuneFrequency(s, task, p.freqText, key == KEY_FLIP ? 1 : 0);
}

// -D-> and INFO: the selected waypoint to the page, the focus to it.
void leave(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    const bool noWaypoint = threeLineCategory(p.category);
    WaypointRef ref{};
    if (key == KEY_DIRECT) {
        // The waypoint is sent ahead of the focus. Without one, the direct-to page gets the focus
        // alone.
        if (!noWaypoint && selectedWaypoint(&ref)) {
            p.waypoint = ref;
            sendShowWaypoint(s.pid, TASK_DIRECT, ref);
        }
        sendReturnFocus(s.pid, PAGE_DIRECT);
        hideAll();
        // Idle means the next NRST key opens the page afresh, unlike the INFO branch, whose
        // waiting state lets NRST restore the sub-page.
        s.state = NRST_IDLE;
        return;
    }
    if (noWaypoint) {
        sendShowWaypoint(s.pid, TASK_INFO, WaypointRef{});
    } else if (selectedWaypoint(&ref)) {
        p.waypoint = ref;
        sendShowWaypoint(s.pid, TASK_INFO, ref);
    }
    sendReturnFocus(s.pid, PAGE_INFO);
    hideAll();
    s.state = NRST_INFO_WAIT;
}

void readyKey(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    G2_REPORT(REPORT_TRACE, "NRST", "NrstReadyState: %02X", key);
    // The three range tests depend on the codes of each key group being contiguous; the keys left
    // over are matched one by one.
    if (key >= KEY_LINE5 && key <= KEY_LINE1) return lineKey(s, key);
    if (key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST) return outerKnob(s, key);
    if (key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST) return innerKnob(key);
    switch (key) {
    case KEY_CRSR:
        if (p.subPage == NRST_SUB_IDENT && EnterWptKey(KEY_CRSR)) present(p.nrstCtx);
        return;
    case KEY_ENTER: return enterKey(s);
    case KEY_NRST_SRCH: return enterPlanPick(s);
    case KEY_NRST_ALTN: return;   // load as alternate: never labelled, never acts
    case KEY_FLIP:
    case KEY_NRST_SBY: return tuneKey(s, key);
    case KEY_DIRECT:
    case KEY_INFO: return leave(s, key);
    case KEY_NRST:
        // Pressing NRST on the open page drops a waypoint reference and returns to the airports
        // near the present position.
        p.referenceWaypoint = 0;
        enterList(s);
        return;
    default: break;
    }
    // Only keys not handled above get here. A global key takes the pilot to another page, so this
    // one hides itself; other keys are ignored.
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        hideAll();
        s.state = NRST_IDLE;
    }
}

void open(G2Process& s)
{
    Page& p = g_page;
    p.opened = 1;
    p.subPage = NRST_SUB_LIST;
    p.category = NRST_AIRPORT;
    p.menuBar = 1;
    p.highlight = 0;
    p.count = p.topRow = p.cursorRow = 0;
    gfxShowContext(p.nrstCtx);
    // Cleared before enterList, which keeps whatever reference it finds.
    p.referenceWaypoint = 0;
    enterList(s);
    s.state = NRST_READY;
}

// The NRST key back from the information page: the sub-page as it was left.
void giveBack(G2Process& s)
{
    Page& p = g_page;
    gfxShowContext(p.nrstCtx);
    switch (p.subPage) {
    case NRST_SUB_LIST:
        searchKey(s, p.referenceWaypoint);
        drawList(s);
        drawSideMenu();
        // A 1 ms timer brings the distances up to date almost at once. The periodic timer may have
        // lapsed meanwhile, as dispatch swallows its signal without arming it when the page is not
        // ready.
        g2pArmTimer(s, TMR_NRST_UPDATE, 1);
        break;
    case NRST_SUB_FP_PICK:
        searchKey(s, true);
        blankSoftkeys(s, 2);
        drawSideMenu();
        // The plan itself is not drawn here; the refresh this timer triggers lists and draws it,
        // once the state below is ready again.
        g2pArmTimer(s, TMR_NRST_UPDATE, 1);
        break;
    case NRST_SUB_IDENT:
        searchKey(s, true);
        blankSoftkeys(s, 2);
        drawSearchTitle();
        // The identifier entry is begun again empty, so a partly typed identifier is not kept.
        EnterWptBegin(p.nrstCtx, WaypointRef{}, 0);
        drawSideMenu();
        present(p.nrstCtx);
        break;
    default:
        // Here the limits box was open; its working copies were not touched by the visit, so
        // unsaved edits reappear.
        gfxShowContext(p.editCtx);
        searchKey(s, p.referenceWaypoint);
        blankSoftkeys(s, 2);
        drawLimitsBox();
        drawSideMenu();
        break;
    }
    s.state = NRST_READY;
}

void refresh(G2Process& s)
{
    Page& p = g_page;
    if (p.subPage == NRST_SUB_LIST) {
        if (p.referenceWaypoint) return;   // a waypoint's list is fixed
        recompute();
        drawList(s);
        g2pArmTimer(s, TMR_NRST_UPDATE, kRefreshMs);
    } else if (p.subPage == NRST_SUB_FP_PICK) {
        p.positionStatus = NrstGetPosition() ? 1 : 0;
        listPlan();
        // The plan may have become shorter since the last refresh: with row 5 selected and 4 rows
        // left, the selection moves to row 3, and to 0 for an empty plan.
        if (p.fpSelection >= p.fpCount) p.fpSelection = p.fpCount > 0 ? static_cast<uint8_t>(p.fpCount - 1) : 0;
        drawPlanPick();
        g2pArmTimer(s, TMR_NRST_UPDATE, kRefreshMs);
    }
}

void start(G2Process& s)
{
    Page& p = g_page;
    // Must come first, since it also clears the two context pointers fetched next.
    p = Page{};
    p.nrstCtx = gfxGetContext(CTX_NRST);
    p.editCtx = gfxGetContext(CTX_EDIT);
    NrstSetContext(p.nrstCtx);
    NrstLoadRwyLimits();
    g2pArmTimer(s, TMR_NRST_STATUS, kPollMs);
    s.state = NRST_IDLE;
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    Page& p = g_page;
    if (s.state == NRST_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(s);
        return G2_CONSUMED;
    }
    // The status poll runs in each state after the start, so position and database status are
    // current even while the page is hidden.
    if (signal == TMR_NRST_STATUS) {
        p.dbReady = NrstIsDbReady();
        if (p.dbReady) p.positionStatus = NrstGetPosition() ? 1 : 0;
        g2pArmTimer(s, TMR_NRST_STATUS, kPollMs);
        return G2_CONSUMED;
    }
    if (signal == TMR_NRST_UPDATE) {
        // Outside the ready state the tick is consumed but not armed again, which stops the
        // refresh; enterList, enterPlanPick and giveBack start it again.
        if (s.state == NRST_READY) refresh(s);
        return G2_CONSUMED;
    }
    if (signal != SIG_KEY) return G2_DISCARDED;
    const uint8_t key = record[kSignalPayload];
    switch (s.state) {
    case NRST_IDLE:
        if (key == KEY_NRST) open(s);
        return G2_CONSUMED;
    case NRST_READY: readyKey(s, key); return G2_CONSUMED;
    case NRST_INFO_WAIT:
        G2_REPORT(REPORT_TRACE, "NRST", "Nrst-INFOWait: %02X", key);
        if (key == KEY_NRST) giveBack(s);
        else if (key != KEY_INFO) s.state = NRST_IDLE;
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

// This drops the context pointers too, so the page cannot draw again until start has fetched them
// on SIG_INIT.
void resetVariables(G2Process&) { g_page = Page{}; }

const G2ProcessDef kNrstDef{TASK_NRST, NRST_START, kNrstTimers, std::size(kNrstTimers), dispatch, resetVariables};

}  // namespace

G2Process nrstProc{&kNrstDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(nrst, nrstProc)

NrstView nrstView()
{
    // Hands out a copy, so a caller can neither change the page nor keep a pointer into it.
    const Page& p = g_page;
    NrstView v{};
    v.state = nrstProc.state;
    v.subPage = p.subPage;
    v.opened = p.opened;
    v.category = p.category;
    v.menuBar = p.menuBar;
    v.highlight = p.highlight;
    v.count = p.count;
    v.topRow = p.topRow;
    v.cursorRow = p.cursorRow;
    v.selectedRow = p.selectedRow;
    v.runwayType = p.runwayType;
    v.nightLighting = p.nightLighting;
    v.runwayField = p.runwayField;
    v.referenceWaypoint = p.referenceWaypoint;
    v.positionStatus = p.positionStatus;
    v.editLength = p.editLength;
    v.freqFlag = p.freqFlag;
    v.dbReady = p.dbReady;
    // The size is that of the destination, so the view's text field must not be longer than the
    // page's.
    std::memcpy(v.freqText, p.freqText, sizeof v.freqText);
    // This is the reference waypoint until -D-> or INFO sends another, which overwrites it;
    // referenceWaypoint tells whether the list is measured from a waypoint.
    v.reference = p.waypoint;
    v.fpCount = p.fpCount;
    v.fpSelection = p.fpSelection;
    return v;
}
