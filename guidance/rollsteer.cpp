// Roll steering (see rollsteer.h). State: the parameters and change count under `paramsMutex`
// (a leaf), and the guidance task's steering state.
#include "rollsteer.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "crosstrack.h"
#include "pathpoint.h"

namespace {

// Positional values: they must follow the member order of RollSteeringParams.
constexpr RollSteeringParams kDefaults{0.5, 0.6, 1.333333333, 0.75, 1.25, 0.75, 0.15, 2.0};
// Largest bank = factor x ground speed (kt) / 20, at most 30 degrees.
constexpr double kSpeedToBank = 4.0;
constexpr double kMaxBank = 30.0;
constexpr double kCallsPerSecond = 5.0;
constexpr double kMinScale = 0.1;
constexpr double kCaptureHeading = 45.0;
constexpr double kRollOutBankError = 1.0;
constexpr double kReverseBankError = 3.0;
constexpr double kReverseWindow = 15.0;

std::mutex paramsMutex;
RollSteeringParams params = kDefaults;
// Wraps from 255 to 0, so it can show that something changed but not which state is newer.
uint8_t revision = 0;

// Guidance task only.
double smoothedTrack = -1.0;
double previousTrack = -1.0;
// The last bank returned, in degrees, kept between calls as the start of the next rate-limited
// step.
double command = 0.0;

}  // namespace

// The null row ends the search in RollSteeringFind and must stay last.
const RollSteeringEntry rollSteeringTable[kRollSteeringEntries + 1] = {
    {"AR", "AverageRatio", &RollSteeringParams::AverageRatio},
    {"IS", "InterceptScale", &RollSteeringParams::InterceptScale},
    {"IO", "InterceptOrder", &RollSteeringParams::InterceptOrder},
    {"BF", "BankFactor", &RollSteeringParams::BankFactor},
    {"BO", "BankOrder", &RollSteeringParams::BankOrder},
    {"SO", "SpeedOrder", &RollSteeringParams::SpeedOrder},
    {"RF", "RollOutFactor", &RollSteeringParams::RollOutFactor},
    {"BR", "BankRate", &RollSteeringParams::BankRate},
    {nullptr, nullptr, nullptr},
};

const RollSteeringEntry* RollSteeringFind(const char* shortName)
{
    if (shortName == nullptr) return nullptr;
    for (const RollSteeringEntry* e = rollSteeringTable; e->shortName; ++e)
        if (std::strcmp(e->shortName, shortName) == 0) return e;
    return nullptr;
}

int32_t RollSteeringSet(const char* shortName, double value)
{
    const RollSteeringEntry* e = RollSteeringFind(shortName);
    if (e == nullptr) return 0;
    std::lock_guard<std::mutex> lock(paramsMutex);
    params.*(e->value) = value;
    ++revision;
    return 1;
}

// Returns a copy, so one calculation works with one consistent set while another thread changes
// values.
RollSteeringParams RollSteeringGet()
{
    std::lock_guard<std::mutex> lock(paramsMutex);
    return params;
}

uint8_t RollSteeringRevision()
{
    std::lock_guard<std::mutex> lock(paramsMutex);
    return revision;
}

void RollSteeringReset()
{
    {
        std::lock_guard<std::mutex> lock(paramsMutex);
        params = kDefaults;
        revision = 0;
    }
    // Outside the lock because only the guidance task may touch this state. A negative
    // smoothedTrack makes the next ComputeRollCommand start from the raw track with a turn rate of
    // zero.
    smoothedTrack = -1.0;
    previousTrack = -1.0;
    command = 0.0;
}

