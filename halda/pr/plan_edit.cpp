// The edit list of a plan (the modified plan, or a library plan edited in place) and the
// active-plan view: the modify menu of the cursor row, the identifier entry of origin,
// destination, alternate and waypoints, deletion, execution and their boxes. Every change is a
// call into the flight-plan manager; every cursor comes back bounded to the rows it indexes.
#include <cstdio>
#include <initializer_list>

#include "enterwpt.h"
#include "fp.h"
#include "key_codes.h"
#include "plan_page.h"
#include "plan_proc.h"
#include "proc_airway.h"
#include "sig_ids.h"

namespace {

constexpr uint8_t kMenuColour = 47;

// Brings a cursor into the list: with 5 rows, 7 becomes 4. An empty list gives 0, which indexes no
// row, so users of the result still have to test the count.
uint8_t bounded(uint8_t cursor, uint8_t count)
{
    if (count == 0) return 0;
    return cursor < count ? cursor : static_cast<uint8_t>(count - 1);
}

// The row under the edit cursor, or null when there is none. It points into the page's list, so
// its contents change with the next relist.
const DisplayLeg* cursorRow()
{
    const PlanPage& p = planPage();
    return p.editCursor < p.editCount ? &p.editRows[p.editCursor] : nullptr;
}

bool isKind(const DisplayLeg* r, std::initializer_list<int32_t> kinds)
{
    if (r == nullptr) return false;
    for (int32_t k : kinds)
        if (r->kind == k) return true;
    return false;
}

// Legs that end a plan without a procedure take the destination's menu when they are the last row.
bool endsLikeDestination(const DisplayLeg* r)
{
    const PlanPage& p = planPage();
    // The last row is recognised by its address, so r must point into editRows; a copy of the row
    // would never match.
    return r != nullptr && p.editCount > 0 && r == &p.editRows[p.editCount - 1] && r->procedure == 0 &&
           isKind(r, {LEG_AF, LEG_CF, LEG_DF, LEG_RF, LEG_HA, LEG_HF, LEG_HM, DLK_OBS});
}

// Label and action share one index, so the key beside a label finds its action. The index is not
// checked and must be 0 to 4.
void setLine(uint8_t (&actions)[5], const char* (&labels)[5], int32_t line, const char* label, uint8_t action)
{
    labels[line] = label;
    actions[line] = action;
}

// The step passed in decides what boxKey does on ENTER. planNumberDuplicate has to run first, as
// the text shows its number.
void showDuplicateNotice(uint8_t step, const char* second)
{
    PlanPage& p = planPage();
    char line[96];
    std::snprintf(line, sizeof line, "Comment(;4%s;0)?", p.duplicateText);
    p.step = step;
    planPopup("Duplicate FPL name,", second, line, "", "ENTER to Continue", "", "", 5);
}

// The edit list shown again after a change (step 0), refreshed each second for the modified plan.
void showList()
{
    planPage().step = PLAN_STEP_LIST;
    planShowSelected();
    planRefreshWhenModified();
}

void afterPointChange(uint8_t result)
{
    PlanPage& p = planPage();
    // The manager answers kNone when the change did not fit; the full box is shown and the list is
    // not read again.
    if (result == kNone) {
        planShowFull();
        return;
    }
    // A changed origin or destination can make a library plan equal to another one. It is
    // renumbered at once, and the relist waits for ENTER on the notice.
    if (planEditingLibrary() && IsDuplicateLibraryFp(planSelectedFlight()) == 1) {
        planNumberDuplicate(planSelectedFlight());
        showDuplicateNotice(PLAN_STEP_DUP_POINT, "New");
        return;
    }
    const uint8_t row = p.editCursor;
    planRelistCursor();
    // A change made from the header row leaves the cursor there, wherever the relist put it.
    if (row == 0) p.editCursor = 0;
    showList();
}

void entryEnter()
{
    PlanPage& p = planPage();
    const WaypointRef point = EnterWptGetWaypoint();
    const uint8_t flight = planSelectedFlight();
    switch (p.entryField) {
    case PLAN_FIELD_ORIGIN: afterPointChange(SetOrigin(flight, point)); return;
    case PLAN_FIELD_DEST: afterPointChange(SetDestination(flight, point)); return;
    case PLAN_FIELD_ALTERNATE: {
        SetAlternate(flight, &point);
        // After an alternate the cursor returns to the same row number, not the same leg, bounded
        // in case the list became shorter.
        const uint8_t row = p.editCursor;
        planRelistCursor();
        p.editCursor = bounded(row, p.editCount);
        showList();
        return;
    }
    case PLAN_FIELD_WAYPOINT:
        // Kept as the start value of the next waypoint insertion, since planStartEntry does not
        // reseed that field from the cursor row.
        p.entrySeed = point;
        p.newLeg = InsertWaypoint(flight, planCursorLeg(), point);
        if (p.newLeg == kNone) {
            planShowFull();
            return;
        }
        // The cursor moves to the new leg, so the next insertion works from there.
        planRelist(p.newLeg);
        showList();
        return;
    case PLAN_FIELD_MODIFY_WPT:
        p.entrySeed = point;
        ModifyWaypoint(flight, planCursorLeg(), point);
        planRelistCursor();
        showList();
        return;
    // A new plan needs two points, which the code after the switch collects in two passes.
    case PLAN_FIELD_NEW_MOD:
    case PLAN_FIELD_NEW_LIB:
        break;
    default: g2pReportUnexpectedAnswer(planProcess_().pid, p.entryField); return;
    }
    // The first ENTER keeps the origin and opens the same field again with secondPoint 1. The
    // second ENTER falls through with both points known. No plan has been touched until then, so
    // backing out after the first leaves nothing to undo.
    if (!p.secondPoint) {
        p.origin = point;
        planStartEntry(p.entryField, 1);
        return;
    }
    p.destination = point;
    if (p.entryField == PLAN_FIELD_NEW_MOD) {
        // Cleared first, so no legs of an earlier modified plan remain between the two new points.
        ClearModFp();
        SetOrigin(FLIGHT_MOD, p.origin);
        SetDestination(FLIGHT_MOD, p.destination);
        p.catalogRow = planRebuildCatalog(FLIGHT_MOD);
        planRelist(kNone);
        showList();
        return;
    }
    const uint8_t created = AllocLibrarySlot();
    if (created == kNone) {
        // The slot may be gone by now although it was tested before the entry. The catalogue is
        // drawn first and the storage-full box goes on top, where planCatalogKey answers it.
        planBackToCatalog();
        planStorageFull();
        return;
    }
    p.lastLibraryFlight = created;
    SetOrigin(created, p.origin);
    SetDestination(created, p.destination);
    p.catalogRow = planRebuildCatalog(created);
    // The new plan already exists in its slot. The notice only tells its number, and its edit list
    // is read once ENTER is pressed.
    if (IsDuplicateLibraryFp(created) == 1) {
        planNumberDuplicate(created);
        showDuplicateNotice(PLAN_STEP_DUP_NEW, "Saved with");
        return;
    }
    planRelist(kNone);
    p.step = PLAN_STEP_LIST;
    planShowSelected();
}

void entryKey(uint8_t key)
{
    PlanPage& p = planPage();
    // The range test needs the knob key codes to be consecutive, from KEY_OUTER_LEFT to
    // KEY_INNER_RIGHT_FAST.
    if (key == KEY_CRSR || (key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST)) {
        EnterWptKey(key);
        planDrawFieldTitle();
        gfxSwapBuffers(planContext());
        return;
    }
    if (key == KEY_ENTER) {
        entryEnter();
        return;
    }
    if (key == KEY_FN_BACK) {
        // A new plan has no list to go back to, so the entry is left for the catalogue, from the
        // second point as well as the first.
        if (p.entryField == PLAN_FIELD_NEW_MOD || p.entryField == PLAN_FIELD_NEW_LIB) planBackToCatalog();
        else showList();
        return;
    }
    g2pReportUnexpectedAnswer(planProcess_().pid, key);
}

PlanBoxLines lines(std::initializer_list<const char*> texts)
{
    // Zeroed, so lines not given are empty strings; planShowBox passes all seven whatever the
    // count. Texts after the seventh are dropped and long ones are cut to the line.
    PlanBoxLines b{};
    for (const char* t : texts) {
        if (b.count >= 7) break;
        std::snprintf(b.line[b.count], sizeof b.line[b.count], "%s", t);
        ++b.count;
    }
    return b;
}

// CLR on the edit list: refused, done at once for a single leg, or asked first.
void deleteCursorRow()
{
    PlanPage& p = planPage();
    const DisplayLeg* r = cursorRow();
    if (r == nullptr) return;
    // deleteCount was set by planDrawModifyMenu for this row: 0 means refused, kNone one leg that
    // needs no question, and another value the number of legs to ask about.
    if (p.deleteCount == 0) {
        p.step = PLAN_STEP_REFUSED;
        planPopup("Deletion of", "selected leg", "not allowed", "", "CLR to exit", "", "", 5);
        return;
    }
    // Directs, airways and procedures are asked about even when the count is kNone.
    if (p.deleteCount == kNone && !r->direct && !isKind(r, {DLK_DPRT, DLK_ARWY, DLK_ARVL, DLK_APPR})) {
        // The deletion runs first and its result tells planRelist which leg the cursor goes to.
        planRelist(DeleteFromFp(planSelectedFlight(), r->leg));
        showList();
        return;
    }
    p.step = PLAN_STEP_DELETE;
    planConfirmDelete();
}

void confirmExecute()
{
    PlanPage& p = planPage();
    const CatalogEntry& row = planSelectedEntry();
    if (row.kind == CATALOG_LIBRARY) {
        // The rebuild refreshes the row, so the entry is fetched again before its title and
        // comment go into the box. The edits are saved before the question is asked and stay saved
        // if the answer is CLR.
        p.catalogRow = planRebuildCatalog(row.flight);
        const CatalogEntry& again = planSelectedEntry();
        SaveLibraryFp(again.flight);
        planShowBox(planExecuteBox(true, IsNearLibraryOrigin(static_cast<uint8_t>(again.flight - FLIGHT_LIB)) == 1, again));
    } else {
        // Any result of RebuildModFp other than 1 adds the "No Active Leg" warning; the plan can
        // still be executed.
        planShowBox(planExecuteBox(false, RebuildModFp() == 1, row));
    }
    p.step = PLAN_STEP_EXECUTE;
}

void execute()
{
    PlanPage& p = planPage();
    G2Process& s = planProcess_();
    // The page goes from edit list to view, so one refresh timer is exchanged for the other.
    g2pCancelTimer(s, TMR_PLAN_EDIT_REFRESH);
    p.step = PLAN_STEP_LIST;
    g2pArmTimer(s, TMR_PLAN_VIEW_REFRESH, kPlanRefreshMs);
    uint8_t activeLeg = kNone;
    // This choice reads the selected catalogue row, so it must be made before the rebuild and
    // before planOpenView sets the row to 0.
    if (planEditingLibrary()) ActivateLibraryFp(planSelectedFlight(), &activeLeg);
    else ExecMod(&activeLeg);
    planRebuildCatalog(FLIGHT_ACT);
    planOpenView(activeLeg);
    // A page opened on request reports back once; the flag is cleared so that a later execution
    // does not report again.
    if (p.openedByRequest) {
        planSendReturnToRequester();
        p.openedByRequest = 0;
    }
}

void boxKey(uint8_t key)
{
    PlanPage& p = planPage();
    G2Process& s = planProcess_();
    const bool enter = key == KEY_ENTER;
    // An open box swallows every other key. Which of the two gets an answer depends on the step:
    // both for the questions, ENTER only for the duplicate notices, CLR only for the refusals.
    if (!enter && key != KEY_CLR) return;
    switch (p.step) {
    case PLAN_STEP_DELETE: {
        planClosePopup();
        p.step = PLAN_STEP_LIST;
        if (!enter) return;
        const DisplayLeg* r = cursorRow();
        if (r == nullptr) return;
        // Deleting from the header row removes the whole plan, and the entry of a new one of the
        // same sort follows. The refresh timer is stopped first because no list is on screen
        // during that entry.
        if (r->kind == DLK_HEAD && !planEditingLibrary()) {
            g2pCancelTimer(s, TMR_PLAN_EDIT_REFRESH);
            ClearModFp();
            planRelist(kNone);
            p.catalogRow = 1;
            planStartEntry(PLAN_FIELD_NEW_MOD, 0);
        } else if (r->kind == DLK_HEAD) {
            // Frees the slot, then settles the catalogue cursor as the delete box of the catalogue
            // does: back one row if it was on the last.
            FreeLibraryFp(planSelectedFlight());
            planRebuildCatalog(FLIGHT_ACT);
            if (p.catalogRow >= p.catalogCount && p.catalogRow > 0) --p.catalogRow;
            planClampCatalogRow();
            planStartEntry(PLAN_FIELD_NEW_LIB, 0);
        } else {
            planRelist(DeleteFromFp(planSelectedFlight(), r->leg));
            showList();
        }
        return;
    }
    case PLAN_STEP_EXECUTE:
        planClosePopup();
        p.step = PLAN_STEP_LIST;
        if (enter) execute();
        return;
    case PLAN_STEP_DUP_NEW:
        if (!enter) return;
        planClosePopup();
        p.step = PLAN_STEP_LIST;
        // The cursor goes to the plan just created before planRelist, which lists the selected
        // flight.
        p.catalogRow = planRebuildCatalog(p.lastLibraryFlight);
        planRelist(kNone);
        planShowSelected();
        return;
    case PLAN_STEP_DUP_POINT:
        if (!enter) return;
        planClosePopup();
        // Does the relist that afterPointChange put off; showList then resets the step.
        planRelistCursor();
        showList();
        return;
    case PLAN_STEP_REFUSED:
    case PLAN_STEP_FULL:
        if (enter) return;
        planClosePopup();
        p.step = PLAN_STEP_LIST;
        return;
    default: return;
    }
}

// The active plan copied to the modified plan and edited, the cursor on the view cursor's row.
void editFromView()
{
    PlanPage& p = planPage();
    G2Process& s = planProcess_();
    g2pCancelTimer(s, TMR_PLAN_VIEW_REFRESH);
    g2pArmTimer(s, TMR_PLAN_EDIT_REFRESH, kPlanRefreshMs);
    p.mode = PLAN_MODE_EDIT;
    ActToMod();
    p.catalogRow = planRebuildCatalog(FLIGHT_MOD);
    planRelist(kNone);
    // The modified plan is a fresh copy of the active one, so the view's row number is used for
    // the edit list too, bounded in case the lists differ in length.
    p.editCursor = bounded(p.viewCursor, p.editCount);
    planShowSelected();
}

}  // namespace

