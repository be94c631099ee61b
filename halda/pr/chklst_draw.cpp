// The checklist page's three views drawn into the shared context (see chklst_model.h): font 5, the
// headings grey, the cursor row highlighted, the character under the text cursor boxed. Called on
// the checklist process's thread while it holds the shared context; no state of its own.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "g2_chstr.h"
#include "chklst_model.h"

namespace {

// Draws the checklist page from the store and the page variables and changes neither. chklstDraw
// clears the context, picks the checklist and lets the page's view choose drawList, drawEdit or
// drawRun, then swaps and shows the result. The views share the heading colour and rule, and a
// column that starts at kFirstY and grows downwards. Text edit goes through drawEditedText, which
// draws one cell at a time so that the cursor cell can be boxed. Counts are clamped before they
// bound a loop.
constexpr uint8_t kFont = 5;
constexpr uint8_t kBackground = 3;
constexpr uint8_t kText = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kHeading = 47;
constexpr int32_t kRuleY = 20, kRuleLeft = 5, kRuleRight = 215;
constexpr int32_t kFirstY = 25;
constexpr int32_t kListStep = 20;
constexpr int32_t kChallengeStep = 19, kResponseStep = 25;
constexpr int32_t kResponseRight = 218;
constexpr int32_t kEditRows = 8, kRunItems = 4;

TextStyle style(uint8_t colour, int32_t flags = 0) { return TextStyle{kFont, colour, flags, 0, 0}; }

void drawHeading(DisplayContext* dc, int32_t x, const char* text)
{
    TextStyle s = style(kHeading, kTextCentreOnX);
    gfxDrawText(dc, x, 2, text, s);
    gfxDrawLine(dc, kRuleLeft, kRuleY, kRuleRight, kRuleY, PenStyle{0, 1, kHeading, 0});
}

// `chars` characters of `text` (blanks after its end) from x in colour 7, the one at the cursor
// boxed.
void drawEditedText(DisplayContext* dc, int32_t x, int32_t y, const char* text, int32_t chars, int32_t cursor)
{
    // Cells from the text's end up to `chars` are drawn as blanks, so the box stays visible when
    // the cursor stands past the last character.
    const size_t length = strnlen(text, kChecklistTextSize - 1);
    TextStyle plain = style(kText);
    TextStyle boxed = style(kText, kTextFilledBox);
    for (int32_t i = 0; i < chars; ++i) {
        const uint8_t c = static_cast<size_t>(i) < length ? static_cast<uint8_t>(text[i]) : ' ';
        // Each call returns the advance for its character, so x follows the real widths and no
        // cell width is assumed here.
        x += i == cursor ? gfxDrawCharBoxed(dc, x, y, c, boxed) : gfxDrawCharBoxed(dc, x, y, c, plain);
    }
}

// A text field of the store (checked on loading to hold its NUL) as a bounded string.
const char* field(const char (&text)[kChecklistTextSize]) { return text; }

void drawList(DisplayContext* dc, const ChecklistImage& image, const ChklstPage& page)
{
    drawHeading(dc, 110, "CHECKLISTS");
    const int32_t n = std::clamp(static_cast<int32_t>(image.listCount), 0, kChecklistMaxLists);
    for (int32_t i = 0; i < n; ++i) {
        // The eighth and last list lands at 25 + 20 * 7 = 165.
        const int32_t y = kFirstY + kListStep * i;
        const bool selected = i == page.selected;
        const char* title = field(image.list[i].title);
        // Move mode is tested first, but listKey refuses to switch on either mode by key while the
        // other is on.
        if (selected && page.moveMode) {
            Charstring text;
            g2c_concat("|", title, text);
            TextStyle s = style(kHighlight);
            gfxDrawText(dc, 2, y, text, s);
        } else if (selected && page.textEdit) {
            drawEditedText(dc, 2, y, title, kChecklistTitleChars, page.charCursor);
        } else {
            TextStyle s = style(selected ? kHighlight : kText);
            gfxDrawText(dc, 2, y, title, s);
        }
    }
}

void drawEdit(DisplayContext* dc, const Checklist& list, const ChklstPage& page)
{
    {
        TextStyle s = style(kHeading, kTextCentreOnX);
        gfxDrawText(dc, 108, 2, field(list.title), s);
        gfxDrawLine(dc, kRuleLeft, kRuleY, kRuleRight, kRuleY, PenStyle{0, 1, kHeading, 0});
        TextStyle label = style(kHeading);
        gfxDrawText(dc, 10, 198, "EDITING", label);
    }
    const int32_t count = std::clamp(static_cast<int32_t>(list.itemCount), 0, kChecklistMaxItems);
    const int32_t lastRow = std::max(0, 2 * count - 1);   // an empty list still shows row 0
    int32_t y = kFirstY;
    // The window starts on an even row, one item above the cursor's, so a challenge is never
    // parted from its response at the top. Cursor row 7 gives 7 - 1 - 2 = 4: rows 4 to 11, items 3
    // to 6 as numbered on screen.
    const int32_t first = std::max(0, page.rowCursor - page.rowCursor % 2 - 2);
    for (int32_t row = first; row <= lastRow && row < first + kEditRows; ++row) {
        // lastRow is at most 99, which gives item 49; the bound keeps the index inside the arrays.
        const int32_t item = std::min(row / 2, kChecklistItemSlots - 1);
        const bool cursorRow = row == page.rowCursor;
        TextStyle s = style(cursorRow ? kHighlight : kText);
        char number[16];
        std::snprintf(number, sizeof number, "%d.", static_cast<int>(item + 1));
        if (row % 2 == 0) {
            if (cursorRow && page.textEdit) {
                TextStyle plain = style(kText);
                gfxDrawText(dc, 2, y, number, plain);
                // The text starts right after the number, whose width differs between "9." and
                // "10.". The number stays out of the edited cells, so charCursor counts characters
                // of the challenge alone.
                const int32_t x = 2 + gfxTextWidth(number, plain);
                drawEditedText(dc, x, y, field(list.challenge[item]), kChecklistItemChars, page.charCursor);
            } else {
                Charstring text;
                g2c_concat(number, field(list.challenge[item]), text);
                gfxDrawText(dc, 2, y, text, s);
            }
            y += kChallengeStep;
        } else {
            if (cursorRow && page.textEdit) {
                drawEditedText(dc, 10, y, field(list.response[item]), kChecklistItemChars, page.charCursor);
            } else {
                Charstring text;
                g2c_concat("|", field(list.response[item]), text);
                s.flags = kTextRightAlign;
                gfxDrawText(dc, kResponseRight, y, text, s);
            }
            y += kResponseStep;
        }
    }
}

void drawRun(DisplayContext* dc, const Checklist& list)
{
    {
        TextStyle s = style(kHeading, kTextCentreOnX);
        gfxDrawText(dc, 108, 2, field(list.title), s);
        gfxDrawLine(dc, kRuleLeft, kRuleY, kRuleRight, kRuleY, PenStyle{0, 1, kHeading, 0});
    }
    const int32_t count = std::clamp(static_cast<int32_t>(list.itemCount), 0, kChecklistMaxItems);
    // One item already checked stays in view above the current one: run position 5 draws indices 4
    // to 7, numbered 5 to 8.
    const int32_t first = std::max<int32_t>(0, static_cast<int32_t>(list.runPosition) - 1);
    int32_t y = kFirstY;
    for (int32_t i = first; i < count && i < first + kRunItems; ++i) {
        TextStyle s = style(i == list.runPosition ? kHighlight : kText);
        // The longest line is "50. " plus 41 characters and the NUL, well within the 92 bytes.
        char text[2 * kChecklistTextSize + 8];
        std::snprintf(text, sizeof text, "%d. %s", static_cast<int>(i + 1), field(list.challenge[i]));
        gfxDrawText(dc, 2, y, text, s);
        y += kChallengeStep;
        Charstring response;
        g2c_concat("|", field(list.response[i]), response);
        s.flags = kTextRightAlign;
        gfxDrawText(dc, kResponseRight, y, response, s);
        y += kResponseStep;
    }
    y += 5;
    if (chklstCompleteShown(list)) {
        // At runPosition == count no item matches the highlight test above, so the highlight
        // passes to this line.
        TextStyle s = style(list.runPosition == count ? kHighlight : kText, kTextCentreOnX);
        gfxDrawText(dc, 110, y, ">CHECKLIST COMPLETE<", s);
    }
}

}  // namespace

