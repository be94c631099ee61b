// The ARINC 429 receive dispatcher on the process-loop template (see p_arinc.h). State: the
// instance record, its two timer handles and the variables below, touched by its own loop only
// (and by its create before the loop runs).
#include "p_arinc.h"

#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "bsp.h"
#include "c_declar.h"
#include "cio.h"
#include "g2_chstr.h"
#include "halda.h"
#include "le_bytes.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

enum ArincState : int32_t { ARINC_RUNNING = 1, ARINC_STARTING = 2 };

constexpr uint32_t kOpenDelayMs = 1000;
constexpr uint32_t kPollMs = 10;
constexpr int32_t kNoChannel = -1;

const int32_t kArincTimers[] = {TMR_ARINC_POLL, TMR_ARINC_OPEN};
TimerHandle g_timers[std::size(kArincTimers)];

struct ArincSubscriber {
    Pid pid;
    int32_t subscribed;
};

struct ArincVariables {
    ArincSubscriber subscriber[kArincChannels];
    char port[kCharstringSize];
    int32_t handle;
    int32_t status;
    ArincRxRecord record;
    uint32_t count;
};
ArincVariables g_vars;

void clearSubscriptions()
{
    for (ArincSubscriber& s : g_vars.subscriber) s = ArincSubscriber{0, 0};
}

void subscribe(const uint8_t* record)
{
    copyBoundedText(g_vars.port, sizeof g_vars.port, reinterpret_cast<const char*>(record + kSignalPayload),
                    kCharstringSize - 1);
    // A port the configuration gives no channel keeps this value, which no channel has.
    int32_t channel = kNoChannel;
    devConfigGetValue(g_vars.port, "Port", &channel);
    if (channel < 0 || channel >= kArincChannels) {
        G2_REPORT(REPORT_WARNING, "F000", "ARINC port %s: channel %d out of range", g_vars.port,
                  static_cast<int>(channel));
        return;
    }
    g_vars.subscriber[channel] = ArincSubscriber{signalSender(record), 1};
}

void openReceiver(G2Process& self)
{
    g2pArmTimer(self, TMR_ARINC_POLL, kPollMs);
    char name[kCharstringSize] = {};
    mainGetArincRxPortName(name);
    copyBoundedText(g_vars.port, sizeof g_vars.port, name);
    // No report: a unit without an ARINC 429 receiver polls a closed handle, which only fails.
    g_vars.handle = cioOpen(g_vars.port, nullptr, &g_vars.status);
}

void poll(G2Process& self)
{
    g_vars.count = 0;
    g_vars.status = cioIoctl(g_vars.handle, kArincReadWord, &g_vars.record, &g_vars.count);
    if (g_vars.status != CIO_OK || g_vars.count == 0) {
        g2pArmTimer(self, TMR_ARINC_POLL, kPollMs);
        return;
    }
    // While words are waiting, the next one is read on the next timer pass.
    g2pArmTimer(self, TMR_ARINC_POLL, 0);
    const uint8_t channel = g_vars.record.channel;
    if (channel >= kArincChannels) {
        G2_REPORT(REPORT_WARNING, "F000", "ARINC receive channel %u out of range", static_cast<unsigned>(channel));
        return;
    }
    const ArincSubscriber& s = g_vars.subscriber[channel];
    if (!s.subscribed) return;
    g2sOutputWord(SIG_A429_WORD, self.pid, s.pid, readLeS32(g_vars.record.word));
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == ARINC_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        clearSubscriptions();
        g2pArmTimer(self, TMR_ARINC_OPEN, kOpenDelayMs);
        self.state = ARINC_RUNNING;
        return G2_CONSUMED;
    }
    switch (signal) {
    case SIG_A429_SUBSCRIBE: subscribe(record); return G2_CONSUMED;
    case TMR_ARINC_OPEN: openReceiver(self); return G2_CONSUMED;
    case TMR_ARINC_POLL: poll(self); return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    g_vars = ArincVariables{};
    g_vars.handle = -1;
}

const G2ProcessDef kArincDef{TASK_ARINC, ARINC_STARTING, kArincTimers, std::size(kArincTimers), dispatch, reset};

}  // namespace

G2Process arincProc{&kArincDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(arinc, arincProc)
