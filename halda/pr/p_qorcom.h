// The qorcom process (task 32). Its link logic is not built yet: when it starts it
// starts the companion-unit link (QorComInit); it discards everything else, so senders never
// fill its queue.
#pragma once

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(qorcom)

extern G2Process qorcomProc;
