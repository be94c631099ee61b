// The EFIS ARINC 429 output process on the process-loop template (see p_gamaef.h). State: the
// instance record, its timer handles and the words' state (gamaef_words), touched by its own loop
// only (and by its create before the loop runs).
#include "p_gamaef.h"

#include <cstring>
#include <iterator>

#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "fp_navif.h"
#include "gamaef_words.h"
#include "magvar.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Sends navigation words to up to two display transmitters at fixed rates. After its start signal
// the process subscribes to its inputs and arms a single delay timer; when that expires it opens
// the devices and starts the periodic timers, or stops itself if no device opened. From then on
// each timer signal re-arms its own timer, refreshes the input tied to it and sends that group's
// words on each open channel. Inputs and channel state live in the record behind efisState, which
// the word-building code shares, so one read serves both channels.
enum GamaefState : int32_t { GAMAEF_STOPPED = 0, GAMAEF_RUNNING = 1, GAMAEF_STARTING = 2 };

constexpr uint32_t kOpenDelayMs = 500;
constexpr unsigned kNoInstance = 115;

const int32_t kGamaefTimers[] = {TMR_GAMAEF_OPEN,   TMR_GAMAEF_PUMP,   TMR_GAMAEF_GROUP1,
                                 TMR_GAMAEF_GROUP2, TMR_GAMAEF_GROUP3, TMR_GAMAEF_GROUP4,
                                 TMR_GAMAEF_GROUP5, TMR_GAMAEF_GROUP6};
// One handle per entry of kGamaefTimers, in a parallel array sized from it.
TimerHandle g_timers[std::size(kGamaefTimers)];

// The transmit devices of each channel, in the order they are tried; the first that opens gives
// the channel its kind (1, 2, 3).
constexpr const char* kDevices[kEfisChannels][3] = {
    {"EFIS429_TX1", "GAMAEFIS_TX1", "GAMAGFX_TX1"},
    {"EFIS429_TX2", "GAMAEFIS_TX2", "GAMAGFX_TX2"},
};

// The period of each group timer.
struct Group {
    int32_t timer;
    uint32_t periodMs;
};
// Only the periodic timers belong here: EfisOpen arms everything in this table, and runGroup
// ignores a timer it can't find in it.
constexpr Group kGroups[] = {
    {TMR_GAMAEF_PUMP, 40},    {TMR_GAMAEF_GROUP1, 50},  {TMR_GAMAEF_GROUP2, 150}, {TMR_GAMAEF_GROUP3, 200},
    {TMR_GAMAEF_GROUP4, 350}, {TMR_GAMAEF_GROUP5, 500}, {TMR_GAMAEF_GROUP6, 1000},
};

EfisInputs& inputs() { return efisState().in; }
// The kind, not the handle, marks a channel as open; openChannel sets both together.
bool isOpen(const EfisChannel& c) { return c.kind != EFIS_NONE; }
bool gama(const EfisChannel& c) { return c.kind == EFIS_GAMA || c.kind == EFIS_GAMA_GFX; }

// Subscribes before arming the delay timer, so the input buffers are in place before a group can
// run.
void start(G2Process& self)
{
    EfisInputs& in = inputs();
    EfisLabelInit();
    for (EfisChannel& c : efisState().channel) c.passFlag = 1;
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_GAMAEF, &in.gps);
    SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_GAMAEF, &in.navInfo);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_GAMAEF, &in.altitude);
    SubscribeCommonData(CDTS_NAV_DATA, CDTS_DEST_GAMAEF, &in.heading);
    SubscribeCommonData(CDTS_CDI, CDTS_DEST_GAMAEF, &in.cdi);
    in.blink = 1;
    g2pArmTimer(self, TMR_GAMAEF_OPEN, kOpenDelayMs);
    self.state = GAMAEF_RUNNING;
}

// A kind is also a column of kDevices plus one, so kind 2 tries the second name. If no name opens,
// the channel keeps its state from reset and is skipped when sending.
void openChannel(int32_t index)
{
    EfisChannel& c = efisState().channel[index];
    for (uint16_t kind = EFIS_429; kind <= EFIS_GAMA_GFX; ++kind) {
        const char* name = kDevices[index][kind - 1];
        int32_t error = 0;
        const int32_t handle = cioOpen(name, nullptr, &error);
        if (handle < 0) continue;
        c.kind = kind;
        c.handle = handle;
        // Stays 0 if the configuration supplies no value.
        int32_t sdi = 0;
        devConfigGetValue(name, "SDI", &sdi);
        G2_CHECK(sdi < 0 || sdi > 3, REPORT_WARNING, "F000", "%s: SDI %d out of range, low bits used", name,
                 static_cast<int>(sdi));
        // Keeps the value within two bits after the warning: 5 becomes 1 and -1 becomes 3.
        c.sdi = static_cast<uint16_t>(sdi & 3);
        return;
    }
}

// Both channels' transmitters; with neither open the instance stops.
void EfisOpen(G2Process& self)
{
    openChannel(0);
    openChannel(1);
    const EfisChannel* ch = efisState().channel;
    if (!isOpen(ch[0]) && !isOpen(ch[1])) {
        gamaefStopInstance();   // no display: nothing is ever sent
        // Returning here keeps the periodic timers from being armed on an instance that has just
        // been stopped.
        return;
    }
    // A delay of 0 makes each group run for the first time without waiting out its period;
    // runGroup then applies the real one.
    for (const Group& g : kGroups) g2pArmTimer(self, g.timer, 0);
}

