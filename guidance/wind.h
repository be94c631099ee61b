// The wind triangle and the rate filter of the navigation code. WindTriangle converts between the
// ground vector (track, ground speed), the air vector (heading, true airspeed) and the wind (the
// direction it comes from, its speed); directions in degrees clockwise from north, magnitudes in
// knots. KalmanRateFilter derives a smooth rate from a sampled value (the position process feeds
// it the altitude five times a second).
//
// Threads: WindTriangle has no state (any thread). The rate filter's state belongs to the
// position process's thread; KalmanRateReset puts it back to its start values (power-on).
#pragma once

#include <cstdint>

enum WindSolve : int32_t {
    WIND_SOLVE_GROUND = 0,   // ground = air + wind
    WIND_SOLVE_AIR = 1,      // air = ground - wind
    WIND_SOLVE_WIND = 2,     // wind = ground - air
};

// Computes the vector named by `which` from the other two and writes it back; the others are only
// read. A computed direction is 0..360 (0 for a zero vector; 180 for a zero wind).
void WindTriangle(float* groundDirection, float* groundMagnitude, float* airDirection, float* airMagnitude,
                  float* windDirection, float* windMagnitude, int32_t which);

// One measurement `z` taken `dt` seconds after the previous one -> the rate estimate (units of z
// per second). A measurement beyond three sigma is taken with a widened process noise.
float KalmanRateFilter(float z, float dt);
// The filter's state back to value 0, rate 0, variances 100.
void KalmanRateReset();
