// The altitude process on the process-loop template (see p_altitu.h). State: the instance record,
// its seven timer handles, the two published records and the variables below, touched by its own
// loop only (and by its create before the loop runs).
#include "p_altitu.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "c_declar.h"
#include "cdibar.h"
#include "cdts.h"
#include "cio.h"
#include "E2Prom.h"
#include "gps.h"
#include "le_bytes.h"
#include "magvar.h"
#include "msg.h"
#include "navrecords.h"
#include "numutil.h"
#include "qorcom.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "watchdog.h"
#include "wind.h"

namespace {

enum AltituState : int32_t { ALTITU_RUNNING = 1, ALTITU_STARTING = 2 };

constexpr uint32_t kCycleMs = 200;
constexpr uint32_t kSecondMs = 1000;
// Each good reading restarts this time and readings come once a second, so roughly three bad or
// missing ones in a row end the use of the input.
constexpr uint32_t kBaroFailMs = 3000;
constexpr uint32_t kBaroSyncMs = 2000;
constexpr int32_t kWatchdogPeriodMs = 4000;
constexpr int32_t kWatchdogLimitMs = 5000;
constexpr int32_t kBaroReadRequest = 2;
// Both limits are exclusive: a reading of exactly 28.00 or 31.10 does not count as good.
constexpr float kInputLowest = 28.0f;
constexpr float kInputHighest = 31.1f;
constexpr double kMetresPerFoot = 0.3048;
constexpr size_t kInputBufferSize = 256;   // at least the size of every input record

const int32_t kAltituTimers[] = {TMR_ALTITU_CYCLE,     TMR_ALTITU_OPEN_BARO, TMR_ALTITU_BARO_POLL, TMR_ALTITU_TRACE,
                                 TMR_ALTITU_BARO_SYNC, TMR_ALTITU_WATCHDOG,  TMR_ALTITU_BARO_FAIL};
TimerHandle g_timers[std::size(kAltituTimers)];

// The altimeter-setting table: settings in hundredths of inHg, corrections in feet.
constexpr int32_t kSettings[8] = {2810, 2850, 2900, 2950, 2992, 3050, 3090, 3099};
// Entry i belongs to kSettings[i]. Both tables must rise strictly, as the lookups in both
// directions stop at the first larger entry and divide by the difference between neighbours.
constexpr int32_t kCorrections[8] = {-1727, -1340, -863, -392, 0, 531, 893, 974};
// Used outside the table's ends: 9.7 ft per hundredth below 28.10 inHg and 9.0 ft above 30.99.
constexpr int32_t kSlopeBelow = 97;   // tenths of a foot per hundredth of inHg
constexpr int32_t kSlopeAbove = 90;

// Offsets of the input records' fields.
namespace adc {
// These must match the layout of ADCData, which the air-data process publishes as CDTS_AIR_DATA.
// Every field read here is four bytes wide.
constexpr size_t baroFt = 0, baroM = 4, baroValid = 8, presFt = 12, presM = 16, presValid = 20;
constexpr size_t rateFpm = 24, rateMpm = 28, rateValid = 32, tasKt = 36, tasKmh = 40, tasMph = 44, tasValid = 48;
constexpr size_t trueHeading = 52, trueValid = 56, magHeading = 60, magValid = 64;
constexpr size_t windKt = 68, windKmh = 72, windMph = 76, windValid = 80, windDir = 84, windDirValid = 88;
}  // namespace adc
namespace sfadc {
constexpr size_t timedOut = 4, presFt = 8, presM = 12, presValid = 16, baroFt = 32, baroM = 36, baroValid = 40;
constexpr size_t setting = 44, settingValid = 48, rateFpm = 52, rateMpm = 56, rateValid = 60;
constexpr size_t tasKt = 64, tasKmh = 68, tasMph = 72, tasValid = 76, magHeading = 96, magValid = 100;
constexpr size_t windKt = 104, windKmh = 108, windMph = 112, windValid = 116, windDir = 120, windDirValid = 124;
}  // namespace sfadc
namespace qor {
constexpr size_t ownSerial = 0, compSerial = 10, presFt = 24, presM = 28, baroFt = 32, baroM = 36;
// The source is a single byte, so the setting and its source after it lie at odd offsets and have
// to be read through f and i32, not through a cast pointer.
constexpr size_t source = 40, setting = 41, baroSource = 45;
}  // namespace qor

// initialise subscribes with the addresses of these buffers and GetCommonData then fills them, so
// the structure has to stay in place while the process runs.
struct Inputs {
    uint8_t adc[kInputBufferSize];
    uint8_t sfadc[kInputBufferSize];
    uint8_t xpdr[kInputBufferSize];
    uint8_t qor[kInputBufferSize];
    uint8_t io[kInputBufferSize];
    uint8_t altenc[kInputBufferSize];
    SysModeData sysMode;
    GpsData gps;
    SimData sim;
    // Results of the latest GetCommonData calls. The sfadc buffer has no entry here because
    // sfadcLive reads the record's own flag.
    int32_t adcOk, xpdrOk, qorOk, sysOk, ioOk, gpsOk, altencOk, simOk;
};

struct AltituVariables {
    float setting;              // working altimeter setting, inHg
    int32_t source;             // its BaroSource
    // The setting received over the QOR link, held unchanged while syncPending is set.
    float compSetting;
    // This and lastComp are the settings as synchroniseManual last accepted them; comparing with
    // them shows which side has changed. The start value -1 differs from any real setting, so both
    // sides count as changed at first.
    float lastOwn;
    float lastComp;
    // Set after a local manual change and cleared by TMR_ALTITU_BARO_SYNC 2 s after the latest
    // such change.
    int32_t syncPending;
    float displaySetting;
    int32_t displayValid;
    int32_t device;
    uint16_t lastRaw;
    // Set when the fail timer expires and cleared by reset alone; it stops the polling and lets
    // selectSetting use the other sources.
    int32_t deviceFailed;
    int32_t e2BaroCorr;
    // The value 1 permits use of the setting and the baro altitude from the sfadc record; its
    // pressure altitude does not depend on this.
    uint8_t e2AltInputEnable;
    // Counts the cycles in a row in which the heading differed from the published one.
    int32_t headingCounter;
    // 1 while the encoder failure message is raised, so that it is posted on a change and not in
    // every cycle.
    int32_t encoderMessage;
    int32_t watchdog;
    Inputs in;
};
AltituVariables g_vars;
AltitudeData g_alt;
AltitudeData g_altShared;
NavData g_nav;
NavData g_navShared;

float f(const uint8_t* r, size_t offset) { return readLeFloat(r + offset); }
int32_t i32(const uint8_t* r, size_t offset) { return readLeS32(r + offset); }
// A buffer that is still all zero counts as live, so each use must also test the valid flag of the
// field it wants.
bool sfadcLive() { return i32(g_vars.in.sfadc, sfadc::timedOut) == 0; }

void subscribe(int32_t item, void* buffer, const char* failure)
{
    G2_CHECK(SubscribeCommonData(item, CDTS_DEST_ALTITU, buffer) == 0, REPORT_WARNING, "F000", "%s", failure);
}

// The small addition makes up for float rounding before the truncation: 30.9f is slightly below
// 30.9 and gives 3089.99996, which would be cut to 3089; with 0.005 added it gives 3090.
int32_t correctionFor(float setting) { return BaroSettingToCorrection(TruncToInt32(setting * 100.0 + 0.005)); }

void sendEnable(const G2Process& self, int32_t enable)
{
    // The word is 1 when this unit keeps its own setting or follows a better source, and 0 when
    // synchroniseManual takes over the linked unit's manual setting.
    g2sOutputWord(SIG_QORCOM_BARO_ENABLE, self.pid, makePid(TASK_QORCOM, 0), enable);
}

void sendSetBaro(const G2Process& self, float setting)
{
    uint8_t* r = g2s_alloc(kSignalPayload + 4);
    G2_CHECK_ALLOC(r);
    // Without a record the message is dropped and the cycle carries on.
    if (!r) return;
    writeLeFloat(r + kSignalPayload, setting);
    g2s_output(SIG_SET_BARO, self.pid, makePid(TASK_SYS, 0), r);
}

// ---- the cycle -----------------------------------------------------------------------------------

void fetchInputs()
{
    AltituVariables& v = g_vars;
    Inputs& in = v.in;
    in.adcOk = GetCommonData(CDTS_AIR_DATA, CDTS_DEST_ALTITU);
    GetCommonData(CDTS_SFADC, CDTS_DEST_ALTITU);   // its own timed-out flag governs
    in.xpdrOk = GetCommonData(CDTS_XPDR, CDTS_DEST_ALTITU);
    in.qorOk = GetCommonData(CDTS_QOR_LINK, CDTS_DEST_ALTITU);
    // Freezing the received setting after a local change keeps an older value, still arriving over
    // the link, from looking like a new change and undoing the local one.
    if (!v.syncPending) v.compSetting = f(in.qor, qor::setting);
    in.sysOk = GetCommonData(CDTS_SYSMODE, CDTS_DEST_ALTITU);
    in.ioOk = GetCommonData(CDTS_IO, CDTS_DEST_ALTITU);
    in.gpsOk = GetCommonData(CDTS_GPS, CDTS_DEST_ALTITU);
    in.altencOk = GetCommonData(CDTS_ALTENC, CDTS_DEST_ALTITU);
    // Raises the message on the first failed fetch and clears it on the first good one after that;
    // repeated failures post nothing more.
    if (!in.altencOk && !v.encoderMessage) {
        postPilotMessage(MSG_ALTENC_COMM_FAILURE, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
        v.encoderMessage = 1;
    } else if (in.altencOk && v.encoderMessage) {
        postPilotMessage(MSG_ALTENC_COMM_FAILURE, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
        v.encoderMessage = 0;
    }
    in.simOk = GetCommonData(CDTS_SIM, CDTS_DEST_ALTITU);
}

void synchroniseManual(const G2Process& self)
{
    AltituVariables& v = g_vars;
    // selectSetting calls this when both units are on a manual setting and the link is good. The
    // branches find out which side has moved since the last accepted pair, and the newer setting
    // wins.
    const float own = v.setting;
    const float comp = v.compSetting;
    if (own == comp) {
        v.lastOwn = own;
        v.lastComp = comp;
        sendEnable(self, 1);
    } else if (own != v.lastOwn && comp != v.lastComp && !v.syncPending) {
        const auto* serials = reinterpret_cast<const char*>(v.in.qor);
        // Both sides have changed, so the serial numbers decide: a result of 2 keeps the local
        // setting and any other result takes the received one.
        if (QorComCompareSerial(serials + qor::ownSerial, serials + qor::compSerial) == 2) {
            v.lastOwn = own;
            sendEnable(self, 1);
        } else {
            v.lastOwn = v.lastComp = comp;
            v.setting = comp;
            // selectSetting reloads a manual setting from sysMode.baro in the next cycle, so a
            // value placed in v.setting alone would not last; it is sent to the system task as
            // well.
            sendSetBaro(self, comp);
            sendEnable(self, 0);
        }
    } else if (own != v.lastOwn && comp == v.lastComp) {
        v.lastOwn = own;
        sendEnable(self, 1);
        v.syncPending = 1;
        g2pArmTimer(altituProc, TMR_ALTITU_BARO_SYNC, kBaroSyncMs);
    } else if (own == v.lastOwn && comp != v.lastComp && !v.syncPending) {
        v.lastOwn = v.lastComp = comp;
        v.setting = comp;
        sendSetBaro(self, comp);
        sendEnable(self, 0);
    } else {
        v.lastOwn = own;
        sendEnable(self, 1);
    }
}

void selectSetting(const G2Process& self)
{
    AltituVariables& v = g_vars;
    const Inputs& in = v.in;
    // While the BAROALT input is in use and has not failed, the setting stored by pollInput
    // stands. Otherwise the setting is chosen anew in each cycle, in the order of the branches
    // below.
    if (g_alt.ownBaroSource != BARO_SOURCE_INPUT || v.deviceFailed) {
        if (sfadcLive() && i32(in.sfadc, sfadc::settingValid) && v.e2AltInputEnable == 1) {
            v.setting = f(in.sfadc, sfadc::setting);
            v.source = BARO_SOURCE_SERIAL_AIR_DATA;
        } else if (in.adcOk && i32(in.adc, adc::baroValid) && i32(in.adc, adc::presValid)) {
            v.setting = BaroCorrectionToSetting(f(in.adc, adc::baroFt), f(in.adc, adc::presFt));
            v.source = BARO_SOURCE_AIR_DATA;
        } else if (v.displayValid) {
            v.setting = v.displaySetting;
            v.source = BARO_SOURCE_DISPLAY;
        } else {
            v.setting = in.sysMode.baro;
            v.source = BARO_SOURCE_MANUAL;
        }
    }
    // The unit's own choice is recorded before the linked unit's may replace it below.
    g_alt.ownAltimeterSetting = v.setting;
    g_alt.ownBaroSource = v.source;
    const int32_t compSource = i32(in.qor, qor::baroSource);
    // A smaller source number ranks higher. On a tie the unit keeps its own setting, apart from
    // the case of two manual settings handled next.
    if (in.qorOk && compSource < v.source) {
        v.setting = v.compSetting;
        v.source = compSource;
        sendEnable(self, 1);
        return;
    }
    if (v.source == BARO_SOURCE_MANUAL && compSource == BARO_SOURCE_MANUAL && in.qorOk) {
        synchroniseManual(self);
        return;
    }
    sendEnable(self, 1);
}

// Overall altitudes from a pressure altitude (feet, metres); the baro-corrected one derived.
void fromPressure(float feet, float metres, uint8_t source)
{
    g_alt.pressureAltitudeFt = feet;
    g_alt.pressureAltitudeM = metres;
    // A setting below standard lowers the altitude: at 29.50 inHg the correction is -392 ft, so
    // 5000 ft of pressure altitude becomes 4608 ft.
    g_alt.baroAltitudeFt = feet + static_cast<float>(correctionFor(g_vars.setting));
    g_alt.baroAltitudeM = static_cast<float>(g_alt.baroAltitudeFt * kMetresPerFoot);
    g_alt.altitudeSource = source;
}

// From an air-data record: both altitudes when both are valid, else the valid one and the other
// derived with the working setting.
void fromAirData(bool baroValid, float baroFt, float baroM, bool presValid, float presFt, float presM)
{
    // Needs the rounded setting, so cycle must finish with the setting before it selects the
    // altitude. Unused when the record supplies both altitudes.
    const float correction = static_cast<float>(correctionFor(g_vars.setting));
    if (baroValid && presValid) {
        g_alt.baroAltitudeFt = baroFt;
        g_alt.baroAltitudeM = baroM;
        g_alt.pressureAltitudeFt = presFt;
        g_alt.pressureAltitudeM = presM;
    } else if (baroValid) {
        g_alt.baroAltitudeFt = baroFt;
        g_alt.baroAltitudeM = baroM;
        // The reverse of fromPressure: the correction is taken away, so 5531 ft at 30.50 inHg
        // gives 5000 ft.
        g_alt.pressureAltitudeFt = baroFt - correction;
        g_alt.pressureAltitudeM = static_cast<float>(g_alt.pressureAltitudeFt * kMetresPerFoot);
    } else {
        g_alt.pressureAltitudeFt = presFt;
        g_alt.pressureAltitudeM = presM;
        g_alt.baroAltitudeFt = presFt + correction;
        g_alt.baroAltitudeM = static_cast<float>(g_alt.baroAltitudeFt * kMetresPerFoot);
    }
    g_alt.altitudeSource = ALT_SOURCE_AIR_DATA;
}

void selectAltitude()
{
    const Inputs& in = g_vars.in;
    const bool simulatedSource = positionSourceSimulated(in.gps.source);
    // Without the stored permission the record's baro altitude counts as invalid, and fromAirData
    // derives one from its pressure altitude instead.
    const bool sfBaro = i32(in.sfadc, sfadc::baroValid) && g_vars.e2AltInputEnable == 1;
    // Simulated altitude comes before all real sensors, but needs both live simulation data and a
    // position source that is itself simulated.
    if (in.simOk && simulatedSource) {
        // A NaN or infinity is replaced by 0 here, before it can spread into the published
        // altitudes.
        const float feet = std::isfinite(in.sim.altitude) ? in.sim.altitude : 0.0f;
        fromPressure(feet, static_cast<float>(feet * kMetresPerFoot), ALT_SOURCE_GPS);
    } else if (in.adcOk && (i32(in.adc, adc::baroValid) || i32(in.adc, adc::presValid))) {
        fromAirData(i32(in.adc, adc::baroValid), f(in.adc, adc::baroFt), f(in.adc, adc::baroM),
                    i32(in.adc, adc::presValid), f(in.adc, adc::presFt), f(in.adc, adc::presM));
    } else if (sfadcLive() && (sfBaro || i32(in.sfadc, sfadc::presValid))) {
        fromAirData(sfBaro, f(in.sfadc, sfadc::baroFt), f(in.sfadc, sfadc::baroM), i32(in.sfadc, sfadc::presValid),
                    f(in.sfadc, sfadc::presFt), f(in.sfadc, sfadc::presM));
    } else if (in.altencOk && i32(in.altenc, 8)) {
        fromPressure(f(in.altenc, 0), f(in.altenc, 4), ALT_SOURCE_ENCODER);
    } else if (in.xpdrOk && i32(in.xpdr, 8)) {
        fromPressure(f(in.xpdr, 0), f(in.xpdr, 4), ALT_SOURCE_XPDR);
    } else {
        // The altitude fields keep their earlier values, so readers have to check the source
        // before using them.
        g_alt.altitudeSource = ALT_SOURCE_NONE;
    }
    // Copied before the linked unit's altitudes can replace the overall ones, so the own fields
    // show what this unit selected.
    g_alt.ownBaroAltitudeFt = g_alt.baroAltitudeFt;
    g_alt.ownPressureAltitudeFt = g_alt.pressureAltitudeFt;
    g_alt.ownAltitudeSource = g_alt.altitudeSource;
    const uint8_t compSource = in.qor[qor::source];
    // As with the setting, the smaller source number wins and a tie keeps the local altitudes. All
    // four values are taken together so that feet and metres agree.
    if (in.qorOk && compSource < g_alt.altitudeSource) {
        g_alt.baroAltitudeFt = f(in.qor, qor::baroFt);
        g_alt.pressureAltitudeFt = f(in.qor, qor::presFt);
        g_alt.baroAltitudeM = f(in.qor, qor::baroM);
        g_alt.pressureAltitudeM = f(in.qor, qor::presM);
        g_alt.altitudeSource = compSource;
    }
}

void altitudeRate()
{
    const Inputs& in = g_vars.in;
    // The ADC record comes before the sfadc one. With neither valid, the flag is cleared and the
    // last rate stays in the record.
    if (in.adcOk && i32(in.adc, adc::rateValid)) {
        g_alt.altitudeRateFpm = f(in.adc, adc::rateFpm);
        g_alt.altitudeRateMpm = f(in.adc, adc::rateMpm);
        g_alt.altitudeRateValid = 1;
    } else if (sfadcLive() && i32(in.sfadc, sfadc::rateValid)) {
        g_alt.altitudeRateFpm = f(in.sfadc, sfadc::rateFpm);
        g_alt.altitudeRateMpm = f(in.sfadc, sfadc::rateMpm);
        g_alt.altitudeRateValid = 1;
    } else {
        g_alt.altitudeRateValid = 0;
    }
}

void heading()
{
    AltituVariables& v = g_vars;
    const Inputs& in = v.in;
    float mag = 0.0f, tru = 0.0f;
    int32_t magValid = 0, truValid = 0;
    // The IO record's heading at offset 40, with its flag at 44, is magnetic and comes before the
    // air-data headings; a true heading can then come from the conversion below alone.
    if (in.ioOk && i32(in.io, 44)) {
        mag = f(in.io, 40);
        magValid = 1;
    } else if (in.adcOk && (i32(in.adc, adc::trueValid) || i32(in.adc, adc::magValid))) {
        // Both headings are copied even if one is invalid; the flags taken with them decide
        // whether the conversion below fills in the missing one.
        mag = f(in.adc, adc::magHeading);
        magValid = i32(in.adc, adc::magValid) ? 1 : 0;
        tru = f(in.adc, adc::trueHeading);
        truValid = i32(in.adc, adc::trueValid) ? 1 : 0;
    } else if (sfadcLive() && i32(in.sfadc, sfadc::magValid)) {
        mag = f(in.sfadc, sfadc::magHeading);
        magValid = 1;
    }
    // The variation depends on the position, so without a fix the missing heading stays invalid.
    if (in.gps.fixValid) {
        if (magValid && !truValid) {
            int16_t out = 0;
            // The conversion takes and returns whole numbers: 123.7 goes in as 123. A result of
            // MAGVAR_NONE leaves the true heading invalid.
            truValid = MagToTrue(in.gps.latitude, in.gps.longitude, nullptr, TruncToInt16(mag), out) !=
                       MAGVAR_NONE;
            tru = out;
        } else if (truValid && !magValid) {
            int16_t out = 0;
            magValid = TrueToMag(in.gps.latitude, in.gps.longitude, nullptr, TruncToInt16(tru), out) !=
                       MAGVAR_NONE;
            mag = out;
        }
    }
    // Losing both headings is published in the same cycle, without the delay that applies to a
    // changed value.
    if (!magValid && !truValid) {
        g_nav.magneticHeadingValid = 0;
        g_nav.trueHeadingValid = 0;
        v.headingCounter = 0;
        return;
    }
    bool differs = mag != g_nav.magneticHeading || magValid != g_nav.magneticHeadingValid;
    if (truValid) differs = differs || tru != g_nav.trueHeading || truValid != g_nav.trueHeadingValid;
    if (!differs) {
        v.headingCounter = 0;
        return;
    }
    // A change is held back for two cycles and written in the third, about 400 ms after it was
    // first seen. The heading need not be steady meanwhile, it must just differ from the published
    // one each time, so a steady turn updates every third cycle.
    if (v.headingCounter < 2) {
        ++v.headingCounter;
        return;
    }
    g_nav.magneticHeading = mag;
    g_nav.magneticHeadingValid = magValid;
    g_nav.trueHeading = tru;
    g_nav.trueHeadingValid = truValid;
    v.headingCounter = 0;
}

void trueAirspeed()
{
    const Inputs& in = g_vars.in;
    // The ADC record comes first, then the sfadc one. The speed is copied in all three units, and
    // wind later uses the knots.
    if (in.adcOk && i32(in.adc, adc::tasValid)) {
        g_nav.trueAirspeedKt = f(in.adc, adc::tasKt);
        g_nav.trueAirspeedKmh = f(in.adc, adc::tasKmh);
        g_nav.trueAirspeedMph = f(in.adc, adc::tasMph);
        g_nav.trueAirspeedValid = 1;
    } else if (sfadcLive() && i32(in.sfadc, sfadc::tasValid)) {
        g_nav.trueAirspeedKt = f(in.sfadc, sfadc::tasKt);
        g_nav.trueAirspeedKmh = f(in.sfadc, sfadc::tasKmh);
        g_nav.trueAirspeedMph = f(in.sfadc, sfadc::tasMph);
        g_nav.trueAirspeedValid = 1;
    } else {
        g_nav.trueAirspeedValid = 0;
    }
}

void wind()
{
    const Inputs& in = g_vars.in;
    if (in.adcOk && i32(in.adc, adc::windValid)) {
        g_nav.windSpeedKt = f(in.adc, adc::windKt);
        g_nav.windSpeedKmh = f(in.adc, adc::windKmh);
        g_nav.windSpeedMph = f(in.adc, adc::windMph);
        g_nav.windSpeedValid = 1;
    } else if (sfadcLive() && i32(in.sfadc, sfadc::windValid)) {
        g_nav.windSpeedKt = f(in.sfadc, sfadc::windKt);
        g_nav.windSpeedKmh = f(in.sfadc, sfadc::windKmh);
        g_nav.windSpeedMph = f(in.sfadc, sfadc::windMph);
        g_nav.windSpeedValid = 1;
    } else {
        g_nav.windSpeedValid = 0;
    }
    // Direction is chosen apart from speed, so the two may come from different records.
    if (in.adcOk && i32(in.adc, adc::windDirValid)) {
        g_nav.windDirection = f(in.adc, adc::windDir);
        g_nav.windDirectionValid = 1;
    } else if (sfadcLive() && i32(in.sfadc, sfadc::windDirValid)) {
        g_nav.windDirection = f(in.sfadc, sfadc::windDir);
        g_nav.windDirectionValid = 1;
    } else {
        g_nav.windDirectionValid = 0;
    }
    // If either part is missing, both are computed below, and the result replaces a part that was
    // valid so that speed and direction belong together.
    if (g_nav.windSpeedValid && g_nav.windDirectionValid) return;
    // Uses the heading and airspeed already stored in g_nav, which is why cycle runs heading and
    // trueAirspeed before wind.
    if (!(in.gps.fixValid && in.gps.source == POSITION_SOURCE_ENGINE && g_nav.trueAirspeedValid &&
          g_nav.trueHeadingValid)) {
        return;
    }
    // The GPS track is in tenths of a degree: 2705 becomes 270.5.
    float track = in.gps.trueTrack / 10.0f;
    float speed = in.gps.groundSpeedKt;
    float headingDeg = g_nav.trueHeading;
    float tas = g_nav.trueAirspeedKt;
    float direction = 0.0f, kt = 0.0f;
    // The parameters are pointers, so local copies are passed; in this mode the call works out
    // direction and kt from the other four.
    WindTriangle(&track, &speed, &headingDeg, &tas, &direction, &kt, WIND_SOLVE_WIND);
    g_nav.windSpeedKt = kt;
    g_nav.windSpeedKmh = static_cast<float>(kt * 1.852);
    g_nav.windSpeedMph = static_cast<float>(kt * 1.150779356061);
    g_nav.windDirection = direction;
    g_nav.windSpeedValid = 1;
    g_nav.windDirectionValid = 1;
}

void cycle(G2Process& self)
{
    AltituVariables& v = g_vars;
    // Re-armed before the work, so the time spent in the cycle is not added to the 200 ms
    // interval.
    g2pArmTimer(self, TMR_ALTITU_CYCLE, kCycleMs);
    fetchInputs();
    selectSetting(self);
    // A setting derived from two altitudes is seldom a whole hundredth: 29.9986 becomes 30.00
    // here. This has to come before selectAltitude, which turns the setting into a correction.
    v.setting = static_cast<float>(RoundToDecimals(v.setting, 2));
    g_alt.ownAltimeterSetting = static_cast<float>(RoundToDecimals(g_alt.ownAltimeterSetting, 2));
    g_alt.altimeterSetting = v.setting;
    g_alt.baroSource = v.source;
    selectAltitude();
    altitudeRate();
    heading();
    trueAirspeed();
    wind();
    // Both records are published once all parts of the cycle have run, so readers do not get a
    // setting from one cycle with an altitude from another.
    UpdateCommonData(CDTS_ALTITUDE);
    UpdateCommonData(CDTS_NAV_DATA);
}

// ---- the altimeter-setting input -----------------------------------------------------------------

void pollInput(G2Process& self)
{
    AltituVariables& v = g_vars;
    // Returning before the timer is armed ends the polling for good once the input has failed.
    if (v.deviceFailed) return;
    g2pArmTimer(self, TMR_ALTITU_BARO_POLL, kSecondMs);
    uint8_t raw[2] = {};
    // A closed device or a failed read returns without restarting the fail timer, which goes on
    // running towards the failure.
    if (v.device < 0 || cioIoctl(v.device, kBaroReadRequest, nullptr, raw) != 0) return;
    v.lastRaw = readLe16(raw);
    // The device delivers hundredths of an inch: 2992 becomes 29.92.
    v.setting = v.lastRaw / 100.0f;
    G2_REPORT(REPORT_TRACE, "F000", "Altimeter:  %0.2f", static_cast<double>(v.setting));
    if (v.setting > kInputLowest && v.setting < kInputHighest) g2pArmTimer(self, TMR_ALTITU_BARO_FAIL, kBaroFailMs);
    g_alt.altimeterSetting = v.setting;
    // Publishes the new setting at once instead of waiting for the next cycle.
    UpdateCommonData(CDTS_ALTITUDE);
}

void trace()
{
    // Reads the buffers as the latest cycle left them and changes nothing, so its timer may fall
    // between any two cycles.
    const AltituVariables& v = g_vars;
    const Inputs& in = v.in;
    G2_REPORT(REPORT_TRACE, "F000", "QORComData Valid:%d AltSource:%d", in.qorOk, in.qor[qor::source]);
    G2_REPORT(REPORT_TRACE, "F000", "ADC Valid:%d BaroValid:%d PresValid:%d", in.adcOk, i32(in.adc, adc::baroValid),
              i32(in.adc, adc::presValid));
    G2_REPORT(REPORT_TRACE, "F000", "SFADC TimedOut:%d BaroValid:%d PresValid:%d", i32(in.sfadc, sfadc::timedOut),
              i32(in.sfadc, sfadc::baroValid), i32(in.sfadc, sfadc::presValid));
    G2_REPORT(REPORT_TRACE, "F000", "AltEnc Valid:%d AltValid:%d", in.altencOk, i32(in.altenc, 8));
    G2_REPORT(REPORT_TRACE, "F000", "XPDRValid:%d XPDRAltValid:%d", in.xpdrOk, i32(in.xpdr, 8));
    G2_REPORT(REPORT_TRACE, "F000", "OwnSource:%d OverallSource:%d", g_alt.ownAltitudeSource, g_alt.altitudeSource);
    G2_REPORT(REPORT_TRACE, "F000", "Own BaroAlt:%fft PresAlt:%fft", static_cast<double>(g_alt.ownBaroAltitudeFt),
              static_cast<double>(g_alt.ownPressureAltitudeFt));
    G2_REPORT(REPORT_TRACE, "F000", "Overall BaroAlt:%fft PresAlt:%fft", static_cast<double>(g_alt.baroAltitudeFt),
              static_cast<double>(g_alt.pressureAltitudeFt));
    G2_REPORT(REPORT_TRACE, "heading", "ADCData Valid:%d TrueHeadingValid:%d MagHeadingValid:%d", in.adcOk,
              i32(in.adc, adc::trueValid), i32(in.adc, adc::magValid));
    G2_REPORT(REPORT_TRACE, "heading", "SFADCData TimedOut:%d HeadingValid:%d", i32(in.sfadc, sfadc::timedOut),
              i32(in.sfadc, sfadc::magValid));
    G2_REPORT(REPORT_TRACE, "heading", "IOData SynchroValid:%d", i32(in.io, 44));
    G2_REPORT(REPORT_TRACE, "heading", "MagHeading:%f TrueHeading:%f", static_cast<double>(g_nav.magneticHeading),
              static_cast<double>(g_nav.trueHeading));
    G2_REPORT(REPORT_TRACE, "baro", "OwnBaroCorrSource:%d OwnBaroCorr:%f", g_alt.ownBaroSource,
              static_cast<double>(g_alt.ownAltimeterSetting));
    G2_REPORT(REPORT_TRACE, "baro", "BaroCorrSource:%d BaroCorr:%f", g_alt.baroSource,
              static_cast<double>(g_alt.altimeterSetting));
    G2_REPORT(REPORT_TRACE, "baro", "QORBaroCorrSource:%d QORBaroCorr:%f", i32(in.qor, qor::baroSource),
              static_cast<double>(v.compSetting));
    G2_REPORT(REPORT_TRACE, "wind", "ADCDataValid:%d WindSpeedValid:%d WindDirectionValid:%d", in.adcOk,
              i32(in.adc, adc::windValid), i32(in.adc, adc::windDirValid));
    G2_REPORT(REPORT_TRACE, "wind", "ADCWindSpeed:%f ADCWindDirection:%f", static_cast<double>(f(in.adc, adc::windKt)),
              static_cast<double>(f(in.adc, adc::windDir)));
}

// ---- signals -------------------------------------------------------------------------------------

void initialise(G2Process& self)
{
    AltituVariables& v = g_vars;
    Inputs& in = v.in;
    // The two output records are registered before the cycle timer is armed, because each cycle
    // publishes them. A failed registration is reported and the start goes on.
    G2_CHECK(RegisterCommonData(CDTS_ALTITUDE, &g_alt, &g_altShared, sizeof(AltitudeData), 0) == 0, REPORT_WARNING,
             "F000", "Unable to share Altitude data");
    G2_CHECK(RegisterCommonData(CDTS_NAV_DATA, &g_nav, &g_navShared, sizeof(NavData), 0) == 0, REPORT_WARNING, "F000",
             "Unable to share Nav Data");
    subscribe(CDTS_AIR_DATA, in.adc, "Unable to access ADC data");
    subscribe(CDTS_XPDR, in.xpdr, "Unable to access XPDR data");
    subscribe(CDTS_QOR_LINK, in.qor, "Unable to access QORCom data");
    subscribe(CDTS_SYSMODE, &in.sysMode, "Unable to access SysConfig data");
    subscribe(CDTS_SFADC, in.sfadc, "Unable to access SFADC data");
    subscribe(CDTS_GPS, &in.gps, "Unable to access GPS data");
    subscribe(CDTS_IO, in.io, "Unable to access IO data");
    subscribe(CDTS_ALTENC, in.altenc, "Unable to access AltEnc data");
    subscribe(CDTS_SIM, &in.sim, "Unable to access Sim data");
    v.headingCounter = 0;
    uint8_t corr[4] = {};
    // A failed read counts as 0, which leaves the BAROALT input unused.
    v.e2BaroCorr = E2PromRead(corr, E2_BARO_CORR) == 0 ? readLeS32(corr) : 0;
    uint8_t enable = 0;
    // On a failed read the flag keeps the 0 from reset, so the sfadc setting and baro altitude
    // stay disabled.
    if (E2PromRead(&enable, E2_ALT_INPUT_ENABLE) == 0) v.e2AltInputEnable = enable;
    if (v.e2BaroCorr == 1) {
        v.source = BARO_SOURCE_INPUT;
        // The device is opened a second later by the timer, and not at all when the stored value
        // is other than 1.
        g2pArmTimer(self, TMR_ALTITU_OPEN_BARO, kSecondMs);
    } else {
        v.source = BARO_SOURCE_MANUAL;
    }
    // selectSetting tests this field in the first cycle, so it must be set before the cycle timer
    // is armed.
    g_alt.ownBaroSource = v.source;
    v.lastOwn = -1.0f;
    v.lastComp = -1.0f;
    v.syncPending = 0;
    v.displayValid = 0;
    v.encoderMessage = 0;
    g2pArmTimer(self, TMR_ALTITU_CYCLE, 0);
    g2pArmTimer(self, TMR_ALTITU_TRACE, 0);
    g2pArmTimer(self, TMR_ALTITU_WATCHDOG, kSecondMs);
    v.watchdog = WdCreate("Altitude", kWatchdogPeriodMs, kWatchdogLimitMs);
    self.state = ALTITU_RUNNING;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    AltituVariables& v = g_vars;
    if (self.state == ALTITU_STARTING) {
        // Until SIG_INIT has been handled there are no subscribed buffers or timers to work with,
        // so other signals are discarded.
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    }
    switch (signal) {
    case TMR_ALTITU_CYCLE:
        cycle(self);
        return G2_CONSUMED;
    case SIG_DISPLAY_BARO:
        // The payload is the setting as a float, followed by a 32-bit valid flag at offset 4.
        v.displaySetting = readLeFloat(record + kSignalPayload);
        v.displayValid = readLeS32(record + kSignalPayload + 4);
        return G2_CONSUMED;
    case TMR_ALTITU_OPEN_BARO: {
        g2pArmTimer(self, TMR_ALTITU_BARO_POLL, kSecondMs);
        int32_t error = 0;
        v.device = cioOpen("BAROALT", nullptr, &error);
        G2_CHECK(v.device < 0, REPORT_WARNING, "F000", "Unable to open BAROALT:%d", error);
        // Armed even when the open failed: with no good reading to restart it, a missing device is
        // declared failed after 3 s.
        g2pArmTimer(self, TMR_ALTITU_BARO_FAIL, kBaroFailMs);
        return G2_CONSUMED;
    }
    case TMR_ALTITU_BARO_POLL:
        pollInput(self);
        return G2_CONSUMED;
    case TMR_ALTITU_BARO_FAIL:
        postPilotMessage(MSG_ALTIMETER_CORRECTION_FAILED, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
        // From the next cycle on selectSetting falls back to the other sources. No timer is armed
        // here, so the message is raised once.
        v.deviceFailed = 1;
        return G2_CONSUMED;
    case TMR_ALTITU_BARO_SYNC:
        // Ends the wait: the next fetchInputs reads the received setting again, and a value that
        // still differs from lastComp is then taken as a change on the other side.
        v.syncPending = 0;
        return G2_CONSUMED;
    case TMR_ALTITU_TRACE:
        g2pArmTimer(self, TMR_ALTITU_TRACE, kSecondMs);
        trace();
        return G2_CONSUMED;
    case TMR_ALTITU_WATCHDOG:
        g2pArmTimer(self, TMR_ALTITU_WATCHDOG, kSecondMs);
        // The kick comes from the process's own loop, so a loop that hangs stops kicking. One kick
        // a second fits well within the 4 s period given to WdCreate.
        WdKick(v.watchdog);
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    g_vars = AltituVariables{};
    // Zero could be a real handle, and pollInput takes just negative values as closed.
    g_vars.device = -1;
    g_vars.watchdog = -1;
    g_vars.lastOwn = -1.0f;
    g_vars.lastComp = -1.0f;
    g_alt = AltitudeData{};
    g_altShared = AltitudeData{};
    g_nav = NavData{};
    g_navShared = NavData{};
}

const G2ProcessDef kAltituDef{TASK_ALTITU, ALTITU_STARTING, kAltituTimers, std::size(kAltituTimers), dispatch, reset};

}  // namespace

G2Process altituProc{&kAltituDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(altitu, altituProc)

int32_t BaroSettingToCorrection(int32_t a)
{
    // Works in tenths of a foot so the slope needs no fractions: 2800 gives (-17270 - 10 * 97) /
    // 10 = -1824 ft.
    if (a < kSettings[0]) return (kCorrections[0] * 10 + (a - kSettings[0]) * kSlopeBelow) / 10;
    if (a > kSettings[7]) return (kCorrections[7] * 10 + (a - kSettings[7]) * kSlopeAbove) / 10;
    for (int i = 1; i < 8; ++i) {
        if (a == kSettings[i]) return kCorrections[i];
        if (a < kSettings[i]) {
            // Straight line between two neighbours, in whole tenths with truncation. For 3000 the
            // slope is 5310 / 58 = 91, and 91 * 8 / 10 gives 72 ft.
            const int32_t slope = (kCorrections[i] - kCorrections[i - 1]) * 10 / (kSettings[i] - kSettings[i - 1]);
            return (kCorrections[i - 1] * 10 + slope * (a - kSettings[i - 1])) / 10;
        }
    }
    return kCorrections[0];   // a == the first setting
}

float BaroCorrectionToSetting(float baroAltitude, float pressureAltitude)
{
    // The difference in whole feet, cut towards zero, is the correction that the table is searched
    // for.
    const int32_t d = TruncToInt32(static_cast<double>(baroAltitude) - pressureAltitude);
    if (d < kCorrections[0]) {
        // Below the table the first segment's slope is extended, 387 / 40 = 9.675 ft per
        // hundredth, and not kSlopeBelow: -1800 ft gives about 28.02 inHg.
        const double m = static_cast<double>(kCorrections[1] - kCorrections[0]) / (kSettings[1] - kSettings[0]);
        return static_cast<float>((kSettings[0] + (d - kCorrections[0]) / m) / 100.0);
    }
    if (d > kCorrections[7]) {
        // The last segment's slope is 81 / 9 = 9 ft per hundredth, equal to kSlopeAbove, so 1064
        // ft gives 31.09 inHg, the setting that BaroSettingToCorrection turns into 1064.
        const double m = static_cast<double>(kCorrections[7] - kCorrections[6]) / (kSettings[7] - kSettings[6]);
        return static_cast<float>((kSettings[7] + (d - kCorrections[7]) / m) / 100.0);
    }
    for (int i = 1; i < 8; ++i) {
        if (d == kCorrections[i]) return kSettings[i] / 100.0f;
        if (d < kCorrections[i]) {
            // Floating point here, unlike the forward lookup: 72 ft gives 2992 + 72 / 9.155, about
            // 2999.86 hundredths. The rounding in cycle brings this back to 30.00, the setting
            // that produced 72 ft.
            const double m = static_cast<double>(kCorrections[i] - kCorrections[i - 1]) / (kSettings[i] - kSettings[i - 1]);
            return static_cast<float>((kSettings[i - 1] + (d - kCorrections[i - 1]) / m) / 100.0);
        }
    }
    return kSettings[0] / 100.0f;   // d == the first correction
}
