// The procedure page's main page (the plan's origin, destination and alternate with their
// procedures), the origin-approach and alternate pages, the loads into the modified plan, EXEC
// and VTF with their confirmations, and the waypoint INFO shows.
//
// Threads: the procedure process's thread, under "PROCSEL" (proc_page.h). Plan changes go
// through the flight-plan manager, which takes the flights' locks; a load and its insert run
// under the manager's module lock so that no other load comes between them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "enterwpt.h"
#include "fp.h"
#include "fp_proc.h"
#include "info.h"
#include "key_codes.h"
#include "menu.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "proc_page.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Runs the procedure pages as a small state machine: procPageKey dispatches a key on
// ProcPage::sub, the handler changes the plan or the sub-page, and the page is then drawn and
// relabelled from the same shared ProcPage. procReadPlan fills that state (flight, row count,
// summary, stored and available selections), and the drawing and key code trust it, so it has to
// run again after a plan change that stays on these pages. Loads switch to the modified flight
// first and finish by setting a request instead of drawing. Confirmations park the current
// sub-page in underPopup until ENTER or CLR.
constexpr uint8_t kBackground = 3;
constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kHeading = 39;
constexpr uint8_t kIdent = 15;
constexpr uint8_t kValue = 7;
constexpr uint8_t kNotice = 31;
constexpr int32_t kRuleRight = 218;
// The unit's smallest text font (9 pixels high): the last try for a name before it is cut
// ("VOR DME(GPS) 34C|Vectors" fits no other).
constexpr int32_t kSmallestTextFont = 0;

constexpr uint8_t kPopupExec = 1, kPopupVtf = 4, kPopupPlanFull = 12;

// Scratch space for countRows alone: the rows are overwritten by the next count and nothing here
// reads them back.
DisplayLeg g_rows[kFpLegRows];

// An empty selection is one whose bytes from index 1 onwards are zero. Byte 0 is skipped, so a
// record with only that byte set still counts as absent.
bool present(const uint8_t (&record)[kSelectionSize])
{
    for (size_t i = 1; i < kSelectionSize; ++i)
        if (record[i] != 0) return true;
    return false;
}

// A stored selection of the summary as a selection record of `kind`.
ProcData storedRecord(const uint8_t (&record)[kSelectionSize], uint8_t kind)
{
    // The raw copy relies on ProcData beginning with the same kSelectionSize bytes as the
    // summary's record. Fields beyond them stay zero, and `kind` comes from the caller instead of
    // the stored bytes.
    ProcData d{};
    std::memcpy(&d, record, kSelectionSize);
    d.kind = kind;
    return d;
}

void identText(const WaypointRef& w, char (&out)[8])
{
    // The precision limits how much of the source is read, so an identifier filling its array
    // without a terminator is still handled. The output is cut to seven characters and terminated.
    std::snprintf(out, sizeof out, "%.*s", static_cast<int>(sizeof w.ident - 1), w.ident);
}

// The row count is tested as well as the key, because the summary's origin only matters while the
// chosen flight has legs.
bool hasOrigin() { return procPage().rowCount > 0 && procPage().summary.origin.key != 0; }

uint8_t workingFlight() { return procPage().useModified ? FLIGHT_MOD : FLIGHT_ACT; }

uint8_t countRows(uint8_t flight)
{
    // Starting from zero makes a call that writes no count read as an empty plan. The result is
    // clamped to kFpLegRows, so it never exceeds the rows g_rows can hold.
    uint8_t count = 0, revision = kNone;
    GetFpLegList(flight, g_rows, &count, &revision, kNone, 0, 1, 0, 1);
    return count > kFpLegRows ? kFpLegRows : count;
}

// The key tests come first and short-circuit, so the approach lookup is asked only about a real
// airport. With null outputs just the yes or no is wanted.
bool hasApproaches(DbKey airport) { return airport != 0 && IsWptAirport(airport) && ProcGetApprs(airport, 5, 0, nullptr, nullptr); }

// The modified plan is made from the active one before the first change.
void useModifiedPlan()
{
    ProcPage& p = procPage();
    // Returning early matters: a second ActToMod would copy the active plan over changes already
    // made to the modified one. Callers can therefore call this before every change.
    if (p.useModified) return;
    ActToMod();
    p.useModified = 1;
}

