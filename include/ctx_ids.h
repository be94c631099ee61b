// Display context ids (41 named screen regions and layers).
// Each module adds the CTX_ numbers it defines here, once.
#pragma once

#include <cstdint>

// The 41 display contexts of the graphics library (platform/gfx.h), numbered as the unit's
// context table.
enum CtxId : int32_t {
    CTX_MAP = 0,
    CTX_NWCORNER = 1,
    CTX_NECORNER = 2,
    CTX_SWCORNER = 3,
    CTX_SECORNER = 4,
    CTX_MAPTIMER = 5,
    CTX_SIMSETTINGS = 6,
    CTX_PAN = 7,
    CTX_CDI = 8,
    CTX_COM = 9,
    CTX_COM_INNER = 10,
    CTX_VOR = 11,
    CTX_VOR_INNER = 12,
    CTX_XPDR = 13,
    CTX_XPDR_INNER = 14,
    CTX_XPDR2 = 15,
    CTX_XPDRTSPD = 16,
    CTX_NRST = 17,
    CTX_PROC = 18,
    CTX_EDIT = 19,
    CTX_FP = 20,
    CTX_USERWPT = 21,
    CTX_INFO = 22,
    CTX_INFOMAP = 23,
    CTX_SHARED = 24,
    CTX_PTK = 25,
    CTX_MSG = 26,
    CTX_MSG2 = 27,
    CTX_FUNC = 28,
    CTX_SLOT29 = 29,
    CTX_RMENU = 30,
    CTX_SUSPANNUNC = 31,
    CTX_VTFANNUNC = 32,
    CTX_CONFIRM = 33,
    CTX_MSGANNUNC = 34,
    CTX_COMMISC = 35,
    CTX_RADIO_ENTRY = 36,
    CTX_STARTUP = 37,
    CTX_FROMTONEXT = 38,
    CTX_PAGENAME = 39,
    CTX_DEBUG = 40,
};
constexpr int32_t kContextCount = 41;
