// The user-waypoint page with its process on the test thread (running as its own task, which the
// side menu knows), on a small database and a drive of its own: the USER key before the database
// is loaded, the empty store, a waypoint made where the pan page's MRK asked for it, the full
// store, the overwrite question and the flight-plan guard on changing, deleting and overwriting,
// the delete question, the hand-over to the information page and the reference entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "ctx_ids.h"
#include "db.h"
#include "db_format.h"
#include "db_user.h"
#include "file.h"
#include "fp.h"
#include "geo.h"
#include "geotext.h"
#include "gps.h"
#include "hosttask.h"
#include "info.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "navdb_image.h"
#include "p_key.h"
#include "p_userwp.h"
#include "plan_route.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"
#include "userwp_page.h"

namespace {

// Runs userwpProc step by step on the test thread and judges it by its page record, the signals it
// posts, the side menu and the visible contexts. SetUp starts the process but leaves out
// SIG_USERWP_DB_READY, so each test calls ready() itself, mostly after filling the store with
// add(). Input goes through key(), which sends and then settles, so the page can be checked on the
// next line. Posted signals pile up until drained, so a test that counts them calls drainAll()
// just before the key it is about. Several tests write straight into the edit record to place the
// cursor or a text without turning knobs.
Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

class UserWaypointPage : public UiProcessTest {
protected:
    // The record the test fills and the shared copy it is published to. Both are members because
    // the registration is given their addresses and the page asks for the position long after
    // SetUp has returned.
    GpsData gps{}, gpsShared{};

    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        navdbInstall(navdbSmallImage());
        CreateFlightSemaphores();
        LoadLibraryFiles();
        FpInit(1);
        // The task name and the menu owner go together: the page sets up the side menu while
        // running as TASK_USERWP, and the tests read the labels back through menu().
        hostSetCurrentTask(kTaskTable[TASK_USERWP].name);
        menuSetOwner(TASK_USERWP);
        // The position is filled in and published before the process first runs, because a new
        // waypoint started with "New" takes it as its default place.
        gps.fixValid = 1;
        gps.latitude = sc(47.5);
        gps.longitude = sc(-122.25);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 0), 1);
        UpdateCommonData(CDTS_GPS);
        run({&userwpProc});
        // Drops whatever the start-up posted, so that a test can expect exactly one signal from
        // its first key.
        drainAll();
    }
    void TearDown() override
    {
        // The task name and the installed database are global and would otherwise carry over into
        // the next test.
        hostSetCurrentTask("");
        navdbInstall({});
        UiProcessTest::TearDown();
    }
    void ready()
    {
        send(TASK_USERWP, SIG_USERWP_DB_READY);
        settle();
    }
    void key(uint8_t code)
    {
        send(TASK_USERWP, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) key(c);
    }
    // Sends what the pan page sends: eight bytes, latitude first and longitude from offset 4, both
    // little-endian semicircles. This only leaves a position pending; the USER key has to follow
    // for the page to open on it.
    void createAt(Semicircle lat, Semicircle lon)
    {
        std::vector<uint8_t> payload(8);
        writeLeS32(payload.data(), lat);
        writeLeS32(payload.data() + 4, lon);
        send(TASK_USERWP, SIG_CREATE_USER_WAYPOINT, payload, makePid(TASK_PAN, 1));
        settle();
    }
    // Stores a waypoint directly, past the page and its questions. DbUserNewForm fills the form
    // first, and only the identifier and position are replaced. The identifier is padded to five
    // characters after the "#", so "A" is stored as "#A" and four blanks. Failures are reported
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    static DbKey add(const char* ident, const char* lat = " 47@30.00N", const char* lon = "122@18.00W")
    {
        UserWaypointForm f{};
        EXPECT_EQ(DbUserNewForm(&f), DBU_DONE);
        std::snprintf(f.ident, sizeof f.ident, "#%-5s", ident);
        std::snprintf(f.latText, sizeof f.latText, "%s", lat);
        std::snprintf(f.lonText, sizeof f.lonText, "%s", lon);
        DbKey key = 0;
        EXPECT_EQ(DbUserAdd(&f, &key, 0), DBU_DONE) << ident;
        return key;
    }
    static const UserWptPage& page() { return userwpPage(); }
    static std::string text(int32_t field) { return page().edit.fields.text[field]; }
    static bool shows(uint8_t colour, int32_t y0 = 0, int32_t y1 = -1)
    {
        return contextHasColour(gfxGetContext(CTX_USERWPT), colour, y0, y1);
    }
    // The page's function key 2 as last sent: state and label.
    std::pair<int, std::string> softkey2()
    {
        // Stays at -1 with an empty label when no message for key 2 came. The queue is emptied by
        // reading, so a second call sees only what was sent since the first. Byte 0 is the key
        // number, byte 2 the state and the label starts at byte 3, hence the minimum size of 4.
        std::pair<int, std::string> last{-1, ""};
        for (const auto& s : drain(TASK_KEY))
            if (s.signal == SIG_SOFTKEY && s.payload.size() >= 4 && s.payload[0] == 2)
                last = {s.payload[2], std::string(reinterpret_cast<const char*>(&s.payload[3]))};
        return last;
    }
    static MenuState menu()
    {
        MenuState m{};
        menuSave(&m);
        return m;
    }
    TempDataDir dir_;
};

