// The flight-plan page's screens: the header and the from/to/next strip of the plan lists, the
// entry title, the function-key sets, the edit list and the view, the catalogue and the comment
// box. Everything draws into the page context (20) on the plan process's thread.
#include <cstdio>
#include <cstring>

#include "ctx_ids.h"
#include "fplistdraw.h"
#include "key_codes.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "plan_page.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Palette indexes shared by these screens: kBackground clears the context, kMenuColour is for
// headers and side-menu labels, kSelected against kNormal marks the catalogue's cursor row, and
// kNotice is for the missing-database text.
constexpr uint8_t kBackground = 3;
constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kNormal = 7;
constexpr uint8_t kSelected = 11;
constexpr uint8_t kNotice = 31;

void softkey(uint8_t slot, uint8_t code, uint8_t state, const char* label)
{
    sendSoftkey(planProcess_().pid, slot, code, state, label);
}
void blankKey(uint8_t slot) { softkey(slot, KEY_NONE, SOFTKEY_BLANK, ""); }

// The payload is zeroed as a whole, so no stale bytes travel with the message. When the allocation
// fails the message is skipped and the caller's drawing goes on.
void sendEmptyTitle()
{
    uint8_t* r = g2s_alloc(sizeof(PageTitle));
    if (r == nullptr) return;
    std::memset(r + kSignalPayload, 0, kPageTitleSize);
    g2s_output(SIG_PAGE_TITLE, planProcess_().pid, makePid(TASK_UI_MAI, 0), r);
}

// A strip text bounded to its 17 bytes.
void stripText(char (&out)[kFromToNextTextSize + 1], const char* field)
{
    // A field filled to its last byte carries no terminator, so a fixed number of bytes is copied
    // and the terminator goes into the extra byte of the output.
    std::memcpy(out, field, kFromToNextTextSize);
    out[kFromToNextTextSize] = '\0';
}

// State and pid of the plan process in the form FpListDraw takes them. The storage is static, so
// the returned pointer outlives the call, but there is one copy, refilled on each call.
int32_t listRecord[2];
const int32_t* processRecord()
{
    listRecord[0] = planProcess_().state;
    listRecord[1] = static_cast<int32_t>(planProcess_().pid);
    return listRecord;
}

// The catalogue's scroll marks: the up and down arrows, which only the symbol font has, so they
// are drawn as text (a text's symbol codes come from that font whatever the style's font).
constexpr char kMarkMoreAbove[] = "\x84";
constexpr char kMarkMoreBelow[] = "\x85";
constexpr int32_t kMarkX = 160;

void drawCatalogMark(DisplayContext* dc, int32_t y, const char* mark)
{
    TextStyle style{2, kSelected, kTextFrame, 0, 0};
    gfxDrawText(dc, kMarkX, y, mark, style);
}

// False as well when the catalogue is empty or the row lies beyond the count, so a stale entry of
// the array is not consulted.
bool selectedKindIs(int32_t kind)
{
    const PlanPage& p = planPage();
    return p.catalogRow < p.catalogCount && p.catalog[p.catalogRow].kind == kind;
}

}  // namespace

// Clears the whole context before drawing, so it has to come before the list, menu and strip of a
// screen; anything drawn earlier is lost. The title style is a copy, which leaves the page's own
// text style unchanged.
void planDrawHeader()
{
    PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    gfxClearContext(dc, kBackground);
    TextStyle title = p.text;
    title.colour = kMenuColour;
    title.flags = 0;
    const char* text = "Active";
    // Outside the view, every plan that is not a library plan is headed "Modified", even while the
    // selected catalogue row is the active plan.
    if (p.mode != PLAN_MODE_VIEW) text = planEditingLibrary() ? "Library" : "Modified";
    gfxDrawText(dc, 10, 5, text, title);
    TextStyle small{1, kMenuColour, 0, 0, 0};
    gfxDrawText(dc, 122, 12, "DIST", small);
    // Only the view has the time column; the edit list has the side menu where it would be, and
    // its first box would cover the heading.
    if (p.mode == PLAN_MODE_VIEW) gfxDrawText(dc, 185, 12, "ETE", small);
    gfxDrawLine(dc, 5, 25, 215, 25, p.rule);
}

