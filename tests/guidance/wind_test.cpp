/*
 * Checks a wind triangle solver and a filter that turns altitude samples into a climb rate. The
 * solver's mode picks which pair of direction and speed it fills from the other two, so the test
 * feeds one result into the next solve. The filter keeps state between calls and is reset before
 * each new series.
 */
#include <gtest/gtest.h>

#include "wind.h"

namespace {

TEST(WindTriangle, GroundFromAirAndWindAndBack)
{
    float groundDir = 0, groundKt = 0, airDir = 0, airKt = 100, windDir = 270, windKt = 20;
    // Wind from 270 pushes east: atan(20 / 100) is 11.3 degrees and sqrt(100² + 20²) is 102.0 kt.
    WindTriangle(&groundDir, &groundKt, &airDir, &airKt, &windDir, &windKt, WIND_SOLVE_GROUND);
    EXPECT_NEAR(groundDir, 11.3f, 0.05f);
    EXPECT_NEAR(groundKt, 102.0f, 0.05f);
    float solvedDir = 0, solvedKt = 0;
    WindTriangle(&groundDir, &groundKt, &airDir, &airKt, &solvedDir, &solvedKt, WIND_SOLVE_WIND);
    EXPECT_NEAR(solvedDir, 270.0f, 0.01f);
    EXPECT_NEAR(solvedKt, 20.0f, 0.01f);
    float headingSolved = 0, tasSolved = 0;
    WindTriangle(&groundDir, &groundKt, &headingSolved, &tasSolved, &windDir, &windKt, WIND_SOLVE_AIR);
    EXPECT_NEAR(headingSolved, 0.0f, 0.01f);
    EXPECT_NEAR(tasSolved, 100.0f, 0.01f);
    // Ground equal to air: no wind, direction 0 + 180.
    float g = 90, gs = 100, a = 90, as = 100, w = 0, ws = 0;
    WindTriangle(&g, &gs, &a, &as, &w, &ws, WIND_SOLVE_WIND);
    EXPECT_NEAR(ws, 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(w, 180.0f);
}

TEST(KalmanRateFilter, SettlesOnAConstantAndFollowsAClimb)
{
    KalmanRateReset();
    float rate = 0.0f;
    for (int i = 0; i < 300; ++i) rate = KalmanRateFilter(5000.0f, 0.2f);
    EXPECT_NEAR(rate, 0.0f, 0.5f);
    // A jump far beyond three sigma is taken with the widened noise, not ignored.
    rate = KalmanRateFilter(5500.0f, 0.2f);
    EXPECT_GT(rate, 0.0f);
    KalmanRateReset();
    // Each step of 0.2 s adds 2 ft.
    for (int i = 0; i < 600; ++i) rate = KalmanRateFilter(1000.0f + 10.0f * 0.2f * i, 0.2f);
    EXPECT_NEAR(rate, 10.0f, 0.5f) << "feet per second";
}

}  // namespace
