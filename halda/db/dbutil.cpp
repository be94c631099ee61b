// Math helpers (see dbutil.h). State: the trigonometric table, built once behind a thread-safe
// static initialisation and never written again.
#include "dbutil.h"

#include <cmath>
#include <cstring>

#include "numutil.h"

namespace {

// Semicircles to degrees: 180 / 2^31.
constexpr float kSemicircleDeg = 8.381903171539307e-08f;
// Degrees to radians in single precision (pi / 180 rounded to float).
constexpr float kDegToRadF = 0.01745329238474369f;
constexpr float kRadToDegF = 57.29578f;
constexpr float kTiltDeg = -23.5f;
constexpr float kEotCos = 0.123f;
constexpr float kEotSin = 0.1666666716337204f;   // 1/6 hour
constexpr float kDaysPerMonth = 30.3f;
constexpr float kOrbitDegPerDay = 0.998f;
constexpr int16_t kSunLatitudeLimit = 65;
constexpr float kTwoPiF = 6.2831854820251465f;
constexpr float kPiF = 3.14159265358979f;

struct Table {
    TrigEntry e[kTrigEntries];
};

const Table& table()
{
    // The table is allocated once and not freed, so pointers handed out by TrigTable stay valid
    // until the program ends.
    static const Table* t = [] {
        auto* tab = new Table;
        for (int32_t i = 0; i < kTrigEntries; ++i) {
            // The angle is rounded to float before the double-precision functions run, so entry
            // 900 (90 degrees) holds a tiny cosine rather than exactly zero.
            const float x = static_cast<float>(DegToRad(i / 10.0));
            tab->e[i].cosine = static_cast<float>(std::cos(static_cast<double>(x)));
            tab->e[i].sine = static_cast<float>(std::sin(static_cast<double>(x)));
        }
        return tab;
    }();
    return *t;
}

// Splits hours into a clock time, dropping whole days and truncating to the minute: 41.5 gives
// hour 17, minute 30.
void timeOfDay(float t, int16_t* minute, int16_t* hour)
{
    const int32_t h = TruncToInt32(t);
    *minute = static_cast<int16_t>(TruncToInt32((t - static_cast<float>(h)) * 60.0f));
    *hour = static_cast<int16_t>(h % 24);
}

}  // namespace

void BuildTrigTables() { (void)table(); }

const TrigEntry* TrigTable() { return table().e; }

// Heading 0 reads entry 2700 (cosine about 0, sine -1) and lands at y0 - d; heading 900 reads
// entry 0 and lands at x0 + d.
TabPoint ProjectPointTab(int32_t x0, int32_t y0, int32_t distance, int32_t heading)
{
    // The table starts at screen right; 270 degrees on makes the direction count from up. Any
    // heading is brought into the table (callers pass 0..3599).
    int32_t k = (heading % kTrigEntries + 2700) % kTrigEntries;
    // The remainder keeps the sign of a negative heading: -3000 gives -300 here, which becomes
    // 3300.
    if (k < 0) k += kTrigEntries;
    const TrigEntry& e = table().e[k];
    const float d = static_cast<float>(distance);
    return TabPoint{d * e.cosine + static_cast<float>(x0), d * e.sine + static_cast<float>(y0)};
}

void UtilInit() {}

// Exchanges byte by byte, so elements need no alignment but must be plain data that survives a raw
// copy.
void SwapBytes(void* a, void* b, uint32_t size)
{
    auto* pa = static_cast<uint8_t*>(a);
    auto* pb = static_cast<uint8_t*>(b);
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t t = pa[i];
        pa[i] = pb[i];
        pb[i] = t;
    }
}

void BubbleSort(void* array, uint32_t count, uint32_t size, BubbleCompare compare)
{
    auto* base = static_cast<uint8_t*>(array);
    // Each pass moves the largest remaining element to position n, so the next pass can stop one
    // earlier. Counts 0 and 1 compare nothing.
    for (uint32_t n = count; n > 0; --n) {
        for (uint32_t i = 2; i <= n; ++i) {
            uint8_t* a = base + static_cast<size_t>(i - 2) * size;
            uint8_t* b = base + static_cast<size_t>(i - 1) * size;
            // Only a strictly greater result swaps; swapping on 0 would reorder equal elements.
            if (compare(a, b) > 0) SwapBytes(a, b, size);
        }
    }
}

int32_t GeoLatBelow(int16_t limit, Semicircle latitude)
{
    // Converting to float before taking the magnitude avoids integer overflow at the most negative
    // semicircle value.
    const float deg = std::fabs(static_cast<float>(latitude) * kSemicircleDeg);
    return static_cast<int32_t>(deg) < limit ? 1 : 0;
}

int32_t SunRiseSet(Semicircle latitude, Semicircle longitude, int32_t month, int32_t day, int16_t* riseMinute,
                   int16_t* riseHour, int16_t* setMinute, int16_t* setHour)
{
    // Below 65 degrees the product of tangents further down stays under 1 (about 2.14 x 0.43),
    // which keeps the acos argument in its domain.
    if (!GeoLatBelow(kSunLatitudeLimit, latitude)) return 0;
    const float phi = static_cast<float>(latitude) * kSemicircleDeg;
    // West counts positive because the sun passes later there: 90 degrees west adds 6 hours of
    // UTC.
    const float west = -(static_cast<float>(longitude) * kSemicircleDeg);
    const float n = (static_cast<float>(day - 1) + static_cast<float>(month - 1) * kDaysPerMonth) * kOrbitDegPerDay;
    // The declination is lowest, -23.5 degrees, where n + 10 is a whole turn, about ten days
    // before the new year.
    const float delta = kTiltDeg * std::cos((n + 10.0f) * kDegToRadF);
    const float eot = kEotCos * std::cos((n + 87.0f) * kDegToRadF) - std::sin((2.0f * n + 20.0f) * kDegToRadF) * kEotSin;
    // Half the daylight arc in degrees; at the equator it is 90, or 6 hours either side of noon.
    const float h = std::acos(-std::tan(phi * kDegToRadF) * std::tan(delta * kDegToRadF)) * kRadToDegF;
    // 36 is noon plus a spare day, which keeps the sum positive for the truncation and the modulo
    // in timeOfDay.
    const float rise = (west - h) / 15.0f - eot + 36.0f;
    const float set = (west + h) / 15.0f - eot + 36.0f;
    timeOfDay(rise, riseMinute, riseHour);
    timeOfDay(set, setMinute, setHour);
    return 1;
}

// With a = 3.0 and b = -3.0 the result is about 3.28, so it may leave the +/- pi range. When a is
// 0, b comes back unchanged.
float UnwrapAngle(float a, float b)
{
    if (a > 0.0f && a - kPiF > b) return b + kTwoPiF;
    if (a < 0.0f && a + kPiF < b) return b - kTwoPiF;
    return b;
}
