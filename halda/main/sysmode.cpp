// System mode record (see sysmode.h). State: the pointer to the owner's record and the accessors'
// copy of the units and variation fields (atomics, written by the owner's thread in SysModeInit
// and SysModePublish, read by any thread). Until SysModeInit the accessors answer 0.
#include "sysmode.h"

#include <atomic>

#include "c_declar.h"
#include "cdts.h"
#include "E2Prom.h"
#include "e2_ids.h"

namespace {

constexpr float kBaroLowest = 27.0f;
constexpr float kBaroHighest = 32.99f;
constexpr float kBaroStandard = 29.92f;

// Number of entries of the tables each option byte selects from.
constexpr uint8_t kPressureUnitCount = 2;
constexpr uint8_t kVariationModeCount = 2;
constexpr uint8_t kDistanceUnitCount = 3;
constexpr uint8_t kAltitudeUnitCount = 2;
constexpr uint8_t kFuelTypeCount = 3;
constexpr uint8_t kFuelUnitCount = 5;
constexpr uint8_t kShipIconCount = 4;

std::atomic<SysModeData*> g_record{nullptr};
// distance units (bits 0-7), altitude units (8-15), variation mode (16-23); manual variation.
std::atomic<uint32_t> g_units{0};
std::atomic<uint32_t> g_magVar{0};   // variation mode (bits 16-23) and variation (bits 0-15)

void publishCopy(const SysModeData& r)
{
    g_units.store(uint32_t{r.distance_units} | uint32_t{r.altitude_units} << 8);
    g_magVar.store(uint32_t{r.manual_magvar} << 16 | static_cast<uint16_t>(r.magvar));
}

void checkOption(uint8_t& value, uint8_t count)
{
    if (value >= count) value = 0;
}

}  // namespace

void SysModeValidate(SysModeData& r)
{
    if (!(r.baro >= kBaroLowest && r.baro <= kBaroHighest)) r.baro = kBaroStandard;   // NaN too
    checkOption(r.pressure_units, kPressureUnitCount);
    checkOption(r.manual_magvar, kVariationModeCount);
    checkOption(r.distance_units, kDistanceUnitCount);
    checkOption(r.altitude_units, kAltitudeUnitCount);
    checkOption(r.fuel_type, kFuelTypeCount);
    checkOption(r.fuel_units, kFuelUnitCount);
    checkOption(r.ship_icon, kShipIconCount);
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

