// The system mode record: the unit's configuration of units, magnetic variation, fuel, brightness,
// message tone, ship icon, VFR squawk and airspace alerts. It lives in settings item 50 and is
// published as shared-data item 12 (CDTS_SYSMODE, no age limit). The system pages' process owns
// the record: it calls SysModeInit with it at its start and SysModePublish after every change.
// This module also keeps the owner's name (settings item 52), steps identifier characters and
// draws the GPS status page.
//
// Threads: SysModeInit and SysModePublish run on the owner's thread; the three accessors are
// called from any thread and read a copy of their fields that those two calls publish (atomics),
// never the owner's record itself. The drawing functions run on the caller's thread and touch
// only the context they are given.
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

struct DisplayContext;
struct GpsData;

constexpr size_t kOwnerNameSize = 40;

// Reads settings item 50 into the caller's record (a failed read leaves the store's defaults),
// corrects an altimeter setting outside 27.00 to 32.99 inHg to 29.92, every option index beyond
// its list (units, variation mode, fuel type and units, brightness, message tone, ship icon,
// airspace alerts) and every number outside its range (variation, fuel, fuel-low lead time,
// squawk, minimum brightness) to its store default (SysModeValidate), remembers
// the record, publishes the accessors' copy and registers shared-data item 12 with the record
// (45 bytes, no age limit; "Unable to share System Mode configuration data" on failure). The
// stored item is not rewritten.
void SysModeInit(SysModeData* record);
// After the owner changed its record: refreshes the accessors' copy and publishes item 12.
void SysModePublish();
// The option bytes of `record` checked as SysModeInit checks them (exposed for the owner's edits).
void SysModeValidate(SysModeData& record);
// The variation-mode byte and the manual variation (one consistent pair).
void SysModeGetMagVar(uint8_t* mode, int16_t* variation);
// 0 nautical miles, 1 statute miles, 2 kilometres.
uint8_t SysModeGetDistanceUnits();
// 0 feet, 1 metres.
uint8_t SysModeGetAltitudeUnits();

// The owner's name, settings item 52: 40 characters, shown as two rows of 20. Write returns the
// store's status; read leaves `name` as it was when the item cannot be read.
int32_t SysModeWriteOwner(const char name[kOwnerNameSize]);
void SysModeReadOwner(char name[kOwnerNameSize]);
// Steps the character at `position` (0-39) through A..Z, 0..9, blank: up when `down` is 0.
void SysModeSpinChar(char* text, int32_t down, int32_t position);
// Draws the 40-character name in two rows (characters 0-19 at y, 20-39 at y + 18), the character
// at `cursor` boxed; a NUL in the name becomes a blank in the name itself first.
void SysModeDrawOwner(DisplayContext* dc, int32_t x, int32_t y, char name[kOwnerNameSize], int32_t cursor);

// The GPS status page: palette index of a channel mode, one signal bar, the whole page.
uint8_t SysModeSignalColour(uint8_t mode);
void SysModeDrawSignalBar(DisplayContext* dc, int32_t x, int32_t y, uint8_t signal);
void SysModeDrawGpsStatus(DisplayContext* dc, const GpsData& gps);
