// The CDI process on the test thread: the output word and the lamps through fake "CDIVDI" and
// "DISCRETE" drivers, the published CDI record, the CDI box and its annunciators, the self-test and
// the source switch.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "E2Prom.h"
#include "cdts.h"
#include "cio.h"
#include "display_fixture.h"
#include "e2_ids.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "nav_msg.h"
#include "p_cdi.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

std::vector<uint32_t> g_words;                     // written to "CDIVDI"
std::vector<std::pair<int16_t, int16_t>> g_lamps;  // written to "DISCRETE"

int32_t deviceOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return 1;
}
void cdivdiWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    *error = length == 4 ? 0 : CIO_WRITE_ERROR;
    if (length == 4) g_words.push_back(readLe32(bytes));
}
// A lamp command is four bytes: the lamp number and then its value, both little-endian 16-bit.
void discreteWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    *error = length == 4 ? 0 : CIO_WRITE_ERROR;
    if (length == 4) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        g_lamps.emplace_back(static_cast<int16_t>(readLe16(b)), static_cast<int16_t>(readLe16(b + 2)));
    }
}

// The last value written to a lamp, or -1.
int16_t lampValue(int16_t command)
{
    // The -1 tells a lamp that was never written from one that was switched off with 0.
    int16_t value = -1;
    for (const auto& [c, v] : g_lamps)
        if (c == command) value = v;
    return value;
}

// The flags of a usable lateral deviation with a TO indication, as most of the tests send them.
constexpr uint32_t kValidTo = kCdiFlagLateralValid | kCdiFlagLateralCopy | kCdiFlagTo;

// ASSERT_EQ returns from this helper alone, so the calling test runs on after a failed write.
void calibrate(int8_t value) { ASSERT_EQ(E2PromWrite(&value, E2_CDI_CAL), 0); }

class CdiTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        // Cleared before the process runs, because its first output word and lamp values are
        // checked too.
        g_words.clear();
        g_lamps.clear();
        ASSERT_EQ(cioInstall("CDIVDI", 0, deviceOpen, nullptr, nullptr, nullptr, cdivdiWrite, nullptr), 0);
        ASSERT_EQ(cioInstall("DISCRETE", 0, deviceOpen, nullptr, nullptr, nullptr, discreteWrite, nullptr), 0);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_RADIO, radio, radioShared, kNavRadioDataSize, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &sysMode, &sysModeShared, sizeof(SysModeData), 0), 1);
        UpdateCommonData(CDTS_NAV_RADIO);
        UpdateCommonData(CDTS_SYSMODE);
        // The test reads the published record in the place of the VOR page.
        ASSERT_EQ(SubscribeCommonData(CDTS_CDI, CDTS_DEST_VOR, &published), 1);
        run({&cdiProc});
        settle();
    }
    // Until this signal arrives the process is in its self-test, where the CDI key has no effect.
    void ready()
    {
        send(TASK_CDI, SIG_SYSTEM_READY, {KEY_MAP});   // the first page's key code, as the start-up sends it
        settle();
    }
    // Sends a signal whose payload is one little-endian 32-bit value. Unlike scale(), it does not
    // refresh the published record.
    void word(int32_t signal, int32_t value)
    {
        uint8_t b[4];
        writeLe32(b, static_cast<uint32_t>(value));
        send(TASK_CDI, signal, {b, b + 4});
        settle();
    }
    // Builds the executive's 17-byte message: cross-track at 0, full scale at 4, vertical input at
    // 8, flags at 12 and the phase in the last byte. It then fetches the record, so published
    // reflects this message on return.
    void scale(int32_t crossTrack, int32_t fullScale, uint32_t flags, uint8_t phase = 5)
    {
        std::vector<uint8_t> p(17);
        writeLe32(p.data(), static_cast<uint32_t>(crossTrack));
        writeLe32(p.data() + 4, static_cast<uint32_t>(fullScale));
        // 128 is the middle of the byte range and keeps the vertical bar centred.
        writeLe32(p.data() + 8, 128);
        writeLe32(p.data() + 12, flags);
        p[16] = phase;
        send(TASK_CDI, SIG_CDI_SCALE, p);
        settle();
        GetCommonData(CDTS_CDI, CDTS_DEST_VOR);
    }
    // The lateral needle is bits 8 to 15 of the output word; the vertical bar is the low byte.
    static uint8_t lateral(uint32_t output) { return static_cast<uint8_t>(output >> 8); }
    // Returns a copy of the pixels, so a picture taken now can be compared with one drawn later.
    std::vector<uint8_t> shown(int32_t ctx)
    {
        const DisplayContext* dc = gfxGetContext(ctx);
        return {dc->show, dc->show + dc->width * dc->height};
    }

    uint8_t radio[kNavRadioDataSize]{};
    uint8_t radioShared[kNavRadioDataSize]{};
    SysModeData sysMode{};
    SysModeData sysModeShared{};
    CdiData published{};
};