void planStartModify(uint8_t action)
{
    // A menu line without an action returns before the timer is cancelled, so a press on it leaves
    // the list refreshing.
    if (action == PLAN_ACT_NONE) return;
    // Stopped so the list is not refreshed while an entry or selection is on screen; showList arms
    // it again for the modified plan.
    g2pCancelTimer(planProcess_(), TMR_PLAN_EDIT_REFRESH);
    switch (action) {
    case PLAN_ACT_ORIGIN: planStartEntry(PLAN_FIELD_ORIGIN, 0); return;
    case PLAN_ACT_DEST: planStartEntry(PLAN_FIELD_DEST, 0); return;
    case PLAN_ACT_ALTERNATE: planStartEntry(PLAN_FIELD_ALTERNATE, 0); return;
    case PLAN_ACT_INSERT_WPT: planStartEntry(PLAN_FIELD_WAYPOINT, 0); return;
    case PLAN_ACT_MODIFY_WPT: planStartEntry(PLAN_FIELD_MODIFY_WPT, 0); return;
    case PLAN_ACT_INSERT_AIRWAY:
    case PLAN_ACT_MODIFY_AIRWAY: planStartAirwayPick(action); return;
    case PLAN_ACT_DEPARTURE:
    case PLAN_ACT_ARRIVAL:
    case PLAN_ACT_APPROACH: planStartProcSelection(action); return;
    default: g2pReportUnexpectedAnswer(planProcess_().pid, action); return;
    }
}