void planDrawStrip()
{
    const PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    TextStyle style{5, 15, 0, 0, 0};
    const int32_t h = gfxFontHeight(style);
    gfxDrawLine(dc, 0, 214 - h, 165, 214 - h, PenStyle{0, 1, 15, 0});
    char first[kFromToNextTextSize + 1], second[kFromToNextTextSize + 1], third[kFromToNextTextSize + 1];
    stripText(first, p.strip.from);
    stripText(second, p.strip.middle);
    stripText(third, p.strip.to);
    style.flags = kTextNarrow;
    gfxDrawText(dc, 2, 199, first, style);
    style.flags = kTextNarrow | kTextCentreOnX;
    // The middle text's centre is worked out from the two outer texts, so both must have been
    // copied and terminated before this call.
    gfxDrawText(dc, FrmToNxtCentreX(first, third), 199, second, style);
    style.flags = kTextNarrow | kTextCentreOnX;
    gfxDrawText(dc, 110, 199, third, style);
}

void planDrawFieldTitle()
{
    const PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    TextStyle style{1, 39, 0, 0, 0};
    const char* title = "";
    switch (p.entryField) {
    case PLAN_FIELD_ORIGIN: title = "MODIFY ORIGIN"; break;
    case PLAN_FIELD_DEST: title = "MODIFY DESTINATION"; break;
    case PLAN_FIELD_ALTERNATE: title = "ALTERNATE"; break;
    case PLAN_FIELD_WAYPOINT: title = "WAYPOINT"; break;
    case PLAN_FIELD_MODIFY_WPT: title = "MODIFY WAYPOINT"; break;
    // The new-plan fields ask for two points in turn under one field value; secondPoint tells
    // which of them is being entered.
    default: title = p.secondPoint ? "DESTINATION" : "ORIGIN"; break;
    }
    gfxDrawText(dc, 5, 5, title, style);
    const int32_t y = 5 + gfxFontHeight(style) + 3;
    gfxDrawLine(dc, 5, y, 210, y, p.rule);
}

void planSetEditKeys()
{
    const PlanPage& p = planPage();
    // Both labels send the same key code, so the key handler has to look at the kind of plan
    // itself to tell SAVE from BACK.
    softkey(1, KEY_FN_BACK, SOFTKEY_NORMAL, planEditingLibrary() ? "SAVE" : "BACK");
    softkey(2, KEY_FN_EXEC, SOFTKEY_NORMAL, "EXEC");
    softkey(3, KEY_FN_XPND, p.expanded ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "XPND");
    // Blanked explicitly because the catalogue puts NEW in this slot, and a label stays until it
    // is replaced.
    blankKey(4);
}

void planSetViewKeys()
{
    PlanPage& p = planPage();
    softkey(1, KEY_FN_BACK, SOFTKEY_NORMAL, "BACK");
    softkey(2, KEY_FN_EDIT, SOFTKEY_NORMAL, "EDIT");
    softkey(3, KEY_FN_XPND, p.expanded ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "XPND");
    blankKey(4);
    menuSetLabels(kMenuColour, "", "", "", "", "");
    // With hosting cleared, a late planProcKeyDone returns without refreshing the procedure page's
    // softkeys over these.
    p.hosting = 0;
}

void planSetEntryKeys()
{
    softkey(1, KEY_FN_BACK, SOFTKEY_NORMAL, "BACK");
    blankKey(2);
    blankKey(3);
    blankKey(4);
}

// Draws the edit rows as they stand and does not rebuild them, so planRelist must have run after a
// change to the plan. The from/to/next strip appears for the active and modified plans but not for
// a library plan. The function keys are set after the buffer swap.
void planShowSelected()
{
    PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    gfxClearContext(dc, kBackground);
    planDrawHeader();
    planDrawModifyMenu();
    FpListDraw(nullptr, processRecord(), p.editRows, p.editCount, p.editCursor, p.expanded, dc,
               selectedKindIs(CATALOG_ACTIVE) ? 1 : 0);
    if (selectedKindIs(CATALOG_ACTIVE) || selectedKindIs(CATALOG_MODIFIED)) planDrawStrip();
    sendEmptyTitle();
    gfxSwapBuffers(dc);
    planSetEditKeys();
}

