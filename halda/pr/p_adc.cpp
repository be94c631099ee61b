// The air-data process on the process-loop template (see p_adc.h). State: the instance record,
// its timer handles, the published record and the variables below, touched by its own loop only
// (and by its create before the loop runs).
#include "p_adc.h"

#include <cstring>
#include <iterator>

#include "altimeter.h"
#include "bounded_text.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "g2_chstr.h"
#include "le_bytes.h"
#include "navrecords.h"
#include "numutil.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// The process starts in ADC_STARTING, where dispatch discards every signal but SIG_INIT;
// initialise then moves it to ADC_RUNNING, after which words and timers are handled.
enum AdcState : int32_t { ADC_RUNNING = 1, ADC_STARTING = 2 };

constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kStaleMs = 2000;
constexpr uint32_t kAgeLimitMs = 3000;
constexpr uint8_t kAbnormalLimit = 3;
constexpr int32_t kBaroReadRequest = 2;
constexpr int32_t kStandardSetting = kAltimeterStandardHundredths;
constexpr uint32_t kStatusMatrix = 3u << 29;  // bits 29-30 both set: normal operation
constexpr uint32_t kAltitudeFieldShift = 11;
// Eighteen one-bits, 0x3FFFF: with the shift of 11 it covers bits 11 to 28 of the word.
constexpr uint32_t kAltitudeFieldMask = (1u << 18) - 1;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kKmhPerKnot = 1.852;
constexpr double kMphPerKnot = 1.150779356061;
// A heading is a signed 16-bit fraction of a circle, so 65536 counts make 360 degrees and 16384
// counts make 90.
constexpr double kDegreesPerCount = 360.0 / 65536.0;

const int32_t kAdcTimers[] = {TMR_ADC_BARO_POLL,       TMR_ADC_START,          TMR_ADC_PRES_ALT_STALE,
                              TMR_ADC_BARO_ALT_STALE,  TMR_ADC_TAS_STALE,      TMR_ADC_ALT_RATE_STALE,
                              TMR_ADC_TRUE_HDG_STALE,  TMR_ADC_WIND_SPEED_STALE, TMR_ADC_WIND_DIR_STALE,
                              TMR_ADC_MAG_HDG_STALE,   TMR_ADC_TRACE};
// One handle per entry of kAdcTimers; the size is taken from that array so the two stay equal when
// a timer is added.
TimerHandle g_timers[std::size(kAdcTimers)];

// The decoders and the valid flags write g_adc; both records are handed to RegisterCommonData, and
// a change in g_adc is followed by UpdateCommonData to publish it.
ADCData g_adc;
ADCData g_adcShared;

// The field of `bits` bits from bit `first` of a word, unsigned or sign-extended.
uint32_t fieldOf(uint32_t word, uint32_t first, uint32_t bits) { return (word >> first) & ((1u << bits) - 1u); }
int32_t signedFieldOf(uint32_t word, uint32_t first, uint32_t bits)
{
    const uint32_t v = fieldOf(word, first, bits);
    // When the field's top bit is set, the bits above it are filled with ones. For an 18-bit field
    // of 0x3FFFF, bit 17 is set, so the result is 0xFFFFFFFF, or -1. The width must stay below 32,
    // as a shift by 32 is undefined.
    return static_cast<int32_t>(v & (1u << (bits - 1)) ? v | ~((1u << bits) - 1u) : v);
}

float angleOf(uint32_t word)
{
    // Bits 13 to 28 hold the angle as -180 up to just under +180 degrees; negative values are
    // moved into the upper half of the circle. A field of 0xC000 is -16384 counts, -90 degrees,
    // and comes out as 270.
    const double degrees = signedFieldOf(word, 13, 16) * kDegreesPerCount;
    return static_cast<float>(degrees < 0.0 ? degrees + 360.0 : degrees);
}

