// The navmap process on the process-loop template (see p_navmap.h). State: the instance record,
// its nine timer handles, its task watchdog and the page record of navmap_page.h, touched by its
// own loop only (and by its create before the loop runs); the simulator position controls
// (navmap_sim) on the same thread.
#include "p_navmap.h"

#include <cstring>
#include <iterator>

#include "c_declar.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "g2_ops.h"
#include "gfxicons.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "AIRSPACE.h"
#include "menu.h"
#include "fp.h"
#include "navmap_near.h"
#include "navmap_page.h"
#include "navmap_plan.h"
#include "navmap_sim.h"
#include "navmapsym.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "task_watchdog.h"

namespace {

// 4 waiting for SIG_INIT, 3 waiting for the unit to finish starting, 1 started with a sync
// outstanding, 2 ready.
enum NavmapState : int32_t { NAVMAP_SYNCING = 1, NAVMAP_READY = 2, NAVMAP_STARTING = 3, NAVMAP_INIT = 4 };

constexpr uint32_t kRefreshMs = 200;
constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kMenuTimeoutMs = 20000;
constexpr uint32_t kBlinkMs = 500;
constexpr uint32_t kRebuildMs = 500;
// The alert arms the first blink period itself, and each of the next ten expiries counts down and
// arms another. The eleventh expiry finds 0 and stops, so the timer field blinks for about 11 x
// 500 ms = 5.5 s.
constexpr int32_t kBlinkTimes = 10;
constexpr uint8_t kPagePan = 3;
constexpr uint8_t kPageDirect = 12;

// g_timers takes its size from this list, and both are handed to the process template, so a timer
// added to this process has to be entered here.
const int32_t kNavmapTimers[] = {TMR_NAVMAP_REBUILD, TMR_NAVMAP_SECOND,  TMR_NAVMAP_WATCHDOG,
                                 TMR_NAVMAP_BLINK,   TMR_NAVMAP_MENU,    TMR_NAVMAP_STATS,
                                 TMR_NAVMAP_REFRESH, TMR_NAVMAP_NEARBY,  TMR_NAVMAP_REDRAW};
TimerHandle g_timers[std::size(kNavmapTimers)];

// Started on SIG_INIT and kicked by every dispatch. The one-second TMR_NAVMAP_WATCHDOG keeps
// dispatches coming when no other signal arrives.
TaskWatchdog g_watchdog{"Navmap", 4000, 8000, 0};
int32_t g_blinkCount = 0;
// Landing buffer of the grid altitude subscription; navmapFetchData copies its fields into the
// page record, which is where drawing code finds them.
GridAltitude g_grid{};

// Declared early because navmapProc can only be defined after its dispatch function. The hooks
// take no process argument, so they reach the instance through this.
G2Process& self();

bool simBoxOpen()
{
    const NavmapSimView v = navmapSimView();
    return v.courseOpen || v.positionOpen;
}

// Offers a knob turn to an open simulator box. The result tells the caller whether the box took
// it; on false the knob keeps its ordinary meaning.
bool simKnob(uint8_t key)
{
    if (!simBoxOpen()) return false;
    navmapSimKnob(key);
    return true;
}

void armMenuTimer() { g2pArmTimer(self(), TMR_NAVMAP_MENU, kMenuTimeoutMs); }

// Reads the page's copy of the GPS record, so a change of source shows here once navmapFetchData
// has refreshed that copy.
int32_t positionSource() { return navmapPage().gps.source; }
bool simulated() { return positionSource() == 2 || positionSource() == 3; }

// Hands the service the addresses that later GetCommonData calls fill, as those calls name only
// the item and the destination. The page record must therefore stay in place: it is cleared by
// assignment, never replaced by another object. The GPS record is not among these; it comes
// through navmapGpsCopy.
void subscribe()
{
    NavmapPage& p = navmapPage();
    SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVMAP, &p.navInfo);
    SubscribeCommonData(CDTS_NAV_DATA, CDTS_DEST_NAVMAP, &p.navData);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVMAP, &p.altitude);
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_NAVMAP, &p.sysMode);
    SubscribeCommonData(CDTS_MAP_TIMER, CDTS_DEST_NAVMAP, &p.timer);
    SubscribeCommonData(CDTS_FUEL, CDTS_DEST_NAVMAP, &p.fuel);
    SubscribeCommonData(CDTS_GRID_ALTITUDE, CDTS_DEST_NAVMAP, &g_grid);
}

