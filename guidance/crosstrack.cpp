// Cross-track, along-track, arcs, desired track, time to go and advisory texts (see crosstrack.h).
// No state.
#include "crosstrack.h"

#include <cmath>
#include <cstdio>

#include "geo.h"
#include "numutil.h"
#include "pathpoint.h"
#include "turngeom.h"

namespace {

// Above this angular distance (radians, about 49 nm) the great-circle formulas, below it flat ones.
constexpr double kSmallDistance = 0.01425;
// Added to radii in nm and to an angle in radians, to keep the spiral formula in ArcDistance away
// from zero divisors.
constexpr double kSpiralEpsilon = 0.00001;
constexpr float kTerminalRange = 5.0f;
constexpr float kOnTrack = 0.01f;
constexpr float kFarOffTrack = 100.0f;
// 99 h 59 min in seconds: 99 * 3600 + 59 * 60.
constexpr int32_t kMaxTimeToGo = 359940;
constexpr int32_t kAdvisorySeconds = 10;

// Rounding can push a sine or cosine product just past 1, where asin and acos would return NaN.
double clampUnit(double v) { return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v); }

int32_t truncTenths(double radians) { return Mod3600(TruncToInt32(radians * kDegreesPerRadian * 10.0)); }

// Every latitude in semicircles is within +-90 degrees once it is at most 2^30 in size.
bool validPosition(Semicircle lat) { return lat >= -(1 << 30) && lat <= (1 << 30); }

// The words give the turn; the symbol before the course gives how the leg after it is steered
// (its steering mode: 0 fix to fix, 1 course, 2 heading, 3 direct), not the turn.
constexpr const char* kAdvisoryWords[] = {"Next", "Left to", "Right to"};
constexpr char kAdvisoryGlyphs[] = {'\x8A', '\x8C', '\x8D', '\x8B'};

}  // namespace

// Point 2 is the position measured, against the great circle from point 1 through point 3. The
// result is positive to the left of that course: with point 3 due north of point 1 and point 2 10
// nm due east, it is -10.
void CrossTrackDistance(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2, Semicircle lat3,
                        Semicircle lon3, float& crossTrack)
{
    float d12 = 0.0f, t12 = 0.0f, d13 = 0.0f, t13 = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, d12, t12);
    GeoDistBearing(lat1, lon1, lat3, lon3, d13, t13);
    const double d = GeoArcFromNm(d12);
    const double g = std::sin(static_cast<double>(t12) - t13);
    const double x = d > kSmallDistance ? std::asin(clampUnit(std::sin(d) * g)) : d * g;
    crossTrack = static_cast<float>(-GeoNmFromArc(x));
}

// Distance in nm from point 1, along the course (tenths of a degree), to the foot of the
// perpendicular from point 2.
double AlongTrackDistance(uint16_t course, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2)
{
    float D = 0.0f, t = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, D, t);
    const double d = GeoArcFromNm(D);
    const double A = t - RadiansOfTenths(course);
    double r = 0.0;
    if (d > kSmallDistance) {
        // Right spherical triangle: d is the hypotenuse and b the side across the course. Napier's
        // analogy then gives half of the side along it.
        const double b = std::asin(clampUnit(std::sin(d) * std::sin(A)));
        const double u = std::atan2(std::sin((d + b) / 2.0) * std::cos((A + kHalfPi) / 2.0),
                                    std::cos((d + b) / 2.0) * std::cos((A - kHalfPi) / 2.0));
        r = 2.0 * u - std::trunc(2.0 * u / kTwoPi) * kTwoPi;
    } else {
        r = std::cos(A) * d;
    }
    // The sign is dropped, so the caller cannot tell ahead from behind: 10 nm away at 60 or at 120
    // degrees off the course both give 5.
    return std::fabs(GeoNmFromArc(r));
}

