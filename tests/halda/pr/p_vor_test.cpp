// The VOR/ILS page with its process on the test thread (running as its own task, which the side
// menu knows) on the manual clock, a fake device behind the radio port recording every NAV
// sentence and a drive of its own: the start-up frequencies and the VOR box, knob tuning with its
// band wraps, the radial display, tuning requests, the exchange with back course, the receiver's
// supervision (with and without the simulated source, whatever the start order), the test log,
// the recent list and the user list with channel saving.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "COM_SERL.h"
#include "cdts.h"
#include "cio.h"
#include "crc32.h"
#include "ctx_ids.h"
#include "db.h"
#include "db_near.h"
#include "display_fixture.h"
#include "file.h"
#include "gps.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "link_queue.h"
#include "msg.h"
#include "os.h"
#include "p_vor.h"
#include "navdb_image.h"
#include "navzd.h"
#include "radio_lines.h"
#include "sim_radio.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"
#include "vor_page.h"

namespace {

constexpr int32_t kNavComm = 1;
std::vector<std::string> g_writes;
using Receive = void (*)(const uint8_t*, int32_t);
Receive g_receive = nullptr;

int32_t deviceOpen(int32_t value, void* argument, int32_t* error)
{
    if (value == kNavComm) g_receive = reinterpret_cast<Receive>(argument);
    *error = CIO_OK;
    return value;
}
void deviceWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    g_writes.emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(length));
    *error = CIO_OK;
}

std::string freqChars(uint32_t hz)
{
    uint8_t a = 0, b = 0;
    NavMsgFreqChars(hz, &a, &b);
    return std::string{static_cast<char>(a), static_cast<char>(b)};
}

class VorPageTest : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};
    CdiData cdi{}, cdiShared{};
    TempDataDir dir;
    bool gpsAlive = true;     // the position process publishes every 100 ms
    bool radioAlive = false;  // the receiver reports every 100 ms
    uint32_t radioActive = 113900000, radioStandby = 108000000;

    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_writes.clear();
        g_receive = nullptr;
        actAsTask(TASK_VOR);
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_EQ(cioInstall("NavComm", kNavComm, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr), 0);
        NavCommInit();
        ASSERT_EQ(NavCommPortOpen(), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_CDI, &cdi, &cdiShared, sizeof cdi, 0), 1);
        UpdateCommonData(CDTS_SYSMODE);
        source(POSITION_SOURCE_SIMULATOR);
    }
    void TearDown() override
    {
        NavCommPowerOff();
        UiProcessTest::TearDown();
    }
    void source(int32_t s)
    {
        gps.source = s;
        gps.fixValid = 1;
        UpdateCommonData(CDTS_GPS);
    }
    void start()
    {
        run({&vorProc});
        tick(300);
        drainAll();
        g_writes.clear();
    }
    // A receiver report: the frequencies (and a monitor letter) as sentence 28 carries them.
    void report(const std::string& more = "")
    {
        const std::string line = radioLine('V', "28" + freqChars(radioActive) + freqChars(radioStandby) + "N");
        g_receive(reinterpret_cast<const uint8_t*>(line.data()), static_cast<int32_t>(line.size()));
        if (!more.empty()) g_receive(reinterpret_cast<const uint8_t*>(more.data()), static_cast<int32_t>(more.size()));
        runLinkQueue(QUEUE_NAVCOMM_RX, NavCommRxByte);
    }
    // Time passes in 100 ms steps: the shared data age as the tick task ages them.
    void tick(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            if (gpsAlive) UpdateCommonData(CDTS_GPS);
            if (radioAlive) report();
            AgeCommonData();
            advance(100);
        }
    }
    void key(uint8_t code)
    {
        send(TASK_VOR, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
    }
    void keys(std::initializer_list<uint8_t> codes)
    {
        for (uint8_t c : codes) key(c);
    }
    void tune(const char* text, int32_t flag)
    {
        std::vector<uint8_t> payload(46, 0);
        std::memcpy(payload.data(), text, std::strlen(text));
        writeLeS32(payload.data() + 42, flag);
        send(TASK_VOR, SIG_TUNE_FREQUENCY, payload, makePid(TASK_NRST, 1));
        settle();
    }
    // The messages 18 posted since the last call: their actions.
    std::vector<int> radioMessages()
    {
        std::vector<int> out;
        for (const Sent& s : drain(TASK_MSG))
            if (s.signal == SIG_POST_MESSAGE && s.payload[0] == MSG_NAV_RADIO_LOST) out.push_back(s.payload[2]);
        return out;
    }
    bool wrote(const std::string& prefix) const
    {
        for (const std::string& w : g_writes)
            if (w.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    static VorPage& page() { return vorPage(); }
    static std::string menuLabel(int i)
    {
        MenuState m{};
        menuSave(&m);
        return m.labels[i];
    }
    static uint8_t menuMark(int i)
    {
        MenuState m{};
        menuSave(&m);
        return m.attributes[i];
    }
    // The screen with only one context's show buffer at its place.
    static std::vector<uint8_t> contextScreen(int32_t ctx)
    {
        const DisplayContext* dc = gfxGetContext(ctx);
        std::vector<uint8_t> screen(320 * 240, 0);
        for (int32_t y = 0; y < dc->height; ++y)
            for (int32_t x = 0; x < dc->width; ++x)
                screen[static_cast<size_t>((dc->y + y) * 320 + dc->x + x)] = dc->show[y * dc->width + x];
        return screen;
    }
    static void golden(const std::string& name, int32_t ctx)
    {
        expectGoldenScreen(name, contextScreen(ctx), std::string(QOR_SOURCE_DIR) + "/tests/data/vor/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/vor-" + name + "-actual.png");
    }
    // The file "C:\USER\TESTLOG" as a record, with its CRC checked.
    VorTestLog storedLog()
    {
        const std::vector<uint8_t> bytes = dir.read("USER/TESTLOG.DAT");
        VorTestLog log{};
        EXPECT_EQ(bytes.size(), sizeof log + 4);
        if (bytes.size() != sizeof log + 4) return log;
        EXPECT_EQ(readLe32(bytes.data() + sizeof log), Crc32Update(0, bytes.data(), sizeof log));
        std::memcpy(&log, bytes.data(), sizeof log);
        return log;
    }
    void layLog(const VorTestLog& log)
    {
        std::vector<uint8_t> bytes(sizeof log + 4);
        std::memcpy(bytes.data(), &log, sizeof log);
        writeLe32(bytes.data() + sizeof log, Crc32Update(0, bytes.data(), sizeof log));
        dir.write("USER/TESTLOG.DAT", bytes);
    }
};

// At start in simulator mode: 108.00 active, 108.10 standby (the first two recent entries), the
// distance "--.-" (no station found) and "vor" in place of an identifier.
TEST_F(VorPageTest, StartsOnTheFirstTwoRecentFrequenciesWithDashesAndVor)
{
    start();
    EXPECT_EQ(page().activeHz, 108000000u);
    EXPECT_EQ(page().standbyHz, 108100000u);
    EXPECT_EQ(page().simulated, 1);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_VOR)));
    golden("box_start", CTX_VOR);
    key(KEY_VOR);
    golden("box_focused", CTX_VOR);
}

