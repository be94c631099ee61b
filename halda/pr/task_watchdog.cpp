// Task watchdogs of the processes (see task_watchdog.h). No state of its own.
#include "task_watchdog.h"

#include "watchdog.h"

void taskWatchdogStart(TaskWatchdog& wd)
{
    if (wd.index == 0) wd.index = WdCreate(wd.name, wd.periodMs, wd.limitMs);
    WdKick(wd.index);
}

void taskWatchdogKick(const TaskWatchdog& wd) { WdKick(wd.index); }

void taskWatchdogForget(TaskWatchdog& wd) { wd.index = 0; }
