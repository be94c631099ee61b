// The record files as the fuzz target sees them: no drive, so the user-waypoint store finds no
// file, starts empty and saves nothing. Only the fuzz target links this instead of Common/cutl/file.
#include "file.h"

uint32_t FileRecordRead(int32_t, int32_t, void*) { return 1; }
int32_t FileRecordWrite(int32_t, int32_t, const void*) { return 1; }