// Knob steps on the standby with the band wraps: the outer knob moves whole MHz (wrapping by
// 10 MHz at the band's ends), the inner knob moves within the MHz.
TEST_F(VorPageTest, KnobsTuneTheStandbyWithTheBandWraps)
{
    struct Case {
        const char* from;
        uint8_t key;
        uint32_t to;
    } const cases[] = {
        {"117.50", KEY_OUTER_RIGHT, 108500000},     {"108.00", KEY_OUTER_LEFT, 117000000},
        {"108.95", KEY_INNER_RIGHT_FAST, 108200000}, {"108.00", KEY_INNER_LEFT, 108950000},
        {"113.90", KEY_OUTER_RIGHT_FAST, 118900000 - 10000000}, {"110.05", KEY_INNER_LEFT_FAST, 110800000},
    };
    start();
    key(KEY_VOR);
    for (const Case& c : cases) {
        tune(c.from, 0);
        key(c.key);
        EXPECT_EQ(page().standbyHz, c.to) << c.from << " key " << int(c.key);
    }
    // The standby reaches the receiver with the next focused resend.
    g_writes.clear();
    tick(300);
    EXPECT_TRUE(wrote("$PXQVV28" + freqChars(page().standbyHz)));
}

// "to" shows the reported radial turned by 180 degrees, rounded to whole degrees.
TEST(VorRadial, ToShowsTheReciprocal)
{
    struct Case {
        uint16_t reported;
        const char* to;
    } const cases[] = {{1800, "000"}, {900, "270"}, {0, "180"}, {2700, "090"}, {3596, "180"}};
    for (const Case& c : cases) {
        char text[8];
        NavMsgFormatRadial(vorReciprocalRadial(c.reported), text, sizeof text);
        EXPECT_STREQ(text, c.to) << c.reported;
    }
    int32_t shown = 0;
    char unit = 0;
    ASSERT_TRUE(vorDistanceInUnits(100, 2, &shown, &unit));
    EXPECT_EQ(shown, 185);
    EXPECT_EQ(unit, '.');
    EXPECT_FALSE(vorDistanceInUnits(100, 3, &shown, &unit)) << "an unknown unit";
}

// A tuning request: flag 1 makes the frequency active (the old active goes to the standby, the
// recent list takes it first), flag 0 loads the standby; a text that is no NAV frequency and a
// request while the receiver is silent (not simulated) tune nothing.
TEST_F(VorPageTest, TuningRequestsFromOtherPages)
{
    start();
    tune("116.80", 1);
    EXPECT_EQ(page().activeHz, 116800000u);
    EXPECT_EQ(page().standbyHz, 108000000u);
    EXPECT_EQ(NavMsgDecodeChannel(page().recent[0]), 116800000u);
    EXPECT_TRUE(wrote("$PXQVV27" + freqChars(116800000)));
    tune("110.30", 0);
    EXPECT_EQ(page().standbyHz, 110300000u);
    for (const char* bad : {"118.00", "107.95", "11x.30", "110.33", ""}) {
        tune(bad, 0);
        EXPECT_EQ(page().standbyHz, 110300000u) << bad;
    }
}

// The recent list: an entry third moves to the top keeping the others' order; a new frequency
// drops the oldest; the first again changes nothing.
TEST_F(VorPageTest, RecentListMoveToFront)
{
    start();
    const std::vector<uint16_t> before(page().recent, page().recent + 8);
    vorRecentAdd(NavMsgDecodeChannel(before[2]));
    EXPECT_EQ(page().recent[0], before[2]);
    EXPECT_EQ(page().recent[1], before[0]);
    EXPECT_EQ(page().recent[2], before[1]);
    EXPECT_EQ(page().recent[3], before[3]);
    vorRecentAdd(115000000);
    EXPECT_EQ(NavMsgDecodeChannel(page().recent[0]), 115000000u);
    EXPECT_EQ(page().recent[7], before[6]) << "the oldest dropped out";
    vorRecentAdd(118000000);
    EXPECT_EQ(NavMsgDecodeChannel(page().recent[0]), 115000000u) << "outside the band: not kept";
}

