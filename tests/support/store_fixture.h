// Powers the settings store on in a test: installs the backing and runs E2PromInit after the
// device manager that the store opens its device through (the firmware main initialisation
// starts that manager first).
#pragma once

#include "E2Prom.h"

#if __has_include("cio.h")
#include "cio.h"
#endif

inline void powerOnStore(E2PromBacking* backing)
{
#if __has_include("cio.h")
    cioInit();
#endif
    E2PromSetBacking(backing);
    E2PromInit();
}
