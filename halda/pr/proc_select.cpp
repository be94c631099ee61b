// The procedure page's selection pages (departure, arrival, approach): the lists of the airport,
// the field cursor and the values stepped with the knobs, the label pages of the line keys, the
// preview map of the selection (built 1000 ms after the last change) and the calls the
// flight-plan page makes while it hosts a selection on its own context.
//
// Threads: the procedure process's thread, and the plan page's thread for the hosted calls; both
// hold "PROCSEL" (proc_page.h). Timers are armed only from the procedure process's thread.
#include <cstdio>
#include <cstring>

#include "fp.h"
#include "fp_proc.h"
#include "info.h"
#include "key_codes.h"
#include "menu.h"
#include "navmap.h"
#include "navmap_fit.h"
#include "navmap_page.h"
#include "p_key.h"
#include "p_proc.h"
#include "p_ui_mai.h"
#include "proc_page.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

constexpr uint32_t kPreviewDelayMs = 1000;
constexpr uint8_t kBackground = 3;
constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kIdentColour = 15;
constexpr uint8_t kEmptyColour = 31;

// The preview window (both preview callers use it) and the frame around the map.
constexpr int32_t kMapCentreX = 80, kMapCentreY = 132;
constexpr uint8_t kMapRadius = 84;
constexpr uint16_t kMapWidth = 220, kMapHeight = 217;
constexpr ScreenArea kFrameBand{0, 0, 155, 46};
constexpr ScreenArea kFrameColumn{155, 0, 155 + kMapWidth, kMapHeight};

// The position in this table is the approach type itself: line key 1 selects 0 (GPS), and the same
// number goes to ProcGetApprs and picks the label shown inverse.
constexpr const char* kTypeLabels[kProcApproachTypes] = {"GPS", "ILS", "LOC", "VOR", "NDB"};

struct PageText {
    const char* title;
    const char* empty[3];
    int32_t rangeX;
};
// By sub-page 1..3. The texts for an empty list are centred at x 80 in the page's font, one per
// line: a line wider than 160 runs off the page's left edge ("Procedures Available" does).
constexpr PageText kPageTexts[3] = {
    {"Depart", {"No Departure", "Procedures", "Available"}, 150},
    {"Arrival", {"No Arrival", "Procedures", "Available"}, 135},
    {"Apprch", {"No Approach", "available for", "the selected type"}, 160},
};

// Relies on the three selection pages having consecutive numbers from departure to approach, and
// pageText relies on departure being 1: approach, 3, reads entry 2 of the table.
bool isSelectionPage(uint8_t sub) { return sub >= PROC_PAGE_DEPARTURE && sub <= PROC_PAGE_APPROACH; }
// A sub-page outside the three falls back to the departure texts, so the index stays inside the
// table.
const PageText& pageText(uint8_t sub) { return kPageTexts[isSelectionPage(sub) ? sub - 1 : 0]; }

// Translates the page number into the record kind the procedure library expects. The two are
// separate sets of constants, so one must not be passed for the other.
uint8_t kindOf(uint8_t sub)
{
    switch (sub) {
    case PROC_PAGE_DEPARTURE: return PROC_DEPARTURE;
    case PROC_PAGE_ARRIVAL: return PROC_ARRIVAL;
    default: return PROC_APPROACH;
    }
}

// Keeps an index valid after its list was read again: 5 in a list of 3 becomes 2. An empty list
// also gives 0, so an index of 0 does not prove that an entry exists; the count has to be asked.
uint8_t clampTo(uint8_t value, uint8_t count) { return count == 0 ? 0 : (value < count ? value : count - 1); }

// Departures are chosen runway first, so there the runway count decides; the other two pages start
// from the procedure list.
bool listEmpty()
{
    const ProcPage& p = procPage();
    return p.sub == PROC_PAGE_DEPARTURE ? p.runways == 0 : p.procedures == 0;
}

// ---- list building ---------------------------------------------------------------------------------

