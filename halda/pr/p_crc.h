// The crc process (task 25, the least urgent): on its initialisation it announces itself to watchd
// and then loops for good, counting idle samples while watchd measures and running the board's
// background check during watchd's check phase. On the host crc has no thread.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_FUNCTIONS(crcInit, crcCreate, crcClaim, crcProcess)

extern G2Process crcProc;

// The loop count (read by watchd's thread without a lock). The argument is not used.
int32_t crcGetLoopCount(int32_t unused);
