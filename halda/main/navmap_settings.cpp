// Map page settings (see navmap.h): the four map setups, the data-field choices and the
// single-engine flag, through the settings store's whole-item reads and writes. No state of its
// own; the three items are deferred items of the store, so a write marks them for the next save.
#include "E2Prom.h"
#include "c_declar.h"
#include "e2_ids.h"
#include "le_bytes.h"
#include "navmap.h"

namespace {

constexpr size_t kSettingsBytes = kMapSetups * sizeof(MapSettings);   // item 38: 48 bytes
static_assert(kSettingsBytes == 48);

int32_t reportFailedSave(int32_t status, const char* what)
{
    if (status != 0) G2_REPORT(REPORT_WARNING, "F000", "Unable to save %s:%d\r\n", what, static_cast<int>(status));
    return status;
}

}  // namespace

void MapLoadSettings(MapSettings settings[kMapSetups])
{
    uint8_t bytes[kSettingsBytes] = {};
    E2PromRead(bytes, E2_MAP_DISPLAY_STATE);   // the store's defaults when never stored
    for (int m = 0; m < kMapSetups; ++m) {
        const uint8_t* record = bytes + m * sizeof(MapSettings);
        uint32_t state = readLe32(record + offsetof(MapSettings, displayState));
        // The range index picks an entry of the 21-entry range table: a stored value beyond it
        // (the field holds up to 31) is kept to the last entry.
        if (MapStateRangeIndex(state) >= kMapRangeCount) state = MapStateWithRangeIndex(state, kMapRangeCount - 1);
        if (m == 0) state |= kMapStateFlightPlan;   // map 0 always shows the flight plan
        settings[m].trackHistory = readLeS32(record + offsetof(MapSettings, trackHistory));
        settings[m].displayState = state;
        settings[m].thirdWord = readLeS32(record + offsetof(MapSettings, thirdWord));
    }
}

int32_t MapSaveSettings(const MapSettings settings[kMapSetups])
{
    uint8_t bytes[kSettingsBytes];
    for (int m = 0; m < kMapSetups; ++m) {
        uint8_t* record = bytes + m * sizeof(MapSettings);
        writeLeS32(record + offsetof(MapSettings, trackHistory), settings[m].trackHistory);
        writeLe32(record + offsetof(MapSettings, displayState), settings[m].displayState);
        writeLeS32(record + offsetof(MapSettings, thirdWord), settings[m].thirdWord);
    }
    return reportFailedSave(E2PromWrite(bytes, E2_MAP_DISPLAY_STATE), "map page settings");
}

int32_t MapLoadNavDataSettings(int32_t fields[kMapDataFields])
{
    uint8_t bytes[kMapDataFields * 4] = {};
    const int32_t status = E2PromRead(bytes, E2_MAP_DATA_FIELDS);
    for (int i = 0; i < kMapDataFields; ++i) fields[i] = readLeS32(bytes + 4 * i);
    return status;
}

int32_t MapSaveNavDataSettings(const int32_t fields[kMapDataFields])
{
    uint8_t bytes[kMapDataFields * 4];
    for (int i = 0; i < kMapDataFields; ++i) writeLeS32(bytes + 4 * i, fields[i]);
    return reportFailedSave(E2PromWrite(bytes, E2_MAP_DATA_FIELDS), "radio nav data settings");
}

int32_t MapLoadSingleEngine(int32_t* flag)
{
    uint8_t bytes[4] = {};
    const int32_t status = E2PromRead(bytes, E2_SINGLE_ENGINE);
    if (flag != nullptr) *flag = readLeS32(bytes);
    return status;
}

int32_t MapSaveSingleEngine(int32_t flag)
{
    uint8_t bytes[4];
    writeLeS32(bytes, flag);
    return reportFailedSave(E2PromWrite(bytes, E2_SINGLE_ENGINE), "fuel flow engine setting");
}
