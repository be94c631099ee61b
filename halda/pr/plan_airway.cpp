// The flight-plan page's airway pick: the airways through a waypoint in one column, the exits
// along the chosen airway in the other, the airway names on the side menu, and a preview map of
// the segment drawn 500 ms after the last change; ENTER inserts the segment after the cursor row
// (step 1) or puts it in place of the cursor row's airway (step 11).
//
// Threads: everything runs on the plan process's thread. The airway lists and the scratch flight
// are the flight-plan manager's shared set: every build-and-read sequence here (a list load and the
// drawing of its rows and names, the preview load, the load and the insert) holds the manager's
// module lock "FpModLk" across it; a stop that ends the wait leaves the screen as it was. The
// preview map is drawn with this thread's own projection (navmap.h).
#include <cstdint>
#include <cstdio>

#include "fp.h"
#include "fp_airway.h"
#include "key_codes.h"
#include "navmap.h"
#include "navmap_fit.h"
#include "plan_page.h"
#include "proc_airway.h"
#include "sig_ids.h"

namespace {

constexpr uint8_t kBackground = 3;
constexpr uint8_t kTitleColour = 15;
constexpr uint32_t kPreviewDelayMs = 500;
// The band of the title and the choice row, above the preview map.
constexpr int32_t kBandHeight = 48;
// What the page draws over the preview map: the band, the column right of the map and the marks.
constexpr FitCover kPreviewCover{{0, 0, 210, kBandHeight}, {160, kBandHeight, 160 + 210, kBandHeight + 216}, 158};

// The preview's navigation legs (168 KB): kept out of the page record, which is reset by value.
NavPlanImage g_preview;

// The title over the columns: an airway row names its exit (insert) or its entry (modify), a
// departure row its second text, any other row its identifier.
void drawTitle(DisplayContext* dc)
{
    const PlanPage& p = planPage();
    const DisplayLeg* r = planCursorRow();
    if (r == nullptr) return;
    const char* text = r->fix1;
    if (r->kind == DLK_ARWY) text = p.step == PLAN_STEP_AIRWAY ? r->fix3 : r->fix2;
    else if (r->kind == DLK_DPRT) text = r->fix2;
    char shown[sizeof r->fix1];
    std::snprintf(shown, sizeof shown, "%.*s", static_cast<int>(sizeof shown - 1), text);
    TextStyle style = p.text;
    style.colour = kTitleColour;
    style.flags = kTextCentreOnX;
    gfxDrawText(dc, 80, 5, shown, style);
}

void drawRow(DisplayContext* dc)
{
    const PlanAirwayPick& a = planPage().airway;
    DrawAirwayRow(a.airwayIndex, a.exitIndex, a.focus, dc);
}

void armPreview() { g2pArmTimer(planProcess_(), TMR_PLAN_AIRWAY_PREVIEW, kPreviewDelayMs); }

// The whole page drawn again: the preview map comes back with the timer.
void planRedrawAirwayPage()
{
    armPreview();
    DisplayContext* dc = planContext();
    gfxClearContext(dc, kBackground);
    drawTitle(dc);
    drawRow(dc);
    gfxSwapBuffers(dc);
}

// The band above the map drawn again; the rest of the draw buffer stays as it is.
void planDrawAirwayPage()
{
    armPreview();
    DisplayContext* dc = planContext();
    gfxDrawRect(dc, 0, 0, dc->width, kBandHeight, planPage().fill);
    drawTitle(dc);
    drawRow(dc);
    gfxSwapBuffers(dc);
}

void planSetAirwayFocus()
{
    PlanAirwayPick& a = planPage().airway;
    a.focus = a.exitFocus ? 2 : 1;
}

// The exits of the airway at `index` (a list index the caller has checked), from the first.
void chooseAirway(uint8_t index)
{
    PlanAirwayPick& a = planPage().airway;
    a.airwayIndex = index;
    a.exitIndex = 0;
    a.exitCount = static_cast<uint8_t>(LoadAirwayExits(index));
}

// Inner knob: one step along the focused column, bounded to its list; true when it moved.
bool step(bool forward)
{
    PlanAirwayPick& a = planPage().airway;
    if (a.exitFocus) {
        if (forward && a.exitIndex + 1 < a.exitCount) ++a.exitIndex;
        else if (!forward && a.exitIndex > 0) --a.exitIndex;
        else return false;
        return true;
    }
    if (forward && a.airwayIndex + 1 < a.airwayCount) chooseAirway(static_cast<uint8_t>(a.airwayIndex + 1));
    else if (!forward && a.airwayIndex > 0) chooseAirway(static_cast<uint8_t>(a.airwayIndex - 1));
    else return false;
    return true;
}

void lineKey(int32_t line)
{
    PlanPage& p = planPage();
    // One "none" answer (a paging or empty line), and never an index beyond the list.
    const uint8_t index = AirwaySoftkeysPage(line);
    if (index == kNone || index >= p.airway.airwayCount) return;
    gfxClearContext(planContext(), kBackground);
    chooseAirway(index);
    p.airway.exitFocus = 1;
    planSetAirwayFocus();
    planDrawAirwayPage();
}

void back()
{
    PlanPage& p = planPage();
    planRefreshWhenModified();
    g2pCancelTimer(planProcess_(), TMR_PLAN_AIRWAY_PREVIEW);
    p.step = PLAN_STEP_LIST;
    planShowSelected();
}

void enter()
{
    PlanPage& p = planPage();
    PlanAirwayPick& a = p.airway;
    // Without an airway or an exit to take there is nothing to put into the plan.
    if (a.airwayIndex >= a.airwayCount || a.exitIndex >= a.exitCount) return;
    g2pCancelTimer(planProcess_(), TMR_PLAN_AIRWAY_PREVIEW);
    GetAirwaySelection(a.airwayIndex, a.exitIndex, &a.airwayRecord, &a.exitRecord);
    // A segment that did not load leaves the scratch flight empty: nothing is put into the plan.
    uint8_t leg = kNone;
    if (PreviewAirway(&g_preview, a.airwayRecord, a.exitRecord) == kAirwayLoaded) {
        const uint8_t flight = planSelectedFlight();
        leg = p.step == PLAN_STEP_AIRWAY ? InsertAirway(flight, planCursorLeg()) : ModifyAirway(flight, planCursorLeg());
    }
    if (leg == kNone) {
        planShowFull();
        return;
    }
    planRelist(leg);
    p.step = PLAN_STEP_LIST;
    planShowSelected();
    planRefreshWhenModified();
}

// Holds the module lock across one sequence on the airway lists; nothing is done when a stop ended
// the wait.
template <typename Sequence>
void underModuleLock(Sequence sequence)
{
    if (!FpModuleLock()) return;
    sequence();
    FpModuleUnlock();
}

}  // namespace