// Builds the question from the current row and deleteCount and leaves the step to the caller.
void planConfirmDelete()
{
    const PlanPage& p = planPage();
    const DisplayLeg* r = cursorRow();
    if (r == nullptr) return;
    planShowBox(planDeleteBox(*r, p.deleteCount, planSelectedEntry()));
}

void planShowBox(const PlanBoxLines& b)
{
    planPopup(b.line[0], b.line[1], b.line[2], b.line[3], b.line[4], b.line[5], b.line[6], b.count);
}

// The precision keeps each read inside its field even if no terminator is there. The arrays are
// taken by reference so that sizeof gives 96 and not the size of a pointer.
void planTitleLines(const CatalogEntry& plan, char (&title)[96], char (&comment)[96])
{
    std::snprintf(title, sizeof title, ";4%.*s", static_cast<int>(sizeof plan.title - 1), plan.title);
    std::snprintf(comment, sizeof comment, ";4%.*s;2?", static_cast<int>(sizeof plan.comment - 1), plan.comment);
}

PlanBoxLines planDeleteBox(const DisplayLeg& r, uint8_t deleteCount, const CatalogEntry& plan)
{
    char a[96], b[96];
    // Tested before the kinds, because a direct can be on a row of another kind and then only the
    // direct is removed.
    if (r.direct) return lines({"Delete Direct,", "restore original", "leg?", "", "ENTER for Yes,", "CLR for No"});
    if (r.kind == DLK_HEAD) {
        planTitleLines(plan, a, b);
        return lines({"Delete all legs of", "Flightplan", a, b, "", "ENTER for Yes,", "CLR for No"});
    }
    if (r.kind == DLK_ARWY) {
        std::snprintf(a, sizeof a, ";4%.*s|%.*s;2?", static_cast<int>(sizeof r.fix1 - 1), r.fix1,
                      static_cast<int>(sizeof r.fix3 - 1), r.fix3);
        return lines({"Delete all legs of", a, "", "ENTER for Yes,", "CLR for No"});
    }
    if (isKind(&r, {DLK_APPR, DLK_ARVL, DLK_DPRT})) {
        std::snprintf(a, sizeof a, "%.*s?", static_cast<int>(sizeof r.fix1 - 1), r.fix1);
        return lines({"Delete all legs of", a, "", "ENTER for Yes", "CLR for NO"});
    }
    // A count of 1 is the leg alone; 3 reads "leg and 2 succeeding Legs?". The value kNone does
    // not get here from deleteCursorRow, which asks with it only for the rows handled above.
    if (deleteCount == 1) return lines({"Delete", "selected leg?", "", "ENTER for Yes,", "CLR for No"});
    std::snprintf(a, sizeof a, "leg and %d", static_cast<int>(deleteCount) - 1);
    return lines({"Delete selected", a, "succeeding Legs?", "", "ENTER for Yes,", "CLR for No"});
}

