// PLACEHOLDER until the start-up and power-off sequence is built: the entry points the host
// shell powers the unit on and off with, doing no more than tracing that they ran. The module
// that builds the real sequence replaces this file.
//
// Threads: the window thread (or the headless runner's main thread) only.
#include "halda.h"

#include "c_declar.h"

void mainSystemStart(void* memory)
{
    G2_REPORT(REPORT_TRACE, "F000", "placeholder system start (memory %p)", memory);
}

void mainInitTask() { G2_REPORT(REPORT_TRACE, "F000", "placeholder main initialisation"); }

void simPowerOffCleanup() { G2_REPORT(REPORT_TRACE, "F000", "placeholder power-off clean-up"); }
