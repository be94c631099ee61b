// Key codes of signal 27 (byte 10): scan codes of the bezel buttons, the key process's knob codes, and the codes soft-key banks return.
// Each module adds the KEY_ numbers it defines here, once.
#pragma once

#include <cstdint>

enum KeyCode : uint8_t {
    // page keys of the bezel
    KEY_XPDR = 71,
    KEY_COM = 76,
    KEY_VOR = 77,
    KEY_DIRECT = 79,
    KEY_NRST = 80,
    KEY_INFO = 81,
    KEY_MAP = 82,
    // inner knob, made by the key process of the extended knob codes
    KEY_INNER_LEFT = 149,
    KEY_INNER_RIGHT = 150,
    KEY_INNER_LEFT_FAST = 151,
    KEY_INNER_RIGHT_FAST = 152,
    // page keys of the soft-key banks
    KEY_PAGE_MSG = 160,
    KEY_PAGE_PROC = 161,
    KEY_PAGE_FPL = 163,
    KEY_PAGE_PAN = 164,
    KEY_PAGE_TMR = 165,
    KEY_PAGE_USER = 166,
    KEY_PAGE_SYS = 167,
    KEY_PAGE_PTK = 168,
    KEY_PAGE_CHK = 169,
};