TEST_F(UserWaypointPage, BeforeTheDatabaseTheKeyGivesTheFocusBack)
{
    key(KEY_PAGE_USER);
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].signal, SIG_RETURN_FOCUS);
    EXPECT_EQ(focus[0].payload.at(0), 18);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_USERWPT)));
    ready();
    key(KEY_PAGE_USER);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_USERWPT)));
    EXPECT_EQ(userwpProc.state, USERWP_SHOWN);
}

TEST_F(UserWaypointPage, AnEmptyStoreShowsNoUserWaypointAndOffersNewAndSearch)
{
    ready();
    key(KEY_PAGE_USER);
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(page().storeEmpty, 1);
    EXPECT_TRUE(shows(31, 95, 115)) << "No User Waypoint";
    const MenuState m = menu();
    EXPECT_STREQ(m.labels[0], "New");
    EXPECT_STREQ(m.labels[1], "Search");
    EXPECT_STREQ(m.labels[2], "");
    // No label is marked while the store is empty; once there are waypoints to look through,
    // "Search" carries the mark.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.attributes[i], 0) << i;
    // With a waypoint in view these keys would edit it, ask to delete it, step to another one or
    // switch between spelling and listing. With none they must change neither the mode nor the
    // pop-up.
    keys({KEY_LINE3, KEY_CLR, KEY_INNER_RIGHT, KEY_CRSR});
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(page().popup, USERWP_POPUP_NONE);
    // "New" on a fresh store offers the first free slot.
    key(KEY_LINE1);
    EXPECT_EQ(page().mode, USERWP_NEW);
    EXPECT_EQ(text(UWF_IDENT), "#U0000");
    EXPECT_EQ(text(UWF_FREQ), "118.000");
    EXPECT_EQ(menu().attributes[0], 1);
    char lat[kGeoTextSize], lon[kGeoTextSize];
    // The expected texts come from the same conversion, applied to the position SetUp published,
    // so they can be compared exactly.
    GeoPosToText(sc(47.5), sc(-122.25), lat, lon);
    EXPECT_EQ(text(UWF_LAT), lat) << "the present position";
    EXPECT_EQ(text(UWF_LON), lon);
}

