// The pilot message of record files that cannot be written (message 58, "Not Saved"): the record
// layer's write-state hook (FileRecordSetWriteStateHook, file.h), installed at power-on by
// mainSystemStart, so that a save the unit could not store is never taken for a stored one.
//
// Threads: any writer's thread (the pages' processes, the start-up sequencer, the power-off); the
// decision and its posts under a mutex of this module (a leaf: only the posts run inside it), so
// that the posts of two threads reach the message process in the order of their decisions.
#pragma once

#include <cstdint>

// When the writes of record file `fileId` (FileId, file.h) begin to fail (failing 1), message 58 is
// raised with the data's name ("User Waypoints", "Active Flight Plan", ...) as line a, as a pop-up
// (a tone and the annunciator while the GPS navigates, as for every pop-up message); it is cleared
// first, so that it pops up again when it was raised before. It stays in the message list while
// any record file's writes fail: when one succeeds again (failing 0) the message names a file still
// failing, silently (a raise of the active message), or is cleared when none is. An id outside
// the table posts nothing.
void updateNotSavedMessage(int32_t fileId, int32_t failing);