bool chklstCompleteShown(const Checklist& list)
{
    const int32_t count = std::clamp(static_cast<int32_t>(list.itemCount), 0, kChecklistMaxItems);
    const int32_t first = std::max<int32_t>(0, static_cast<int32_t>(list.runPosition) - 1);
    // True when at most three items are left from the first one drawn, which leaves room under
    // them. With 10 items, run position 7 gives 9 - 6 = 3 and no line, while position 8 gives 9 -
    // 7 = 2 and shows it.
    return count == 0 || count - 1 - first <= 2;
}

void chklstDraw(DisplayContext* dc, const ChecklistImage& image, const ChklstPage& page)
{
    if (!dc) return;
    gfxClearContext(dc, kBackground);
    // The clamp keeps the reference inside the store even when there are no lists; the list view
    // does not use it.
    const Checklist& list = image.list[std::clamp<int32_t>(page.selected, 0, kChecklistSlots - 1)];
    switch (page.view) {
    case CHKLST_VIEW_EDIT: drawEdit(dc, list, page); break;
    case CHKLST_VIEW_RUN: drawRun(dc, list); break;
    // An unknown view number is drawn as the list view, whereas chklstKey answers it with
    // CHKLST_BAD_VIEW.
    default: drawList(dc, image, page); break;
    }
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}