void sendEmptyTitle()
{
    uint8_t* r = g2s_alloc(sizeof(PageTitle));
    if (r == nullptr) return;   // reported by the allocation
    // The zeroed payload is the empty title; it replaces whatever title a selection page left
    // behind.
    std::memset(r + kSignalPayload, 0, kPageTitleSize);
    g2s_output(SIG_PAGE_TITLE, procProcess_().pid, makePid(TASK_UI_MAI, 0), r);
}

void showPopup(const ProcBoxLines& b)
{
    const OperatorContext context{procProcess_().state, procProcess_().pid};
    DrawPopup(nullptr, &context, b.line[0], b.line[1], b.line[2], b.line[3], b.line[4], b.line[5], b.line[6], b.count);
}

// A procedure's name in the page's font, before any fitting.
TextStyle nameStyle() { return TextStyle{procPage().main.font, kValue, 0, 0, 0}; }

void drawText(int32_t x, int32_t y, const char* text, uint8_t colour, int32_t flags = 0)
{
    ProcPage& p = procPage();
    // Works on a copy of the main style, so the colour and flags of one line do not leak into the
    // next.
    TextStyle s = p.main;
    s.colour = colour;
    s.flags = flags;
    gfxDrawText(p.page, x, y, text, s);
}

// A procedure's name on the line at y, as procFitName fits it.
void drawName(int32_t y, const char* text)
{
    // Uses the same base style that procFitName measures with; if the two differed, the fit found
    // would not match the text drawn.
    TextStyle s = nameStyle();
    gfxDrawFitText(procPage().page, kProcNameLeft, y, text, s, procFitName(text), kProcNameRoom);
}

// ---- loads -----------------------------------------------------------------------------------------

// The selection of the selection page loaded into SCR and inserted into the modified plan.
// Shows the sub-page `sub`, drawn by `draw`, and presents it.
void openSubPage(uint8_t sub, void (*draw)())
{
    procPage().sub = sub;
    draw();
    procRefreshPage();
}

// ENTER on a selection page. An approach for the origin is only stored in the modified plan, to be
// loaded later from the origin approach page; the other selections are loaded and inserted at
// once, then the plan page is requested.
void loadSelection()
{
    ProcPage& p = procPage();
    const bool approach = p.sub == PROC_PAGE_APPROACH;
    if (approach && !p.atDestination) {
        if (p.procedures == 0) return;
        p.selection = procCurrentSelection();
        useModifiedPlan();
        StoreApproachSelection(FLIGHT_MOD, &p.selection);
        // Reads the modified plan back before drawing, so the page shows the selection as the plan
        // now stores it.
        procReadPlan(false);
        openSubPage(PROC_PAGE_ORIGIN_APPROACH, procDrawOriginApproach);
        return;
    }
    // A departure is judged by its runway list and the others by their procedure list; with
    // nothing to choose from, ENTER does nothing and no modified plan is created.
    if (p.sub == PROC_PAGE_DEPARTURE ? p.runways == 0 : p.procedures == 0) return;
    p.selection = procCurrentSelection();
    // Taken before the load and held through the insert. The insert calls receive only the flight,
    // not the procedure, so they depend on what the load just before them left behind.
    if (!FpModuleLock()) return;   // a stop ended the wait
    uint8_t leg = kNone;
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE:
        LoadDepartureProc(&p.preview, p.selection);
        // Comes before the insert because FLIGHT_MOD must already hold the copy of the active
        // plan; copying afterwards would wipe the inserted legs.
        useModifiedPlan();
        leg = InsertDeparture(FLIGHT_MOD);
        break;
    case PROC_PAGE_ARRIVAL:
        LoadArrivalProc(&p.preview, p.selection);
        useModifiedPlan();
        leg = InsertArrival(FLIGHT_MOD);
        break;
    default:
        LoadApproachProc(&p.preview, p.selection);
        useModifiedPlan();
        leg = InsertApproach(FLIGHT_MOD);
        break;
    }
    // Released before the result is examined, so the lock is not held while the popup is drawn.
    FpModuleUnlock();
    if (leg == kNone) {
        // No room in the plan: said here, as the plan page says it, instead of a plan page that
        // shows the plan unchanged.
        p.underPopup = p.sub;
        p.popupKind = kPopupPlanFull;
        p.sub = PROC_PAGE_POPUP;
        showPopup(procPlanFullBox());
        return;
    }
    p.request = PROC_REQUEST_SHOW_PLAN;
}