PlanBoxLines planExecuteBox(bool library, bool activeLegOrNear, const CatalogEntry& plan)
{
    // In both forms a false flag adds the "No Active Leg Defined" lines. With a library plan's
    // title and comment this fills all seven lines a box can hold.
    if (!library) {
        if (activeLegOrNear) return lines({"Replace Active", "with Modified?", "", "ENTER for Yes,", "CLR for No"});
        return lines({"Replace Active", "with Modified?", ";6No Active Leg", "Defined", ";2ENTER for Yes,", "CLR for No"});
    }
    char a[96], b[96];
    planTitleLines(plan, a, b);
    if (activeLegOrNear) return lines({"Replace Active with", a, b, "", "ENTER for Yes,", "CLR for No"});
    return lines({"Replace Active with", a, b, ";6No Active Leg", "Defined", ";2ENTER for Yes,", "CLR for No"});
}

namespace {

// GetFpLegList of `flight` into one of the page's lists, the cursor on `leg` (255 none), else where
// the cursor row's link is; the count and the cursor come back bounded to the rows.
void relistRows(uint8_t flight, DisplayLeg (&rows)[kFpLegRows], uint8_t& count, uint8_t& cursor, uint8_t leg)
{
    uint8_t revision = kNone;
    // The link is read before GetFpLegList overwrites the rows; 0 stands for no link.
    const int32_t link = cursor < count ? rows[cursor].link : 0;
    const uint8_t row = GetFpLegList(flight, rows, &count, &revision, leg, planPage().expanded, 1, link, 1);
    // The count is limited first, since the cursor is then bounded by it. A row of kNone puts the
    // cursor at the top.
    if (count > kFpLegRows) count = kFpLegRows;
    cursor = bounded(row == kNone ? 0 : row, count);
}

// The same keeping the cursor on its leg, or on the header row (which has no leg).
void relistAtCursor(uint8_t flight, DisplayLeg (&rows)[kFpLegRows], uint8_t& count, uint8_t& cursor)
{
    // Noted before the rows are replaced. The header has no leg to search for, so its cursor is
    // put back on row 0 by hand.
    const bool onHeader = cursor < count && rows[cursor].kind == DLK_HEAD;
    relistRows(flight, rows, count, cursor, cursor < count ? rows[cursor].leg : kNone);
    if (onHeader && count > 0) cursor = 0;
}

}  // namespace

