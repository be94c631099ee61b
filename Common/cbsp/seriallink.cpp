// Start-up steps, receive loop and locked write of the serial links (see seriallink.h). State: the
// tests' task hook.
#include "seriallink.h"

#include "c_declar.h"
#include "cdts.h"
#include "hostwait.h"
#include "os.h"

int32_t linkCreateQueue(const char* name, int32_t index, const char* failText)
{
    const int32_t status = osQueueCreate(name, index, kLinkQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "%s", failText);
    return status;
}

int32_t linkOpenDevice(const char* device, LinkReceiveRoutine receive, const char* label)
{
    int32_t error = 0;
    const int32_t handle = cioOpen(device, reinterpret_cast<void*>(receive), &error);
    if (handle < 0) {
        G2_REPORT(REPORT_WARNING, "F000", "%s: open error %d handle:%08X", label, static_cast<int>(error),
                  static_cast<unsigned>(handle));
    }
    return handle;
}

namespace {
std::atomic<LinkTaskCreatedHook> g_taskCreated{nullptr};
}  // namespace

void linkSetTaskCreatedHook(LinkTaskCreatedHook hook) { g_taskCreated.store(hook); }

void linkCreateTask(const char* name, TaskEntry entry, int32_t slot, const char* failText)
{
    int32_t status = 0;
    osTaskCreate(name, entry, slot, kLinkTaskPriority, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "%s", failText);
    if (LinkTaskCreatedHook hook = g_taskCreated.load()) hook(name);
}

void linkReceiveLoop(int32_t queue, void (*step)(uint8_t byte), const char* label)
{
    while (!execStopRequested()) {
        QueueWord word = 0;
        const int32_t status = osQueueReceive(queue, 1, &word, OS_SUSPEND);
        if (execStopRequested()) return;
        if (status != OS_SUCCESS) {
            G2_CHECK(true, REPORT_WARNING, "F000", "%s queue receive error %X", label, static_cast<unsigned>(status));
            continue;
        }
        step(static_cast<uint8_t>(word));
    }
}

void linkWriteFrame(KernelSemaphore& lock, int32_t device, const uint8_t* bytes, int32_t count, const char* failFormat)
{
    if (kernelObtainSemaphore(&lock, OS_SUSPEND) != OS_SUCCESS) return;   // a stop ended the wait
    const int32_t status = cioWrite(device, bytes, count);
    kernelReleaseSemaphore(&lock);
    G2_CHECK(status != CIO_OK, REPORT_WARNING, "F000", failFormat, static_cast<int>(status));
}

int32_t linkStartRecordLink(const RecordLinkStart& link)
{
    linkCreateQueue(link.name, link.queue, link.queueFailText);
    RegisterCommonData(link.item, link.owner, link.shared, link.size, link.ageLimitMs);
    const int32_t handle = linkOpenDevice(link.name, link.receive, link.name);
    link.device->store(handle);
    if (handle < 0) return handle;
    // Published only for a device that opened: the record's age says that the peer is there.
    if (link.publishWhenOpen) UpdateCommonData(link.item);
    // A task of its own: where its name is also a process's, the host gives it a thread beside
    // the process's, never in place of it.
    linkCreateTask(link.taskName, link.task, link.taskSlot, link.taskFailText);
    return handle;
}