void buildDepartureProcedures()
{
    // The query names the runway by its index and no airport, so p.runway must be settled before
    // this runs.
    ProcPage& p = procPage();
    uint8_t unused = 0, unusedTrans = 0;
    p.procedures = ProcGetSIDs(p.runway, nullptr, &unused, &unusedTrans, 0);
    p.procedure = clampTo(p.procedure, p.procedures);
}
// Uses both the runway and the procedure index, so it has to follow buildDepartureProcedures,
// which may have lowered p.procedure to fit the new list.
void buildDepartureTransitions()
{
    ProcPage& p = procPage();
    p.transitions = ProcGetSIDTrans(p.runway, p.procedure, 0, nullptr, nullptr);
    p.transition = clampTo(p.transition, p.transitions);
}
// Transitions and runways of an arrival both hang on the procedure alone. That is why stepValue
// rebuilds them after a procedure change but not after a runway or transition change.
void buildArrivalParts()
{
    ProcPage& p = procPage();
    p.transitions = ProcGetSTARtrans(p.procedure, 0, nullptr, nullptr);
    p.runways = ProcGetSTARRwy(p.procedure, 0, nullptr, nullptr);
    p.transition = clampTo(p.transition, p.transitions);
    p.runway = clampTo(p.runway, p.runways);
}
// Reads the approaches of the chosen type and then the transitions of the current one. Without an
// approach the transitions are set to 0 rather than asked for, since index 0 would name nothing.
void buildApproaches()
{
    ProcPage& p = procPage();
    p.procedures = ProcGetApprs(procSelectionAirport(p.sub), p.approachType, 0, nullptr, nullptr);
    p.procedure = clampTo(p.procedure, p.procedures);
    p.transitions = p.procedures ? ProcGetApprTrans(p.procedure, 0, nullptr, nullptr) : 0;
    p.transition = clampTo(p.transition, p.transitions);
}

// Starts a page's lists from nothing: indexes and counts go to 0, a preselected record supplies
// starting indexes, and the builders then clamp these to the lists really found. An airport key of
// 0 leaves the counts at 0, which listEmpty reports and procDrawSelection turns into the notice.
void buildLists(const ProcData* preselect)
{
    ProcPage& p = procPage();
    p.field = 0;
    p.procedure = p.runway = p.transition = 0;
    p.procedures = p.runways = p.transitions = 0;
    const DbKey airport = procSelectionAirport(p.sub);
    if (preselect != nullptr) {
        // The search works on a copy whose kind and airport are replaced by the page's own, so the
        // indexes it returns belong to the lists built below, whatever the caller's record named.
        ProcData record = *preselect;
        record.kind = kindOf(p.sub);
        record.airportKey = airport;
        ProcData found{};
        FindSelectProc(record, &found);
        // A part that was not found starts at the first entry, so a record of which only the
        // procedure is found still selects that procedure.
        p.procedure = found.procIndex == kProcNoMatch ? 0 : found.procIndex;
        p.runway = found.runwayIndex == kProcNoMatch ? 0 : found.runwayIndex;
        p.transition = found.transIndex == kProcNoMatch ? 0 : found.transIndex;
    }
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE:
        p.runways = airport ? ProcGetSIDRwy(airport, 0, nullptr, nullptr) : 0;
        p.runway = clampTo(p.runway, p.runways);
        // Procedures and transitions are read only when there is a runway, because both queries
        // take the runway index.
        if (p.runways) {
            buildDepartureProcedures();
            buildDepartureTransitions();
        }
        break;
    case PROC_PAGE_ARRIVAL:
        p.procedures = airport ? ProcGetSTARs(airport, 0, nullptr, nullptr) : 0;
        p.procedure = clampTo(p.procedure, p.procedures);
        if (p.procedures) buildArrivalParts();
        break;
    default:
        // The type must be set before buildApproaches, which filters by it. A record's option
        // outside the table leaves type 0.
        p.approachType = 0;
        if (preselect != nullptr && preselect->approachOption < kProcApproachTypes)
            p.approachType = preselect->approachOption;
        if (airport) buildApproaches();
        break;
    }
}

