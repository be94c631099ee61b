// The altitude process's altimeter-setting tables, and its cycle on the test thread and the
// manual clock with the simulated position as the altitude source.
#include <gtest/gtest.h>

#include <vector>

#include "cdts.h"
#include "cio.h"
#include "E2Prom.h"
#include "le_bytes.h"
#include "msg.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "gps.h"
#include "navrecords.h"
#include "p_altitu.h"
#include "sysmode.h"
#include "ui_process_fixture.h"

namespace {

TEST(BaroTables, SettingToCorrection)
{
    struct Case {
        int32_t setting, correction;
    };
    // The corrections are table values in feet and not a straight 10 ft per hundredth: 30.42 gives
    // 455, not 500. Below 28.10 the rows agree with 9.7 ft per hundredth: 28.09 gives -1736.7, cut
    // to -1736, and 27.00 lies 110 hundredths lower at -1727 - 1067 = -2794.
    const Case cases[] = {{2992, 0},    {3050, 531},  {2809, -1736}, {3100, 983}, {2830, -1535},
                          {2810, -1727}, {3099, 974}, {2700, -2794}, {3042, 455}};
    for (const Case& c : cases) EXPECT_EQ(BaroSettingToCorrection(c.setting), c.correction) << c.setting;
}

TEST(BaroTables, CorrectionToSetting)
{
    struct Case {
        float baro, pressure, setting;
    };
    // The setting follows from baro minus pressure altitude, so 5531 - 5000 = 531 returns 30.50.
    // Past the table, 1000 ft is 26 ft above the 974 of 30.99; at 9 ft per hundredth that adds
    // 0.0289 and gives 31.0189.
    const Case cases[] = {{5531.0f, 5000.0f, 30.50f}, {5000.0f, 5000.0f, 29.92f}, {6000.0f, 5000.0f, 31.0189f},
                          {3273.0f, 5000.0f, 28.10f}, {5974.0f, 5000.0f, 30.99f}};
    for (const Case& c : cases) EXPECT_NEAR(BaroCorrectionToSetting(c.baro, c.pressure), c.setting, 1e-4) << c.baro;
    // Below the table the two directions use different slopes: no round trip.
    EXPECT_NE(BaroCorrectionToSetting(static_cast<float>(BaroSettingToCorrection(2700)), 0.0f), 27.00f);
}

SysModeData g_sysMode{};
// The tests edit this copy, and the process sees a change after UpdateCommonData has published it
// through the shared copy below.
GpsData g_gps{};
GpsData g_gpsShared{};
SimData g_sim{};
SimData g_simShared{};

class AltituTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        // The records are globals and keep their values from one test to the next, so they are put
        // back before being registered.
        g_sysMode = SysModeData{};
        g_sysMode.baro = 30.42f;
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &g_sysMode, &g_sysMode, sizeof(SysModeData), 0), 1);
        g_gps = GpsData{};
        g_gps.fixValid = 1;
        // This source makes the process take its altitude from the simulation record; the last
        // step of the first test switches it away.
        g_gps.source = POSITION_SOURCE_SIMULATOR;
        ASSERT_EQ(RegisterCommonData(CDTS_GPS, &g_gps, &g_gpsShared, sizeof(GpsData), 0), 1);
        g_sim = kSimDataStart;
        ASSERT_EQ(RegisterCommonData(CDTS_SIM, &g_sim, &g_simShared, sizeof(SimData), 0), 1);
        UpdateCommonData(CDTS_SYSMODE);
        UpdateCommonData(CDTS_GPS);
        UpdateCommonData(CDTS_SIM);
        ASSERT_EQ(SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVEXE, &alt), 1);
    }
    // Starting is left to each test, so that a device can be installed and the E2PROM written
    // before the process first runs.
    void start() { run({&altituProc}); }
    // Returns the fixture's own record, so a reference kept from an earlier call shows the newer
    // values after the next fetch.
    const AltitudeData& fetch()
    {
        GetCommonData(CDTS_ALTITUDE, CDTS_DEST_NAVEXE);
        return alt;
    }
    AltitudeData alt{};
};

