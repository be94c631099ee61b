#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cdts.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "gps.h"
#include "hosttask.h"
#include "hostwait.h"
#include "key_codes.h"
#include "menu.h"
#include "navmap_page.h"
#include "p_chklst.h"
#include "p_direct.h"
#include "p_key.h"
#include "p_sys.h"
#include "p_timers.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// The UI main and key processes on the test thread (the test thread runs as "ui_mai", which the
// side menu knows it by), past the key process's panel hand-shake.
class UiMainTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        hostSetCurrentTask("ui_mai");
        run({&keyProc, &uimaiProc});
        pressKey(KEY_PANEL_HELLO);
        settle();
        drainAll();
    }
    void TearDown() override
    {
        hostSetCurrentTask("");
        UiProcessTest::TearDown();
    }
    // The start-up's end with the key of the first page.
    void systemReady(uint8_t key = 0)
    {
        for (int32_t task : {TASK_UI_MAI, TASK_KEY}) send(task, SIG_SYSTEM_READY, {key}, makePid(TASK_STARTU, 1));
        settle();
    }
    // A translated key from the key process.
    void key(uint8_t code)
    {
        send(TASK_UI_MAI, SIG_KEY, {code}, makePid(TASK_KEY, 1));
        settle();
    }
    void returnFocus(int32_t fromTask, uint8_t page)
    {
        sendReturnFocus(makePid(fromTask, 1), page);
        settle();
    }
    // Runs a piece of code as another task's thread (the menu's owner check).
    template <class F>
    void asTask(const char* name, F f)
    {
        hostSetCurrentTask(name);
        f();
        hostSetCurrentTask("ui_mai");
    }
    std::string menuOwner()
    {
        char owner[kMenuOwnerNameSize];
        menuOwnerName(owner);
        return owner;
    }
    DisplayContext* nameBox() { return gfxGetContext(CTX_PAGENAME); }
};

// Ink of the page-name box as the compositor sees it.
InkBox nameInk() { return shownInkBox(gfxGetContext(CTX_PAGENAME), 0); }

TEST_F(UiMainTest, BeforeTheEndOfTheStartupKeysGoToTheStartupPage)
{
    key(KEY_NRST);
    key(KEY_RADIO_PLUS);
    EXPECT_EQ(keys(drain(TASK_STARTU)), std::vector<int>{KEY_NRST});
    EXPECT_EQ(keys(drain(TASK_COM)), std::vector<int>{KEY_RADIO_PLUS});
    EXPECT_EQ(uimaiView().focused, PAGE_STARTUP);
}

TEST_F(UiMainTest, SystemReadyFocusesTheFirstPage)
{
    systemReady(KEY_ENTER);   // no page key: the map
    EXPECT_EQ(uimaiView().focused, PAGE_MAP);
    EXPECT_EQ(keyView().page, PAGE_MAP);
    EXPECT_EQ(keyView().pageOwner, TASK_NAVMAP);
    EXPECT_EQ(keyView().bank, 2);
    EXPECT_EQ(menuOwner(), "navmap");
    for (int32_t task : {TASK_MSG, TASK_NAVEXE}) {
        const auto sent = drain(task);
        ASSERT_FALSE(sent.empty()) << kTaskTable[task].name;
        EXPECT_EQ(sent[0].signal, SIG_SYSTEM_READY) << kTaskTable[task].name;
        EXPECT_EQ(sent[0].payload[0], KEY_ENTER) << "passed on as it came";
    }
    EXPECT_EQ(nameInk().count, 0) << "the map has no page name";
}