// The shared records the page keeps copies of, fetched into them; the fetches' fresh flags kept.
void navmapFetchData()
{
    NavmapPage& p = navmapPage();
    p.gps = navmapGpsCopy();
    p.navInfoFresh = GetCommonData(CDTS_NAV_INFO, CDTS_DEST_NAVMAP) ? 1 : 0;
    GetCommonData(CDTS_NAV_DATA, CDTS_DEST_NAVMAP);
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVMAP);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_NAVMAP);
    GetCommonData(CDTS_MAP_TIMER, CDTS_DEST_NAVMAP);
    p.fuelFresh = GetCommonData(CDTS_FUEL, CDTS_DEST_NAVMAP) ? 1 : 0;
    p.gridFresh = GetCommonData(CDTS_GRID_ALTITUDE, CDTS_DEST_NAVMAP) ? 1 : 0;
    // Copied whether or not the fetch was fresh, so between updates the page goes on showing the
    // last grid altitude with its own valid flag.
    p.gridAltitudeFt = g_grid.feet;
    p.gridAltitudeM = g_grid.metres;
    p.gridAltitudeValid = g_grid.valid != 0;
}

// The plan start: the origin of the map's plan copy (none without legs or without an origin).
bool planStart(Semicircle* latitude, Semicircle* longitude)
{
    return navmapPlanStartOf(navmapPlanImage(), latitude, longitude);
}

// The 18 bytes are the 10-byte signal header and two floats, true track first. If the allocation
// fails the message is dropped, and while the map is active the next refresh sends a new one.
void sendPanTrack(G2Process& s)
{
    const NavmapPage& p = navmapPage();
    uint8_t* r = g2s_alloc(18);
    if (!r) return;
    writeLeFloat(r + kSignalPayload, p.trackTrue);
    writeLeFloat(r + kSignalPayload + 4, p.trackMagnetic);
    g2s_output(SIG_PAN_TRACK, s.pid, makePid(TASK_PAN, 0), r);
}

// A new active plan or active leg: the plan copy, then the simulated aircraft to a new plan's start
// when it differs from the start last set. A new plan flown from a course or direct leg second is
// not flown from its origin: the aircraft stays, and that start counts as set, so that the plan
// edited and executed in flight (the same start) leaves it where it flies.
void flightPlanChanged()
{
    // Must come first: planStart and navmapPlanStartUse below read the plan copy this call renews.
    // With a real position source the work ends after the copy, as only a simulated aircraft can
    // be moved.
    const int32_t result = navmapPlanChanged();
    Semicircle lat = 0, lon = 0;
    if (!simulated() || !planStart(&lat, &lon)) return;
    switch (navmapPlanStartUse(result, navmapPlanImage())) {
    case PlanStartUse::Move: ChangeSimPOS(lat, lon, 0); break;
    case PlanStartUse::CountAsSet: navmapKeepPlanStart(lat, lon); break;
    case PlanStartUse::None: break;
    }
}

// Keeps the TASK_PAN and TASK_NAVZD pages on the range of the main map. It goes out with each full
// redraw, not only on a change, so a lost signal is made good by the next one.
void sendRangeIndex(uint8_t index)
{
    g2sOutputByte(SIG_PAN_RANGE_INDEX, self().pid, makePid(TASK_PAN, 0), index);
    g2sOutputByte(SIG_ZD_RANGE_INDEX, self().pid, makePid(TASK_NAVZD, 0), index);
}

void redraw()
{
    NavmapPage& p = navmapPage();
    navmapRedraw();
    // The index drawn: the fixed one, or the automatic choice.
    const int row = p.sysMode.distance_units == 2 ? 1 : 0;
    // An index beyond the table, or one whose table entry is 0.0, means automatic ranging, and
    // autoIndex is sent instead. The bound is tested first because it protects the table access.
    // While the assist map is up nothing is sent, so the other pages keep the range they had.
    const bool fixed = p.currentRangeIndex < kMapRangeCount && kMapRangeTable[row][p.currentRangeIndex] != 0.0f;
    if (p.mapAssist == 0) sendRangeIndex(fixed ? p.currentRangeIndex : p.autoIndex);
}

