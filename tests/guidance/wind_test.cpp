#include <gtest/gtest.h>

#include <cmath>

#include "wind.h"

namespace {

TEST(Wind, Triangle)
{
    float gd = 0.0f, gs = 0.0f, ad = 0.0f, as = 100.0f, wd = 270.0f, ws = 20.0f;
    WindTriangle(&gd, &gs, &ad, &as, &wd, &ws, 0);
    EXPECT_NEAR(gd, 11.3, 0.05);
    EXPECT_NEAR(gs, 102.0, 0.05);

    float ad2 = 0.0f, as2 = 0.0f;
    WindTriangle(&gd, &gs, &ad2, &as2, &wd, &ws, 1);
    EXPECT_NEAR(ad2, 0.0, 0.01) << "back to the air vector";
    EXPECT_NEAR(as2, 100.0, 0.01);

    float wd2 = 0.0f, ws2 = 0.0f;
    WindTriangle(&gd, &gs, &ad, &as, &wd2, &ws2, 2);
    EXPECT_NEAR(wd2, 270.0, 0.05);
    EXPECT_NEAR(ws2, 20.0, 0.01);

    float g1 = 45.0f, g2 = 100.0f, a1 = 45.0f, a2 = 100.0f, w1 = 7.0f, w2 = 7.0f;
    WindTriangle(&g1, &g2, &a1, &a2, &w1, &w2, 2);
    EXPECT_FLOAT_EQ(w2, 0.0f);
    EXPECT_FLOAT_EQ(w1, 180.0f) << "no wind: 0 + 180";
}

TEST(Wind, Estimate)
{
    WindSamplesClear();
    uint16_t dir = 1, spd = 1;
    WindSampleAdd(0, 1000);
    WindSampleAdd(1800, 1000);
    EXPECT_EQ(EstimateWind(dir, spd), 0) << "two opposite sectors only";
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(spd, 0);

    WindSampleAdd(900, 1000);
    EXPECT_EQ(EstimateWind(dir, spd), 1);
    EXPECT_EQ(spd, 0) << "equal speeds: no wind";

    // A 20 kt wind from the north over a 100 kt airspeed.
    WindSamplesClear();
    WindSampleAdd(0, 800);
    WindSampleAdd(900, 980);
    WindSampleAdd(1800, 1200);
    WindSampleAdd(2700, 980);
    ASSERT_EQ(EstimateWind(dir, spd), 1);
    EXPECT_NEAR(spd, 200, 10);
    EXPECT_TRUE(dir < 100 || dir > 3500) << dir;

    WindSamplesClear();
    WindSampleAdd(0, 99);
    EXPECT_EQ(WindSectorTable()[0].count, 0) << "below 10 kt ignored";
    WindSampleAdd(3560, 1000);
    EXPECT_EQ(WindSectorTable()[0].count, 1) << "355.0 degrees falls in sector 0";
    for (int i = 0; i < 49; ++i) WindSampleAdd(0, 1000);
    EXPECT_EQ(WindSectorTable()[0].count, 50);
    WindSampleAdd(0, 1500);
    EXPECT_NEAR(WindSectorTable()[0].meanSpeed, 100.0 + 50.0 / 50.0, 1e-9) << "the 51st sample weighs 1/50";
    WindSampleAdd(65535, 1000);   // any track lands in a sector
}

TEST(Wind, RateFilter)
{
    KalmanRateReset();
    float rate = 0.0f;
    for (int i = 0; i < 500; ++i) rate = KalmanRateFilter(1000.0f, 0.2f);
    EXPECT_NEAR(rate, 0.0f, 0.05f) << "a constant value settles to no rate";
    for (int i = 0; i < 500; ++i) rate = KalmanRateFilter(1000.0f + 10.0f * 0.2f * i, 0.2f);
    EXPECT_NEAR(rate, 10.0f, 0.5f) << "a ramp of 10 a second";
    const float jumped = KalmanRateFilter(5000.0f, 0.2f);
    EXPECT_TRUE(std::isfinite(jumped));
    EXPECT_GT(jumped, rate) << "a jump beyond three sigma is taken in with widened noise";
}

}  // namespace