// Uses the view's own rows and cursor, separate from those of the edit list, while the expanded
// flag is common to both. menuShow comes last because planSetViewKeys has just emptied the labels.
void planDrawView()
{
    PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    gfxClearContext(dc, kBackground);
    planDrawHeader();
    FpListDraw(nullptr, processRecord(), p.viewRows, p.viewCount, p.viewCursor, p.expanded, dc, 1);
    planDrawStrip();
    gfxSwapBuffers(dc);
    planSetViewKeys();
    menuShow();
}

// The rows ahead of the first library row stay fixed and only the library part scrolls, keeping
// the selected row at most fourth on the screen. With one fixed row, selecting row 5 returns 3, so
// rows 0, 3, 4, 5 are drawn; with two, it returns 4, giving 0, 1, 4, 5. Row 3 gives the unscrolled
// start in both cases, as does any smaller selection.
uint8_t planCatalogFirstLibraryRow(const CatalogEntry* rows, uint8_t count, uint8_t selected)
{
    uint8_t lead = 0;
    while (lead < count && rows[lead].kind != CATALOG_LIBRARY) ++lead;
    if (selected >= 3 && selected < count) {
        if (lead == 1) return static_cast<uint8_t>(selected - 2);
        if (lead == 2) return static_cast<uint8_t>(selected - 1);
    }
    return lead;
}

void planSetCatalogMenu()
{
    PlanPage& p = planPage();
    const CatalogEntry& row = planSelectedEntry();
    // Saving is offered only with a database present, and reversing only for an active plan that
    // is not empty.
    const char* save = p.databasePresent ? "Save" : "";
    switch (row.kind) {
    case CATALOG_ACTIVE: menuSetLabels(kMenuColour, "View", "", row.empty ? "" : "Rvrse", save, "Edit"); break;
    case CATALOG_MODIFIED: menuSetLabels(kMenuColour, "", "Exec", "", save, "Edit"); break;
    case CATALOG_LIBRARY: menuSetLabels(kMenuColour, "", "Exec", "Cmnt", "Copy", "Edit"); break;
    default: menuSetLabels(kMenuColour, "", "", "", "", ""); break;
    }
    p.hosting = 0;
    menuShow();
}

void planDrawCatalog()
{
    PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    gfxClearContext(dc, kBackground);
    if (p.databasePresent) softkey(4, KEY_FN_NEW, SOFTKEY_NORMAL, "NEW");
    else blankKey(4);
    blankKey(3);
    blankKey(2);
    blankKey(1);

    const uint8_t count = p.catalogCount;
    int32_t y = 5;
    bool ruleDrawn = false;
    bool cut = false;
    uint8_t i = 0;
    // Walks the rows from the top, with y as the next free line. The first library row draws the
    // rule and may jump ahead to the scrolled start; the walk ends at the last row or when the
    // next one no longer fits.
    while (i < count && i < kCatalogRows) {
        const CatalogEntry& row = p.catalog[i];
        if (row.kind == CATALOG_LIBRARY && !ruleDrawn) {
            gfxDrawLine(dc, 5, y, 160, y, p.rule);
            y += 5;
            ruleDrawn = true;
            const uint8_t first = planCatalogFirstLibraryRow(p.catalog, count, p.catalogRow);
            if (first != i && first < count) {
                drawCatalogMark(dc, y, kMarkMoreAbove);
                i = first;
                // Starts the loop again so that the row is read at the new index. ruleDrawn is
                // already set, so the jump happens once. The arrow does not advance y and shares
                // the line of the first library row shown.
                continue;
            }
        }
        const bool selected = i == p.catalogRow;
        // The selected row uses another font, so each row's height is measured instead of assumed.
        TextStyle title{static_cast<uint8_t>(selected ? 8 : 2), selected ? kSelected : kNormal, 0, 0, 0};
        TextStyle comment{5, selected ? kSelected : kNormal, 0, 0, 0};
        char text[kPlanText];
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(sizeof row.title - 1), row.title);
        char note[kPlanText];
        std::snprintf(note, sizeof note, "%.*s", static_cast<int>(sizeof row.comment - 1), row.comment);
        const int32_t titleH = gfxFontHeight(title);
        const int32_t height = titleH + (note[0] ? gfxFontHeight(comment) : 0);
        // A row is drawn whole or not at all: at y 200, a title of 12 and a comment of 8 would
        // reach 220, past 217, so the arrow is drawn and the list ends.
        if (y + height > 217) {
            drawCatalogMark(dc, 197, kMarkMoreBelow);
            cut = true;
            break;
        }
        gfxDrawText(dc, 5, y, text, title);
        if (note[0]) gfxDrawText(dc, 15, y + titleH, note, comment);
        y += height;
        ++i;
    }
    // Without library rows the loop draws no rule, so it is added here under the last row.
    if (!ruleDrawn) gfxDrawLine(dc, 5, y, 160, y, p.rule);
    if (!cut && !p.databasePresent) {
        TextStyle notice{2, kNotice, kTextCentreOnX, 0, 0};
        gfxDrawText(dc, 88, 50, "Library Flight", notice);
        gfxDrawText(dc, 88, 70, "Plans unavailable", notice);
        gfxDrawText(dc, 88, 90, "due to", notice);
        gfxDrawText(dc, 88, 110, "Missing or Invalid", notice);
        gfxDrawText(dc, 88, 130, "Database", notice);
    }
    planSetCatalogMenu();
    gfxSwapBuffers(dc);
}