bool planAirwayPicking()
{
    const PlanPage& p = planPage();
    return p.mode == PLAN_MODE_EDIT && (p.step == PLAN_STEP_AIRWAY || p.step == PLAN_STEP_AIRWAY_MODIFY);
}

void planStartAirwayPick(uint8_t action)
{
    PlanPage& p = planPage();
    const DisplayLeg* r = planCursorRow();
    if (r == nullptr) return;
    // Modify: the airway's entry is the row before the airway row.
    const bool modify = action == PLAN_ACT_MODIFY_AIRWAY;
    if (modify && p.editCursor == 0) return;
    const DbKey entry = modify ? p.editRows[p.editCursor - 1].key : r->key;
    g2pCancelTimer(planProcess_(), TMR_PLAN_EDIT_REFRESH);
    underModuleLock([&] {
        PlanAirwayPick& a = p.airway;
        a = PlanAirwayPick{};
        a.airwayCount = static_cast<uint8_t>(LoadAirwayList(entry));
        a.exitCount = static_cast<uint8_t>(LoadAirwayExits(0));
        p.step = modify ? PLAN_STEP_AIRWAY_MODIFY : PLAN_STEP_AIRWAY;
        planRedrawAirwayPage();
        menuHide();
        planSetEntryKeys();
        AirwaySoftkeys(1);
    });
}

