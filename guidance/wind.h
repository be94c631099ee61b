// Wind triangle, wind estimate and rate filter: converting between the ground vector, the air
// vector and the wind; estimating the wind from the ground speeds flown on different tracks; and
// a two-state Kalman filter giving a smooth rate of a sampled value.
//
// Threads: the wind triangle is pure (any thread). The sector table of the estimate belongs to
// the navigation executive's task and the filter state to the position process's task; neither
// is locked.
#pragma once

#include <cstdint>

enum WindSolve : int32_t {
    WIND_SOLVE_GROUND = 0,   // ground = air + wind
    WIND_SOLVE_AIR = 1,      // air = ground - wind
    WIND_SOLVE_WIND = 2,     // wind = ground - air
};

// Vectors are (direction degrees, magnitude kt); which 0 computes the ground vector from the air
// vector and the wind, 1 the air vector from the ground vector and the wind, 2 the wind (the
// direction it comes from) from the ground and air vectors.
void WindTriangle(float* groundDirection, float* groundSpeed, float* airDirection, float* airSpeed,
                  float* windDirection, float* windSpeed, int32_t which);

constexpr int32_t kWindSectors = 36;
constexpr int32_t kWindMaxSamples = 50;

struct WindSector {
    double meanSpeed;    // kt
    int32_t count;       // at most 50
};

void WindSamplesClear();
// A ground speed (tenths of a knot) flown on a track (tenths of a degree); below 10 kt ignored.
void WindSampleAdd(uint16_t track, uint16_t groundSpeed);
// 1 with the wind (direction it comes from, tenths of a degree; speed, tenths of a knot) when
// three sectors 90 degrees apart hold samples; 0 (outputs 0) otherwise.
int32_t EstimateWind(uint16_t& direction, uint16_t& speed);
// The wind (north and east components, kt, pointing where it blows) from the ground speeds on a
// track, on the track + 90 and on the track + 180 degrees.
void WindFromThreeSpeeds(double track, double speedA, double speedB, double speedC, double& north, double& east);
// The sector table (read-only view, for the trace and tests).
const WindSector* WindSectorTable();

// One step of the rate filter: measurement and time step (s) in, rate estimate out.
float KalmanRateFilter(float measurement, float timeStep);
// The filter back at its start values.
void KalmanRateReset();
