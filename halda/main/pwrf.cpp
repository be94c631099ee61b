// Power-fail protection (see pwrf.h). State: the write lock and the event group (kernel records of
// this module), the initialised flag, the writer, the time of the last power failure and the
// task's copy of CDTS_IO. Which thread holds the write lock is kept per thread, so an unlock
// without the lock (a lock that a stop request cut short) releases nothing.
#include "pwrf.h"

#include <atomic>
#include <mutex>

#include "E2Prom.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "hostclock.h"
#include "hostwait.h"
#include "kernel.h"
#include "le_bytes.h"
#include "os.h"
#include "ui.h"

namespace {

constexpr uint8_t kPwrfPriority = 2;
constexpr uint32_t kPowerFailFlag = 1;
constexpr uint32_t kHoldOffMs = 5000;          // writes wait this long after a power failure
constexpr uint32_t kFailingWaitMs = 200;       // event wait while the power is in doubt
constexpr uint16_t kMinWriteSupplyMv = 9000;   // below this no record is written
constexpr uint16_t kSupplyBackMv = 10000;      // above this the power is back
constexpr uint16_t kMeasurePort = 900;
constexpr uint16_t kMeasureCommand = 10;
constexpr uint16_t kMillivoltsPerCount = 44;
constexpr uint32_t kSettleMs = 52;
constexpr uint32_t kConvertMs = 2;
constexpr uint32_t kIoSupplyOffset = 20;       // uint16 supply voltage in CDTS_IO, mV
constexpr uint32_t kIoRecordSize = 64;         // room for the part of CDTS_IO this module reads
constexpr int kPowerStateOk = 0;
constexpr int kPowerStateFailing = 2;

KernelSemaphore g_writeLock;
std::once_flag g_writeLockOnce;
KernelEventGroup g_events;
std::atomic<int32_t> g_initialised{0};
std::atomic<KernelTask*> g_writer{nullptr};
std::atomic<bool> g_writerRecorded{false};
std::atomic<uint32_t> g_lastFailure{0};
std::atomic<bool> g_failureSeen{false};
uint8_t g_ioCopy[kIoRecordSize];
thread_local bool t_holdsWriteLock = false;

bool withinHoldOff()
{
    return g_failureSeen.load() && clockTicks() - g_lastFailure.load() < kHoldOffMs;
}

bool obtainWriteLock()
{
    pwrfCreateWriteLock();
    const int32_t status = kernelObtainSemaphore(&g_writeLock, OS_SUSPEND);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Obtain semaphore error:  %X", static_cast<unsigned>(status));
    return status == OS_SUCCESS;
}

// DISCRETE commands of a shutdown: (20, 0) and (19, 1).
void stopDiscreteOutputs()
{
    constexpr DiscreteCommand kStop[] = {{20, 0}, {19, 1}};
    cioWriteDiscrete(kStop, 2);
}

}  // namespace

void pwrfCreateWriteLock()
{
    std::call_once(g_writeLockOnce, [] {
        const int32_t status = kernelCreateSemaphore(&g_writeLock, "WRLOCK", 1, OS_PRIORITY);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Cannot create WriteLock semaphore:  %X",
                 static_cast<unsigned>(status));
    });
}

void pwrfInit()
{
    pwrfCreateWriteLock();
    int32_t status = kernelCreateEventGroup(&g_events, "PWRF");
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Cannot create pwrf Event Group:  %X",
             static_cast<unsigned>(status));
    osTaskCreate("PWRF", pwrfTask, SLOT_PWRF, kPwrfPriority, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Cannot create power-fail task:  %X",
             static_cast<unsigned>(status));
    G2_CHECK(SubscribeCommonData(CDTS_IO, CDTS_DEST_PWRF, g_ioCopy) == 0, REPORT_WARNING, "F000",
             "Unable to access shared IO data.");
    g_initialised.store(1);
}

void pwrfSignal() { kernelSetEvents(&g_events, kPowerFailFlag, kEventOr); }

int32_t pwrfWriteAllowed()
{
    if (!g_initialised.load()) return 1;
    if (GetCommonData(CDTS_IO, CDTS_DEST_PWRF) == 0) return 0;
    return readLe16(g_ioCopy + kIoSupplyOffset) < kMinWriteSupplyMv ? 0 : 1;
}

void pwrfLockWrites()
{
    if (!obtainWriteLock()) return;
    t_holdsWriteLock = true;
    kernelSetPreemption(0);
    KernelTask* writer = kernelCurrentTask();
    g_writer.store(writer);
    g_writerRecorded.store(true);
    // Only after a recorded power failure: the task resumes the writer once the supply has been
    // good for the hold-off time.
    if (g_initialised.load() && withinHoldOff()) kernelSuspendTask(writer);
    kernelSetPreemption(1);
}

void pwrfUnlockWrites()
{
    if (!t_holdsWriteLock) return;
    t_holdsWriteLock = false;
    g_writerRecorded.store(false);
    g_writer.store(nullptr);
    const int32_t status = kernelReleaseSemaphore(&g_writeLock);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Release semaphore error:  %X", static_cast<unsigned>(status));
}

void pwrfShutdown()
{
    E2PromStore();
    bool writerSuspended = false;
    if (g_writerRecorded.load()) {
        uint8_t state = kTaskReady;
        writerSuspended = kernelTaskInformation(g_writer.load(), nullptr, &state) == OS_SUCCESS && state == kTaskSuspended;
    }
    if (!writerSuspended && obtainWriteLock()) t_holdsWriteLock = true;
}

void pwrfTask()
{
    uint32_t timeout = kFailingWaitMs;
    while (!execStopRequested()) {
        uint32_t flags = 0;
        const int32_t status = kernelRetrieveEvents(&g_events, kPowerFailFlag, kEventOrConsume, &flags, timeout);
        if (status == OS_TIMEOUT) {
            if (clockTicks() - g_lastFailure.load() > kHoldOffMs) {
                if (g_writerRecorded.load()) kernelResumeTask(g_writer.load());
                timeout = OS_SUSPEND;
            }
            continue;
        }
        if (status != OS_SUCCESS) {
            // Without its event group the task has nothing to wait for: it ends rather than spin.
            G2_CHECK(true, REPORT_ERROR, "F000", "Power-fail event wait error:  %X", static_cast<unsigned>(status));
            return;
        }
        if (!(flags & kPowerFailFlag)) continue;
        bspSetPowerState(kPowerStateFailing);
        osSleep(kSettleMs);
        g_lastFailure.store(clockTicks());
        g_failureSeen.store(true);
        bspOutWord(kMeasurePort, kMeasureCommand);
        osSleep(kConvertMs);
        const uint16_t supplyMv = static_cast<uint16_t>(bspInWord(kMeasurePort) * kMillivoltsPerCount);
        if (supplyMv > kSupplyBackMv) {
            timeout = kFailingWaitMs;
            bspSetPowerState(kPowerStateOk);
            continue;
        }
        stopDiscreteOutputs();
        pwrfShutdown();
        uiPowerOff();
    }
}