// Runs once, on SIG_INIT, and its order matters. The page is cleared before subscribe and the
// first fetch fill it, and that fetch precedes the ship icon, which depends on the system
// settings. Only the refresh timer is armed here; the drawing timers wait for SIG_SYSTEM_READY.
void initialise(G2Process& s)
{
    NavmapPage& p = navmapPage();
    p = NavmapPage{};
    navmapCreateLocks();
    navmapInitPlanPens();
    navmapSetPlanStartSource(planStart);
    gfxShowContext(gfxGetContext(CTX_MAP));
    subscribe();
    navmapFetchData();
    // The ship icon of the pilot's aircraft type (a system setting) 
    static constexpr const char* kShipTypes[] = {"SING", "TWIN", "JET", "HELI"};
    // A setting of 4 or more has no entry in the table and falls back to 0, "SING".
    const uint8_t ship = p.sysMode.ship_icon < std::size(kShipTypes) ? p.sysMode.ship_icon : 0;
    gfxLoadShipIcon(kShipTypes[ship]);
    navmapDrawEmptyFrame();
    navmapInitCornerStyles();
    navmapInitRanges();
    navmapShareSimData(s.pid);
    // Map drawing asks this page whether an airport is in its flight plan.
    MapSetPlanTest(navmapIsInPlan);
    navmapInitTimerField();
    navmapInitDataFields();
    navmapInitLabelStyles();
    navmapPublishLayerState(navmapState());
    // Lets the page modules start the menu timeout, redraw with the range broadcast and pass on
    // knob turns without knowing this process.
    navmapSetHooks(NavmapHooks{armMenuTimer, redraw, simKnob});
    g2pArmTimer(s, TMR_NAVMAP_REFRESH, kRefreshMs);
    s.state = NAVMAP_STARTING;
}

void refresh(G2Process& s)
{
    NavmapPage& p = navmapPage();
    // Periodic timers here are kept going by their own handlers: a path that left this case
    // without arming again would stop the refresh for good.
    g2pArmTimer(s, TMR_NAVMAP_REFRESH, kRefreshMs);
    navmapFetchData();
    Semicircle lat = 0, lon = 0;
    // Puts the simulated aircraft of source 3 back at the plan start once the guidance shows FROM
    // with lastLeg set. demoSeeded limits this to one jump; without it the aircraft would be moved
    // again at following 200 ms refreshes until the guidance caught up. The rebuild timer clears
    // it for the next run.
    if (p.navInfoFresh && p.navInfo.toFrom == 0 && p.navInfo.lastLeg != 0 && p.demoSeeded == 0 &&
        positionSource() == 3 && planStart(&lat, &lon)) {
        p.demoSeeded = 1;
        ChangeSimPOS(lat, lon, 1);
    }
    navmapPublishLayerState(navmapState());
    // A latch: it sets at the first valid fix with 155 cm/s or more, about 3 kt, and slowing down
    // afterwards does not clear it here.
    if (p.trackLatch == 0 && p.gps.fixValid && p.gps.groundSpeedCms >= 155) p.trackLatch = 1;
    navmapSelectTrack();
    if (p.active != 0) sendPanTrack(s);
    navmapDrawDataFields();
    if (p.mapAssist == 0 && p.active != 0) navmapDrawCorners();
}

void redrawCadence(G2Process& s)
{
    NavmapPage& p = navmapPage();
    // Uses the period chosen at the end of the previous run, so a layer change takes effect one
    // expiry late. If airways are switched on just after an expiry, the next one still arms 200 ms
    // and only the one after it arms 1000 ms.
    g2pArmTimer(s, TMR_NAVMAP_REDRAW, static_cast<uint32_t>(p.redrawPeriodMs));
    // At 200 ms the count runs 0, 1, 2, 3, 4, 0, and at 1000 ms it stays 0. Either way it is 0
    // once a second, which gives drawing code a one-second beat independent of the period.
    p.redrawCount = p.redrawPeriodMs == 1000 ? 0 : (p.redrawCount + 1) % 5;
    if (p.active == 1 || p.active == 2 || (p.active == 0 && p.mapAssist == 1)) redraw();
    // A drawing (here or on the pan page) found the airway lists being rebuilt: poll for them.
    if (navmapTakeAirwayPoll()) g2pArmTimer(s, TMR_NAVMAP_NEARBY, kSecondMs);
    const uint32_t state = navmapState();
    p.redrawPeriodMs = (MapStateLayer(state, MAP_LAYER_LOW_AIRWAYS) || MapStateLayer(state, MAP_LAYER_HIGH_AIRWAYS)) ? 1000 : 200;
}