TEST_F(UiMainTest, PageKeysFocusTheirPages)
{
    systemReady();
    const struct {
        uint8_t key;
        uint8_t page;
        int32_t task;
        bool named;
    } cases[] = {
        {KEY_PAGE_MSG, 0, TASK_MSG, false},     {KEY_PAGE_PROC, 1, TASK_PROC, true},
        {KEY_PAGE_FPL, 2, TASK_PLAN, true},     {KEY_PAGE_PAN, 3, TASK_PAN, false},
        {KEY_PAGE_TMR, 4, TASK_TIMERS, true},   {KEY_PAGE_USER, 5, TASK_USERWP, true},
        {KEY_PAGE_SYS, 6, TASK_SYS, true},      {KEY_PAGE_PTK, 7, TASK_PARTRK, false},
        {KEY_PAGE_CHK, 8, TASK_CHKLST, true},   {KEY_COM, 9, TASK_COM, true},
        {KEY_VOR, 10, TASK_VOR, true},          {KEY_XPDR, 11, TASK_XPDR, true},
        {KEY_DIRECT, 12, TASK_DIRECT, true},    {KEY_NRST, 13, TASK_NRST, true},
        {KEY_INFO, 14, TASK_INFO, true},        {KEY_MAP, 15, TASK_NAVMAP, false},
    };
    for (const auto& c : cases) {
        key(KEY_MAP);
        drainAll();
        key(c.key);
        EXPECT_EQ(uimaiView().focused, c.page) << int(c.key);
        EXPECT_EQ(keyView().page, c.page) << int(c.key);
        EXPECT_EQ(keyView().pageOwner, c.task) << int(c.key);
        EXPECT_EQ(menuOwner(), kTaskTable[c.task].name) << int(c.key);
        const auto got = keys(drain(c.task));
        ASSERT_FALSE(got.empty()) << int(c.key);
        EXPECT_EQ(got.back(), c.key) << int(c.key);
        EXPECT_EQ(nameInk().count > 0, c.named) << int(c.key);
    }
}

TEST_F(UiMainTest, NearestOnTheMapDrawsItsName)
{
    systemReady();
    drainAll();
    key(KEY_NRST);
    EXPECT_EQ(uimaiView().focused, PAGE_NRST);
    EXPECT_EQ(uimaiView().previous, PAGE_MAP);
    TextStyle font8{8, 11, kTextRightAlign, 0, 0};
    const int32_t w = gfxTextWidth("NRST", font8);
    const InkBox ink = nameInk();
    EXPECT_EQ(ink.x0, 59 - w) << "the filled box starts left of the right-aligned text";
    EXPECT_EQ(ink.y0, 0);
    EXPECT_EQ(ink.y1, 18);
    EXPECT_TRUE(contextHasColour(nameBox(), 3)) << "box colour";
    EXPECT_TRUE(contextHasColour(nameBox(), 11)) << "text colour";
    // Every page that draws in the common area learns of the change.
    for (int32_t task : {TASK_PROC, TASK_PLAN, TASK_MSG, TASK_DIRECT, TASK_PAN, TASK_COM, TASK_VOR, TASK_XPDR})
        EXPECT_EQ(keys(drain(task)), std::vector<int>{KEY_NRST}) << kTaskTable[task].name;
    EXPECT_EQ(keys(drain(TASK_NAVMAP)), std::vector<int>{KEY_NRST}) << "the page that had the focus";
}

// A title wider than the page-name box loses no letter at its left edge ("Depart" read ")epart"):
// the box's first column holds only its fill, never a glyph's pixel.
TEST_F(UiMainTest, APageTitleReadsWholeInThePageNameBox)
{
    systemReady(KEY_PAGE_PROC);
    for (const char* title : {"Depart", "Arrival", "Apprch", "RCL", "FPL 3"}) {
        SCOPED_TRACE(title);
        std::vector<uint8_t> record(42, 0);
        std::memcpy(record.data(), title, std::strlen(title));
        send(TASK_UI_MAI, SIG_PAGE_TITLE, record, makePid(TASK_PROC, 1));
        settle();
        const DisplayContext* box = nameBox();
        ASSERT_GT(nameInk().count, 0) << "the title is drawn";
        for (int32_t y = 0; y < box->height; ++y) {
            const uint8_t px = box->show[y * box->width];
            EXPECT_TRUE(px == 0 || px == 3) << "row " << y << " of the box's left edge holds a glyph's pixel";
        }
    }
}

