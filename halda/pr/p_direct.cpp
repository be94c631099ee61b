// The direct process on the process-loop template (see p_direct.h): its states, signals and
// timers, opening and hiding the page, its keys and the flight-plan operations they call. State:
// the page record (direct_page.h) and the timer handles, touched by the process's own loop only
// (and by its create before the loop runs). The shared display context is held from the opening
// to the hiding of the page.
#include "p_direct.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "cdts.h"
#include "ctx_ids.h"
#include "direct_page.h"
#include "enterwpt.h"
#include "fp.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_key.h"
#include "p_ui_mai.h"
#include "proc_airway.h"
#include "q_drawco.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr uint8_t kPageInfo = 14;
constexpr uint8_t kPageMap = 15;
constexpr uint32_t kRefreshMs = 200;
constexpr uint32_t kPromptMs = 5000;
// The NAV radio record's word telling that the tuned station's radial (the OBS input) holds.
constexpr size_t kNavRadioObsValidAt = 54;
// The listing the page shows: containers leg by leg, so that every leg of a procedure can be a
// target; the direct-to as its own row; the cursor found on a container row's first leg as well.
constexpr int32_t kListExpanded = 1;

DirectPage g_page;

const int32_t kDirectTimers[] = {TMR_DIRECT_REFRESH, TMR_DIRECT_LIST, TMR_DIRECT_PROMPT};
TimerHandle g_timers[std::size(kDirectTimers)];

G2Process& self();

bool fixValid() { return g_page.gps.fixValid != 0; }

bool pageGroupKey(uint8_t key)
{
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    return global != 0;
}

bool knobKey(uint8_t key) { return key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST; }

void fetchGps() { g_page.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_DIRECT); }

// The rows of the active plan with the cursor on `leg` (255: the active leg); the row found, kNone
// for a plan without legs.
uint8_t listRows(DisplayLeg* rows, uint8_t* count, uint8_t leg, int32_t link)
{
    uint8_t revision = kNone;
    const uint8_t row = GetFpLegList(FLIGHT_ACT, rows, count, &revision, leg, kListExpanded, 1, link, 1);
    if (rows == g_page.rows) g_page.revision = revision;
    if (*count > kFpLegRows) *count = kFpLegRows;
    return row;
}

// The row of a plan leg in the page's list (the look-up listing is the same plan), never 0.
int32_t rowOfLeg(uint8_t leg, int32_t link)
{
    uint8_t count = 0;
    const uint8_t row = listRows(g_page.lookup, &count, leg, link);
    if (row == kNone || count == 0) return 1;
    return std::clamp<int32_t>(row == 0 ? 1 : row, 1, std::max<int32_t>(count - 1, 1));
}

const DisplayLeg* selectedRow()
{
    const DirectPage& p = g_page;
    if (!p.planHasLegs || p.row < 1 || p.row >= p.rowCount) return nullptr;
    return &p.rows[p.row];
}

WaypointRef rowWaypoint()
{
    const DisplayLeg* r = selectedRow();
    return r ? MakeWptItem(r->key) : WaypointRef{};
}

// The active target and the rows of the active plan.
void defaultTarget()
{
    DirectPage& p = g_page;
    uint8_t slot = kNone;
    WaypointRef fix{};
    p.activeInPlan = GetActiveTarget(&slot, &fix);
    const uint8_t row = listRows(p.rows, &p.rowCount, kNone, 1);
    p.activeRow = row == 0 ? 1 : row;
    if (p.activeInPlan == 0 && !p.targetGiven) {
        p.target = fix;
        p.targetGiven = 1;
    }
    // A plan whose list is only its header has no row to pick.
    p.planHasLegs = p.activeRow != kNone && p.rowCount >= 2 ? 1 : 0;
    if (p.planHasLegs) p.activeRow = static_cast<uint8_t>(std::min<int32_t>(p.activeRow, p.rowCount - 1));
}

