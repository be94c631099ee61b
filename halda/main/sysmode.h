// The system mode record: the unit's configuration of units, magnetic variation, fuel, brightness,
// message tone, ship icon, VFR squawk and airspace alerts. It lives in settings item 50 and is
// published as shared-data item 12 (CDTS_SYSMODE, no age limit). The system pages' process owns
// the record and calls SysModeInit with it; the accessors read that record from any thread
// without a lock (single bytes and one 16-bit word).
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// 45 bytes, packed, little-endian.
struct QOR_PACKED SysModeData {
    float baro;                        // the pilot's altimeter setting, inHg
    uint8_t pressure_units;
    uint8_t manual_magvar;             // variation mode
    int16_t magvar;                    // manual variation, whole degrees, west positive
    uint8_t distance_units;            // 0 nautical miles, 1 statute miles, 2 kilometres
    uint8_t altitude_units;            // 0 feet, 1 metres
    uint8_t fuel_type;                 // 0, 1, 2
    uint8_t fuel_units;                // 0 US gal, 1 imperial gal, 2 litres, 3 pounds, 4 kilograms
    float fuel_full;                   // US gallons
    float fuel_reserve;
    int16_t fuel_low;
    uint8_t brightness;
    uint8_t msg_tone;
    uint8_t ship_icon;
    int16_t vfr_squawk;                // the four octal digits read as one octal number (640 = 1200)
    float min_bright;
    int16_t fd_enable_airspacealerts;
    uint8_t reserved[12];              // not kept across runs
};
static_assert(sizeof(SysModeData) == 45);
static_assert(offsetof(SysModeData, pressure_units) == 4);
static_assert(offsetof(SysModeData, manual_magvar) == 5);
static_assert(offsetof(SysModeData, magvar) == 6);
static_assert(offsetof(SysModeData, distance_units) == 8);
static_assert(offsetof(SysModeData, altitude_units) == 9);
static_assert(offsetof(SysModeData, fuel_type) == 10);
static_assert(offsetof(SysModeData, fuel_units) == 11);
static_assert(offsetof(SysModeData, fuel_full) == 12);
static_assert(offsetof(SysModeData, fuel_reserve) == 16);
static_assert(offsetof(SysModeData, fuel_low) == 20);
static_assert(offsetof(SysModeData, brightness) == 22);
static_assert(offsetof(SysModeData, msg_tone) == 23);
static_assert(offsetof(SysModeData, ship_icon) == 24);
static_assert(offsetof(SysModeData, vfr_squawk) == 25);
static_assert(offsetof(SysModeData, min_bright) == 27);
static_assert(offsetof(SysModeData, fd_enable_airspacealerts) == 31);
static_assert(offsetof(SysModeData, reserved) == 33);

// Remembers the caller's record for the accessors (and installs SysModeGetMagVar as the variation
// model's mode source, MagVarSetModeSource), corrects an altimeter setting outside 27.00 to
// 32.99 inHg to 29.92 and registers shared-data item 12 with it (45 bytes, no age limit).
void SysModeInit(SysModeData* record);
// The variation-mode byte and the manual variation, copied from the record.
void SysModeGetMagVar(uint8_t* mode, int16_t* variation);
// 0 nautical miles, 1 statute miles, 2 kilometres.
uint8_t SysModeGetDistanceUnits();
// 0 feet, 1 metres.
uint8_t SysModeGetAltitudeUnits();