// With a localizer active the menu offers "Back CRS"; back course on sends "B"; the exchange then
// turns it off and sends "N".
TEST_F(VorPageTest, ExchangeEndsBackCourse)
{
    start();
    tune("108.10", 1);
    ASSERT_EQ(page().activeIsVor, 0);
    key(KEY_VOR);
    key(KEY_ENTER);
    EXPECT_EQ(menuLabel(2), "Back CRS");
    g_writes.clear();
    key(KEY_LINE3);
    EXPECT_EQ(page().backCourse, 1);
    EXPECT_EQ(page().cdiCode, VOR_CDI_BACK);
    EXPECT_TRUE(wrote("$PXQVV47B"));
    EXPECT_EQ(menuMark(2), MENU_MARKED);
    key(VOR_KEY_FLIP);
    EXPECT_EQ(page().backCourse, 0);
    EXPECT_EQ(page().cdiCode, VOR_CDI_NAV);
    EXPECT_TRUE(wrote("$PXQVV47N"));
    EXPECT_EQ(page().activeHz, 108000000u);
    EXPECT_EQ(menuLabel(2), "ID/To/Fr") << "a VOR active now";
    key(KEY_LINE3);
    EXPECT_EQ(page().radialDisplay, 1);
    key(KEY_LINE3);
    key(KEY_LINE3);
    EXPECT_EQ(page().radialDisplay, 0) << "identifier, to, from, identifier";
}

// In simulator mode message 18 is never raised, whatever came first: the end of the start-up or
// the first current position record (here the record comes 3 s after SIG_SYSTEM_READY).
TEST_F(VorPageTest, SimulatorModeNeverRaisesMessage18WhateverTheStartOrder)
{
    gpsAlive = false;
    InitCommonData();   // no record published yet
    RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000);
    RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0);
    RegisterCommonData(CDTS_CDI, &cdi, &cdiShared, sizeof cdi, 0);
    NavMsgRegisterData();
    run({&vorProc});
    send(TASK_VOR, SIG_SYSTEM_READY, {KEY_COM});
    tick(3000);
    EXPECT_TRUE(radioMessages().empty()) << "the mode is not known yet";
    EXPECT_EQ(page().mode, VOR_MODE_UNKNOWN);
    gpsAlive = true;
    source(POSITION_SOURCE_SIMULATOR);
    tick(5000);
    EXPECT_EQ(page().simulated, 1);
    EXPECT_TRUE(radioMessages().empty());
    key(KEY_VOR);
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(page().standbyHz, 109100000u) << "the keys work without a receiver";
}

// With the GPS source and a receiver: silent for more than 2 s after the start-up raises message
// 18 once, closes the windows of the active page, colours the box and refuses the keys; the next
// report clears it and pushes the page's settings to the receiver.
TEST_F(VorPageTest, ASilentReceiverRaisesMessage18AndItsReturnClearsIt)
{
    source(POSITION_SOURCE_ENGINE);
    radioAlive = true;
    start();
    EXPECT_EQ(page().simulated, 0);
    EXPECT_EQ(page().mode, VOR_MODE_RECEIVER);
    EXPECT_EQ(page().activeHz, radioActive) << "the receiver's report adopted";
    send(TASK_VOR, SIG_SYSTEM_READY, {KEY_COM});
    tick(500);
    key(KEY_VOR);
    key(KEY_ENTER);
    key(KEY_LINE5);   // the save window
    ASSERT_EQ(page().saveShown, 1);
    radioMessages();
    radioAlive = false;
    tick(2500);
    EXPECT_EQ(radioMessages(), std::vector<int>{MSG_ACTION_RAISE});
    EXPECT_EQ(page().saveShown, 0) << "the window closed";
    EXPECT_EQ(page().menuShown, 0);
    const uint32_t standby = page().standbyHz;
    key(KEY_OUTER_RIGHT);
    EXPECT_EQ(page().standbyHz, standby) << "keys refused";
    tick(2000);
    EXPECT_TRUE(radioMessages().empty()) << "raised once";
    g_writes.clear();
    radioAlive = true;
    tick(300);
    EXPECT_EQ(radioMessages(), std::vector<int>{MSG_ACTION_CLEAR});
    EXPECT_TRUE(wrote("$PXQVV31"));
    EXPECT_TRUE(wrote("$PXQVV27"));
    EXPECT_TRUE(wrote("$PXQVV44"));
}

// ---- the test log ----------------------------------------------------------------------------------

TEST(VorTestLogFields, SteppingWrapsEachField)
{
    struct Case {
        const char* name;
        int32_t field;
        int32_t up;
        VorTestLog from;
        int32_t expect;
    };
    auto rec = [](uint8_t m, uint8_t d, int16_t y, uint8_t t, int16_t e) {
        VorTestLog l{};
        l.month = m, l.day = d, l.year = y, l.type = t, l.error = e;
        return l;
    };
    const Case cases[] = {
        {"error +5 right", 5, 1, rec(1, 1, 2002, 0, 5), -5},     {"error -5 left", 5, 0, rec(1, 1, 2002, 0, -5), 5},
        {"month 1 left", 0, 0, rec(1, 1, 2002, 0, 0), 12},        {"month 12 right", 0, 1, rec(12, 1, 2002, 0, 0), 1},
        {"type 2 right", 3, 1, rec(1, 1, 2002, 2, 0), 0},         {"type 0 left", 3, 0, rec(1, 1, 2002, 0, 0), 2},
        {"Feb 2004 day 28", 1, 1, rec(2, 28, 2004, 0, 0), 29},   {"Feb 2003 day 28", 1, 1, rec(2, 28, 2003, 0, 0), 1},
        {"Feb 2003 day 1 left", 1, 0, rec(2, 1, 2003, 0, 0), 28}, {"year", 2, 1, rec(2, 1, 2003, 0, 0), 2004},
    };
    for (const Case& c : cases) {
        VorTestLog l = c.from;
        vorTestLogStepField(l, c.field, c.up);
        const int32_t values[] = {l.month, l.day, l.year, l.type, 0, l.error};
        EXPECT_EQ(values[c.field], c.expect) << c.name;
    }
    char text[] = "AZ9 ";
    vorEditChar(text, 1, 1);
    vorEditChar(text, 2, 1);
    vorEditChar(text, 3, 1);
    vorEditChar(text, 0, 0);
    EXPECT_STREQ(text, " 0 A");
    // Characters outside the cycle (a stored text may hold any printable one) count as a blank:
    // stepping never leaves the printable range.
    char other[] = "~a~a";
    vorEditChar(other, 0, 1);
    vorEditChar(other, 1, 1);
    vorEditChar(other, 2, 0);
    vorEditChar(other, 3, 0);
    EXPECT_STREQ(other, "AA99");
}