void sendSourceKeys()
{
    const Pid pid = self().pid;
    sendSoftkey(pid, 2, KEY_FN_WPTS, g_page.source == DIRECT_SRC_PLAN ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "WPTS");
    sendSoftkey(pid, 3, KEY_FN_DB, g_page.source == DIRECT_SRC_ENTRY ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, "DB");
}

// The list or the entry, as the opening chooses them.
void chooseSource()
{
    DirectPage& p = g_page;
    if (!p.planHasLegs) {
        p.entryFresh = p.targetGiven ? 0 : 1;
        p.menu = DIRECT_MENU_DB;
        p.source = DIRECT_SRC_ENTRY;
    } else if (p.planRow) {
        p.row = rowOfLeg(p.planLeg, p.planLink);
        p.menu = DIRECT_MENU_PLAN;
        p.source = DIRECT_SRC_PLAN;
    } else if (p.targetGiven) {
        const uint8_t leg = FindWaypointInActiveFp(p.target);
        if (leg != kNone) {
            p.row = rowOfLeg(leg, 1);
            p.menu = DIRECT_MENU_PLAN;
            p.source = DIRECT_SRC_PLAN;
        } else {
            p.entryFresh = 0;
            p.menu = DIRECT_MENU_DB;
            p.source = DIRECT_SRC_ENTRY;
        }
    } else {
        p.row = p.activeRow;
        p.menu = DIRECT_MENU_PLAN;
        p.source = DIRECT_SRC_PLAN;
    }
}

void open(G2Process& s)
{
    DirectPage& p = g_page;
    // The shared context first: without it (the keys behind this opening have shown another page,
    // or the unit stops) the page stays hidden and its opening's target goes, as at its hiding.
    p.dc = gfxLockSharedContext(100, 0, 220, 217);
    if (!p.dc) {
        p.targetGiven = 0;
        p.planRow = 0;
        return;
    }
    defaultTarget();
    sendSoftkey(s.pid, 1, KEY_DIRECT_BLANK, SOFTKEY_BLANK, "");
    chooseSource();
    sendSourceKeys();
    directRedraw();
    directSetMenu();
    s.state = DIRECT_SHOWN;
}

void hide(G2Process& s)
{
    DirectPage& p = g_page;
    menuHide();
    if (p.confirm) ClearPopup();
    p.confirm = 0;
    p.errors.clearFour();
    p.targetGiven = 0;
    p.planRow = 0;
    g2pCancelTimer(s, TMR_DIRECT_LIST);
    if (p.dc) gfxUnlockSharedContext(p.dc);
    p.dc = nullptr;
    s.state = DIRECT_HIDDEN;
}

// After a successful action: the map takes the focus and the page goes.
void done(G2Process& s)
{
    sendReturnFocus(s.pid, kPageMap);
    hide(s);
}

void raise(int32_t& flag)
{
    flag = 1;
    directRedraw();
}

// ---- the flight-plan operations ------------------------------------------------------------------

// Direct to the selected row's leg (source 1) or to the entered waypoint (source 2).
void directTo(G2Process& s, bool fromRow)
{
    DirectPage& p = g_page;
    if (!fixValid()) {
        raise(p.errors.noPosition);
        return;
    }
    if (fromRow) {
        const DisplayLeg* r = selectedRow();
        if (r == nullptr) return;
        p.result = DirectToLeg(r->leg, r->link, p.revision);
    } else {
        p.target = EnterWptGetWaypoint();
        const uint8_t leg = FindWaypointInActiveFp(p.target);
        p.result = kNone;
        if (leg != kNone) {
            defaultTarget();   // the revision the leg belongs to
            p.result = DirectToLeg(leg, 0, p.revision);
        }
        if (p.result == kNone) p.result = DirectToWaypoint(p.target);
    }
    p.failed = p.result == kNone ? 1 : 0;
    if (p.failed) {
        raise(p.errors.noNavigable);
        return;
    }
    done(s);
}

