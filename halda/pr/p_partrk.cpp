// The partrk process on the process-loop template (see p_partrk.h). State: the page record below
// and the refusal timer's handle, touched by the process's own loop only (and by its create
// before the loop runs).
#include "p_partrk.h"

#include <cstdio>
#include <iterator>

#include "ctx_ids.h"
#include "fp.h"
#include "g2_ops.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Drives the parallel-track page as a small state machine: dispatch takes a signal, and the state
// decides whether a key opens the page or works on it. The key handlers change the page record
// first and then redraw the whole page from it, so the screen follows the record. Activation goes
// through partrkActivate, which stores the answer of SetPtkOffset; a zero answer raises the
// refusal box. The process starts in PTK_INIT, where it accepts SIG_INIT and discards other
// signals.
enum PartrkState : int32_t { PTK_HIDDEN = 1, PTK_SHOWN = 2, PTK_INIT = 3 };

constexpr uint32_t kRefusalMs = 5000;
constexpr uint8_t kMaxOffset = 99;
constexpr uint8_t kPageDirect = 12;
constexpr uint8_t kPageInfo = 14;
constexpr uint8_t kBackground = 3;
constexpr uint8_t kMenuColour = 47;

// Outlives closing the page: open resets the edit field but not offset, side or active, so these
// show again as they were left.
struct Page {
    int32_t active = 0;
    uint8_t side = PTK_RIGHT;
    uint8_t offset = 1;
    int32_t visible = 0;
    uint8_t field = PTK_FIELD_NONE;
    int32_t cannotActivate = 0;
    uint8_t lastKey = 0;
    PenStyle frame{0, 2, 11, 0};
    // The labels are in the labels' font: the large one (font 8) would run over the frame.
    TextStyle title{1, 47, kTextCentreOnX, 0, 0};
    TextStyle tag{8, 11, kTextRightAlign, 0, 0};
    TextStyle status{1, 11, kTextCentreOnX, 0, 0};
    TextStyle fieldStyle{8, 7, kTextCentreOnX, 0, 0};
};
Page g_page;

const int32_t kPartrkTimers[] = {TMR_PARTRK_REFRESH};
TimerHandle g_timers[std::size(kPartrkTimers)];

DisplayContext* context() { return gfxGetContext(CTX_PTK); }

// The page's styles and starting values (offset 1 nm to the right, not active, not shown) are the
// page record's defaults.
void partrkInitStyles() { g_page = Page{}; }

void setMenu()
{
    // A label's position is tied to the line key that triggers it: the second label answers
    // KEY_LINE1 - 1 in partrkMenuKey, the third KEY_LINE1 - 2. Moving a label here needs the same
    // move there.
    switch (g_page.field) {
    case PTK_FIELD_OFFSET: menuSetLabels(kMenuColour, "1 nm", "2 nm", "3 nm", "5 nm", "10 nm"); break;
    case PTK_FIELD_SIDE: menuSetLabels(kMenuColour, "", "Left", "Right", "", ""); break;
    default: menuSetLabels(kMenuColour, "", g_page.active ? "Standby" : "Activate", "", "", ""); break;
    }
    menuShow();
}

void partrkDraw()
{
    Page& p = g_page;
    DisplayContext* dc = context();
    gfxClearContext(dc, kBackground);
    gfxDrawRect(dc, 0, 0, 135, 173, p.frame);
    gfxDrawText(dc, 68, 10, "Parallel Track", p.title);
    gfxDrawText(dc, 134, 155, "PTK", p.tag);
    gfxDrawText(dc, 68, 40, "Status:                 ", p.status);
    // The label text is padded with spaces so that, centred on 68, it leaves room for this value
    // centred on 98.
    gfxDrawText(dc, 98, 40, p.active ? "Active" : "Standby", p.status);
    // Labels centred on the height of their fields (font 8 is 8 rows taller than font 1).
    constexpr int32_t kLabelDrop = 4;
    gfxDrawText(dc, 68, 80 + kLabelDrop, "Fly       nm", p.status);
    char digits[4];
    // The remainder keeps the text to two digits, which fit the buffer with their terminator.
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(p.offset % 100));
    TextStyle field = p.fieldStyle;
    // The highlight is set on a copy, so the style in the page record stays plain for the next
    // draw.
    if (p.field == PTK_FIELD_OFFSET) field.flags |= kTextFilledBox;
    gfxDrawText(dc, p.offset >= 10 ? 69 : 74, 80, digits, field);
    gfxDrawText(dc, 68, 105 + kLabelDrop, "              of track", p.status);
    field = p.fieldStyle;
    if (p.field == PTK_FIELD_SIDE) field.flags |= kTextFilledBox;
    gfxDrawText(dc, 35, 105, p.side == PTK_LEFT ? "LEFT" : "RIGHT", field);
    setMenu();
    if (p.cannotActivate) {
        // Drawn after the page so that the box covers the status line. The second rectangle starts
        // 2 further in and is 4 smaller each way, which leaves a border of 2 in the first colour.
        gfxDrawRect(dc, 2, 30, 133, 75, PenStyle{kPenFilled, 1, 31, 0});
        gfxDrawRect(dc, 4, 32, 129, 71, PenStyle{kPenFilled, 1, 19, 0});
        TextStyle box{1, 31, kTextCentreOnX, 0, 0};   // font 2 runs over the box's sides
        gfxDrawText(dc, 68, 40, "Cannot Activate", box);
        gfxDrawText(dc, 68, 60, "Parallel Track", box);
        gfxDrawText(dc, 68, 80, "for Current Leg", box);
    }
    gfxSwapBuffers(dc);
}

