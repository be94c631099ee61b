// The position process on the process-loop template (see p_positi.h). State: the instance
// record, its four timer handles and the variables below, touched by its own loop only (and by
// its create before the loop runs).
#include "p_positi.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "g2_ops.h"
#include "geo.h"
#include "halda.h"
#include "key_codes.h"
#include "magvar.h"
#include "navrecords.h"
#include "numutil.h"
#include "p_key.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "watchdog.h"
#include "wind.h"

namespace {

// Produces the position record g_gps and shares it with the other processes. While the receiver
// has a fix, engineRecord passes its records on and keeps the last valid one in g_engine. Without
// a fix, or with a simulated source, step computes a new position from speed and track on a 200 ms
// timer and builds the record on top of g_engine. The field source in g_vars decides which path
// owns the output, and a valid fix ends dead reckoning. The state must leave POSITI_STARTING
// through SIG_INIT before other signals are taken.
enum PositiState : int32_t { POSITI_RUNNING = 1, POSITI_STARTING = 2 };

// The step length also sits in kStepSeconds, in the factor 5.0 of steer and in the nanoseconds of
// positiClockStep. All of them must change together, or position, turn and clock drift apart.
constexpr uint32_t kStepMs = 200;
constexpr uint32_t kSourcePollMs = 200;
constexpr uint32_t kWatchdogKickMs = 1000;
constexpr uint32_t kDemoResumeMs = 15000;
constexpr int32_t kWatchdogPeriodMs = 4000;
constexpr int32_t kWatchdogLimitMs = 5000;
constexpr uint32_t kGpsAgeLimitMs = 1000;

constexpr float kStepSeconds = 0.2f;
// At five steps a second this is a roll rate of 3 degrees per second: a command from 0 to 15
// degrees takes 25 steps, or 5 s.
constexpr float kMaxBankStep = 0.6f;           // degrees per step
constexpr double kTurnFactor = 1765.197;       // g x 180, per the 0.2 s step and m/s
constexpr double kKtToMs = 0.514444;
// About 0.1 NM, far longer than one step: 120 kt covers about 0.0067 NM in 0.2 s. deadReckon
// relies on the probe point lying beyond the step's end.
constexpr double kProbeArc = 0.00003;          // radians of arc
constexpr double kMasPerDegree = 3600000.0;
// Makes 180 degrees (648000000 mas) come to about 2147480190, just inside the int32_t range of the
// semicircle fields.
constexpr double kMasPerSemicircle = 0.301749;
constexpr double kEngineMasPerSemicircle = 0.3017485;
constexpr uint16_t kLowSpeedCms = 154;
constexpr int16_t kDiscreteDeadReckoning = 2;
constexpr uint8_t kPhaseApproach = 7;

const int32_t kPositiTimers[] = {TMR_POSITI_STEP, TMR_POSITI_SOURCE, TMR_POSITI_WATCHDOG, TMR_POSITI_DEMO_RESUME};
TimerHandle g_timers[std::size(kPositiTimers)];

// The members navInfo, navData, sim and keyMode are the buffers given to subscribe, and
// GetCommonData refreshes them by item. Positions here are in degrees, track and bank in degrees,
// refCourse and distanceRun in radians.
struct PositiVariables {
    int32_t source;
    double latitude;
    double longitude;
    float speed;
    float track;
    float bank;
    double refLatitude;
    double refLongitude;
    double refCourse;          // radians
    double distanceRun;        // radians of arc since the reference point
    PositiClock clock;
    uint8_t lastPositionCount;
    uint8_t lastTrackCount;
    uint8_t lastPhase;
    int32_t deadReckoningLost;
    int32_t suspended;
    float windSpeed;
    float windDirection;
    float heading;
    float trueAirspeed;
    int32_t navInfoFetched;
    int32_t watchdog;
    uint32_t steps;
    NavInfoData navInfo;
    NavData navData;
    SimData sim;
    int32_t keyMode;
};
PositiVariables g_vars;
// The published record, the shared buffer and the last valid engine record.
GpsData g_gps;
// Handed to RegisterCommonData together with g_gps. The code here works on g_gps and calls
// UpdateCommonData to publish it.
GpsData g_gpsShared;
// Replaced only by a record with a valid fix, so dead reckoning still finds the last good speed,
// track and altitude here.
GpsData g_engine;

double wrap360(double degrees)
{
    // The floor also brings negative angles into range: -10 gives 350. A tiny negative angle can
    // round up to exactly 360, which the next line turns into 0.
    const double d = degrees - 360.0 * std::floor(degrees / 360.0);
    return d >= 360.0 ? 0.0 : d;
}

void writeDiscrete(int16_t value)
{
    const DiscreteCommand command{kDiscreteDeadReckoning, value};
    cioWriteDiscrete(&command, 1);
}

void subscribe(int32_t item, void* buffer, const char* failure)
{
    // A failed subscription is reported and the process goes on without that item.
    G2_CHECK(SubscribeCommonData(item, CDTS_DEST_POSITI, buffer) == 0, REPORT_WARNING, "F000", "%s", failure);
}

// ---- the record ----------------------------------------------------------------------------------

// Magnetic track and variation from the true track (tenths of a degree) at the record's position.
void setMagnetic(GpsData& g)
{
    int16_t magnetic = 0;
    // The track goes in as whole degrees, so the magnetic track comes out in steps of 10 tenths.
    TrueToMag(g.latitude, g.longitude, nullptr, static_cast<int16_t>(g.trueTrack / 10), magnetic);
    // Adding 360 before the remainder keeps the result in 0..359 degrees: -5 becomes 355 and is
    // stored as 3550.
    g.magneticTrack = static_cast<int16_t>((magnetic + 360) % 360 * 10);
    int16_t variation = 0;
    MagVarGet(g.latitude, g.longitude, nullptr, 1, variation);
    g.variationMagnitude = static_cast<uint16_t>(std::abs(variation) * 10);
    // The sign of the variation moves into the side letter, positive being west; zero counts as
    // west.
    g.variationSide = variation >= 0 ? 'W' : 'E';
}

// Writes the same position in three forms: milliarcseconds, semicircles, and degrees, minutes and
// seconds with a hemisphere. The semicircles are derived from the truncated milliarcseconds, so
// those two forms agree.
void setPosition(GpsData& g, double latitude, double longitude)
{
    g.latitudeMas = TruncToInt32(latitude * kMasPerDegree);
    g.longitudeMas = TruncToInt32(longitude * kMasPerDegree);
    g.latitude = TruncToInt32(g.latitudeMas / kMasPerSemicircle);
    g.longitude = TruncToInt32(g.longitudeMas / kMasPerSemicircle);
    // Parts are cut off, not rounded: 50.5126 gives 50, then 30 from 30.756, then 45 from 45.36. A
    // negative value yields negative parts, so the signs are dropped last, after the subtractions
    // that need them; the hemisphere letter carries the sign.
    const auto split = [](double value, int32_t& degrees, int32_t& minutes, int32_t& seconds) {
        degrees = TruncToInt32(value);
        minutes = TruncToInt32((value - degrees) * 60.0);
        seconds = TruncToInt32((value - degrees - minutes / 60.0) * 3600.0);
        degrees = std::abs(degrees);
        minutes = std::abs(minutes);
        seconds = std::abs(seconds);
    };
    int32_t d = 0, m = 0, s = 0;
    split(latitude, d, m, s);
    g.latitudeDegrees = static_cast<uint8_t>(d);
    g.latitudeMinutes = static_cast<uint8_t>(m);
    g.latitudeSeconds = static_cast<uint8_t>(s);
    g.latitudeHemisphere = g.latitudeMas >= 0 ? 'N' : 'S';
    split(longitude, d, m, s);
    g.longitudeDegrees = static_cast<int16_t>(d);
    g.longitudeMinutes = static_cast<uint8_t>(m);
    g.longitudeSeconds = static_cast<uint8_t>(s);
    g.longitudeHemisphere = g.longitudeMas >= 0 ? 'E' : 'W';
}

void setClock(GpsData& g, const PositiClock& c)
{
    g.nanoseconds = c.nanoseconds;
    g.second = c.second;
    g.minute = c.minute;
    g.hour = c.hour;
    g.year = c.year;
    g.day = c.day;
    g.month = c.month;
}

// Overwrites the published record with the present state on top of the last valid engine record.
void buildRecord(int32_t source, const PositiVariables& v, float altitudeFt)
{
    GpsData& g = g_gps;
    // Saved across the copy, because g_engine holds the value from the last valid fix while
    // engineRecord may have put a newer one into g_gps.
    const int32_t commTimeout = g.commTimeout;
    g = g_engine;
    g.commTimeout = commTimeout;
    g.fixValid = 1;
    g.source = source;
    g.positionValid = 1;
    setPosition(g, v.latitude, v.longitude);
    const double kt = v.speed;
    const double trackRad = v.track * kRadiansPerDegree;
    g.velocityValid = 1;
    g.verticalVelocityRaw = 0;
    // Knots to cm/s, rounded by the added half: 120 kt gives 6173.
    g.groundSpeedCms = TruncToUint16(kt * 51.444444 + 0.5);
    g.northVelocity = static_cast<float>(std::cos(trackRad) * kt * kKtToMs);
    g.eastVelocity = static_cast<float>(std::sin(trackRad) * kt * kKtToMs);
    g.groundSpeedKt = v.speed;
    g.groundSpeedKmh = static_cast<float>(kt * 1.852);
    g.groundSpeedMph = static_cast<float>(kt * 1.150779);
    g.verticalVelocity002 = 0.0f;
    g.verticalVelocityFt = 0.0f;
    g.trackValid = 1;
    // The remainder is taken after rounding, since 359.97 degrees rounds to 3600 tenths and must
    // become 0.
    g.trueTrack = static_cast<uint16_t>(TruncToUint16(v.track * 10.0 + 0.5) % 3600);
    // Reads the position and true track of the record, so both have to be set before.
    setMagnetic(g);
    // Dead reckoning skips this and keeps the altitudes copied from the last valid engine record.
    if (positionSourceSimulated(source)) {
        g.altitudeBFt = altitudeFt;
        g.altitudeAFt = altitudeFt;
        g.altitudeBM = static_cast<float>(altitudeFt * 0.3048);
        g.altitudeAM = g.altitudeBM;
        g.commTimeout = 0;
    }
    setClock(g, v.clock);
    g.satellitesTracked = 0;
    g.satellitesVisible = 0;
    g.channelsMode34 = 0;
    g.channelsMode5to11 = 0;
    std::memset(g.satellites, 0, sizeof g.satellites);
    g.engineStatusA = 1;
    g.raimAlert = 0;
    g.hpl = 1852;
    g.horizontalAlertLimit = 3703;
    g.hplValid = 1;
    g.vplValid = 1;
    g.epuValid = 1;
    g.selfTestOk = 1;
    g.selfTestCode = 0;
    g.waasStandby = 1;
    g.statusFlags = 0xFF;
}

// Below 154 cm/s a valid true heading stands for the track.
void trackFromNavData(GpsData& g, const NavData& nav)
{
    // Changes the record alone, not the track in g_vars. In step it must follow buildRecord, which
    // would overwrite it; in engineRecord it comes before the copies to g_engine and to the track
    // variable, so these take the heading over.
    if (g.groundSpeedCms >= kLowSpeedCms || !nav.trueHeadingValid) return;
    g.trackValid = 1;
    g.trueTrack = static_cast<uint16_t>(TruncToUint16(nav.trueHeading * 10.0) % 3600);
    setMagnetic(g);
}

void verticalSpeed(GpsData& g)
{
    // Needs the record's altitude in place. The filter's rate is per second, hence the factor 60
    // for feet per minute.
    const float rate = KalmanRateFilter(g.altitudeBFt, kStepSeconds);
    g.verticalSpeedFpm = rate * 60.0f;
    g.verticalSpeedMpm = rate * 60.0f * 0.3048f;
}

void publish(const G2Process& self)
{
    // The record must be complete by now. It is shared before the signal goes out, so the receiver
    // of the signal finds the new data.
    UpdateCommonData(CDTS_GPS);
    g2s_create_output(SIG_POSITION_UPDATE, self.pid, makePid(TASK_NAVGUI, 0));
}

void sendSource(const G2Process& self)
{
    g2sOutputWord(SIG_POSITION_SOURCE, self.pid, makePid(TASK_CDI, 0), g_vars.source);
}

// ---- dynamics ------------------------------------------------------------------------------------

void takeWind()
{
    // Speed and direction are taken as a pair; if either is invalid, the last wind stays in use.
    if (g_vars.navData.windSpeedValid && g_vars.navData.windDirectionValid) {
        g_vars.windSpeed = g_vars.navData.windSpeedKt;
        g_vars.windDirection = g_vars.navData.windDirection;
    }
}

void steer()
{
    PositiVariables& v = g_vars;
    const float r = v.navInfo.rollCommand;
    // A command that is not a finite number leaves the bank as it is, and the turn goes on with
    // it.
    if (std::isfinite(r)) {
        if (std::fabs(r - v.bank) > kMaxBankStep) v.bank += r > v.bank ? kMaxBankStep : -kMaxBankStep;
        else v.bank = r;
    }
    const double turn = std::tan(v.bank * kRadiansPerDegree) * kTurnFactor /
                        (v.speed * std::numbers::pi * kKtToMs * 5.0);
    v.track = static_cast<float>(wrap360(v.track + turn + 360.0));
}

bool steeringValid() { return g_vars.navInfoFetched && g_vars.navInfo.steeringTrackValid && g_vars.speed > 0.0f; }

// Sets speed before asking steeringValid, which tests that speed. Dead reckoning prefers heading
// and airspeed with the last known wind; without them it keeps the last engine speed and follows
// the guidance, or else the last engine track.
void updateTrack(const G2Process& self)
{
    PositiVariables& v = g_vars;
    if (v.source == POSITION_SOURCE_DEAD_RECKONING) {
        takeWind();
        if (v.navData.trueHeadingValid && v.navData.trueAirspeedValid) {
            v.heading = v.navData.trueHeading;
            v.trueAirspeed = v.navData.trueAirspeedKt;
            float track = 0.0f, speed = 0.0f;
            WindTriangle(&track, &speed, &v.heading, &v.trueAirspeed, &v.windDirection, &v.windSpeed, WIND_SOLVE_GROUND);
            v.track = track;
            v.speed = speed;
        } else {
            v.speed = g_engine.groundSpeedKt;
            if (steeringValid()) steer();
            else v.track = g_engine.trueTrack / 10.0f;
        }
    } else if (positionSourceSimulated(v.source)) {
        v.speed = std::isfinite(v.sim.speed) ? v.sim.speed : 0.0f;
        if (v.sim.followGuidance && steeringValid()) steer();
        else v.track = std::isfinite(v.sim.track) ? v.sim.track : 0.0f;
    } else {
        g2pReportUnexpectedAnswer(self.pid, v.source);
    }
}

// Advances the position by one step along the track. GeoDirect takes positions in degrees but arcs
// and courses in radians, and returns the course from the end point back to the start. At zero
// speed position and track stay unchanged.
void deadReckon()
{
    PositiVariables& v = g_vars;
    if (v.speed == 0.0f) return;
    const double step = GeoArcFromNm(v.speed * kStepSeconds / 3600.0);
    double back = 0.0;
    if (positionSourceSimulated(v.source) && !v.sim.followGuidance) {
        // A free simulated flight is computed from the fixed reference point over the whole
        // distance run, not from the previous position. It stays on one great circle and step
        // errors do not add up.
        v.distanceRun += step;
        GeoDirect(v.refLatitude, v.refLongitude, v.distanceRun, v.refCourse, back, v.latitude, v.longitude);
        // The back course points to the reference point behind, so its opposite is the present
        // track: 200 gives 20, and 20 gives 200.
        const double reverse = back * kDegreesPerRadian;
        v.track = static_cast<float>(wrap360(reverse >= 180.0 ? reverse - 180.0 : reverse + 180.0));
        return;
    }
    double probeLat = 0.0, probeLon = 0.0, back2 = 0.0;
    // Goes to a probe point ahead and then back from it by the probe length less one step, which
    // ends one step ahead of the old position. The back course of that second leg points at the
    // probe, so it is the new track without any reversal.
    GeoDirect(v.latitude, v.longitude, kProbeArc, v.track * kRadiansPerDegree, back, probeLat, probeLon);
    GeoDirect(probeLat, probeLon, kProbeArc - step, back, back2, v.latitude, v.longitude);
    v.track = static_cast<float>(wrap360(back2 * kDegreesPerRadian));
    // Moves the reference along, so that a later change to free flight starts from here.
    v.refLatitude = v.latitude;
    v.refLongitude = v.longitude;
    v.distanceRun = 0.0;
}

void applySimChanges()
{
    PositiVariables& v = g_vars;
    // A change is recognised by a different count, not a larger one, so the wrap from 255 to 0 is
    // noticed as well.
    if (v.sim.positionCount != v.lastPositionCount) {
        v.lastPositionCount = v.sim.positionCount;
        if (std::isfinite(v.sim.latitude) && std::isfinite(v.sim.longitude)) {
            v.latitude = v.refLatitude = v.sim.latitude;
            v.longitude = v.refLongitude = v.sim.longitude;
        }
        v.distanceRun = 0.0;
    }
    if (v.sim.trackCount != v.lastTrackCount) {
        v.lastTrackCount = v.sim.trackCount;
        // Comes after the position change, so when both arrive together the new course starts at
        // the new position.
        v.refLatitude = v.latitude;
        v.refLongitude = v.longitude;
        // A course that is not a finite number is replaced by 0, true north.
        v.refCourse = (std::isfinite(v.sim.track) ? v.sim.track : 0.0) * kRadiansPerDegree;
        v.distanceRun = 0.0;
    }
}

// Allows dead reckoning on either of two grounds: guidance on a suitable leg with a last fix at
// 154 cm/s or more, or valid heading and airspeed. Once both fail, deadReckoningLost bars the
// guidance ground until the next valid fix clears it; air data can still allow it.
bool canDeadReckon()
{
    PositiVariables& v = g_vars;
    v.navInfoFetched = GetCommonData(CDTS_NAV_INFO, CDTS_DEST_POSITI);
    const bool byGuidance = v.navInfoFetched && v.navInfo.legWithoutFix == 0 && g_engine.fixValid &&
                            g_engine.groundSpeedCms >= kLowSpeedCms &&
                            (v.navInfo.toFrom == 1 || v.navInfo.lastLeg == 0) && !v.deadReckoningLost;
    const bool byAirData = v.navData.trueHeadingValid && v.navData.trueAirspeedValid;
    if (byGuidance || byAirData) return true;
    v.deadReckoningLost = 1;
    return false;
}

void initClock()
{
    DateTimeRecord date{};
    ctimeGetDateTime(&date);
    g_vars.clock = positiClockFrom(date);
}

void step(G2Process& self)
{
    PositiVariables& v = g_vars;
    // Armed at the start, so that any way through the function keeps the cycle running except the
    // one below that cancels it.
    g2pArmTimer(self, TMR_POSITI_STEP, kStepMs);
    if (v.source == POSITION_SOURCE_DEAD_RECKONING && !canDeadReckon()) {
        g2pCancelTimer(self, TMR_POSITI_STEP);
        // With nothing left to reckon from, the source falls back to the engine and no record is
        // published in this step.
        v.source = POSITION_SOURCE_ENGINE;
        writeDiscrete(0);
        return;
    }
    if (positionSourceSimulated(v.source)) {
        GetCommonData(CDTS_SIM, CDTS_DEST_POSITI);
        applySimChanges();
    } else {
        GetCommonData(CDTS_NAV_DATA, CDTS_DEST_POSITI);
    }
    v.navInfoFetched = GetCommonData(CDTS_NAV_INFO, CDTS_DEST_POSITI);
    // The order matters: updateTrack supplies the speed and track that deadReckon uses, and
    // position and clock must both be advanced before buildRecord copies them.
    updateTrack(self);
    deadReckon();
    positiClockStep(v.clock);
    const float altitude = std::isfinite(v.sim.altitude) ? v.sim.altitude : 0.0f;
    buildRecord(v.source, v, altitude);
    trackFromNavData(g_gps, v.navData);
    verticalSpeed(g_gps);
    ++v.steps;
    publish(self);
}

// ---- signals -------------------------------------------------------------------------------------

void selectSource(G2Process& self)
{
    PositiVariables& v = g_vars;
    int32_t chosen = -1;
    if (GetCommonData(CDTS_KEY_MODE, CDTS_DEST_POSITI)) {
        if (v.keyMode == KEY_MODE_SIMULATOR) chosen = POSITION_SOURCE_SIMULATOR;
        else if (v.keyMode == KEY_MODE_DEMO) chosen = POSITION_SOURCE_DEMO;
    }
    // In any other key mode, or while the mode cannot be read, the question is repeated after 200
    // ms.
    if (chosen < 0) {
        g2pArmTimer(self, TMR_POSITI_SOURCE, kSourcePollMs);
        return;
    }
    v.source = chosen;
    writeDiscrete(0);
    sendSource(self);
    initClock();
    // The simulated source has been chosen by now, so an engine record that still arrives is not
    // published.
    GpsShutdown();
    g2pArmTimer(self, TMR_POSITI_STEP, kStepMs);
    // Run at once, so the first simulated record does not wait for the timer.
    step(self);
}

// Sorts an incoming receiver record into three cases: a valid fix becomes the new base for
// everything, an invalid one starts dead reckoning if canDeadReckon allows it, and otherwise the
// invalid record is published as it is. Simulated sources keep control whatever the record says.
void engineRecord(G2Process& self, const uint8_t* record)
{
    PositiVariables& v = g_vars;
    std::memcpy(&g_gps, record + kSignalPayload, sizeof g_gps);
    // In these cases the stepping owns the output. The record copied into g_gps is not published,
    // and the next step rebuilds g_gps over it.
    const bool keep = positionSourceSimulated(v.source) || (v.source == POSITION_SOURCE_DEAD_RECKONING && g_gps.fixValid == 0);
    if (keep) {
        sendSource(self);
        return;
    }
    GetCommonData(CDTS_NAV_DATA, CDTS_DEST_POSITI);
    trackFromNavData(g_gps, v.navData);
    if (g_gps.fixValid) {
        // Ends a running dead reckoning; otherwise step would go on publishing computed positions
        // beside the real ones.
        g2pCancelTimer(self, TMR_POSITI_STEP);
        g_engine = g_gps;
        v.source = POSITION_SOURCE_ENGINE;
        // Position, reference point, clock and wind follow each fix, so that dead reckoning can
        // take over from the latest one.
        v.latitude = g_gps.latitudeMas / kMasPerDegree;
        v.longitude = g_gps.longitudeMas / kMasPerDegree;
        v.refLatitude = v.latitude;
        v.refLongitude = v.longitude;
        v.distanceRun = 0.0;
        v.clock = PositiClock{g_gps.nanoseconds, g_gps.second, g_gps.minute, g_gps.hour, g_gps.year, g_gps.day, g_gps.month};
        takeWind();
        verticalSpeed(g_gps);
        writeDiscrete(0);
        v.deadReckoningLost = 0;
        v.track = g_gps.trueTrack / 10.0f;
        // Reports just the changes of phase. The start value 255 makes the first phase count as a
        // change.
        if (g_gps.engineFlightPhase != v.lastPhase) {
            g2sOutputWord(SIG_GPS_MODE, self.pid, makePid(TASK_MSG, 0), g_gps.engineFlightPhase >= kPhaseApproach ? 1 : 0);
            v.lastPhase = g_gps.engineFlightPhase;
        }
    } else if (canDeadReckon()) {
        v.source = POSITION_SOURCE_DEAD_RECKONING;
        writeDiscrete(1);
        // Publishes the first computed record in place of the invalid one and arms the timer for
        // the next; the return skips the publication below.
        step(self);
        return;
    }
    g_gps.source = POSITION_SOURCE_ENGINE;
    publish(self);
    sendSource(self);
}

void initialise(G2Process& self)
{
    PositiVariables& v = g_vars;
    // Starts as the engine source and polls for a simulator or demonstration mode with the timer
    // armed below.
    v.source = POSITION_SOURCE_ENGINE;
    v.latitude = v.refLatitude = kSimStartLatitude;
    v.longitude = v.refLongitude = kSimStartLongitude;
    g2pArmTimer(self, TMR_POSITI_SOURCE, kSourcePollMs);
    subscribe(CDTS_NAV_INFO, &v.navInfo, "Unable access Nav data");
    subscribe(CDTS_KEY_MODE, &v.keyMode, "Unable access cfg flag");
    subscribe(CDTS_SIM, &v.sim, "Unable access cfg flag");
    subscribe(CDTS_NAV_DATA, &v.navData, "Unable access NavData");
    writeDiscrete(0);
    g2pArmTimer(self, TMR_POSITI_WATCHDOG, kWatchdogKickMs);
    v.watchdog = WdCreate("Position", kWatchdogPeriodMs, kWatchdogLimitMs);
    self.state = POSITI_RUNNING;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == POSITI_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    }
    switch (signal) {
    case SIG_SUSPEND_STATE:
        g_vars.suspended = readLeS32(record + kSignalPayload);
        // The timer runs from the suspension and is not armed again when it ends, so one suspend
        // signal leads to at most one key below.
        if (g_vars.suspended) g2pArmTimer(self, TMR_POSITI_DEMO_RESUME, kDemoResumeMs);
        else g2pCancelTimer(self, TMR_POSITI_DEMO_RESUME);
        return G2_CONSUMED;
    case SIG_GPS_DATA:
        engineRecord(self, record);
        return G2_CONSUMED;
    case TMR_POSITI_STEP:
        step(self);
        return G2_CONSUMED;
    case TMR_POSITI_SOURCE:
        // A source timer arriving after the choice is ignored; a simulated source is not chosen
        // twice.
        if (!positionSourceSimulated(g_vars.source)) selectSource(self);
        return G2_CONSUMED;
    case TMR_POSITI_WATCHDOG:
        g2pArmTimer(self, TMR_POSITI_WATCHDOG, kWatchdogKickMs);
        WdKick(g_vars.watchdog);
        return G2_CONSUMED;
    case TMR_POSITI_DEMO_RESUME:
        GetCommonData(CDTS_SIM, CDTS_DEST_POSITI);
        // Checked when the time is up and with fresh simulation data, because source and guidance
        // may have changed during the 15 s.
        if (g_vars.source == POSITION_SOURCE_DEMO && g_vars.sim.followGuidance) {
            g2sOutputByte(SIG_KEY, self.pid, makePid(TASK_NAVEXE, 0), KEY_OBS);
        }
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

// The first record, published before any page resumes: the simulated source at the start
// position when the start-up runs the unit as a simulator or a demonstration.
void publishStartRecord()
{
    const StartupFlags flags = mainStartupFlags();
    if (!flags.simulator && !flags.demo) return;
    initClock();
    // If both flags are set, the demonstration wins. The record uses the start position, speed and
    // track that reset has put into g_vars.
    buildRecord(flags.demo ? POSITION_SOURCE_DEMO : POSITION_SOURCE_SIMULATOR, g_vars, g_vars.sim.altitude);
    UpdateCommonData(CDTS_GPS);
}

// Gives the variables their start values before the loop runs. Those set after the clearing are
// the ones for which zero would be wrong, such as the last phase and the watchdog number.
void reset(G2Process&)
{
    g_vars = PositiVariables{};
    g_vars.latitude = g_vars.refLatitude = kSimStartLatitude;
    g_vars.longitude = g_vars.refLongitude = kSimStartLongitude;
    g_vars.speed = kSimStartSpeed;
    g_vars.track = kSimStartTrack;
    g_vars.sim = kSimDataStart;
    g_vars.lastPhase = 255;
    g_vars.watchdog = -1;
    g_gps = GpsData{};
    g_gpsShared = GpsData{};
    g_engine = GpsData{};
    KalmanRateReset();
    G2_CHECK(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), kGpsAgeLimitMs) == 0,
             REPORT_WARNING, "F000", "Unable to share GPS data");
    // Must come last: it needs the start values above and the registration of the record it
    // shares.
    publishStartRecord();
}

