// The "Not Saved" pilot message of record files that cannot be written (see notsaved.h).
#include "notsaved.h"

#include <mutex>

#include "file.h"
#include "msg.h"

namespace {

// What each record file holds, as the pilot knows it, by FileId.
constexpr const char* kSavedDataNames[kRecordFileCount] = {
    "User Waypoints", "COM User List", "NAV User List",      "VOR Test Log",
    "Checklists",     "Library Flight Plan", "Active Flight Plan",
};
static_assert(FILE_ACTIVE + 1 == kRecordFileCount, "a name for every record file");

std::mutex g_decisions;

}  // namespace

void updateNotSavedMessage(int32_t fileId, int32_t number, int32_t failing)
{
    if (fileId < 0 || fileId >= kRecordFileCount) return;
    const std::lock_guard<std::mutex> lock(g_decisions);
    // A failure pops up only while that file still fails: a success of it since has made it stale.
    // A success told while the file fails again pops nothing up: the new failure's own call does.
    if (failing && FileRecordFileWriteFailing(fileId, number)) {
        postPilotMessage(MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
        postPilotMessage(MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_RAISE, kSavedDataNames[fileId]);
        return;
    }
    for (int32_t id = 0; id < kRecordFileCount; ++id) {
        if (!FileRecordWriteFailing(id)) continue;
        postPilotMessage(MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_RAISE, kSavedDataNames[id]);
        return;
    }
    postPilotMessage(MSG_NOT_SAVED, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
}