// The first opening writes the default record (January 1, 2002, ground, 0, blank texts); edits
// live in the working record until ENTER, which writes them.
TEST_F(VorPageTest, TestLogFirstOpeningWritesTheDefaultRecord)
{
    start();
    VorTestLog none{};
    EXPECT_NE(FileRecordRead(FILE_TESTLOG, 0, &none), 0u) << "no log stored yet";
    keys({KEY_VOR, KEY_ENTER, KEY_LINE1});
    ASSERT_EQ(page().testLogShown, 1);
    const VorTestLog log = storedLog();
    EXPECT_EQ(log.month, 1);
    EXPECT_EQ(log.day, 1);
    EXPECT_EQ(log.year, 2002);
    EXPECT_EQ(log.type, 0);
    EXPECT_EQ(log.error, 0);
    EXPECT_STREQ(log.name, "             ");
    EXPECT_STREQ(log.location, "             ");
    golden("testlog_default", CTX_COMMISC);

    // EDIT without a GPS time keeps the date; CLR in mode 1 changes nothing.
    keys({VOR_KEY_EDIT, KEY_CLR});
    EXPECT_EQ(page().testLogMode, 1);
    EXPECT_EQ(page().testLog.month, 1);
    // To the location, its first character "A", then CLR in mode 2 blanks it.
    keys({KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_CRSR, KEY_INNER_RIGHT});
    EXPECT_EQ(page().testLog.location[0], 'A');
    golden("testlog_editing", CTX_COMMISC);
    key(KEY_CLR);
    EXPECT_EQ(page().testLog.location[0], ' ');
    keys({KEY_INNER_LEFT, KEY_CRSR, KEY_OUTER_RIGHT, KEY_INNER_RIGHT});   // "9", then bearing error +1
    EXPECT_EQ(page().testLog.error, 1);
    key(KEY_ENTER);
    EXPECT_EQ(page().testLogShown, 0);
    const VorTestLog saved = storedLog();
    EXPECT_EQ(saved.error, 1);
    EXPECT_EQ(saved.location[0], '9');
    EXPECT_EQ(saved.location[13], '\0') << "terminated";
}

// The log file is checked when it is read: values out of range or an unterminated text give the
// default record at the first opening, as a missing file does; a good record is shown as stored.
TEST_F(VorPageTest, TestLogFileIsValidatedWhenLoaded)
{
    VorTestLog good{};
    good.month = 3, good.day = 31, good.year = 2005, good.type = 1, good.error = -3;
    std::strcpy(good.name, "PILOT");
    std::strcpy(good.location, "KSEA VOT");
    VorTestLog badMonth = good;
    badMonth.month = 13;
    VorTestLog badDay = good;
    badDay.month = 2;
    VorTestLog badError = good;
    badError.error = 9;
    VorTestLog unterminated = good;
    std::memset(unterminated.name, 'A', sizeof unterminated.name);
    for (const VorTestLog* bad : {&badMonth, &badDay, &badError, &unterminated}) EXPECT_FALSE(vorTestLogValid(*bad));
    EXPECT_TRUE(vorTestLogValid(good));

    layLog(unterminated);
    start();
    keys({KEY_VOR, KEY_ENTER, KEY_LINE1});
    EXPECT_EQ(storedLog().year, 2002) << "the damaged record replaced by the default";
    g2pStop(vorProc, nullptr);
    InitCommonData();
    RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000);
    RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0);
    RegisterCommonData(CDTS_CDI, &cdi, &cdiShared, sizeof cdi, 0);
    NavMsgRegisterData();
    source(POSITION_SOURCE_SIMULATOR);
    layLog(good);
    g2pCreate(vorProc, 0);
    tick(300);
    keys({KEY_VOR, KEY_ENTER, KEY_LINE1});
    EXPECT_EQ(page().testLog.year, 2005);
    EXPECT_STREQ(page().testLog.name, "PILOT        ") << "padded to its 13 characters";
}

// In simulator mode EDIT takes the GPS date however late the GPS time became valid: before the
// page found the simulated source, between that and the end of the start-up, or long after it.
enum class GpsDateFrom { Start, BeforeReady, AfterReady };
class VorTestLogGpsDate : public VorPageTest, public ::testing::WithParamInterface<GpsDateFrom> {
protected:
    void dateBecomesValid()
    {
        gps.timeValid = 1;
        gps.year = 2024, gps.month = 6, gps.day = 15;
        UpdateCommonData(CDTS_GPS);
    }
};

