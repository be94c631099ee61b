// The bezel's layout: where the unit's screen sits in the front-panel picture and the hit areas
// of its 22 buttons and two concentric knobs, in view coordinates (right and bottom exclusive),
// in the order they are tested (the first hit wins, so the key in the knob centre wins over the
// inner ring, and the inner ring over the outer). The view hit-tests clicks with it and the
// bezel generator draws every button at exactly its area. Plain constants, no Qt.
#pragma once

#include <cstdint>

#include "key_codes.h"

// The bezel picture's size: the screen's place and the hit areas below are on a picture of this
// size, and the view shows no picture of another.
constexpr int kBezelWidth = 680;
constexpr int kBezelHeight = 400;

constexpr int kBezelScreenX = 170;   // top-left corner of the unit's 320 x 240 screen
constexpr int kBezelScreenY = 52;

// The codes of the knob halves, each posted after KEY_EXTENDED_PREFIX (PC set-1 extended codes;
// the key process makes KEY_INNER_LEFT .. KEY_OUTER_RIGHT of them).
constexpr uint8_t kKnobInnerLeft = KEY_EXT_INNER_LEFT;
constexpr uint8_t kKnobInnerRight = KEY_EXT_INNER_RIGHT;
constexpr uint8_t kKnobOuterLeft = KEY_EXT_OUTER_LEFT;
constexpr uint8_t kKnobOuterRight = KEY_EXT_OUTER_RIGHT;

enum class BezelAreaKind : uint8_t {
    Button,
    InnerRing,
    OuterRing,
};

struct BezelArea {
    int16_t left, top, right, bottom;
    BezelAreaKind kind;
    uint8_t code;        // button: its scan code; ring: the code of its right half
    uint8_t leftCode;    // ring: the code of its left half
    const char* label;   // the generator's caption ("" for a blank key)
};

constexpr int kBezelAreaCount = 24;

// clang-format off
constexpr BezelArea kBezelAreas[kBezelAreaCount] = {
    { 90,  57, 130,  90, BezelAreaKind::Button, KEY_COM, 0, "COM"},
    { 90, 117, 130, 150, BezelAreaKind::Button, KEY_VOR, 0, "VOR"},
    { 90, 177, 130, 210, BezelAreaKind::Button, KEY_XPDR, 0, "XPDR"},
    { 90, 237, 130, 270, BezelAreaKind::Button, KEY_CDI, 0, "CDI"},
    { 90, 314, 130, 347, BezelAreaKind::Button, KEY_OBS, 0, "OBS"},
    {195, 321, 242, 344, BezelAreaKind::Button, KEY_FUNC, 0, "FUNC"},
    {273, 321, 307, 344, BezelAreaKind::Button, KEY_SOFT1, 0, ""},       // soft keys 1-4
    {329, 321, 364, 344, BezelAreaKind::Button, KEY_SOFT2, 0, ""},
    {385, 321, 420, 344, BezelAreaKind::Button, KEY_SOFT3, 0, ""},
    {441, 321, 476, 344, BezelAreaKind::Button, KEY_SOFT4, 0, ""},
    {521,  52, 562,  74, BezelAreaKind::Button, KEY_LINE1, 0, ""},       // line keys 1-5
    {521,  92, 562, 115, BezelAreaKind::Button, KEY_LINE2, 0, ""},
    {521, 132, 562, 155, BezelAreaKind::Button, KEY_LINE3, 0, ""},
    {521, 172, 562, 195, BezelAreaKind::Button, KEY_LINE4, 0, ""},
    {521, 213, 562, 235, BezelAreaKind::Button, KEY_LINE5, 0, ""},
    {521, 252, 562, 298, BezelAreaKind::Button, KEY_ENTER, 0, "ENT"},
    {591,  53, 631,  80, BezelAreaKind::Button, KEY_MAP, 0, "MAP"},
    {591,  99, 631, 126, BezelAreaKind::Button, KEY_DIRECT, 0, "D->"},    // direct-to (drawn as its symbol)
    {591, 146, 631, 173, BezelAreaKind::Button, KEY_NRST, 0, "NRST"},
    {591, 192, 631, 219, BezelAreaKind::Button, KEY_INFO, 0, "INFO"},
    {591, 239, 631, 266, BezelAreaKind::Button, KEY_CLR, 0, "CLR"},
    {602, 319, 641, 331, BezelAreaKind::Button, KEY_CRSR, 0, "CRSR"},   // the small key in the knob centre
    {589, 303, 637, 349, BezelAreaKind::InnerRing, kKnobInnerRight, kKnobInnerLeft, ""},
    {575, 289, 646, 363, BezelAreaKind::OuterRing, kKnobOuterRight, kKnobOuterLeft, ""},
};
// clang-format on

struct BezelHit {
    int area = -1;            // index in kBezelAreas, -1 outside every area
    bool rightHalf = false;   // rings: the point lies right of the ring's centre column
    bool knob() const { return area >= 0 && kBezelAreas[area].kind != BezelAreaKind::Button; }
    // The code a click posts (after the prefix for a knob).
    uint8_t code() const
    {
        if (area < 0) return 0;
        const BezelArea& a = kBezelAreas[area];
        return a.kind == BezelAreaKind::Button || rightHalf ? a.code : a.leftCode;
    }
};

// A ring's halves meet at its centre column, left + width / 2; the column itself is the left half.
constexpr int bezelCentreColumn(const BezelArea& a) { return a.left + (a.right - a.left) / 2; }

constexpr BezelHit bezelHitTest(int x, int y)
{
    for (int i = 0; i < kBezelAreaCount; ++i) {
        const BezelArea& a = kBezelAreas[i];
        if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) {
            BezelHit h;
            h.area = i;
            h.rightHalf = a.kind != BezelAreaKind::Button && x > bezelCentreColumn(a);
            return h;
        }
    }
    return BezelHit{};
}
