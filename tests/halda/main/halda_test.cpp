#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AIRSPACE.h"
#include "E2Prom.h"
#include "cdts.h"
#include "dbmap.h"
#include "g2_save.h"
#include "g2_timer.h"
#include "gfx.h"
#include "exec_fixture.h"
#include "fsshim.h"
#include "halda.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "n_halda.h"
#include "os.h"
#include "p_key.h"
#include "power_fixture.h"
#include "sig_ids.h"
#include "simvideo.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "ui.h"
#include "unitpower.h"
#include "watchdog.h"

namespace {

std::string recordAt(const std::string& text, const std::string& head)
{
    size_t at = text.find(head);
    if (at == std::string::npos) return {};
    size_t next = text.find('[', at + 1);
    return text.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

struct Assigned {
    std::string text;
    std::string arincName;
};

Assigned assign(const uint8_t* serial, const uint8_t* arinc, char vokt = 0, bool taws = false)
{
    std::string text = kDeviceConfigPortsTemplate;
    char name[kArincRxNameSize] = {};
    PortAssignment in{serial, serial != nullptr, arinc, arinc != nullptr, vokt, taws};
    assignPortsInText(text.data(), in, name);
    EXPECT_EQ(text.size(), kDeviceConfigPortsLength) << "the assignment never changes the length";
    return {text, name};
}

TEST(HaldaPorts, ConfigurationTextsHaveTheirFixedLengths)
{
    EXPECT_EQ(std::strlen(kDeviceConfigStorage), kDeviceConfigStorageLength);
    EXPECT_EQ(std::strlen(kDeviceConfigPortsTemplate), kDeviceConfigPortsLength);
    EXPECT_EQ(recordAt(kDeviceConfigPortsTemplate, "[COM1RX]"), "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4");
}

TEST(HaldaPorts, SerialFunctionsAndBaudCodes)
{
    struct Case {
        const char* name;
        uint8_t function, baud;
        const char* record;
    } cases[] = {
        {"VN47 at 38400", 1, 7, "[VN47]:SER           Port=1,  Baud=38400,  IOAddr=0x3f8, IRQ=4"},
        {"beyond the table changes nothing", 4, 7, "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"},
        {"function 0 changes nothing", 0, 9, "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"},
        {"unknown baud code keeps the baud", 3, 12, "[MAPZDR1]:SER        Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"},
    };
    for (const Case& c : cases) {
        uint8_t serial[32] = {};
        serial[0] = c.function;
        serial[1] = c.baud;
        Assigned a = assign(serial, nullptr);
        std::string head = c.function >= 1 && c.function <= 3 ? std::string(c.record).substr(0, std::string(c.record).find(']') + 1)
                                                             : "[COM1RX]";
        EXPECT_EQ(recordAt(a.text, head), c.record) << c.name;
    }
}

TEST(HaldaPorts, ArincReceiveNameAndCommandInterfaceAndTaws)
{
    uint8_t arinc[20] = {};
    EXPECT_EQ(assign(nullptr, arinc).arincName, "NotUsed");
    arinc[0] = 1;
    arinc[1] = 2;
    arinc[7] = 1;
    arinc[8] = 2;
    arinc[9] = 3;
    Assigned a = assign(nullptr, arinc);
    EXPECT_EQ(a.arincName, "ADC");
    EXPECT_EQ(recordAt(a.text, "[ADC]"), "[ADC]:A429_RX0           Port=0, Speed=Hi");
    EXPECT_EQ(recordAt(a.text, "[EFIS429_TX2]"), "[EFIS429_TX2]:A429_TX1   Port=1, Speed=Hi, SDI=3");

    Assigned v = assign(nullptr, nullptr, '2', true);
    EXPECT_EQ(recordAt(v.text, "[VOKTInterface]"), "[VOKTInterface]:SER  Port=2,  Baud=38400,  IOAddr=0x2f8, IRQ=3");
    EXPECT_EQ(recordAt(v.text, "[NotUsed]"), "[NotUsed]:SER        Port=2,  Baud=38400,  IOAddr=0x2f8, IRQ=3");
    EXPECT_EQ(recordAt(v.text, "[TAWS_TX]"), "[TAWS_TX]:A429_TX1       Port=1, Speed=Lo, SDI=0");
}

TEST(Halda, DegToRadUsesTheUnitsRoundedFactor)
{
    EXPECT_EQ(static_cast<float>(DegToRad(180.0)), 3.14159274f);
    EXPECT_NE(DegToRad(180.0), 3.141592653589793);
}

}  // namespace

// ---- power-on and power-off --------------------------------------------------------------------
namespace {

std::mutex g_keyMutex;
std::vector<int32_t> g_keySignals;

void recordKeySignal(int32_t signal)
{
    std::lock_guard<std::mutex> lk(g_keyMutex);
    g_keySignals.push_back(signal);
}

std::vector<int32_t> keySignals()
{
    std::lock_guard<std::mutex> lk(g_keyMutex);
    return g_keySignals;
}

// The values the display initialisation hook was called with.
std::mutex g_hookMutex;
std::vector<int32_t> g_displayInitHookValues;

void recordDisplayInitHook(int32_t value)
{
    std::lock_guard<std::mutex> lk(g_hookMutex);
    g_displayInitHookValues.push_back(value);
}

// The sequencer's traced steps, in order: "resume <task>" and "database start-up".
std::vector<std::string> startupSteps(const ReportRecorder& reports)
{
    std::vector<std::string> steps;
    for (const RecordedReport& r : reports.all()) {
        if (r.text.rfind("resume ", 0) == 0) steps.push_back(r.text.substr(7));
        if (r.text == "database start-up") steps.push_back("DbOpen");
    }
    return steps;
}

uint32_t queued(int32_t index)
{
    char name[8];
    uint32_t count = 0;
    return osQueueInfo(name, index, &count) == OS_SUCCESS ? count : UINT32_MAX;
}

TEST(HaldaPowerOn, EveryProcessStartsInOrderAndPowerOffEndsEveryThread)
{
    const std::vector<std::string> kOrder = {
        "key",    "startu", "ui_mai", "sys",    "navmap", "pan",    "partrk", "sua",    "cdi",   "DbOpen", "vor",
        "xpdr",   "com",    "nrst",   "proc",   "plan",   "userwp", "info",   "direct", "msg",   "timers", "chklst",
        "navexe", "navgui", "gamaef", "positi", "altitu", "qorcom", "mapcom", "navzd",
    };
    keySetObserver(recordKeySignal);
    uiSetDisplayInitHookObserver(recordDisplayInitHook);
    PoweredUnit unit;
    uint32_t firstPowerOnMs = 0;
    // Twice in one program: the second power-on must find everything as the first did.
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("power cycle " + std::to_string(cycle));
        ReportRecorder reports;
        {
            std::lock_guard<std::mutex> lk(g_keyMutex);
            g_keySignals.clear();
        }
        {
            std::lock_guard<std::mutex> lk(g_hookMutex);
            g_displayInitHookValues.clear();
        }
        const uint32_t before = clockTicks();
        unit.powerOn();
        // The virtual clock steps through the power-on only while the unit waits, in both cycles
        // (a sequence still marked done from the last cycle let it run on through the start).
        const uint32_t powerOnMs = clockTicks() - before;
        if (cycle == 1) firstPowerOnMs = powerOnMs;
        EXPECT_LE(powerOnMs, firstPowerOnMs + 100) << "the power-on took " << powerOnMs << " ms of unit time";
        unit.waitUntilProcessesIdle();

        for (int32_t task = kFirstTask; task <= kLastTask; ++task) {
            const TaskInfo& t = kTaskTable[task];
            const int32_t index = taskQueueIndex(task);
            ASSERT_TRUE(osQueueExists(index)) << t.name;
            EXPECT_GE(osQueueStats(index).sendCount, 1u) << t.name << ": its SIG_INIT was queued";
            // A process with a host thread has taken its SIG_INIT; one without keeps it queued.
            EXPECT_EQ(queued(index), t.hostThread ? 0u : 1u) << t.name;
            // qorcom stops its instance at its start (the companion device never opens here), the
            // EFIS output 500 ms after its start (no transmitter opens).
            if (task != TASK_GAMAEF) {
                EXPECT_EQ(kProcessTable[task - 1].process->active, task == TASK_QORCOM ? 0 : 1) << t.name;
            }
        }
        // navexe's start starts the GPS engine driver, which makes its queue. Every link makes its
        // queue before its device opens, so the queues exist though no device opens here.
        for (int32_t index : {QUEUE_NAVCOMM_RX, QUEUE_XPDR, QUEUE_QORCOM, QUEUE_ALTENC, QUEUE_NAVZD_RX, QUEUE_AIRSPACE,
                              QUEUE_GPS_RX, QUEUE_VN47})
            EXPECT_TRUE(osQueueExists(index)) << "link queue " << index;
        // The links, the airspace task and the map page registered their records: a second
        // registration is refused.
        static uint8_t owner[1], shared[1];
        for (int32_t item :
             {CDTS_COM_RADIO, CDTS_NAV_RADIO, CDTS_XPDR, CDTS_QOR_LINK, CDTS_ALTENC, CDTS_AIRWAY_LIST, CDTS_SIM})
            EXPECT_EQ(RegisterCommonData(item, owner, shared, 1, 0), 0) << "item " << item;
        EXPECT_GE(WdCount(), 6) << "Navmap, Vor, Transponder, Com, Proc and Flight Plan";
        EXPECT_TRUE(mainStartupFlags().simulator);
        EXPECT_FALSE(mainStartupFlags().demo);
        EXPECT_EQ(startupSteps(reports), kOrder);
        {
            std::lock_guard<std::mutex> lk(g_hookMutex);
            EXPECT_EQ(g_displayInitHookValues, std::vector<int32_t>{0}) << "the display start-up calls its hook once, with 0";
        }

        unit.powerOff();
        EXPECT_EQ(hostThreadCount(), 0);
        EXPECT_EQ(kernelQueueCount(), 0u) << "power-off removes every queue";
        EXPECT_FALSE(ogMainSequenceDone()) << "the next power-on runs the sequence again";
        // Every thread has ended, so the key process has taken all it will ever take.
        const std::vector<int32_t> key = keySignals();
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(key.front(), SIG_INIT);
        EXPECT_EQ(std::count(key.begin(), key.end(), SIG_SIMULATOR_MODE), 1);
        EXPECT_EQ(std::count(key.begin(), key.end(), SIG_DEMO_MODE), 0);
    }
    keySetObserver(nullptr);
    uiSetDisplayInitHookObserver(nullptr);
}

TEST(HaldaPowerOn, PowerOffDuringTheStartUpEndsEveryThread)
{
    PoweredUnit unit;
    unit.powerOnWithoutWaiting();
    unit.powerOff();
    EXPECT_EQ(hostThreadCount(), 0);
    EXPECT_EQ(kernelQueueCount(), 0u);
}

// The power-on waits for the drive while another session holds it, and the power-off's stop ends
// the wait: the start-up gives up there, so the drive is not set up without its lock and nothing
// after it starts; the power-off then ends what the system start had started, and the drive stays
// with the session that holds it.
TEST(HaldaPowerOn, AStopEndingTheWaitForTheDriveStartsNothingMore)
{
    PoweredUnit unit;
    ASSERT_EQ(fsLock(1), 1);   // the other session
    std::thread powering([] { powerUnitOn(); });
    // Every unit thread and the powering thread waiting: the power-on's first wait is the drive's.
    for (;;) {
        const ExecChangeMark mark = execChangeMark();
        const int32_t waiting = hostLiveThreadCount() + 1;
        if (execBlockedWaits() >= waiting) break;
        execAwaitChange(mark, waiting);
    }
    const int32_t started = hostThreadCount();
    execRequestStop();
    powering.join();
    EXPECT_EQ(hostThreadCount(), started) << "threads started after the wait";
    EXPECT_EQ(kernelQueueCount(), 0u) << "queues made after the wait";
    unit.powerOff();
    EXPECT_EQ(hostThreadCount(), 0);
    EXPECT_EQ(fsLock(0), 0) << "the other session lost the drive";
    fsUnlock();
    EXPECT_EQ(fsLock(0), 1) << "the drive is free once that session ends";
    fsUnlock();
}

using HaldaPowerOff = ExecTest;

TEST_F(HaldaPowerOff, CleanUpFreesWhatIsLeftAndStartsTheTablesAfresh)
{
    ASSERT_TRUE(createTaskQueues({TASK_KEY, TASK_WATCHD}));
    ASSERT_TRUE(createTimerQueue());
    ASSERT_EQ(osQueueCreate("AIRSPACE", QUEUE_AIRSPACE, 10, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    g2s_create_output(SIG_INIT, 0, makePid(TASK_WATCHD, 0));   // a record nobody takes
    const QueueWord request = kAirspaceBuildRequest;            // a plain value, not a record
    osQueueSend(QUEUE_AIRSPACE, &request, 1, OS_NO_SUSPEND);
    TimerHandle handle{};
    g2t_create_setdate(TMR_NAVZD_CYCLE, 600000, makePid(TASK_NAVZD, 1), &handle);
    g2tTimerPass(false);
    ASSERT_EQ(g2tPendingCount(), 1u);
    g2v_save(g2s_alloc(kSignalHeaderSize), &keyProc.saveCursor, &keyProc.saveHead);
    osSemaphoreCreate("OG_PR", 1, OS_PRIORITY, nullptr);

    simPowerOffCleanup();
    EXPECT_EQ(kernelQueueCount(), 0u);
    EXPECT_EQ(g2tPendingCount(), 0u);
    EXPECT_EQ(keyProc.saveHead, nullptr);
    EXPECT_EQ(keyProc.saveCursor, nullptr);
    EXPECT_EQ(DbUserArea(), nullptr);
    EXPECT_EQ(simVideoMemory(), nullptr);
    EXPECT_EQ(osSemaphoreCreate("OG_PR", 1, OS_PRIORITY, nullptr), 0) << "slots are handed out from 0 again";
}

using HaldaPortSettings = ExecTest;

TEST_F(HaldaPortSettings, AssignmentReadsTheSettingsItems)
{
    E2PromMemoryBacking backing;
    std::vector<uint8_t> serial(32, 0);
    serial[0] = 1;   // COM1RX: VN47
    serial[1] = 7;   // at 38400 baud
    std::vector<uint8_t> arinc(20, 0);
    arinc[0] = 1;    // A429_RX0: ADC
    backing.setItem(E2_SERIAL_PORT_CONFIG, serial);
    backing.setItem(E2_ARINC_PORT_CONFIG, arinc);
    powerOnStore(&backing);
    mainAssignPorts();
    const std::string text = mainDeviceConfigPorts();
    EXPECT_EQ(recordAt(text, "[VN47]"), "[VN47]:SER           Port=1,  Baud=38400,  IOAddr=0x3f8, IRQ=4");
    char name[kArincRxNameSize] = {};
    mainGetArincRxPortName(name);
    EXPECT_STREQ(name, "ADC");
    E2PromSetBacking(nullptr);
}

}  // namespace