void planAirwayKey(uint8_t key)
{
    PlanPage& p = planPage();
    switch (key) {
    case KEY_FN_BACK: back(); return;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_LEFT_FAST:
    case KEY_OUTER_RIGHT_FAST:
        p.airway.exitFocus = p.airway.exitFocus ? 0 : 1;
        gfxCopyContextBuffer(planContext());
        planSetAirwayFocus();
        underModuleLock(planDrawAirwayPage);
        return;
    case KEY_INNER_RIGHT:
    case KEY_INNER_RIGHT_FAST:
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST: {
        const bool forward = key == KEY_INNER_RIGHT || key == KEY_INNER_RIGHT_FAST;
        underModuleLock([&] {
            if (step(forward)) planRedrawAirwayPage();
        });
        return;
    }
    case KEY_LINE1:
    case KEY_LINE2:
    case KEY_LINE3:
    case KEY_LINE4:
    case KEY_LINE5: underModuleLock([&] { lineKey(KEY_LINE1 - key); }); return;
    case KEY_ENTER: underModuleLock(enter); return;
    default: return;   // the cursor key and the rest do nothing
    }
}

void planDrawPreviewMap()
{
    if (!planAirwayPicking()) return;
    PlanPage& p = planPage();
    PlanAirwayPick& a = p.airway;
    DisplayContext* dc = planContext();
    underModuleLock([&] {
        gfxClearContext(dc, kBackground);
        GetAirwaySelection(a.airwayIndex, a.exitIndex, &a.airwayRecord, &a.exitRecord);
        char range[16] = "";
        if (PreviewAirway(&g_preview, a.airwayRecord, a.exitRecord) == kAirwayLoaded) {
            MapSetWindow(80, 132, 84, 220, 217);
            navmapFitAll(dc, g_preview, 0.0f, 1, range, sizeof range, nullptr, &kPreviewCover);
        }
        navmapDrawFitCover(dc, kPreviewCover, p.fill, range);
        drawTitle(dc);
        drawRow(dc);
        gfxSwapBuffers(dc);
    });
}

WaypointRef planAirwayInfoWaypoint()
{
    const PlanPage& p = planPage();
    if (p.airway.exitFocus) {
        WaypointRef exit{};
        underModuleLock([&] { exit = AirwayExitRef(p.airway.exitIndex); });
        return exit;
    }
    const DisplayLeg* r = planCursorRow();
    return r ? MakeWptItem(r->key) : WaypointRef{};
}

void planAirwayMenuLines(const DisplayLeg& r, bool destinationRow, uint8_t (&actions)[5], const char* (&labels)[5])
{
    if (r.kind == DLK_ARWY) {
        actions[0] = PLAN_ACT_MODIFY_AIRWAY;
        labels[0] = "Modify";
    }
    const bool takesAirway = r.kind == DLK_ORGN || r.kind == DLK_ARWY || r.kind == DLK_DPRT || r.kind == LEG_IF ||
                             r.kind == LEG_TF || r.kind == LEG_AF || r.kind == LEG_CF || r.kind == LEG_DF ||
                             r.kind == LEG_RF || r.kind == LEG_HA || r.kind == LEG_HF || r.kind == LEG_HM ||
                             r.kind == DLK_OBS;
    if (!takesAirway || destinationRow || !r.insert) return;
    // A departure row does not ask the row's airway flag.
    if (r.kind != DLK_DPRT && !r.airway) return;
    const DbKey key = r.key;
    if (AirwayBuildList(&key) == 0) return;
    actions[3] = PLAN_ACT_INSERT_AIRWAY;
    labels[3] = "|Arwy";
}