// Fills the four label texts from p.firstIndex on. The approach page is left out because its
// labels are the fixed types. The result in p.listPage steers line key 5: 1 means it pages on, 2
// that it returns to the start, anything else that it does nothing.
void makeLabels()
{
    ProcPage& p = procPage();
    if (p.sub == PROC_PAGE_APPROACH) return;
    p.listPage = ProcGetListPage(p.firstIndex, p.labels, p.sub == PROC_PAGE_DEPARTURE ? 1 : 2);
}

// The length of the list the line keys show, which is also the limit for a pressed key: runways on
// the departure page, procedures on the arrival page.
uint8_t labelCount()
{
    const ProcPage& p = procPage();
    return p.sub == PROC_PAGE_DEPARTURE ? p.runways : p.procedures;
}

// ---- drawing ---------------------------------------------------------------------------------------

void sendTitle(const char* text)
{
    uint8_t* r = g2s_alloc(sizeof(PageTitle));
    if (r == nullptr) return;   // reported by the allocation
    // The whole title field is zeroed first, so the bytes behind a short title hold nothing left
    // over from the buffer.
    std::memset(r + kSignalPayload, 0, kPageTitleSize);
    ProcFormatText(text, reinterpret_cast<char*>(r + kSignalPayload), kPageTitleSize);
    g2s_output(SIG_PAGE_TITLE, procProcess_().pid, makePid(TASK_UI_MAI, 0), r);
}

// Loads the route of the current selection without drawing it. The old preview is wiped first so
// that nothing of the former procedure remains, and the state set at the end is what lets
// procDrawSelection(false) show the map.
void buildPreview()
{
    ProcPage& p = procPage();
    std::memset(&p.preview, 0, sizeof p.preview);
    p.selection = procCurrentSelection();
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE: LoadDepartureProc(&p.preview, p.selection); break;
    case PROC_PAGE_ARRIVAL: LoadArrivalProc(&p.preview, p.selection); break;
    default: LoadApproachProc(&p.preview, p.selection); break;
    }
    p.previewState = PROC_PREVIEW_BUILT;
}

void drawPreviewMap(DisplayContext* dc)
{
    ProcPage& p = procPage();
    // The order matters: the window is set before the map is fitted into it, and the cover comes
    // last because it lies over the map's edges and prints the range text from the buffer handed
    // to the fit.
    MapSetWindow(kMapCentreX, kMapCentreY, kMapRadius, kMapWidth, kMapHeight);
    char range[kMapRangeLabelSize] = "5nm";
    SysModeData mode{};
    mode.distance_units = SysModeGetDistanceUnits();
    const FitCover cover{kFrameBand, kFrameColumn, pageText(p.sub).rangeX};
    navmapFitAll(dc, p.preview, 0.0f, 0, range, sizeof range, &mode, &cover);
    navmapDrawFitCover(dc, cover, p.frame, range);
}

// The text lives in one static buffer that the next call overwrites, so it must be used at once
// and under the lock. Without an airport it is empty. The precision in the format stops the copy
// before the last byte of the ident field, so the field need not be terminated.
const char* airportIdent()
{
    const ProcPage& p = procPage();
    static char ident[8];
    const DbKey key = procSelectionAirport(p.sub);
    ident[0] = '\0';
    if (key != 0) {
        const WaypointRef w = GetWaypoint(key);
        std::snprintf(ident, sizeof ident, "%.*s", static_cast<int>(sizeof w.ident - 1), w.ident);
    }
    return ident;
}