// Calls the two output functions directly on a local record. Full deflection is 120 counts around
// 128 and right lowers the byte: 500 thousandths against 100 hundredths of a nm is 50 percent, so
// 128 - 60 = 68. The calibration is subtracted as well, so 7 gives 121.
TEST_F(CdiTest, OutputWordsFollowTheDeviationTheCalibrationAndTheFlags)
{
    struct Case {
        const char* name;
        int32_t crossTrack;   // thousandths of a nm
        int32_t fullScale;    // hundredths of a nm
        int8_t calibration;
        uint8_t lateral;
        int8_t deviation;
    } const cases[] = {
        {"twice full scale right", 2000, 100, 0, 8, 100},
        {"twice full scale left", -2000, 100, 0, 248, -100},
        {"half scale right", 500, 100, 0, 68, 50},
        {"centred", 0, 100, 0, 128, 0},
        {"calibration 7", 0, 100, 7, 121, 0},
        {"calibration -8", 0, 100, -8, 136, 0},
        {"a stored 9 counts as 0", 0, 100, 9, 128, 0},
        {"a stored -9 counts as 0", 0, 100, -9, 128, 0},
        {"calibration wraps the byte", 2000, 100, 7, 1, 100},
        {"the largest cross-track does not overflow", INT32_MAX, 1, 0, 8, 100},
        {"against a negative scale", 500, -100, 0, 188, -50},
    };
    for (const Case& c : cases) {
        // Each row stores its own calibration before the call, and the result has to follow it.
        // Stored values outside -8 to 7 count as 0.
        calibrate(c.calibration);
        CdiData record{};
        record.crossTrack = c.crossTrack;
        record.fullScale = c.fullScale;
        record.verticalInput = 128;
        uint32_t output = kCdiOutputStart;
        // The record is passed in to be read and also receives the deviation, limited to 100
        // percent either way: 2 nm against a 1 nm scale gives 100, not 200.
        cdiSetOutputs(record, output);
        EXPECT_EQ(lateral(output), c.lateral) << c.name;
        EXPECT_EQ(output & 0xFFu, 128u) << c.name << ": the executive's vertical input centres the vertical bar";
        EXPECT_EQ(record.lateralDeviation, c.deviation) << c.name;
    }
    calibrate(0);

    // Flags: lateral valid, vertical valid, TO (2) / FROM (1); no TO/FROM and a centred needle
    // without a scale.
    CdiData record{};
    record.fullScale = 100;
    record.crossTrack = 2000;
    record.flags = kCdiFlagLateralValid | kCdiFlagVerticalValid | kCdiFlagTo;
    uint32_t output = 0;
    cdiSetOutputs(record, output);
    // The flags go into the word that cdiSetOutputs has just filled: lateral valid in bit 16,
    // vertical valid in bit 20 and TO/FROM in bits 24 to 27.
    cdiSetFlags(record, output);
    EXPECT_EQ(output >> 16 & 1u, 1u);
    EXPECT_EQ(output >> 20 & 1u, 1u);
    EXPECT_EQ(output >> 24 & 0xFu, 2u);
    record.flags = kCdiFlagFrom;
    // The same word is used again, so the valid bits and the TO left from the previous call must
    // be cleared, not just added to.
    cdiSetFlags(record, output);
    EXPECT_EQ(output & (kCdiOutputLateralValid | kCdiOutputVerticalValid), 0u);
    EXPECT_EQ(output >> 24 & 0xFu, 1u);
    record.flags = kCdiFlagTo;
    // The cross-track is still 2000, but with no scale to divide by the needle goes to the centre,
    // and the TO flag is not passed on.
    record.fullScale = 0;
    cdiSetOutputs(record, output);
    cdiSetFlags(record, output);
    EXPECT_EQ(lateral(output), 128u);
    EXPECT_EQ(output >> 24 & 0xFu, 0u) << "no scale: neither TO nor FROM";
}

