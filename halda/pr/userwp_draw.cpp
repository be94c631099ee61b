// The user-waypoint page's drawing (see userwp_page.h): the fields with their captions, units and
// the reference's symbol, the cursor, the side menu, the title of the reference entry and the
// pop-ups. Runs on the userwp process thread.
#include <cstdio>
#include <cstring>

#include "ctx_ids.h"
#include "db_format.h"
#include "key_codes.h"
#include "menu.h"
#include "navmapsym.h"
#include "p_key.h"
#include "q_drawco.h"
#include "userwp_page.h"
#include "userwp_text.h"

namespace {

constexpr uint8_t kBackground = 3;
constexpr uint8_t kTextColour = 7;
constexpr uint8_t kHighlight = 11;
constexpr uint8_t kGrey = 47;
constexpr uint8_t kEmptyColour = 31;
constexpr uint8_t kSymbolColour = 39;
constexpr int32_t kFieldFont = 5;
constexpr int32_t kCaptionFont = 1;
constexpr int32_t kUnitFont = 6;
constexpr int32_t kLeft = 2;
// Unit characters of font 6: nautical miles, statute miles, kilometres; feet.
constexpr char kDistanceUnitChar[3] = {0x2C, 0x2D, 0x2E};
constexpr char kFeetChar = '2';

DisplayContext* context() { return gfxGetContext(CTX_USERWPT); }

// Returned by value, so a caller may change its copy: drawCursor adds the filled-box flag without
// touching the plain text. Text widths must be measured with this same style, or units and cursor
// boxes drift off the characters.
TextStyle fieldStyle() { return TextStyle{kFieldFont, kTextColour, kTextMissingAsZero, 0, 0}; }
TextStyle captionStyle() { return TextStyle{kCaptionFont, kGrey, kTextMissingAsZero, 0, 0}; }
TextStyle unitStyle() { return TextStyle{kUnitFont, kTextColour, 0, 0, 0}; }

// The map symbol of a reference waypoint's type; -1 for none.
int32_t referenceSymbol(int16_t type)
{
    switch (type) {
    case DBR_AIRPORT: return kMapSymbolAirport;
    // Symbol 0 is a real symbol, so callers test for a value of at least 0 and not for a non-zero
    // one.
    case DBR_VOR: return 0;
    case DBR_NDB: return 5;
    case DBR_INTERSECTION: return 10;
    default: return -1;
    }
}

// The same array of places serves the texts, the reference symbol and the cursor, which keeps the
// cursor box on top of the characters it marks.
struct FieldPlace {
    int32_t x, y;
};

// Where each field's text starts, with the standard line steps (A: field line, B: caption line).
void fieldPlaces(FieldPlace (&at)[kUserWptFieldCount], int32_t* captionY)
{
    TextStyle f = fieldStyle();
    TextStyle c = captionStyle();
    // With font heights of 12 and 8, for example, a is 14 and b is 11. The captions then stand at
    // y 16, 55, 94 and 119, and the field lines at 2, 27, 41, 66, 80, 105 and 130.
    const int32_t a = gfxFontHeight(f) + 2, b = gfxFontHeight(c) + 3;
    // The second column is placed by the width of a run of zeros and not by the actual text, so it
    // stays put while the first column is edited.
    const int32_t nine = gfxTextWidth("000000000", f) + 2, eight = gfxTextWidth("00000000", f);
    // Each field needs a place here: the caller's array arrives uninitialised and userwpDraw draws
    // every index below kUserWptFieldCount.
    at[UWF_IDENT] = {kLeft, 2};
    captionY[0] = a + 2;
    at[UWF_LAT] = {kLeft, 2 + a + b};
    at[UWF_LON] = {kLeft, at[UWF_LAT].y + a};
    captionY[1] = 3 * a + b + 2;
    at[UWF_REFERENCE] = {kLeft, at[UWF_LON].y + a + b};
    at[UWF_DISTANCE] = {kLeft, at[UWF_REFERENCE].y + a};
    at[UWF_RADIAL] = {nine, at[UWF_DISTANCE].y};
    captionY[2] = captionY[1] + b + 2 * a;
    at[UWF_FREQ_NAME] = {kLeft, at[UWF_DISTANCE].y + a + b};
    at[UWF_FREQ] = {eight, at[UWF_FREQ_NAME].y};
    captionY[3] = captionY[2] + b + a;
    at[UWF_RUNWAY] = {kLeft, at[UWF_FREQ_NAME].y + a + b};
    at[UWF_ELEVATION] = {eight + 2, at[UWF_RUNWAY].y};
}

// A field's text, then (for some) its unit right after it.
void drawField(DisplayContext* dc, const FieldPlace& at, const char* text, const char* unit, bool unitInFieldFont)
{
    TextStyle f = fieldStyle();
    gfxDrawText(dc, at.x, at.y, text, f);
    if (!unit) return;
    // The unit follows the measured text, so it moves as the text gets longer or shorter.
    const int32_t x = at.x + gfxTextWidth(text, f);
    TextStyle u = unitInFieldFont ? fieldStyle() : unitStyle();
    gfxDrawText(dc, x, at.y, unit, u);
}

// The cursor: the characters under it in a filled box ("CHG?" on the reference; the whole
// identifier while the view lists the waypoints).
void drawCursor(DisplayContext* dc, const UserWptPage& p, const FieldPlace (&at)[kUserWptFieldCount])
{
    const UserWptEditor& e = p.edit;
    TextStyle box = fieldStyle();
    box.flags |= kTextFilledBox;
    if (p.mode == USERWP_VIEW) {
        const char* ident = e.fields.text[UWF_IDENT];
        // Outside spelling, the whole identifier is boxed and the column plays no part.
        if (!p.spellMode) {
            gfxDrawText(dc, at[UWF_IDENT].x, at[UWF_IDENT].y, ident, box);
            return;
        }
        char before[kUserWptTextSize], cursor[2], after[kUserWptTextSize];
        // The column counts from 1 and the split index from 0. Column 3 gives index 2, and a
        // column of 0 or less is held at index 0.
        SplitAtCursor(ident, static_cast<uint8_t>(e.column > 0 ? e.column - 1 : 0), before, sizeof before, cursor, after,
                      sizeof after);
        if (cursor[0]) gfxDrawText(dc, at[UWF_IDENT].x + gfxTextWidth(before, fieldStyle()), at[UWF_IDENT].y, cursor, box);
        return;
    }
    // The field number indexes both the places and the texts, so one outside the range draws no
    // cursor.
    if (e.field < 0 || e.field >= kUserWptFieldCount) return;
    const FieldPlace& place = at[e.field];
    if (e.field == UWF_REFERENCE) {
        gfxDrawText(dc, place.x, place.y, "CHG?", box);
        return;
    }
    char before[kUserWptTextSize], cursor[2], after[kUserWptTextSize];
    const char* text = e.fields.text[e.field];
    SplitAtCursor(text, static_cast<uint8_t>(e.column > 0 ? e.column - 1 : 0), before, sizeof before, cursor, after,
                  sizeof after);
    // Room for two characters and the terminator. With a cursor length of 2, cursor "1" and after
    // "23" give "12"; when nothing follows the cursor, the copied terminator leaves one character.
    char shown[3] = {cursor[0], '\0', '\0'};
    if (UserWptCursorLength(e) == 2) shown[1] = after[0];
    if (shown[0]) gfxDrawText(dc, place.x + gfxTextWidth(before, fieldStyle()), place.y, shown, box);
}

}  // namespace