// The field after `field` going forward or back, skipping empty fields (the field itself when no
// other is filled).
uint8_t stepField(uint8_t field, bool forward)
{
    // The field numbers differ by page. Departure has runway, procedure, transition; arrival has
    // procedure, runway, transition; approach has procedure, transition. stepValue, lineKey and
    // the list drawing use the same numbers.
    const ProcPage& p = procPage();
    bool filled[3] = {};
    uint8_t fields = 3;
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE: filled[0] = p.runways > 0; filled[1] = true; filled[2] = p.transitions > 0; break;
    case PROC_PAGE_ARRIVAL: filled[0] = true; filled[1] = p.runways > 0; filled[2] = p.transitions > 0; break;
    default:
        fields = 2;
        filled[0] = true;
        filled[1] = p.transitions > 0;
        break;
    }
    uint8_t f = field < fields ? field : 0;
    // Tries each of the other fields once. On an arrival without runways, a step forward from 0
    // passes the empty field 1 and stops at 2. Going back, fields is added before the remainder is
    // taken, so 0 leads to 2 and not to a negative number.
    for (uint8_t i = 0; i + 1 < fields; ++i) {
        f = static_cast<uint8_t>(forward ? (f + 1) % fields : (f + fields - 1) % fields);
        if (filled[f]) return f;
    }
    return field < fields ? field : 0;
}

// One step of the value under the cursor; true when it changed.
bool stepValue(bool forward)
{
    ProcPage& p = procPage();
    // Values stop at the ends of their list instead of wrapping: with 3 entries, a step forward
    // from 2 changes nothing. The false result keeps procSelectionKey from redrawing and from
    // restarting the preview delay.
    auto step = [forward](uint8_t& value, uint8_t count) {
        if (count == 0) return false;
        if (forward && value + 1 < count) {
            ++value;
            return true;
        }
        if (!forward && value > 0) {
            --value;
            return true;
        }
        return false;
    };
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE:
        if (p.field == 0) {
            if (!step(p.runway, p.runways)) return false;
            // The dependent indexes go back to 0 before the rebuild, because an old index would
            // point at an unrelated entry of the new lists.
            p.procedure = p.transition = 0;
            buildDepartureProcedures();
            buildDepartureTransitions();
            return true;
        }
        if (p.field == 1) {
            if (!step(p.procedure, p.procedures)) return false;
            p.transition = 0;
            buildDepartureTransitions();
            return true;
        }
        return step(p.transition, p.transitions);
    case PROC_PAGE_ARRIVAL:
        if (p.field == 0) {
            if (!step(p.procedure, p.procedures)) return false;
            p.transition = p.runway = 0;
            buildArrivalParts();
            return true;
        }
        // Neither the runway nor the transition of an arrival changes another list, so nothing is
        // rebuilt.
        if (p.field == 1) return step(p.runway, p.runways);
        return step(p.transition, p.transitions);
    default:
        if (p.field == 0) {
            if (!step(p.procedure, p.procedures)) return false;
            p.transition = 0;
            // The approach list itself stays, since airport and type are unchanged; only the
            // transitions belong to the approach just chosen.
            p.transitions = ProcGetApprTrans(p.procedure, 0, nullptr, nullptr);
            return true;
        }
        return step(p.transition, p.transitions);
    }
}

