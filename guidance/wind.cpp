// Wind triangle, wind estimate and rate filter (see wind.h). State: the sector table (navigation
// executive's task) and the filter state (position process's task).
#include "wind.h"

#include <cmath>

#include "geo.h"
#include "numutil.h"
#include "pathpoint.h"

namespace {

constexpr double kWindRadPerDegree = 0.0174532863;
constexpr uint16_t kMinSampleSpeed = 100;   // 10.0 kt

struct Planar {
    double x;   // east
    double y;   // north
};

Planar planarOf(double direction, double magnitude)
{
    const double a = direction * kWindRadPerDegree - kHalfPi;
    const double angle = a > 0.0 ? kTwoPi - a : -a;
    return {std::cos(angle) * magnitude, std::sin(angle) * magnitude};
}

void polarOf(const Planar& v, bool wind, float* direction, float* magnitude)
{
    const double m = std::sqrt(v.x * v.x + v.y * v.y);
    double d = 0.0;
    if (m > 0.0) d = std::fmod(2.5 * kPi - std::atan2(v.y, v.x), kTwoPi);
    d = d / kWindRadPerDegree;
    if (wind) d += 180.0;
    d = std::fmod(d, 360.0);
    if (d < 0.0) d += 360.0;
    *direction = static_cast<float>(d);
    *magnitude = static_cast<float>(m);
}

WindSector sectors[kWindSectors];

// Measurement variance, process noise (normal and after a rejected measurement), gate.
constexpr float kMeasurementVariance = 36.0f;
constexpr float kProcessNoise = 2.5921f;
constexpr float kWidenedProcessNoise = 64.8025f;
constexpr float kGateSigmasSquared = 9.0f;

struct KalmanState {
    float x;
    float v;
    float p11;
    float p12;
    float p22;
};
constexpr KalmanState kKalmanStart{0.0f, 0.0f, 100.0f, 0.0f, 100.0f};
KalmanState kalman = kKalmanStart;

}  // namespace

void WindTriangle(float* groundDirection, float* groundSpeed, float* airDirection, float* airSpeed,
                  float* windDirection, float* windSpeed, int32_t which)
{
    if (!groundDirection || !groundSpeed || !airDirection || !airSpeed || !windDirection || !windSpeed) return;
    const Planar g = planarOf(*groundDirection, *groundSpeed);
    const Planar a = planarOf(*airDirection, *airSpeed);
    const Planar w = planarOf(std::fmod(*windDirection + 180.0, 360.0), *windSpeed);
    switch (which) {
    case 0: polarOf({a.x + w.x, a.y + w.y}, false, groundDirection, groundSpeed); break;
    case 1: polarOf({g.x - w.x, g.y - w.y}, false, airDirection, airSpeed); break;
    case 2: polarOf({g.x - a.x, g.y - a.y}, true, windDirection, windSpeed); break;
    default: break;
    }
}

void WindSamplesClear()
{
    for (WindSector& s : sectors) s = {0.0, 0};
}

void WindSampleAdd(uint16_t track, uint16_t groundSpeed)
{
    if (groundSpeed < kMinSampleSpeed) return;
    WindSector& s = sectors[((track + 50) % 3600) / 100];
    if (s.count == 0) {
        s.meanSpeed = groundSpeed / 10.0;
        s.count = 1;
        return;
    }
    if (s.count < kWindMaxSamples) ++s.count;
    const double g = 1.0 / s.count;
    s.meanSpeed = (1.0 - g) * s.meanSpeed + g * groundSpeed / 10.0;
}

void WindFromThreeSpeeds(double track, double speedA, double speedB, double speedC, double& north, double& east)
{
    const double g = (speedA - speedC) / 2.0;
    const double h = speedB > 0.0 ? (speedB - speedA * speedC / speedB) / 2.0 : 0.0;
    const double t = track * kRadiansPerDegree;
    north = std::cos(t) * g - std::sin(t) * h;
    east = std::sin(t) * g + std::cos(t) * h;
}

int32_t EstimateWind(uint16_t& direction, uint16_t& speed)
{
    direction = 0;
    speed = 0;
    double N = 0.0, E = 0.0;
    int32_t k = 0;
    for (int32_t j = 0; j < kWindSectors; ++j) {
        const WindSector& a = sectors[j];
        const WindSector& b = sectors[(j + 9) % kWindSectors];
        const WindSector& c = sectors[(j + 18) % kWindSectors];
        if (a.count == 0 || b.count == 0 || c.count == 0) continue;
        double n = 0.0, e = 0.0;
        WindFromThreeSpeeds(10.0 * j, a.meanSpeed, b.meanSpeed, c.meanSpeed, n, e);
        N += n;
        E += e;
        ++k;
    }
    if (k == 0) {
        PathTrace("ESTWIND", "Unable to estimate winds");
        return 0;
    }
    N /= k;
    E /= k;
    const double s = std::sqrt(N * N + E * E);
    const double d = std::atan2(E, N) * 180.0 / kPi + 180.0;
    // A wind from due north comes out as 360.0 degrees: kept within 0..359.9.
    direction = static_cast<uint16_t>(TruncToUint16(d * 10.0 + 0.5) % 3600);
    speed = TruncToUint16(s * 10.0 + 0.5);
    PathTrace("ESTWIND", "Est wind: %0.1f kts, %0.1f deg", s, d);
    return 1;
}

const WindSector* WindSectorTable() { return sectors; }

float KalmanRateFilter(float z, float dt)
{
    KalmanState& k = kalman;
    const float xp = k.x + k.v * dt;
    const float vp = k.v;
    float p11 = 0.0f, p12 = 0.0f, p22 = 0.0f, s = 0.0f;
    const float r = z - xp;
    auto predict = [&](float q) {
        p11 = k.p11 + 2.0f * dt * k.p12 + dt * dt * k.p22 + q * dt * dt * dt * dt / 4.0f;
        p12 = k.p12 + dt * k.p22 + q * dt * dt * dt / 2.0f;
        p22 = k.p22 + q * dt * dt;
        s = p11 + kMeasurementVariance;
    };
    predict(kProcessNoise);
    if (r * r > kGateSigmasSquared * s) predict(kWidenedProcessNoise);
    const float k1 = p11 / s;
    const float k2 = p12 / s;
    k.x = xp + k1 * r;
    k.v = vp + k2 * r;
    k.p11 = (1.0f - k1) * p11;
    k.p12 = (1.0f - k1) * p12;
    k.p22 = p22 - k2 * p12;
    return k.v;
}

void KalmanRateReset() { kalman = kKalmanStart; }
