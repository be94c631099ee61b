// System mode record (see sysmode.h). State: the pointer to the owner's record and the accessors'
// copy of the units and variation fields (atomics, written by the owner's thread in SysModeInit
// and SysModePublish, read by any thread). Until SysModeInit the accessors answer 0.
#include "sysmode.h"

#include <atomic>

#include "altimeter.h"
#include "c_declar.h"
#include "cdts.h"
#include "E2Prom.h"
#include "e2_ids.h"

namespace {

// Number of entries of the tables each option byte selects from.
constexpr uint8_t kPressureUnitCount = 2;
constexpr uint8_t kVariationModeCount = 2;
constexpr uint8_t kDistanceUnitCount = 3;
constexpr uint8_t kAltitudeUnitCount = 2;
constexpr uint8_t kFuelTypeCount = 3;
constexpr uint8_t kFuelUnitCount = 5;
constexpr uint8_t kShipIconCount = 4;
constexpr uint8_t kBrightnessModeCount = 2;
constexpr uint8_t kMessageToneCount = 2;
constexpr uint8_t kVariationAuto = 1;            // the store's default variation mode
constexpr int16_t kMagvarLargest = 90;           // degrees either way
constexpr int16_t kFuelLowLargest = 59;          // minutes
constexpr int16_t kSquawkLargest = 07777;        // four octal digits
constexpr int16_t kSquawkDefault = 01200;        // VFR code 1200
constexpr float kFuelLargest = 130000.0f;        // US gallons: above 99999 imperial gallons
constexpr float kMinBrightLowest = 0.2f;         // foot-lamberts
constexpr float kMinBrightHighest = 130.0f;
constexpr float kMinBrightDefault = 1.0f;

std::atomic<SysModeData*> g_record{nullptr};
// distance units (bits 0-7), altitude units (8-15), variation mode (16-23); manual variation.
std::atomic<uint32_t> g_units{0};
std::atomic<uint32_t> g_magVar{0};   // variation mode (bits 16-23) and variation (bits 0-15)

void publishCopy(const SysModeData& r)
{
    g_units.store(uint32_t{r.distance_units} | uint32_t{r.altitude_units} << 8);
    g_magVar.store(uint32_t{r.manual_magvar} << 16 | static_cast<uint16_t>(r.magvar));
}

void checkOption(uint8_t& value, uint8_t count, uint8_t def = 0)
{
    if (value >= count) value = def;
}

// The record is packed: its wider fields are read and written by value.
int16_t checkedShort(int16_t value, int16_t lowest, int16_t highest, int16_t def)
{
    return value >= lowest && value <= highest ? value : def;
}

float checkedFloat(float value, float lowest, float highest, float def)
{
    return value >= lowest && value <= highest ? value : def;   // NaN too
}

}  // namespace

void SysModeValidate(SysModeData& r)
{
    r.baro = checkedFloat(r.baro, kAltimeterLowestInHg, kAltimeterHighestInHg, kAltimeterStandardInHg);
    checkOption(r.pressure_units, kPressureUnitCount);
    checkOption(r.manual_magvar, kVariationModeCount, kVariationAuto);
    checkOption(r.distance_units, kDistanceUnitCount);
    checkOption(r.altitude_units, kAltitudeUnitCount);
    checkOption(r.fuel_type, kFuelTypeCount);
    checkOption(r.fuel_units, kFuelUnitCount);
    checkOption(r.brightness, kBrightnessModeCount);
    checkOption(r.msg_tone, kMessageToneCount);
    checkOption(r.ship_icon, kShipIconCount);
    r.fd_enable_airspacealerts = checkedShort(r.fd_enable_airspacealerts, 0, 1, 0);
    r.magvar = checkedShort(r.magvar, -kMagvarLargest, kMagvarLargest, 0);
    r.fuel_low = checkedShort(r.fuel_low, 0, kFuelLowLargest, 0);
    r.vfr_squawk = checkedShort(r.vfr_squawk, 0, kSquawkLargest, kSquawkDefault);
    r.fuel_full = checkedFloat(r.fuel_full, 0.0f, kFuelLargest, 0.0f);
    r.fuel_reserve = checkedFloat(r.fuel_reserve, 0.0f, kFuelLargest, 0.0f);
    r.min_bright = checkedFloat(r.min_bright, kMinBrightLowest, kMinBrightHighest, kMinBrightDefault);
}

void SysModeInit(SysModeData* record)
{
    if (!record) return;
    SysModeData loaded = *record;
    E2PromRead(&loaded, E2_SYSMODE);
    SysModeValidate(loaded);
    *record = loaded;
    g_record.store(record);
    publishCopy(*record);
    G2_CHECK(RegisterCommonData(CDTS_SYSMODE, record, record, sizeof(SysModeData), 0) == 0, REPORT_WARNING, "F000",
             "Unable to share System Mode configuration data");
}

void SysModePublish()
{
    SysModeData* r = g_record.load();
    if (!r) return;
    SysModeValidate(*r);
    publishCopy(*r);
    UpdateCommonData(CDTS_SYSMODE);
}

void SysModeGetMagVar(uint8_t* mode, int16_t* variation)
{
    const uint32_t v = g_magVar.load();
    if (mode) *mode = static_cast<uint8_t>(v >> 16);
    if (variation) *variation = static_cast<int16_t>(v & 0xFFFFu);
}

uint8_t SysModeGetDistanceUnits() { return static_cast<uint8_t>(g_units.load() & 0xFFu); }

uint8_t SysModeGetAltitudeUnits() { return static_cast<uint8_t>(g_units.load() >> 8 & 0xFFu); }

