// The pilot message of record files that cannot be written (message 58, "Not Saved"): the record
// layer's write-state hook (FileRecordSetWriteStateHook, file.h), installed at power-on by
// mainSystemStart, so that a save the unit could not store is never taken for a stored one.
//
// Threads: any writer's thread (the pages' processes, the start-up sequencer, the power-off); the
// decision and its posts under a mutex of this module (a leaf: only the state reads and the posts
// run inside it). Each decision is taken from the record files' states as they are when it is
// posted, not from the change that called it, so that the calls of two writers arriving in
// either order leave the message as the files stand, and their posts reach the message process in
// the order of the decisions.
#pragma once

#include <cstdint>

// Called when the state of record file (`fileId` (FileId, file.h), `number`) changes to `failing`.
// A failure (failing 1) of a file that still fails when it is posted raises message 58 with the
// data's name ("User Waypoints", "Library Flight Plan", ...) as line a, as a pop-up (a tone and the
// annunciator while the GPS navigates, as for every pop-up message); it is cleared first, so that
// it pops up again when it was raised before. Any other call keeps the message in the message list
// while any record file's last write failed, naming the first kind still failing, silently (a
// raise of the active message), and clears it when none is: only the success of each failing file
// itself clears it. An id outside the table posts nothing.
void updateNotSavedMessage(int32_t fileId, int32_t number, int32_t failing);
