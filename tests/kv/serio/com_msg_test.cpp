// The COM radio's sentences: what the unit writes (byte for byte), what the decoder makes of the
// radio's replies, the frequency forms and digit editing, and the COM settings items.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "E2Prom.h"
#include "com_msg.h"
#include "e2_ids.h"
#include "radio_lines.h"
#include "radio_port_fixture.h"
#include "store_fixture.h"

namespace {

// Adds to the port fixture a way to capture written sentences and a way to let time pass. The base
// class opens the port and subscribes the COM record, so a test can go straight to sending or
// receiving.
class ComRadioTest : public RadioPortTest {
protected:
    // Every byte the unit writes while `call` runs; the radio does not answer.
    std::vector<std::string> sent(const std::function<void()>& call)
    {
        // Silence comes first so that no answer can follow the call, and the cleared list drops
        // whatever start-up or an earlier case wrote. The radio is left silent afterwards, so a
        // test that needs answers has to switch it back.
        radio.setSilent(true);
        radio.clearWritten();
        call();
        return radio.written();
    }
    // Ages the shared records by `ms` (the timer thread's 100 ms step).
    static void age(int32_t ms)
    {
        // One call stands for 100 ms, so age(1000) makes ten calls. A value between steps rounds
        // up: age(250) makes three.
        for (int32_t t = 0; t < ms; t += 100) AgeCommonData();
    }
};

TEST_F(ComRadioTest, SentencesTheUnitSendsByteForByte)
{
    // Level bytes travel as two nibble characters too, so 200 (0xC8) becomes "<8" and 0x5A becomes
    // "5:". The override argument is reduced to 0 or 1, which is why 7 is sent as '1'. An empty
    // expected list means that the call must write nothing at all.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> expected;
    } cases[] = {
        {"active 118.000", [] { ComMsgSendActive(118000000); }, {"$PXQVC00F0N24\r\n"}},
        {"standby 118.000 monitored", [] { ComMsgSendStandby(118000000, 1); }, {"$PXQVC01F0M24\r\n"}},
        {"standby 136.975", [] { ComMsgSendStandby(136975000, 0); }, {radioLine('C', "01\x58\x57N")}},
        {"active weather 162.550", [] { ComMsgSendActive(162550000); }, {radioLine('C', "00\x72\x46N")}},
        {"volume 200", [] { ComMsgSendLevel(kComLevelVolume, 200); }, {"$PXQVC020<806\r\n"}},
        {"parameter 1", [] { ComMsgSendLevel(kComLevelParameter1, 0); }, {radioLine('C', "02100")}},
        {"sidetone 0x5A", [] { ComMsgSendLevel(kComLevelSidetone, 0x5A); }, {radioLine('C', "0245:")}},
        {"squelch override on", [] { ComMsgSendC03(7); }, {"$PXQVC03194\r\n"}},
        {"squelch override off", [] { ComMsgSendC03(0); }, {radioLine('C', "030")}},
        {"set-up 06", [] { ComMsgSendSetup06(); }, {"$PXQVC060300059\r\n"}},
        {"set-up 09 pair", [] { ComMsgSendSetup09(); }, {"$PXQVC06090005?\r\n", "$PXQVC060901060\r\n"}},
        // Out of the band the wire characters could be control characters: nothing is sent.
        {"active 117.975", [] { ComMsgSendActive(117975000); }, {}},
        {"standby 58.000 (LF on the wire)", [] { ComMsgSendStandby(58000000, 0); }, {}},
        {"level parameter 10", [] { ComMsgSendLevel(10, 1); }, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sent(c.call), c.expected) << c.name;
    // The lengths the radio expects.
    EXPECT_EQ(sent([] { ComMsgSendActive(121500000); })[0].size(), 15u);
    // Six characters of frame, three of number and data ("031"), two of checksum and CR LF make
    // 13. The frequency sentence carries five characters of number and data (15), set-up 06
    // carries seven (17).
    EXPECT_EQ(sent([] { ComMsgSendC03(1); })[0].size(), 13u);
    EXPECT_EQ(sent([] { ComMsgSendSetup06(); })[0].size(), 17u);
}

// Reply 01 holds the active pair, the standby pair, a status letter and a digit. The record is
// read through com(), which fetches the latest publication into the fixture's one record.
TEST_F(ComRadioTest, RepliesLandInTheRecord)
{
    bool fresh = false;
    com(&fresh);
    EXPECT_FALSE(fresh) << "stale until the first reply";

    // 0x46 0x30 is 70 + 48 = 118 MHz and 0 steps; 0x58 0x57 is 88 + 48 = 136 MHz and 39 steps of
    // 25 kHz, thus 136.975.
    receive(radioLine('C', "01\x46\x30\x58\x57T5"));
    // The reference points at the fixture's own record, so a later com() call changes what it
    // shows.
    const ComRadioData& r = com(&fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(r.active, 118000000);
    EXPECT_EQ(r.standby, 136975000);
    EXPECT_EQ(r.status, COM_STATUS_TRANSMIT);
    EXPECT_EQ(r.statusDigit, 5);

    receive(radioLine('C', "030102"));
    EXPECT_EQ(com().replied03, 1);
    // The character after 09 selects the level: 0 the RF level, 1 the noise level. The value
    // follows as two nibble characters, so "<8" is 0xC8 and "?0" is 0xF0.
    receive(radioLine('C', "090<8"));
    receive(radioLine('C', "091?0"));
    receive(radioLine('C', "0921"));   // an unknown selector changes nothing
    EXPECT_EQ(com().rfLevel, 0xC8);
    EXPECT_EQ(com().noiseLevel, 0xF0);

    // Status letters; another letter keeps the last status.
    struct Letter {
        char letter;
        int32_t status;
    } letters[] = {{'I', COM_STATUS_I}, {'R', COM_STATUS_R}, {'M', COM_STATUS_M}, {'S', COM_STATUS_STUCK_MIC},
                   {'x', COM_STATUS_STUCK_MIC}, {'T', COM_STATUS_TRANSMIT}};
    // The order of the table matters: 'x' follows 'S' so that a kept status can be told from a
    // newly set one, and 'T' then shows that decoding goes on. The frequencies must still be taken
    // when the letter is unknown.
    for (const Letter& l : letters) {
        receive(radioLine('C', std::string("01\x46\x34\x72\x40") + l.letter + "0"));
        EXPECT_EQ(com().status, l.status) << l.letter;
        EXPECT_EQ(com().active, 118100000) << l.letter;
        EXPECT_EQ(com().standby, 162400000) << l.letter;
    }
}

// A reply shorter than its number needs, or with frequencies that are no COM frequency, is ignored
// whole: nothing of an earlier, longer reply is decoded again.
TEST_F(ComRadioTest, ShortAndMalformedRepliesChangeNothing)
{
    // Good replies go first, so the record holds known values and longer sentences have already
    // passed through the line buffer. A decoder that read past a short reply could pick up those
    // older characters.
    receive(radioLine('C', "01\x46\x30\x58\x57R1"));
    receive(radioLine('C', "090<8"));
    ReportRecorder reports;
    // Each entry misses by little: reply 01 without its digit, 03 one character short, a level
    // with one nibble, 05 without its error character. In the frequency entries only one pair is
    // wrong, and the good standby pair must not be taken either. 0x58 as second character is 40
    // steps, or 1000 kHz.
    for (const std::string& data : {std::string("01\x46\x30\x58\x57R"), std::string("01"), std::string("0"),
                                    std::string("03012"), std::string("090<"), std::string("05"),
                                    std::string("01\x30\x30\x58\x57I0"),     // 48.000 MHz
                                    std::string("01\x46\x58\x58\x57I0"),     // 1000 kHz below the MHz
                                    std::string("01\x46\x2F\x58\x57I0"),     // below 0 kHz
                                    std::string("01\x45\x57\x58\x57I0"),     // 117.975 MHz
                                    std::string("77I0")}) {
        receive(radioLine('C', data));
    }
    const ComRadioData& r = com();
    EXPECT_EQ(r.active, 118000000);
    EXPECT_EQ(r.standby, 136975000);
    EXPECT_EQ(r.status, COM_STATUS_R);
    EXPECT_EQ(r.statusDigit, 1);
    EXPECT_EQ(r.replied03, 0);
    EXPECT_EQ(r.rfLevel, 0xC8);
    // The bare "05" must not be reported as an error either, since it names none.
    EXPECT_FALSE(reports.anyTextContains("Unknown Message"));
}

// Reply 05 carries one error character. It leads to a warning and must not count as news from the
// radio, or a radio that sends nothing but errors would keep its old frequencies looking fresh.
TEST_F(ComRadioTest, ErrorRepliesAreReportedAndPublishNothing)
{
    receive(radioLine('C', "01\x46\x30\x58\x57I0"));
    // The record is made 1000 ms old before the errors arrive. Had one of them published, the age
    // would restart here and the last check below would still find the record fresh.
    age(1000);
    ReportRecorder reports;
    receive(radioLine('C', "05a"));
    receive(radioLine('C', "05`"));
    receive(radioLine('C', "05b"));
    receive(radioLine('C', "05c"));
    EXPECT_TRUE(reports.anyTextContains("Unknown Message"));
    EXPECT_TRUE(reports.anyTextContains("Input Message Checksum error"));
    EXPECT_TRUE(reports.anyTextContains("Error or mismatch in message data"));
    size_t warnings = 0;
    for (const RecordedReport& r : reports.all()) warnings += r.level == REPORT_WARNING ? 1 : 0;
    EXPECT_EQ(warnings, 3u) << "an unknown error character reports nothing";
    bool fresh = false;
    // The age is now 1000 + 900 = 1900 ms, just inside the limit; the next 200 ms take it to 2100
    // and past it.
    age(900);
    com(&fresh);
    EXPECT_TRUE(fresh);
    age(200);
    com(&fresh);
    EXPECT_FALSE(fresh) << "the record ages out 2000 ms after the last reply 01";
}

// A channel code is the two wire characters in one word, the first in the high byte: 118.100 is
// 0x46 0x34 on the wire and 0x4634 as a code. Each row is converted both ways, so encoder and
// decoder cannot drift apart unnoticed.
TEST(ComMsgHelpers, WireFormsAndChannelCodes)
{
    struct Case {
        int32_t hz;
        uint8_t first, second;
        ComChannelCode code;
        const char* text;
    } cases[] = {
        {118000000, 0x46, 0x30, 0x4630, "118.000"}, {118100000, 0x46, 0x34, 0x4634, "118.100"},
        {136975000, 0x58, 0x57, 0x5857, "136.975"}, {162400000, 0x72, 0x40, 0x7240, "162.400"},
        {162550000, 0x72, 0x46, 0x7246, "162.550"},
    };
    for (const Case& c : cases) {
        uint8_t first = 0, second = 0;
        ASSERT_TRUE(ComMsgFreqChars(c.hz, &first, &second)) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
        EXPECT_EQ(ComMsgFreqFromChars(c.first, c.second), c.hz) << c.text;
        EXPECT_EQ(ComMsgEncodeChannel(static_cast<uint32_t>(c.hz)), c.code) << c.text;
        EXPECT_EQ(ComMsgDecodeChannel(c.code), c.hz) << c.text;
        char text[16];
        ComMsgFormatChannel(c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        ComMsgFormatFreq(static_cast<uint32_t>(c.hz), text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // The presets show that a refused frequency leaves the caller's output as it was.
    uint8_t first = 1, second = 2;
    EXPECT_FALSE(ComMsgFreqChars(117975000, &first, &second));
    EXPECT_EQ(first, 1);
    // Code 0 stands for no frequency and decodes to 0 Hz. The largest unsigned value is tried
    // because it would turn into -1 if it were narrowed to a signed number.
    EXPECT_EQ(ComMsgEncodeChannel(4294967295u), 0);
    EXPECT_EQ(ComMsgDecodeChannel(0x0000), 0);
    EXPECT_EQ(ComMsgDecodeChannel(0x4658), 0) << "1000 kHz below the MHz";
    EXPECT_EQ(ComMsgFreqFromChars(0x46, 0x2F), 0);
    char text[16];
    ComMsgFormatChannel(0x0000, text, sizeof text);
    EXPECT_STREQ(text, "0.000");
    // Four bytes hold three characters and the terminator, so the text is cut to "118" and not
    // written past the buffer.
    char small[4];
    ComMsgFormatFreq(118000000, small, sizeof small);
    EXPECT_STREQ(small, "118");
    char mhz[8], khz[8];
    // The point stays with the MHz part, so the two texts joined give the whole frequency again.
    ComMsgSplitFreq(121975000, mhz, sizeof mhz, khz, sizeof khz);
    EXPECT_STREQ(mhz, "121.");
    EXPECT_STREQ(khz, "975");
}

// Parsing works inside the caller's buffer: on success the point is overwritten and the text falls
// into "118" and "250". On failure the result is 0 and the text keeps its point, so the caller can
// go on showing it.
TEST(ComMsgHelpers, FrequencyTexts)
{
    char text[8] = "118.250";
    EXPECT_EQ(ComMsgParseFreqText(text, sizeof text), 118250000);
    EXPECT_EQ(std::string(text, 8), std::string("118\0" "250\0", 8)) << "NULs over characters 3 and 7";
    char bad[8] = "11x.250";
    EXPECT_EQ(ComMsgParseFreqText(bad, sizeof bad), 0);
    EXPECT_STREQ(bad, "11x.250");
    char shortText[6] = "118.2";
    EXPECT_EQ(ComMsgParseFreqText(shortText, sizeof shortText), 0);

    struct Case {
        const char* text;
        int32_t valid;
    } cases[] = {
        {"118.000", 1}, {"136.975", 1}, {"162.400", 1}, {"162.550", 1}, {"121.510", 1},   // the grid is not tested
        {"117.975", 0}, {"137.000", 0}, {"162.375", 0}, {"162.575", 0}, {"118.00", 0},
        {"118.0000", 0}, {"118,000", 0}, {"", 0}, {"999.999", 0},
        {"118.000 and a text far longer than the forty-one characters a frequency field holds", 0},
    };
    // Two ranges pass, 118.000 to 136.975 and 162.400 to 162.550, and the form must be exactly
    // three digits, a point and three digits.
    for (const Case& c : cases) {
        // Starts at -1, which is neither answer, so a call that left the output alone would fail
        // the check.
        int32_t valid = -1;
        ComMsgIsValidFreq(c.text, &valid);
        EXPECT_EQ(valid, c.valid) << c.text;
    }
    const char kept[] = "118.000";
    int32_t valid = -1;
    ComMsgIsValidFreq(kept, &valid);
    EXPECT_STREQ(kept, "118.000") << "the caller's text is not changed";
    // A null text gives no verdict: the output keeps the 7, so a caller has to preset it.
    valid = 7;
    ComMsgIsValidFreq(nullptr, &valid);
    EXPECT_EQ(valid, 7);
}

// Field 0 is the tens of MHz, 1 the MHz digit, 2 the hundreds of kHz and 3 the last two digits;
// each wraps by itself, as 129 goes to 120 and 975 to 075. Field 0 runs through 118, 128, 138 and
// 168, and a value between them goes to the neighbour in the chosen direction. Editing does not
// keep to the band: 138.000 is a step although the validity check ends at 136.975. Unknown fields
// and malformed texts stay unchanged.
TEST(ComMsgHelpers, DigitFieldStepping)
{
    struct Case {
        int32_t field;
        int32_t up;
        const char* before;
        const char* after;
    } cases[] = {
        {3, 1, "121.975", "121.900"},   // the last two digits wrap without carry
        {3, 0, "121.900", "121.975"},
        {3, 1, "121.900", "121.925"},
        {3, 1, "121.950", "121.975"},
        {3, 0, "121.925", "121.900"},
        {3, 1, "121.910", "121.925"},   // off the 25 kHz grid: to the next step that way
        {3, 0, "121.910", "121.900"},
        {0, 1, "118.000", "128.000"},
        {0, 1, "128.000", "138.000"},
        {0, 1, "138.000", "168.000"},
        {0, 1, "168.000", "118.000"},
        {0, 0, "118.000", "168.000"},
        {0, 0, "168.000", "138.000"},
        {0, 1, "148.000", "168.000"},
        {0, 0, "148.000", "138.000"},
        {0, 1, "198.000", "118.000"},
        {1, 1, "129.000", "120.000"},
        {1, 0, "120.000", "129.000"},
        {1, 1, "123.450", "124.450"},
        {2, 1, "121.975", "121.075"},
        {2, 0, "121.075", "121.975"},
        {4, 1, "121.975", "121.975"},
        {-1, 1, "121.975", "121.975"},
        {3, 1, "12x.975", "12x.975"},
        {3, 1, "121.97", "121.97"},
    };
    for (const Case& c : cases) {
        char text[8] = {};
        std::snprintf(text, sizeof text, "%s", c.before);
        ComMsgEditFreqDigit(c.field, c.up, text, sizeof text);
        EXPECT_STREQ(text, c.after) << "field " << c.field << (c.up ? " up " : " down ") << c.before;
    }
}

// Powers the settings store on over a memory backing that belongs to the fixture, so every test
// starts with nothing stored.
class ComSettingsTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        powerOnStore(&backing);
    }
    E2PromMemoryBacking backing;
};

// Each item is loaded before anything is saved, then saved and loaded again, and at last the
// recent list is damaged in the store.
TEST_F(ComSettingsTest, ItemsLoadWithTheirDefaultsAndKeepWhatIsSaved)
{
    // Nothing stored: the store's defaults.
    ComChannelCode codes[kComRecentCount] = {};
    EXPECT_EQ(ComMsgLoadRecent(codes), 0);
    // Four steps of 25 kHz lie between entries, so the defaults run from 118.000 (0x4630) in steps
    // of 100 kHz to 118.700 (0x464C).
    for (int32_t i = 0; i < kComRecentCount; ++i) EXPECT_EQ(codes[i], 0x4630 + 4 * i) << i;
    // The nines make sure that the zeros checked next were really written by the load.
    AudioLevels levels{9, 9, 9, 9};
    EXPECT_EQ(ComMsgLoadAudioLevels(&levels), 0);
    EXPECT_EQ(std::vector<uint8_t>({levels.ama, levels.comVolume, levels.sidetone, levels.vorLevel}),
              std::vector<uint8_t>(4, 0));
    EXPECT_EQ(ComMsgLoadWxAvailable(), 0);

    const ComChannelCode mine[kComRecentCount] = {0x5857, 0x7246, 0x4630, 0x4634, 0x4638, 0x463C, 0x4640, 0x4644};
    EXPECT_EQ(ComMsgSaveRecent(mine), 0);
    EXPECT_EQ(ComMsgLoadRecent(codes), 0);
    EXPECT_EQ(std::memcmp(codes, mine, sizeof codes), 0);
    // The four levels are packed into one word, the lowest byte first: 0x04030201 is stored as 1,
    // 2, 3, 4.
    EXPECT_EQ(ComMsgSaveAudioLevels(0x04030201), 0);
    EXPECT_EQ(readStoreItem(E2_AUDIO_LEVELS), std::vector<uint8_t>({1, 2, 3, 4})) << "byte 0 the AMA level";
    EXPECT_EQ(ComMsgLoadAudioLevels(&levels), 0);
    EXPECT_EQ(levels.ama, 1);
    EXPECT_EQ(levels.vorLevel, 4);
    EXPECT_EQ(ComMsgSaveWxAvailable(1), 0);
    EXPECT_EQ(ComMsgLoadWxAvailable(), 1);

    // A stored code that is no COM frequency: the whole list falls back to the default.
    ComChannelCode broken[kComRecentCount];
    std::memcpy(broken, mine, sizeof broken);
    broken[5] = 0x0A0A;
    // Written straight to the store, so the load has to find the bad entry itself. One such code
    // among eight good ones is enough to reject the list.
    ASSERT_EQ(E2PromWrite(broken, E2_COM_RECENT), 0);
    // The result is nonzero, yet the array is filled and usable. Entry 5 goes from the saved
    // 0x463C (118.300) back to the default 0x4644 (118.500).
    EXPECT_NE(ComMsgLoadRecent(codes), 0);
    EXPECT_EQ(codes[5], 0x4630 + 4 * 5);
}

}  // namespace
