// Shared-data item numbers (24 records held by the shared-data service).
// Each module adds the CDTS_ numbers it defines here, once.
#pragma once

#include <cstdint>

enum CdtsItem : int32_t {
    CDTS_GPS = 0,                // GpsData, position process
    CDTS_XPDR = 1,               // transponder status
    CDTS_NAV_RADIO = 2,          // NAV radio data
    CDTS_CDI = 3,                // CDI data
    CDTS_IO = 4,                 // discrete and analog inputs: not registered in this system
    CDTS_NAV_INFO = 5,           // NavInfoData, guidance process
    CDTS_COM_RADIO = 6,          // COM radio data
    CDTS_DATABASE = 7,           // DbInfo
    CDTS_GRID_ALT_SECTION = 8,   // grid-altitude section entry
    CDTS_UNIT_DIAG = 9,          // not registered in this system
    CDTS_VERSIONS = 10,          // not registered in this system
    CDTS_AIRWAY_LIST = 11,       // airway list, airspace task
    CDTS_SYSMODE = 12,           // SysModeData
    CDTS_NAV_DATA = 13,          // NavData, altitude process
    CDTS_ALTITUDE = 14,          // AltitudeData, altitude process
    CDTS_AIR_DATA = 15,          // air data
    CDTS_MAP_TIMER = 16,         // timer shown on the map
    CDTS_KEY_MODE = 17,          // key mode word
    CDTS_QOR_LINK = 18,          // companion-unit link data
    CDTS_SIM = 19,               // SimData, map page
    CDTS_SFADC = 20,             // fuel/air-data computer input: not registered in this system
    CDTS_ALTENC = 21,            // altitude encoder data
    CDTS_FUEL = 22,              // fuel data
    CDTS_GRID_ALTITUDE = 23,     // grid altitude, airspace task
};

constexpr int32_t kCdtsItemCount = 24;

// Destination numbers (CDTS_DEST): each consumer subscribes and fetches under its own number.
enum CdtsDestination : int32_t {
    CDTS_DEST_AIRSPACE = 1,
    CDTS_DEST_XPDR = 2,
    CDTS_DEST_VOR = 3,
    CDTS_DEST_NAVEXE = 4,        // also the from/to/next texts
    CDTS_DEST_NAVGUI = 5,
    CDTS_DEST_CDI = 7,
    CDTS_DEST_COM = 8,
    CDTS_DEST_WPT_INFO = 11,
    CDTS_DEST_WPT_ENTRY = 12,
    CDTS_DEST_NRST_LISTS = 13,
    CDTS_DEST_NAVMAP = 14,
    CDTS_DEST_PAN = 15,
    CDTS_DEST_USERWP = 16,
    CDTS_DEST_SYS = 17,
    CDTS_DEST_DIRECT = 18,
    CDTS_DEST_TIMERS = 21,
    CDTS_DEST_CLOCK = 23,
    CDTS_DEST_STARTU = 25,
    CDTS_DEST_NRST_SEARCH = 26,
    CDTS_DEST_MAPCOM = 27,
    CDTS_DEST_GAMAEF = 29,
    CDTS_DEST_QORCOM = 33,
    CDTS_DEST_POSITI = 34,
    CDTS_DEST_ALTITU = 35,
    CDTS_DEST_AUDIO = 37,
    CDTS_DEST_FUEL = 39,
    CDTS_DEST_FLIGHT_PLAN = 40,
    CDTS_DEST_MSG = 41,
    CDTS_DEST_PWRF = 42,
    CDTS_DEST_OBI = 43,
    CDTS_DEST_RADIO_LINK = 45,
    CDTS_DEST_DISPLAY_LINK = 48,
    CDTS_DEST_SUA = 49,
};

constexpr int32_t kCdtsDestinationCount = 50;
