// System mode record accessors (see sysmode.h). State: the pointer to the owner's record, set once
// by SysModeInit. Until then the accessors answer with the defaults (0). Reading the record from
// settings item 50 comes with the system pages (placeholder, ARCHITECTURE.md).
#include "sysmode.h"

#include <atomic>

#include "c_declar.h"
#include "cdts.h"
#include "magvar.h"

namespace {

constexpr float kBaroLowest = 27.0f;
constexpr float kBaroHighest = 32.99f;
constexpr float kBaroStandard = 29.92f;

std::atomic<SysModeData*> g_record{nullptr};

}  // namespace

void SysModeInit(SysModeData* record)
{
    if (!record) return;
    g_record.store(record);
    MagVarSetModeSource(SysModeGetMagVar);
    if (record->baro < kBaroLowest || record->baro > kBaroHighest) record->baro = kBaroStandard;
    G2_CHECK(RegisterCommonData(CDTS_SYSMODE, record, record, sizeof(SysModeData), 0) == 0, REPORT_WARNING, "F000",
             "Unable to share System Mode configuration data");
}

void SysModeGetMagVar(uint8_t* mode, int16_t* variation)
{
    const SysModeData* r = g_record.load();
    if (mode) *mode = r ? r->manual_magvar : 0;
    if (variation) *variation = r ? r->magvar : 0;
}

uint8_t SysModeGetDistanceUnits()
{
    const SysModeData* r = g_record.load();
    return r ? r->distance_units : 0;
}

uint8_t SysModeGetAltitudeUnits()
{
    const SysModeData* r = g_record.load();
    return r ? r->altitude_units : 0;
}