TEST_F(UiMainTest, RadioPageLiesOverThePlanPageAndGivesItBack)
{
    systemReady(KEY_PAGE_FPL);
    ASSERT_EQ(uimaiView().focused, PAGE_FPL);
    // The plan page sets up its function key, side menu and title.
    sendSoftkey(makePid(TASK_PLAN, 1), 1, KEY_FLIP, SOFTKEY_NORMAL, "FLIP");
    asTask("plan", [] {
        menuSetLabels(11, "ACTIVATE", "", "", "", "");
        menuShow();
    });
    std::vector<uint8_t> title(42, 0);
    std::memcpy(title.data(), "FPL 3", 5);
    send(TASK_UI_MAI, SIG_PAGE_TITLE, title, makePid(TASK_PLAN, 1));
    settle();
    EXPECT_STREQ(uimaiView().title, "FPL 3");
    DisplayContext* menu = gfxGetContext(CTX_RMENU);
    ASSERT_TRUE(gfxContextVisible(menu));
    drainAll();

    key(KEY_COM);
    EXPECT_EQ(uimaiView().focused, PAGE_COM);
    EXPECT_EQ(uimaiView().underRadio, PAGE_FPL);
    EXPECT_STREQ(uimaiView().title, "");
    EXPECT_FALSE(gfxContextVisible(menu)) << "the plan page's side menu is hidden";
    EXPECT_EQ(menuOwner(), "com");
    EXPECT_EQ(keyView().slotCode[1], KEY_NONE) << "the COM page starts with blank function keys";
    EXPECT_TRUE(drain(TASK_PLAN).empty()) << "the page below is not told";
    for (int32_t task : {TASK_NAVMAP, TASK_MSG, TASK_PAN, TASK_COM})
        EXPECT_EQ(keys(drain(task)), std::vector<int>{KEY_COM}) << kTaskTable[task].name;

    key(KEY_VOR);
    EXPECT_EQ(uimaiView().focused, PAGE_VOR);
    EXPECT_EQ(uimaiView().underRadio, PAGE_FPL) << "a second radio page keeps the page below";
    EXPECT_EQ(keys(drain(TASK_COM)), std::vector<int>{KEY_VOR}) << "the COM page gets the key";
    drainAll();

    returnFocus(TASK_VOR, PAGE_RETURN_UNDER_RADIO);
    EXPECT_EQ(uimaiView().focused, PAGE_FPL);
    EXPECT_EQ(menuOwner(), "plan");
    EXPECT_TRUE(gfxContextVisible(menu)) << "side menu back";
    MenuState state{};
    menuSave(&state);
    EXPECT_STREQ(state.labels[0], "ACTIVATE");
    EXPECT_EQ(keyView().page, PAGE_FPL);
    EXPECT_EQ(keyView().slotCode[1], KEY_FLIP) << "function keys back";
    EXPECT_STREQ(keyView().slotLabel[1], "FLIP");
    EXPECT_STREQ(uimaiView().title, "FPL 3") << "title back";
    EXPECT_GT(nameInk().count, 0);
    for (int32_t task : {TASK_NAVMAP, TASK_MSG, TASK_PAN})
        EXPECT_EQ(keys(drain(task)), std::vector<int>{KEY_PAGE_FPL}) << kTaskTable[task].name;
}

TEST_F(UiMainTest, PlanKeyOverTheMapUnderComFocusesThePlan)
{
    systemReady();
    key(KEY_COM);
    drainAll();
    key(KEY_PAGE_FPL);
    EXPECT_EQ(uimaiView().focused, PAGE_FPL);
    EXPECT_FALSE(keys(drain(TASK_NAVMAP)).empty()) << "the map below the COM page";
    EXPECT_FALSE(keys(drain(TASK_COM)).empty()) << "the COM page that had the focus";
    returnFocus(TASK_PLAN, PAGE_RETURN_PREVIOUS);
    EXPECT_EQ(uimaiView().focused, PAGE_COM) << "18: back to the previous page";
}

TEST_F(UiMainTest, LockedOrDisabledPagesKeepTheFocus)
{
    systemReady();
    drainAll();
    send(TASK_UI_MAI, SIG_PAGE_LOCK, {0, 0, 0, 0});
    key(KEY_NRST);
    EXPECT_EQ(uimaiView().focused, PAGE_MAP);
    EXPECT_TRUE(drain(TASK_NRST).empty());
    send(TASK_UI_MAI, SIG_PAGE_LOCK, {1, 0, 0, 0});
    send(TASK_UI_MAI, SIG_PAGE_DISABLE, {PAGE_XPDR});
    send(TASK_UI_MAI, SIG_PAGE_DISABLE, {200});   // out of range: ignored
    key(KEY_XPDR);
    EXPECT_EQ(uimaiView().focused, PAGE_MAP) << "a disabled page cannot be selected";
    key(KEY_NRST);
    EXPECT_EQ(uimaiView().focused, PAGE_NRST);
}