// Lists the flight of the selected catalogue row, so catalogRow must be settled before the call.
void planRelist(uint8_t leg)
{
    PlanPage& p = planPage();
    relistRows(planSelectedFlight(), p.editRows, p.editCount, p.editCursor, leg);
}

void planRelistView(uint8_t leg)
{
    PlanPage& p = planPage();
    relistRows(FLIGHT_ACT, p.viewRows, p.viewCount, p.viewCursor, leg);
    // A procedure's slot also holds the leg into its first fix, whose bracketed row comes just
    // before the procedure's own: when that leg is the one flown, the view opens on its row.
    const uint8_t c = p.viewCursor;
    // The range test needs the procedure kinds to be consecutive, from DLK_DPRT to DLK_APPR. If
    // the wanted leg is found on procedure row 4 and row 3 is active with a link, the cursor goes
    // to 3.
    const bool procedureRow = c < p.viewCount && p.viewRows[c].leg == leg && p.viewRows[c].kind >= DLK_DPRT &&
                              p.viewRows[c].kind <= DLK_APPR;
    if (procedureRow && c > 0 && p.viewRows[c - 1].active && p.viewRows[c - 1].link)
        p.viewCursor = static_cast<uint8_t>(c - 1);
}

void planRelistCursor()
{
    PlanPage& p = planPage();
    relistAtCursor(planSelectedFlight(), p.editRows, p.editCount, p.editCursor);
}

