// Display contexts, video memory and the refresh cycle: the context table and buffer layout,
// swapping, the shared context, bitmaps and block copies, compositing order and transparency,
// the refresh thread, the palette sets and the capture hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "display.h"
#include "display_fixture.h"
#include "hostclock.h"
#include "hosttask.h"
#include "hostwait.h"
#include "simframe.h"
#include "simvideo.h"
#include "task_ids.h"

namespace {

class Contexts : public DisplayTest {};

TEST_F(Contexts, TableGeometryAndBufferLayout)
{
    const struct {
        int32_t ctx, x, y, w, h, flags, offset;
    } cases[] = {
        {CTX_CDI, 0, 161, 100, 58, 2, 164568},               // first in video memory
        {CTX_RMENU, 209, 0, 110, 200, 2, 164568 + 11600},
        {CTX_MAP, 100, 0, 220, 196, 3, 164568 + 11600 + 44000},
        {CTX_DEBUG, 0, 0, 320, 240, 2, -2},
        {CTX_PAGENAME, 260, 197, 60, 19, 2, -2},
        {CTX_SHARED, 0, 0, 0, 0, 3, 1914686 - 2 * 76800},   // last, two full screens
        {CTX_SLOT29, 0, 0, 0, 0, 0, -1},
        {CTX_MSGANNUNC, 84, 220, 16, 19, 3, -2},
    };
    for (const auto& k : cases) {
        const DisplayContext* dc = gfxGetContext(k.ctx);
        EXPECT_EQ(dc->x, k.x) << k.ctx;
        EXPECT_EQ(dc->y, k.y) << k.ctx;
        EXPECT_EQ(dc->width, k.w) << k.ctx;
        EXPECT_EQ(dc->height, k.h) << k.ctx;
        EXPECT_EQ(dc->flags, k.flags) << k.ctx;
        EXPECT_EQ(gfxContextVisible(dc), 0) << k.ctx;
        if (k.offset != -2) { EXPECT_EQ(gfxContextBufferOffset(k.ctx), k.offset) << k.ctx; }
        if (k.offset >= 0) { EXPECT_EQ(dc->show, simVideoMemory() + k.offset) << k.ctx; }
    }
    EXPECT_EQ(gfxGetContext(CTX_SLOT29)->show, nullptr);
    EXPECT_EQ(gfxGetScreenContext(), gfxGetContext(CTX_DEBUG));
    // Every buffer lies inside the context region and no two overlap.
    std::vector<std::pair<const uint8_t*, const uint8_t*>> spans;
    for (int32_t n = 0; n < kContextCount; ++n) {
        const DisplayContext* dc = gfxGetContext(n);
        if (!dc->show) continue;
        const size_t size = n == CTX_SHARED ? 76800 : static_cast<size_t>(dc->width) * dc->height;
        spans.push_back({dc->show, dc->show + size});
        if (dc->draw != dc->show) spans.push_back({dc->draw, dc->draw + size});
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_GE(spans[i].first, simVideoMemory() + kVideoContextBuffers);
        EXPECT_LE(spans[i].second, simVideoMemory() + kVideoArcBitmap);
        if (i) { EXPECT_LE(spans[i - 1].second, spans[i].first); }
    }
    EXPECT_EQ(std::memcmp(simVideoMemory() + kVideoArcBitmap, gfxArcBitmap(), kArcBitmapWidth * kArcBitmapHeight), 0);
}

// The display's start allocates the host layer's video memory block, the one power-off frees; a
// second start keeps the block it has.
TEST_F(Contexts, InitAllocatesTheHostVideoMemoryOnce)
{
    uint8_t* video = simVideoMemory();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(simVideoMemorySize(), kVideoMemoryBytes);
    EXPECT_EQ(gfxGetContext(CTX_CDI)->show, video + kVideoContextBuffers);
    displayInit();
    EXPECT_EQ(simVideoMemory(), video);
    simFreeVideoMemory();
    EXPECT_EQ(simVideoMemory(), nullptr);
    displayInit();
    EXPECT_NE(simVideoMemory(), nullptr) << "the next start allocates it again";
    EXPECT_EQ(simVideoMemorySize(), kVideoMemoryBytes);
}

TEST_F(Contexts, SwapPresentsWhatWasDrawn)
{
    DisplayContext* dc = gfxGetContext(CTX_COM);
    uint8_t* first = dc->draw;
    fillDraw(dc, 9);
    gfxSwapBuffers(dc);
    EXPECT_EQ(dc->show, first);
    EXPECT_EQ(dc->show[0], 9);
    fillDraw(dc, 4);
    gfxCopyContextBuffer(dc);
    EXPECT_EQ(dc->draw[0], 9) << "drawing continues from what is shown";
    DisplayContext* screen = gfxGetScreenContext();
    gfxSwapBuffers(screen);
    EXPECT_EQ(screen->show, screen->draw) << "context 40 has one buffer";
}

TEST_F(Contexts, HiddenContextKeepsItsImage)
{
    DisplayContext* dc = gfxGetContext(CTX_FUNC);
    fillDraw(dc, 11);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
    gfxHideContext(dc);
    displayRefresh();
    EXPECT_EQ(framePixel(150, 230), 0);
    gfxShowContext(dc);
    displayRefresh();
    EXPECT_EQ(framePixel(150, 230), 11);
}

TEST_F(Contexts, FrameLeavesTheBottomRow)
{
    DisplayContext* dc = gfxGetContext(CTX_VOR);
    fillDraw(dc, 200);
    gfxDrawFrame(dc, 0, 3);
    const int32_t w = dc->width, h = dc->height;
    EXPECT_EQ(drawPixel(dc, 0, 0), 68);
    EXPECT_EQ(drawPixel(dc, w - 2, 0), 68);
    EXPECT_EQ(drawPixel(dc, w - 1, 5), 68) << "right line";
    EXPECT_EQ(drawPixel(dc, 0, h - 2), 68) << "left line";
    EXPECT_EQ(drawPixel(dc, 10, 10), 3) << "filled inside";
    for (int32_t x = 0; x < w; ++x) EXPECT_EQ(drawPixel(dc, x, h - 1), 200) << "bottom row kept at " << x;
    gfxDrawFrame(dc, 1, 3);
    EXPECT_EQ(drawPixel(dc, 5, 0), 69) << "highlighted frame";
}

TEST_F(Contexts, CornerPicturesAndTheArcBitmap)
{
    // The corner facing the map centre is cut off and left 0.
    const struct {
        int32_t n, x, y;
    } cut[] = {{0, 55, 33}, {1, 0, 33}, {2, 55, 0}, {3, 0, 0}};
    for (const auto& c : cut) {
        const uint8_t* pic = gfxCornerBitmap(c.n);
        EXPECT_EQ(pic[c.y * kCornerWidth + c.x], 0) << "corner " << c.n;
        EXPECT_NE(pic[(33 - c.y) * kCornerWidth + (55 - c.x)], 0) << "corner " << c.n;
        EXPECT_EQ(pic[17 * kCornerWidth + 28], 3) << "corner " << c.n << " is filled with colour 3";
    }
    DisplayContext* nw = gfxGetContext(CTX_NWCORNER);
    gfxLoadCornerBitmap0(nw);
    EXPECT_EQ(std::memcmp(nw->draw, gfxCornerBitmap(0), kCornerBytes), 0);
    const uint8_t* arc = gfxArcBitmap();
    EXPECT_EQ(arc[0], 232) << "outside the circle";
    EXPECT_EQ(arc[67 * kArcBitmapWidth + 110], 0) << "inside the circle";
    for (int32_t i = 0; i < kArcBitmapWidth * kArcBitmapHeight; ++i)
        ASSERT_TRUE(arc[i] == 0 || (arc[i] >= 232 && arc[i] <= 238)) << i;
    DisplayContext* map = gfxGetContext(CTX_MAP);
    fillDraw(map, 5);
    gfxDrawArcBitmap(map, 180);
    EXPECT_EQ(drawPixel(map, 0, 180), 232);
    EXPECT_EQ(drawPixel(map, 110, 195), 5) << "zero pixels of the bitmap leave the map";
}

TEST_F(Contexts, SharedContextIsLentAndSized)
{
    DisplayContext* dc = gfxLockSharedContext(100, 0, 220, 217);
    EXPECT_EQ(dc, gfxGetContext(CTX_SHARED));
    EXPECT_EQ(dc->width, 220);
    EXPECT_EQ(dc->height, 217);
    gfxShowContext(dc);
    gfxUnlockSharedContext(dc);
    EXPECT_EQ(gfxContextVisible(dc), 0);
    dc = gfxLockSharedContext(0, 0, 400, 400);
    EXPECT_LE(dc->width * dc->height, 76800) << "a shared buffer holds one screen";
    gfxUnlockSharedContext(dc);
}

// A page waiting for the shared context while another page holds it, when the power-off stop ends
// the wait: it gets no context, changes nothing and gives nothing back (its leaving unlocks
// nothing), so the lock still lends the context to one page at a time.
TEST_F(Contexts, SharedContextWaitEndedByAStopHoldsNothing)
{
    DisplayContext* holder = gfxLockSharedContext(100, 0, 220, 217);
    ASSERT_NE(holder, nullptr);
    auto stoppedPage = [] {
        DisplayContext* got = nullptr;
        std::thread page([&got] {
            got = gfxLockSharedContext(0, 0, 100, 100);
            gfxUnlockSharedContext(got);   // the page leaving
        });
        page.join();
        return got;
    };
    execRequestStop();
    EXPECT_EQ(stoppedPage(), nullptr);
    EXPECT_EQ(holder->width, 220) << "the holder's context stays as it placed it";
    execClearStop();
    gfxUnlockSharedContext(holder);

    holder = gfxLockSharedContext(100, 0, 220, 217);
    ASSERT_NE(holder, nullptr);
    execRequestStop();
    EXPECT_EQ(stoppedPage(), nullptr) << "the lock was given back once more than it was taken";
    execClearStop();
    gfxUnlockSharedContext(holder);
}

// A page asking for the shared context on a thread of its own, as the task `name`.
class PageAsking {
public:
    explicit PageAsking(const char* name)
        : thread_([this, name] {
              hostSetCurrentTask(name);
              got_ = gfxLockSharedContext(100, 0, 220, 217);
              done_ = true;
              execNoteChange();   // wakes the watch in answered()
          })
    {
    }
    ~PageAsking()
    {
        if (thread_.joinable()) thread_.join();
    }
    // True once the page has its answer, false while it waits blocked.
    bool answered()
    {
        for (;;) {
            const ExecChangeMark mark = execChangeMark();
            if (done_) return true;
            if (execBlockedWaits() > 0) return false;
            execAwaitChange(mark, 1);
        }
    }
    DisplayContext* answer()
    {
        thread_.join();
        return got_;
    }

private:
    std::atomic<bool> done_{false};
    DisplayContext* got_ = nullptr;
    std::thread thread_;
};

// The UI main process names the page it shows: only that page's task waits for the shared context.
// A page it is not meant for gets none at once, a waiting page stops waiting when another page is
// shown after it, and the named page gets it from the holder.
TEST_F(Contexts, SharedContextGoesToThePageShownLast)
{
    hostSetCurrentTask("chklst");
    gfxSetSharedContextPage(TASK_CHKLST);
    DisplayContext* holder = gfxLockSharedContext(100, 0, 220, 217);
    ASSERT_NE(holder, nullptr);
    gfxSetSharedContextPage(TASK_SYS);

    PageAsking timers("timers");
    EXPECT_TRUE(timers.answered()) << "a page the context is not meant for does not wait";
    EXPECT_EQ(timers.answer(), nullptr);

    PageAsking sys("sys");
    EXPECT_FALSE(sys.answered()) << "the named page waits for the holder";
    gfxSetSharedContextPage(TASK_DIRECT);
    EXPECT_TRUE(sys.answered()) << "shown after it, the direct-to page ends its wait";
    EXPECT_EQ(sys.answer(), nullptr);

    PageAsking direct("direct");
    EXPECT_FALSE(direct.answered());
    gfxUnlockSharedContext(holder);
    EXPECT_TRUE(direct.answered());
    DisplayContext* got = direct.answer();
    EXPECT_EQ(got, gfxGetContext(CTX_SHARED)) << "handed over by the holder";
    gfxUnlockSharedContext(got);
    hostSetCurrentTask("");
}

TEST_F(Contexts, BitmapsAndBlockCopies)
{
    DisplayContext bm{};
    ASSERT_EQ(gfxAllocBitmap(30, 20, &bm), 1);
    EXPECT_EQ(bm.show, bm.draw);
    EXPECT_EQ(bm.flags, 0);
    for (int32_t i = 0; i < 600; ++i) ASSERT_EQ(bm.draw[i], 0);
    for (int32_t i = 0; i < 600; ++i) bm.draw[i] = static_cast<uint8_t>(i % 3);   // zeros every third pixel
    DisplayContext* com = gfxGetContext(CTX_COM);
    fillDraw(com, 50);
    gfxBlit(com, &bm, 90, 50, 30, 20, 0, 0, 1);   // reaches past the right and bottom edges
    EXPECT_EQ(drawPixel(com, 90, 50), 50) << "transparent zero";
    EXPECT_EQ(drawPixel(com, 91, 50), 1);
    EXPECT_EQ(drawPixel(com, 98, 56), bm.draw[6 * 30 + 8]);
    gfxBlit(com, &bm, -5, -5, 30, 20, 0, 0, 0);
    EXPECT_EQ(drawPixel(com, 0, 0), bm.draw[5 * 30 + 5]) << "cut at the left and top";
    EXPECT_EQ(gfxFreeBitmap(&bm), 1);
    DisplayContext none{};
    EXPECT_EQ(gfxAllocBitmap(0, 10, &none), 0);
    EXPECT_EQ(none.draw, nullptr);
}

// ---- compositing ----------------------------------------------------------------------------------
class Compositing : public DisplayTest {
protected:
    void present(int32_t ctx, uint8_t value)
    {
        DisplayContext* dc = gfxGetContext(ctx);
        fillDraw(dc, value);
        gfxSwapBuffers(dc);
        gfxShowContext(dc);
    }
};

TEST_F(Compositing, NothingVisibleGivesABlackScreen)
{
    simFrameClear(99);
    displayRefresh();
    std::vector<uint8_t> shot(kFrameBytes);
    simFrameSnapshot(shot.data());
    for (uint8_t v : shot) ASSERT_EQ(v, 0);
}

TEST_F(Compositing, LaterLayersCoverEarlierOnesAndZeroIsTransparent)
{
    present(CTX_MAP, 5);
    present(CTX_FROMTONEXT, 6);
    present(CTX_PAN, 7);
    present(CTX_COM, 9);
    // A hole of zeros in the COM box lets nothing below show (nothing is there): 0.
    gfxGetContext(CTX_COM)->show[10 * 100 + 10] = 0;
    present(CTX_PAGENAME, 0);   // wholly transparent
    displayRefresh();
    const struct {
        const char* name;
        int32_t x, y;
        uint8_t value;
    } cases[] = {
        {"pan (layer 8) covers the map (0)", 150, 50, 7},
        {"pan covers the from/to/next strip (7)", 150, 200, 7},
        {"the pan's last row", 150, 216, 7},
        {"COM box", 50, 30, 9},
        {"a zero pixel of the COM box", 10, 10, 0},
        {"transparent page name shows the pan", 300, 200, 7},
        {"outside every context", 50, 235, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(framePixel(c.x, c.y), c.value) << c.name;
    gfxHideContext(gfxGetContext(CTX_PAN));
    displayRefresh();
    EXPECT_EQ(framePixel(150, 50), 5) << "the map again";
    EXPECT_EQ(framePixel(150, 200), 6) << "the strip over the map";
}

// A cycle after which nothing the compositor reads has changed publishes no frame (the window is
// not repainted); each kind of change makes the next cycle compose, and drawing alone does not
// (it goes to the draw buffer), nor a swap to the picture already shown, except on the screen
// context, which is drawn in place.
TEST_F(Compositing, RefreshComposesOnlyAfterAChange)
{
    DisplayContext* com = gfxGetContext(CTX_COM);
    DisplayContext* screen = gfxGetScreenContext();
    struct Step {
        const char* name;
        void (*change)(DisplayContext* com, DisplayContext* screen);
        bool composes;
        uint8_t comPixel;   // the frame at the COM box afterwards
    } steps[] = {
        {"the first cycle", [](DisplayContext*, DisplayContext*) {}, true, 0},
        {"nothing changed", [](DisplayContext*, DisplayContext*) {}, false, 0},
        {"a context drawn and swapped", [](DisplayContext* c, DisplayContext*) { fillDraw(c, 9); gfxSwapBuffers(c); },
         false, 0},
        {"that context shown", [](DisplayContext* c, DisplayContext*) { gfxShowContext(c); }, true, 9},
        {"shown again", [](DisplayContext* c, DisplayContext*) { gfxShowContext(c); }, false, 9},
        {"drawn without a swap", [](DisplayContext* c, DisplayContext*) { fillDraw(c, 4); }, false, 9},
        {"swapped", [](DisplayContext* c, DisplayContext*) { gfxSwapBuffers(c); }, true, 4},
        {"redrawn as shown and swapped", [](DisplayContext* c, DisplayContext*) { fillDraw(c, 4); gfxSwapBuffers(c); },
         false, 4},
        {"the shared context placed", [](DisplayContext*, DisplayContext*) { gfxUnlockSharedContext(gfxLockSharedContext(0, 0, 10, 10)); },
         true, 4},
        {"hidden", [](DisplayContext* c, DisplayContext*) { gfxHideContext(c); }, true, 0},
        {"the screen context shown", [](DisplayContext*, DisplayContext* s) { std::memset(s->draw, 0, kFrameBytes); gfxShowContext(s); },
         true, 0},
        {"drawn in place on the screen context", [](DisplayContext*, DisplayContext* s) { s->draw[30 * kFrameWidth + 50] = 7; },
         true, 7},
    };
    for (const Step& s : steps) {
        s.change(com, screen);
        const uint64_t before = simFrameSerial();
        displayRefresh();
        EXPECT_EQ(simFrameSerial() != before, s.composes) << s.name;
        EXPECT_EQ(framePixel(50, 30), s.comPixel) << s.name;
    }
}

// The screen as the refresh cycle composes it from scratch: cleared, then every visible context
// copied in the layer order.
std::vector<uint8_t> composedFromScratch()
{
    std::vector<uint8_t> saved(simFrameBuffer(), simFrameBuffer() + kFrameBytes);
    simFrameClear(0);
    for (int32_t ctx : kLayerOrder) {
        if (gfxContextVisible(gfxGetContext(ctx))) simFrameCopyContext(gfxGetContext(ctx));
    }
    std::vector<uint8_t> screen(simFrameBuffer(), simFrameBuffer() + kFrameBytes);
    std::copy(saved.begin(), saved.end(), simFrameBuffer());
    return screen;
}

// A cycle composes only where the changes since the last one lie, and its screen is the one a
// whole composition gives: layers below a hidden, moved or redrawn context show again, those
// above it still cover it. A marker left in the compose buffer away from the change stays.
TEST_F(Compositing, RefreshComposesTheChangedAreaAsAWholeCompositionWould)
{
    auto stripes = [](DisplayContext* dc, uint8_t base) {
        for (int32_t y = 0; y < dc->height; ++y) std::memset(dc->draw + y * dc->width, base + y % 7, dc->width);
        gfxSwapBuffers(dc);
        gfxShowContext(dc);
    };
    stripes(gfxGetContext(CTX_MAP), 20);
    stripes(gfxGetContext(CTX_FROMTONEXT), 40);
    stripes(gfxGetContext(CTX_COM), 60);
    present(CTX_MSGANNUNC, 80);   // 16 x 19 at 84, 220
    displayRefresh();
    struct Step {
        const char* name;
        void (*change)();
        int32_t markerX, markerY;   // a pixel the change does not touch
    } steps[] = {
        {"the from/to/next strip hidden: the map shows below it",
         [] { gfxHideContext(gfxGetContext(CTX_FROMTONEXT)); }, 10, 10},
        {"the map hidden under the COM box's column", [] { gfxHideContext(gfxGetContext(CTX_MAP)); }, 10, 10},
        {"the map shown again", [] { gfxShowContext(gfxGetContext(CTX_MAP)); }, 10, 10},
        {"one row of the COM box redrawn",
         [] {
             DisplayContext* com = gfxGetContext(CTX_COM);
             gfxCopyContextBuffer(com);
             std::memset(com->draw + 20 * com->width + 5, 3, 30);
             com->draw[20 * com->width + 40] = 0;   // a hole onto what lies below
             gfxSwapBuffers(com);
         },
         50, 10},
        {"the annunciator hidden", [] { gfxHideContext(gfxGetContext(CTX_MSGANNUNC)); }, 150, 50},
        {"the shared context placed and shown over the map",
         [] {
             DisplayContext* shared = gfxLockSharedContext(150, 40, 60, 30);
             fillDraw(shared, 90);
             gfxSwapBuffers(shared);
             gfxShowContext(shared);
         },
         10, 10},
        {"the shared context moved: where it was shows the map again",
         [] {
             DisplayContext* shared = gfxGetContext(CTX_SHARED);
             gfxUnlockSharedContext(shared);
             shared = gfxLockSharedContext(200, 120, 60, 30);
             gfxShowContext(shared);
         },
         10, 10},
        {"the shared context given back (hidden)", [] { gfxUnlockSharedContext(gfxGetContext(CTX_SHARED)); }, 10, 10},
    };
    for (const Step& s : steps) {
        s.change();
        constexpr uint8_t kMarker = 251;
        simFrameBuffer()[s.markerY * kFrameWidth + s.markerX] = kMarker;
        const std::vector<uint8_t> expected = composedFromScratch();
        displayRefresh();
        EXPECT_EQ(framePixel(s.markerX, s.markerY), kMarker) << s.name << ": composed away from the change";
        simFrameBuffer()[s.markerY * kFrameWidth + s.markerX] = expected[s.markerY * kFrameWidth + s.markerX];
        std::vector<uint8_t> shown(kFrameBytes);
        simFrameSnapshot(shown.data());
        shown[s.markerY * kFrameWidth + s.markerX] = expected[s.markerY * kFrameWidth + s.markerX];
        size_t differ = 0;
        for (size_t i = 0; i < kFrameBytes; ++i) differ += shown[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differ, 0u) << s.name;
    }
}

// The refresh cycle runs on its own thread while pages change what it reads: one page lends
// itself the shared context at changing places and sizes right of the left column, draws, shows
// and gives it back; another swaps, shows and hides the COM box in the left column. The cycle reads a context's place and size only under the context's
// lock, the lock under which the shared context is moved (a ThreadSanitizer build of this test
// reports a read outside it). Once the pages stop, one more cycle shows what a whole composition
// gives: no change went unnoticed.
TEST_F(Compositing, RefreshBesidePagesThatMoveSwapShowAndHideContexts)
{
    constexpr int32_t kRounds = 3000;
    present(CTX_MAP, 5);
    std::atomic<bool> pagesDone{false};
    std::thread refresh([&pagesDone] {
        while (!pagesDone.load()) displayRefresh();
    });
    std::thread sharedPage([] {
        for (int32_t round = 0; round < kRounds; ++round) {
            DisplayContext* shared =
                gfxLockSharedContext(110 + round * 7 % 150, 60 + round * 5 % 140, 20 + round % 60, 10 + round % 40);
            ASSERT_NE(shared, nullptr);
            fillDraw(shared, static_cast<uint8_t>(100 + round % 50));
            gfxSwapBuffers(shared);
            gfxShowContext(shared);
            if (round + 1 < kRounds) gfxUnlockSharedContext(shared);   // the last one stays shown
        }
    });
    std::thread comPage([] {
        DisplayContext* box = gfxGetContext(CTX_COM);
        for (int32_t round = 0; round < kRounds; ++round) {
            fillDraw(box, static_cast<uint8_t>(60 + round % 20));
            gfxSwapBuffers(box);
            if (round % 3 == 0) {
                gfxHideContext(box);
            } else {
                gfxShowContext(box);
            }
        }
    });
    sharedPage.join();
    comPage.join();
    pagesDone = true;
    refresh.join();

    const std::vector<uint8_t> expected = composedFromScratch();
    displayRefresh();
    std::vector<uint8_t> shown(kFrameBytes);
    simFrameSnapshot(shown.data());
    size_t differ = 0;
    for (size_t i = 0; i < kFrameBytes; ++i) differ += shown[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "pixels left from before the pages' last changes";
    gfxUnlockSharedContext(gfxGetContext(CTX_SHARED));
}

TEST_F(Compositing, FullScreenContextCopiesItsZeros)
{
    present(CTX_MAP, 5);
    DisplayContext* screen = gfxGetScreenContext();
    std::memset(screen->draw, 0, kFrameBytes);
    screen->draw[0] = 12;
    gfxShowContext(screen);
    displayRefresh();
    EXPECT_EQ(framePixel(0, 0), 12);
    EXPECT_EQ(framePixel(150, 50), 0) << "context 40 hides every layer below it";
}

TEST_F(Compositing, CopyContextSkipsZerosOfPartialContexts)
{
    DisplayContext dc{};
    std::vector<uint8_t> px(100 * 50, 0);
    dc.show = dc.draw = px.data();
    dc.x = 10;
    dc.y = 20;
    dc.width = 100;
    dc.height = 50;
    simFrameClear(33);
    simFrameCopyContext(&dc);
    for (int32_t i = 0; i < static_cast<int32_t>(kFrameBytes); ++i) ASSERT_EQ(simFrameBuffer()[i], 33);
    px[0] = 8;
    px[100 * 50 - 1] = 9;
    dc.x = 250;   // reaches past the right edge of the screen: cut there
    simFrameCopyContext(&dc);
    EXPECT_EQ(framePixel(250, 20), 8);
    EXPECT_EQ(framePixel(319, 69), 33);
}

TEST_F(Compositing, ContextTwentyNineIsNeverComposited)
{
    DisplayContext* dc = gfxGetContext(CTX_SLOT29);
    gfxShowContext(dc);
    displayRefresh();   // must not touch its null buffers
    EXPECT_EQ(framePixel(0, 0), 0);
    for (int32_t ctx : kLayerOrder) EXPECT_NE(ctx, CTX_SLOT29);
}

TEST_F(Compositing, FillAndTransparentStampStayInTheContext)
{
    DisplayContext* dc = gfxGetContext(CTX_MSGANNUNC);   // 16 x 19
    DisplayContext* next = gfxGetContext(CTX_COMMISC);
    fillDraw(next, 77);
    simContextFill(dc, -4, -4, 100, 100, 3);
    for (int32_t i = 0; i < 16 * 19; ++i) ASSERT_EQ(dc->draw[i], 3);
    std::vector<uint8_t> block(30 * 40, 6);
    simContextBlitTransparent(dc, block.data(), 10, 40, 30);
    EXPECT_EQ(drawPixel(dc, 15, 18), 6);
    EXPECT_EQ(drawPixel(dc, 15, 9), 3);
    for (int32_t i = 0; i < next->width * next->height; ++i) ASSERT_EQ(next->draw[i], 77);
}

TEST_F(Compositing, RefreshThreadComposesEveryPeriod)
{
    present(CTX_MAP, 5);
    const uint64_t before = simFrameSerial();
    displayCreateRefreshTask();
    while (execBlockedWaits() == 0) hostYield();   // the thread waits for its first period
    clockAdvance(200);
    while (simFrameSerial() == before) hostYield();
    std::vector<uint8_t> shot(kFrameBytes);
    simFrameSnapshot(shot.data());
    EXPECT_EQ(shot[50 * kFrameWidth + 150], 5);
    hostStopAllTasks();
}

TEST_F(Compositing, BlinkPaletteAlternatesTheMapColourSets)
{
    uint8_t* regs = simVideoMemory() + kVideoRegisterWindow;
    displayBlinkPalette();
    EXPECT_EQ(displayPaletteToggle(), 1);
    EXPECT_EQ(regs[0x790], 255) << "last entry written";
    EXPECT_EQ(regs[0x791], 0) << "entry 255 of the first set is black";
    displayBlinkPalette();
    EXPECT_EQ(displayPaletteToggle(), 0);
    EXPECT_EQ(regs[0x791], 255) << "entry 255 of the second set is white";
    EXPECT_EQ(displayShownPage(), 0) << "the host never flips pages";
}

TEST_F(Compositing, CaptureHandsTheLastScreenToTheWriter)
{
    static std::vector<uint8_t> captured;
    displaySetCaptureWriter([](const uint8_t* px, int32_t w, int32_t h) { captured.assign(px, px + w * h); });
    present(CTX_MAP, 5);
    displayRefresh();
    displayRequestCapture();
    EXPECT_EQ(displayCaptureRequested(), 1);
    displayRefresh();
    EXPECT_EQ(displayCaptureRequested(), 0);
    ASSERT_EQ(captured.size(), kFrameBytes);
    EXPECT_EQ(captured[50 * kFrameWidth + 150], 5);
    displaySetCaptureWriter(nullptr);
}

}  // namespace