// "Load" of the origin approach page: the origin becomes the destination with its approach.
void loadOriginApproach()
{
    ProcPage& p = procPage();
    // Needs a selection stored earlier by loadSelection; without one, "Load" is ignored.
    if (!p.stored[PROC_STORED_ORIGIN_APPR]) return;
    ProcData found{};
    // The stored record is first resolved to a full selection. If it is not found, the function
    // leaves before taking the lock or touching the modified plan.
    if (!FindSelectProc(storedRecord(p.summary.storedApproach, PROC_APPROACH), &found)) return;
    const WaypointRef origin = p.summary.origin;
    if (!FpModuleLock()) return;
    LoadApproachProc(&p.preview, found);
    useModifiedPlan();
    // The stored selection is dropped because it is about to become the real approach.
    // LoadAlternate then makes the origin the destination, and only after that is the approach
    // inserted, so that it belongs to the new destination.
    StoreApproachSelection(FLIGHT_MOD, nullptr);
    LoadAlternate(FLIGHT_MOD, origin);
    InsertApproach(FLIGHT_MOD);
    FpModuleUnlock();
    p.request = PROC_REQUEST_SHOW_PLAN;
}

void loadAlternate()
{
    ProcPage& p = procPage();
    if (p.summary.alternate.key == 0) return;
    // Keeps its own copy, since the plan's alternate is cleared before the waypoint is used as the
    // new destination.
    const WaypointRef alternate = p.summary.alternate;
    useModifiedPlan();
    SetAlternate(FLIGHT_MOD, nullptr);
    LoadAlternate(FLIGHT_MOD, alternate);
    p.request = PROC_REQUEST_SHOW_PLAN;
}

void setAlternate()
{
    ProcPage& p = procPage();
    // Read from the entry field while it is still the current page, then written to the modified
    // plan. Reading the plan again afterwards puts it in the summary, which is what the alternate
    // page draws.
    p.alternate = EnterWptGetWaypoint();
    p.sub = PROC_PAGE_ALTERNATE;
    useModifiedPlan();
    SetAlternate(FLIGHT_MOD, &p.alternate);
    procReadPlan(false);
    procDrawAlternatePage();
    procRefreshPage();
}

// ---- keys by sub-page ------------------------------------------------------------------------------

void backToMain()
{
    ProcPage& p = procPage();
    p.sub = PROC_PAGE_MAIN;
    p.approachType = kProcNoType;
    procReadPlan(false);
    procDrawMain();
    procRefreshPage();
}

void openSelection(uint8_t sub, int32_t atDestination, ProcStored stored, uint8_t kind)
{
    ProcPage& p = procPage();
    p.atDestination = atDestination;
    // Chooses the summary record belonging to `stored`, with the destination approach as the
    // fallthrough case. The copy `d` lives only until this function returns, and a null pointer is
    // passed when nothing is stored, so the lists open without a preselection.
    const uint8_t* record = stored == PROC_STORED_ORIGIN_APPR ? p.summary.storedApproach
                            : stored == PROC_STORED_DEPARTURE ? p.summary.departure
                            : stored == PROC_STORED_ARRIVAL   ? p.summary.arrival
                                                              : p.summary.approach;
    ProcData d{};
    std::memcpy(&d, record, kSelectionSize);
    d.kind = kind;
    procStartSelection(sub, p.stored[stored] ? &d : nullptr);
}

