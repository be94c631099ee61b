// The flight catalogue: its keys, its boxes (context 33), the comment entry, storing, copying,
// deleting, activating and reversing plans. Every plan change is a call into the flight-plan
// manager, which takes its locks itself; the page holds none while it calls.
#include <cstdio>
#include <cstring>

#include "ctx_ids.h"
#include "fp.h"
#include "g2_proc.h"
#include "key_codes.h"
#include "plan_page.h"
#include "sig_ids.h"

namespace {

// Fallback of planSelectedEntry when the cursor is on no row. It reads as an active plan with its
// empty flag set, so the reverse and store keys of planCatalogKey do nothing on it.
const CatalogEntry kNoEntry{FLIGHT_ACT, CATALOG_ACTIVE, "Active", "", 1};

// Takes down both the popup and the state that routes keys to it. It redraws nothing, so boxEnter
// and boxClear put a page up themselves afterwards.
void closeBox()
{
    PlanPage& p = planPage();
    planClosePopup();
    p.catalogBox = PLAN_BOX_NONE;
}

// Only records which box owns the keys from now on; drawing it is left to the caller.
void showBox(uint8_t box)
{
    planPage().catalogBox = box;
}

void openComment()
{
    PlanPage& p = planPage();
    showBox(PLAN_BOX_COMMENT);
    p.commentCursor = 0;
    menuSetAttribute(2, 1);
    const CatalogEntry& row = planSelectedEntry();
    // The copy keeps at most kCommentLastPos + 1 characters, so the last one sits at
    // kCommentLastPos, the furthest place the cursor can reach.
    std::snprintf(p.comment, sizeof p.comment, "%.*s", static_cast<int>(kCommentLastPos + 1), row.comment);
    // An empty comment becomes one blank, so the cursor starts on a character and not on the
    // terminator.
    if (p.comment[0] == '\0') std::snprintf(p.comment, sizeof p.comment, " ");
    planDrawCommentEntry();
}

void commentKey(uint8_t key)
{
    PlanPage& p = planPage();
    // A reference, so moving c moves the cursor kept on the page.
    uint8_t& c = p.commentCursor;
    if (c > kCommentLastPos) c = kCommentLastPos;
    switch (key) {
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST:
    case KEY_INNER_RIGHT:
    case KEY_INNER_RIGHT_FAST: {
        const bool forward = key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST;
        // On the terminator, the next place is ended first. Writing a character at c would
        // otherwise join the text to whatever bytes were left behind it.
        if (p.comment[c] == '\0') p.comment[c + 1] = '\0';
        p.comment[c] = planCommentStep(p.comment[c] ? p.comment[c] : ' ', forward);
        break;
    }
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        if (c < kCommentLastPos) ++c;
        // Anything outside blank to 'Z' under the new cursor is overwritten with a blank. With
        // "AB" and the cursor going from 1 to 2, the terminator at 2 becomes a blank and a new one
        // goes to 3.
        if (p.comment[c] < ' ' || p.comment[c] > 'Z') {
            // The end of the text: a blank is appended.
            const bool atEnd = p.comment[c] == '\0';
            p.comment[c] = ' ';
            if (atEnd) p.comment[c + 1] = '\0';
        }
        break;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        if (c > 0) --c;
        break;
    case KEY_ENTER: {
        bool blank = true;
        // A text of blanks only, or an empty one, is stored as an empty comment. This also undoes
        // the blank that openComment put in.
        for (const char* s = p.comment; *s; ++s) blank = blank && *s == ' ';
        if (blank) p.comment[0] = '\0';
        p.catalogBox = PLAN_BOX_NONE;
        // The flight is read before the rebuild, which rewrites the rows behind the selection. The
        // cursor is then set to the row the rebuild gives for that flight.
        const uint8_t flight = planSelectedFlight();
        SetLibraryComment(flight, p.comment);
        SaveLibraryFp(flight);
        p.catalogRow = planRebuildCatalog(flight);
        planDrawCatalog();
        return;
    }
    // Clears the text on the page only; the stored comment stays until ENTER.
    case KEY_CLR:
        c = 0;
        std::snprintf(p.comment, sizeof p.comment, " ");
        break;
    default: return;
    }
    planDrawCommentEntry();
}

// Shows the number that planNumberDuplicate left in duplicateText, so that call has to come first.
void duplicateBox()
{
    PlanPage& p = planPage();
    char line[96];
    std::snprintf(line, sizeof line, "Comment(;4%s;0)?", p.duplicateText);
    showBox(PLAN_BOX_DUPLICATE);
    planPopup("Duplicate FPL name,", "Save with", line, "", "ENTER for Yes", "CLR for No", "", 6);
}

// "Save" of the active or the modified row, "Copy" of a library row.
void store(int32_t kind)
{
    PlanPage& p = planPage();
    if (LibraryFreeCount() == 0) {
        planStorageFull();
        return;
    }
    uint8_t flight = kNone;
    if (kind == CATALOG_ACTIVE) flight = SaveActToLibrary();
    else if (kind == CATALOG_MODIFIED) flight = SaveModToLibrary();
    else flight = CopyLibraryFp(planSelectedFlight());
    // The manager can still refuse after the free count was tested, and kNone is its answer for
    // that.
    if (flight == kNone) {
        planStorageFull();
        return;
    }
    // Remembered for the duplicate box: ENTER saves this slot, while CLR or
    // planDropUnansweredDuplicate frees it. SaveLibraryFp is therefore held back until the
    // question is answered.
    p.lastLibraryFlight = flight;
    if (IsDuplicateLibraryFp(flight) == 1) {
        planNumberDuplicate(flight);
        duplicateBox();
        return;
    }
    SaveLibraryFp(flight);
    // The returned row is not used: the cursor keeps its place in the list and is only clamped to
    // the new count.
    planRebuildCatalog(planSelectedFlight());
    planClampCatalogRow();
    planDrawCatalog();
}

// ActToMod overwrites the modified plan, which is why planCatalogKey asks first when there is one.
// The catalogue is rebuilt before planRelist, because planRelist lists the flight of the selected
// catalogue row.
void reverse(G2Process& s)
{
    PlanPage& p = planPage();
    ActToMod();
    ReverseFp();
    p.catalogRow = planRebuildCatalog(FLIGHT_MOD);
    p.mode = PLAN_MODE_EDIT;
    p.step = PLAN_STEP_LIST;
    planRelist(kNone);
    planShowSelected();
    g2pArmTimer(s, TMR_PLAN_EDIT_REFRESH, kPlanRefreshMs);
}

void editActive(G2Process& s)
{
    PlanPage& p = planPage();
    p.mode = PLAN_MODE_EDIT;
    ActToMod();
    // The cursor must be on the modified plan before planRelist, or the edit list would be filled
    // from another flight.
    p.catalogRow = planRebuildCatalog(FLIGHT_MOD);
    planRelist(kNone);
    planShowSelected();
    g2pArmTimer(s, TMR_PLAN_EDIT_REFRESH, kPlanRefreshMs);
}

void editRow(G2Process& s)
{
    PlanPage& p = planPage();
    const CatalogEntry& row = planSelectedEntry();
    switch (row.kind) {
    case CATALOG_ACTIVE:
        if (planModifiedPresent()) {
            showBox(PLAN_BOX_REPLACE_MOD);
            planPopup("Replace Modified", "with Active?", "", "ENTER for Yes,", "CLR for No", "", "", 5);
            return;
        }
        // Row 1 stands for the modified plan even before it is in the list; planSelectedEntry
        // answers for it. The active plan is then listed only to learn whether it has rows: with
        // some it is copied and edited, with none a new plan is entered.
        p.catalogRow = 1;
        planRelistView(kNone);
        if (p.viewCount > 0) {
            editActive(s);
        } else {
            p.mode = PLAN_MODE_EDIT;
            planStartEntry(PLAN_FIELD_NEW_MOD, 0);
        }
        return;
    case CATALOG_MODIFIED:
        p.mode = PLAN_MODE_EDIT;
        planRelist(kNone);
        planShowSelected();
        g2pArmTimer(s, TMR_PLAN_EDIT_REFRESH, kPlanRefreshMs);
        return;
    // No refresh timer here: only the modified plan is refreshed while edited.
    case CATALOG_LIBRARY:
        planRelist(kNone);
        p.mode = PLAN_MODE_EDIT;
        planShowSelected();
        return;
    default: g2pReportUnexpectedAnswer(s.pid, row.kind); return;
    }
}

void execRow()
{
    const CatalogEntry& row = planSelectedEntry();
    PlanBoxLines b{};
    if (row.kind == CATALOG_MODIFIED) {
        showBox(PLAN_BOX_EXEC_MOD);
        b = planExecuteBox(false, RebuildModFp() == 1, row);
    } else if (row.kind == CATALOG_LIBRARY) {
        showBox(PLAN_BOX_ACTIVATE);
        // The manager wants the library index, not the flight number: flight FLIGHT_LIB + 3 gives
        // 3. A result other than 1 adds the "No Active Leg" lines to the box.
        b = planExecuteBox(true, IsNearLibraryOrigin(static_cast<uint8_t>(row.flight - FLIGHT_LIB)) == 1, row);
    } else {
        return;
    }
    planShowBox(b);
}

void boxEnter(G2Process& s)
{
    PlanPage& p = planPage();
    // Box and flight are taken first, since closeBox resets the box and the rebuilds below change
    // what the selected row holds.
    const uint8_t box = p.catalogBox;
    const uint8_t flight = planSelectedFlight();
    closeBox();
    switch (box) {
    case PLAN_BOX_DUPLICATE:
        SaveLibraryFp(p.lastLibraryFlight);
        p.catalogRow = planRebuildCatalog(p.lastLibraryFlight);
        planDrawCatalog();
        return;
    case PLAN_BOX_DELETE:
        FreeLibraryFp(flight);
        planRebuildCatalog(FLIGHT_ACT);
        // Deleting the last row moves the cursor up: with 6 rows and the cursor on 5, the count
        // drops to 5 and the cursor goes to 4. Elsewhere it stays and the next plan moves under
        // it.
        if (p.catalogRow >= p.catalogCount && p.catalogRow > 0) --p.catalogRow;
        planClampCatalogRow();
        planDrawCatalog();
        return;
    case PLAN_BOX_REPLACE_MOD:
        p.catalogRow = 1;
        editActive(s);
        return;
    case PLAN_BOX_CLEAR_ACTIVE:
        // Clearing the active plan clears the modified plan as well.
        ClearActiveFp();
        ClearModFp();
        planRebuildCatalog(FLIGHT_ACT);
        planClampCatalogRow();
        planDrawCatalog();
        return;
    case PLAN_BOX_CLEAR_MOD:
        p.catalogRow = 0;
        ClearModFp();
        planRebuildCatalog(FLIGHT_ACT);
        planDrawCatalog();
        return;
    case PLAN_BOX_EXEC_MOD: {
        p.catalogRow = 0;
        g2pArmTimer(s, TMR_PLAN_VIEW_REFRESH, kPlanRefreshMs);
        // Starts as kNone, so the view opens without a wanted leg if the manager sets none.
        uint8_t activeLeg = kNone;
        ExecMod(&activeLeg);
        planRebuildCatalog(FLIGHT_ACT);
        planOpenView(activeLeg);
        return;
    }
    case PLAN_BOX_ACTIVATE: {
        g2pArmTimer(s, TMR_PLAN_VIEW_REFRESH, kPlanRefreshMs);
        uint8_t activeLeg = kNone;
        ActivateLibraryFp(flight, &activeLeg);
        p.catalogRow = planRebuildCatalog(FLIGHT_ACT);
        planOpenView(activeLeg);
        return;
    }
    case PLAN_BOX_REVERSE: reverse(s); return;
    default: planDrawCatalog(); return;
    }
}

void boxClear()
{
    PlanPage& p = planPage();
    const uint8_t box = p.catalogBox;
    closeBox();
    // The new plan already holds a slot when this box is up, so refusing it has to free that slot.
    // For the other boxes CLR changes no plan.
    if (box == PLAN_BOX_DUPLICATE) {
        FreeLibraryFp(p.lastLibraryFlight);
        planRebuildCatalog(planSelectedFlight());
        planClampCatalogRow();
    }
    planDrawCatalog();
}

}  // namespace