// Sends offset and side as one signed number (5 with PTK_LEFT goes out as -5) and takes the result
// as the new active state. endEditing uses it too, to send changed values while a track is on, so
// a refusal there also sets active to 0.
void partrkActivate(G2Process& s)
{
    Page& p = g_page;
    p.active = SetPtkOffset(partrkSignedOffset(p.offset, p.side));
    if (p.active == 0) {
        p.cannotActivate = 1;
        g2pArmTimer(s, TMR_PARTRK_REFRESH, kRefusalMs);
    }
    partrkDraw();
}

void partrkCancel()
{
    CancelPtkActive();
    g_page.active = 0;
    partrkDraw();
}

// Also runs when the PTK key is pressed on the shown page. Editing then ends without sending the
// values, because field is cleared directly and not through endEditing.
void open(G2Process& s)
{
    g_page.field = PTK_FIELD_NONE;
    gfxShowContext(context());
    partrkDraw();
    g_page.visible = 1;
    s.state = PTK_SHOWN;
}

// Hands the focus to nobody; shownKey does that itself for the direct and info keys.
void close(G2Process& s)
{
    menuHide();
    gfxHideContext(context());
    g_page.visible = 0;
    s.state = PTK_HIDDEN;
}

// The key must lie within KEY_LINE5..KEY_LINE1, as partrkKey checks: the offset branch uses
// KEY_LINE1 - key as an index into five entries without another test.
void partrkMenuKey(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    switch (p.field) {
    case PTK_FIELD_NONE:
        if (key != KEY_LINE1 - 1) return;
        if (p.active) partrkCancel();
        else partrkActivate(s);
        return;
    case PTK_FIELD_OFFSET: {
        // Line keys 67 (item 0) to 63 (item 4): 1, 2, 3, 5 and 10 NM.
        static constexpr uint8_t kOffsets[5] = {1, 2, 3, 5, 10};
        p.offset = kOffsets[KEY_LINE1 - key];
        // Each choice moves editing on to the other field, so offset and side can be set with two
        // line keys in a row. Editing lasts until CRSR or ENTER ends it.
        p.field = PTK_FIELD_SIDE;
        partrkDraw();
        return;
    }
    case PTK_FIELD_SIDE:
        if (key == KEY_LINE1 - 1) p.side = PTK_LEFT;
        else if (key == KEY_LINE1 - 2) p.side = PTK_RIGHT;
        else return;
        p.field = PTK_FIELD_OFFSET;
        partrkDraw();
        return;
    default: g2pReportUnexpectedAnswer(s.pid, p.field); return;
    }
}

void endEditing(G2Process& s)
{
    // Cleared before the activation, because partrkActivate redraws and the draw takes highlight
    // and menu from field. With no active track the values simply wait in the record for Activate.
    g_page.field = PTK_FIELD_NONE;
    if (g_page.active) partrkActivate(s);
}