void mainKey(uint8_t key)
{
    ProcPage& p = procPage();
    // With no plan the line keys do nothing, matching the blank labels of procSendMainLabels.
    // Availability is not tested here: a page can open with empty lists, and loadSelection then
    // refuses the ENTER.
    const bool plan = p.rowCount > 0;
    switch (key) {
    case KEY_LINE1:
        if (plan) openSubPage(PROC_PAGE_ORIGIN_APPROACH, procDrawOriginApproach);
        return;
    case KEY_LINE2:
        if (plan) openSelection(PROC_PAGE_DEPARTURE, 0, PROC_STORED_DEPARTURE, PROC_DEPARTURE);
        return;
    case KEY_LINE3:
        if (plan) openSelection(PROC_PAGE_ARRIVAL, 1, PROC_STORED_ARRIVAL, PROC_ARRIVAL);
        return;
    case KEY_LINE4:
        if (plan) openSelection(PROC_PAGE_APPROACH, 1, PROC_STORED_DEST_APPR, PROC_APPROACH);
        return;
    case KEY_LINE5:
        if (plan) openSubPage(PROC_PAGE_ALTERNATE, procDrawAlternatePage);
        return;
    case KEY_FN_EXEC:
        // The same condition decides whether procSendFunctionKeys shows "EXEC"; the two must be
        // changed together, as must the VTF test below.
        if (!plan || !p.useModified) return;
        p.underPopup = PROC_PAGE_MAIN;
        p.popupKind = kPopupExec;
        p.sub = PROC_PAGE_POPUP;
        showPopup(procExecBox());
        return;
    case KEY_FN_VTF:
        if (!(p.terminal && p.activeHasApproach)) return;
        p.underPopup = PROC_PAGE_MAIN;
        p.popupKind = kPopupVtf;
        p.sub = PROC_PAGE_POPUP;
        showPopup(procVtfBox());
        return;
    default: return;
    }
}

// CLR returns to the page beneath, ENTER confirms, and other keys are ignored. The plan-full
// notice asks no question, so ENTER does nothing there and CLR is the only way out.
void popupKey(uint8_t key)
{
    ProcPage& p = procPage();
    if (key == KEY_CLR) {
        ClearPopup();
        // Only the sub-page is restored, with no redraw: opening a popup leaves the page's
        // drawing, labels and function keys as they were.
        p.sub = p.underPopup;
        return;
    }
    if (key != KEY_ENTER || p.popupKind == kPopupPlanFull) return;
    ClearPopup();
    p.sub = PROC_PAGE_MAIN;
    if (p.popupKind == kPopupExec) {
        ExecMod();
        // Cleared before procReadPlan(false), which keeps the current choice of flight; otherwise
        // it would go on reading the modified plan that has just been executed.
        p.useModified = 0;
        procReadPlan(false);
        procDrawMain();
        procRefreshPage();
        return;
    }
    ActivateVtf();
    // Blanks the two slots that can hold EXEC and VTF, because this path requests the map and does
    // not go through procRefreshPage.
    sendSoftkey(procProcess_().pid, 2, KEY_NONE, SOFTKEY_BLANK, "");
    sendSoftkey(procProcess_().pid, 4, KEY_NONE, SOFTKEY_BLANK, "");
    p.request = PROC_REQUEST_MAP;
}

void selectionPageKey(uint8_t key)
{
    ProcPage& p = procPage();
    if (key == KEY_FN_BACK) {
        // An approach chosen for the origin was opened from the origin approach page, so BACK
        // returns there; the other selections return to the main page.
        if (p.sub == PROC_PAGE_APPROACH && !p.atDestination) {
            p.sub = PROC_PAGE_ORIGIN_APPROACH;
            p.approachType = kProcNoType;
            procReadPlan(false);
            procDrawOriginApproach();
            procRefreshPage();
        } else {
            backToMain();
        }
        return;
    }
    if (key == KEY_ENTER) {
        loadSelection();
        return;
    }
    procSelectionKey(key);
}

}  // namespace

TextFit procFitName(const char* text)
{
    const ProcPage& p = procPage();
    // Tried in order, the second member asking for narrowing: small font plain, then small
    // narrowed, before falling to the smallest. A new try belongs where its legibility ranks.
    const TextFitTry tries[] = {{p.main.font, false},
                                {p.small.font, false},
                                {p.small.font, true},
                                {kSmallestTextFont, false},
                                {kSmallestTextFont, true}};
    return gfxFitText(text, nameStyle(), tries, static_cast<int32_t>(std::size(tries)), kProcNameRoom);
}