// Fills the catalogue and returns the row for the flight, or 0 when that row is outside the list.
// The cursor is not moved here: callers assign the result to follow the flight, or drop it and
// clamp to keep their place.
uint8_t planRebuildCatalog(uint8_t flight)
{
    PlanPage& p = planPage();
    uint8_t count = 0;
    const uint8_t row = GetFpCatalog(p.catalog, &count, flight, kCatalogRows);
    p.catalogCount = count <= kCatalogRows ? count : static_cast<uint8_t>(kCatalogRows);
    return row < p.catalogCount ? row : 0;
}

void planClampCatalogRow()
{
    PlanPage& p = planPage();
    // With 4 rows a cursor of 6 becomes 3; with an empty list it becomes 0.
    if (p.catalogRow >= p.catalogCount) p.catalogRow = p.catalogCount > 0 ? static_cast<uint8_t>(p.catalogCount - 1) : 0;
}

// The reference usually points into the page's catalogue, so its contents change with the next
// rebuild. Copy the flight first if it is needed afterwards.
const CatalogEntry& planSelectedEntry()
{
    const PlanPage& p = planPage();
    if (p.catalogRow < p.catalogCount && p.catalogRow < kCatalogRows) return p.catalog[p.catalogRow];
    // Row 1 before the modified plan exists (a new plan's entry): the modified plan.
    static const CatalogEntry kModified{FLIGHT_MOD, CATALOG_MODIFIED, "Modified", "", 0};
    return p.catalogRow == 1 ? kModified : kNoEntry;
}