TEST_F(UiMainTest, InfoOnAPageWaitsForItsAnswer)
{
    systemReady(KEY_PAGE_FPL);
    drainAll();
    key(KEY_INFO);
    EXPECT_EQ(keys(drain(TASK_PLAN)), std::vector<int>{KEY_INFO});
    EXPECT_EQ(uimaiView().state, 2);
    key(KEY_NRST);
    EXPECT_EQ(uimaiView().focused, PAGE_FPL) << "kept until the answer";
    advance(490);
    EXPECT_EQ(uimaiView().state, 2);
    advance(10);
    EXPECT_EQ(uimaiView().state, 1) << "no answer within 500 ms";
    EXPECT_EQ(uimaiView().focused, PAGE_NRST) << "the saved key is handled then";

    key(KEY_PAGE_FPL);
    key(KEY_INFO);
    returnFocus(TASK_PLAN, PAGE_INFO);
    EXPECT_EQ(uimaiView().state, 1);
    EXPECT_EQ(uimaiView().focused, PAGE_INFO) << "the page's answer";
    advance(600);
    EXPECT_EQ(uimaiView().focused, PAGE_INFO) << "the cancelled wait does not come back";
}

TEST_F(UiMainTest, InfoOverARadioPageDoesNothing)
{
    systemReady(KEY_COM);
    drainAll();
    key(KEY_INFO);
    EXPECT_EQ(uimaiView().focused, PAGE_COM);
    EXPECT_EQ(uimaiView().state, 1);
    EXPECT_TRUE(drain(TASK_COM).empty());
    EXPECT_TRUE(drain(TASK_INFO).empty());
}

TEST_F(UiMainTest, RadioKeysGoToVorOnlyWhileItIsFocused)
{
    systemReady();
    drainAll();
    const uint8_t radio[] = {KEY_RADIO_SLASH, KEY_RADIO_MINUS, KEY_RADIO_PLUS, KEY_RADIO_STAR};
    for (uint8_t r : radio) key(r);
    EXPECT_EQ(keys(drain(TASK_COM)), (std::vector<int>{144, 74, 78, 55}));
    key(KEY_VOR);
    drainAll();
    for (uint8_t r : radio) key(r);
    EXPECT_EQ(keys(drain(TASK_VOR)), (std::vector<int>{144, 74, 78, 55}));
    EXPECT_TRUE(drain(TASK_COM).empty());
    key(KEY_CDI);
    key(KEY_OBS);
    EXPECT_EQ(keys(drain(TASK_CDI)), std::vector<int>{KEY_CDI});
    EXPECT_EQ(keys(drain(TASK_NAVEXE)), std::vector<int>{KEY_OBS});
}

TEST_F(UiMainTest, MessageHoldLetsOnlyClearAndRadioKeysThrough)
{
    systemReady();
    drainAll();
    send(TASK_UI_MAI, SIG_MSG_TO_UIMAI_46, {1, 0, 0, 0});
    key(KEY_NRST);
    key(KEY_ENTER);
    key(KEY_CLR);
    key(KEY_RADIO_PLUS);
    EXPECT_EQ(uimaiView().focused, PAGE_MAP);
    EXPECT_EQ(keys(drain(TASK_MSG)), std::vector<int>{KEY_CLR});
    EXPECT_EQ(keys(drain(TASK_COM)), std::vector<int>{KEY_RADIO_PLUS});
    EXPECT_TRUE(drain(TASK_NAVMAP).empty());
    EXPECT_TRUE(drain(TASK_NRST).empty());
}

// A radio page hands the focus back (17) for a key of its own, and a page key that reached the UI
// main process first (keys in one instant) has already taken the focus on: the page under the radio
// page was told to leave then, so the late request changes nothing. Restoring that page would leave
// the page shown now untold, holding the shared context for good.
TEST_F(UiMainTest, ARadioPageHandingBackAfterAPageKeyTookTheFocusChangesNothing)
{
    systemReady();
    drainAll();
    key(KEY_DIRECT);
    key(KEY_VOR);
    ASSERT_EQ(uimaiView().underRadio, PAGE_DIRECT);
    key(KEY_PAGE_CHK);
    ASSERT_EQ(uimaiView().focused, PAGE_CHK);
    EXPECT_EQ(keys(drain(TASK_DIRECT)), (std::vector<int>{KEY_DIRECT, KEY_PAGE_CHK, KEY_PAGE_CHK}))
        << "opened, then told to leave as the page under the radio page (and as a page of the common area)";
    drainAll();

    returnFocus(TASK_VOR, PAGE_RETURN_UNDER_RADIO);
    EXPECT_EQ(uimaiView().focused, PAGE_CHK);
    EXPECT_EQ(uimaiView().state, 1);
    EXPECT_EQ(keyView().page, PAGE_CHK);
    EXPECT_EQ(menuOwner(), "chklst");
    for (int32_t task : {TASK_DIRECT, TASK_CHKLST, TASK_NAVMAP, TASK_MSG, TASK_PAN})
        EXPECT_TRUE(drain(task).empty()) << kTaskTable[task].name;

    // The hand-back while the radio page still has the focus brings the page under it back.
    key(KEY_COM);
    drainAll();
    returnFocus(TASK_COM, PAGE_RETURN_UNDER_RADIO);
    EXPECT_EQ(uimaiView().focused, PAGE_CHK);
    EXPECT_EQ(keys(drain(TASK_NAVMAP)), std::vector<int>{KEY_PAGE_CHK});
}