void planRelistViewCursor()
{
    PlanPage& p = planPage();
    relistAtCursor(FLIGHT_ACT, p.viewRows, p.viewCount, p.viewCursor);
}

const DisplayLeg* planCursorRow() { return cursorRow(); }

uint8_t planCursorLeg()
{
    const DisplayLeg* r = cursorRow();
    return r ? r->leg : kNone;
}

uint8_t planListKnob(uint8_t cursor, uint8_t count, uint8_t key)
{
    // The cursor is bounded before and after the step, so a list that has shrunk is caught and
    // both ends stop: with 5 rows, a right turn on row 4 stays on 4.
    cursor = bounded(cursor, count);
    switch (key) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST: return cursor > 0 ? static_cast<uint8_t>(cursor - 1) : 0;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST: return bounded(static_cast<uint8_t>(cursor + 1), count);
    default: return cursor;
    }
}

void planDrawModifyMenu()
{
    PlanPage& p = planPage();
    const DisplayLeg* r = cursorRow();
    // The CLR key relies on this value, so the menu must be drawn again whenever the cursor or the
    // list changes. Without a row it is 0, which refuses deletion.
    p.deleteCount = r ? GetLegDeleteKind(planSelectedFlight(), r->leg) : 0;
    uint8_t actions[5] = {};
    const char* labels[5] = {"", "", "", "", ""};
    if (r != nullptr) {
        const bool insert = r->insert != 0;
        if (r->kind == DLK_HEAD) {
            setLine(actions, labels, 0, "Origin", PLAN_ACT_ORIGIN);
            setLine(actions, labels, 1, "Dest", PLAN_ACT_DEST);
            setLine(actions, labels, 2, "Altrnt", PLAN_ACT_ALTERNATE);
        } else if (r->kind == DLK_ORGN) {
            setLine(actions, labels, 0, "Modify", PLAN_ACT_ORIGIN);
            if (insert) setLine(actions, labels, 2, "|Wpt", PLAN_ACT_INSERT_WPT);
        } else if (r->kind == DLK_DEST || endsLikeDestination(r)) {
            setLine(actions, labels, 0, "Modify", PLAN_ACT_DEST);
        } else if (isKind(r, {LEG_IF, LEG_TF})) {
            // Only a waypoint that belongs to no procedure and has no link can be replaced by
            // itself.
            if (r->procedure == 0 && r->link == 0) setLine(actions, labels, 0, "Modify", PLAN_ACT_MODIFY_WPT);
            if (insert) setLine(actions, labels, 2, "|Wpt", PLAN_ACT_INSERT_WPT);
        } else if (isKind(r, {LEG_AF, LEG_CF, LEG_DF, LEG_RF, LEG_HA, LEG_HF, LEG_HM, DLK_OBS, DLK_ARWY, DLK_ARVL,
                              DLK_DPRT})) {
            if (insert) setLine(actions, labels, 2, "|Wpt", PLAN_ACT_INSERT_WPT);
        }
        // The airway and procedure helpers get the same arrays after the basic lines are set, so
        // their order matters. The procedure helper is called even without a row.
        planAirwayMenuLines(*r, endsLikeDestination(r), actions, labels);
    }
    planProcMenuLines(r, r != nullptr && (r->kind == DLK_DEST || endsLikeDestination(r)), actions, labels);
    // Kept on the page because the key press comes later; planEditListKey looks the action up
    // there.
    for (int32_t i = 0; i < 5; ++i) p.lineActions[i] = actions[i];
    menuSetLabels(kMenuColour, labels[0], labels[1], labels[2], labels[3], labels[4]);
    menuShow();
    p.hosting = 0;
}