uint8_t planSelectedFlight() { return planSelectedEntry().flight; }

bool planModifiedPresent()
{
    const PlanPage& p = planPage();
    // Relies on the modified plan having row 1 whenever it is listed.
    return p.catalogCount > 1 && p.catalog[1].kind == CATALOG_MODIFIED;
}

void planStorageFull()
{
    showBox(PLAN_BOX_FULL);
    planPopup("Flight Plan", "Storage Full,", "Delete Flight Plan", "to free up space", "", "CLR to Exit", "", 6);
}

// Frees the slot that store took when its question is dropped without an answer. It neither closes
// the popup nor redraws.
void planDropUnansweredDuplicate()
{
    PlanPage& p = planPage();
    if (p.catalogBox != PLAN_BOX_DUPLICATE) return;
    p.catalogBox = PLAN_BOX_NONE;
    FreeLibraryFp(p.lastLibraryFlight);
}

void planBackToCatalog()
{
    PlanPage& p = planPage();
    p.mode = PLAN_MODE_CATALOG;
    p.step = PLAN_STEP_LIST;
    p.catalogRow = planRebuildCatalog(FLIGHT_ACT);
    planDrawCatalog();
}

// Follows the selected catalogue row and not the mode, so it changes as soon as catalogRow does.
bool planEditingLibrary() { return planSelectedEntry().kind == CATALOG_LIBRARY; }