// COM over the map, then COM and VOR in one instant: both keys reach this process before the COM
// page answers its COM key with a hand-back (17), which comes once the VOR page has the focus. The
// late hand-back is the COM page's, not the focused page's: it changes nothing, and the VOR page
// stays with its name, function keys and side menu, as when VOR comes after the hand-back.
TEST_F(UiMainTest, AHandBackFromARadioPageThatLostTheFocusToAnotherRadioPageChangesNothing)
{
    systemReady();
    key(KEY_COM);
    drainAll();
    key(KEY_COM);
    key(KEY_VOR);
    ASSERT_EQ(uimaiView().focused, PAGE_VOR);
    ASSERT_EQ(uimaiView().underRadio, PAGE_MAP);
    EXPECT_EQ(keys(drain(TASK_COM)), (std::vector<int>{KEY_COM, KEY_VOR})) << "its own key, then told to leave";
    drainAll();

    returnFocus(TASK_COM, PAGE_RETURN_UNDER_RADIO);
    EXPECT_EQ(uimaiView().focused, PAGE_VOR);
    EXPECT_EQ(uimaiView().underRadio, PAGE_MAP);
    EXPECT_EQ(keyView().page, PAGE_VOR);
    EXPECT_EQ(keyView().pageOwner, TASK_VOR);
    EXPECT_EQ(menuOwner(), "vor");
    EXPECT_GT(nameInk().count, 0) << "the VOR page's name stays";
    for (int32_t task : {TASK_NAVMAP, TASK_MSG, TASK_PAN, TASK_VOR, TASK_COM})
        EXPECT_TRUE(drain(task).empty()) << kTaskTable[task].name;

    // The VOR page's own hand-back brings the map back.
    returnFocus(TASK_VOR, PAGE_RETURN_UNDER_RADIO);
    EXPECT_EQ(uimaiView().focused, PAGE_MAP);
    EXPECT_EQ(keyView().page, PAGE_MAP);
    EXPECT_EQ(menuOwner(), "navmap");
    EXPECT_EQ(nameInk().count, 0) << "the map has no page name";
    EXPECT_EQ(keys(drain(TASK_NAVMAP)), std::vector<int>{KEY_MAP});
}

