// Task watchdogs of the processes (see task_watchdog.h). No state of its own.
#include "task_watchdog.h"

#include "sig_ids.h"
#include "watchdog.h"

void taskWatchdogStart(TaskWatchdog& wd)
{
    if (wd.index == 0) wd.index = WdCreate(wd.name, wd.periodMs, wd.limitMs);
    WdKick(wd.index);
}

void taskWatchdogKick(const TaskWatchdog& wd) { WdKick(wd.index); }

void taskWatchdogForget(TaskWatchdog& wd) { wd.index = 0; }

G2Outcome g2pWatchdogPlaceholderDispatch(TaskWatchdog& wd, G2Process& self, uint8_t* record, int32_t signal)
{
    if (signal == SIG_INIT) {
        taskWatchdogStart(wd);
    } else {
        taskWatchdogKick(wd);
    }
    return g2pPlaceholderDispatch(self, record, signal);
}