// On the approach page each of the five keys is a type. On the other two, keys 0 to 3 choose an
// entry of the shown labels and key 4 turns the label page.
void lineKey(uint8_t line)
{
    ProcPage& p = procPage();
    if (p.sub == PROC_PAGE_APPROACH) {
        // A type without approaches is accepted too: the list becomes empty and the page shows its
        // notice until another type is chosen.
        p.approachType = line;
        p.field = 0;
        p.procedure = p.transition = 0;
        buildApproaches();
        procDrawSelection(true);
        if (!p.hosted) procSendSelectionLabels();
        return;
    }
    if (line == 4) {
        // Turning the label page leaves the selection alone, so the labels are sent again but the
        // page is not redrawn and the preview timer is not touched.
        if (p.listPage == 1) p.firstIndex = static_cast<uint8_t>(p.firstIndex + 4);
        else if (p.listPage == 2) p.firstIndex = 0;
        else return;
        makeLabels();
        if (!p.hosted) procSendSelectionLabels();
        return;
    }
    const unsigned at = p.firstIndex + line;
    if (at >= labelCount()) return;
    const uint8_t entry = static_cast<uint8_t>(at);
    if (p.sub == PROC_PAGE_DEPARTURE) {
        // Pressing the entry already chosen keeps the procedure and transition picked under it,
        // which the code below would reset.
        if (entry == p.runway) return;
        p.runway = entry;
        p.procedure = p.transition = 0;
        buildDepartureProcedures();
        buildDepartureTransitions();
        // After a runway the cursor goes on to the procedure. It stays on the transition if it was
        // there and the new runway's first procedure has transitions.
        if (!(p.field == 2 && p.transitions > 0)) p.field = 1;
    } else {
        if (entry == p.procedure) return;
        p.procedure = entry;
        p.runway = p.transition = 0;
        buildArrivalParts();
        // The cursor moves to what is left to choose: the transition if there is one, otherwise
        // the runway, otherwise it stays on the procedure.
        p.field = p.transitions > 0 ? 2 : (p.runways > 0 ? 1 : 0);
    }
    procDrawSelection(true);
}

}  // namespace

// The host's airport goes before the page's own flight plan. Otherwise departures take the origin,
// arrivals the destination, and approaches follow p.atDestination. The callers treat a key of 0 as
// no airport.
DbKey procSelectionAirport(uint8_t sub)
{
    const ProcPage& p = procPage();
    if (p.hosted) return p.hostedAirport;
    const bool origin = sub == PROC_PAGE_DEPARTURE || (sub == PROC_PAGE_APPROACH && !p.atDestination);
    return origin ? p.summary.origin.key : p.summary.destination.key;
}

// The caller must already have set p.hosted, p.hostedAirport and p.select, as procSelectFromPlan
// does. p.sub is stored first because the list, label and drawing steps read it from the page.
void procStartSelection(uint8_t sub, const ProcData* preselect)
{
    ProcPage& p = procPage();
    p.sub = sub;
    buildLists(preselect);
    p.firstIndex = 0;
    makeLabels();
    // A hosted selection starts on the plan page's thread, which arms no timer of this process:
    // its first preview is drawn at once.
    if (p.hosted && !listEmpty()) {
        buildPreview();
        procDrawSelection(false);
    } else {
        // Cleared before the draw, so a hosted start with an empty list does not find a pending
        // state there and touch the timer from the plan page's thread. If an older timer still
        // fires, procPreviewDue finds the list empty and draws nothing.
        p.previewState = PROC_PREVIEW_IDLE;
        procDrawSelection(true);
    }
    procSendSelectionLabels();
}