// The pages that borrow the shared context (direct-to, timers, system, checklist) beside the UI
// main and key processes, all on the test thread: each page runs as its own task, one record at a
// time, so a test sets the order in which their threads would have run.
class SharedContextPages : public UiProcessTest {
protected:
    struct Page {
        const char* name;
        int32_t task;
        G2Process* process;
        uint8_t key;   // the key that opens it
    };
    static constexpr int32_t kHidden = 1, kShown = 2;   // the four pages' states

    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};

    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(
            R"({"database": {"enabled_mask": 1}, "airports": [{"ident": "AAAA", "name": "ALPHA", "lat": 10.0, "lon": 10.0}]})"));
        CreateFlightSemaphores();
        LoadLibraryFiles();
        FpInit(0);
        navmapCreateLocks();
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_SYSMODE);
        hostSetCurrentTask("ui_mai");
        run({&keyProc, &uimaiProc});
        pressKey(KEY_PANEL_HELLO);
        settle();
        for (const Page& p : kPages) {
            hostSetCurrentTask(p.name);
            g2pInit(*p.process);
        }
        send(TASK_SYS, SIG_SYS_DB_STATUS, {1, 0, 0, 0});
        send(TASK_SYS, SIG_SYS_DB_STATUS_B, {1, 0, 0, 0});
        send(TASK_DIRECT, SIG_DIRECT_DB_STATUS, {1, 0, 0, 0});
        for (const Page& p : kPages) step(p);
        for (const Page& p : kPages) ASSERT_EQ(p.process->state, kHidden) << p.name;
        for (int32_t task : {TASK_UI_MAI, TASK_KEY}) send(task, SIG_SYSTEM_READY, {0}, makePid(TASK_STARTU, 1));
        settle();
        for (const Page& p : kPages) step(p);   // the map's key to the pages of the common area
        drainOthers();
    }
    void TearDown() override
    {
        for (const Page& p : kPages) g2pDiscardSaveList(*p.process);
        hostSetCurrentTask("");
        navdbInstall({});
        UiProcessTest::TearDown();
    }
    // A key from the key process, handled by the UI main process.
    void key(uint8_t code)
    {
        send(TASK_UI_MAI, SIG_KEY, {code}, makePid(TASK_KEY, 1));
        settle();
    }
    // The page handles every record in its queue, on the test thread as its task.
    void step(const Page& p)
    {
        hostSetCurrentTask(p.name);
        while (g2pStep(*p.process, OS_NO_SUSPEND)) {
        }
        hostSetCurrentTask("ui_mai");
        settle();
    }
    // The page handles the first record in its queue on a thread of its own, as its task would.
    // False when that thread blocked for good instead (nothing else runs here to free it): then a
    // stop ends its wait.
    static bool stepsWithoutWaitingForGood(const Page& p)
    {
        std::atomic<bool> done{false};
        std::thread page([&] {
            hostSetCurrentTask(p.name);
            g2pStep(*p.process, OS_NO_SUSPEND);
            done = true;
            execNoteChange();   // wakes the watch below
        });
        bool blocked = false;
        for (;;) {
            const ExecChangeMark mark = execChangeMark();
            if (done) break;
            if (execBlockedWaits() > 0) {
                blocked = true;
                break;
            }
            execAwaitChange(mark, 1);
        }
        if (blocked) execRequestStop();
        page.join();
        if (blocked) execClearStop();
        return !blocked;
    }
    // Empties the queues of the tasks that are not run here (the pages' own are stepped).
    void drainOthers()
    {
        for (int32_t t = kFirstTask; t <= kLastTask; ++t) {
            bool page = t == TASK_KEY || t == TASK_UI_MAI;
            for (const Page& p : kPages) page = page || p.task == t;
            if (!page) drain(t);
        }
    }

    static constexpr Page kPages[] = {
        {"direct", TASK_DIRECT, &directProc, KEY_DIRECT},
        {"timers", TASK_TIMERS, &timersProc, KEY_PAGE_TMR},
        {"sys", TASK_SYS, &sysProc, KEY_PAGE_SYS},
        {"chklst", TASK_CHKLST, &chklstProc, KEY_PAGE_CHK},
    };
};

// Two page keys in one instant: the first page is told to open and then to leave, and its thread
// runs only after the second page has opened and taken the shared context, which it keeps while
// it is shown. The first page must not wait for the context (it would wait for good, its leave key
// unread behind it, and the pilot's keys would pile up in its queue): it stays hidden. Later the
// context is handed from page to page as ever.
TEST_F(SharedContextPages, APageToldToLeaveBeforeItRanNeverWaitsForTheContextOfThePageShownAfterIt)
{
    const Page& direct = kPages[0];
    const Page& timers = kPages[1];
    const Page& sys = kPages[2];
    const Page& chklst = kPages[3];
    struct Case {
        const Page& first;   // told to open, then to leave
        const Page& then;    // shown after it, holding the context first
    } cases[] = {{direct, chklst}, {timers, chklst}, {sys, chklst}, {chklst, sys}};
    DisplayContext* shared = gfxGetContext(CTX_SHARED);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.name << " before " << c.then.name);
        for (const Page& p : kPages) step(p);   // its two keys come first in its queue
        key(c.first.key);
        key(c.then.key);
        drainOthers();
        step(c.then);
        ASSERT_EQ(c.then.process->state, kShown);

        EXPECT_TRUE(stepsWithoutWaitingForGood(c.first)) << "it waited behind the page shown after it";
        step(c.first);   // its leave key
        EXPECT_EQ(c.first.process->state, kHidden);
        EXPECT_EQ(c.then.process->state, kShown);
        EXPECT_TRUE(gfxContextVisible(shared)) << "still the page shown after it";

        // The next opening of the first page: the page shown leaves and hands the context over.
        key(c.first.key);
        for (int round = 0; round < 2; ++round) {
            step(c.then);
            step(c.first);
        }
        EXPECT_EQ(c.first.process->state, kShown);
        EXPECT_EQ(c.then.process->state, kHidden);
        EXPECT_TRUE(gfxContextVisible(shared));
        key(KEY_MAP);
        for (const Page& p : kPages) step(p);
        EXPECT_EQ(c.first.process->state, kHidden);
        EXPECT_FALSE(gfxContextVisible(shared));
        drainOthers();
    }
}

}  // namespace
