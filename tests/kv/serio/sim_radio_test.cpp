// The NAV and COM protocols against the simulated radio: the unit's commands tune it, and its
// answers and reports, taken by the receive task's steps, land in the NAV (item 2) and COM (item 6)
// records; a silent radio lets both records age out; a refused sentence comes back as the radio's
// error report.
#include <gtest/gtest.h>

#include <string>

#include "radio_lines.h"
#include "radio_port_fixture.h"

namespace {

// Runs both protocols in full: commands go out through the port, the simulated radio answers into
// the byte queue, and pump() lets the receive steps decode the answers.
class SimRadioTest : public RadioPortTest {
protected:
    static void age(int32_t ms)
    {
        for (int32_t t = 0; t < ms; t += 100) AgeCommonData();
    }
};

// Goes through three rounds: commands and their answers, the radio's own reports, and the three
// requests whose replies set got30, got31 and the temperature.
TEST_F(SimRadioTest, NavCommandsTuneTheRadioAndItsAnswersLandInTheRecord)
{
    NavMsgSendActive(113000000);
    NavMsgSendStandby(117950000, 1);
    NavMsgSendMode(1);
    NavMsgSendVolume(0x80);
    NavMsgSendV47(1);
    // Up to here the answers only wait in the queue; without this call the record would not
    // change.
    EXPECT_GT(radio.pump(), 0);

    // A copy of the radio's own state. It shows what the commands did at the far end, apart from
    // what the decoders made of the answers.
    const SimRadio::Nav tuned = radio.nav();
    EXPECT_EQ(tuned.activeHz, 113000000u);
    EXPECT_EQ(tuned.standbyHz, 117950000u);
    EXPECT_EQ(tuned.monitor, 'M');
    EXPECT_EQ(tuned.audioMode, 'I');
    EXPECT_EQ(tuned.volume, 0x80);
    EXPECT_EQ(tuned.cdiSource, 'N');
    ASSERT_EQ(radio.dmeWords().size(), 2u) << "tuned before the active command, retuned by the first report";
    EXPECT_EQ(radio.dmeWords()[0], std::string("\x60\x00", 2));   // 113.00: units 3, tenths 0
    EXPECT_EQ(radio.dmeWords()[1], radio.dmeWords()[0]);

    bool fresh = false;
    const NavRadioData& r = nav(&fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(r.activeHz, 113000000u);
    EXPECT_EQ(r.standbyHz, 117950000u);
    EXPECT_EQ(r.monitor, 1);
    EXPECT_EQ(r.audioMode, 1);
    // The radio already has 'N', but the record still shows 0. This has to be checked before the
    // next nav() call, which refetches into the same record that r refers to.
    EXPECT_EQ(r.cdiSource, 0) << "sentence 41 travels with the next publication";

    // Radials are in tenths of a degree: 1794 is 179.4 and shows as "179", while 3596 is 359.6.
    // These setters change only the radio; sendReports() and pump() bring the values into the
    // record.
    radio.setNavRadial(1794);
    radio.setNavIdent("SEA");
    radio.setNavDeviation(-20, 0x10, 0xA4);
    radio.editNav([](SimRadio::Nav& n) { n.standbyRadial = 3596; });
    radio.sendReports();
    radio.pump();
    const NavRadioData& after = nav();
    EXPECT_EQ(after.cdiSource, 1);
    EXPECT_EQ(after.activeRadialValid, 1);
    EXPECT_EQ(after.activeRadial, 1794);
    EXPECT_STREQ(after.radialText, "179");
    EXPECT_EQ(after.radialNumber, 179);
    EXPECT_EQ(after.standbyRadialValid, 1);
    EXPECT_EQ(after.standbyRadial, 3596);
    EXPECT_EQ(after.identValid, 1);
    EXPECT_STREQ(after.ident, "SEA");
    EXPECT_EQ(after.lateral, -20);
    EXPECT_EQ(after.vertical, 0x10);
    EXPECT_EQ(after.flags, 0xA4);

    NavMsgSendV2430();
    NavMsgSendV2431();
    NavMsgSendV2442();
    radio.pump();
    EXPECT_EQ(nav().got30, 1);
    EXPECT_EQ(nav().got31, 1);
    EXPECT_STREQ(nav().temperature, "+25");
}

// The sent values differ from one another, so a mix-up of active with standby or volume with
// sidetone would show.
TEST_F(SimRadioTest, ComCommandsTuneTheRadioAndItsAnswersLandInTheRecord)
{
    // Status and levels are set before the commands, so the answers to them already carry these
    // values.
    radio.setComStatus('T', '2');
    radio.setComLevels(0x40, 0x12);
    ComMsgSendActive(121500000);
    ComMsgSendStandby(162550000, 1);
    ComMsgSendLevel(kComLevelVolume, 200);
    ComMsgSendLevel(kComLevelSidetone, 30);
    ComMsgSendC03(1);
    ComMsgSendSetup06();
    ComMsgSendSetup09();
    radio.pump();

    const SimRadio::Com tuned = radio.com();
    EXPECT_EQ(tuned.activeHz, 121500000);
    EXPECT_EQ(tuned.standbyHz, 162550000);
    EXPECT_EQ(tuned.monitor, 'M');
    EXPECT_EQ(tuned.volume, 200);
    EXPECT_EQ(tuned.sidetone, 30);
    EXPECT_EQ(tuned.squelchOverride, 1);

    bool fresh = false;
    const ComRadioData& r = com(&fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(r.active, 121500000);
    EXPECT_EQ(r.standby, 162550000);
    EXPECT_EQ(r.status, COM_STATUS_TRANSMIT);
    EXPECT_EQ(r.statusDigit, 2);
    EXPECT_EQ(r.replied03, 1);
    EXPECT_EQ(r.rfLevel, 0x40);
    EXPECT_EQ(r.noiseLevel, 0x12);
}

// Loss of contact and recovery: fresh records, silence until both are stale, then fresh again with
// what was tuned in between.
TEST_F(SimRadioTest, ASilentRadioLetsBothRecordsAgeOut)
{
    radio.sendReports();
    radio.pump();
    bool navFresh = false, comFresh = false;
    nav(&navFresh);
    com(&comFresh);
    EXPECT_TRUE(navFresh);
    EXPECT_TRUE(comFresh);

    radio.setSilent(true);
    radio.sendReports();
    // These commands still reach the radio but bring no answer, so sending alone must not keep a
    // record fresh.
    ComMsgSendActive(124000000);
    NavMsgSendActive(110500000);
    EXPECT_EQ(radio.pump(), 0) << "a silent radio answers nothing";
    EXPECT_EQ(radio.com().activeHz, 124000000) << "it still hears";
    // Twenty steps of 100 ms reach the age limit of both records.
    age(2000);
    nav(&navFresh);
    com(&comFresh);
    EXPECT_FALSE(navFresh);
    EXPECT_FALSE(comFresh);

    radio.setSilent(false);
    radio.sendReports();
    radio.pump();
    // Each call also sets its freshness flag, which is checked below. The frequencies are those
    // sent during the silence, so the radio had kept them.
    EXPECT_EQ(com(&comFresh).active, 124000000);
    EXPECT_EQ(nav(&navFresh).activeHz, 110500000u);
    EXPECT_TRUE(comFresh);
    EXPECT_TRUE(navFresh);
}

// A sentence the radio cannot take comes back as its error report, which the decoders report.
TEST_F(SimRadioTest, RefusedSentencesComeBackAsTheRadiosErrorReports)
{
    // The sentences are written by hand, because the send functions build a right checksum and
    // refuse frequencies outside the band. For "31V" the right ending is ";:", so ";;" is off by
    // one.
    struct Case {
        const char* name;
        std::string written;
        const char* report;
    } cases[] = {
        {"NAV checksum", "$PXQVV31V;;\r\n", "Input Message Checksum error"},
        {"NAV unknown number", radioLine('V', "99"), "Unknown Message"},
        {"NAV data", radioLine('V', "31Q"), "Error or mismatch in message data"},
        {"COM checksum", "$PXQVC030;;\r\n", "Input Message Checksum error"},
        {"COM unknown number", radioLine('C', "08"), "Unknown Message"},
        {"COM data", radioLine('C', "00\x30\x30N"), "Error or mismatch in message data"},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so a text reported for an earlier sentence cannot satisfy
        // a later one; the same three texts occur for both talkers.
        ReportRecorder reports;
        // The length is passed as one byte, so a sentence written this way must stay below 256
        // characters.
        NavCommWrite(reinterpret_cast<const uint8_t*>(c.written.data()), static_cast<uint8_t>(c.written.size()));
        radio.pump();
        EXPECT_TRUE(reports.anyTextContains(c.report)) << c.name;
    }
}

}  // namespace