// With `delay` the page is drawn without its map and the preview is put off; this is for a changed
// selection. Without it the map is drawn, provided the preview is built. An empty list drops a
// waiting preview in either case.
void procDrawSelection(bool delay)
{
    ProcPage& p = procPage();
    G2Process& s = procProcess_();
    DisplayContext* dc = p.select;
    if (dc == nullptr || !isSelectionPage(p.sub)) return;
    gfxClearContext(dc, kBackground);
    const bool empty = listEmpty();
    if (empty) {
        if (p.previewState == PROC_PREVIEW_PENDING) g2pCancelTimer(s, TMR_PROC_BLINK);
        p.previewState = PROC_PREVIEW_IDLE;
    } else if (delay) {
        // Only on this process's thread (a hosted start draws its preview at once instead).
        g2pArmTimer(s, TMR_PROC_BLINK, kPreviewDelayMs);
        // This also marks a preview built earlier as out of date: until it is rebuilt, a redraw
        // cannot show the map of the former selection.
        p.previewState = PROC_PREVIEW_PENDING;
    } else if (p.previewState == PROC_PREVIEW_BUILT) {
        // The map goes first, so the identifier and the lists drawn afterwards lie on top of it.
        drawPreviewMap(dc);
    }
    procSendFunctionKeys();
    sendTitle(pageText(p.sub).title);
    TextStyle ident = p.main;
    ident.colour = kIdentColour;
    gfxDrawText(dc, 10, 5, airportIdent(), ident);
    if (empty) {
        gfxDrawLine(dc, 5, 30, 160, 30, p.rule);
        TextStyle notice = p.main;
        notice.colour = kEmptyColour;
        notice.flags = kTextCentreOnX;
        // Two pixels are added to the font height as line spacing. With a font 14 high the three
        // lines stand at y 85, 101 and 117.
        const int32_t h = gfxFontHeight(notice) + 2;
        const PageText& t = pageText(p.sub);
        for (int32_t i = 0; i < 3; ++i) gfxDrawText(dc, 80, 85 + i * h, t.empty[i], notice);
    } else if (p.sub == PROC_PAGE_DEPARTURE) {
        ProcDrawSIDList(dc, p.runway, p.procedure, p.transition, p.field);
    } else if (p.sub == PROC_PAGE_ARRIVAL) {
        ProcDrawSTARList(dc, p.runway, p.procedure, p.transition, p.field);
    } else {
        ProcDrawApprList(dc, p.procedure, p.transition, p.field);
    }
    gfxSwapBuffers(dc);
}

// Sends the labels that match what lineKey does with each key, so a change to one needs the other.
// Sub-pages that are no selection page return before menuShow and leave the menu as it is.
void procSendSelectionLabels()
{
    const ProcPage& p = procPage();
    if (p.sub == PROC_PAGE_APPROACH) {
        menuSetLabels(kMenuColour, kTypeLabels[0], kTypeLabels[1], kTypeLabels[2], kTypeLabels[3], kTypeLabels[4]);
        if (p.approachType < kProcApproachTypes) menuSetAttribute(p.approachType, MENU_INVERSE);
    } else if (isSelectionPage(p.sub)) {
        const char* fifth = p.listPage == 1 ? "More" : (p.listPage == 2 ? "Main" : "");
        menuSetLabels(kMenuColour, p.labels[0], p.labels[1], p.labels[2], p.labels[3], fifth);
    } else {
        return;
    }
    menuShow();
}

void procSelectionKey(uint8_t key)
{
    ProcPage& p = procPage();
    if (!isSelectionPage(p.sub)) return;
    switch (key) {
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    // The subtraction requires the line key codes to fall by one from KEY_LINE1 to KEY_LINE5,
    // which gives 0 to 4.
    case KEY_LINE5: lineKey(static_cast<uint8_t>(KEY_LINE1 - key)); return;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT_FAST:
        if (listEmpty()) return;
        p.field = stepField(p.field, key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST);
        // A preview still waiting for its delay is built now.
        if (p.previewState == PROC_PREVIEW_PENDING) {
            // Moving the cursor does not change the selection, so there is no reason to wait
            // longer. The timer is stopped so that it does not build the same preview a second
            // time.
            g2pCancelTimer(procProcess_(), TMR_PROC_BLINK);
            buildPreview();
        }
        procDrawSelection(false);
        return;
    case KEY_INNER_LEFT:
    case KEY_INNER_RIGHT:
    case KEY_INNER_LEFT_FAST:
    case KEY_INNER_RIGHT_FAST:
        if (stepValue(key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST)) procDrawSelection(true);
        return;
    default: return;
    }
}

// The end of the preview delay. The page may have been left or its list emptied in the meantime;
// then the state returns to idle and nothing is drawn.
void procPreviewDue()
{
    ProcPage& p = procPage();
    const bool shown = procProcess_().state == PROC_SHOWN && !p.hosted;
    if (!(shown || p.hosted) || !isSelectionPage(p.sub) || listEmpty()) {
        p.previewState = PROC_PREVIEW_IDLE;
        return;
    }
    buildPreview();
    procDrawSelection(false);
}