void planStartEntry(uint8_t field, int32_t secondPoint)
{
    PlanPage& p = planPage();
    p.step = PLAN_STEP_ENTRY;
    p.entryField = field;
    p.secondPoint = secondPoint;
    // The entry starts from the identifier of the cursor row. Inserting a waypoint, or having no
    // row, keeps the seed of the last entry.
    if (field != PLAN_FIELD_WAYPOINT && cursorRow() != nullptr) p.entrySeed = MakeWptItem(cursorRow()->key);
    DisplayContext* dc = planContext();
    gfxClearContext(dc, 3);
    planDrawFieldTitle();
    planSetEntryKeys();
    EnterWptBegin(dc, p.entrySeed, 0);
    planDrawFieldTitle();
    menuHide();
    gfxSwapBuffers(dc);
}

void planRefreshWhenModified()
{
    if (planSelectedEntry().kind == CATALOG_MODIFIED)
        g2pArmTimer(planProcess_(), TMR_PLAN_EDIT_REFRESH, kPlanRefreshMs);
}

void planShowFull()
{
    PlanPage& p = planPage();
    p.step = PLAN_STEP_FULL;
    // The list is drawn first so that the box lies over it. The refresh is armed again because
    // planStartModify stopped it before the entry.
    planShowSelected();
    planPopup("Flight Plan Full", "Cannot Perform", "Desired Operation", "CLR to Exit", "", "", "", 4);
    planRefreshWhenModified();
}

