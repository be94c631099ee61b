// The bezel's layout: where the unit's screen sits in the front-panel picture and the hit areas
// of its 22 buttons and two concentric knobs, in view coordinates (right and bottom exclusive),
// in the order they are tested (the first hit wins, so the key in the knob centre wins over the
// inner ring, and the inner ring over the outer). The view hit-tests clicks with it and the
// bezel generator draws every button at exactly its area. Plain constants, no Qt.
#pragma once

#include <cstdint>

constexpr int kBezelScreenX = 170;   // top-left corner of the unit's 320 x 240 screen
constexpr int kBezelScreenY = 52;

// Knob codes follow this prefix (PC set-1 extended codes).
constexpr uint8_t kBezelExtendedPrefix = 0xE0;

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
    { 90,  57, 130,  90, BezelAreaKind::Button, 76, 0, "COM"},
    { 90, 117, 130, 150, BezelAreaKind::Button, 77, 0, "VOR"},
    { 90, 177, 130, 210, BezelAreaKind::Button, 71, 0, "XPDR"},
    { 90, 237, 130, 270, BezelAreaKind::Button, 72, 0, "CDI"},
    { 90, 314, 130, 347, BezelAreaKind::Button, 73, 0, "OBS"},
    {195, 321, 242, 344, BezelAreaKind::Button,  1, 0, "FUNC"},
    {273, 321, 307, 344, BezelAreaKind::Button, 59, 0, ""},       // soft keys 1-4
    {329, 321, 364, 344, BezelAreaKind::Button, 60, 0, ""},
    {385, 321, 420, 344, BezelAreaKind::Button, 61, 0, ""},
    {441, 321, 476, 344, BezelAreaKind::Button, 62, 0, ""},
    {521,  52, 562,  74, BezelAreaKind::Button, 67, 0, ""},       // line keys 1-5
    {521,  92, 562, 115, BezelAreaKind::Button, 66, 0, ""},
    {521, 132, 562, 155, BezelAreaKind::Button, 65, 0, ""},
    {521, 172, 562, 195, BezelAreaKind::Button, 64, 0, ""},
    {521, 213, 562, 235, BezelAreaKind::Button, 63, 0, ""},
    {521, 252, 562, 298, BezelAreaKind::Button, 28, 0, "ENT"},
    {591,  53, 631,  80, BezelAreaKind::Button, 82, 0, "MAP"},
    {591,  99, 631, 126, BezelAreaKind::Button, 79, 0, "D->"},    // direct-to (drawn as its symbol)
    {591, 146, 631, 173, BezelAreaKind::Button, 80, 0, "NRST"},
    {591, 192, 631, 219, BezelAreaKind::Button, 81, 0, "INFO"},
    {591, 239, 631, 266, BezelAreaKind::Button, 75, 0, "CLR"},
    {602, 319, 641, 331, BezelAreaKind::Button, 14, 0, "CRSR"},   // the small key in the knob centre
    {589, 303, 637, 349, BezelAreaKind::InnerRing, 72, 80, ""},
    {575, 289, 646, 363, BezelAreaKind::OuterRing, 77, 75, ""},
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