void planDrawCommentEntry()
{
    PlanPage& p = planPage();
    DisplayContext* dc = planContext();
    // Nothing here clears or redraws the area around the box, so the picture there has to come
    // from this copy of the buffer.
    gfxCopyContextBuffer(dc);
    gfxDrawRect(dc, 3, 58, 165, 106, p.fill);
    gfxDrawRect(dc, 3, 58, 165, 86, PenStyle{0, 2, kNormal, 0});
    TextStyle centred{5, 39, kTextCentreOnX, 0, 0};
    gfxDrawText(dc, 88, 63, "Comment For:", centred);
    centred.colour = kSelected;
    char title[kPlanText];
    const CatalogEntry& row = planSelectedEntry();
    std::snprintf(title, sizeof title, "%.*s", static_cast<int>(sizeof row.title - 1), row.title);
    gfxDrawText(dc, 88, 83, title, centred);
    TextStyle text{5, kNormal, 0, 0, 0};
    p.comment[kPlanText - 1] = '\0';
    gfxDrawText(dc, 6, 101, p.comment, text);
    // Bounds the cursor to the last comment position, so 20 is treated as 15. A cursor on the
    // terminator shows a blank, which keeps the box visible at the end of the text.
    const uint8_t cursor = p.commentCursor <= kCommentLastPos ? p.commentCursor : kCommentLastPos;
    const char under = p.comment[cursor] ? p.comment[cursor] : ' ';
    // The character under the cursor again, in its filled box (gfxDrawChar would ignore the box).
    TextStyle boxed{5, kNormal, kTextFilledBox, 0, 0};
    // The box starts at the text's own x of 6 and moves 10 per character, so position 3 lies at
    // 36. Changing the font or start of the comment text means changing this too.
    gfxDrawCharBoxed(dc, 6 + 10 * cursor, 101, static_cast<uint8_t>(under), boxed);
    centred.colour = 39;
    gfxDrawText(dc, 84, 121, "ENTER to Accept", centred);
    gfxSwapBuffers(dc);
}

// Steps through a closed cycle of 37 characters, and the backward step exactly undoes the forward
// one. A character outside the cycle counts as a blank: '-' becomes 'A' forward and '9' backward.
char planCommentStep(char c, bool forward)
{
    const bool known = c == ' ' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!known) c = ' ';   // a stored character outside the cycle starts it again
    if (forward) {
        if (c == 'Z') return '0';
        if (c == '9') return ' ';
        if (c == ' ') return 'A';
        // Reached only inside the letter or digit run, as the ends of both runs are handled above.
        return static_cast<char>(c + 1);
    }
    if (c == 'A') return ' ';
    if (c == ' ') return '9';
    if (c == '0') return 'Z';
    return static_cast<char>(c - 1);
}

// boxOpen records only that a box is up; which one it is (catalogBox or the edit step) is left to
// the caller. planClosePopup is the counterpart that resets the flag.
void planPopup(const char* l1, const char* l2, const char* l3, const char* l4, const char* l5, const char* l6,
               const char* l7, uint8_t count)
{
    const OperatorContext context{planProcess_().state, planProcess_().pid};
    DrawPopup(nullptr, &context, l1, l2, l3, l4, l5, l6, l7, count);
    planPage().boxOpen = 1;
}

void planClosePopup()
{
    ClearPopup();
    planPage().boxOpen = 0;
}