void decodeBaroAltitude(uint32_t w)
{
    // One count is one foot, two's complement, so the range is -131072 to 131071 ft.
    g_adc.baroAltitudeFt = static_cast<float>(signedFieldOf(w, 11, 18));
    g_adc.baroAltitudeM = static_cast<float>(g_adc.baroAltitudeFt * kMetresPerFoot);
}
void decodePressureAltitude(uint32_t w)
{
    g_adc.pressureAltitudeFt = static_cast<float>(signedFieldOf(w, 11, 18));
    g_adc.pressureAltitudeM = static_cast<float>(g_adc.pressureAltitudeFt * kMetresPerFoot);
}
void decodeAltitudeRate(uint32_t w)
{
    // A signed 12-bit field in steps of 16 ft/min: -2048 counts give -32768 ft/min and 2047 give
    // 32752.
    g_adc.altitudeRateFpm = static_cast<float>(signedFieldOf(w, 17, 12) * 16);
    g_adc.altitudeRateMpm = static_cast<float>(g_adc.altitudeRateFpm * kMetresPerFoot);
}
void decodeTrueAirspeed(uint32_t w)
{
    // Unsigned, in sixteenths of a knot: 4000 counts are 250 kt and the full 15 bits reach
    // 2047.9375 kt. The other units are worked out from the double, before the knots are rounded
    // to float.
    const double kt = fieldOf(w, 13, 15) * 0.0625;
    g_adc.trueAirspeedKt = static_cast<float>(kt);
    g_adc.trueAirspeedKmh = static_cast<float>(kt * kKmhPerKnot);
    g_adc.trueAirspeedMph = static_cast<float>(kt * kMphPerKnot);
}
void decodeTrueHeading(uint32_t w) { g_adc.trueHeading = angleOf(w); }
void decodeMagneticHeading(uint32_t w) { g_adc.magneticHeading = angleOf(w); }
void decodeWindSpeed(uint32_t w)
{
    // Eight unsigned bits in whole knots, so 0 to 255.
    const double kt = fieldOf(w, 20, 8);
    g_adc.windSpeedKt = static_cast<float>(kt);
    g_adc.windSpeedKmh = static_cast<float>(kt * kKmhPerKnot);
    g_adc.windSpeedMph = static_cast<float>(kt * kMphPerKnot);
}
void decodeWindDirection(uint32_t w) { g_adc.windDirection = angleOf(w); }

// One row ties a label to its silence timer, its valid flag in ADCData and its decoder, so word
// and stale can treat every label alike.
struct AdcLabel {
    uint32_t label;
    int32_t staleTimer;
    int32_t ADCData::*valid;
    void (*decode)(uint32_t word);
};
// A row's position is also its index in AdcVariables::abnormal. Labels and timers must stay
// unique: word stops at the first matching label.
constexpr AdcLabel kLabels[] = {
    {0203, TMR_ADC_PRES_ALT_STALE, &ADCData::pressureAltitudeValid, decodePressureAltitude},
    {0204, TMR_ADC_BARO_ALT_STALE, &ADCData::baroAltitudeValid, decodeBaroAltitude},
    {0210, TMR_ADC_TAS_STALE, &ADCData::trueAirspeedValid, decodeTrueAirspeed},
    {0212, TMR_ADC_ALT_RATE_STALE, &ADCData::altitudeRateValid, decodeAltitudeRate},
    {0314, TMR_ADC_TRUE_HDG_STALE, &ADCData::trueHeadingValid, decodeTrueHeading},
    {0315, TMR_ADC_WIND_SPEED_STALE, &ADCData::windSpeedValid, decodeWindSpeed},
    {0316, TMR_ADC_WIND_DIR_STALE, &ADCData::windDirectionValid, decodeWindDirection},
    {0320, TMR_ADC_MAG_HDG_STALE, &ADCData::magneticHeadingValid, decodeMagneticHeading},
};
constexpr uint32_t kPressureAltitudeLabel = 0203;
constexpr uint32_t kBaroAltitudeLabel = 0204;

