// The qorcom process on the process-loop template (see p_qorcom.h). State: the instance record,
// its three timer handles and the variables below, touched by its own loop only (and by its create
// before the loop runs).
#include "p_qorcom.h"

#include <iterator>

#include "c_declar.h"
#include "cdts.h"
#include "msg.h"
#include "navrecords.h"
#include "qorcom.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum QorcomState : int32_t { QORCOM_STOPPED = 0, QORCOM_RUNNING = 1, QORCOM_WAITING = 2, QORCOM_START = 3 };

constexpr uint32_t kSendPeriodMs = 1000;
constexpr uint32_t kAltitudePeriodMs = 200;
constexpr uint32_t kCheckPeriodMs = 200;
constexpr uint32_t kFirstCheckMs = 5000;   // the companion's record has its age limit to arrive

const int32_t kQorcomTimers[] = {TMR_QORCOM_SEND, TMR_QORCOM_ALTITUDE, TMR_QORCOM_RX_CHECK};
TimerHandle g_timers[std::size(kQorcomTimers)];

struct QorcomVariables {
    AltitudeData altitude;     // subscriber copy (CDTS_DEST_QORCOM)
    QORComData companion;      // subscriber copy
    int32_t linkOpened;
    int32_t altitudeFresh;
    int32_t companionFresh;
    int32_t baroEnable;        // the altitude process's word: send the own setting
    int32_t baroSuppressed;    // a stop was asked: skip the next "BC" even when enabled again
    int32_t lostRaised;        // message 15 raised by this process
};
QorcomVariables g_vars;

void subscribe(int32_t item, void* buffer)
{
    G2_CHECK(SubscribeCommonData(item, CDTS_DEST_QORCOM, buffer) == 0, REPORT_WARNING, "F000",
             "qorcom: unable to subscribe to item %d", static_cast<int>(item));
}

void start(G2Process& self, uint8_t* record)
{
    QorcomVariables& v = g_vars;
    v.linkOpened = QorComInit();
    g2sOutputWord(SIG_QORCOM_STATUS, self.pid, makePid(TASK_XPDR, 0), v.linkOpened);
    if (!v.linkOpened) {
        qorcomStopInstance(record);
        return;
    }
    subscribe(CDTS_ALTITUDE, &v.altitude);
    subscribe(CDTS_QOR_LINK, &v.companion);
    v.baroEnable = 1;
    self.state = QORCOM_WAITING;
}

void sendCycle(G2Process& self)
{
    QorcomVariables& v = g_vars;
    g2pArmTimer(self, TMR_QORCOM_SEND, kSendPeriodMs);
    const AltitudeData& a = v.altitude;
    QorComSendHeartbeat();
    QorComSendAltitude(a.ownPressureAltitudeFt, a.ownBaroAltitudeFt, a.ownAltitudeSource);
    if (!v.baroSuppressed) {
        QorComSendBaro(a.ownAltimeterSetting, a.ownBaroSource);
    } else if (v.baroEnable) {
        v.baroSuppressed = 0;
    }
}

// The other unit counts as present while its record is fresh: the clear is posted at every fresh
// check, the raise once per loss.
void checkCompanion(G2Process& self)
{
    QorcomVariables& v = g_vars;
    g2pArmTimer(self, TMR_QORCOM_RX_CHECK, kCheckPeriodMs);
    v.companionFresh = GetCommonData(CDTS_QOR_LINK, CDTS_DEST_QORCOM);
    if (v.companionFresh) {
        postPilotMessage(MSG_LINK_LOST_QOR, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
        v.lostRaised = 0;
    } else if (!v.lostRaised) {
        postPilotMessage(MSG_LINK_LOST_QOR, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
        v.lostRaised = 1;
    }
}

G2Outcome running(G2Process& self, uint8_t* record, int32_t signal)
{
    QorcomVariables& v = g_vars;
    switch (signal) {
    case SIG_QORCOM_BARO_ENABLE:
        v.baroEnable = readLeS32(record + kSignalPayload);
        if (v.baroEnable == 0) v.baroSuppressed = 1;
        return G2_CONSUMED;
    case TMR_QORCOM_SEND: sendCycle(self); return G2_CONSUMED;
    case TMR_QORCOM_ALTITUDE:
        g2pArmTimer(self, TMR_QORCOM_ALTITUDE, kAltitudePeriodMs);
        v.altitudeFresh = GetCommonData(CDTS_ALTITUDE, CDTS_DEST_QORCOM);
        return G2_CONSUMED;
    case TMR_QORCOM_RX_CHECK: checkCompanion(self); return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    switch (self.state) {
    case QORCOM_START:
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self, record);
        return self.state == QORCOM_STOPPED ? G2_CONSUMED_KEPT : G2_CONSUMED;
    case QORCOM_WAITING:
        if (signal != SIG_SYSTEM_READY) return G2_DISCARDED;
        g2pArmTimer(self, TMR_QORCOM_ALTITUDE, 0);
        g2pArmTimer(self, TMR_QORCOM_SEND, 0);
        g2pArmTimer(self, TMR_QORCOM_RX_CHECK, kFirstCheckMs);
        self.state = QORCOM_RUNNING;
        return G2_CONSUMED;
    case QORCOM_RUNNING: return running(self, record, signal);
    default: return G2_DISCARDED;
    }
}

void reset(G2Process&) { g_vars = QorcomVariables{}; }

const G2ProcessDef kQorcomDef{TASK_QORCOM, QORCOM_START, kQorcomTimers,
                              static_cast<uint16_t>(std::size(kQorcomTimers)), dispatch, reset};

}  // namespace

G2Process qorcomProc{&kQorcomDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(qorcom, qorcomProc)

int32_t qorcomStopInstance(uint8_t* record) { return g2pStopInstance(qorcomProc, record); }