// Handles the keys that change pages. p.active ends as 2 when the map itself has the keys, 1 when
// it is still drawn while another page has them, and 0 when the cadence draws it only as the
// assist map.
void pageKey(G2Process& s, uint8_t key)
{
    NavmapPage& p = navmapPage();
    navmapEndFieldSelect();
    if (key == KEY_COM || key == KEY_VOR || key == KEY_XPDR) {
        // The assist map gives way to a radio page over the info page and comes back with it.
        if (p.mapAssist == 1) {
            // Example: COM opens the stack, VOR then only replaces the remembered key, and a
            // second VOR closes it. So the flag drops only when the key that was pressed last is
            // pressed again.
            if (p.infoInRadioStack == 0) {
                p.infoInRadioStack = 1;
                p.infoLastRadioStackKey = key;
            } else if (p.infoLastRadioStackKey == key) {
                p.infoInRadioStack = 0;
            } else {
                p.infoLastRadioStackKey = key;
            }
        }
    } else {
        p.infoInRadioStack = 0;
        if (p.mapAssist == 1 && key != KEY_INFO) p.mapAssist = 0;
        // This key ends in the default case below, which sets active to 0 and so stops the track
        // messages of refresh. The pan page is given the current track once at the change.
        if (key == KEY_PAGE_PAN) sendPanTrack(s);
    }
    if (simulated()) navmapCloseSimEntry();
    if (key == KEY_MAP) {
        if (simulated()) navmapSetSimSoftkeys();
    } else {
        // Clearing menuShown also disarms the menu timeout in effect: an expiry still pending
        // finds no menu and does nothing.
        p.menuShown = 0;
        p.lastMenu = 1;
    }
    if (MapStateNavData(navmapState()) == 1) {
        // The fields are shown before the one under the new radio window is hidden. Windows 0, 1
        // and 2 go with COM, VOR and XPDR; 3 is used where no single window is meant.
        navmapShowDataFields(3);
        if (key == KEY_COM) navmapHideDataFields(0);
        else if (key == KEY_VOR) navmapHideDataFields(1);
        else if (key == KEY_XPDR && p.xpdrStrip) navmapHideDataFields(2);
    }
    p.dataFieldRedraw = 1;
    switch (key) {
    case KEY_MAP:
        p.mapAssist = 0;
        p.active = 2;
        g2s_create_output(SIG_PAN_RECENTRE, s.pid, makePid(TASK_PAN, 0));
        navmapCloseMenu();
        // The first press only brings the map up. A second press with no other key between, say on
        // map 2, stores 2 in previousMap and goes to map 1. keyHandling clears the repeat flag on
        // every other key.
        if (p.mapKeyRepeat == 0) {
            p.mapKeyRepeat = 1;
            redraw();
        } else if (p.mapIndex != 1) {
            p.previousMap = p.mapIndex;
            p.mapIndex = 1;
            navmapSwitchMap(p.previousMap, 1);
        }
        break;
    case KEY_PAGE_MSG:
    case KEY_PAGE_PTK:
        p.active = 1;
        p.mapAssist = 0;
        redraw();
        break;
    case KEY_COM:
    case KEY_VOR:
    case KEY_XPDR:
        // From here SIG_MAP_DATA_FIELDS is ignored, until a page key other than these three sets
        // the flag to 1 again.
        p.dataFieldRedraw = 0;
        if (p.active != 0) p.active = 1;
        break;
    case KEY_DIRECT:
        // Tested before active is cleared: the return page is sent only when the map had the keys.
        if (p.active == 2) sendReturnFocus(s.pid, kPageDirect);
        p.mapAssist = 0;
        p.active = 0;
        break;
    // mapAssist is left alone, unlike in the default case, because the assist map is drawn with
    // active at 0 alongside the info page.
    case KEY_INFO: p.active = 0; break;
    default:
        p.active = 0;
        p.mapAssist = 0;
        break;
    }
}