// The course or hold of the set-up screen, by where its target came from; the page goes whatever
// the result.
void enterSetUp(G2Process& s)
{
    DirectPage& p = g_page;
    const DisplayLeg* r = selectedRow();
    const bool row = p.courseSource == DIRECT_COURSE_ROW && r != nullptr;
    const float distance = static_cast<float>(p.distance);
    const float length = static_cast<float>(p.hold.tenths) / 10.0f;
    switch (p.source) {
    case DIRECT_SRC_COURSE_TO:
        p.result = row ? CourseToLeg(r->leg, r->link, p.revision, p.course, distance)
                       : CourseToWaypoint(p.target, p.course, distance);
        break;
    case DIRECT_SRC_COURSE_FROM:
        p.result = row ? CourseFromLeg(r->leg, r->link, p.revision, p.course, distance)
                       : CourseFromWaypoint(p.target, p.course, distance);
        break;
    default:
        p.result = row ? HoldAtLeg(r->leg, r->link, p.revision, p.hold.course, length, p.hold.timed, p.hold.left)
                       : HoldAtWaypoint(p.target, p.hold.course, length, p.hold.timed, p.hold.left);
        break;
    }
    done(s);
}

void obsAction(G2Process& s, bool fromRow)
{
    DirectPage& p = g_page;
    const bool fresh = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_DIRECT) != 0;
    if (!fresh || readLeS32(p.navRadio + kNavRadioObsValidAt) == 0) {
        p.errors.obs = 1;
        g2pArmTimer(s, TMR_DIRECT_PROMPT, kPromptMs);
        directRedraw();
        return;
    }
    const DisplayLeg* r = selectedRow();
    p.result = fromRow && r ? ObsAtLeg(r->leg, r->link, p.revision) : ObsAtWaypoint(p.target);
    if (p.result == kNone) return;
    done(s);
}

// The row guard of the plan-row actions: a leg that can be flown to.
bool rowTargetOk()
{
    DirectPage& p = g_page;
    const DisplayLeg* r = selectedRow();
    if (r && IsLegDirectTarget(r->leg, r->link, p.revision)) return true;
    raise(p.errors.noNavigable);
    return false;
}

// ---- keys --------------------------------------------------------------------------------------

void lineKey(G2Process& s, int32_t label)
{
    DirectPage& p = g_page;
    const bool planMenu = p.menu == DIRECT_MENU_PLAN || p.menu == DIRECT_MENU_PLAN_MORE;
    if (planMenu && !p.planHasLegs && label != 4) return;
    if (!fixValid()) {
        bool refused = false;
        switch (p.menu) {
        case DIRECT_MENU_DB:
        case DIRECT_MENU_DB_MORE: refused = label != 4; break;
        case DIRECT_MENU_PLAN: refused = label == 1 || label == 2; break;
        case DIRECT_MENU_PLAN_MORE: refused = label == 0 || label == 1; break;
        default: break;
        }
        if (refused) {
            raise(p.errors.noPosition);
            return;
        }
    }
    switch (p.menu) {
    case DIRECT_MENU_PLAN:
        switch (label) {
        case 0: directTo(s, true); return;
        case 1:
            if (!rowTargetOk()) return;
            p.courseSource = DIRECT_COURSE_ROW;
            p.target = rowWaypoint();
            directTakeVariation();
            directHoldSetup();
            return;
        case 2: {
            if (!rowTargetOk()) return;
            const DisplayLeg* r = selectedRow();
            if (r->link == 0 && r->procedure == 0) {
                p.target = rowWaypoint();
                directOpenConfirm();
            } else {
                raise(p.errors.notAllowed);
            }
            return;
        }
        case 3: {
            const DisplayLeg* r = selectedRow();
            p.result = r ? ActivateLeg(r->leg, r->link, p.revision) : kNone;
            if (p.result == kNone) raise(p.errors.cannotActivate);
            else done(s);
            return;
        }
        default: p.menu = DIRECT_MENU_PLAN_MORE; directSetMenu(); return;
        }
    case DIRECT_MENU_PLAN_MORE:
        switch (label) {
        case 0:
        case 1:
            if (!rowTargetOk()) return;
            p.courseSource = DIRECT_COURSE_ROW;
            p.target = rowWaypoint();
            directTakeVariation();
            directCourseSetup(label == 0);
            return;
        case 2:
            if (rowTargetOk()) obsAction(s, true);
            return;
        case 4: p.menu = DIRECT_MENU_PLAN; directSetMenu(); return;
        default: return;
        }
    case DIRECT_MENU_DB:
        switch (label) {
        case 0: directTo(s, false); return;
        case 1:
            p.courseSource = DIRECT_COURSE_WAYPOINT;
            p.target = EnterWptGetWaypoint();
            directTakeVariation();
            directHoldSetup();
            return;
        case 2:
            p.target = EnterWptGetWaypoint();
            directOpenConfirm();
            return;
        case 4: p.menu = DIRECT_MENU_DB_MORE; directSetMenu(); return;
        default: return;
        }
    case DIRECT_MENU_DB_MORE:
        switch (label) {
        case 0:
        case 1:
            p.courseSource = DIRECT_COURSE_WAYPOINT;
            p.target = EnterWptGetWaypoint();
            directTakeVariation();
            directCourseSetup(label == 0);
            return;
        case 2:
            p.target = EnterWptGetWaypoint();
            obsAction(s, false);
            return;
        case 4: p.menu = DIRECT_MENU_DB; directSetMenu(); return;
        default: return;
        }
    default: return;   // the set-up screens have no menu
    }
}

