// PLACEHOLDER bodies of start-up steps whose owners are not built yet (see startup_hooks.h).
#include "c_declar.h"
#include "startup_hooks.h"

void DbOpen() { G2_REPORT(REPORT_WARNING, "F000", "no database"); }
