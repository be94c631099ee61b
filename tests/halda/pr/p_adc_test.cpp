// The air-data process on the test thread: ARINC 429 words decoded into ADCData, forwarded to the
// terrain-awareness output with the baro-corrected altitude word, abnormal and silent labels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdts.h"
#include "cio.h"
#include "le_bytes.h"
#include "navrecords.h"
#include "numutil.h"
#include "p_adc.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

// Both status bits set is normal operation in an ARINC 429 binary word. Clearing them gives 00,
// the failure warning used further down.
constexpr uint32_t kNormal = 3u << 29;

// A word of `label` (octal) with `field` of `bits` bits from bit `first`, status normal.
uint32_t a429(uint32_t label, int32_t field, uint32_t first, uint32_t bits, uint32_t status = kNormal)
{
    // The mask turns a negative field into two's complement of its own width: -500 in 18 bits
    // becomes 0x3FE0C, with no sign bits spilling into the status. The label is bit-reversed
    // because ARINC 429 sends its most significant bit first, so 0203 sits in the low byte as
    // 0xC1. Bits must stay below 32 for the shift to be defined.
    return status | (static_cast<uint32_t>(field) & ((1u << bits) - 1u)) << first | ReverseBits(label, 8);
}

std::vector<uint32_t> g_taws;   // words written to "TAWS_TX"
uint16_t g_setting = 3042;      // the altimeter-setting input, hundredths of inHg

int32_t deviceOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return 1;
}
// A write of another length is answered with an error and not recorded, so the size of g_taws
// counts whole words.
void tawsWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    *error = length == 4 ? 0 : CIO_WRITE_ERROR;
    if (length == 4) g_taws.push_back(readLe32(bytes));
}
// Command 2 returns the setting as two little-endian bytes. Other commands fail and leave the
// output untouched.
void baroIoctl(int32_t, int32_t command, void*, void* output, int32_t* error)
{
    *error = command == 2 ? 0 : CIO_UNSUPPORTED;
    if (command == 2) writeLe16(output, g_setting);
}

class AdcTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_taws.clear();
        // Both devices are installed before the process runs, because it opens them during the
        // second that SetUp lets pass.
        ASSERT_EQ(cioInstall("TAWS_TX", 0, deviceOpen, nullptr, nullptr, nullptr, tawsWrite, nullptr), 0);
        ASSERT_EQ(cioInstall("BAROALT", 0, deviceOpen, nullptr, nullptr, baroIoctl, nullptr, nullptr), 0);
        run({&adcProc});
        ASSERT_EQ(SubscribeCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU, &adc), 1);
        advance(1000);   // the start: subscriptions, devices
    }
    // Sends one word as four little-endian bytes, lets the process handle it and then refreshes
    // the subscribed record. The result refers to the fixture's own record, so the next call
    // overwrites what an earlier caller still holds.
    const ADCData& receive(uint32_t word)
    {
        uint8_t b[4];
        writeLe32(b, word);
        send(TASK_ADC, SIG_A429_WORD, {b, b + 4});
        settle();
        GetCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU);
        return adc;
    }
    ADCData adc{};
};

TEST_F(AdcTest, SubscribesToItsTwoPortsAtTheStart)
{
    std::vector<std::string> ports;
    for (const Sent& s : drain(TASK_ARINC)) {
        EXPECT_EQ(s.signal, SIG_A429_SUBSCRIBE);
        EXPECT_EQ(s.sender, adcProc.pid);
        // The port name is read as a C string, so the payload has to carry a terminating zero.
        ports.emplace_back(reinterpret_cast<const char*>(s.payload.data()));
    }
    EXPECT_EQ(ports, (std::vector<std::string>{"ADC", "AHRS"}));
}

// The rows fix the scale of the fields. Label 212 counts 16 ft/min, so 50 gives 800; label 210
// counts 1/16 kt, so 2000 gives 125 kt, or 231.5 km/h at 1.852. Angles are 180/32768 degree: 16384
// gives 90, and a negative heading such as -90 is published as 270.
TEST_F(AdcTest, LabelsDecode)
{
    struct Case {
        const char* name;
        uint32_t word;
        // Member pointers let a row choose which value and which validity flag of the record it
        // checks.
        float ADCData::*value;
        float expected;
        int32_t ADCData::*valid;
    } cases[] = {
        {"203 pressure altitude", a429(0203, 10000, 11, 18), &ADCData::pressureAltitudeFt, 10000.0f, &ADCData::pressureAltitudeValid},
        {"203 below sea level", a429(0203, -500, 11, 18), &ADCData::pressureAltitudeM, -152.4f, &ADCData::pressureAltitudeValid},
        {"204 baro altitude", a429(0204, 12345, 11, 18), &ADCData::baroAltitudeFt, 12345.0f, &ADCData::baroAltitudeValid},
        {"212 climb", a429(0212, 50, 17, 12), &ADCData::altitudeRateFpm, 800.0f, &ADCData::altitudeRateValid},
        {"212 descent", a429(0212, -40, 17, 12), &ADCData::altitudeRateFpm, -640.0f, &ADCData::altitudeRateValid},
        {"210 true airspeed", a429(0210, 2000, 13, 15), &ADCData::trueAirspeedKt, 125.0f, &ADCData::trueAirspeedValid},
        {"210 in km/h", a429(0210, 2000, 13, 15), &ADCData::trueAirspeedKmh, 231.5f, &ADCData::trueAirspeedValid},
        {"314 true heading", a429(0314, 16384, 13, 16), &ADCData::trueHeading, 90.0f, &ADCData::trueHeadingValid},
        {"314 negative: plus 360", a429(0314, -16384, 13, 16), &ADCData::trueHeading, 270.0f, &ADCData::trueHeadingValid},
        {"320 magnetic heading", a429(0320, -8192, 13, 16), &ADCData::magneticHeading, 315.0f, &ADCData::magneticHeadingValid},
        {"315 wind speed", a429(0315, 35, 20, 8), &ADCData::windSpeedKt, 35.0f, &ADCData::windSpeedValid},
        {"316 wind direction", a429(0316, 32767, 13, 16), &ADCData::windDirection, 179.9945f, &ADCData::windDirectionValid},
    };
    for (const Case& c : cases) {
        const ADCData& d = receive(c.word);
        EXPECT_NEAR(d.*c.value, c.expected, 1e-3) << c.name;
        EXPECT_EQ(d.*c.valid, 1) << c.name;
    }
}

