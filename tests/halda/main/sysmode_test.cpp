/*
 * Tests the system-mode settings record: its start-up, the check of its fields, publication to
 * other threads, and two small helpers for the owner name and the signal colours. SysModeInit
 * takes a record, corrects it and publishes it through the common data store, so InitCommonData
 * has to succeed first. After that the accessors answer from the published copy and not from the
 * record, and an edit shows only after SysModePublish. The stored-value test puts a byte image in
 * a memory backing before power-on, while the field test calls SysModeValidate directly and needs
 * no store.
 */
#include <gtest/gtest.h>

#include "cdts.h"
#include <cmath>
#include <thread>

#include "exec_fixture.h"
#include "le_bytes.h"
#include "store_fixture.h"
#include "sysmode.h"

namespace {

TEST_F(ExecTest, SysModeInitPublishesTheRecordAndTheAccessorsReadIt)
{
    ASSERT_EQ(InitCommonData(), 1);
    // The 9s are values no default would give, so a call that left its outputs alone would fail
    // the check for 0.
    uint8_t mode = 9;
    int16_t variation = 9;
    SysModeGetMagVar(&mode, &variation);
    EXPECT_EQ(mode, 0) << "defaults before the record exists";
    // Static because the module goes on using the caller's record after SysModeInit returns:
    // SysModePublish takes no argument.
    static SysModeData record{};
    record.baro = 26.5f;
    record.manual_magvar = 1;
    record.magvar = -7;
    record.distance_units = 2;
    record.altitude_units = 1;
    SysModeInit(&record);
    EXPECT_FLOAT_EQ(record.baro, 29.92f) << "an altimeter setting outside 27.00-32.99 is corrected";
    SysModeGetMagVar(&mode, &variation);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(variation, -7);
    EXPECT_EQ(SysModeGetDistanceUnits(), 2);
    EXPECT_EQ(SysModeGetAltitudeUnits(), 1);
    SysModeData copy{};
    ASSERT_EQ(SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_SUA, &copy), 1);
    EXPECT_EQ(GetCommonData(CDTS_SYSMODE, CDTS_DEST_SUA), 1) << "no age limit";
    EXPECT_EQ(copy.magvar, -7);
}

// The stored record as the settings store loads it, with the altimeter setting and option bytes
// given; everything else zero.
std::vector<uint8_t> storedSysMode(float baro, uint8_t distanceUnits = 0, uint8_t shipIcon = 0)
{
    // The altimeter setting is written at offset 0, so baro has to stay the first member; the
    // other two go by offsetof.
    std::vector<uint8_t> bytes(sizeof(SysModeData), 0);
    writeLeFloat(bytes.data(), baro);
    bytes[offsetof(SysModeData, distance_units)] = distanceUnits;
    bytes[offsetof(SysModeData, ship_icon)] = shipIcon;
    return bytes;
}