struct AdcVariables {
    uint8_t abnormal[std::size(kLabels)];   // consecutive abnormal words, at most 3
    int32_t taws;                           // "TAWS_TX" handle, -1 closed
    int32_t baro;                           // "BAROALT" handle, -1 closed
    // 1 once TAWS_TX has opened; word tests it before each forward, which keeps a closed handle of
    // -1 out of cioWrite.
    int32_t forwarding;
    int32_t setting;                        // altimeter setting, hundredths of inHg
};
AdcVariables g_vars;

void forward(uint32_t word)
{
    uint8_t bytes[4];
    writeLe32(bytes, word);
    cioWrite(g_vars.taws, bytes, sizeof bytes);
}

void readSetting()
{
    uint8_t raw[2] = {};
    // A closed device or a failed read leaves the last setting in place; before the first good
    // read that is the standard setting from reset. The raw value is already in hundredths, so
    // 2992 means 29.92 inHg.
    if (g_vars.baro >= 0 && cioIoctl(g_vars.baro, kBaroReadRequest, nullptr, raw) == 0) g_vars.setting = readLe16(raw);
}

void subscribe(const G2Process& self, const char* port)
{
    // The record holds the signal header followed by a fixed-size text field; copyBoundedText is
    // given that size so the port name cannot run past it.
    uint8_t* r = g2s_alloc(kSignalPayload + kCharstringSize);
    if (!r) return;   // g2s_alloc has reported it
    copyBoundedText(reinterpret_cast<char*>(r + kSignalPayload), kCharstringSize, port);
    g2s_output(SIG_A429_SUBSCRIBE, self.pid, makePid(TASK_ARINC, 0), r);
}

void start(G2Process& self)
{
    AdcVariables& v = g_vars;
    // The poll is armed before the devices are opened, so it runs even when BAROALT fails to open;
    // readSetting then does nothing.
    g2pArmTimer(self, TMR_ADC_BARO_POLL, kSecondMs);
    subscribe(self, "ADC");
    subscribe(self, "AHRS");
    int32_t error = 0;
    v.taws = cioOpen("TAWS_TX", nullptr, &error);
    G2_CHECK(v.taws < 0, REPORT_WARNING, "F000", "Unable to open TAWS_TX:%d", error);
    v.forwarding = v.taws >= 0 ? 1 : 0;
    v.baro = cioOpen("BAROALT", nullptr, &error);
    G2_CHECK(v.baro < 0, REPORT_WARNING, "F000", "Unable to open BAROALT:%d", error);
    readSetting();
}

void word(uint32_t w)
{
    AdcVariables& v = g_vars;
    const uint32_t label = A429Label(w);
    // Words go out before the label lookup, so labels that are not in kLabels are forwarded too.
    if (v.forwarding) forward(w);
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        const AdcLabel& l = kLabels[i];
        if (l.label != label) continue;
        // Both status bits must be set. Any other combination counts as abnormal and leaves the
        // decoded value untouched.
        if ((w & kStatusMatrix) != kStatusMatrix) {
            // The count stops at the limit so that it cannot wrap. Two abnormal words followed by
            // a normal one leave the label valid and return the count to 0; a third in a row
            // clears the flag.
            if (v.abnormal[i] < kAbnormalLimit) ++v.abnormal[i];
            if (v.abnormal[i] == kAbnormalLimit) g_adc.*l.valid = 0;
        } else {
            l.decode(w);
            g_adc.*l.valid = 1;
            v.abnormal[i] = 0;
            // Normal words alone restart the 2 s timer, so a label that receives nothing but
            // abnormal words also expires through stale.
            g2pArmTimer(adcProc, l.staleTimer, kStaleMs);
        }
        if (label == kPressureAltitudeLabel && v.forwarding) {
            forward(w);
            forward(A429BaroWordFromPressure(w, v.setting));
        }
        UpdateCommonData(CDTS_AIR_DATA);
        return;
    }
}

void stale(int32_t timer)
{
    for (const AdcLabel& l : kLabels) {
        // The last decoded value stays in the record; a reader has to go by the valid flag.
        if (l.staleTimer == timer) g_adc.*l.valid = 0;
    }
    UpdateCommonData(CDTS_AIR_DATA);
}