// "Search" goes back to looking through the waypoints, on the first in identifier order, from "New"
// and from "Edit" without storing: the new waypoint and the change are dropped.
TEST_F(UserWaypointPage, SearchLeavesNewOrEditWithoutStoring)
{
    ready();
    key(KEY_PAGE_USER);
    keys({KEY_LINE1, KEY_INNER_RIGHT, KEY_LINE2});
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(page().storeEmpty, 1) << "nothing stored";
    EXPECT_TRUE(shows(31, 95, 115)) << "No User Waypoint";
    EXPECT_EQ(DbUserCount(), 0);

    // Added while the page is already open, and in reverse order, so that finding "#AAA" first
    // shows sorting by identifier and not by time of entry.
    add("BBB");
    add("AAA");
    key(KEY_LINE2);   // already looking through them: nothing
    keys({KEY_LINE1, KEY_INNER_RIGHT, KEY_LINE2});   // New, a letter, Search
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(text(UWF_IDENT), "#AAA  ") << "the first in identifier order";
    EXPECT_EQ(menu().attributes[1], 1) << "Search lit";
    EXPECT_EQ(DbUserCount(), 2) << "the new waypoint dropped";
    keys({KEY_LINE3, KEY_INNER_RIGHT, KEY_LINE2});   // Edit, a new first letter, Search
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(DbUserCount(), 2);
    // The lookup takes the unused places as underscores. A key other than 0 means the old
    // identifier is still held, so the new first letter never reached the store.
    EXPECT_NE(UserWptHolderOf("#AAA__", 0), 0u) << "the change dropped";
    EXPECT_EQ(text(UWF_IDENT), "#AAA  ");
}

// MRK on the pan page sends the cursor's position, then the USER key comes: the page opens on a
// new waypoint there, and ENTER stores it.
TEST_F(UserWaypointPage, AWaypointMarkedOnThePanPageIsMadeAtTheCursor)
{
    ready();
    const Semicircle lat = sc(47.61), lon = sc(-122.33);
    createAt(lat, lon);
    key(KEY_PAGE_USER);
    EXPECT_EQ(page().mode, USERWP_NEW);
    // Opening the page uses up the request; left set, it would start another new waypoint at the
    // next opening.
    EXPECT_EQ(page().pendingCreate, 0);
    EXPECT_EQ(text(UWF_IDENT), "#U0000");
    char latText[kGeoTextSize], lonText[kGeoTextSize];
    GeoPosToText(lat, lon, latText, lonText);
    EXPECT_EQ(text(UWF_LAT), latText);
    EXPECT_EQ(text(UWF_LON), lonText);
    EXPECT_EQ(menu().attributes[0], 1) << "New is marked";
    key(KEY_ENTER);
    EXPECT_EQ(DbUserCount(), 1);
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(std::string(page().viewed.ident).substr(0, 6), "#U0000");
    EXPECT_EQ(page().viewed.type, DBR_USER);
    float d = 0, b = 0;
    // Compared by distance because a stored position does not keep every bit: the overwrite test
    // below shows the low eight bits cleared.
    GeoDistBearing(lat, lon, page().viewed.lat, page().viewed.lon, d, b);
    EXPECT_LT(d, 0.02) << "placed where the cursor was";
    EXPECT_EQ(menu().attributes[1], 1) << "Search is marked in view";
    EXPECT_STREQ(menu().labels[2], "Edit");
    // A second MRK: the next free slot.
    createAt(sc(47.7), lon);
    // The second request arrived while the page was shown, so the page is closed and opened again
    // to take it up. "#U0000" is stored by now, which makes "#U0001" the first free name.
    key(KEY_MAP);
    EXPECT_EQ(userwpProc.state, USERWP_HIDDEN);
    key(KEY_PAGE_USER);
    EXPECT_EQ(text(UWF_IDENT), "#U0001");
}

TEST_F(UserWaypointPage, FiveHundredWaypointsFillTheStore)
{
    for (int i = 0; i < 500; ++i) {
        char ident[8];
        // Gives W000 to W499, all different, so that no waypoint is refused as already existing.
        std::snprintf(ident, sizeof ident, "W%03d", i);
        add(ident);
    }
    ASSERT_EQ(DbUserFreeSlots(), 0u);
    ready();
    createAt(sc(47.0), sc(-122.0));
    key(KEY_PAGE_USER);
    EXPECT_EQ(page().popup, USERWP_POPUP_NOTICE);
    EXPECT_STREQ(page().notice, "Storage Full");
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(page().pendingCreate, 1) << "the position stays pending";
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    key(KEY_ENTER);
    EXPECT_EQ(page().popup, USERWP_POPUP_NOTICE) << "only CLR closes it";
    key(KEY_CLR);
    EXPECT_EQ(page().popup, USERWP_POPUP_NONE);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    key(KEY_LINE1);
    EXPECT_STREQ(page().notice, "Storage Full");
    EXPECT_EQ(DbUserCount(), 500);
}