TEST_F(AdcTest, PressureAltitudeIsForwardedWithABaroCorrectedCompanion)
{
    g_taws.clear();
    const uint32_t pressure = a429(0203, 10000, 11, 18) | 0x600u;   // bits 9-10 (source) kept
    receive(pressure);
    ASSERT_EQ(g_taws.size(), 3u) << "the word, then the pair";
    EXPECT_EQ(g_taws[0], pressure);
    EXPECT_EQ(g_taws[1], pressure);
    EXPECT_EQ(A429Label(g_taws[2]), 0204u);
    // The forwarded word uses 10 ft for each hundredth of inHg away from 29.92: (3042 - 2992) * 10
    // = 500, added to 10000.
    EXPECT_EQ((g_taws[2] >> 11) & 0x3FFFF, 10500u) << "30.42 inHg: 500 ft above the pressure altitude";
    // With the altitude field and the label masked out, what is left, including the status and the
    // bits set by 0x600, must match the pressure word.
    EXPECT_EQ(g_taws[2] & ~(0x3FFFFu << 11) & ~0xFFu, pressure & ~(0x3FFFFu << 11) & ~0xFFu);

    g_taws.clear();
    receive(a429(0315, 35, 20, 8));
    EXPECT_EQ(g_taws.size(), 1u) << "other labels are forwarded once";
    receive(0x12345678u);
    // The list was not cleared after the wind word, so two entries mean one more forward.
    EXPECT_EQ(g_taws.size(), 2u) << "unknown labels too";
}

TEST(A429BaroWord, SettingCorrectionWrapsInItsField)
{
    const uint32_t low = a429(0203, 100, 11, 18);
    // Shifting left by 3 drops the status bits and puts the field's sign in bit 31; shifting right
    // by 14 then brings the field down with its sign extended. The value is 100 + (2892 - 2992) *
    // 10 = -900.
    EXPECT_EQ(static_cast<int32_t>(A429BaroWordFromPressure(low, 2892) << 3) >> 14, -900) << "1 inHg below standard";
    // Here -1 is stored as 262143; adding 10 passes 2^18 and leaves 9, without a carry into the
    // status bits.
    EXPECT_EQ((A429BaroWordFromPressure(a429(0203, -1, 11, 18), 2993) >> 11) & 0x3FFFF, 9u) << "modulo 2^18";
}

// The validity flag outlives two abnormal words and falls at the third. Separately, it falls when
// no normal word has come for two seconds.
TEST_F(AdcTest, ThreeAbnormalWordsOrTwoSilentSecondsInvalidateALabel)
{
    const uint32_t tas = a429(0210, 1600, 13, 15);
    EXPECT_EQ(receive(tas).trueAirspeedValid, 1);
    const uint32_t failed = tas & ~kNormal;   // failure warning
    EXPECT_EQ(receive(failed).trueAirspeedValid, 1);
    EXPECT_EQ(receive(failed).trueAirspeedValid, 1);
    EXPECT_EQ(receive(failed).trueAirspeedValid, 0) << "the third abnormal word";
    EXPECT_FLOAT_EQ(adc.trueAirspeedKt, 100.0f) << "abnormal words are not decoded";
    EXPECT_EQ(receive(tas).trueAirspeedValid, 1) << "a normal word restores it";

    receive(a429(0320, 0, 13, 16));
    // The two advances bracket the limit, at 1990 and 2010 ms after the heading word. No word is
    // sent in between, so the record has to be fetched by hand.
    advance(1990);
    GetCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU);
    EXPECT_EQ(adc.magneticHeadingValid, 1);
    advance(20);
    GetCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU);
    EXPECT_EQ(adc.magneticHeadingValid, 0) << "no normal word for 2 s";
    // The last normal airspeed word is older than the heading word, so its label has run out as
    // well.
    EXPECT_EQ(adc.trueAirspeedValid, 0);
}

}  // namespace