const G2ProcessDef kPositiDef{TASK_POSITI, POSITI_STARTING, kPositiTimers, std::size(kPositiTimers), dispatch, reset};

}  // namespace

G2Process positiProc{&kPositiDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(positi, positiProc)

void positiClockStep(PositiClock& c)
{
    // Adds 0.2 s and carries upwards, returning at the first unit that does not overflow. The sum
    // stays well inside uint32_t. From 0.9 s it passes the full second and restarts at 0, without
    // the 0.1 s left over.
    c.nanoseconds += 200000000u;
    if (c.nanoseconds < 1000000000u) return;
    c.nanoseconds = 0;
    if (++c.second < 60) return;
    c.second = 0;
    if (++c.minute < 60) return;
    c.minute = 0;
    if (++c.hour < 24) return;
    c.hour = 0;
    ++c.day;
    uint8_t days = 31;
    opDaysInMonth(nullptr, nullptr, c.month, c.year, &days);
    // The month's length decides the carry: after 28 February 2023 day 29 exceeds 28 and becomes 1
    // March. After December the year goes up too.
    if (c.day <= days) return;
    c.day = 1;
    if (++c.month <= 12) return;
    c.month = 1;
    ++c.year;
}

PositiClock positiClockFrom(const DateTimeRecord& d)
{
    // A day or month out of range discards the time of day as well, and the clock starts at
    // midnight on 1 January 2002.
    if (d.day < 1 || d.day > 31 || d.month < 1 || d.month > 12) return PositiClock{0, 0, 0, 0, 2002, 1, 1};
    // Short years are completed, so 24 becomes 2024.
    const int32_t year = d.year < 2000 ? d.year + 2000 : d.year;
    return PositiClock{0, d.second, d.minute, d.hour, static_cast<uint16_t>(year), d.day, d.month};
}

PositiView positiView()
{
    const PositiVariables& v = g_vars;
    return {positiProc.state, v.source, v.latitude, v.longitude, v.speed, v.track, v.bank, v.steps, v.clock};
}