TEST_F(CdiTest, TheExecutivesScaleDrivesTheOutputTheRecordTheLampsAndTheVorPage)
{
    ASSERT_FALSE(g_words.empty()) << "the start value is written";
    EXPECT_EQ(g_words.front(), kCdiOutputStart);
    // A lamp that had never been written would read -1, so 0 shows that the start switches each
    // one off.
    for (int16_t lamp : {CDI_LAMP_SUSPEND, CDI_LAMP_APPROACH, CDI_LAMP_TERMINAL, CDI_LAMP_LOCALIZER})
        EXPECT_EQ(lampValue(lamp), 0) << "off at the start: " << lamp;
    ready();
    // Messages from the start are dropped, so that the single update to the VOR page below can be
    // counted.
    drainAll();

    // Phase 7 lights the approach lamp. The cross-track of -2 nm is limited to -100 percent, which
    // gives 128 + 120 = 248.
    scale(-2000, 100, kValidTo, 7);
    EXPECT_EQ(lateral(g_words.back()), 248u);
    EXPECT_EQ(g_words.back() >> 24 & 0xFu, 2u);
    EXPECT_EQ(published.crossTrack, -2000);
    EXPECT_EQ(published.fullScale, 100);
    EXPECT_EQ(published.lateralDeviation, -100);
    EXPECT_EQ(published.flags, kValidTo);
    EXPECT_EQ(lampValue(CDI_LAMP_APPROACH), 1);
    EXPECT_EQ(lampValue(CDI_LAMP_TERMINAL), 0);
    const auto sent = drain(TASK_VOR);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].signal, SIG_VOR_CDI_UPDATE);

    // Phase 6 lights the terminal lamp and must put out the approach lamp left on by phase 7.
    scale(0, 100, kValidTo, 6);
    EXPECT_EQ(lampValue(CDI_LAMP_TERMINAL), 1);
    EXPECT_EQ(lampValue(CDI_LAMP_APPROACH), 0);

    // An unknown phase is reported and leaves the lamps.
    ReportRecorder reports;
    // Comparing the number of writes shows that no lamp was touched at all, which the last values
    // alone would not.
    const size_t before = g_lamps.size();
    scale(0, 100, kValidTo, 9);
    EXPECT_EQ(g_lamps.size(), before);
    EXPECT_EQ(reports.countCode("F01E"), 1u);
}

// Position source 1 is dead reckoning here. The published record loses its lateral valid flag and
// the box shows its warnings, while the output word keeps both the deflection and the flag.
TEST_F(CdiTest, DeadReckoningFlagsTheRecordAndTheBoxButTheNeedleStillMoves)
{
    ready();
    word(SIG_POSITION_SOURCE, 1);
    scale(500, 100, kValidTo);
    EXPECT_EQ(lateral(g_words.back()), 68u);
    EXPECT_NE(g_words.back() & kCdiOutputLateralValid, 0u) << "the output word keeps the executive's flag";
    EXPECT_EQ(published.flags & kCdiFlagLateralValid, 0u);
    EXPECT_TRUE(contextHasColour(gfxGetContext(CTX_CDI), 31)) << "\"DR\" and \"FLAGGED\"";

    word(SIG_POSITION_SOURCE, 2);
    scale(500, 100, kValidTo);
    EXPECT_NE(published.flags & kCdiFlagLateralValid, 0u);
    // Another position source must remove the warnings again, so the colour has to be gone from
    // the redrawn box.
    EXPECT_FALSE(contextHasColour(gfxGetContext(CTX_CDI), 31));
}