// With chooseFlight the modified plan wins if it has legs, else the active one is used: 0 modified
// rows and 6 active give useModified 0 and rowCount 6. Without it the current choice stands, which
// is what callers need just after changing or executing a plan.
void procReadPlan(bool chooseFlight)
{
    ProcPage& p = procPage();
    if (chooseFlight) {
        p.useModified = 0;
        p.rowCount = countRows(FLIGHT_MOD);
        if (p.rowCount > 0) p.useModified = 1;
        else p.rowCount = countRows(FLIGHT_ACT);
    } else {
        p.rowCount = countRows(workingFlight());
    }
    GetFpSummary(workingFlight(), &p.summary);
    p.stored[PROC_STORED_ORIGIN_APPR] = present(p.summary.storedApproach);
    p.stored[PROC_STORED_DEPARTURE] = present(p.summary.departure);
    p.stored[PROC_STORED_ARRIVAL] = present(p.summary.arrival);
    p.stored[PROC_STORED_DEST_APPR] = present(p.summary.approach);
    // The stored origin approach keeps its transition's name cut to five characters, as the plan
    // stores it; "Vecto" is vectors, named in full as the approach lists name it (the summary does
    // the same for the destination's approach).
    char* stored = reinterpret_cast<char*>(p.summary.storedApproach + kSelectionTransition);
    // Comparing six characters includes the terminator, so only the exact cut name matches:
    // "Vecto" becomes "Vectors", while "Vectors" differs at the sixth character and is left alone.
    // The pointer leads into the summary, so later name lookups and loads see the full name.
    if (std::strncmp(stored, "Vecto", 6) == 0) std::snprintf(stored, kProcTextSize, "%s", "Vectors");
    // The summary writes only one kind byte; each record gets its own.
    p.summary.departure[kSelectionKind] = PROC_DEPARTURE;
    p.summary.arrival[kSelectionKind] = PROC_ARRIVAL;
    p.summary.approach[kSelectionKind] = PROC_APPROACH;
    // Rebuilt from zero on each read, so bits from a previous plan do not survive and an empty
    // plan offers nothing.
    p.available = 0;
    if (p.rowCount > 0) {
        const DbKey origin = p.summary.origin.key, dest = p.summary.destination.key;
        if (hasApproaches(origin)) p.available |= PROC_HAS_ORIGIN_APPROACH;
        if (origin != 0 && IsWptAirport(origin) && ProcGetSIDRwy(origin, 0, nullptr, nullptr))
            p.available |= PROC_HAS_DEPARTURE;
        if (dest != 0 && IsWptAirport(dest) && ProcGetSTARs(dest, 0, nullptr, nullptr)) p.available |= PROC_HAS_ARRIVAL;
        if (hasApproaches(dest)) p.available |= PROC_HAS_DEST_APPROACH;
    }
    // VTF asks for an approach in the active plan.
    if (p.useModified) {
        // The page's own summary describes the modified plan here, so the active one needs a
        // second read. When the active plan is being shown, the stored flag already has the
        // answer.
        FpSummary active{};
        GetFpSummary(FLIGHT_ACT, &active);
        p.activeHasApproach = present(active.approach);
    } else {
        p.activeHasApproach = p.stored[PROC_STORED_DEST_APPR];
    }
}