TEST_F(UserWaypointPage, AnIdentifierTakenAsksBeforeOverwriting)
{
    // Lies away from the present position, so the latitude at the end tells which of the two
    // waypoints survived.
    add("A", " 47@00.00N", "122@00.00W");
    ready();
    key(KEY_PAGE_USER);
    // CLR while entering a new waypoint blanks the identifier. One step right from a blank gives
    // "A", which matches the stored name although one is filled up with underscores and the other
    // with blanks.
    keys({KEY_LINE1, KEY_CLR});
    EXPECT_EQ(text(UWF_IDENT), "#_____");
    key(KEY_INNER_RIGHT);   // "#A____"
    key(KEY_ENTER);
    EXPECT_EQ(page().popup, USERWP_POPUP_OVERWRITE);
    EXPECT_EQ(page().storeResult, DBU_EXISTS);
    key(KEY_CLR);   // back to editing
    EXPECT_EQ(page().popup, USERWP_POPUP_NONE);
    EXPECT_EQ(page().mode, USERWP_NEW);
    // The first ENTER raises the question again and the second answers it. The count stays at 1
    // because the old waypoint is replaced, not joined by another.
    key(KEY_ENTER);
    key(KEY_ENTER);   // yes: the other one goes
    EXPECT_EQ(page().mode, USERWP_VIEW);
    EXPECT_EQ(DbUserCount(), 1);
    // The stored latitude has its low byte cleared: 47.5 degrees is about 566697074 semicircles
    // and is kept as 566696960.
    EXPECT_EQ(page().viewed.lat, sc(47.5) & ~0xFF) << "the new one at the present position";
}

// A waypoint a flight plan uses is neither changed, deleted nor overwritten.
TEST_F(UserWaypointPage, AWaypointInAFlightPlanIsKeptAsItIs)
{
    const DbKey used = add("USED", " 47@00.00N", "122@00.00W");
    // Puts the waypoint between two airports of the small database, so the active plan refers to
    // it before the page is opened.
    ASSERT_TRUE(activateRoute(GetWaypoint(navdbFindRecord(DBR_AIRPORT, "KTST")), {GetWaypoint(used)},
                              GetWaypoint(navdbFindRecord(DBR_AIRPORT, "KOTH"))));
    drainAll();
    ready();
    key(KEY_PAGE_USER);
    ASSERT_EQ(page().viewed.key, used);
    key(KEY_LINE3);
    EXPECT_EQ(page().popup, USERWP_POPUP_NOTICE);
    EXPECT_STREQ(page().notice, "In Flight Plan");
    EXPECT_STREQ(page().noticeLine3, "Cannot Modify");
    EXPECT_EQ(page().mode, USERWP_VIEW);
    // The first CLR closes the notice; the second asks for deletion and is refused with a notice
    // of its own, which the CLR after the check closes.
    key(KEY_CLR);
    key(KEY_CLR);
    EXPECT_STREQ(page().noticeLine3, "Cannot Delete");
    key(KEY_CLR);
    // A new waypoint with its identifier: no overwrite question.
    keys({KEY_LINE1, KEY_CLR});
    for (uint8_t k : {KEY_INNER_LEFT, KEY_OUTER_RIGHT}) key(k);   // "#9" then column 3
    EXPECT_EQ(page().edit.column, 3);
    EXPECT_EQ(page().popup, USERWP_POPUP_NONE);
    // Written straight into the edit buffer to save the knob turns, with an underscore in the
    // unused place as the page itself leaves it.
    std::snprintf(userwpPage().edit.fields.text[UWF_IDENT], kUserWptTextSize, "#USED_");
    key(KEY_ENTER);
    EXPECT_EQ(page().popup, USERWP_POPUP_NOTICE);
    EXPECT_STREQ(page().noticeLine3, "Cannot Modify");
    EXPECT_EQ(DbUserCount(), 1);
    float d = 0, b = 0;
    GeoDistBearing(GetWaypoint(used).lat, GetWaypoint(used).lon, sc(47.0), sc(-122.0), d, b);
    EXPECT_LT(d, 0.01) << "untouched";
}