TEST_F(CdiTest, SuspendVtfAndPtkAnnunciators)
{
    DisplayContext* suspend = gfxGetContext(CTX_SUSPANNUNC);
    DisplayContext* vtf = gfxGetContext(CTX_VTFANNUNC);
    EXPECT_FALSE(gfxContextVisible(suspend)) << "drawn at the start, hidden until a suspension";
    drainAll();
    word(SIG_SUSPEND_STATE, 1);
    EXPECT_TRUE(gfxContextVisible(suspend));
    EXPECT_EQ(lampValue(CDI_LAMP_SUSPEND), 1);
    // The suspend state is passed on to the position task with its value, in addition to driving
    // the lamp and the annunciator.
    const auto relayed = drain(TASK_POSITI);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].signal, SIG_SUSPEND_STATE);
    EXPECT_EQ(readLeS32(relayed[0].payload.data()), 1);
    word(SIG_SUSPEND_STATE, 0);
    EXPECT_FALSE(gfxContextVisible(suspend));
    // Each label's filled box ends short of its annunciator's right edge: a label in a font too
    // wide for the box runs into that edge and is cut off there.
    const auto fits = [](const DisplayContext* dc, const char* what) {
        const InkBox ink = shownInkBox(dc, 0);
        // An empty annunciator would pass the edge check below, so some ink is required first.
        EXPECT_GT(ink.count, 0) << what;
        EXPECT_LT(ink.x1, dc->width - 1) << what;
    };
    fits(suspend, "SUSP");

    word(SIG_VTF_STATE, 1);
    // Kept as the reference picture of the VTF label for the comparisons that follow.
    const auto vtfShown = shown(CTX_VTFANNUNC);
    fits(vtf, "VTF");
    // The two states share one annunciator. Parallel track takes the label over even though VTF is
    // still on.
    word(SIG_CDI_PTK_STATE, 1);
    EXPECT_EQ(lampValue(CDI_LAMP_PTK), 1);
    const auto ptkShown = shown(CTX_VTFANNUNC);
    fits(vtf, "PTK");
    EXPECT_NE(ptkShown, vtfShown);
    // Ending VTF while parallel track is on must neither hide the annunciator nor change its
    // label.
    word(SIG_VTF_STATE, 0);
    EXPECT_TRUE(gfxContextVisible(vtf)) << "parallel track still on";
    EXPECT_EQ(shown(CTX_VTFANNUNC), ptkShown);
    word(SIG_VTF_STATE, 1);
    // The opposite order: parallel track ends first, and the label has to return to VTF pixel for
    // pixel.
    word(SIG_CDI_PTK_STATE, 0);
    EXPECT_TRUE(gfxContextVisible(vtf));
    EXPECT_EQ(shown(CTX_VTFANNUNC), vtfShown) << "the label of what is still on";
    // The annunciator is hidden once both states are off.
    word(SIG_VTF_STATE, 0);
    EXPECT_FALSE(gfxContextVisible(vtf));
}

