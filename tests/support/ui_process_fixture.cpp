#include "ui_process_fixture.h"

#include "pathdef.h"

#include <cstring>

#include "cdts.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "os.h"
#include "sig_ids.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "ui.h"
#include "watchdog.h"

namespace {

// Payload bytes of the signals the user-interface processes send.
size_t payloadSize(int32_t signal)
{
    switch (signal) {
    case SIG_KEY: case SIG_SYSTEM_READY: case SIG_SELFTEST_FLAGS: case SIG_KEY_TO_STARTU_44: case SIG_RETURN_FOCUS:
    case SIG_REMOTE_NAV_INPUT: case SIG_REMOTE_COM_INPUT: case SIG_MAP_ASSIST_RANGE: case SIG_MSG_ANNUNCIATOR:
    case SIG_MSG_POPUP:
        return 1;
    case SIG_FUEL_ON_BOARD: case SIG_POSITION_SOURCE: case SIG_GPS_MODE: case SIG_QORCOM_BARO_ENABLE:
    case SIG_SET_BARO: case SIG_SUSPEND_REQUEST: case SIG_NAV_MODE: case SIG_SUSPEND_STATE: case SIG_NAV_INHIBIT:
    case SIG_INTEGRITY_ALERT: case SIG_TERMINAL_DESTINATION: case SIG_VTF_STATE: case SIG_MSG_TO_KEY_43:
    case SIG_MSG_TO_UIMAI_46: case SIG_LOCAL_ALTIMETER:
        return 4;
    case SIG_TONE_REQUEST: return 2;
    case SIG_CDI_SCALE: return 17;
    case SIG_DESTINATION_DATA: return 18;
    case SIG_ACTIVE_LEGS: return 2 * sizeof(NavLeg) + 2;
    case SIG_PAGE_CHANGED: return 5;
    case SIG_SELFTEST_VDI: case SIG_PAN_TRACK: case SIG_CREATE_USER_WAYPOINT: case SIG_MAP_DATA_FIELDS: return 8;
    case SIG_MAP_ASSIST_KEY: return 4;
    case SIG_MAP_ASSIST: return 27;
    case SIG_TUNE_FREQUENCY: return 46;
    case SIG_SELFTEST_CDI: return 9;
    case SIG_LEG_SEQUENCE: case SIG_FROM_TO: return 24;
    case SIG_SHOW_WAYPOINT: return 25;
    case SIG_SOFTKEY: return 45;
    case SIG_A429_SUBSCRIBE: return 42;
    case SIG_FROM_TO_NEXT: return 51;
    case SIG_CDI_SOURCE: return 1;
    case SIG_KEY_TO_STARTU_52: return 126;
    case SIG_POST_MESSAGE: return 129;
    case SIG_MSG_BANNER: return 46;
    default: return 0;
    }
}

}  // namespace

void UiProcessTest::SetUp()
{
    DisplayTest::SetUp();
    ASSERT_TRUE(createTimerQueue());
    for (int32_t t = kFirstTask; t <= kLastTask; ++t) ASSERT_TRUE(createTaskQueues({t}));
    ASSERT_EQ(InitCommonData(), 1);
    WdInit();
    powerOnStore(&backing);
}

void UiProcessTest::TearDown()
{
    for (G2Process* p : processes_) g2pDiscardSaveList(*p);
    E2PromSetBacking(nullptr);
    DisplayTest::TearDown();
}

void UiProcessTest::run(std::initializer_list<G2Process*> processes)
{
    for (G2Process* p : processes) {
        processes_.push_back(p);
        g2pInit(*p);
    }
    settle();
}

void UiProcessTest::settle()
{
    bool busy = true;
    while (busy) {
        busy = false;
        while (g2tTimerPass(false)) busy = true;
        for (G2Process* p : processes_) {
            while (g2pStep(*p, OS_NO_SUSPEND)) busy = true;
        }
    }
}

void UiProcessTest::advance(uint32_t ms)
{
    for (uint32_t t = 0; t < ms; t += 10) {
        clockAdvance(10);
        settle();
    }
}

std::vector<UiProcessTest::Sent> UiProcessTest::drain(int32_t task)
{
    std::vector<Sent> out;
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(task), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        auto* r = reinterpret_cast<uint8_t*>(word);
        Sent s{signalNumber(r), signalSender(r), {}};
        const size_t n = payloadSize(s.signal);
        s.payload.assign(r + kSignalPayload, r + kSignalPayload + n);
        out.push_back(std::move(s));
        g2s_free(r);
    }
    return out;
}

std::vector<int> UiProcessTest::keys(const std::vector<Sent>& sent)
{
    std::vector<int> out;
    for (const Sent& s : sent) {
        if (s.signal == SIG_KEY) out.push_back(s.payload[0]);
    }
    return out;
}

void UiProcessTest::drainAll()
{
    for (int32_t t = kFirstTask; t <= kLastTask; ++t) {
        bool ours = false;
        for (G2Process* p : processes_) ours = ours || p->def->task == t;
        if (!ours) drain(t);
    }
}

void UiProcessTest::send(int32_t task, int32_t signal, const std::vector<uint8_t>& payload, Pid sender)
{
    uint8_t* r = g2s_alloc(kSignalHeaderSize + payload.size());
    ASSERT_NE(r, nullptr);
    if (!payload.empty()) std::memcpy(r + kSignalPayload, payload.data(), payload.size());
    g2s_output(signal, sender, makePid(task, 0), r);
}

void UiProcessTest::pressKey(uint8_t code) { uiKeyCallback(&code, 1, nullptr); }

bool contextHasColour(const DisplayContext* dc, uint8_t colour, int32_t y0, int32_t y1)
{
    if (y1 < 0 || y1 >= dc->height) y1 = dc->height - 1;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = 0; x < dc->width; ++x)
            if (dc->show[y * dc->width + x] == colour) return true;
    return false;
}