void knob(uint8_t key)
{
    DirectPage& p = g_page;
    switch (p.source) {
    case DIRECT_SRC_PLAN:
        if (!p.planHasLegs || key == KEY_CRSR) return;
        if (key == KEY_OUTER_LEFT || key == KEY_OUTER_LEFT_FAST) p.row = std::max(1, p.row - 1);
        else if (key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST) p.row = std::min<int32_t>(p.rowCount - 1, p.row + 1);
        else return;
        directRedraw();
        return;
    case DIRECT_SRC_ENTRY:
        if (EnterWptKey(key)) {
            p.target = EnterWptGetWaypoint();
            directPresentEntry();
        }
        return;
    case DIRECT_SRC_COURSE_TO:
    case DIRECT_SRC_COURSE_FROM:
        if (key == KEY_CRSR) return;
        p.course = directStepCourse(p.course, key);
        directRedraw();
        return;
    case DIRECT_SRC_HOLD:
        if (key != KEY_CRSR) p.hold = directHoldKnob(p.hold, key);
        directRedraw();
        return;
    default: g2pReportUnexpectedAnswer(self().pid, p.source); return;
    }
}

void enterKey(G2Process& s)
{
    DirectPage& p = g_page;
    switch (p.source) {
    case DIRECT_SRC_ENTRY: directTo(s, false); return;
    case DIRECT_SRC_PLAN:
        if (!fixValid()) raise(p.errors.noPosition);
        else if (p.planHasLegs) directTo(s, true);
        return;
    default: enterSetUp(s); return;
    }
}

void pageKey(G2Process& s, uint8_t key)
{
    DirectPage& p = g_page;
    if (p.confirm) ClearPopup();
    p.confirm = 0;
    if (key == KEY_DIRECT) {
        p.errors.clearFour();
        if (p.source >= DIRECT_SRC_COURSE_TO) {
            defaultTarget();
            chooseSource();
            sendSourceKeys();
            directSetMenu();
        }
        directRedraw();
        return;
    }
    if (key == KEY_INFO) {
        const WaypointRef shown = p.source == DIRECT_SRC_PLAN    ? rowWaypoint()
                                  : p.source == DIRECT_SRC_ENTRY ? EnterWptGetWaypoint()
                                                                 : p.target;
        sendShowWaypoint(s.pid, TASK_INFO, shown);
        sendReturnFocus(s.pid, kPageInfo);
        s.state = DIRECT_INFO;
        return;
    }
    hide(s);
}

