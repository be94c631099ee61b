// The sys process on the process-loop template (see p_sys.h): its states, signals and keys.
// State: the page record g_sys and the system mode record g_sysMode (sys_int.h) and the two timer
// handles, touched by the process's own loop only (and by its create before the loop runs).
#include "p_sys.h"

#include <cstring>
#include <iterator>

#include "cdts.h"
#include "g2_ops.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "sys_int.h"
#include "task_ids.h"

SysPage g_sys;
SysModeData g_sysMode;

namespace {

constexpr uint32_t kTickMs = 1000;
constexpr uint32_t kTempRefreshMs = 400;
constexpr uint32_t kRefreshMs = 1000;
constexpr uint8_t kBackground = 3;

const int32_t kSysTimers[] = {TMR_SYS_TICK, TMR_SYS_REFRESH};
TimerHandle g_timers[std::size(kSysTimers)];

// The subscriptions hold addresses inside g_sys, so g_sys must stay a static object that is reset
// by assignment, never replaced by another.
void subscribe()
{
    SubscribeCommonData(CDTS_VERSIONS, CDTS_DEST_SYS, g_sys.versions);
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_SYS, &g_sys.gps);
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_SYS, g_sys.navRadio);
    SubscribeCommonData(CDTS_UNIT_DIAG, CDTS_DEST_SYS, g_sys.diag);
    SubscribeCommonData(CDTS_KEY_MODE, CDTS_DEST_SYS, &g_sys.keyMode);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_SYS, &g_sys.altitude);
}

// Runs once, on SIG_INIT. The 27.0 default is put in place before sysLoad, and the rows are set up
// before sysLoad and sysApply. The page cannot be opened yet: the state moves on to wait for two
// database signals.
void start(G2Process& s)
{
    subscribe();
    g_sys = SysPage{};
    g_sysMode.baro = 27.0f;
    sysSetUpRows();
    sysLoad(s.pid);
    sysApply();
    g2pArmTimer(s, TMR_SYS_TICK, kTickMs);
    s.state = SYS_WAIT_DB;
}

