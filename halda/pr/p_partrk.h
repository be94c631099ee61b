// The parallel-track page (task 6, context 25 "ptk", opened by the function key "PTK"): the pilot
// sets an offset of 1 to 99 NM to the left or right of the active plan and activates or cancels
// it; the flight-plan manager builds the offset plan or refuses it for the current leg, and a
// refusal shows a box for 5 seconds or until the next key.
//
// Threads: the process runs on its own thread; its record (partrkView) is that thread's, read by
// tests on the thread that drives the process.
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(partrk)

extern G2Process partrkProc;

enum PtkEditField : uint8_t { PTK_FIELD_NONE = 0, PTK_FIELD_OFFSET = 1, PTK_FIELD_SIDE = 2 };
enum PtkSide : uint8_t { PTK_LEFT = 0, PTK_RIGHT = 1 };

struct PartrkView {
    int32_t state;            // 3 waiting for SIG_INIT, 1 hidden, 2 shown
    int32_t active;           // a parallel track is on
    uint8_t side;             // PtkSide
    uint8_t offset;           // 1..99 NM
    int32_t visible;
    uint8_t field;            // PtkEditField
    int32_t cannotActivate;   // the refusal box is shown
};
PartrkView partrkView();

// The offset signed for the flight-plan manager: right positive, left negative.
int8_t partrkSignedOffset(uint8_t offset, uint8_t side);
// The offset after an inner-knob key (149/151 down by 1/5, 150/152 up), wrapping within 1..99.
uint8_t partrkStepOffset(uint8_t offset, uint8_t key);