// Chooses an intercept heading from the cross-track error, then a turn side, then a bank for the
// heading error, and steps the kept command towards it. It must be called at kCallsPerSecond,
// since turn rate and bank steps are counted per call. Tracks, bank and ground speed arrive in
// tenths.
float ComputeRollCommand(uint16_t desiredTrack, float crossTrack, uint16_t track, float scale, int32_t,
                         int16_t bank, uint32_t groundSpeed)
{
    const RollSteeringParams p = RollSteeringGet();
    const uint8_t changes = RollSteeringRevision();
    double rate = 0.0;
    if (smoothedTrack >= 0.0) {
        previousTrack = smoothedTrack;
        // The difference is wrapped to +/-180 before averaging: from 359 to a track of 1 is +2,
        // not -358, so a ratio of 0.5 gives 0.
        smoothedTrack = AngleMod((AngleMod(track / 10.0 - smoothedTrack + 180.0, 360.0) - 180.0) * p.AverageRatio +
                                     smoothedTrack + 360.0,
                                 360.0);
        rate = (AngleMod(smoothedTrack - previousTrack + 180.0, 360.0) - 180.0) * kCallsPerSecond;
    } else {
        smoothedTrack = track / 10.0;
    }
    const double s = smoothedTrack;
    const double g = groundSpeed / 10.0;
    const double bankNow = bank / 10.0;
    // Bank implied by the turn rate less the measured bank: 3 degrees a second at 100 kt implies
    // 15, so a measured 10 leaves 5.
    const double k = rate * g / 20.0 - bankNow;
    double m = kSpeedToBank * g / 20.0;
    if (m > kMaxBank) m = kMaxBank;
    double sc = scale;
    // Written as a negation so that a NaN scale also becomes the minimum.
    if (!(sc >= kMinScale)) sc = kMinScale;

    const double dtk = desiredTrack / 10.0;
    const double x = crossTrack;
    const double inner = sc * p.InterceptScale;
    // h is the heading to fly; f is the track at which the choice between a right and a left turn
    // changes over.
    double h = 0.0, f = 0.0;
    if (x > sc) {
        h = dtk + kCaptureHeading;
        f = dtk - 120.0;
    } else if (x < -sc) {
        h = dtk - kCaptureHeading;
        f = dtk + 120.0;
    } else if (x > inner) {
        h = dtk + kCaptureHeading;
        f = dtk - 150.0;
    } else if (x < -inner) {
        h = dtk - kCaptureHeading;
        f = dtk + 150.0;
    } else {
        // |x| <= inner here; a zero inner scale leaves no shaped band (x is then 0).
        const double ratio = inner > 0.0 ? std::fabs(x) / inner : 0.0;
        // Grows from 0 on the line to the full 45 degrees at the inner limit, meeting the band
        // outside it without a jump. With inner 0.6, order 4/3 and x 0.3, it is about 17.9
        // degrees.
        const double shaped = kCaptureHeading * std::pow(ratio, p.InterceptOrder);
        h = x >= 0.0 ? dtk + shaped : dtk - shaped;
        f = dtk - 180.0;
    }

    double next = 0.0;
    double error = 0.0;
    // Close to f, a small track change would swap the turn side chosen below, so a large k fixes
    // the side by its sign. Both differences are tested because one of them is near 360 when the
    // other is small.
    if (std::fabs(k) > kReverseBankError &&
        (AngleMod(s - f + 360.0, 360.0) <= kReverseWindow || AngleMod(f - s + 360.0, 360.0) <= kReverseWindow)) {
        next = k < 0.0 ? -m : m;
    } else {
        if (std::fabs(k) > kRollOutBankError) h = h - std::fabs(rate) * k * p.RollOutFactor;
        const double e1 = AngleMod(s - h + 360.0, 360.0);
        const double e2 = AngleMod(f - h + 360.0, 360.0);
        const double speedFactor = std::pow(g / 100.0, p.SpeedOrder);
        // Both angles run clockwise from h. With h 135 and f 330, a track of 0 has e1 225 and e2
        // 195 and turns right; a track of 320 has e1 185 and turns left.
        if (e2 <= e1) {
            error = AngleMod(h - s + 360.0, 360.0);
            const double v = bankNow + std::pow(p.BankFactor * error * speedFactor, p.BankOrder);
            next = v < m ? v : m;
        } else {
            error = e1;
            // Mirror of the right turn, as left bank is negative: bank -10 with a correction of 5
            // gives v 15 and next -15.
            const double v = std::pow(p.BankFactor * error * speedFactor, p.BankOrder) - bankNow;
            next = -(v < m ? v : m);
        }
    }
    if (!std::isfinite(next)) next = command;   // a parameter that makes no number keeps the command
    // At most one BankRate step per call: with a rate of 2, a command of 4 and a target of 20 give
    // 6.
    if (next < command - p.BankRate) command -= p.BankRate;
    else if (next > command + p.BankRate) command += p.BankRate;
    else command = next;
    PathTrace("ROLL", "%d Dtk:%5.1f Tk:%5.1f XTk:%5.1f XTD:%5.2f Cmd:%5.1f DBk:%5.1f Err:%5.1f", changes, dtk, s, h, x,
              command, next, error);
    return static_cast<float>(command);
}
