// The airspace-alert process on the process-loop template (see p_sua.h). State: the instance
// record, its timer handle, the three record copies and the two flags below, touched by its own
// loop only (and by its create before the loop runs).
#include "p_sua.h"

#include <iterator>

#include "c_declar.h"
#include "cdts.h"
#include "gps.h"
#include "navrecords.h"
#include "sig_ids.h"
#include "sua.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

// SUA_STARTING lasts until SIG_INIT arrives and SUA_RUNNING never goes back to it from within
// dispatch.
enum SuaState : int32_t { SUA_RUNNING = 1, SUA_STARTING = 2 };

constexpr uint32_t kCheckMs = 15000;

const int32_t kSuaTimers[] = {TMR_SUA_CHECK};
TimerHandle g_timers[std::size(kSuaTimers)];

// The first three members are the buffers whose addresses suaSubscribe registers, so the record
// has to stay at a fixed address; reset overwrites it in place.
struct SuaVariables {
    GpsData gps;
    AltitudeData altitude;
    SysModeData sysMode;
    int32_t alertsEnabled;
    int32_t phaseFlag;   // 1 in the engine's approach phases (7 to 10)
};
SuaVariables g_vars;

void check()
{
    // An altitude source of ALT_SOURCE_NONE marks the altitude as invalid for the check, while the
    // fix validity is passed on, not tested here.
    const SuaVariables& v = g_vars;
    SuaCheck(v.phaseFlag, v.altitude.baroAltitudeFt, v.altitude.altitudeSource != ALT_SOURCE_NONE, v.gps.latitude,
             v.gps.longitude, v.gps.groundSpeedKt, static_cast<int16_t>(v.gps.trueTrack), v.gps.fixValid);
}

G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state == SUA_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        SuaResetAlerts();
        // Starting at 1 makes a setting that is already off count as a change on the first fetch,
        // so SuaDisableAlerts still runs once.
        g_vars.alertsEnabled = 1;
        suaSubscribe();
        g2pArmTimer(self, TMR_SUA_CHECK, kCheckMs);
        self.state = SUA_RUNNING;
        return G2_CONSUMED;
    }
    if (signal != TMR_SUA_CHECK) return G2_DISCARDED;
    // Re-armed before the work, so the 15 s do not grow by the time the check takes; the first
    // check comes 15 s after SIG_INIT.
    g2pArmTimer(self, TMR_SUA_CHECK, kCheckMs);
    suaFetchData();
    if (g_vars.alertsEnabled) check();
    return G2_CONSUMED;
}

void reset(G2Process&) { g_vars = SuaVariables{}; }

const G2ProcessDef kSuaDef{TASK_SUA, SUA_STARTING, kSuaTimers, std::size(kSuaTimers), dispatch, reset};

}  // namespace

G2Process suaProc{&kSuaDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(sua, suaProc)

void suaSubscribe()
{
    G2_CHECK(SubscribeCommonData(CDTS_GPS, CDTS_DEST_SUA, &g_vars.gps) == 0, REPORT_WARNING, "F000",
             "Unable to access GPS data");
    G2_CHECK(SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_SUA, &g_vars.altitude) == 0, REPORT_WARNING, "F000",
             "Unable to access Altitude data");
    G2_CHECK(SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_SUA, &g_vars.sysMode) == 0, REPORT_WARNING, "F000",
             "Unable to access SysConfig data");
}

void suaFetchData()
{
    SuaVariables& v = g_vars;
    GetCommonData(CDTS_GPS, CDTS_DEST_SUA);
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_SUA);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_SUA);
    // Only the value 1 enables alerts; 0 or 2, for example, both give 0.
    const int32_t setting = v.sysMode.fd_enable_airspacealerts == 1 ? 1 : 0;
    // Acting on the change only keeps SuaDisableAlerts from running again every 15 s while the
    // setting stays off.
    if (v.alertsEnabled != setting) {
        v.alertsEnabled = setting;
        if (!setting) SuaDisableAlerts();
    }
    const uint8_t phase = v.gps.engineFlightPhase;
    // Both bounds are included: phases 7 and 10 give 1, phases 6 and 11 give 0.
    v.phaseFlag = phase >= 7 && phase <= 10 ? 1 : 0;
}