// Both directions keep the sign of CrossTrackDistance, positive to the left: outside a clockwise
// arc, inside the other. The desired track is the tangent, at right angles to the bearing to the
// centre. North comes out as 3600, not 0: clockwise with the centre due east, 900 + 2700.
void RadialCrossTrack(Semicircle lat, Semicircle lon, Semicircle centreLat, Semicircle centreLon, float radius,
                      int32_t clockwise, float& crossTrack, int16_t& desiredTrack)
{
    float d = 0.0f, t = 0.0f;
    GeoDistBearing(lat, lon, centreLat, centreLon, d, t);
    const int32_t t10 = TruncToInt32(t * 57.29578 * 10.0 + 0.5);
    int32_t track = 0;
    if (clockwise) {
        crossTrack = d - radius;
        track = t10 + 2700;
    } else {
        crossTrack = radius - d;
        track = t10 + 900;
    }
    if (track >= 3601) track -= 3600;
    desiredTrack = static_cast<int16_t>(track);
    PathTrace("GUID", "RADIAL XTD: Radius %8.5f  turnRange: %8.5f  xtd: %8.5f brg: %d", radius, d, crossTrack,
              static_cast<int>(t10));
}

// Length in nm of a logarithmic spiral from the position to the arc's end, which closes any
// difference between the present radius r0 and the end radius r1 evenly over the remaining angle.
double ArcDistance(Semicircle lat, Semicircle lon, const NavLeg& leg)
{
    double e = 0.0, r1 = 0.0;
    const Semicircle cLat = PointLat(leg.arcCentre), cLon = PointLon(leg.arcCentre);
    if (leg.type == LEG_AF) {
        e = LegTrueEndRadial(leg) / 10.0 * kRadiansPerDegree;
        r1 = leg.dmeDistance / 10.0;
    } else {
        float d = 0.0f, b = 0.0f;
        GeoDistBearing(cLat, cLon, PointLat(leg.to), PointLon(leg.to), d, b);
        r1 = d;
        e = b;
    }
    float r0f = 0.0f, tf = 0.0f;
    GeoDistBearing(cLat, cLon, lat, lon, r0f, tf);
    double r0 = r0f;
    const bool right = (leg.flags & 3u) == 2u;
    double theta = right ? e - tf : tf - e;
    // An arc across north gives a negative difference: a right arc ending on 010 seen from 350 is
    // -340, wrapped to 20 degrees. A position just past the end radial likewise gets almost a full
    // circle.
    if (theta < 0.0) theta += kTwoPi + kSpiralEpsilon;
    if (r0 < 1.0) r0 += kSpiralEpsilon;
    double q = r1 - r0;
    // Equal radii would make k zero and the length 0/0; the nudge yields practically radius times
    // angle instead.
    if (std::fabs(q) < 0.000001) {
        r0 += kSpiralEpsilon;
        q = r1 - r0;
    }
    // With r0 10, r1 11 and theta 1 radian, k is 0.0953 and the length 10.54 nm.
    const double k = std::log(r1 / r0) / theta;
    double result = std::sqrt(k * k + 1.0) * q / k;
    // On the end radial (theta 0) or with no arc radius the spiral has no length: what is left
    // is the radial distance to the arc's end.
    if (!std::isfinite(result)) result = std::fabs(q);
    PathTrace("GUID", "Arc Dist:%5.2f thetaRad:%8.5f b:%8.5f rPpos:%5.2f rDiff:%10.7f", result, theta, k, r0, q);
    return result;
}

