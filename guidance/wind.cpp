// Wind triangle and rate filter (see wind.h). State: the rate filter's five values, touched by
// the position process's thread only.
#include "wind.h"

#include <cmath>
#include <numbers>

namespace {

// Solves the wind triangle by turning each direction and magnitude into east and north components,
// adding or subtracting them, and turning the result back into degrees. Separately, a
// constant-rate Kalman filter carries value, rate and covariance in g_filter from one call to the
// next, so its samples must arrive in time order. KalmanRateReset starts a new series.
constexpr float kDegToRad = 0.0174532863f;
constexpr double kPi = std::numbers::pi;

struct KalmanRateState {
    float value = 0.0f;
    float rate = 0.0f;
    // With a time step of 1, the first prediction gives p11 = 100 + 100 + 0.65 = 200.65 and k1 =
    // 200.65 / 236.65, about 0.85, so the first measurement is taken almost whole.
    float p11 = 100.0f;
    float p12 = 0.0f;
    float p22 = 100.0f;
};
KalmanRateState g_filter;

constexpr float kMeasurementVariance = 36.0f;
constexpr float kProcessNoise = 2.5921f;
constexpr float kProcessNoiseWide = 64.8025f;
constexpr float kGateSigmas2 = 9.0f;

struct Planar {
    double x;   // east
    double y;   // north
};

Planar toPlanar(float direction, float magnitude)
{
    // Turns a clockwise angle from north into a counter-clockwise one from east: direction 90
    // gives 0, direction 0 gives pi/2 and direction 180 gives 3 pi/2.
    const double a = direction * kDegToRad - kPi / 2.0;
    const double angle = a > 0.0 ? 2.0 * kPi - a : -a;
    return {std::cos(angle) * magnitude, std::sin(angle) * magnitude};
}

double reduce360(double degrees)
{
    double d = std::fmod(degrees, 360.0);
    if (d < 0.0) d += 360.0;
    return d;
}

void fromPlanar(const Planar& v, float* direction, float* magnitude, bool isWind)
{
    const double m = std::sqrt(v.x * v.x + v.y * v.y);
    double radians = 0.0;
    // The 2.5 pi offset keeps the argument of fmod positive over the whole range of atan2. A zero
    // vector has no direction and keeps 0.
    if (m > 0.0) radians = std::fmod(2.5 * kPi - std::atan2(v.y, v.x), 2.0 * kPi);
    double degrees = radians / kDegToRad;
    if (isWind) degrees += 180.0;
    *direction = static_cast<float>(reduce360(degrees));
    *magnitude = static_cast<float>(m);
}

}  // namespace

void WindTriangle(float* groundDirection, float* groundMagnitude, float* airDirection, float* airMagnitude,
                  float* windDirection, float* windMagnitude, int32_t which)
{
    if (!groundDirection || !groundMagnitude || !airDirection || !airMagnitude || !windDirection || !windMagnitude) {
        return;
    }
    const Planar ground = toPlanar(*groundDirection, *groundMagnitude);
    const Planar air = toPlanar(*airDirection, *airMagnitude);
    // The wind vector points where the wind blows to.
    const Planar wind = toPlanar(static_cast<float>(reduce360(*windDirection + 180.0)), *windMagnitude);
    switch (which) {
    case WIND_SOLVE_GROUND:
        fromPlanar({air.x + wind.x, air.y + wind.y}, groundDirection, groundMagnitude, false);
        break;
    case WIND_SOLVE_AIR:
        fromPlanar({ground.x - wind.x, ground.y - wind.y}, airDirection, airMagnitude, false);
        break;
    case WIND_SOLVE_WIND:
        fromPlanar({ground.x - air.x, ground.y - air.y}, windDirection, windMagnitude, true);
        break;
    default:
        break;
    }
}

float KalmanRateFilter(float z, float dt)
{
    KalmanRateState& s = g_filter;
    const float xp = s.value + s.rate * dt;
    const float vp = s.rate;
    float p11 = 0.0f, p12 = 0.0f, p22 = 0.0f, S = 0.0f, r = 0.0f;
    const auto predict = [&](float q) {
        p11 = s.p11 + 2.0f * dt * s.p12 + dt * dt * s.p22 + q * dt * dt * dt * dt / 4.0f;
        p12 = s.p12 + dt * s.p22 + q * dt * dt * dt / 2.0f;
        p22 = s.p22 + q * dt * dt;
        S = p11 + kMeasurementVariance;
        r = z - xp;
    };
    predict(kProcessNoise);
    // An innovation beyond three sigma repeats the prediction with more process noise. The lambda
    // reads the stored state and writes locals only, so the second call replaces the first instead
    // of adding to it.
    if (r * r > kGateSigmas2 * S) predict(kProcessNoiseWide);
    const float k1 = p11 / S;
    const float k2 = p12 / S;
    s.value = xp + k1 * r;
    s.rate = vp + k2 * r;
    s.p11 = (1.0f - k1) * p11;
    s.p12 = (1.0f - k1) * p12;
    s.p22 = p22 - k2 * p12;
    return s.rate;
}

void KalmanRateReset() { g_filter = KalmanRateState{}; }
