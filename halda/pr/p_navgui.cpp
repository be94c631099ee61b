// The guidance process on the process-loop template (see p_navgui.h): its records, its signals and
// its two states. Leg sequencing (navgui_seq.cpp), the guidance cycle (navgui_cycle.cpp) and the
// announcements (navgui_announce.cpp) work on the same records (navgui_int.h). State: the instance
// record and the variables below, touched by its own loop only (and by its create before the loop
// runs).
#include "p_navgui.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "c_declar.h"
#include "cdts.h"
#include "msg.h"
#include "navgui_cmd.h"
#include "navgui_int.h"
#include "sig_ids.h"
#include "watchdog.h"

namespace navgui {

NavguiVariables g_vars;
NavPlanImage g_plan;
NavInfoData g_info;
NavInfoData g_infoShared;
GpsData g_gps;
AltitudeData g_altitude;
uint8_t g_navRadio[kNavRadioSize];

// ---- output --------------------------------------------------------------------------------------

void sendSequence(int32_t signal, const G2Process& self)
{
    uint8_t* r = g2s_alloc(kSignalPayload + sizeof(LegSequenceMsg));
    if (r == nullptr) return;
    std::memcpy(r + kSignalPayload, &g_vars.sequence, sizeof(LegSequenceMsg));
    g2s_output(signal, self.pid, navexePid(), r);
}
void sendFromTo(const G2Process& self) { sendSequence(SIG_FROM_TO, self); }

}  // namespace navgui

namespace {

using namespace navgui;

enum NavguiState : int32_t { NAVGUI_RUNNING = 1, NAVGUI_STARTING = 2 };

constexpr uint32_t kNavInfoAgeLimitMs = 15000;
constexpr int32_t kWatchdogPeriodMs = 4000;
constexpr int32_t kWatchdogLimitMs = 5000;

// ---- signals -------------------------------------------------------------------------------------

void navModeSignal(int32_t mode)
{
    NavguiVariables& v = g_vars;
    v.mode = mode;
    // The suspension this guidance asked for lasts exactly as long as the executive's mode says
    // so: once the pilot resumes (OBS) or any other mode takes over, the complete leg must not be
    // asked to suspend again. A new plan arms the flag afresh; the executive tells its mode before
    // the plan.
    v.suspendPending = mode == NAV_MODE_SUSPEND_REQUEST ? 1 : 0;
    if (mode == NAV_MODE_DISCONTINUITY && v.active.type == LEG_DSC) {
        post(MSG_DISCONTINUITY, MSG_ACTION_CLEAR, v.text, "", "");
        post(MSG_DISCONTINUITY, MSG_ACTION_RAISE, v.text, "", "");
    } else if (v.previousMode == NAV_MODE_DISCONTINUITY) {
        post(MSG_DISCONTINUITY, MSG_ACTION_CLEAR, v.text, "", "");
    } else if (mode != NAV_MODE_FAF_ALIGN && v.previousMode != NAV_MODE_FAF_ALIGN) {
        navguiPostMessages();
    }
    v.previousMode = mode;
}

void destinationSignal(const uint8_t* record)
{
    DestinationData d{};
    std::memcpy(&d, record + kSignalPayload, sizeof d);
    if (!d.distanceValid || !std::isfinite(d.distance)) d.distance = 0.0f;
    if (!d.timeValid) {
        d.timeToGo = 0;
        d.arrivalHour = 0;
        d.arrivalMinute = 0;
    }
    g_vars.destination = d;
}

void initialise(G2Process& self)
{
    NavguiVariables& v = g_vars;
    g_info = NavInfoData{};
    g_info.toFrom = 1;
    G2_CHECK(RegisterCommonData(CDTS_NAV_INFO, &g_info, &g_infoShared, sizeof(NavInfoData), kNavInfoAgeLimitMs) != 1,
             REPORT_WARNING, "F000", "%s", "Unable to share Nav data");
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NAVGUI, &g_gps);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVGUI, &g_altitude);
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_NAVGUI, g_navRadio);
    v.position = PathPosition{};
    v.sequence = LegSequenceMsg{};
    v.sequence.activeLeg = -1;
    v.sequence.planRevision = 255;
    v.watchdog = WdCreate("Guidance", kWatchdogPeriodMs, kWatchdogLimitMs);
    navguiNavCommandInit(NavguiConsoleRecords{&g_plan, &v.active, v.checks, &v.sequence});
    sendFromTo(self);
    self.state = NAVGUI_RUNNING;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    // The debug commands read these records from the console's thread: one signal at a time.
    std::lock_guard<std::mutex> consoleLock(navguiConsoleLock());
    NavguiVariables& v = g_vars;
    switch (signal) {
    case SIG_NAV_PLAN:
        newPlan(self, record);
        return G2_CONSUMED;
    case SIG_ACTIVE_LEGS:
        newLegs(self, record);
        return G2_CONSUMED;
    case SIG_NAV_MODE:
        navModeSignal(readLeS32(record + kSignalPayload));
        return G2_CONSUMED;
    case SIG_NAV_INHIBIT:
        v.inhibit = readLeS32(record + kSignalPayload);
        if (v.inhibit) {
            inhibitSteering();
            UpdateCommonData(CDTS_NAV_INFO);
        }
        return G2_CONSUMED;
    case SIG_DESTINATION_DATA:
        destinationSignal(record);
        return G2_CONSUMED;
    default: break;
    }
    if (self.state == NAVGUI_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    }
    if (signal == SIG_POSITION_UPDATE) {
        cycle(self);
        return G2_CONSUMED;
    }
    return G2_DISCARDED;
}

void reset(G2Process&)
{
    std::lock_guard<std::mutex> consoleLock(navguiConsoleLock());
    g_vars = NavguiVariables{};
    g_vars.inhibit = 1;
    g_vars.obsInput = 1;
    g_vars.announceMessage = MSG_LEG_TEXT;
    g_vars.empty.exit.kind = TRANSITION_END;
    g_vars.next = g_vars.empty;
    g_vars.sequence.activeLeg = -1;
    g_vars.sequence.planRevision = 255;
    g_vars.watchdog = -1;
    g_vars.lamp = -1;
    g_plan = NavPlanImage{};
    g_plan.header.activeLeg = -1;
    g_gps = GpsData{};
    g_altitude = AltitudeData{};
}

const G2ProcessDef kNavguiDef{TASK_NAVGUI, NAVGUI_STARTING, nullptr, 0, dispatch, reset};

}  // namespace

G2Process navguiProc{&kNavguiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(navgui, navguiProc)


NavguiView navguiView()
{
    const NavguiVariables& v = g_vars;
    NavguiView view{navguiProc.state, v.sequence, g_info, v.mode, v.inhibit, v.sequenced, v.holdCircuit,
                    v.turnLeadActive, v.lamp, v.announceMessage, v.raised, v.now, {}};
    std::memcpy(view.announceText, v.text, sizeof view.announceText);
    return view;
}