// The cases are tried in order, so close to the destination the end course wins however large the
// cross-track is. Courses are in tenths of a degree. The last case also overwrites `range` with
// the distance from the from fix, and desiredTrack keeps the caller's value when a fix latitude is
// invalid.
void ComputeDesiredTrack(Semicircle fromLat, Semicircle fromLon, Semicircle toLat, Semicircle toLon,
                         Semicircle lat, Semicircle lon, float& range, uint16_t bearing, uint16_t startCourse,
                         uint16_t endCourse, float crossTrack, int32_t toward, int16_t& desiredTrack)
{
    if (range <= kTerminalRange) {
        desiredTrack = static_cast<int16_t>(endCourse);
    } else if (std::fabs(crossTrack) <= kOnTrack) {
        float d = 0.0f, b = 0.0f;
        GeoDistBearing(lat, lon, toLat, toLon, d, b);
        const int32_t t = truncTenths(b);
        desiredTrack = static_cast<int16_t>(toward ? t : Mod3600(t + 1800));
    } else if (std::fabs(crossTrack) >= kFarOffTrack) {
        desiredTrack = static_cast<int16_t>(startCourse);
    } else if (validPosition(fromLat) && validPosition(toLat)) {
        float w = 0.0f, v = 0.0f, dft = 0.0f;
        GeoDistBearing(fromLat, fromLon, lat, lon, range, w);
        GeoDistBearing(fromLat, fromLon, toLat, toLon, dft, v);
        const double d = GeoArcFromNm(range);
        // The side along the leg follows from the distance and the cross-track by the spherical
        // Pythagoras, cos d = cos along * cos cross-track, which carries no sign.
        double along = d > kSmallDistance
                           ? std::acos(clampUnit(std::cos(d) / std::cos(GeoArcFromNm(crossTrack))))
                           : std::cos(static_cast<double>(w) - v) * d;
        along = std::fabs(along);
        double course = v;
        const int32_t rel = Mod3600(startCourse + 3600 - truncTenths(w));
        // More than 90 degrees off the start course means the position lies behind the from fix,
        // so the point is laid off the opposite way. Start course 900 and bearing 2600 give 1900:
        // behind.
        if (rel > 900 && rel < 2700) course += kPi;
        Semicircle qLat = 0, qLon = 0;
        PathDestination(fromLat, fromLon, GeoNmFromArc(along), course, qLat, qLon);
        float dq = 0.0f, bq = 0.0f;
        GeoDistBearing(qLat, qLon, toLat, toLon, dq, bq);
        int32_t dtk = truncTenths(bq);
        GeoDistBearing(toLat, toLon, qLat, qLon, dq, bq);
        // Compares the end course with the course from q to the destination, measured at the
        // destination. If q is past it, the bearing points back and is reversed: end course 900
        // with q due east gives 1800, and 2700 becomes 900.
        const int32_t diff = Mod3600(endCourse + 7200 - (truncTenths(bq) + 1800));
        if (diff > 900 && diff < 2700) {
            PathTrace("GUID", "DTK: BrgDiff:%d northBrg:%d", static_cast<int>(diff), static_cast<int>(dtk));
            dtk = Mod3600(dtk + 1800);
        }
        desiredTrack = static_cast<int16_t>(dtk);
    }
    PathTrace("GUID", "Rng:%5.2f BrgPPtoDest:%d CrsDept:%d CrsDest:%d DTK: %d", range, bearing, startCourse, endCourse,
              desiredTrack);
}

// Rounds down, so for positive y the result is not negative: -10 with 360 gives 350, where fmod
// would give -10.
double AngleMod(double x, double y) { return x - std::floor(x / y) * y; }

// Ground speed is in tenths of a knot: 10 nm at 1200 takes 300 s. At 1 kt or less the answer is 0,
// the same as on arrival.
void TimeToGo(float distance, uint16_t groundSpeed, int32_t& seconds)
{
    if (groundSpeed <= 10) {
        seconds = 0;
        return;
    }
    const int32_t s = TruncToInt32(static_cast<double>(distance) * 36000.0 / groundSpeed);
    seconds = s > kMaxTimeToGo ? kMaxTimeToGo : s;
}

// `time` is in tenths of a second, rounded: 104 still reads "in 10 s", 105 gives the steep turn
// text, and below 5 it reads "now". The course holds tenths of a degree in its low 15 bits, and
// the top bit picks the suffix. A word or glyph out of range falls back to the first entry.
void TurnAdvisoryText(int32_t word, int32_t glyph, uint16_t course, int32_t time, char* text, size_t size)
{
    if (text == nullptr || size == 0) return;
    const int32_t s = (time + 5) / 10;
    if (s > kAdvisorySeconds) {
        std::snprintf(text, size, "Steep Turn Ahead");
        return;
    }
    const char* w = kAdvisoryWords[word >= 0 && word < 3 ? word : 0];
    const char g[2] = {kAdvisoryGlyphs[glyph >= 0 && glyph < 4 ? glyph : 0], '\0'};
    const char suffix[2] = {(course & 0x8000) ? '\x9D' : '\x26', '\0'};
    const int degrees = ((course & 0x7FFF) + 5) / 10;
    if (s > 0) std::snprintf(text, size, "%s %s%03d%s in %d s", w, g, degrees, suffix, static_cast<int>(s));
    else std::snprintf(text, size, "%s %s%03d%s now", w, g, degrees, suffix);
}

void SecondsText(int32_t time, char* text, size_t size)
{
    if (text == nullptr || size == 0) return;
    // Rounded as in TurnAdvisoryText, so a time below 5 leaves an empty string.
    const int32_t s = (time + 5) / 10;
    if (s > 0) std::snprintf(text, size, " in %d sec", static_cast<int>(s));
    else text[0] = '\0';
}
