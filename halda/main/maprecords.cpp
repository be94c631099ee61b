// The shared record encoders of the display outputs (see maprecords.h).
#include "maprecords.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "db_format.h"
#include "gps.h"
#include "numutil.h"

namespace {

// Semicircles per degree: 2^31 semicircles are 180 degrees.
constexpr double kSemicirclesPerDegree = 11930464.711111112;

// The widest values the fixed-width text records carry; a larger value is sent as the largest
// one, so that every record keeps the length a reader counts on.
constexpr int32_t kMaxSpeedKnots = 999;          // "D%03d"
constexpr int32_t kMaxWaypointTenths = 99999;    // "E%05d"
// The sign travels in the record's letter, "GL" or "GR", so all four digits hold magnitude: at
// most 99.99 nm.
constexpr int32_t kMaxCrossTrackHundredths = 9999;
constexpr int32_t kMaxVariationTenths = 999;     // "Q%c%03d"
constexpr int32_t kMaxAltitudeTens = 9999;       // "p%+05d"

// Knots per centimetre a second.
constexpr double kKnotsPerCms = 0.0194384449;

// The longest frequency text looked at and its shape.
constexpr size_t kFreqTextMax = 16;
constexpr size_t kFreqShortText = 6;     // "118.30": the fraction is in tens of kHz
constexpr int32_t kFreqMaxFractionDigits = 3;
constexpr int32_t kFreqMhzBase = 48;
// The MHz offset has one byte, so 48 + 255 = 303 is the highest value it can carry.
constexpr int32_t kFreqMhzMax = kFreqMhzBase + 255;
constexpr int32_t kFreqKhzStep = 25;

// Degrees, minutes and hundredths of a minute of an absolute angle, each truncated.
void splitAngle(double degrees, uint8_t& whole, uint8_t& minutes, uint8_t& hundredths)
{
    // Expects a non-negative angle; the caller strips the sign. Each remainder feeds the next
    // unit: 10.5625 leaves 0.5625 x 60 = 33.75 minutes, giving 10, 33 and 75. Because nothing is
    // rounded, minutes never carry into degrees.
    const int32_t d = TruncToInt32(degrees);
    const double m = (degrees - d) * 60.0;
    const int32_t wm = TruncToInt32(m);
    whole = static_cast<uint8_t>(d);
    minutes = static_cast<uint8_t>(wm);
    hundredths = static_cast<uint8_t>(TruncToInt32((m - wm) * 100.0));
}

}  // namespace

// The buffer keeps only the pointer, so the caller's bytes must outlive it.
MapRecordBuffer::MapRecordBuffer(uint8_t* bytes, size_t capacity) : bytes_(bytes), capacity_(capacity)
{
    std::memset(bytes_, 0, capacity_);
}

bool MapRecordBuffer::text(const char* format, ...)
{
    // Cannot wrap: both append methods check the room first, so used_ never exceeds capacity_.
    const size_t room = capacity_ - used_;
    // vsnprintf writes a terminator: format into a scratch record first, so that a record that
    // does not fit leaves the buffer as it was.
    char record[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(record, sizeof record, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so 256 or more means the scratch
    // was cut. A record exactly as long as the room is accepted, as its terminator is not copied.
    // The overflow flag stays set, yet a later, shorter record may still be appended.
    if (n < 0 || static_cast<size_t>(n) >= sizeof record || static_cast<size_t>(n) > room) {
        overflowed_ = true;
        return false;
    }
    std::memcpy(bytes_ + used_, record, static_cast<size_t>(n));
    used_ += static_cast<size_t>(n);
    return true;
}

bool MapRecordBuffer::bytes(const void* data, size_t count)
{
    // Comparing with the room left, rather than adding count to used_, keeps a huge count from
    // wrapping past the check.
    if (count > capacity_ - used_) {
        overflowed_ = true;
        return false;
    }
    if (count > 0) std::memcpy(bytes_ + used_, data, count);
    used_ += count;
    return true;
}

void MapComEncodeLatLon(uint8_t out[kMapLatLonBytes], Semicircle latitude, Semicircle longitude)
{
    const double lat = latitude / kSemicirclesPerDegree;
    const double lon = longitude / kSemicirclesPerDegree;
    splitAngle(std::fabs(lat), out[0], out[1], out[2]);
    // Latitude needs at most 90, which leaves bit 7 free for the sign; longitude reaches 180 and
    // fills its byte, hence the separate sign byte. Testing the angle itself keeps the south mark
    // when the whole degrees are 0.
    if (lat < 0.0) out[0] = static_cast<uint8_t>(out[0] | 0x80);
    out[3] = lon < 0.0 ? 0x80 : 0x00;
    splitAngle(std::fabs(lon), out[4], out[5], out[6]);
}

// Zero is unambiguous as the failure result, because the low byte of an encoded frequency is at
// least '0'.
uint16_t MapComParseFreq(const char* text)
{
    if (text == nullptr) return 0;
    const size_t length = strnlen(text, kFreqTextMax);
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    int32_t mhz = 0, digits = 0;
    // Stopping once the value passes 303 keeps a long digit run from overflowing; the checks for
    // the point and the range then reject it.
    for (; i < length && text[i] >= '0' && text[i] <= '9' && mhz <= kFreqMhzMax; ++i, ++digits) mhz = mhz * 10 + (text[i] - '0');
    if (digits == 0 || i >= length || text[i] != '.') return 0;
    ++i;
    int32_t fraction = 0;
    digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits == kFreqMaxFractionDigits) return 0;
        fraction = fraction * 10 + (text[i] - '0');
    }
    if (digits == 0 || mhz < kFreqMhzBase || mhz > kFreqMhzMax) return 0;
    // Brings the fraction to kHz: "118.30" gives 30, then 300, while the seven characters of
    // "118.025" already give 25.
    if (length <= kFreqShortText) fraction *= 10;
    // "118.30" becomes 70 in the high byte and '0' + 12 in the low byte, 0x463C. A fraction
    // between steps drops to the lower one. The largest, 999, adds 39, so the low byte never
    // carries into the high one.
    return static_cast<uint16_t>(((mhz - kFreqMhzBase) << 8) + (fraction / kFreqKhzStep + '0'));
}