void planEditKey(uint8_t key)
{
    PlanPage& p = planPage();
    // An open box comes first, whatever the step, as it lies over the page below. The entry,
    // airway and procedure handlers follow, and the list gets keys only in its own step.
    if (p.boxOpen) {
        boxKey(key);
        return;
    }
    if (p.step == PLAN_STEP_ENTRY) {
        entryKey(key);
        return;
    }
    if (planAirwayPicking()) {
        planAirwayKey(key);
        return;
    }
    if (planInProcSelection()) {
        planProcSelectionKey(key);
        return;
    }
    if (p.step == PLAN_STEP_LIST) planEditListKey(key);
}

void planEditListKey(uint8_t key)
{
    PlanPage& p = planPage();
    G2Process& s = planProcess_();
    switch (key) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT_FAST:
        p.editCursor = planListKnob(p.editCursor, p.editCount, key);
        planShowSelected();
        return;
    case KEY_FN_BACK: {
        const uint8_t flight = planSelectedFlight();
        // The edited flight is read first and found again after the rebuild, so the catalogue
        // opens on it. A library plan is saved on leaving; for the modified plan the refresh is
        // stopped.
        p.catalogRow = planRebuildCatalog(flight);
        if (planEditingLibrary()) SaveLibraryFp(flight);
        if (flight == FLIGHT_MOD) g2pCancelTimer(s, TMR_PLAN_EDIT_REFRESH);
        p.mode = PLAN_MODE_CATALOG;
        if (!p.openedByRequest) planDrawCatalog();
        else planSendReturnToRequester();
        return;
    }
    case KEY_FN_EXEC: confirmExecute(); return;
    case KEY_FN_XPND:
        p.expanded = p.expanded ? 0 : 1;
        planRelistCursor();
        planShowSelected();
        return;
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    // This needs line key codes that count down from KEY_LINE1: KEY_LINE5 is four lower and gives
    // index 4.
    case KEY_LINE5: planStartModify(p.lineActions[KEY_LINE1 - key]); return;
    case KEY_CLR: deleteCursorRow(); return;
    default: return;
    }
}

void planViewKey(uint8_t key)
{
    PlanPage& p = planPage();
    G2Process& s = planProcess_();
    // The replace question takes every key while it is open; only ENTER copies the active plan
    // over the modified one.
    if (p.viewBoxOpen) {
        if (key == KEY_CLR) {
            planClosePopup();
            p.viewBoxOpen = 0;
        } else if (key == KEY_ENTER) {
            planClosePopup();
            p.viewBoxOpen = 0;
            editFromView();
        }
        return;
    }
    switch (key) {
    case KEY_FN_BACK:
        g2pCancelTimer(s, TMR_PLAN_VIEW_REFRESH);
        p.mode = PLAN_MODE_CATALOG;
        // The cursor stays on its row and is only clamped, since the active plan is the one just
        // viewed.
        planRebuildCatalog(FLIGHT_ACT);
        planClampCatalogRow();
        planDrawCatalog();
        return;
    case KEY_FN_EDIT:
        if (p.viewCount > 0) {
            if (planModifiedPresent()) {
                p.viewBoxOpen = 1;
                planPopup("Replace Modified", "with Active?", "", "ENTER for Yes,", "CLR for No", "", "", 5);
                return;
            }
            editFromView();
        } else {
            g2pCancelTimer(s, TMR_PLAN_VIEW_REFRESH);
            p.mode = PLAN_MODE_EDIT;
            // With no active plan to copy, a new modified plan is entered. Row 1 selects it even
            // though it may not be in the catalogue yet.
            p.catalogRow = 1;
            planStartEntry(PLAN_FIELD_NEW_MOD, 0);
        }
        return;
    case KEY_FN_XPND:
        p.expanded = p.expanded ? 0 : 1;
        // The rows change with the expanded state, so the list is read again with the cursor kept
        // on its leg.
        planRelistViewCursor();
        planDrawView();
        return;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT_FAST:
        p.viewCursor = planListKnob(p.viewCursor, p.viewCount, key);
        planDrawView();
        return;
    default: return;
    }
}