void initialise(G2Process& self)
{
    // Registration comes first because the UpdateCommonData below publishes this item. A failure
    // is reported and the process carries on.
    G2_CHECK(RegisterCommonData(CDTS_AIR_DATA, &g_adc, &g_adcShared, sizeof(ADCData), kAgeLimitMs) == 0,
             REPORT_WARNING, "F000", "Unable to share ADC data");
    for (const AdcLabel& l : kLabels) g_adc.*l.valid = 0;
    UpdateCommonData(CDTS_AIR_DATA);
    // Opening the devices and subscribing to the ports wait one second, until this timer brings
    // dispatch to start.
    g2pArmTimer(self, TMR_ADC_START, kSecondMs);
    g2pArmTimer(self, TMR_ADC_TRACE, kSecondMs);
    self.state = ADC_RUNNING;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == ADC_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    }
    switch (signal) {
    case SIG_A429_WORD: word(readLe32(record + kSignalPayload)); return G2_CONSUMED;
    case TMR_ADC_START: start(self); return G2_CONSUMED;
    case TMR_ADC_BARO_POLL:
        // Re-armed on each expiry to keep the poll going once a second.
        g2pArmTimer(self, TMR_ADC_BARO_POLL, kSecondMs);
        readSetting();
        G2_REPORT(REPORT_TRACE, "F000", "Altimeter:  %0.2f", g_vars.setting / 100.0);
        return G2_CONSUMED;
    case TMR_ADC_TRACE:
        g2pArmTimer(self, TMR_ADC_TRACE, kSecondMs);
        G2_REPORT(REPORT_TRACE, "F000", "TAS:  %f", static_cast<double>(g_adc.trueAirspeedKt));
        G2_REPORT(REPORT_TRACE, "F000", "PresAltRate:  %f", static_cast<double>(g_adc.altitudeRateFpm));
        return G2_CONSUMED;
    default:
        // This range test needs the stale timers' ids to be consecutive, from pressure altitude to
        // magnetic heading, in task_ids.h. A new label timer must fall inside the range.
        if (signal >= TMR_ADC_PRES_ALT_STALE && signal <= TMR_ADC_MAG_HDG_STALE) {
            stale(signal);
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    g_vars = AdcVariables{};
    // Zero would pass the handle tests, which take any value from 0 up as open, so both handles
    // have to be set to -1.
    g_vars.taws = -1;
    g_vars.baro = -1;
    // The standard setting makes the correction in A429BaroWordFromPressure zero until a real
    // setting has been read.
    g_vars.setting = kStandardSetting;
    g_adc = ADCData{};
    g_adcShared = ADCData{};
}

const G2ProcessDef kAdcDef{TASK_ADC, ADC_STARTING, kAdcTimers, std::size(kAdcTimers), dispatch, reset};

}  // namespace

G2Process adcProc{&kAdcDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(adc, adcProc)

uint32_t A429Label(uint32_t word) { return ReverseBits(word & 0xFFu, 8); }

uint32_t A429BaroWordFromPressure(uint32_t pressureWord, int32_t setting)
{
    const int64_t field = signedFieldOf(pressureWord, kAltitudeFieldShift, 18);
    // Each hundredth of an inch is worth 10 ft: a setting of 3002 against 2992 adds 100 ft,
    // turning 5000 into 5100. The 64-bit type keeps the product from overflowing for any int32_t
    // setting.
    const int64_t corrected = field + (static_cast<int64_t>(setting) - kStandardSetting) * 10;
    // Masking puts a negative altitude back into 18-bit two's complement: -50 becomes 0x3FFCE.
    const uint32_t bits = static_cast<uint32_t>(corrected) & kAltitudeFieldMask;
    uint32_t out = pressureWord & ~(kAltitudeFieldMask << kAltitudeFieldShift) & ~0xFFu;
    // The label goes back in transmission order, the reverse of A429Label: 0204 is binary 10000100
    // and is stored as 00100001, or 0x21.
    return out | bits << kAltitudeFieldShift | ReverseBits(kBaroAltitudeLabel, 8);
}