TEST_F(UserWaypointPage, DeleteAsksFirst)
{
    add("ONE");
    ready();
    key(KEY_PAGE_USER);
    key(KEY_CLR);
    EXPECT_EQ(page().popup, USERWP_POPUP_DELETE);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(page().popup, USERWP_POPUP_DELETE) << "other keys wait";
    // CLR has two meanings here: in the view it asks for deletion, in the question it means no.
    // The pair of keys below therefore asks again and then confirms with ENTER.
    key(KEY_CLR);
    EXPECT_EQ(DbUserCount(), 1);
    keys({KEY_CLR, KEY_ENTER});
    EXPECT_EQ(DbUserCount(), 0);
    EXPECT_EQ(page().storeEmpty, 1);
    EXPECT_EQ(page().popup, USERWP_POPUP_NONE);
    EXPECT_TRUE(shows(31, 95, 115)) << "No User Waypoint";
}

TEST_F(UserWaypointPage, ViewSpellsOrListsAndInfoTakesTheWaypoint)
{
    add("ALPHA");
    add("BRAVO");
    ready();
    key(KEY_PAGE_USER);
    EXPECT_EQ(std::string(page().viewed.ident).substr(0, 6), "#ALPHA");
    // Spelling: the outer knob walks columns 2-6 round.
    keys({KEY_OUTER_LEFT});
    EXPECT_EQ(page().edit.column, 6);
    // From column 6 the first step wraps to 2, passing over column 1 with its fixed "#", and the
    // second reaches 3.
    keys({KEY_OUTER_RIGHT, KEY_OUTER_RIGHT});
    EXPECT_EQ(page().edit.column, 3);
    // CRSR switches from spelling to listing, where the inner knob steps through whole waypoints
    // instead of letters.
    key(KEY_CRSR);
    EXPECT_EQ(page().spellMode, 0);
    key(KEY_INNER_RIGHT);
    EXPECT_EQ(std::string(page().viewed.ident).substr(0, 6), "#BRAVO") << "the list's next waypoint";
    EXPECT_EQ(text(UWF_IDENT), "#BRAVO");
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(page().edit.column, 1) << "the outer knob does nothing while listing";
    drainAll();
    key(KEY_INFO);
    EXPECT_EQ(userwpProc.state, USERWP_HIDDEN);
    const auto info = drain(TASK_INFO);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].signal, SIG_SHOW_WAYPOINT);
    ASSERT_EQ(info[0].payload.size(), 25u);
    WaypointRef shown{};
    // The payload is plain bytes, so the record is copied out before its fields are read.
    std::memcpy(&shown, info[0].payload.data(), sizeof shown);
    EXPECT_EQ(shown.key, page().viewed.key);
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].payload.at(0), 14);
}

TEST_F(UserWaypointPage, TheReferenceEntryGivesRadialAndDistance)
{
    ready();
    key(KEY_PAGE_USER);
    key(KEY_LINE1);
    drainAll();
    // Places the cursor on the reference field, where ENTER opens the reference entry instead of
    // storing the waypoint.
    userwpPage().edit.field = UWF_REFERENCE;
    userwpPage().edit.column = 1;
    key(KEY_ENTER);
    EXPECT_EQ(page().mode, USERWP_REFERENCE);
    EXPECT_EQ(page().prevMode, USERWP_NEW);
    EXPECT_EQ(softkey2(), (std::pair<int, std::string>{SOFTKEY_NORMAL, "BACK"}));
    key(KEY_BACK);
    EXPECT_EQ(page().mode, USERWP_NEW) << "BACK gives the entry up";
    EXPECT_EQ(text(UWF_REFERENCE), "");
    EXPECT_EQ(softkey2().first, SOFTKEY_BLANK);
    // The cursor is still on the reference field after BACK, so ENTER alone opens the entry again.
    key(KEY_ENTER);
    EXPECT_EQ(page().mode, USERWP_REFERENCE);
    // Accepts the waypoint shown. The cursor moves on to the distance, and distance and radial are
    // filled in, replacing their underscore placeholders.
    key(KEY_ENTER);
    EXPECT_EQ(page().mode, USERWP_NEW);
    EXPECT_NE(text(UWF_REFERENCE), "") << "the waypoint the entry showed";
    EXPECT_NE(page().edit.reference.type, 0);
    EXPECT_EQ(page().edit.field, UWF_DISTANCE);
    EXPECT_EQ(page().edit.column, 1);
    EXPECT_NE(text(UWF_DISTANCE), "____._");
    EXPECT_NE(text(UWF_RADIAL), "___");
}