void keyHandling(G2Process& s, uint8_t key)
{
    NavmapPage& p = navmapPage();
    // Stored before any branch, because navmapRangeKey and navmapMenuKey are called without the
    // key.
    p.lastKey = key;
    taskWatchdogKick(g_watchdog);
    if (key != KEY_MAP) p.mapKeyRepeat = 0;
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        pageKey(s, key);
        return;
    }
    if (key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
        navmapRangeKey();
    } else if (key == KEY_ENTER) {
        if (simBoxOpen()) navmapSimKey(KEY_ENTER);
        else navmapMenuKey();
    } else if (key >= KEY_LINE5 && key <= KEY_LINE1) {
        // The line keys are numbered downwards, with KEY_LINE5 the lowest code and KEY_LINE1 the
        // highest; swapping the bounds would match nothing.
        navmapMenuKey();
    } else if (key == KEY_SIM_ATK) {
        navmapSimKey(key);
    } else if (key == KEY_SIM_SPD || key == KEY_SIM_PPOS) {
        navmapCloseMenu();
        navmapSimKey(key);
    } else if (key == KEY_CLR) {
        if (simBoxOpen()) {
            navmapCloseSimEntry();
            navmapSetSimSoftkeys();
            p.active = 2;
        }
    } else if (key == KEY_CRSR) {
        if (!simBoxOpen()) {
            sendReturnFocus(s.pid, kPagePan);
            p.active = 0;
        }
    } else {
        G2_REPORT(REPORT_TRACE, "F000", "Unexpected MAP keypress:%d\r\n", key);
    }
}

// The signals every started state handles alike; false for the others.
bool commonSignal(G2Process& s, const uint8_t* record, int32_t signal)
{
    NavmapPage& p = navmapPage();
    switch (signal) {
    case SIG_FLIGHT_PLAN_CHANGED: flightPlanChanged(); return true;
    case SIG_TIMER_ALERT:
        // Tests the copy from the last fetch, then takes a new one. An alert during a running
        // blink restarts the full count.
        if (p.timer.shown != 0) {
            g2pArmTimer(s, TMR_NAVMAP_BLINK, kBlinkMs);
            p.blinkOn = 1;
            p.blinkPhase = 0;
            g_blinkCount = kBlinkTimes;
            GetCommonData(CDTS_MAP_TIMER, CDTS_DEST_NAVMAP);
        }
        return true;
    case SIG_INTEGRITY_ALERT: p.integrityAlert = readLeS32(record + kSignalPayload); return true;
    case SIG_XPDR_STRIP:
        p.xpdrStrip = readLeS32(record + kSignalPayload);
        if (p.xpdrStrip == 0) navmapShowDataFields(2);
        return true;
    case SIG_MAP_DATA_FIELDS: {
        const int32_t hide = readLeS32(record + kSignalPayload);
        const int32_t window = readLeS32(record + kSignalPayload + 4);
        if (MapStateNavData(navmapState()) == 1 && p.dataFieldRedraw == 1) {
            if (hide) navmapHideDataFields(window);
            else navmapShowDataFields(window);
        }
        return true;
    }
    case SIG_NAVMAP_DB_STATUS:
        p.databasePresent = readLeS32(record + kSignalPayload);
        AirspaceInvalidate();
        return true;
    case TMR_NAVMAP_BLINK:
        if (g_blinkCount == 0) {
            p.blinkOn = 0;
        } else {
            --g_blinkCount;
            g2pArmTimer(s, TMR_NAVMAP_BLINK, kBlinkMs);
        }
        // Also called on the last expiry, after blinkOn has gone to 0, so the field is left in its
        // steady form.
        navmapUpdateTimerField();
        return true;
    default: return false;
    }
}