void shownKey(G2Process& s, uint8_t key)
{
    DirectPage& p = g_page;
    if (p.errors.obs) {
        // Any key ends the OBS box; the screen loses it at once, whatever the key does.
        p.errors.obs = 0;
        g2pCancelTimer(s, TMR_DIRECT_PROMPT);
        if (!pageGroupKey(key)) directRedraw();
    }
    if (pageGroupKey(key)) {
        pageKey(s, key);
        return;
    }
    if (p.errors.any()) {
        if (key == KEY_CLR) {
            p.errors.clearFour();
            directRedraw();
        }
        return;
    }
    if (p.confirm) {
        ClearPopup();
        p.confirm = 0;
        if (key == KEY_ENTER) {
            // A new plan that could not be made or flown is no success: the page stays with the
            // box saying the target cannot be the direct destination.
            p.result = DirectToNewDestination(p.target);
            p.failed = p.result == kNone ? 1 : 0;
            if (p.failed) raise(p.errors.notAllowed);
            else done(s);
        }
        return;
    }
    switch (key) {
    case KEY_FN_WPTS:
        if (p.source == DIRECT_SRC_ENTRY && p.planHasLegs) {
            const uint8_t leg = FindWaypointInActiveFp(p.target);
            p.row = leg != kNone ? rowOfLeg(leg, 1) : p.activeRow;
        }
        p.menu = DIRECT_MENU_PLAN;
        p.source = DIRECT_SRC_PLAN;
        sendSourceKeys();
        directRedraw();
        directSetMenu();
        return;
    case KEY_FN_DB:
        if (p.source == DIRECT_SRC_PLAN && p.planHasLegs) {
            p.target = rowWaypoint();
            p.entryFresh = 0;
        }
        p.menu = DIRECT_MENU_DB;
        p.source = DIRECT_SRC_ENTRY;
        sendSourceKeys();
        directRedraw();
        directSetMenu();
        return;
    case KEY_ENTER: enterKey(s); return;
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    case KEY_LINE5: lineKey(s, KEY_LINE1 - key); return;
    default: break;
    }
    if (key == KEY_CRSR || knobKey(key)) knob(key);
}

// The list timer: the rows again, the cursor kept on its leg.
void listRefresh()
{
    DirectPage& p = g_page;
    if (p.source != DIRECT_SRC_PLAN || !p.planHasLegs) return;
    const DisplayLeg* r = selectedRow();
    const uint8_t leg = r ? r->leg : kNone;
    const int32_t link = r ? r->link : 1;
    defaultTarget();
    if (!p.planHasLegs) {
        p.row = 1;
    } else if (leg != kNone) {
        uint8_t count = 0;
        const uint8_t row = listRows(p.lookup, &count, leg, link);
        if (row != kNone && row >= 1 && row < p.rowCount) p.row = row;
    }
    p.row = std::clamp<int32_t>(p.row, 1, std::max<int32_t>(p.rowCount - 1, 1));
    directRedraw();
}

void initialise(G2Process& s)
{
    DirectPage& p = g_page;
    p = DirectPage{};
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_DIRECT, &p.gps);
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_DIRECT, p.navRadio);
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_DIRECT, &p.sysMode);
    SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_DIRECT, &p.navInfo);
    EnterWptInit();
    p.menu = DIRECT_MENU_PLAN;
    p.source = DIRECT_SRC_ENTRY;
    g2pArmTimer(s, TMR_DIRECT_REFRESH, kRefreshMs);
    s.state = DIRECT_WAIT_DB;
}