// Redraws the whole sub-page and, for TEMP, GPS and CNFG, arms the refresh timer that leads to the
// next draw. VERS arms nothing, so it stays as drawn until a key or a refresh left over from the
// previous sub-page. Without a context it returns before arming, which ends the cycle.
void draw(G2Process& s)
{
    DisplayContext* dc = g_sys.dc;
    if (!dc) return;
    gfxClearContext(dc, kBackground);
    switch (g_sys.subPage) {
    case SYS_PAGE_TEMP:
        sysDrawTemp();
        g2pArmTimer(s, TMR_SYS_REFRESH, kTempRefreshMs);
        break;
    case SYS_PAGE_GPS:
        sysDrawGps();
        g2pArmTimer(s, TMR_SYS_REFRESH, kRefreshMs);
        break;
    case SYS_PAGE_VERS: sysDrawVers(); break;
    case SYS_PAGE_CNFG:
        sysDrawCnfg();
        g2pArmTimer(s, TMR_SYS_REFRESH, kRefreshMs);
        break;
    // An unknown sub-page is reported, and the cleared background is still shown.
    default: g2pReportUnexpectedAnswer(s.pid, g_sys.subPage); break;
    }
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

void softkeys(G2Process& s)
{
    GetCommonData(CDTS_KEY_MODE, CDTS_DEST_SYS);
    sysSendSoftkeys(s.pid);
}

void open(G2Process& s)
{
    // Without the shared context (the keys behind this opening have shown another page, or the
    // unit stops) the page stays hidden.
    g_sys.dc = gfxLockSharedContext(100, 0, 220, 217);
    if (!g_sys.dc) return;
    // From here the context is held until close gives it back. The sub-page is not reset, so the
    // page reopens on the one shown last.
    softkeys(s);
    g_sys.editing = 0;
    menuHide();
    s.state = SYS_SHOWN;
    draw(s);
}

// Leaving CNFG: editing ends and the rows are stored.
void leaveCnfg(G2Process& s)
{
    if (g_sys.subPage != SYS_PAGE_CNFG) return;
    g_sys.editing = 0;
    g_sys.ownerEditing = 0;
    sysSave(s.pid);
}

void close(G2Process& s)
{
    // Must come while subPage still names the sub-page being left; for the others it does nothing,
    // so close can call it every time.
    leaveCnfg(s);
    if (g_sys.dc) {
        gfxHideContext(g_sys.dc);
        gfxUnlockSharedContext(g_sys.dc);
        // A null context makes draw return at once, so nothing is drawn into a context that has
        // been unlocked.
        g_sys.dc = nullptr;
    }
    s.state = SYS_HIDDEN;
}

void showSubPage(G2Process& s, uint8_t subPage)
{
    g_sys.subPage = subPage;
    softkeys(s);
    draw(s);
}

// Two separate edit modes meet here: editing for the ordinary rows, switched by CRSR and ended by
// ENTER, and ownerEditing for the owner row, switched by ENTER alone. Ending either one stores the
// settings.
void cnfgKey(G2Process& s, uint8_t key)
{
    switch (key) {
    case KEY_CRSR:
        if (g_sys.row == SYS_ROW_OWNER) return;
        g_sys.editing = !g_sys.editing;
        if (!g_sys.editing) sysSave(s.pid);
        draw(s);
        return;
    case KEY_ENTER:
        if (g_sys.row == SYS_ROW_OWNER) {
            g_sys.editing = 0;
            g_sys.ownerEditing = !g_sys.ownerEditing;
            draw(s);
            sysSave(s.pid);
        } else if (g_sys.editing) {
            g_sys.editing = 0;
            g_sys.ownerCursor = 0;
            sysSave(s.pid);
            draw(s);
        }
        return;
    // Blanks the name with spaces only while it is being edited; nothing is stored until ENTER or
    // leaving CNFG.
    case KEY_CLR:
        if (!g_sys.ownerEditing) return;
        std::memset(g_sys.owner, ' ', kOwnerNameSize);
        g_sys.ownerCursor = 0;
        draw(s);
        return;
    default:
        // The range test relies on the knob codes lying together between these two constants.
        if (key >= KEY_OUTER_LEFT && key <= KEY_INNER_RIGHT_FAST) {
            sysCnfgKnob(s.pid, key);
            draw(s);
        }
        return;
    }
}

// The page's own keys are matched first, then the unit's global keys, and only what is left
// reaches the CNFG editor.
void shownKey(G2Process& s, uint8_t key)
{
    switch (key) {
    case KEY_PAGE_SYS:
        softkeys(s);
        g_sys.editing = 0;
        draw(s);
        return;
    case KEY_SYS_TEMP: showSubPage(s, SYS_PAGE_TEMP); return;
    case KEY_SYS_GPS:
    case KEY_SYS_VERS:
        // Has to run before showSubPage overwrites subPage, because leaveCnfg tests it; the other
        // way round the edited rows would not be stored.
        leaveCnfg(s);
        showSubPage(s, key == KEY_SYS_GPS ? SYS_PAGE_GPS : SYS_PAGE_VERS);
        return;
    case KEY_SYS_CNFG: showSubPage(s, SYS_PAGE_CNFG); return;
    case KEY_INFO:
    case KEY_DIRECT:
        // The shared context is unlocked before the other page is given the focus.
        close(s);
        sendReturnFocus(s.pid, key == KEY_INFO ? PAGE_INFO : PAGE_DIRECT);
        return;
    default: break;
    }
    // A global key only closes the page; unlike INFO and DIRECT it sends no return-focus message
    // from here.
    int32_t global = 0;
    opIsGlobalKey(nullptr, nullptr, key, &global);
    if (global) {
        close(s);
        return;
    }
    if (g_sys.subPage == SYS_PAGE_CNFG) cnfgKey(s, key);
}

// SIG_SET_BARO and SIG_LOCAL_ALTIMETER once the page is set up.
void altimeterSignal(G2Process& s, const uint8_t* record)
{
    sysTakeAltimeter(readLeFloat(record + kSignalPayload));
    sysSave(s.pid);
    if (s.state == SYS_SHOWN && g_sys.subPage == SYS_PAGE_CNFG) draw(s);
}

// The states run from SYS_START through SYS_WAIT_DB and SYS_WAIT_DB_SECOND to SYS_HIDDEN, then
// alternate between hidden and shown as open and close are called. The refresh timer is taken only
// in SYS_SHOWN, so one still pending after close is discarded and not re-armed.
G2Outcome dispatch(G2Process& s, uint8_t* record, int32_t signal)
{
    if (s.state == SYS_START) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(s);
        return G2_CONSUMED;
    }
    // Handled ahead of the state switch, so altimeter tracking goes on every second while waiting,
    // hidden or shown.
    if (signal == TMR_SYS_TICK) {
        g2pArmTimer(s, TMR_SYS_TICK, kTickMs);
        sysTrackAltimeter();
        return G2_CONSUMED;
    }
    switch (s.state) {
    case SYS_WAIT_DB:
    case SYS_WAIT_DB_SECOND:
        // Saved, not discarded, so an altimeter setting that arrives before the rows are ready is
        // not lost.
        if (signal == SIG_SET_BARO || signal == SIG_LOCAL_ALTIMETER) return G2_SAVED;
        if (s.state == SYS_WAIT_DB) {
            if (signal == SIG_KEY && record[kSignalPayload] == KEY_PAGE_SYS) {
                sendReturnFocus(s.pid, PAGE_MAP);   // the page cannot open yet
                return G2_CONSUMED;
            }
            if (signal != SIG_SYS_DB_STATUS) return G2_DISCARDED;
            // Stored before the rows are set up a second time, now with the database status known.
            g_sys.dbPresent = readLeS32(record + kSignalPayload);
            sysSetUpRows();
            sysRefreshRows();
            sysSave(s.pid);
            s.state = SYS_WAIT_DB_SECOND;
            return G2_CONSUMED;
        }
        // The second database signal is the last gate before the page may open; its payload is not
        // read.
        if (signal != SIG_SYS_DB_STATUS_B) return G2_DISCARDED;
        g_sys.magvarAlert = 1;
        s.state = SYS_HIDDEN;
        return G2_CONSUMED;
    case SYS_HIDDEN:
        if (signal == SIG_SET_BARO || signal == SIG_LOCAL_ALTIMETER) {
            altimeterSignal(s, record);
            return G2_CONSUMED;
        }
        if (signal == SIG_KEY && record[kSignalPayload] == KEY_PAGE_SYS) {
            open(s);
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    case SYS_SHOWN:
        if (signal == SIG_SET_BARO) {
            altimeterSignal(s, record);
            return G2_CONSUMED;
        }
        if (signal == TMR_SYS_REFRESH) {
            draw(s);
            return G2_CONSUMED;
        }
        if (signal == SIG_KEY) {
            shownKey(s, record[kSignalPayload]);
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    default: return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    g_sys = SysPage{};
    g_sysMode = SysModeData{};
}

const G2ProcessDef kSysDef{TASK_SYS, SYS_START, kSysTimers, std::size(kSysTimers), dispatch, reset};

}  // namespace

G2Process sysProc{&kSysDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(sys, sysProc)

SysView sysView()
{
    SysView v{};
    v.state = sysProc.state;
    v.subPage = g_sys.subPage;
    v.row = g_sys.row;
    v.editing = g_sys.editing;
    v.firstRow = g_sys.firstRow;
    v.ownerEditing = g_sys.ownerEditing;
    v.ownerCursor = g_sys.ownerCursor;
    v.dbPresent = g_sys.dbPresent;
    v.magvarAlert = g_sys.magvarAlert;
    v.mode = g_sysMode;
    std::memcpy(v.owner, g_sys.owner, sizeof v.owner);
    return v;
}

const SysConfigRow& sysRow(int32_t n)
{
    // Both ends are valid rows, so the table holds at least kSysLastRow + 1 entries. An index of
    // -1 or kSysLastRow + 1 gives row 0, and the reference is to the live row, not a copy.
    return g_sys.rows[n >= 0 && n <= kSysLastRow ? n : 0];
}