TEST_P(VorTestLogGpsDate, EditTakesTheGpsDateWhenEverItBecameValid)
{
    if (GetParam() == GpsDateFrom::Start) dateBecomesValid();
    start();
    ASSERT_EQ(page().simulated, 1);
    if (GetParam() == GpsDateFrom::BeforeReady) dateBecomesValid();
    tick(1000);
    send(TASK_VOR, SIG_SYSTEM_READY, {KEY_COM});
    tick(500);
    if (GetParam() == GpsDateFrom::AfterReady) {
        tick(60000);
        dateBecomesValid();
        tick(500);
    }
    keys({KEY_VOR, KEY_ENTER, KEY_LINE1, VOR_KEY_EDIT});
    EXPECT_EQ(page().testLog.month, 6);
    EXPECT_EQ(page().testLog.day, 15);
    EXPECT_EQ(page().testLog.year, 2024);
    golden("testlog_gps_date", CTX_COMMISC);
    key(KEY_ENTER);
    const VorTestLog stored = storedLog();
    EXPECT_EQ(stored.month, 6);
    EXPECT_EQ(stored.day, 15);
    EXPECT_EQ(stored.year, 2024);
}

INSTANTIATE_TEST_SUITE_P(Moments, VorTestLogGpsDate,
                         ::testing::Values(GpsDateFrom::Start, GpsDateFrom::BeforeReady, GpsDateFrom::AfterReady),
                         [](const ::testing::TestParamInfo<GpsDateFrom>& i) {
                             return std::string(i.param == GpsDateFrom::Start         ? "AtStart"
                                                : i.param == GpsDateFrom::BeforeReady ? "BeforeTheStartupEnded"
                                                                                      : "AMinuteAfterIt");
                         });

// A day left beyond a newly chosen month (31 stepped from March to February) is brought into the
// month when ENTER stores the log, so the next start still reads it.
TEST_F(VorPageTest, TestLogStoresADayInsideItsMonth)
{
    VorTestLog march{};
    march.month = 3, march.day = 31, march.year = 2005;
    std::strcpy(march.name, "PILOT");
    std::strcpy(march.location, "KSEA VOT");
    layLog(march);
    start();
    keys({KEY_VOR, KEY_ENTER, KEY_LINE1, VOR_KEY_EDIT, KEY_INNER_LEFT});   // month 3 to 2
    ASSERT_EQ(page().testLog.month, 2);
    EXPECT_EQ(page().testLog.day, 31) << "shown as left until the day is changed";
    key(KEY_ENTER);
    const VorTestLog stored = storedLog();
    EXPECT_EQ(stored.day, 28);
    EXPECT_TRUE(vorTestLogValid(stored));
}

// The test log, the levels window, the save window, "User List Full" and the user list reach across
// the side menu's labels: the menu stays hidden while one of them is open and comes back with the
// recent list or the save window closed; the line keys still act.
TEST_F(VorPageTest, WideWindowsHideTheSideMenu)
{
    start();
    auto menuVisible = [] { return gfxContextVisible(gfxGetContext(CTX_RMENU)); };
    keys({KEY_VOR, KEY_ENTER});
    EXPECT_TRUE(menuVisible());
    struct Step {
        uint8_t key;
        bool visible;
        const char* what;
    };
    const Step steps[] = {
        {KEY_LINE1, false, "test log"},       {KEY_LINE4, false, "levels window"},    {KEY_LINE5, false, "save window"},
        {KEY_LINE5, true, "save window closed"}, {KEY_LINE1, false, "test log again"}, {KEY_LINE5, false, "save from the log"},
        {KEY_ENTER, false, "menu closed"},    {VOR_KEY_RCL, true, "recent list"}, {KEY_LINE4, false, "user list"},
        {KEY_LINE3, true, "recent list again"},
    };
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(menuVisible(), s.visible) << s.what;
    }
}

// Each window of the page covers the page below it all over the main area (no half of a map beside
// a list): the area is clear only where the side menu's label boxes stand while the menu is shown
// beside the window. The user list first holds the channel just saved, then is filled up.
TEST_F(VorPageTest, WindowsCoverThePageBelowSaveForTheMenusBoxes)
{
    start();
    const DisplayContext* area = gfxGetContext(CTX_COMMISC);
    struct Step {
        uint8_t key;
        const char* what;
    };
    const Step steps[] = {
        {KEY_VOR, "the box"},           {KEY_ENTER, "the menu"},          {KEY_LINE1, "test log"},
        {VOR_KEY_EDIT, "editing"},      {KEY_LINE5, "save window"},       {KEY_ENTER, "saved"},
        {VOR_KEY_RCL, "recent list"},   {KEY_LINE4, "user list"},         {KEY_CLR, "delete question"},
        {KEY_CLR, "kept"},              {KEY_LINE3, "recent list again"}, {KEY_VOR, "page left"},
        {KEY_VOR, "the box again"},     {KEY_ENTER, "the menu again"},    {KEY_LINE5, "user list full"},
    };
    std::vector<std::string> windows;
    for (const Step& s : steps) {
        if (s.key == KEY_LINE5 && page().userList.count == 1) {
            for (char c = 'B'; page().userList.count < kUserChannelSlots; ++c) {
                const char name[7] = {c, ' ', ' ', ' ', ' ', ' ', '\0'};
                ASSERT_EQ(userChannelInsert(page().userList, USER_CHANNELS_NAV, name, "112.00"), 0);
            }
        }
        key(s.key);
        if (!gfxContextVisible(area)) continue;
        windows.push_back(s.what);
        EXPECT_EQ(radioAreaCoverFaults(), 0) << s.what;
    }
    EXPECT_EQ(windows, (std::vector<std::string>{"test log", "editing", "save window", "recent list", "user list",
                                                 "delete question", "kept", "recent list again", "user list full"}));
}

