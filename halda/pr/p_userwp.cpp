// The userwp process on the process-loop template (see p_userwp.h): the user-waypoint page. State:
// the page record (userwp_page.h), touched by the process's own loop only (and by its create
// before the loop runs). The user store and the identifier entry are shared with other pages and
// locked by their own modules.
#include "p_userwp.h"


#include "AIRSPACE.h"
#include "bounded_text.h"
#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "enterwpt.h"
#include "fp_disp.h"
#include "g2_ops.h"
#include "info.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_ui_mai.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "userwp_page.h"

namespace {

// Everything the page remembers between keys. Besides the process state (hidden or shown), three
// members decide what a key does: popup is looked at first, then mode, and within the view mode
// spellMode (1 while the cursor stands in the identifier, 0 in the list).
UserWptPage g_page;

DisplayContext* context() { return gfxGetContext(CTX_USERWPT); }

const char kNoticeFull[] = "Storage Full";
const char kNoticeInPlan[] = "In Flight Plan";
const char kNoticeNoModify[] = "Cannot Modify";
const char kNoticeNoDelete[] = "Cannot Delete";

// The units the editor works in, as the system mode has them now.
void takeUnits()
{
    // Distance units 0 to 2 pass through and a larger value falls back to 0, so 2 stays 2 and 3
    // becomes 0. The altitude units below are reduced to 0 or 1 in the same way.
    g_page.edit.distanceUnits = SysModeGetDistanceUnits() <= 2 ? SysModeGetDistanceUnits() : 0;
    g_page.edit.altitudeUnits = SysModeGetAltitudeUnits() == 1 ? 1 : 0;
}

void setText(int32_t field, const char* text) { copyBoundedText(g_page.edit.fields.text[field], kUserWptTextSize, text); }

// Sends the entry the cursor key that takes it out of the list, but leaves spellMode as it is.
// Callers that go on editing must set spellMode to 1 afterwards: set before, the test here would
// fail and the entry would stay in the list.
void leaveListMode()
{
    if (g_page.spellMode == 0) EnterWptKey(KEY_CRSR);
}

// The fields of a new waypoint: the next free slot's identifier, at the pending position or the
// present one.
void newWaypointDefaults()
{
    UserWptPage& p = g_page;
    // Must come before p.gps is read below. The start state subscribed this same topic and
    // destination with p.gps as the target.
    GetCommonData(CDTS_GPS, CDTS_DEST_USERWP);
    p.newForm = UserWaypointForm{};
    DbUserNewForm(&p.newForm);
    p.edit.fields = UserWptFields{};
    copyBoundedText(p.edit.fields.text[UWF_IDENT], kUserWptTextSize, p.newForm.ident, 6);
    setText(UWF_REFERENCE, "______");
    setText(UWF_FREQ_NAME, "______");
    setText(UWF_FREQ, "118.000");
    setText(UWF_RUNWAY, "_____");
    setText(UWF_ELEVATION, "______");
    if (p.pendingCreate) UserWptFormatLatLon(p.pendingLat, p.pendingLon, p.edit.fields.text[UWF_LAT], p.edit.fields.text[UWF_LON]);
    else UserWptFormatLatLon(p.gps.latitude, p.gps.longitude, p.edit.fields.text[UWF_LAT], p.edit.fields.text[UWF_LON]);
    // A pending position serves one new waypoint; the next one starts from the GPS position again.
    p.pendingCreate = 0;
}

// Prepares the record for a mode but draws nothing; callers follow with drawAndMenu. The chosen
// reference and the changed mark are dropped on each entry, whichever mode is entered.
void enterMode(int32_t mode)
{
    UserWptPage& p = g_page;
    if (p.mode == USERWP_REFERENCE) EnterWptEnd();   // the reference entry left by a side-menu key
    p.mode = mode;
    p.edit.reference = WaypointRef{};
    takeUnits();
    switch (mode) {
    case USERWP_NEW:
        newWaypointDefaults();
        // Replaces the six underscores that newWaypointDefaults has just put in this field.
        setText(UWF_REFERENCE, "");
        setText(UWF_DISTANCE, "____._");
        setText(UWF_RADIAL, "___");
        leaveListMode();
        p.edit.field = UWF_IDENT;
        p.edit.column = 2;
        p.spellMode = 1;
        break;
    case USERWP_VIEW:
        p.storeEmpty = DbUserIsEmpty();
        if (p.storeEmpty) {
            // Key 0 stands for no waypoint: inFlightPlan and showsWaypoint both answer false for
            // it.
            p.viewed.key = 0;
            break;
        }
        // The entry does the choosing: it is set to the user waypoints first, then asked which one
        // it stands on, and the fields are loaded from that answer.
        UserWptEntrySelectUser();
        p.viewed = EnterWptGetWaypoint();
        UserWptLoadFields(p.viewed, p.edit.fields, p.edit.altitudeUnits);
        if (p.spellMode) {
            p.edit.column = 2;
            p.edit.field = UWF_IDENT;
        }
        break;
    // No fields are loaded here. sideKey allows this mode from the view mode alone, so the fields
    // already hold the viewed waypoint, and p.viewed stays the record that store() will modify.
    case USERWP_MODIFY:
        leaveListMode();
        p.edit.field = UWF_IDENT;
        p.edit.column = 2;
        p.spellMode = 1;
        break;
    default: break;
    }
    p.edit.changed = 0;
    UserWptTerminateFields(p.edit.fields);
}

void drawAndMenu(const G2Process& s)
{
    userwpDraw(s.pid);
    userwpShowMenu();
}

// The texts passed in are constants or literals, so they stay valid for as long as the notice is
// up. CLR takes a notice away; ENTER does nothing to it (see popupKey).
void notice(const G2Process& s, const char* line2, const char* line3)
{
    g_page.popup = USERWP_POPUP_NOTICE;
    g_page.notice = line2;
    g_page.noticeLine3 = line3;
    userwpDrawPopup(s.pid, s.state);
}

// Mode, fields and cursor are left alone, so CLR on the overwrite question leads back to the
// editor with the typed text still there.
void closePopup(const G2Process& s)
{
    g_page.popup = USERWP_POPUP_NONE;
    ClearPopup();
    userwpDraw(s.pid);
}

// The waypoint in use by a flight plan cannot be changed, deleted or overwritten.
bool inFlightPlan(const WaypointRef& w) { return w.key != 0 && IsWaypointInAnyFp(w) != 0; }

// The user waypoint that holds the identifier being stored (other than the one changed).
WaypointRef identifierHolder()
{
    const UserWptPage& p = g_page;
    // A waypoint being modified usually keeps its identifier and would otherwise be found as its
    // own rival. A new waypoint has no record yet, so nothing is excepted.
    const DbKey except = p.mode == USERWP_MODIFY ? p.viewed.key : 0;
    const DbKey key = UserWptHolderOf(p.edit.fields.text[UWF_IDENT], except);
    return key != 0 ? GetWaypoint(key) : WaypointRef{};
}

// Reached from the side menu and from open() when a position is pending. With a full store the
// mode does not change and the pending position stays set, because newWaypointDefaults is what
// clears it.
void lineNew(const G2Process& s)
{
    // Starting again would overwrite what has been typed into the new form.
    if (g_page.mode == USERWP_NEW) return;
    if (DbUserFreeSlots() == 0) {
        notice(s, kNoticeFull, "");
        return;
    }
    enterMode(USERWP_NEW);
    drawAndMenu(s);
}

void sideKey(const G2Process& s, uint8_t key)
{
    UserWptPage& p = g_page;
    switch (key) {
    case KEY_LINE1: lineNew(s); return;
    case KEY_LINE2:
        // From the new or modify mode this gives up the edit: enterMode loads the fields afresh
        // from the store and nothing is written.
        if (p.mode == USERWP_VIEW) return;
        enterMode(USERWP_VIEW);
        drawAndMenu(s);
        return;
    case KEY_LINE3:
        if (p.mode != USERWP_VIEW || p.storeEmpty) return;
        if (inFlightPlan(p.viewed)) {
            notice(s, kNoticeInPlan, kNoticeNoModify);
            return;
        }
        enterMode(USERWP_MODIFY);
        drawAndMenu(s);
        return;
    default: return;
    }
}

// After a change of the store: the map's nearby lists are rebuilt and the page shows the first
// waypoint.
void storeDone(const G2Process& s)
{
    AirspaceInvalidate();
    enterMode(USERWP_VIEW);
    g_page.popup = USERWP_POPUP_NONE;
    ClearPopup();
    drawAndMenu(s);
}

// First attempt at storing, with the overwrite argument 0. If the identifier is taken, the
// question is put up and popupKey repeats the call with 1 once ENTER confirms it.
void store(const G2Process& s)
{
    UserWptPage& p = g_page;
    takeUnits();
    // Brings the field under the cursor into the texts before they are stored; the other fields
    // were left earlier.
    UserWptCommitField(p.edit);
    if (p.mode == USERWP_NEW) p.storeResult = UserWptAdd(p.edit.fields, 0, p.edit.altitudeUnits, nullptr);
    else p.storeResult = UserWptModify(p.viewed, p.edit.fields, 0, p.edit.altitudeUnits);
    if (p.storeResult == DBU_DONE) {
        storeDone(s);
        return;
    }
    // The page is drawn before the notice or question so that the popup lies on top of it.
    userwpDraw(s.pid);
    if (p.storeResult == DBU_FULL) {
        notice(s, kNoticeFull, "");
        return;
    }
    // Overwriting deletes the other holder of the identifier: not when a flight plan uses it.
    if (p.storeResult == DBU_EXISTS && inFlightPlan(identifierHolder())) {
        notice(s, kNoticeInPlan, kNoticeNoModify);
        return;
    }
    p.popup = USERWP_POPUP_OVERWRITE;
    userwpDrawPopup(s.pid, s.state);
}

void presentEntry(const G2Process& s)
{
    userwpDrawTitle(s.pid, 0);
    gfxSwapBuffers(context());
}

void openReference(const G2Process& s)
{
    UserWptPage& p = g_page;
    userwpDrawTitle(s.pid, 1);
    // Keeps the new or modify mode for closeReference, so it has to be saved before the mode is
    // overwritten.
    p.prevMode = p.mode;
    p.mode = USERWP_REFERENCE;
    // The last argument is 1 when a reference was already taken during this edit, and 0 on the
    // first opening, since enterMode cleared it.
    EnterWptBegin(context(), p.edit.reference, p.edit.reference.type != 0 ? 1 : 0);
    // The entry's box and its region text reach under the side menu's boxes ("Rwlen", a region
    // name): the menu stands hidden while the entry is open, and its line keys with it. BACK and
    // ENTER close the entry and bring the menu back.
    menuHide();
    presentEntry(s);
}

// ENTER takes the reference (radial and distance to the position), BACK gives up the entry.
void closeReference(const G2Process& s, bool take)
{
    UserWptPage& p = g_page;
    p.mode = p.prevMode;
    EnterWptEnd();
    if (take) {
        takeUnits();
        // Read after EnterWptEnd, so this relies on the entry keeping its waypoint once it has
        // ended.
        p.edit.reference = EnterWptGetWaypoint();
        UserWptRadDist(p.edit.reference, p.edit.fields, 0, p.edit.distanceUnits);
        // After a taken reference the cursor moves on to the distance. After BACK it stays on the
        // reference field, where ENTER opens the entry again.
        p.edit.field = UWF_DISTANCE;
        p.edit.column = 1;
    }
    drawAndMenu(s);
}

void viewKey(const G2Process& s, uint8_t key)
{
    UserWptPage& p = g_page;
    // With an empty store no key has an effect here: the cursor key passes this test but is
    // stopped in its own branch.
    if (p.storeEmpty && key != KEY_CRSR) return;
    if (key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
        EnterWptKey(key);
        // Fetched again after each step, so that modify, delete, direct-to and information act on
        // the waypoint now on the screen.
        p.viewed = EnterWptGetWaypoint();
        takeUnits();
        UserWptLoadFields(p.viewed, p.edit.fields, p.edit.altitudeUnits);
        drawAndMenu(s);
    } else if (key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST) {
        if (!p.spellMode) return;
        EnterWptEnd();
        const bool right = key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST;
        // The cursor runs over columns 2 to 6 and wraps: right from 5 gives 6, then 2; left from 3
        // gives 2, then 6.
        if (right) p.edit.column = static_cast<uint8_t>(p.edit.column >= 6 ? 2 : p.edit.column + 1);
        else p.edit.column = static_cast<uint8_t>(p.edit.column <= 2 ? 6 : p.edit.column - 1);
        EnterWptSetCursor(p.edit.column);
        userwpDraw(s.pid);
    } else if (key == KEY_CRSR) {
        if (p.storeEmpty) return;
        // The entry and spellMode switch together; leaveListMode depends on their agreeing. Column
        // 1 goes with the list, column 2 with the start of spelling.
        EnterWptKey(KEY_CRSR);
        p.spellMode = p.spellMode ? 0 : 1;
        p.edit.column = static_cast<uint8_t>(p.spellMode ? 2 : 1);
        if (p.spellMode) EnterWptSetCursor(2);
        userwpDraw(s.pid);
    } else if (key == KEY_CLR) {
        if (inFlightPlan(p.viewed)) {
            notice(s, kNoticeInPlan, kNoticeNoDelete);
            return;
        }
        p.popup = USERWP_POPUP_DELETE;
        userwpDrawPopup(s.pid, s.state);
    }
}

void editKey(const G2Process& s, uint8_t key)
{
    UserWptPage& p = g_page;
    takeUnits();
    if (key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
        if (UserWptSpin(p.edit, key)) userwpDraw(s.pid);
    } else if (key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST) {
        UserWptMoveCursor(p.edit, key);
        userwpDraw(s.pid);
    } else if (key == KEY_ENTER) {
        // ENTER opens the entry on the reference field; on any other field it stores the whole
        // waypoint.
        if (p.edit.field == UWF_REFERENCE) openReference(s);
        else store(s);
    } else if (key == KEY_CLR && p.edit.field == UWF_IDENT) {
        // The '#' stays in column 1 and the cursor goes to column 2, the first of the five blanks.
        // CLR on other fields does nothing.
        setText(UWF_IDENT, "#_____");
        p.edit.column = 2;
        userwpDraw(s.pid);
    }
}

void referenceKey(const G2Process& s, uint8_t key)
{
    // One range covers both knobs because the outer knob's codes lie below the inner knob's.
    if ((key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST) || key == KEY_CRSR) {
        EnterWptKey(key);
        presentEntry(s);
    } else if (key == KEY_ENTER) {
        closeReference(s, true);
    } else if (key == KEY_BACK) {
        closeReference(s, false);
    }
}

void popupKey(const G2Process& s, uint8_t key)
{
    UserWptPage& p = g_page;
    if (key == KEY_CLR) {
        closePopup(s);
        return;
    }
    if (key != KEY_ENTER) return;
    if (p.popup == USERWP_POPUP_DELETE) {
        UserWptDelete(p.viewed);
        AirspaceInvalidate();
        enterMode(USERWP_VIEW);
        if (p.spellMode == 0) EnterWptKey(KEY_CRSR);   // back to the list the view mode left
        p.popup = USERWP_POPUP_NONE;
        ClearPopup();
        drawAndMenu(s);
    } else if (p.popup == USERWP_POPUP_OVERWRITE) {
        // Asked again at the answer, as a flight plan may have taken up the waypoint while the
        // question stood open.
        if (inFlightPlan(identifierHolder())) {
            ClearPopup();
            notice(s, kNoticeInPlan, kNoticeNoModify);
            return;
        }
        takeUnits();
        if (p.mode == USERWP_NEW) p.storeResult = UserWptAdd(p.edit.fields, 1, p.edit.altitudeUnits, nullptr);
        else p.storeResult = UserWptModify(p.viewed, p.edit.fields, 1, p.edit.altitudeUnits);
        storeDone(s);
    }
}

void open(G2Process& s)
{
    UserWptPage& p = g_page;
    p.storeEmpty = DbUserIsEmpty();
    // Set before enterMode, which puts the cursor on the identifier only while spelling.
    p.spellMode = 1;
    p.popup = USERWP_POPUP_NONE;
    EnterWptEnd();
    p.mode = USERWP_VIEW;   // a reference entry left open when the page closed is over
    enterMode(USERWP_VIEW);
    drawAndMenu(s);
    // The view is set up first, so a full store leaves its notice over a complete page instead of
    // the new form.
    if (p.pendingCreate) lineNew(s);
    gfxShowContext(context());
    s.state = USERWP_SHOWN;
}

// Does not give the focus back; shownKey does that where an answer is due. Leaving the reference
// mode here also ends the entry, which other pages share.
void close(G2Process& s)
{
    UserWptPage& p = g_page;
    if (p.popup != USERWP_POPUP_NONE) ClearPopup();
    p.popup = USERWP_POPUP_NONE;
    if (p.mode == USERWP_REFERENCE) {
        EnterWptEnd();
        p.mode = p.prevMode;
    }
    menuHide();
    gfxHideContext(context());
    s.state = USERWP_HIDDEN;
}

// The key alone is not enough: p.viewed keeps its value in the new and modify modes, while the
// screen shows the edited fields.
bool showsWaypoint() { return g_page.mode == USERWP_VIEW && !g_page.storeEmpty && g_page.viewed.key != 0; }

// The order of the tests matters: global keys come before the popup, so they close the page even
// with a question open, and the popup comes before the line keys and the mode, so it holds back
// both.
void shownKey(G2Process& s, uint8_t key)
{
    UserWptPage& p = g_page;
    // When this page is selected while it has the focus, the UI main process sends the key twice,
    // to the focused page and to the selected one. Both must leave the page open.
    if (key == KEY_PAGE_USER) return;
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        if (key == KEY_DIRECT) {
            // The viewed waypoint goes with the pilot, as from every page that shows one.
            if (showsWaypoint()) sendShowWaypoint(s.pid, TASK_DIRECT, g_page.viewed);
            close(s);
            // The UI main process waits up to 500 ms for this answer before it switches to
            // direct-to or information. The waypoint goes out before it, to be there when that
            // page opens. Closing first matters too: the switch sends the key here once more, and
            // the hidden state discards it.
            sendReturnFocus(s.pid, PAGE_DIRECT);
        } else if (key == KEY_INFO) {
            if (p.viewed.key != 0) sendShowWaypoint(s.pid, TASK_INFO, g_page.viewed);   // none while the store is empty
            close(s);
            sendReturnFocus(s.pid, PAGE_INFO);
        } else {
            // No answer is sent for the other global keys.
            leaveListMode();
            close(s);
        }
        return;
    }
    if (p.popup != USERWP_POPUP_NONE) {
        popupKey(s, key);
        return;
    }
    // The line key codes run downwards: LINE5 is the lowest and LINE1 the highest.
    if (key >= KEY_LINE5 && key <= KEY_LINE1) {
        if (p.mode != USERWP_REFERENCE) sideKey(s, key);
        return;
    }
    switch (p.mode) {
    case USERWP_VIEW: viewKey(s, key); break;
    case USERWP_NEW:
    case USERWP_MODIFY: editKey(s, key); break;
    case USERWP_REFERENCE: referenceKey(s, key); break;
    default: break;
    }
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    UserWptPage& p = g_page;
    // Taken in every state, even before the database is ready. It does not open the page: the
    // position waits for the next new waypoint, and a later signal replaces an earlier one.
    if (signal == SIG_CREATE_USER_WAYPOINT) {
        p.pendingLat = readLeS32(record + kSignalPayload);
        p.pendingLon = readLeS32(record + kSignalPayload + 4);
        p.pendingCreate = 1;
        return G2_CONSUMED;
    }
    switch (s.state) {
    case USERWP_START:
        if (signal != SIG_INIT) return G2_DISCARDED;
        SubscribeCommonData(CDTS_GPS, CDTS_DEST_USERWP, &p.gps);
        s.state = USERWP_WAIT_DB;
        return G2_CONSUMED;
    case USERWP_WAIT_DB:
        if (signal == SIG_USERWP_DB_READY) {
            s.state = USERWP_HIDDEN;
        } else if (signal == SIG_KEY && record[kSignalPayload] == KEY_PAGE_USER) {
            // The page cannot open yet, so the focus it was just given goes back to the previous
            // page.
            sendReturnFocus(s.pid, PAGE_RETURN_PREVIOUS);
        } else {
            return G2_DISCARDED;
        }
        return G2_CONSUMED;
    case USERWP_HIDDEN:
        // Page changes bring other pages' keys here as well; only this page's own key opens it.
        if (signal != SIG_KEY || record[kSignalPayload] != KEY_PAGE_USER) return G2_DISCARDED;
        open(s);
        return G2_CONSUMED;
    case USERWP_SHOWN:
        if (signal != SIG_KEY) return G2_DISCARDED;
        shownKey(s, record[kSignalPayload]);
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&)
{
    g_page = UserWptPage{};
    g_page.edit.field = UWF_IDENT;
    g_page.edit.column = 2;
}

// The process has no timers, hence the null list and count here and the null handles in
// userwpProc.
const G2ProcessDef kUserwpDef{TASK_USERWP, USERWP_START, nullptr, 0, dispatch, resetVariables};

}  // namespace

G2Process userwpProc{&kUserwpDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(userwp, userwpProc)

UserWptPage& userwpPage() { return g_page; }
