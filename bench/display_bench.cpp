// Display benchmarks: one refresh cycle composing the visible contexts into the frame buffer
// (the budget is 0.1 ms per refresh for the map page), and the worst case with every context
// shown. Each context holds a drawn page: opaque backgrounds with text and transparent holes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "display.h"
#include "exec_reset.h"
#include "gfx.h"
#include "simvideo.h"

namespace {

void startDisplay()
{
    resetExecutive();
    displayCreateSemaphores();
    displayInit();
    displayClear();
    for (int32_t n = 0; n < kContextCount; ++n) gfxHideContext(gfxGetContext(n));
}

void drawPage(int32_t ctx)
{
    DisplayContext* dc = gfxGetContext(ctx);
    if (!dc->draw || dc->width == 0) return;
    gfxClearContext(dc, ctx == CTX_MAP ? 3 : 0);   // the map opaque, the overlays mostly transparent
    const PenStyle box{kPenFilled, 0, 3, 0};
    gfxDrawRect(dc, 0, 0, dc->width, dc->height / 2, box);
    TextStyle s{2, 7, 0, 0, 0};
    gfxDrawText(dc, 2, 2, "118.30 KDEN 270@", s);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

// The map page: the map with its corners, the from/to/next strip, the left column boxes, the
// function bar, the annunciators and the page name.
constexpr int32_t kMapPage[] = {CTX_MAP,     CTX_NWCORNER,  CTX_NECORNER, CTX_SWCORNER, CTX_SECORNER,
                                CTX_FROMTONEXT, CTX_COM,    CTX_VOR,      CTX_XPDR,     CTX_CDI,
                                CTX_FUNC,    CTX_SUSPANNUNC, CTX_VTFANNUNC, CTX_MSGANNUNC, CTX_PAGENAME};

void BM_RefreshMapPage(benchmark::State& state)
{
    startDisplay();
    for (int32_t ctx : kMapPage) drawPage(ctx);
    for (auto _ : state) displayRefresh();
    state.SetItemsProcessed(state.iterations());
    simFreeVideoMemory();
}
BENCHMARK(BM_RefreshMapPage)->Unit(benchmark::kMicrosecond);

void BM_RefreshEveryContext(benchmark::State& state)
{
    startDisplay();
    for (int32_t n = 0; n < kContextCount; ++n)
        if (n != CTX_DEBUG && n != CTX_SLOT29 && n != CTX_SHARED) drawPage(n);
    for (auto _ : state) displayRefresh();
    simFreeVideoMemory();
}
BENCHMARK(BM_RefreshEveryContext)->Unit(benchmark::kMicrosecond);

}  // namespace