G2Outcome ready(G2Process& s, const uint8_t* record, int32_t signal)
{
    NavmapPage& p = navmapPage();
    switch (signal) {
    case SIG_KEY: keyHandling(s, record[kSignalPayload]); break;
    case SIG_MAP_ASSIST: {
        // The context comes from another page: only one of the display's contexts is drawn into.
        const int32_t context = readLeS32(record + kSignalPayload);
        // A bad context is reported and the signal still consumed, with the previous assist map
        // untouched. The checks come before the first store for that reason.
        if (context < 0 || context >= kContextCount) {
            G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %d\r\n", static_cast<int>(context));
            break;
        }
        p.assistContext = context;
        std::memcpy(&p.assistWaypoint, record + kSignalPayload + 4, sizeof(WaypointRef));
        // An index outside the range table becomes 1, so later table lookups stay within bounds.
        p.otherMapRangeIndex = record[kSignalPayload + 25] < kMapRangeCount ? record[kSignalPayload + 25] : 1;
        p.mapAssist = 1;
        navmapRedraw();
        break;
    }
    case SIG_MAP_ASSIST_KEY:
        p.lastKey = record[kSignalPayload];
        if (p.mapAssist == 1) {
            navmapRangeKey();
            // Sent after navmapRangeKey has had its chance to change the index, so the info page
            // learns the resulting range.
            g2sOutputByte(SIG_MAP_ASSIST_RANGE, s.pid, makePid(TASK_INFO, 0), p.otherMapRangeIndex);
        }
        break;
    case TMR_NAVMAP_REBUILD:
        // The legs are rebuilt for the new position once the aircraft is there.
        if (p.databasePresent == 0 || !navmapSimPositionTaken()) {
            // Tries again every 500 ms until the database is present and the simulated position
            // has been taken over; a rebuild before that would start from the old position.
            g2pArmTimer(s, TMR_NAVMAP_REBUILD, kRebuildMs);
        } else {
            if (p.rebuildRestartsPlans) RefreshFlightNav();
            else RestartActiveDirect();
            p.rebuildRestartsPlans = false;
            p.demoSeeded = 0;
        }
        break;
    case TMR_NAVMAP_WATCHDOG:
        g2pArmTimer(s, TMR_NAVMAP_WATCHDOG, kSecondMs);
        taskWatchdogKick(g_watchdog);
        break;
    case TMR_NAVMAP_SECOND:
        g2pArmTimer(s, TMR_NAVMAP_SECOND, kSecondMs);
        if (p.databasePresent) AirspaceGridAltUpdate();
        break;
    case TMR_NAVMAP_MENU:
        // A menu with a slot being chosen (slotCursor not 0) is not closed by the timeout.
        if (p.menuShown != 0 && p.slotCursor == 0) navmapCloseMenu();
        break;
    case TMR_NAVMAP_STATS:
        g2pArmTimer(s, TMR_NAVMAP_STATS, kSecondMs);
        navmapDrawStats();
        break;
    case TMR_NAVMAP_REFRESH: refresh(s); break;
    case TMR_NAVMAP_REDRAW: redrawCadence(s); break;
    case TMR_NAVMAP_NEARBY:
        if (!navmapFetchAirwayList()) g2pArmTimer(s, TMR_NAVMAP_NEARBY, kSecondMs);
        else if (p.active == 1 || p.active == 2) redraw();
        break;
    default: return G2_DISCARDED;
    }
    return G2_CONSUMED;
}