void userwpDraw(Pid self)
{
    const UserWptPage& p = userwpPage();
    DisplayContext* dc = context();
    gfxClearContext(dc, kBackground);
    // Sent before the empty-store return, so function key 2 is blank on both paths.
    sendSoftkey(self, 2, KEY_BACK, SOFTKEY_BLANK, "");
    if (p.mode == USERWP_VIEW && p.storeEmpty) {
        TextStyle empty{kFieldFont, kEmptyColour, 0, 0, 0};
        gfxDrawText(dc, 10, 97, "No User Waypoint", empty);
        gfxSwapBuffers(dc);
        return;
    }
    FieldPlace at[kUserWptFieldCount];
    int32_t captionY[4];
    fieldPlaces(at, captionY);
    TextStyle c = captionStyle();
    static constexpr const char* kCaptions[4] = {"POSITION", "REFERENCE WPT", "FREQUENCY", "RUNWAY  ELEVATION"};
    for (int i = 0; i < 4; ++i) gfxDrawText(dc, kLeft, captionY[i], kCaptions[i], c);

    const UserWptFields& f = p.edit.fields;
    const bool inMetres = p.edit.altitudeUnits == 1;
    // A distance unit above 2 falls back to the nautical mile character, which keeps the index
    // inside the table.
    const char distanceUnit[2] = {kDistanceUnitChar[p.edit.distanceUnits <= 2 ? p.edit.distanceUnits : 0], '\0'};
    const char feet[2] = {kFeetChar, '\0'};
    // "m" is drawn in the field font, while the feet character belongs to font 6. The inMetres
    // flag therefore picks both the text and the font in drawField.
    const char* altitudeUnit = inMetres ? "m" : feet;
    for (int32_t i = 0; i < kUserWptFieldCount; ++i) {
        switch (i) {
        case UWF_DISTANCE: drawField(dc, at[i], f.text[i], distanceUnit, false); break;
        case UWF_RADIAL: drawField(dc, at[i], f.text[i], "@", true); break;
        case UWF_RUNWAY:
        case UWF_ELEVATION: drawField(dc, at[i], f.text[i], altitudeUnit, inMetres); break;
        default: drawField(dc, at[i], f.text[i], nullptr, false); break;
        }
    }
    // The type counts only while the reference field has text; with an empty field no symbol is
    // drawn, whatever type the record holds.
    const int32_t symbol = f.text[UWF_REFERENCE][0] ? referenceSymbol(p.edit.reference.type) : -1;
    if (symbol >= 0) {
        MapSymbolBox box;
        MapDrawSymbol(dc, 102, at[UWF_REFERENCE].y - 5, kSymbolColour, symbol, kMapSymbolCentreX, kMapSymbolMedium, &box);
    }
    // Drawn after the fields, because its box has to cover text already painted at the same place.
    drawCursor(dc, p, at);
    gfxSwapBuffers(dc);
}