// Every key the focused page can get, on each of its screens: the page either answers it and keeps
// the focus, or leaves and hands the focus back to the page under it; it never gives up the focus
// without telling the UI main process (which would leave the pilot on the page's title with keys
// that answer nothing).
TEST_F(VorPageTest, NoKeyLeavesThePilotOnAScreenThatDoesNotAnswer)
{
    start();
    struct Screen {
        const char* name;
        std::vector<uint8_t> open;   // from the VOR box
        int32_t channels;            // user channels stored first
    };
    const Screen screens[] = {
        {"the box", {}, 0},
        {"the menu", {KEY_ENTER}, 0},
        {"test log", {KEY_ENTER, KEY_LINE1}, 0},
        {"test log, a field", {KEY_ENTER, KEY_LINE1, VOR_KEY_EDIT}, 0},
        {"test log, the location's characters",
         {KEY_ENTER, KEY_LINE1, VOR_KEY_EDIT, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT, KEY_OUTER_RIGHT,
          KEY_CRSR},
         0},
        {"levels window", {KEY_ENTER, KEY_LINE4}, 0},
        {"save window", {KEY_ENTER, KEY_LINE5}, 0},
        {"user list full", {KEY_ENTER, KEY_LINE5}, kUserChannelSlots},
        {"recent list", {VOR_KEY_RCL}, 0},
        {"user list", {VOR_KEY_RCL, KEY_LINE4}, 1},
        {"delete question", {VOR_KEY_RCL, KEY_LINE4, KEY_CLR}, 1},
    };
    std::vector<uint8_t> keyCodes(std::begin(kRadioPageKeys), std::end(kRadioPageKeys));
    for (uint8_t k : {VOR_KEY_ID, VOR_KEY_MON, VOR_KEY_RCL, VOR_KEY_FLIP, VOR_KEY_LOAD_ACTIVE, VOR_KEY_LOAD_STANDBY,
                      VOR_KEY_EDIT})
        keyCodes.push_back(k);
    for (const Screen& sc : screens) {
        for (uint8_t code : keyCodes) {
            if (vorProc.state == VOR_FOCUSED) key(KEY_VOR);   // leaves
            page().userList = UserChannelList{};
            for (int32_t i = 0; i < sc.channels; ++i) {
                const char name[7] = {'A', static_cast<char>('A' + i), ' ', ' ', ' ', ' ', '\0'};
                ASSERT_TRUE(vorUserListStore(page().userList, i, name, "112.00"));
            }
            key(KEY_VOR);
            ASSERT_EQ(vorProc.state, VOR_FOCUSED);
            for (uint8_t k : sc.open) key(k);
            drainAll();
            key(code);
            expectFocusKeptOrHandedBack(vorProc.state == VOR_FOCUSED,
                                        std::string(sc.name) + ", key " + std::to_string(code));
            drainAll();
        }
    }
}

// ---- recall lists and channel saving ---------------------------------------------------------------

// Saving the active frequency as "NEW" edited to "OEW", the list in name order; a frequency
// outside 108.00-117.95 typed in the window shows "Invalid Freq" and ENTER is refused.
TEST_F(VorPageTest, SaveChannelAndInvalidFrequency)
{
    start();
    tune("113.90", 1);
    keys({KEY_VOR, KEY_ENTER, KEY_LINE5});
    ASSERT_EQ(page().saveShown, 1);
    EXPECT_STREQ(page().saveFreq, "113.90");
    EXPECT_EQ(page().saveValid, 1);
    key(KEY_INNER_RIGHT);
    EXPECT_STREQ(page().saveName, "OEW   ");
    // Cursor 1 -> 8 (skipping 7): "1" of the MHz to "0", then "3" to "9": 103.90, then 109.90.
    for (int i = 0; i < 6; ++i) key(KEY_OUTER_RIGHT);
    EXPECT_EQ(page().saveCursor, 8);
    key(KEY_INNER_RIGHT);
    EXPECT_STREQ(page().saveFreq, "103.90");
    EXPECT_EQ(page().saveValid, 0);
    golden("save_invalid", CTX_COMMISC);
    key(KEY_ENTER);
    EXPECT_EQ(page().saveShown, 1) << "refused";
    EXPECT_EQ(page().userList.count, 0);
    keys({KEY_OUTER_RIGHT, KEY_INNER_LEFT, KEY_INNER_LEFT, KEY_INNER_LEFT, KEY_INNER_LEFT});   // cursor 9: "3" -> "9"
    EXPECT_STREQ(page().saveFreq, "109.90");
    EXPECT_EQ(page().saveValid, 1);
    keys({KEY_OUTER_LEFT, KEY_INNER_RIGHT});   // cursor 8 back to "1": 119.90
    EXPECT_STREQ(page().saveFreq, "119.90");
    EXPECT_EQ(page().saveValid, 0) << "above the band";
    keys({KEY_INNER_RIGHT, KEY_ENTER});
    EXPECT_EQ(page().saveShown, 0);
    ASSERT_EQ(page().userList.count, 1);
    UserChannelList reread{};
    ASSERT_EQ(userChannelListLoad(reread, USER_CHANNELS_NAV), USER_CHANNELS_FROM_FILE);
    char name[7], freq[8];
    ASSERT_TRUE(userChannelGet(reread, USER_CHANNELS_NAV, 0, name, freq));
    EXPECT_STREQ(name, "OEW   ");
    EXPECT_STREQ(freq, "109.90");
}

