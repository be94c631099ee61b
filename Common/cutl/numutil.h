// Small numeric utilities shared by the clock, the shared-data service, the map, the database and
// geodesy code and the navigation, ARINC and serial-link code. No state; any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Two BCD digits of the low byte: high nibble x 10 + low nibble.
uint8_t BcdToBinary(uint32_t bcd);
// A value 0-99 as two BCD digits.
uint8_t BinaryToBcd(uint8_t value);
// The low n bits of `value` in reverse order (bit 0 becomes bit n - 1), all other bits 0. Only the
// low byte of n counts; n above 32 is taken as 32. Used for the ARINC 429 label order.
uint32_t ReverseBits(uint32_t value, uint32_t bitCount);
// The one conversion of a computed double to an integer: truncated toward zero, a non-finite value
// gives 0, a value beyond the target's range gives the nearest end of that range. Add 0.5 first
// where a value is to be rounded.
int32_t TruncToInt32(double value);
int16_t TruncToInt16(double value);
uint16_t TruncToUint16(double value);
uint32_t TruncToUint32(double value);
// b when a >= b, else a.
double FloatMin(double a, double b);
// a when a > b, else b.
double FloatMax(double a, double b);
// x when x > 0, else -x.
double FloatAbs(double x);
// Degrees to radians with the unit's rounded factor 0.017453293 (not pi / 180). Also declared in
// halda.h, the main module's interface; code below the pages calls it through this header.
double DegToRad(double degrees);
// p when the flag is non-zero, else q.
void* SelectPointer(int32_t flag, void* p, void* q);
// The most significant |n| of the low 29 bits of v (bits 28 down to 29 - |n|): unsigned for
// n > 0, sign-extended for n < 0; 0 for n = 0; 0xFFFFFF when |n| is 22 or more.
int32_t cioScaleByExponent(int32_t bitCount, uint32_t value);
// The value printed with the integer conversion `from` ('d', 'i', 'u', 'o', 'x' or 'X') and read
// back with the conversion `to`: (1200, 'd', 'o') gives 640, (0x1234, 'x', 'd') gives 1234. Any
// other conversion letter, or a text that does not read back, gives 0.
int32_t ReformatRadix(int32_t value, char from, char to);