// The reference entry's box reaches under the side menu's boxes: the menu stands hidden while
// the entry is open (its line keys do nothing then) and comes back when BACK or ENTER closes it.
TEST_F(UserWaypointPage, TheSideMenuStandsAsideWhileTheReferenceIsEntered)
{
    ready();
    key(KEY_PAGE_USER);
    key(KEY_LINE1);
    const DisplayContext* menuCtx = gfxGetContext(CTX_RMENU);
    ASSERT_TRUE(gfxContextVisible(menuCtx));
    // Tries both ways of closing the entry. The field is set anew in each pass because accepting
    // with ENTER moves the cursor on to the distance.
    for (const uint8_t close : {KEY_BACK, KEY_ENTER}) {
        userwpPage().edit.field = UWF_REFERENCE;
        key(KEY_ENTER);
        ASSERT_EQ(page().mode, USERWP_REFERENCE);
        EXPECT_FALSE(gfxContextVisible(menuCtx)) << "while the entry is open";
        key(KEY_LINE2);   // "Search", not shown
        EXPECT_EQ(page().mode, USERWP_REFERENCE) << "a hidden label's key does nothing";
        key(close);
        EXPECT_EQ(page().mode, USERWP_NEW);
        EXPECT_TRUE(gfxContextVisible(menuCtx)) << "back with the page, after key " << int(close);
    }
}

// A page key closes the page whatever it shows: a pop-up goes with it, a reference entry ends;
// DIRECT takes the viewed waypoint to the direct-to page.
TEST_F(UserWaypointPage, PageKeysCloseThePageWithItsPopupOrEntry)
{
    add("ONE");
    ready();
    key(KEY_PAGE_USER);
    key(KEY_CLR);
    ASSERT_TRUE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    // Leaving with the delete question open counts as no: the question disappears with the page
    // and the waypoint stays.
    key(KEY_MAP);
    EXPECT_EQ(userwpProc.state, USERWP_HIDDEN);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_CONFIRM)));
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_USERWPT)));
    EXPECT_EQ(DbUserCount(), 1);

    key(KEY_PAGE_USER);
    EXPECT_EQ(page().popup, USERWP_POPUP_NONE);
    key(KEY_LINE1);
    userwpPage().edit.field = UWF_REFERENCE;
    key(KEY_ENTER);
    ASSERT_EQ(page().mode, USERWP_REFERENCE);
    // This flag belongs to the database search, not to the page record, so leaving the page has to
    // clear it separately.
    EXPECT_EQ(g_dbSearch.entryShown, 1);
    key(KEY_PAGE_FPL);
    EXPECT_EQ(g_dbSearch.entryShown, 0) << "the entry no longer draws into the hidden page";
    // The entry ends as BACK would end it, returning to the mode it was opened from, even though
    // the page is hidden by now.
    EXPECT_EQ(page().mode, USERWP_NEW);

    key(KEY_PAGE_USER);
    // Opening the page may post signals of its own; they are dropped so that the single ones
    // counted below come from DIRECT.
    drainAll();
    key(KEY_DIRECT);
    EXPECT_EQ(userwpProc.state, USERWP_HIDDEN);
    const auto direct = drain(TASK_DIRECT);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].signal, SIG_SHOW_WAYPOINT);
    WaypointRef shown{};
    std::memcpy(&shown, direct[0].payload.data(), sizeof shown);
    EXPECT_EQ(shown.type, DBR_USER);
    EXPECT_EQ(std::string(shown.ident).substr(0, 6), "#ONE  ");
    const auto focus = drain(TASK_UI_MAI);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].payload.at(0), 12);
}

}  // namespace