void partrkKey(G2Process& s, uint8_t key)
{
    Page& p = g_page;
    switch (key) {
    case KEY_CRSR:
        if (p.field != PTK_FIELD_NONE) endEditing(s);
        else p.field = PTK_FIELD_OFFSET;
        partrkDraw();
        break;
    case KEY_ENTER:
        if (p.field != PTK_FIELD_NONE) endEditing(s);
        partrkDraw();
        break;
    case KEY_CLR:
        // Restarts editing at 1 NM. The side is kept, and a running track is not changed until
        // editing ends.
        p.field = PTK_FIELD_OFFSET;
        p.offset = 1;
        partrkDraw();
        break;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT_FAST:
        if (p.field == PTK_FIELD_NONE) break;
        // With two fields, both turning directions come to the same switch.
        p.field = p.field == PTK_FIELD_OFFSET ? PTK_FIELD_SIDE : PTK_FIELD_OFFSET;
        partrkDraw();
        break;
    case KEY_INNER_LEFT:
    case KEY_INNER_RIGHT:
    case KEY_INNER_LEFT_FAST:
    case KEY_INNER_RIGHT_FAST:
        if (p.field == PTK_FIELD_OFFSET) p.offset = partrkStepOffset(p.offset, key);
        else if (p.field == PTK_FIELD_SIDE) p.side = p.side == PTK_LEFT ? PTK_RIGHT : PTK_LEFT;
        else break;
        partrkDraw();
        break;
    default:
        if (key >= KEY_LINE5 && key <= KEY_LINE1) partrkMenuKey(s, key);
        break;
    }
}

void shownKey(G2Process& s, uint8_t key)
{
    // Any key ends the refusal box, also one that changes nothing else on the page.
    const bool refused = g_page.cannotActivate != 0;
    // Cleared before the key is handled, so a refusal caused by this very key can set it again.
    g_page.cannotActivate = 0;
    if (key == KEY_PAGE_PTK) {
        open(s);
        return;
    }
    if (key == KEY_DIRECT || key == KEY_INFO) {
        close(s);
        sendReturnFocus(s.pid, key == KEY_DIRECT ? kPageDirect : kPageInfo);
        return;
    }
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        close(s);
        return;
    }
    partrkKey(s, key);
    // Needed for keys that drew nothing themselves, which would leave the old box on the screen.
    // After a new refusal the box is already drawn.
    if (refused && g_page.cannotActivate == 0) partrkDraw();
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    Page& p = g_page;
    if (s.state == PTK_INIT) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        partrkInitStyles();
        s.state = PTK_HIDDEN;
        return G2_CONSUMED;
    }
    switch (signal) {
    case SIG_PTK_STATE:
        // Any nonzero word becomes 1. It is stored while the page is hidden too, so that open
        // draws the present state.
        p.active = readLeS32(record + kSignalPayload) != 0 ? 1 : 0;
        if (p.visible) partrkDraw();
        return G2_CONSUMED;
    case TMR_PARTRK_REFRESH:
        // The timer can run out after the page was left; the flag is then cleared without drawing.
        p.cannotActivate = 0;
        if (p.visible) partrkDraw();
        return G2_CONSUMED;
    case SIG_KEY: {
        const uint8_t key = record[kSignalPayload];
        p.lastKey = key;
        if (s.state == PTK_HIDDEN) {
            if (key == KEY_PAGE_PTK) open(s);
        } else if (s.state == PTK_SHOWN) {
            shownKey(s, key);
        }
        return G2_CONSUMED;
    }
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&) { g_page = Page{}; }

const G2ProcessDef kPartrkDef{TASK_PARTRK, PTK_INIT, kPartrkTimers, std::size(kPartrkTimers), dispatch, resetVariables};

}  // namespace

G2Process partrkProc{&kPartrkDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(partrk, partrkProc)

PartrkView partrkView()
{
    const Page& p = g_page;
    return {partrkProc.state, p.active, p.side, p.offset, p.visible, p.field, p.cannotActivate};
}

int8_t partrkSignedOffset(uint8_t offset, uint8_t side)
{
    // Limited before the cast, so 200 gives 99 and not a wrapped int8_t. Any side other than
    // PTK_RIGHT counts as left.
    const int8_t magnitude = static_cast<int8_t>(offset > kMaxOffset ? kMaxOffset : offset);
    return side == PTK_RIGHT ? magnitude : static_cast<int8_t>(-magnitude);
}

uint8_t partrkStepOffset(uint8_t offset, uint8_t key)
{
    // The stepping call works from 0, so 1..99 goes in as 0..98: 99 goes in as 98, one step up
    // wraps to 0 and comes back as 1. An offset outside the range is stepped as if it were 1.
    uint8_t zeroBased = static_cast<uint8_t>(offset >= 1 && offset <= kMaxOffset ? offset - 1 : 0);
    opStepDateField(nullptr, nullptr, &zeroBased, key, 1, 5, kMaxOffset);
    return static_cast<uint8_t>(zeroBased + 1);
}
