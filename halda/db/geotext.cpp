// Latitude and longitude texts (see geotext.h). Formatting uses integer arithmetic with the whole
// divisor 11930464 semicircles per degree; reading uses the exact kSemicirclesPerDegree of geo.h.
#include "geotext.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "geo.h"

namespace {

constexpr uint32_t kWholeSemicirclesPerDegree = 11930464;
// Half a hundredth of a minute in semicircles: the remainder from which a hundredth rounds up.
constexpr double kHalfHundredth = 5965232.355555556;
// Hemisphere letter: index 9 of either text.
constexpr size_t kLetterIndex = 9;

// Writes `value` as exactly `width` decimal digits with leading zeros (only the low digits of a
// value that does not fit, so the text keeps its layout).
void writeDigits(char* out, uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void formatAngle(Semicircle value, int degreeWidth, char positive, char negative, char* text)
{
    // Magnitude as an unsigned quantity, so -2^31 reads as 180 degrees.
    const uint32_t a = (value < 0) ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint32_t degrees = a / kWholeSemicirclesPerDegree;
    const uint32_t r1 = a % kWholeSemicirclesPerDegree;
    uint32_t minutes = (r1 * 60u) / kWholeSemicirclesPerDegree;
    const uint32_t r2 = (r1 * 60u) % kWholeSemicirclesPerDegree;
    uint32_t hundredths = (r2 * 100u) / kWholeSemicirclesPerDegree;
    const uint32_t r3 = (r2 * 100u) % kWholeSemicirclesPerDegree;
    if (static_cast<double>(r3) >= kHalfHundredth) {
        if (++hundredths == 100) {
            hundredths = 0;
            if (++minutes == 60) {
                minutes = 0;
                ++degrees;
            }
        }
    }

    // A latitude starts with a blank and has two digits of degrees; a longitude has three.
    size_t at = 0;
    if (degreeWidth == 2) text[at++] = ' ';
    writeDigits(text + at, degrees, degreeWidth);
    at += static_cast<size_t>(degreeWidth);
    text[at++] = '@';
    writeDigits(text + at, minutes, 2);
    at += 2;
    text[at++] = '.';
    writeDigits(text + at, hundredths, 2);
    at += 2;
    text[at++] = (value < 0) ? negative : positive;
    text[at] = '\0';
}

// The run-time library's atoi over a bounded field, kept as the unit keeps it: a signed 16-bit
// value (larger numbers wrap).
int16_t readField(const char* text, size_t length, size_t from)
{
    size_t i = from;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = (text[i++] == '-');
    int64_t v = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i++] - '0');   // at most 10 digits: no overflow
    }
    if (negative) v = -v;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}

Semicircle parseAngle(const char* text, char negativeLetter)
{
    if (text == nullptr) return 0;
    const size_t length = strnlen(text, kGeoTextSize - 1);
    const double degrees = readField(text, length, 0);
    const double minutes = readField(text, length, 4);
    const double hundredths = readField(text, length, 7);
    const double K = kSemicirclesPerDegree;
    // The 3000 adds half a semicircle before the truncation.
    const double value = degrees * K + minutes * K / 60.0 + (hundredths * K + 3000.0) / 6000.0;
    // Out-of-range fields wrap through 32 bits like a longitude (|value| < 2^40, exact in int64).
    uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::trunc(value))));
    if (length > kLetterIndex && text[kLetterIndex] == negativeLetter) bits = 0u - bits;
    return static_cast<Semicircle>(bits & ~0xFFu);
}

}  // namespace

void GeoPosToText(Semicircle lat, Semicircle lon, char latText[kGeoTextSize],
                  char lonText[kGeoTextSize])
{
    formatAngle(lat, 2, 'N', 'S', latText);
    formatAngle(lon, 3, 'E', 'W', lonText);
}

void GeoTextToPos(const char* latText, const char* lonText, Semicircle& lat, Semicircle& lon)
{
    lat = parseAngle(latText, 'S');
    lon = parseAngle(lonText, 'W');
}