int32_t MapRoundedUnits(double value, int32_t max)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also yields 0.
    if (!(value >= 0.0)) return 0;
    const int32_t v = TruncToInt32(value + 0.5);
    return v > max ? max : v;
}

int32_t MapGroundSpeedKnots(uint16_t centimetresPerSecond)
{
    // 5144 cm/s is 99.99 knots and is sent as 100; the largest input, 65535, would be about 1274
    // and is held at 999.
    return MapRoundedUnits(centimetresPerSecond * kKnotsPerCms, kMaxSpeedKnots);
}

bool MapRecPosition(MapRecordBuffer& out, const GpsData& gps)
{
    // Seconds scale in integers, 45 to 75 and 59 to 98, so the field stays at two digits. The B
    // record is tried only after A was stored; if B is refused, A remains in the buffer.
    return out.text("A%c %02d %02d%02d\r", gps.latitudeHemisphere, gps.latitudeDegrees, gps.latitudeMinutes,
                    gps.latitudeSeconds * 100 / 60) &&
           out.text("B%c %03d %02d%02d\r", gps.longitudeHemisphere, gps.longitudeDegrees, gps.longitudeMinutes,
                    gps.longitudeSeconds * 100 / 60);
}

bool MapRecGroundSpeed(MapRecordBuffer& out, const GpsData& gps)
{
    return out.text("D%03d\r", MapGroundSpeedKnots(gps.groundSpeedCms));
}

bool MapRecWaypointDistance(MapRecordBuffer& out, bool valid, float nm)
{
    if (!valid) return out.text("E-----\r");
    return out.text("E%05d\r", MapRoundedUnits(nm * 10.0, kMaxWaypointTenths));
}

bool MapRecCrossTrack(MapRecordBuffer& out, bool valid, float nm)
{
    if (!valid) return out.text("G-----\r");
    // The magnitude is taken first because MapRoundedUnits turns negatives into 0. For -0.256 nm
    // this gives 26 and the record "GR0026".
    const int32_t hundredths = MapRoundedUnits(std::fabs(static_cast<double>(nm)) * 100.0, kMaxCrossTrackHundredths);
    return out.text(nm < 0.0f ? "GR%04d\r" : "GL%04d\r", hundredths);
}

bool MapRecCourse(MapRecordBuffer& out, char letter, bool valid, uint16_t tenths)
{
    if (!valid) return out.text("%c----\r", letter);
    // The remainder holds the field to four digits whatever the 16-bit input; courses below 360
    // degrees pass unchanged.
    return out.text("%c%04u\r", letter, static_cast<unsigned>(tenths % 10000u));
}

bool MapRecVariation(MapRecordBuffer& out, bool valid, const GpsData& gps)
{
    if (!valid) return out.text("Q----\rT---A-----\r");
    const int32_t tenths = gps.variationMagnitude > kMaxVariationTenths ? kMaxVariationTenths : gps.variationMagnitude;
    // The T record follows in both branches, ten characters before its CR each time, so the pair
    // has the same length with or without a valid variation.
    return out.text("Q%c%03d\r", gps.variationSide, tenths) && out.text("T---------\r");
}

bool MapRecPressureAltitude(MapRecordBuffer& out, bool valid, float feet)
{
    if (!valid) return out.text("p-----\r");
    // Truncation is toward zero on both sides: 12345 feet gives "p+1234" and -57 feet gives
    // "p-0005".
    int32_t tens = TruncToInt32(feet / 10.0);
    if (tens > kMaxAltitudeTens) tens = kMaxAltitudeTens;
    // The width of five includes the sign, so the negative side needs the same four-digit limit.
    if (tens < -kMaxAltitudeTens) tens = -kMaxAltitudeTens;
    return out.text("p%+05d\r", tens);
}

char MapRecPointLetter(uint16_t fixBits, int16_t pointType)
{
    constexpr uint16_t kMissedHolding = 1u << 1;
    constexpr uint16_t kMissedPoint = 1u << 2;
    constexpr uint16_t kInitial = 1u << 3;
    constexpr uint16_t kFinal = 1u << 4;
    // The order sets the precedence. The combined test must come first, or a fix with both bits
    // would return 'I'. Approach roles outrank the waypoint type: an airport with the final bit
    // gives 'F', not 'a'.
    if ((fixBits & kInitial) && (fixBits & kFinal)) return 'A';
    if (fixBits & kInitial) return 'I';
    if (fixBits & kFinal) return 'F';
    if (fixBits & kMissedPoint) return 'M';
    if (fixBits & kMissedHolding) return 'H';
    switch (pointType) {
    case DBR_INTERSECTION: return 'i';
    case DBR_AIRPORT: return 'a';
    case DBR_VOR: return 'v';
    case DBR_NDB: return 'n';
    case DBR_USER: return 'u';
    case DBR_USER_FREE: return 'p';
    default: return 'P';
    }
}