// With 25 entries "Save Chnl" shows "User List" "Full"; only ENTER closes it. The user list: the
// last entry selected and deleted moves the selection up; recalling an entry makes it active.
TEST_F(VorPageTest, UserListFullDeleteAndRecall)
{
    UserChannelList list{};
    for (int i = 0; i < 25; ++i) {
        const char name[7] = {'A', static_cast<char>('A' + i), ' ', ' ', ' ', ' ', '\0'};
        char freq[8];
        std::snprintf(freq, sizeof freq, "1%02d.%02d", 8 + i % 10, (i * 5) % 100);
        ASSERT_EQ(userChannelInsert(list, USER_CHANNELS_NAV, name, freq), 0) << i;
    }
    start();
    ASSERT_EQ(page().userList.count, 25);
    keys({KEY_VOR, KEY_ENTER, KEY_LINE5});
    EXPECT_EQ(page().listFull, 1);
    golden("user_list_full", CTX_COMMISC);
    keys({KEY_INNER_RIGHT, KEY_CLR});
    EXPECT_EQ(page().listFull, 1) << "only ENTER acts";
    key(KEY_ENTER);
    EXPECT_EQ(page().listFull, 0);
    EXPECT_EQ(page().menuShown, 0);

    key(VOR_KEY_RCL);
    ASSERT_EQ(page().recentShown, 1);
    key(KEY_LINE4);
    ASSERT_EQ(page().userShown, 1);
    for (int i = 0; i < 30; ++i) key(KEY_OUTER_RIGHT);
    EXPECT_EQ(page().userSelection, 25);
    golden("user_list_end", CTX_COMMISC);
    key(KEY_CLR);
    EXPECT_EQ(page().deleteShown, 1);
    golden("user_list_delete", CTX_COMMISC);
    key(KEY_OUTER_LEFT);
    EXPECT_EQ(page().userSelection, 25) << "other keys wait for the answer";
    key(KEY_ENTER);
    EXPECT_EQ(page().userList.count, 24);
    EXPECT_EQ(page().userSelection, 24);
    UserChannelList reread{};
    userChannelListLoad(reread, USER_CHANNELS_NAV);
    EXPECT_EQ(reread.count, 24) << "written";
    key(KEY_OUTER_LEFT);
    key(VOR_KEY_LOAD_ACTIVE);
    EXPECT_EQ(page().recallShown, 0);
    char name[7], freq[8];
    ASSERT_TRUE(userChannelGet(page().userList, USER_CHANNELS_NAV, 22, name, freq));
    char text[8];
    std::memcpy(text, freq, 8);
    EXPECT_EQ(page().activeHz, NavMsgParseFreqText(text, sizeof text));
}

// The recent list in the recall window: the second entry loaded as standby.
TEST_F(VorPageTest, RecentListLoadsTheStandby)
{
    start();
    keys({KEY_VOR, VOR_KEY_RCL});
    EXPECT_EQ(menuLabel(2), "Recent");
    EXPECT_EQ(menuLabel(3), "User");
    golden("recent_list", CTX_COMMISC);
    for (const Sent& sent : drain(TASK_COM))
        EXPECT_NE(sent.signal, SIG_COM_AUDIO_CONTROL) << "no close for a levels page that is not open: it hides the area";
    // A level from the radio keys makes the COM page hide the main area; the list comes back.
    key(KEY_RADIO_PLUS);
    EXPECT_EQ(drain(TASK_COM).size(), 1u) << "the new level";
    gfxHideContext(gfxGetContext(CTX_COMMISC));
    tick(300);
    EXPECT_TRUE(gfxContextVisible(gfxGetContext(CTX_COMMISC)));
    key(KEY_OUTER_RIGHT);
    key(KEY_OUTER_RIGHT);
    key(VOR_KEY_LOAD_STANDBY);
    EXPECT_EQ(page().standbyHz, NavMsgDecodeChannel(page().recent[2]));
    EXPECT_EQ(page().recallShown, 0);
    EXPECT_FALSE(gfxContextVisible(gfxGetContext(CTX_COMMISC)));
}

}  // namespace

// ---- against the simulated radio -------------------------------------------------------------------

namespace {

// The page without the simulated source, the simulated radio behind "NavComm", the sample
// database installed and the aircraft over KSEA: what the radio reports shows in the VOR box.
class VorWithRadioTest : public UiProcessTest {
protected:
    GpsData gps{}, gpsShared{};
    SysModeData mode{}, modeShared{};
    CdiData cdi{}, cdiShared{};
    TempDataDir dir;
    SimRadio radio;

    void SetUp() override
    {
        UiProcessTest::SetUp();
        actAsTask(TASK_VOR);
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_TRUE(radio.install());
        NavCommInit();
        ASSERT_EQ(NavCommPortOpen(), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &gps, &gpsShared, sizeof gps, 1000), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &mode, &modeShared, sizeof mode, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_CDI, &cdi, &cdiShared, sizeof cdi, 0), 1);
        UpdateCommonData(CDTS_SYSMODE);
        gps.source = POSITION_SOURCE_ENGINE;
        gps.fixValid = 1;
        gps.latitude = static_cast<Semicircle>(47.449 / 180.0 * 2147483648.0);
        gps.longitude = static_cast<Semicircle>(-122.309 / 180.0 * 2147483648.0);
        UpdateCommonData(CDTS_GPS);
        ASSERT_FALSE(navdbSampleImage().empty());
        navdbInstall(navdbSampleImage());
        DbNearInit();   // the tuned-station search follows the position
    }
    void TearDown() override
    {
        NavCommPowerOff();
        DbSetImage(nullptr, 0);
        UiProcessTest::TearDown();
    }
    // Time passes in 100 ms steps: the position published, the radio's own reports and its answers
    // taken by the port, the shared data aged.
    void tick(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            UpdateCommonData(CDTS_GPS);
            radio.sendReports();
            radio.pump();
            AgeCommonData();
            advance(100);
            radio.pump();
        }
    }
    void key(uint8_t code)
    {
        send(TASK_VOR, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
        settle();
        radio.pump();
    }
    std::vector<int> radioMessages()
    {
        std::vector<int> out;
        for (const Sent& s : drain(TASK_MSG))
            if (s.signal == SIG_POST_MESSAGE && s.payload[0] == MSG_NAV_RADIO_LOST) out.push_back(s.payload[2]);
        return out;
    }
    static void golden(const std::string& name)
    {
        const DisplayContext* dc = gfxGetContext(CTX_VOR);
        std::vector<uint8_t> screen(320 * 240, 0);
        for (int32_t y = 0; y < dc->height; ++y)
            for (int32_t x = 0; x < dc->width; ++x)
                screen[static_cast<size_t>((dc->y + y) * 320 + dc->x + x)] = dc->show[y * dc->width + x];
        expectGoldenScreen(name, screen, std::string(QOR_SOURCE_DIR) + "/tests/data/vor/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/vor-" + name + "-actual.png");
    }
};