// Turns the indexes into a record through the procedure library. Approaches have no runway field
// on this page and pass 0 for it. The indexes belong to the lists last built, so the lists must be
// current when this is called.
ProcData procCurrentSelection()
{
    const ProcPage& p = procPage();
    switch (p.sub) {
    case PROC_PAGE_DEPARTURE: return ProcGetProcData(PROC_DEPARTURE, p.procedure, p.runway, p.transition, 0);
    case PROC_PAGE_ARRIVAL: return ProcGetProcData(PROC_ARRIVAL, p.procedure, p.runway, p.transition, 0);
    case PROC_PAGE_APPROACH:
        return ProcGetProcData(PROC_APPROACH, p.procedure, 0, p.transition,
                               p.approachType < kProcApproachTypes ? p.approachType : 0);
    default: return ProcData{};
    }
}

// Gives a fix only while the cursor stands on the transition: field 1 on the approach page, field
// 2 on the others. On the approach page entry 0 counts as no fix, while on the others it is an
// ordinary entry. 0 means there is none.
DbKey procSelectedTransitionFix()
{
    const ProcPage& p = procPage();
    if (!isSelectionPage(p.sub) || listEmpty()) return 0;
    if (p.sub == PROC_PAGE_APPROACH) {
        if (p.field != 1 || p.transition == 0) return 0;
    } else if (p.field != 2 || p.transitions == 0) {
        return 0;
    }
    return GetTransAddr(kindOf(p.sub), p.transition);
}

// ---- the hosted calls ------------------------------------------------------------------------------

void procSelectFromPlan(DisplayContext* dc, const ProcData& record, int32_t preselect)
{
    // A record of another kind returns before anything is stored, so the page keeps its state.
    // Otherwise the hosting fields are set before the start, which reads them to find the airport
    // and draws into the given context at once.
    ProcPage& p = procPage();
    uint8_t sub = 0;
    switch (record.kind) {
    case PROC_APPROACH: sub = PROC_PAGE_APPROACH; break;
    case PROC_DEPARTURE: sub = PROC_PAGE_DEPARTURE; break;
    case PROC_ARRIVAL: sub = PROC_PAGE_ARRIVAL; break;
    default: return;
    }
    p.select = dc;
    p.hostedAirport = record.airportKey;
    p.hosted = 1;
    p.atDestination = 1;
    procStartSelection(sub, preselect ? &record : nullptr);
}

// Answers 1 only for the approach page with at least one approach listed; a hosted departure or
// arrival gives 0.
void procIsSelecting(uint8_t* flag)
{
    const ProcPage& p = procPage();
    *flag = p.sub == PROC_PAGE_APPROACH && p.procedures > 0 ? 1 : 0;
}

void procGetSelectedData(ProcData* out) { *out = procCurrentSelection(); }

void procGetSelectedTransition(DbKey* out)
{
    // While no transition fix is under the cursor, the host gets the airport itself.
    const DbKey fix = procSelectedTransitionFix();
    *out = fix != 0 ? fix : procPage().hostedAirport;
}

void procCheckAvailable(const ProcData& record, int32_t* flag)
{
    *flag = 0;
    // The flag is already 0 here, so a missing key, a waypoint that is no airport and an unknown
    // kind all answer that nothing is available. The page's own selection is not changed.
    const DbKey airport = record.airportKey;
    if (airport == 0 || !IsWptAirport(airport)) return;
    switch (record.kind) {
    case PROC_DEPARTURE: *flag = ProcGetSIDRwy(airport, 0, nullptr, nullptr) > 0; break;
    case PROC_ARRIVAL: *flag = ProcGetSTARs(airport, 0, nullptr, nullptr) > 0; break;
    case PROC_APPROACH: *flag = ProcGetApprs(airport, 5, 0, nullptr, nullptr) > 0; break;
    default: break;
    }
}

void procRefreshSoftkeys() { procSendSelectionLabels(); }
