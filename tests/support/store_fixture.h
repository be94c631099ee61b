// Powers the settings store on in a test: installs the backing and runs E2PromInit after the
// device manager that the store opens its device through (the firmware main initialisation
// starts that manager first).
#pragma once

#include "E2Prom.h"

#include "cio.h"

inline void powerOnStore(E2PromBacking* backing)
{
    cioInit();
    E2PromSetBacking(backing);
    E2PromInit();
}
