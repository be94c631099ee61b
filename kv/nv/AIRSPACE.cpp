// The "AIRSPACE" service (see AIRSPACE.h). The list builds are not built yet (placeholder,
// ARCHITECTURE.md): a request is taken and dropped.
#include "AIRSPACE.h"

#include "c_declar.h"
#include "cdts.h"
#include "kernel.h"
#include "os.h"

namespace {

constexpr uint32_t kAirspaceQueueEntries = 10;
constexpr uint8_t kAirspaceTaskPriority = 245;
constexpr uint32_t kAirspaceStackBytes = 40000;

uint8_t g_list[kAirwayListSize];
uint8_t g_listShared[kAirwayListSize];

KernelTask g_task;

}  // namespace

void AirspaceInit()
{
    G2_CHECK(RegisterCommonData(CDTS_AIRWAY_LIST, g_list, g_listShared, kAirwayListSize, kAirwayListAgeLimitMs) == 0,
             REPORT_ERROR, "F000", "Unable to share AirwayList");
    const int32_t status = osQueueCreate("AIRSPACE", QUEUE_AIRSPACE, kAirspaceQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to create airspace queue %X",
             static_cast<unsigned>(status));
    kernelCreateTask(&g_task, "AIRSPACE", AirspaceTask, 0, nullptr, nullptr, kAirspaceStackBytes,
                     kAirspaceTaskPriority, 0, kPreemptOn, kStartAtOnce);
}

void AirspaceTask()
{
    QueueWord request = 0;
    osQueueReceive(QUEUE_AIRSPACE, 1, &request, OS_NO_SUSPEND);
}
