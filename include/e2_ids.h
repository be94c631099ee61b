// Settings item numbers of the non-volatile store (59 items).
// Each module adds the E2_ numbers it defines here, once.
#pragma once

#include <cstdint>

// ---- settings store (E2Prom) ------------------------------------------------------------------
enum E2ItemId : int32_t {
    E2_BOOT_MODE = 0,
    E2_NON_AIRBORNE_BOOT_MODE = 1,
    E2_MODEL_ID = 2,
    E2_SERIAL_NUMBER = 3,
    E2_POWERUP_COUNT = 4,
    E2_POWERUP_TIME = 5,
    E2_INDICATOR_TYPE = 6,
    E2_RESOLVER_CAL_UNUSED = 7,
    E2_SQUELCH_LVL_UNUSED = 8,
    E2_MIC_GAIN_UNUSED = 9,
    E2_CDI_CAL = 10,
    E2_VDI_CAL = 11,
    E2_BARO_CORR = 12,
    E2_BARO_LOW_CAL = 13,
    E2_BARO_MID_CAL = 14,
    E2_BARO_HIGH_CAL = 15,
    E2_ARINC_PORT_CONFIG = 16,
    E2_SERIAL_PORT_CONFIG = 17,
    E2_RESERVED_18 = 18,
    E2_ALT_INPUT_ENABLE = 19,
    E2_RESERVED_20 = 20,
    E2_POWERUP_HISTORY = 21,
    E2_RESERVED_22 = 22,
    E2_RESERVED_23 = 23,
    E2_RESERVED_24 = 24,
    E2_RESERVED_25 = 25,
    E2_RESERVED_26 = 26,
    E2_RESERVED_27 = 27,
    E2_RESERVED_28 = 28,
    E2_RESERVED_29 = 29,
    E2_RESERVED_30 = 30,
    E2_RESERVED_31 = 31,
    E2_RESERVED_32 = 32,
    E2_RESERVED_33 = 33,
    E2_RESERVED_34 = 34,
    E2_AUDIO_LEVELS = 35,
    E2_COM_RECENT = 36,
    E2_NAV_RECENT = 37,
    E2_MAP_DISPLAY_STATE = 38,
    E2_MAP_DATA_FIELDS = 39,
    E2_XPDR_SQUAWK = 40,
    E2_XPDR_AUTO = 41,
    E2_RESERVED_42 = 42,
    E2_WX_AVAILABLE = 43,
    E2_RECORD_GAIN = 44,
    E2_SINGLE_ENGINE = 45,
    E2_GS_THRESHOLD = 46,
    E2_TIMERS = 47,
    E2_RESERVED_48 = 48,
    E2_FUEL_REMAIN = 49,
    E2_SYSMODE = 50,
    E2_NRST_RWY_LIMITS = 51,
    E2_OWNERS_NAME = 52,
    E2_RESERVED_53 = 53,
    E2_RESERVED_54 = 54,
    E2_RESERVED_55 = 55,
    E2_RESERVED_56 = 56,
    E2_RESERVED_57 = 57,
    E2_RESERVED_58 = 58,
};

constexpr int32_t kE2ItemCount = 59;   // items 0..58

// Values of E2_BOOT_MODE: what the next power-up starts in. The main initialisation reads it; the
// test-mode probe and the key process's start-up key sequences write it.
enum BootMode : uint8_t {
    BOOT_MODE_DATA_LOADER = 0,
    BOOT_MODE_NORMAL = 1,
    BOOT_MODE_GROUND_MAINTENANCE = 2,
};