// SEA (116.80) active at the radio with a from-radial of 180.0 degrees: the page adopts the
// radio's frequencies and shows the identifier, then "to" 000 and "from" 180 with the distance to
// the station from the database; the standby tuned with the knob reaches the radio. Silent for
// more than 2 s, the radio gets message 18 and the box its fault colour and dashes; back, the
// message is cleared and the page's settings are pushed to it.
TEST_F(VorWithRadioTest, ShowsWhatTheRadioReportsAndMessage18WhenItFallsSilent)
{
    radio.editNav([](SimRadio::Nav& n) {
        n.activeHz = 116800000;
        n.standbyHz = 113900000;
        n.ident = "SEA";
    });
    radio.setNavRadial(1800);
    run({&vorProc});
    tick(1500);
    send(TASK_VOR, SIG_SYSTEM_READY, {KEY_COM});
    tick(500);
    EXPECT_EQ(vorPage().simulated, 0);
    EXPECT_EQ(vorPage().activeHz, 116800000u);
    EXPECT_EQ(vorPage().standbyHz, 113900000u);
    EXPECT_STREQ(vorPage().radio.ident, "SEA");
    char ident[4] = {'S', 'E', 'A', '\0'};
    const int32_t tenths = DbTunedStationRange(11680, ident, 1, 0);
    EXPECT_GE(tenths, 0) << "SEA found near the aircraft";
    EXPECT_LT(tenths, 50);
    EXPECT_EQ(radioMessages(), std::vector<int>{MSG_ACTION_CLEAR}) << "the first report clears, nothing raised";
    golden("radio_ident");

    key(KEY_VOR);
    key(KEY_ENTER);
    key(KEY_LINE3);
    EXPECT_EQ(vorPage().radialDisplay, 1);
    tick(300);
    golden("radio_to");
    key(KEY_LINE3);
    tick(300);
    golden("radio_from");

    key(KEY_ENTER);
    key(KEY_INNER_RIGHT);
    tick(500);
    EXPECT_EQ(radio.nav().standbyHz, 113950000u) << "the standby resent while focused";

    send(TASK_VOR, SIG_CDI_TO_NAVEXE_18, {1});
    tick(500);
    EXPECT_EQ(radio.nav().cdiSource, 'N');
    EXPECT_EQ(vorPage().cdiPending, 0) << "the radio reported the same letter";

    radio.setSilent(true);
    tick(2500);
    EXPECT_EQ(radioMessages(), std::vector<int>{MSG_ACTION_RAISE});
    golden("radio_lost");
    radio.setSilent(false);
    radio.clearWritten();
    tick(500);
    EXPECT_EQ(radioMessages(), std::vector<int>{MSG_ACTION_CLEAR});
    EXPECT_EQ(radio.nav().activeHz, 116800000u) << "restored from the page";
    bool volume = false;
    for (const std::string& w : radio.written()) volume |= w.compare(0, 8, "$PXQVV44") == 0;
    EXPECT_TRUE(volume);
}

// The pilot tunes Seattle (116.80) as the nearest page does, into the standby, and makes it active
// with the exchange key; the radio then receives SEA and reports its identifier. The display link's
// "e" record built from that report carries SEA's declination (20 degrees east: "-020"), which the
// database lookup finds by the frequency in 10 kHz units and the identifier as the radio reports it.
TEST_F(VorWithRadioTest, TheDisplayLinkCarriesTheDeclinationOfTheTunedVor)
{
    radio.editNav([](SimRadio::Nav& n) {
        n.activeHz = 113900000;
        n.standbyHz = 108100000;
        n.identValid = false;
        n.ident = "";
    });
    run({&vorProc});
    tick(1500);
    send(TASK_VOR, SIG_SYSTEM_READY, {KEY_COM});
    tick(500);
    std::vector<uint8_t> request(46, 0);
    std::memcpy(request.data(), "116.80", 6);
    send(TASK_VOR, SIG_TUNE_FREQUENCY, request, makePid(TASK_NRST, 1));
    tick(500);
    key(KEY_VOR);
    key(VOR_KEY_FLIP);
    tick(500);
    ASSERT_EQ(radio.nav().activeHz, 116800000u) << "the radio tuned";
    radio.setNavIdent("SEA", true);
    tick(500);
    ASSERT_EQ(vorPage().receiverFresh, 1);
    ASSERT_EQ(vorPage().radio.activeHz, 116800000u);
    char out[64];
    const std::string records(out, navzdBuildNavRadioRecords(vorPage().radio, true, out, sizeof out));
    ASSERT_GE(records.size(), 22u) << records;
    EXPECT_EQ(records.substr(0, 9), "e116800V1") << records;
    EXPECT_EQ(records.substr(13, 9), "-020SEA  ") << records;
}

}  // namespace