void planNumberDuplicate(uint8_t flight)
{
    PlanPage& p = planPage();
    // At most every library plan shares the route: the numbering ends within their count.
    for (int32_t n = 2; n < 2 + kLibrarySlots + 2; ++n) {
        std::snprintf(p.duplicateText, sizeof p.duplicateText, "%d", n);
        SetLibraryComment(flight, p.duplicateText);
        if (IsDuplicateLibraryFp(flight) != 1) return;
    }
}

// The cursor goes to row 0 because the view shows the active plan. The callers arm the view
// refresh timer themselves.
void planOpenView(uint8_t leg)
{
    PlanPage& p = planPage();
    p.mode = PLAN_MODE_VIEW;
    p.catalogRow = 0;
    planRelistView(leg);
    planDrawView();
}

void planCatalogKey(uint8_t key)
{
    PlanPage& p = planPage();
    G2Process& s = planProcess_();
    // The comment entry comes before the other boxes because it uses the knobs too. The others
    // take only CLR and ENTER and swallow the rest, and the storage-full box takes only CLR.
    if (p.catalogBox == PLAN_BOX_COMMENT) {
        commentKey(key);
        return;
    }
    if (p.catalogBox != PLAN_BOX_NONE) {
        if (key == KEY_CLR) boxClear();
        else if (key == KEY_ENTER && p.catalogBox != PLAN_BOX_FULL) boxEnter(s);
        return;
    }
    const CatalogEntry& row = planSelectedEntry();
    switch (key) {
    case KEY_LINE1:
        if (row.kind == CATALOG_ACTIVE) {
            g2pArmTimer(s, TMR_PLAN_VIEW_REFRESH, kPlanRefreshMs);
            planOpenView(kNone);
        }
        return;
    case KEY_LINE2: execRow(); return;
    case KEY_LINE3:
        if (row.kind == CATALOG_LIBRARY) {
            openComment();
        } else if (row.kind == CATALOG_ACTIVE && !row.empty) {
            if (planModifiedPresent()) {
                showBox(PLAN_BOX_REVERSE);
                planPopup("Replace Modified", "with Reversed", "Active?", "", "ENTER for Yes,", "CLR for No", "", 6);
            } else {
                reverse(s);
            }
        }
        return;
    case KEY_LINE4:
        // An active plan without an origin is no plan to the library: its slot would never be
        // listed nor freed before the next power-on.
        if (row.kind == CATALOG_ACTIVE && row.empty) return;
        // Copying a library plan works without the database; saving the active or modified plan
        // does not.
        if (row.kind == CATALOG_LIBRARY || p.databasePresent) store(row.kind);
        return;
    case KEY_LINE5: editRow(s); return;
    case KEY_FN_NEW:
        if (!p.databasePresent) return;
        // Tested before the entry begins, so nobody types two airports only to learn there is no
        // slot.
        if (LibraryFreeCount() == 0) {
            planStorageFull();
            return;
        }
        p.mode = PLAN_MODE_EDIT;
        planStartEntry(PLAN_FIELD_NEW_LIB, 0);
        return;
    case KEY_CLR:
        if (row.kind == CATALOG_ACTIVE) {
            showBox(PLAN_BOX_CLEAR_ACTIVE);
            planPopup("Clear", "Active Plan?", "", "ENTER for Yes,", "CLR for No", "", "", 5);
        } else if (row.kind == CATALOG_MODIFIED) {
            showBox(PLAN_BOX_CLEAR_MOD);
            planPopup("Clear", "Modified Plan?", "", "ENTER for Yes,", "CLR for No", "", "", 5);
        } else if (row.kind == CATALOG_LIBRARY) {
            showBox(PLAN_BOX_DELETE);
            char title[96], comment[96];
            planTitleLines(row, title, comment);
            planPopup("Delete", title, comment, "ENTER for Yes,", "CLR for No", "", "", 5);
        }
        return;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST: planCatalogKnob(key); return;
    default: return;
    }
}

void planCatalogKnob(uint8_t key)
{
    PlanPage& p = planPage();
    switch (key) {
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST:
        if (p.catalogRow > 0) --p.catalogRow;
        break;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST:
        // The sum is made in int, so an empty list or the last row leaves the cursor where it is;
        // the list does not wrap round.
        if (p.catalogRow + 1 < p.catalogCount) ++p.catalogRow;
        break;
    default: break;
    }
    planDrawCatalog();
}