TEST_F(CdiTest, SelfTestDrivesTheNeedleUntilTheSystemIsReadyThenTheKeySwitchesTheSource)
{
    drainAll();
    std::vector<uint8_t> p(9);
    // 100000 is full deflection, so the lateral byte comes to 128 - 120 = 8, the same as for a
    // real deviation of 100 percent.
    writeLe32(p.data(), 100000);   // full right
    writeLe32(p.data() + 4, 0);    // not flagged
    p[8] = 1;                      // FROM
    send(TASK_CDI, SIG_SELFTEST_CDI, p);
    settle();
    EXPECT_EQ(lateral(g_words.back()), 8u);
    EXPECT_EQ(g_words.back() >> 24 & 0xFu, 1u);
    // The self-test message carries a warning flag, so its 0 must come out as a set valid bit, in
    // the output word and in both lateral flags of the record.
    EXPECT_NE(g_words.back() & kCdiOutputLateralValid, 0u);
    EXPECT_EQ(cdiView().record.lateralDeviation, 100);
    EXPECT_EQ(cdiView().record.flags & (kCdiFlagLateralValid | kCdiFlagLateralCopy),
              kCdiFlagLateralValid | kCdiFlagLateralCopy);

    std::vector<uint8_t> v(8);
    writeLe32(v.data(), static_cast<uint32_t>(-10));   // full down
    writeLe32(v.data() + 4, 0);
    send(TASK_CDI, SIG_SELFTEST_VDI, v);
    settle();
    // The vertical byte runs the other way from the lateral one: a deviation of +100 gives 128 +
    // 120 = 248, where +100 lateral gives 8.
    EXPECT_EQ(g_words.back() & 0xFFu, 248u);
    EXPECT_NE(g_words.back() & kCdiOutputVerticalValid, 0u);
    EXPECT_EQ(cdiView().record.verticalDeviation, 100);

    // The key does nothing during the self-test; the start-up page sets the source.
    send(TASK_CDI, SIG_KEY, {KEY_CDI});
    settle();
    EXPECT_EQ(cdiView().source, CDI_SOURCE_GPS);
    send(TASK_CDI, SIG_SELFTEST_CDI_SOURCE, {CDI_SOURCE_VLOC});
    settle();
    EXPECT_EQ(cdiView().source, CDI_SOURCE_VLOC);
    auto toVor = drain(TASK_VOR);
    // One message also shows that the ignored key press told the VOR page nothing.
    ASSERT_EQ(toVor.size(), 1u);
    EXPECT_EQ(toVor[0].signal, SIG_CDI_SOURCE);
    EXPECT_EQ(toVor[0].payload[0], CDI_SOURCE_VLOC);
    // A source set during the self-test goes to the VOR page but not to the navigation executive.
    // After the system is ready, a switch is sent to both.
    EXPECT_TRUE(drain(TASK_NAVEXE).empty());

    ready();
    send(TASK_CDI, SIG_KEY, {KEY_CDI});
    settle();
    EXPECT_EQ(cdiView().source, CDI_SOURCE_GPS);
    for (int32_t task : {TASK_VOR, TASK_NAVEXE}) {
        const auto sent = drain(task);
        ASSERT_EQ(sent.size(), 1u) << task;
        EXPECT_EQ(sent[0].signal, SIG_CDI_SOURCE);
        EXPECT_EQ(sent[0].payload[0], CDI_SOURCE_GPS);
    }
    // The toggle signal does the same as the key and takes the source back from GPS to VLOC.
    send(TASK_CDI, SIG_CDI_SOURCE_TOGGLE);
    settle();
    EXPECT_EQ(cdiView().source, CDI_SOURCE_VLOC);
}

TEST_F(CdiTest, TheLocalizerLampFollowsTheNavFrequencyWhileTheCdiShowsVloc)
{
    ready();
    // The source starts at GPS, and the lamp follows the frequency while VLOC is shown, so the
    // source is switched first.
    send(TASK_CDI, SIG_CDI_SOURCE_TOGGLE);
    settle();
    ASSERT_EQ(cdiView().source, CDI_SOURCE_VLOC);
    // The frequency is a little-endian value in hertz at byte 112 of the record. 110.3 MHz has an
    // odd tenth and lies below 112 MHz.
    writeLe32(radio + 112, 110300000);   // localizer: odd tenths below 112 MHz
    UpdateCommonData(CDTS_NAV_RADIO);
    // The radio record is published before this message, so that the new frequency is there when
    // the process handles the scale.
    scale(0, 100, kValidTo);
    EXPECT_EQ(lampValue(CDI_LAMP_LOCALIZER), 1);
    // 113.9 MHz also has an odd tenth, so it is the 112 MHz limit that turns the lamp off.
    writeLe32(radio + 112, 113900000);   // VOR
    UpdateCommonData(CDTS_NAV_RADIO);
    scale(0, 100, kValidTo);
    EXPECT_EQ(lampValue(CDI_LAMP_LOCALIZER), 0);
    // Without a valid NAV record the box is flagged.
    EXPECT_TRUE(contextHasColour(gfxGetContext(CTX_CDI), 31));
}

}  // namespace
