// Points, units, geodesy and traces of the path engine (see pathpoint.h). No state.
#include "pathpoint.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "c_declar.h"
#include "geo.h"
#include "le_bytes.h"
#include "numutil.h"
#include "pathdef.h"

namespace {

// Radians per semicircle and semicircles per radian in single precision, and the latter in double.
constexpr float kRadPerSemiF = 1.4629181e-09f;
// Floats of this size are 64 apart, so 2^31/pi, about 683565275.6, is held as 683565248.
constexpr float kSemiPerRadF = 683565248.0f;

}  // namespace

Semicircle PointLat(const uint8_t* point) { return readLeS32(point + kWptLatitude); }
Semicircle PointLon(const uint8_t* point) { return readLeS32(point + kWptLongitude); }
int16_t PointType(const uint8_t* point) { return readLeS16(point + kWptType); }
void SetPointType(uint8_t* point, int16_t type) { writeLe16(point + kWptType, static_cast<uint16_t>(type)); }

void SetPointPosition(uint8_t* point, Semicircle lat, Semicircle lon)
{
    // A point moved to new coordinates would otherwise still carry the name and key of its old
    // fix.
    std::memset(point + kWptIdent, 0, kWptIdentSize);
    writeLe32(point + kWptKey, 0);
    writeLe32(point + kWptLatitude, static_cast<uint32_t>(lat));
    writeLe32(point + kWptLongitude, static_cast<uint32_t>(lon));
}

void SetPointLatLon(uint8_t* point, Semicircle lat, Semicircle lon)
{
    writeLe32(point + kWptLatitude, static_cast<uint32_t>(lat));
    writeLe32(point + kWptLongitude, static_cast<uint32_t>(lon));
}

void CopyPoint(uint8_t* to, const uint8_t* from)
{
    // Copies the whole record, type included; memmove lets the two records overlap.
    if (to != from) std::memmove(to, from, kWaypointRefSize);
}

double RadiansOfTenths(double tenths) { return tenths / 10.0 * kRadiansPerDegree; }

// Rounds to nearest for bearings of zero or more. 359.96 degrees gives 3599.6 + 0.5 and so 3600,
// which is why a result needed in 0..3599 must still go through Mod3600.
int32_t TenthsOfRadians(double radians) { return TruncToInt32(radians * kDegreesPerRadian * 10.0 + 0.5); }

int32_t Mod3600(int32_t a)
{
    // The remainder takes the sign of a: -50 stays -50 here and becomes 3550 below.
    int32_t m = a % 3600;
    return m < 0 ? m + 3600 : m;
}

void PathDestination(Semicircle lat, Semicircle lon, double nm, double course, Semicircle& lat2,
                     Semicircle& lon2, float* backAzimuth)
{
    float back = 0.0f, latOut = 0.0f, lonOut = 0.0f;
    GeoDestination(static_cast<float>(lat) * kRadPerSemiF, static_cast<float>(lon) * kRadPerSemiF,
                   static_cast<float>(GeoArcFromNm(nm)), static_cast<float>(course), back, latOut, lonOut);
    // The start was passed by value, so a caller may give the same variables for start and result.
    lat2 = TruncToInt32(latOut * kSemiPerRadF);
    lon2 = TruncToInt32(lonOut * kSemiPerRadF);
    if (backAzimuth) *backAzimuth = back;
}

void PathDestinationDouble(Semicircle lat, Semicircle lon, double nm, double course, Semicircle& lat2,
                           Semicircle& lon2)
{
    float back = 0.0f, latOut = 0.0f, lonOut = 0.0f;
    GeoDestination(static_cast<float>(lat) * kRadPerSemiF, static_cast<float>(lon) * kRadPerSemiF,
                   static_cast<float>(GeoArcFromNm(nm)), static_cast<float>(course), back, latOut, lonOut);
    // Only this last scaling is double; the geodesy above is still single precision. An output of
    // exactly 1 radian gives 683565275 here and 683565248 in PathDestination.
    lat2 = TruncToInt32(static_cast<double>(latOut) * kSemicirclesPerRadian);
    lon2 = TruncToInt32(static_cast<double>(lonOut) * kSemicirclesPerRadian);
}

void PathTrace(const char* channel, const char* format, ...)
{
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Going through %s keeps a percent sign in the finished text from being read as a format
    // again. Text beyond 159 characters has already been cut.
    bspErrorReport(REPORT_TRACE, "F000", channel, 0, "%s", text);
}
