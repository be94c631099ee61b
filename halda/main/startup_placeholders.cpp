// PLACEHOLDER bodies of start-up steps whose owners are not built yet (see startup_hooks.h).
#include "startup_hooks.h"

void gfxLoadHeadingIcons() {}

void gfxRegisterConsole() {}

void uiPanelCommand(uint8_t, int32_t, int32_t) {}