// Draws top to bottom with a running y. Both branches advance by the same amount, so "Alternate"
// keeps its place with or without a plan: each section takes 3h + 18, which puts it at y = 6h +
// 41, or 125 for a font height of 14.
void procDrawMain()
{
    ProcPage& p = procPage();
    DisplayContext* dc = p.page;
    gfxClearContext(dc, kBackground);
    const int32_t h = gfxFontHeight(p.main);
    int32_t y = 5;
    char ident[8], name[48];
    // Captures y by reference and moves it six pixels past the line, so a section only has to
    // leave its own gap above.
    auto rule = [&] {
        gfxDrawLine(dc, 5, y, kRuleRight, y, p.rule);
        y += 6;
    };
    if (p.rowCount == 0) {
        drawText(5, y, "Origin", kHeading);
        drawText(90, y, "____", kValue);
        y += h + 6;
        drawText(5, y, "no origin", kValue);
        y += 2 * h + 6;
        rule();
        drawText(5, y, "Dest", kHeading);
        drawText(90, y, "____", kValue);
        y += h + 6;
        drawText(5, y, "no destination", kValue);
        y += 2 * h + 6;
        rule();
    } else {
        const FpSummary& s = p.summary;
        // Three outcomes: an airport without such procedures shows "none available" even if a
        // selection is stored; an available but unset one shows `none`; a stored one shows its
        // name.
        auto line = [&](bool available, ProcStored which, const uint8_t (&record)[kSelectionSize], uint8_t kind,
                        const char* none) {
            const char* text = "none available";
            if (available) text = none;
            if (available && p.stored[which]) {
                // The buffer is shared by the four lines, so it is emptied first: should no name
                // be written, the line stays blank instead of repeating the previous procedure.
                name[0] = '\0';
                GetProcName(storedRecord(record, kind), name, sizeof name);
                text = name;
            }
            drawName(y, text);
        };
        drawText(5, y, "Origin", kHeading);
        identText(s.origin, ident);
        // Dashes appear only when there is neither a key nor text; an identifier without a
        // database key is still shown.
        drawText(90, y, s.origin.key != 0 || ident[0] ? ident : "____", kIdent);
        y += h + 6;
        line(p.available & PROC_HAS_ORIGIN_APPROACH, PROC_STORED_ORIGIN_APPR, s.storedApproach, PROC_APPROACH,
             "none specified");
        y += h;
        line(p.available & PROC_HAS_DEPARTURE, PROC_STORED_DEPARTURE, s.departure, PROC_DEPARTURE, "none loaded");
        y += h + 6;
        rule();
        drawText(5, y, "Dest", kHeading);
        identText(s.destination, ident);
        drawText(90, y, s.destination.key != 0 || ident[0] ? ident : "____", kIdent);
        y += h + 6;
        line(p.available & PROC_HAS_ARRIVAL, PROC_STORED_ARRIVAL, s.arrival, PROC_ARRIVAL, "none loaded");
        y += h;
        line(p.available & PROC_HAS_DEST_APPROACH, PROC_STORED_DEST_APPR, s.approach, PROC_APPROACH, "none loaded");
        y += h + 6;
        rule();
    }
    drawText(5, y, "Alternate", kHeading);
    identText(p.summary.alternate, ident);
    // "Alternate" in the large font runs past the identifier column: the identifier follows it.
    TextStyle heading = p.main;
    // A heading wider than 79 pixels pushes the identifier right: 85 pixels gives 5 + 85 + 6 = 96,
    // while 70 keeps the usual 90.
    const int32_t x = std::max<int32_t>(90, 5 + gfxTextWidth("Alternate", heading) + 6);
    if (p.rowCount > 0 && p.summary.alternate.key != 0) drawText(x, y, ident, kIdent);
    else drawText(x, y, "____", kValue);
    y += h + 11;
    rule();
    // Placed at a fixed height instead of following y. With no plan and no modified flight,
    // neither word is drawn.
    if (p.useModified) drawText(5, 198, "Modified", p.main.colour);
    else if (p.rowCount > 0) drawText(5, 198, "Active", p.main.colour);
    gfxSwapBuffers(dc);
}

void procSendMainLabels()
{
    if (procPage().rowCount > 0) menuSetLabels(kMenuColour, "Appch", "Depart", "Arrival", "Appch", "Select");
    else menuSetLabels(kMenuColour, "", "", "", "", "");
    menuShow();
}

// Sends all four slots each time, blank ones included, so a key label from the previous sub-page
// cannot linger.
void procSendFunctionKeys()
{
    const ProcPage& p = procPage();
    if (p.hosted) return;   // the plan page labels its keys while it hosts a selection
    const Pid self = procProcess_().pid;
    // A popup shares the main page's keys here, but popupKey handles the presses while it is up.
    if (p.sub == PROC_PAGE_MAIN || p.sub == PROC_PAGE_POPUP) {
        const bool exec = p.useModified && p.rowCount > 0;
        const bool vtf = p.terminal && p.activeHasApproach;
        sendSoftkey(self, 1, KEY_NONE, SOFTKEY_BLANK, "");
        sendSoftkey(self, 2, exec ? KEY_FN_EXEC : KEY_NONE, exec ? SOFTKEY_NORMAL : SOFTKEY_BLANK, exec ? "EXEC" : "");
        sendSoftkey(self, 3, KEY_NONE, SOFTKEY_BLANK, "");
        sendSoftkey(self, 4, vtf ? KEY_FN_VTF : KEY_NONE, vtf ? SOFTKEY_NORMAL : SOFTKEY_BLANK, vtf ? "VTF" : "");
        return;
    }
    sendSoftkey(self, 1, KEY_FN_BACK, SOFTKEY_NORMAL, "BACK");
    for (uint8_t slot = 2; slot <= 4; ++slot) sendSoftkey(self, slot, KEY_NONE, SOFTKEY_BLANK, "");
}

