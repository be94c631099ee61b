// Small numeric utilities (see numutil.h). No state.
#include "numutil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Stateless conversions between number formats: doubles to bounded integers, BCD to binary and
// back, bit fields, reversed bits and radix text. The four double conversions share one clamping
// helper and differ only in the limits they pass. The scaling constants below serve the bit-field
// extraction, and radixOf decides which letters the radix conversion accepts.
constexpr uint32_t kScaleFieldBits = 29;
constexpr int32_t kScaleLimitBits = 22;
constexpr int32_t kScaleOverflow = 0xFFFFFF;

// Base of an integer conversion letter, or 0 for a letter that is not one.
int radixOf(char conversion)
{
    switch (conversion) {
    case 'd': case 'i': case 'u': return 10;
    case 'o': return 8;
    case 'x': case 'X': return 16;
    default: return 0;
    }
}

}  // namespace

namespace {

// Truncated toward zero and clamped to [low, high]; a non-finite value gives 0.
double truncClamped(double value, double low, double high)
{
    // NaN would fail both comparisons below and reach the callers' casts, where converting it to
    // an integer is undefined.
    if (!std::isfinite(value)) return 0.0;
    const double t = std::trunc(value);
    if (t < low) return low;
    if (t > high) return high;
    return t;
}

}  // namespace

int32_t TruncToInt32(double value)
{
    return static_cast<int32_t>(truncClamped(value, -2147483648.0, 2147483647.0));
}

int16_t TruncToInt16(double value) { return static_cast<int16_t>(truncClamped(value, -32768.0, 32767.0)); }

uint16_t TruncToUint16(double value) { return static_cast<uint16_t>(truncClamped(value, 0.0, 65535.0)); }

uint32_t TruncToUint32(double value) { return static_cast<uint32_t>(truncClamped(value, 0.0, 4294967295.0)); }

uint8_t BcdToBinary(uint32_t bcd)
{
    const uint32_t b = bcd & 0xFFu;
    // 0x59 gives 5 * 10 + 9 = 59.
    return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0Fu));
}

uint8_t BinaryToBcd(uint8_t value) { return static_cast<uint8_t>((value / 10) * 16 + value % 10); }

uint32_t ReverseBits(uint32_t value, uint32_t bitCount)
{
    uint32_t n = bitCount & 0xFFu;
    if (n > 32) n = 32;
    uint32_t out = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // With n = 8, bit 0 moves to bit 7, so 0x01 becomes 0x80. The cap at 32 keeps both shifts
        // within 0..31.
        if (value & (1u << i)) out |= 1u << (n - 1 - i);
    }
    return out;
}

double FloatMin(double a, double b) { return a >= b ? b : a; }
double FloatMax(double a, double b) { return a > b ? a : b; }
// Zero takes the negated branch, so +0 comes back as -0, which still compares equal to 0.
double FloatAbs(double x) { return x > 0 ? x : -x; }

double DegToRad(double degrees) { return degrees * 0.017453293; }

void* SelectPointer(int32_t flag, void* p, void* q) { return flag ? p : q; }

int32_t cioScaleByExponent(int32_t bitCount, uint32_t value)
{
    if (bitCount == 0) return 0;
    const int32_t m = bitCount < 0 ? -bitCount : bitCount;
    // Must precede the shifts: with m in 1..21 the right shift stays within 8..28.
    if (m >= kScaleLimitBits) return kScaleOverflow;
    const uint32_t field = (value >> (kScaleFieldBits - static_cast<uint32_t>(m))) & ((1u << m) - 1u);
    if (bitCount > 0) return static_cast<int32_t>(field);
    const uint32_t sign = 1u << (m - 1);
    // Flipping the sign bit and subtracting its weight extends the sign: for -3 bits a field of 7
    // gives (7 ^ 4) - 4 = -1.
    return static_cast<int32_t>(field ^ sign) - static_cast<int32_t>(sign);
}

int32_t ReformatRadix(int32_t value, char from, char to)
{
    const int fromRadix = radixOf(from);
    const int toRadix = radixOf(to);
    if (fromRadix == 0 || toRadix == 0) return 0;
    char format[4];
    std::snprintf(format, sizeof format, "%%%c", from);
    char text[20];
    if (fromRadix == 10 && from != 'u') {
        std::snprintf(text, sizeof text, format, value);
    } else {
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    }
    char* end = nullptr;
    if (to == 'd' || to == 'i') {
        // Reading stops at the first character that is no digit of the base: 0x1F printed with 'x'
        // is "1f" and reads as 1 for 'd'.
        const long v = std::strtol(text, &end, to == 'i' ? 0 : 10);
        return end == text ? 0 : static_cast<int32_t>(v);
    }
    const unsigned long v = std::strtoul(text, &end, toRadix);
    return end == text ? 0 : static_cast<int32_t>(static_cast<uint32_t>(v));
}