TEST_F(ExecTest, StoredValuesOutOfTheirTablesLoadAsTheDefaults)
{
    ASSERT_EQ(InitCommonData(), 1);
    struct Case {
        float stored, loaded;
        uint8_t distance, distanceLoaded, icon, iconLoaded;
    };
    // Each limit is tried from both sides: 26.99 and 33.00 fall back to 29.92 while 27.00 and
    // 32.99 are kept. Distance units end at 2 and ship icons at 3, so 3 and 4 are the first values
    // to load as 0.
    const Case cases[] = {
        {26.99f, 29.92f, 2, 2, 3, 3}, {33.00f, 29.92f, 3, 0, 4, 0}, {27.00f, 27.00f, 0, 0, 0, 0},
        {32.99f, 32.99f, 255, 0, 200, 0}, {std::nanf(""), 29.92f, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        E2PromMemoryBacking backing;
        // The item has to be in the backing before power-on, since SysModeInit then loads from
        // that store.
        backing.setItem(E2_SYSMODE, storedSysMode(c.stored, c.distance, c.icon));
        powerOnStore(&backing);
        static SysModeData record;
        // Cleared on each pass, so a value left by the previous case cannot pass for a loaded one.
        record = SysModeData{};
        SysModeInit(&record);
        EXPECT_FLOAT_EQ(record.baro, c.loaded) << c.stored;
        EXPECT_EQ(record.distance_units, c.distanceLoaded) << int(c.distance);
        EXPECT_EQ(record.ship_icon, c.iconLoaded) << int(c.icon);
        EXPECT_EQ(SysModeGetDistanceUnits(), c.distanceLoaded);
        // The correction stays in memory. Comparing bytes also works for the NaN row, where
        // comparing floats would fail.
        EXPECT_EQ(backing.item(E2_SYSMODE), storedSysMode(c.stored, c.distance, c.icon)) << "not rewritten";
        // The backing is local to this pass, so the store must let go of it before it is
        // destroyed.
        E2PromSetBacking(nullptr);
    }
}

// Every field the pages index a text table with, or show as a number with a range, is checked:
// a value outside loads as the store's default.
TEST(SysModeValidateFields, OutOfRangeFieldsTakeTheirDefaults)
{
    // Each row changes one field and checks that field alone. Rows with a legal edge value, such
    // as variation -90 or squawk 4095 (octal 7777), show that the check does not reject too much.
    struct Case {
        const char* name;
        void (*set)(SysModeData&);
        bool (*check)(const SysModeData&);
    } cases[] = {
        {"message tone", [](SysModeData& m) { m.msg_tone = 2; }, [](const SysModeData& m) { return m.msg_tone == 0; }},
        {"brightness", [](SysModeData& m) { m.brightness = 9; }, [](const SysModeData& m) { return m.brightness == 0; }},
        {"airspace alerts", [](SysModeData& m) { m.fd_enable_airspacealerts = -1; },
         [](const SysModeData& m) { return m.fd_enable_airspacealerts == 0; }},
        {"airspace alerts on", [](SysModeData& m) { m.fd_enable_airspacealerts = 1; },
         [](const SysModeData& m) { return m.fd_enable_airspacealerts == 1; }},
        {"variation mode", [](SysModeData& m) { m.manual_magvar = 3; }, [](const SysModeData& m) { return m.manual_magvar == 1; }},
        {"variation", [](SysModeData& m) { m.magvar = 91; }, [](const SysModeData& m) { return m.magvar == 0; }},
        {"variation east", [](SysModeData& m) { m.magvar = -90; }, [](const SysModeData& m) { return m.magvar == -90; }},
        {"fuel-low lead", [](SysModeData& m) { m.fuel_low = 60; }, [](const SysModeData& m) { return m.fuel_low == 0; }},
        {"squawk", [](SysModeData& m) { m.vfr_squawk = 4096; }, [](const SysModeData& m) { return m.vfr_squawk == 640; }},
        {"squawk 7777", [](SysModeData& m) { m.vfr_squawk = 4095; }, [](const SysModeData& m) { return m.vfr_squawk == 4095; }},
        {"fuel full", [](SysModeData& m) { m.fuel_full = std::nanf(""); }, [](const SysModeData& m) { return m.fuel_full == 0.0f; }},
        {"fuel reserve", [](SysModeData& m) { m.fuel_reserve = -1.0f; }, [](const SysModeData& m) { return m.fuel_reserve == 0.0f; }},
        {"fuel with a fraction", [](SysModeData& m) { m.fuel_full = 50.5f; }, [](const SysModeData& m) { return m.fuel_full == 50.5f; }},
        {"minimum brightness", [](SysModeData& m) { m.min_bright = 0.1f; }, [](const SysModeData& m) { return m.min_bright == 1.0f; }},
        {"minimum brightness kept", [](SysModeData& m) { m.min_bright = 0.25f; }, [](const SysModeData& m) { return m.min_bright == 0.25f; }},
    };
    for (const Case& c : cases) {
        SysModeData m{};
        // These three fields start at their defaults, because zero is outside the range of the
        // altimeter setting, and a squawk of 4096 must come back as 640 (octal 1200).
        m.baro = 29.92f;
        m.vfr_squawk = 640;
        m.min_bright = 1.0f;
        c.set(m);
        SysModeValidate(m);
        EXPECT_TRUE(c.check(m)) << c.name;
    }
}

TEST_F(ExecTest, AccessorsReadTheLastPublishedCopyFromAnyThread)
{
    ASSERT_EQ(InitCommonData(), 1);
    static SysModeData record{};
    record.manual_magvar = 0;
    record.magvar = 12;
    SysModeInit(&record);
    // The owner edits its record; readers on other threads see a consistent pair only once it
    // publishes.
    record.magvar = -3;
    record.altitude_units = 1;
    uint8_t mode = 9;
    int16_t variation = 0;
    std::thread reader([&] { SysModeGetMagVar(&mode, &variation); });
    // Joined at once, so the read is over before SysModePublish runs: the test is about which copy
    // is read, not about a race.
    reader.join();
    EXPECT_EQ(variation, 12);
    EXPECT_EQ(SysModeGetAltitudeUnits(), 0);
    SysModePublish();
    std::thread again([&] { SysModeGetMagVar(&mode, &variation); });
    again.join();
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(variation, -3);
    EXPECT_EQ(SysModeGetAltitudeUnits(), 1);
}

TEST(SysModeSpin, CyclesLettersDigitsAndBlank)
{
    // Going up, the cycle is blank, A to Z, 0 to 9 and blank again; a second argument of 0 steps
    // up and 1 steps down. Each position starts next to a seam of the cycle.
    char name[kOwnerNameSize + 1] = "A9Z0 x";
    SysModeSpinChar(name, 1, 0);
    EXPECT_EQ(name[0], ' ');
    SysModeSpinChar(name, 1, 0);
    EXPECT_EQ(name[0], '9');
    SysModeSpinChar(name, 0, 1);
    EXPECT_EQ(name[1], ' ');
    SysModeSpinChar(name, 0, 1);
    EXPECT_EQ(name[1], 'A');
    SysModeSpinChar(name, 0, 2);
    EXPECT_EQ(name[2], '0');
    SysModeSpinChar(name, 1, 3);
    EXPECT_EQ(name[3], 'Z');
    SysModeSpinChar(name, 0, 40);   // beyond the name: nothing
    EXPECT_EQ(name[5], 'x');
}

TEST(SysModeGps, SignalColours)
{
    // The bands meet at 5/6 and 10/11: 5 gives colour 7, 6 to 10 give 31, and 11 gives 11.
    EXPECT_EQ(SysModeSignalColour(11), 11);
    EXPECT_EQ(SysModeSignalColour(5), 7);
    EXPECT_EQ(SysModeSignalColour(6), 31);
    EXPECT_EQ(SysModeSignalColour(10), 31);
}

}  // namespace
