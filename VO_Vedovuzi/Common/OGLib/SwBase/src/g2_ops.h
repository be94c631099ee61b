// Operator bodies that the process models declare and that are written by hand: days in a month,
// date-field stepping, month names, lamp commands and page-key tests. The first two arguments of
// each are the current signal and the calling process's context record, which they do not use.
// No state; callable from any process thread.
#pragma once

#include <cstdint>

#include "g2_chstr.h"

// Days of `month` (1-12) in `year`: February has 29 when the year is divisible by 400, or by 4
// and not by 100. A month outside 1-12 leaves `days` unchanged.
void opDaysInMonth(const void* signal, void* context, uint8_t month, uint16_t year, uint8_t* days);
// Lowers `day` to the number of days of that month when it is larger.
void opClampDay(const void* signal, void* context, uint8_t month, uint16_t year, uint8_t* day);
// Steps a date field with the inner knob: 149 value + modulus - small, 150 value + small, 151
// value + modulus - large, 152 value + large, any other key the value itself; stores the result
// (computed in 16 bits) modulo the modulus. A modulus of 0 leaves the value unchanged.
void opStepDateField(const void* signal, void* context, uint8_t* value, uint8_t key, uint8_t smallStep,
                     uint8_t largeStep, uint8_t modulus);
// "JAN" .. "DEC" for months 1-12; any other month leaves `out` unchanged.
void opMonthName(const void* signal, void* context, uint8_t month, char* out);
// Lamp channel 1 to 1023 (full) or 256 (low) when `on`, else 0; opLampsOff: channel 0 to 0.
void opLampsFull(const void* signal, void* context, int32_t on);
void opLampsLow(const void* signal, void* context, int32_t on);
void opLampsOff(const void* signal, void* context);
// `flag` = 1 for the page keys (XPDR, COM, VOR, DIRECT, NRST, INFO, MAP and the bank page keys),
// else 0. Returns the key.
uint8_t opIsGlobalKey(const void* signal, void* context, uint8_t key, int32_t* flag);
// The UI main process's page index of a page key; 15 for every other key (the map key too).
void opKeyToPageIndex(const void* signal, void* context, uint8_t key, uint8_t* index);