// Does not swap the buffers itself, unlike userwpDraw. With `clear` zero the title goes over
// whatever the context already holds.
void userwpDrawTitle(Pid self, int32_t clear)
{
    DisplayContext* dc = context();
    if (clear) gfxClearContext(dc, kBackground);
    TextStyle title{kFieldFont, kGrey, kTextCentreOnX, 0, 0};
    // 85 is the middle of the title, not its left edge, because the style centres on x.
    gfxDrawText(dc, 85, 4, "Reference Wpt", title);
    sendSoftkey(self, 2, KEY_BACK, SOFTKEY_NORMAL, "BACK");
}

void userwpShowMenu()
{
    const UserWptPage& p = userwpPage();
    // "Edit" is offered when there is a waypoint to change: while modifying, while viewing a store
    // that is not empty, or during a reference entry begun from modifying.
    const bool withEdit = p.mode == USERWP_MODIFY || (p.mode == USERWP_VIEW && !p.storeEmpty) ||
                          (p.mode == USERWP_REFERENCE && p.prevMode == USERWP_MODIFY);
    menuSetLabels(kGrey, "New", "Search", withEdit ? "Edit" : "", "", "");
    // The reference entry keeps the mark of the mode it came from: entered from USERWP_MODIFY,
    // item 2 stays marked. Viewing an empty store marks no item.
    const int32_t mode = p.mode == USERWP_REFERENCE ? p.prevMode : p.mode;
    if (mode == USERWP_NEW) menuSetAttribute(0, 1);
    else if (mode == USERWP_VIEW && !p.storeEmpty) menuSetAttribute(1, 1);
    else if (mode == USERWP_MODIFY) menuSetAttribute(2, 1);
    menuShow();
}

void userwpDrawPopup(Pid self, int32_t state)
{
    const UserWptPage& p = userwpPage();
    const OperatorContext ctx{state, self};
    switch (p.popup) {
    case USERWP_POPUP_DELETE:
        DrawPopup(nullptr, &ctx, "Delete", "Waypoint?", "", "ENTER for Yes,", "CLR for No", "", "", 5);
        break;
    case USERWP_POPUP_OVERWRITE:
        DrawPopup(nullptr, &ctx, "Waypoint Exists", "Overwrite?", "", "ENTER for Yes,", "CLR for No", "", "", 5);
        break;
    case USERWP_POPUP_NOTICE:
        // Either notice line may be null and is then passed as an empty text.
        DrawPopup(nullptr, &ctx, "User Waypoint", p.notice ? p.notice : "", p.noticeLine3 ? p.noticeLine3 : "", "",
                  "CLR to Exit", "", "", 5);
        break;
    // USERWP_POPUP_NONE and unknown values draw nothing.
    default: break;
    }
}