// Common signals are handled first, whatever the started state. While a sync is outstanding, only
// keys and the watchdog timer go through to ready; the rest is saved and handled in NAVMAP_READY.
// A new signal that must not wait has to be added to one of those two paths.
G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    taskWatchdogKick(g_watchdog);
    if (s.state == NAVMAP_INIT) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        taskWatchdogStart(g_watchdog);
        initialise(s);
        return G2_CONSUMED;
    }
    if (commonSignal(s, record, signal)) {
        if (s.state == NAVMAP_SYNCING || s.state == NAVMAP_READY) g2pSelfSync(s);
        return G2_CONSUMED;
    }
    switch (s.state) {
    case NAVMAP_STARTING:
        if (signal == SIG_SYSTEM_READY) {
            navmapFetchData();
            // The drawing cadence begins only here, one second after the unit is ready.
            for (int32_t t : {TMR_NAVMAP_REDRAW, TMR_NAVMAP_STATS, TMR_NAVMAP_SECOND, TMR_NAVMAP_WATCHDOG}) {
                g2pArmTimer(s, t, kSecondMs);
            }
            s.state = NAVMAP_SYNCING;
            g2pSelfSync(s);
            return G2_CONSUMED;
        }
        // Before the unit is ready the copies and the track are kept current, but nothing is
        // drawn.
        if (signal == TMR_NAVMAP_REFRESH) {
            g2pArmTimer(s, TMR_NAVMAP_REFRESH, kRefreshMs);
            navmapFetchData();
            navmapSelectTrack();
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    case NAVMAP_SYNCING:
        if (signal == SIG_SELF_SYNC) {
            // The sync answers the handling of a signal; it never posts another one.
            if (g2pIsOwnSyncToken(s, record)) s.state = NAVMAP_READY;
            return G2_CONSUMED;
        }
        if (signal == SIG_KEY || signal == TMR_NAVMAP_WATCHDOG) {
            ready(s, record, signal);
            g2pSelfSync(s);
            return G2_CONSUMED;
        }
        return G2_SAVED;
    case NAVMAP_READY: {
        // Left over from an earlier handling. Answering it with another sync, as other signals
        // are, would keep the process posting to itself without end.
        if (signal == SIG_SELF_SYNC) return G2_CONSUMED;
        const G2Outcome outcome = ready(s, record, signal);
        if (outcome == G2_CONSUMED) g2pSelfSync(s);
        return outcome;
    }
    default: return G2_DISCARDED;
    }
}

// Called by the create before the loop runs. Forgetting the watchdog here lets SIG_INIT start it
// afresh, and the plan copy and nearby lists are emptied along with the page.
void resetVariables(G2Process&)
{
    taskWatchdogForget(g_watchdog);
    navmapPage() = NavmapPage{};
    navmapClearPlan();
    navmapResetNearby();
    g_blinkCount = 0;
}

const G2ProcessDef kNavmapDef{TASK_NAVMAP, NAVMAP_INIT, kNavmapTimers, std::size(kNavmapTimers), dispatch,
                              resetVariables};

}  // namespace

G2Process navmapProc{&kNavmapDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

namespace {
G2Process& self() { return navmapProc; }
}  // namespace

G2_DEFINE_PROCESS_API(navmap, navmapProc)

void navmapSendDataFields(Pid sender, int32_t hide, int32_t window)
{
    // Works from other tasks: it only posts a signal under the caller's pid, and the page record
    // is changed when this process handles it. The payload is hide, then window, as commonSignal
    // reads them.
    uint8_t* r = g2s_alloc(kSignalPayload + 8);
    if (r == nullptr) return;   // reported by the allocation
    writeLeS32(r + kSignalPayload, hide);
    writeLeS32(r + kSignalPayload + 4, window);
    g2s_output(SIG_MAP_DATA_FIELDS, sender, makePid(TASK_NAVMAP, 0), r);
}

void navmapFieldsForTuning(Pid sender, const char* frequency)
{
    if (frequency == nullptr) {
        navmapSendDataFields(sender, 0, 3);
        return;
    }
    // Tells the radios apart by text length: seven characters, such as "118.000", is COM, and
    // anything else, such as "110.50", is the other radio. For COM, window 0 is hidden and window
    // 1 shown; otherwise the reverse. strnlen reads at most 8 characters.
    const bool com = strnlen(frequency, 8) == 7;
    navmapSendDataFields(sender, 1, com ? 0 : 1);
    navmapSendDataFields(sender, 0, com ? 1 : 0);
}

void navmapArmRebuildTimer(bool restartPlans)
{
    NavmapPage& p = navmapPage();
    // A request to restart the plans survives later calls: true followed by false within the 500
    // ms still ends in RefreshFlightNav. The timer case clears the flag after use. As this writes
    // the page record, call it on this process's own thread.
    p.rebuildRestartsPlans = p.rebuildRestartsPlans || restartPlans;
    g2pArmTimer(navmapProc, TMR_NAVMAP_REBUILD, kRebuildMs);
}