// Run after a sub-page change, since labels, function keys and title follow from p.sub alone. It
// draws no page content; callers do that first.
void procRefreshPage()
{
    const ProcPage& p = procPage();
    switch (p.sub) {
    case PROC_PAGE_MAIN:
    case PROC_PAGE_POPUP: procSendMainLabels(); break;
    case PROC_PAGE_DEPARTURE:
    case PROC_PAGE_ARRIVAL:
    case PROC_PAGE_APPROACH: procSendSelectionLabels(); break;
    case PROC_PAGE_ORIGIN_APPROACH:
    case PROC_PAGE_ALTERNATE:
        menuSetLabels(kMenuColour, "Modify", "Load", "", "", "");
        menuShow();
        break;
    default:
        menuSetLabels(kMenuColour, "", "", "", "", "");
        menuShow();
        break;
    }
    procSendFunctionKeys();
    // Selection pages are left out so that their title is not wiped.
    if (p.sub != PROC_PAGE_DEPARTURE && p.sub != PROC_PAGE_ARRIVAL && p.sub != PROC_PAGE_APPROACH) sendEmptyTitle();
}

void procDrawOriginApproach()
{
    ProcPage& p = procPage();
    DisplayContext* dc = p.page;
    gfxClearContext(dc, kBackground);
    const int32_t h = gfxFontHeight(p.main);
    int32_t y = 5;
    drawText(80, y, "Origin Approach", kHeading, kTextCentreOnX);
    y += h + 6;
    // The same pair of tests guards "Modify" in procPageKey, so the list page cannot be opened for
    // an origin this page reports as having no approaches.
    if (!hasOrigin() || !(p.available & PROC_HAS_ORIGIN_APPROACH)) {
        // Centred at x 80, a line has the room left of the side menu's boxes (kNameRoomRight):
        // "available for origin" in one line ran off the page's left edge and under "Load".
        constexpr const char* kNone[] = {"No approaches", "available for", "origin"};
        for (const char* line : kNone) {
            drawText(80, y, line, kNotice, kTextCentreOnX);
            y += h;
        }
    } else {
        // `name` starts with the text for nothing stored and is overwritten only when there is a
        // stored approach.
        char ident[8], line[24], name[48] = "none specified";
        identText(p.summary.origin, ident);
        std::snprintf(line, sizeof line, "for %s", ident);
        drawText(80, y, line, kIdent, kTextCentreOnX);
        y += h + 6;
        gfxDrawLine(dc, 5, y, kRuleRight, y, p.rule);
        y += 6;
        if (p.stored[PROC_STORED_ORIGIN_APPR])
            GetProcName(storedRecord(p.summary.storedApproach, PROC_APPROACH), name, sizeof name);
        drawName(y, name);
    }
    gfxSwapBuffers(dc);
}

void procDrawAlternatePage()
{
    ProcPage& p = procPage();
    DisplayContext* dc = p.page;
    gfxClearContext(dc, kBackground);
    drawText(80, 5, "Alternate", kHeading, kTextCentreOnX);
    const int32_t y = 5 + gfxFontHeight(p.main) + 6;
    gfxDrawLine(dc, 5, y, kRuleRight, y, p.rule);
    if (p.summary.alternate.key == 0) drawText(5, y + 6, "none specified", kValue);
    else ProcDrawAlternate(dc, p.summary.alternate);
    gfxSwapBuffers(dc);
}

void procDrawAlternateEntry()
{
    ProcPage& p = procPage();
    DisplayContext* dc = p.page;
    gfxClearContext(dc, kBackground);
    TextStyle s = p.small;
    s.colour = kHeading;
    gfxDrawText(dc, 5, 5, "Alternate", s);
    const int32_t y = 5 + gfxFontHeight(s) + 3;
    gfxDrawLine(dc, 5, y, 210, y, p.rule);
    EnterWptBegin(dc, p.alternate, 1);
    // Heading and rule are drawn again because EnterWptBegin has been given the same context; the
    // second pass keeps them on top of whatever it drew there.
    gfxDrawText(dc, 5, 5, "Alternate", s);
    gfxDrawLine(dc, 5, y, 210, y, p.rule);
    gfxSwapBuffers(dc);
}

