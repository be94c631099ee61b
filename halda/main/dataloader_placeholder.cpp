// PLACEHOLDER until the start-up and power-off sequence defines the data-loader screen: weak
// bodies of mainShowDataLoader and mainClearScreen (halda.h) that give way to the sequence's own
// definitions as soon as those are linked in. They do what the sequence's versions do.
//
// Threads: the key process's thread.
#include "gfx.h"
#include "halda.h"
#include "ui.h"

__attribute__((weak)) void mainShowDataLoader()
{
    DisplayContext* dc = gfxGetScreenContext();
    if (dc->draw) {
        gfxClearContext(dc, 3);
        TextStyle style{8, 31, kTextCentreOnX, 0, 0};
        gfxDrawText(dc, 160, 80, "Entering Data Loader Mode.", style);
        gfxSwapBuffers(dc);
        gfxShowContext(dc);
    }
    uiPanelCommand(PANEL_DATA_LOADER, 0, 0);
}

__attribute__((weak)) void mainClearScreen() { gfxHideContext(gfxGetScreenContext()); }