TEST_F(AltituTest, SimulatedAltitudeIsCorrectedByThePilotsSetting)
{
    start();
    advance(200);
    const AltitudeData& a = fetch();
    EXPECT_EQ(a.altitudeSource, ALT_SOURCE_GPS);
    EXPECT_FLOAT_EQ(a.pressureAltitudeFt, 5000.0f);
    // 5000 ft from the simulation plus the table's 455 ft for 30.42.
    EXPECT_FLOAT_EQ(a.baroAltitudeFt, 5455.0f) << "30.42 inHg adds 455 ft";
    EXPECT_FLOAT_EQ(a.altimeterSetting, 30.42f);
    EXPECT_EQ(a.baroSource, BARO_SOURCE_MANUAL);
    EXPECT_EQ(a.ownAltitudeSource, ALT_SOURCE_GPS);

    g_sim.altitude = 8000.0f;
    UpdateCommonData(CDTS_SIM);
    // 29.92 has a correction of 0, so the baro altitude must equal the new simulated 8000 ft.
    g_sysMode.baro = 29.92f;
    UpdateCommonData(CDTS_SYSMODE);
    advance(200);
    EXPECT_FLOAT_EQ(fetch().baroAltitudeFt, 8000.0f);
    EXPECT_FLOAT_EQ(fetch().pressureAltitudeM, 8000.0f * 0.3048f);

    // Without the simulated source and without any other input: no source, altitudes kept.
    g_gps.source = POSITION_SOURCE_ENGINE;
    // The simulation record still holds 8000 ft, but the position source no longer selects it. The
    // source drops to none while the last altitudes stay in the record.
    UpdateCommonData(CDTS_GPS);
    advance(200);
    EXPECT_EQ(fetch().altitudeSource, ALT_SOURCE_NONE);
    EXPECT_FLOAT_EQ(fetch().baroAltitudeFt, 8000.0f);
}

// An altimeter-setting input that always reads 27.90 inHg.
uint16_t g_inputReading = 2790;
int32_t inputOpen(int32_t, void*, int32_t* error)
{
    *error = 0;
    return 1;
}
// Every command succeeds, but command 2 alone returns data, as two little-endian bytes.
void inputIoctl(int32_t, int32_t command, void*, void* output, int32_t* error)
{
    *error = 0;
    if (command == 2) writeLe16(output, g_inputReading);
}

// The input answers without error throughout, so the failover comes from the value 27.90 being out
// of range and not from a failed read.
TEST_F(AltituTest, AnInputOutOfRangeFor3SecondsFailsOverToThePilotsSetting)
{
    ASSERT_EQ(cioInstall("BAROALT", 0, inputOpen, nullptr, nullptr, inputIoctl, nullptr, nullptr), 0);
    // The E2PROM value marks the input as fitted. It is written before the start, so the process
    // finds it there from its first cycle.
    uint8_t fitted[4];
    writeLeS32(fitted, 1);
    E2PromWrite(fitted, E2_BARO_CORR);
    start();
    advance(200);
    EXPECT_EQ(fetch().ownBaroSource, BARO_SOURCE_INPUT) << "the input is fitted";
    advance(2000);
    // At 2.2 s the out-of-range reading is still in use, because the 3 s limit has not yet passed.
    EXPECT_FLOAT_EQ(fetch().altimeterSetting, 27.90f) << "the input's reading";
    EXPECT_EQ(fetch().baroSource, BARO_SOURCE_INPUT);
    // Earlier messages are thrown away, so the count below covers the next two seconds alone.
    drain(TASK_MSG);
    advance(2000);   // 3 s after the open without a reading in range
    const auto messages = drain(TASK_MSG);
    // Exactly one message: the failure is announced once, not repeated on later cycles.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].payload[0], MSG_ALTIMETER_CORRECTION_FAILED);
    advance(200);
    EXPECT_EQ(fetch().baroSource, BARO_SOURCE_MANUAL);
    // The fallback is the pilot's 30.42 from the system mode record.
    EXPECT_FLOAT_EQ(fetch().altimeterSetting, 30.42f);
}

}  // namespace