// Each sub-page gives its own meaning to a key: KEY_LINE2 opens departures on the main page but
// means "Load" on the origin approach and alternate pages.
void procPageKey(uint8_t key)
{
    ProcPage& p = procPage();
    switch (p.sub) {
    case PROC_PAGE_MAIN: mainKey(key); return;
    case PROC_PAGE_DEPARTURE:
    case PROC_PAGE_ARRIVAL:
    case PROC_PAGE_APPROACH: selectionPageKey(key); return;
    case PROC_PAGE_ALTERNATE_ENTRY:
        if (key == KEY_FN_BACK) {
            // Leaves without writing to the plan; the typed waypoint is simply not used, and no
            // modified plan is made.
            openSubPage(PROC_PAGE_ALTERNATE, procDrawAlternatePage);
        } else if (key == KEY_ENTER) {
            setAlternate();
        } else if (key == KEY_CRSR || (key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST)) {
            // The range test admitting these keys relies on the knob codes from KEY_OUTER_LEFT to
            // KEY_INNER_RIGHT_FAST being consecutive. After the field handles the key, the heading
            // is redrawn before the buffers are swapped.
            EnterWptKey(key);
            TextStyle s = p.small;
            s.colour = kHeading;
            gfxDrawText(p.page, 5, 5, "Alternate", s);
            gfxSwapBuffers(p.page);
        }
        return;
    case PROC_PAGE_ORIGIN_APPROACH:
        if (key == KEY_FN_BACK) backToMain();
        else if (key == KEY_LINE1 && hasOrigin() && (p.available & PROC_HAS_ORIGIN_APPROACH))
            openSelection(PROC_PAGE_APPROACH, 0, PROC_STORED_ORIGIN_APPR, PROC_APPROACH);
        else if (key == KEY_LINE2) loadOriginApproach();
        return;
    case PROC_PAGE_ALTERNATE:
        if (key == KEY_FN_BACK) {
            backToMain();
        } else if (key == KEY_LINE1) {
            // Entry starts from the current alternate, or from the destination when none is set.
            // It is a working copy: the plan changes only on ENTER, through setAlternate.
            p.alternate = p.summary.alternate.key != 0 ? p.summary.alternate : p.summary.destination;
            openSubPage(PROC_PAGE_ALTERNATE_ENTRY, procDrawAlternateEntry);
        } else if (key == KEY_LINE2) {
            loadAlternate();
        }
        return;
    case PROC_PAGE_POPUP: popupKey(key); return;
    default: return;
    }
}

// The more specific choice wins on a selection page: the transition fix under the cursor, else the
// page's airport.
bool procInfoWaypoint(WaypointRef* out)
{
    const ProcPage& p = procPage();
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE:
    case PROC_PAGE_ARRIVAL:
    case PROC_PAGE_APPROACH: {
        const DbKey fix = procSelectedTransitionFix();
        if (fix != 0) {
            *out = GetWaypoint(fix);
            return true;
        }
        const DbKey airport = procSelectionAirport(p.sub);
        if (airport == 0) return false;
        *out = GetWaypoint(airport);
        return true;
    }
    // The output is written even when the result is false, so callers have to check the result
    // before using the waypoint, here and for the alternate.
    case PROC_PAGE_ORIGIN_APPROACH: *out = p.summary.origin; return p.summary.origin.key != 0;
    case PROC_PAGE_ALTERNATE: *out = p.summary.alternate; return p.summary.alternate.key != 0;
    case PROC_PAGE_ALTERNATE_ENTRY: *out = EnterWptGetWaypoint(); return true;
    default: return false;
    }
}

// The count takes in blank spacer lines but not the unused entries at the end: two lines, a spacer
// and two lines make 5. It has to be adjusted whenever a text is added.
ProcBoxLines procExecBox() { return {{"Replace Active", "with Modified?", "", "ENTER for Yes,", "CLR for No", "", ""}, 5}; }

ProcBoxLines procPlanFullBox()
{
    return {{"Flight Plan Full", "Cannot Perform", "Desired Operation", "CLR to Exit", "", "", ""}, 4};
}

ProcBoxLines procVtfBox() { return {{"Activate VTF", "for Approach?", "", "", "ENTER for Yes,", "CLR for No", ""}, 6}; }
