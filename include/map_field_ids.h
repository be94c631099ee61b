// The map page's data fields: the numbers a slot holds in settings item 39 (E2_MAP_DATA_FIELDS),
// in the order of the field catalogue, named after their labels.
#pragma once

#include <cstdint>

enum MapDataField : int32_t {
    MAP_FIELD_ALT = 0,              // "ALT"
    MAP_FIELD_BRG = 1,              // "BRG"
    MAP_FIELD_DEST_ETA = 2,         // "Dest" / "ETA"
    MAP_FIELD_DEST_ETE = 3,         // "Dest" / "ETE"
    MAP_FIELD_DEST_FUEL_REM = 4,    // "Dest FUEL" / "REM"
    MAP_FIELD_FUEL_TO_DEST = 5,     // "FUEL TO Dest"
    MAP_FIELD_DIST = 6,             // "DIST"
    MAP_FIELD_DIST_TO_DEST = 7,     // "DIST TO Dest"
    MAP_FIELD_DTK = 8,              // "DTK"
    MAP_FIELD_ETA = 9,              // "ETA"
    MAP_FIELD_ETE = 10,             // "ETE"
    MAP_FIELD_FUEL_ENDUR = 11,      // "FUEL" / "ENDUR"
    MAP_FIELD_FUEL_FLOW = 12,       // "FUEL FLOW" (" L" while two engines are fitted)
    MAP_FIELD_FUEL_FLOW_R = 13,     // "FUEL FLOW R"
    MAP_FIELD_FUEL_REM = 14,        // "FUEL REM"
    MAP_FIELD_FUEL_TO_WPT = 15,     // "FUEL TO WPT"
    MAP_FIELD_GPS_ALT = 16,         // "GPS" / "ALT"
    MAP_FIELD_GPS_VS = 17,          // "GPS" / "VS"
    MAP_FIELD_GS = 18,              // "GS"
    MAP_FIELD_HDG = 19,             // "HDG"
    MAP_FIELD_MSA = 20,             // "MSA"
    MAP_FIELD_TAS = 21,             // "TAS"
    MAP_FIELD_TKE = 22,             // "TKE"
    MAP_FIELD_TRK = 23,             // "TRK"
    MAP_FIELD_UTC = 24,             // "UTC"
    MAP_FIELD_WND = 25,             // "WND"
    MAP_FIELD_XTE = 26,             // "XTE"
};
constexpr int32_t kMapDataFieldCount = 27;   // catalogue entries 0..26
