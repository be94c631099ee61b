// Start-up steps of the serial links (see seriallink.h). No state.
#include "seriallink.h"

#include "c_declar.h"
#include "cio.h"
#include "os.h"

int32_t linkCreateQueue(const char* name, int32_t index, const char* failText)
{
    const int32_t status = osQueueCreate(name, index, kLinkQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "%s", failText);
    return status;
}

int32_t linkOpenDevice(const char* device, void* receiveRoutine, const char* label)
{
    int32_t error = 0;
    const int32_t handle = cioOpen(device, receiveRoutine, &error);
    if (handle < 0) {
        G2_REPORT(REPORT_WARNING, "F000", "%s: open error %d handle:%08X", label, static_cast<int>(error),
                  static_cast<unsigned>(handle));
    }
    return handle;
}

void linkCreateTask(const char* name, TaskEntry entry, int32_t slot, const char* failText)
{
    int32_t status = 0;
    osTaskCreate(name, entry, slot, kLinkTaskPriority, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "%s", failText);
}