G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    DirectPage& p = g_page;
    if (s.state == DIRECT_CREATED) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(s);
        return G2_CONSUMED;
    }
    // The GPS copy is kept fresh in every started state: a page hidden from under the information
    // page opens again with a current fix.
    if (signal == TMR_DIRECT_REFRESH && s.state != DIRECT_WAIT_DB) {
        fetchGps();
        g2pArmTimer(s, TMR_DIRECT_REFRESH, kRefreshMs);
        return G2_CONSUMED;
    }
    switch (s.state) {
    case DIRECT_WAIT_DB:
        switch (signal) {
        case SIG_DIRECT_DB_STATUS:
            p.databasePresent = readLeS32(record + kSignalPayload);
            s.state = DIRECT_HIDDEN;
            return G2_CONSUMED;
        case SIG_FLIGHT_PLAN_CHANGED:
        case TMR_DIRECT_REFRESH: return G2_SAVED;
        case SIG_KEY:
            if (record[kSignalPayload] == KEY_DIRECT) sendReturnFocus(s.pid, kPageMap);
            return G2_CONSUMED;
        default: return G2_DISCARDED;
        }
    case DIRECT_HIDDEN:
        switch (signal) {
        case SIG_KEY:
            p.lastKey = record[kSignalPayload];
            if (p.lastKey == KEY_DIRECT) open(s);
            return G2_CONSUMED;
        case SIG_SHOW_WAYPOINT:
            std::memcpy(&p.target, record + kSignalPayload, sizeof p.target);
            p.target.ident[sizeof p.target.ident - 1] = '\0';
            p.targetGiven = 1;
            p.planRow = 0;
            return G2_CONSUMED;
        case SIG_DIRECT_TO_LEG:
            p.planLeg = record[kSignalPayload];
            p.planLink = readLeS32(record + kSignalPayload + 1);
            p.targetGiven = 0;
            p.planRow = 1;
            return G2_CONSUMED;
        default: return G2_DISCARDED;
        }
    case DIRECT_SHOWN:
        switch (signal) {
        case SIG_FLIGHT_PLAN_CHANGED: defaultTarget(); return G2_CONSUMED;
        case SIG_KEY:
            p.lastKey = record[kSignalPayload];
            shownKey(s, p.lastKey);
            return G2_CONSUMED;
        case TMR_DIRECT_LIST: listRefresh(); return G2_CONSUMED;
        case TMR_DIRECT_PROMPT:
            p.errors.obs = 0;
            directRedraw();
            return G2_CONSUMED;
        default: return G2_DISCARDED;
        }
    case DIRECT_INFO:
        if (signal != SIG_KEY) return G2_DISCARDED;
        p.lastKey = record[kSignalPayload];
        if (p.lastKey == KEY_DIRECT) {
            directSetMenu();
            sendSoftkey(s.pid, 1, KEY_DIRECT_BLANK, SOFTKEY_BLANK, "");
            sendSourceKeys();
            g2pArmTimer(s, TMR_DIRECT_REFRESH, 0);
            defaultTarget();
            s.state = DIRECT_SHOWN;
            directRedraw();
        } else if (p.lastKey != KEY_INFO && pageGroupKey(p.lastKey)) {
            hide(s);
        }
        return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void resetVariables(G2Process&) { g_page = DirectPage{}; }

const G2ProcessDef kDirectDef{TASK_DIRECT, DIRECT_CREATED, kDirectTimers, std::size(kDirectTimers), dispatch,
                              resetVariables};

}  // namespace

G2Process directProc{&kDirectDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(direct, directProc)

namespace {
G2Process& self() { return directProc; }
}  // namespace

DirectPage& directPage() { return g_page; }
G2Process& directProcess_() { return directProc; }

DirectView directView()
{
    const DirectPage& p = g_page;
    return {directProc.state, p.source,      p.menu,         p.row,          p.rowCount,   p.planHasLegs,
            p.target,         p.targetGiven, p.entryFresh,   p.errors,       p.confirm,    p.courseSource,
            p.course,         p.distance,    p.scale,        p.variation,    p.hold,       p.result};
}