// Works in a fixed order: re-arm or read, then send, then flip the blink phase. Sending comes
// after both re-arm points, so slow transmitters don't stretch the delay that is armed.
void runGroup(G2Process& self, int32_t timer)
{
    EfisInputs& in = inputs();
    const Group* group = nullptr;
    for (const Group& g : kGroups)
        if (g.timer == timer) group = &g;
    if (!group) return;
    // The fixed-rate groups keep their period whatever the work; the others re-arm after their input.
    const bool early = timer == TMR_GAMAEF_PUMP || timer == TMR_GAMAEF_GROUP1 || timer == TMR_GAMAEF_GROUP2 ||
                       timer == TMR_GAMAEF_GROUP6;
    if (early) g2pArmTimer(self, timer, group->periodMs);
    switch (timer) {
    case TMR_GAMAEF_PUMP:
        // The result is kept beside the data as a freshness flag for the code that builds the
        // words.
        in.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_GAMAEF);
        in.headingFresh = GetCommonData(CDTS_NAV_DATA, CDTS_DEST_GAMAEF);
        break;
    case TMR_GAMAEF_GROUP1: in.navInfoFresh = GetCommonData(CDTS_NAV_INFO, CDTS_DEST_GAMAEF); break;
    case TMR_GAMAEF_GROUP3: in.cdiFresh = GetCommonData(CDTS_CDI, CDTS_DEST_GAMAEF); break;
    case TMR_GAMAEF_GROUP4: in.altitudeFresh = GetCommonData(CDTS_ALTITUDE, CDTS_DEST_GAMAEF); break;
    case TMR_GAMAEF_GROUP5:
        // Uses the position from the latest 40 ms read, so the variation follows the GPS record
        // without a fetch of its own.
        in.magVarStatus = MagVarGet(in.gps.latitude, in.gps.longitude, nullptr, 1, in.magVar);
        break;
    case TMR_GAMAEF_GROUP6: EfisUpdateDrift(); break;
    // The 150 ms group has no input of its own and sends from what the other groups have read.
    default: break;
    }
    if (!early) g2pArmTimer(self, timer, group->periodMs);
    for (EfisChannel& c : efisState().channel) {
        if (!isOpen(c)) continue;
        switch (timer) {
        case TMR_GAMAEF_PUMP: EfisSend40ms(c.handle, c.sdi); break;
        case TMR_GAMAEF_GROUP1: EfisSend50ms(c.handle, c.sdi, c.kind); break;
        case TMR_GAMAEF_GROUP2:
            EfisSend150ms(c.handle, c.sdi, c.kind);
            // Plan waypoints go out one step per 150 ms tick, and only to the two GAMA kinds; each
            // channel keeps its own place in the pass.
            if (gama(c)) EfisSendPlanStep(c);
            break;
        case TMR_GAMAEF_GROUP3: EfisSend200ms(c.handle, c.sdi, c.kind); break;
        case TMR_GAMAEF_GROUP4: EfisSend350ms(c.handle, c.sdi, c.kind); break;
        case TMR_GAMAEF_GROUP5:
            // A channel of kind 1 sends nothing in this group.
            if (gama(c)) EfisSend500ms(c.handle, c.sdi);
            break;
        // Can only be the 1000 ms group, because unknown timers have already returned at the table
        // lookup.
        default: EfisSend1000ms(c.handle, c.sdi, c.kind); break;
        }
    }
    // Flipped after the channel loop so that both displays get the same phase; at 350 ms per flip
    // a full on and off cycle takes 700 ms.
    if (timer == TMR_GAMAEF_GROUP4) in.blink ^= 1;
}

void planChanged()
{
    EfisInputs& in = inputs();
    // The plan image is brought up to date before the passes restart, so the new header and
    // waypoints come from the same plan.
    in.planStatus = SyncNavPlanImage(&in.plan);
    // Each display starts its own pass again with the header.
    for (EfisChannel& c : efisState().channel) c.passFlag = 1;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    switch (self.state) {
    case GAMAEF_STARTING:
        if (signal != SIG_INIT) return G2_DISCARDED;
        start(self);
        return G2_CONSUMED;
    case GAMAEF_RUNNING: break;
    // After a stop the state is 0 and whatever still arrives is discarded.
    default: return G2_DISCARDED;
    }
    switch (signal) {
    // Must be matched ahead of the general timer test below: this timer is also in kGamaefTimers,
    // but runGroup has no group for it and the devices would never be opened.
    case TMR_GAMAEF_OPEN: EfisOpen(self); return G2_CONSUMED;
    case SIG_FLIGHT_PLAN_CHANGED: planChanged(); return G2_CONSUMED;
    case SIG_MSG_ANNUNCIATOR: inputs().annunciator = record[kSignalPayload]; return G2_CONSUMED;
    default:
        if (g2pIsTimerSignal(self, signal)) {
            runGroup(self, signal);
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    EfisState& s = efisState();
    std::memset(&s, 0, sizeof s);
    // Zero is a usable handle, since openChannel rejects only negative ones, so the cleared record
    // needs -1 here.
    for (EfisChannel& c : s.channel) c.handle = -1;
}

const G2ProcessDef kGamaefDef{TASK_GAMAEF, GAMAEF_STARTING, kGamaefTimers, std::size(kGamaefTimers), dispatch, reset};

}  // namespace

G2Process gamaefProc{&kGamaefDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(gamaef, gamaefProc)

int gamaefCleanup()
{
    // Read before the stop, which ends the instance and with it this flag.
    const bool active = gamaefProc.active != 0;
    g2pStop(gamaefProc, nullptr);
    return active ? 1 : 0;
}

// The cleanup runs in either case; the error is reported only when it found no active instance.
void gamaefStopInstance()
{
    if (!gamaefCleanup()) {
        g2ReportError(REPORT_SDL, makePid(TASK_GAMAEF, 0), kNoInstance, "(G2I_STOP) no instance ", 0, __FILE__,
                      __LINE__);
    }
}
