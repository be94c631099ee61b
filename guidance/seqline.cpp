// Sequencing lines (see seqline.h). No state.
#include "seqline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "crosstrack.h"
#include "dbutil.h"
#include "geo.h"
#include "numutil.h"
#include "pathpoint.h"

namespace {

constexpr float kRadPerSemiF = 1.4629181e-09f;
constexpr Semicircle kHighLatitude = 1014089500;       // 85 degrees
constexpr double kNorthSouth = 0.03490658503988659;    // 2 degrees
constexpr double kEastWest = 0.0349066;
constexpr int64_t kOneDegree = 23860929;               // semicircles (23860929.42)
constexpr int32_t kAcuteTrackWindow = 601;

float radiansOf(Semicircle s) { return static_cast<float>(s) * kRadPerSemiF; }

double bearingBetween(const uint8_t* a, const uint8_t* b)
{
    float d = 0.0f, brg = 0.0f;
    GeoDistBearing(PointLat(a), PointLon(a), PointLat(b), PointLon(b), d, brg);
    return brg;
}

// alpha corrected for the convergence of the meridians, within -pi/2..pi/2.
double correctedAlpha(double a, Semicircle lat)
{
    // A degree of longitude covers only cos(latitude) of the ground a degree of latitude does, so
    // the tangent grows by 1/cos: at latitude 60 a perpendicular lying at 45 degrees becomes
    // atan(1 / 0.5), about 63.4 degrees, in the latitude/longitude plane.
    double alpha = std::atan(std::tan(a - kHalfPi) / std::cos(radiansOf(lat)));
    if (alpha > kHalfPi) alpha -= kPi;
    else if (alpha < -kHalfPi) alpha += kPi;
    return alpha;
}

// Semicircles one degree away, wrapped through 180 degrees as the 32-bit angle does.
Semicircle shifted(Semicircle s, int64_t by)
{
    // The sum is taken in 64 bits, where it cannot overflow, then cut to 32, so a longitude pushed
    // past 180 degrees east comes out on the west side.
    return static_cast<Semicircle>(static_cast<uint32_t>(static_cast<int64_t>(s) + by));
}

}  // namespace

// Reads line.alpha, so the caller sets it first. Directions near an axis snap to it, because the
// slope grows without bound toward north-south. The side records where the from point lies, so a
// crossing is the move to the other side.
void SeqLineBuild(const uint8_t* from, const uint8_t* to, float beta, SequenceLine& line)
{
    std::memcpy(line.from, from, kWaypointRefSize);
    std::memcpy(line.to, to, kWaypointRefSize);
    const float toLat = radiansOf(PointLat(to));
    const float toLon = radiansOf(PointLon(to));
    line.longitude = toLon;
    line.side = 0;
    if (std::fabs(line.alpha) < kNorthSouth) {
        line.alpha = 0.0f;
        line.intercept = toLon;
        // A bearing over 180 degrees puts the from point west of the fix, so the line is crossed
        // as longitude rises.
        line.side = beta > kPi ? 1 : 0;
        PathTrace("SEQ", "SEQ PHI ZERO, ToLonRad %5.4f, Alpha %5.4f LessThan: %d", toLon, line.alpha,
                  static_cast<int>(line.side));
    } else if (std::fabs(kHalfPi - line.alpha) < kEastWest) {
        line.alpha = static_cast<float>(kHalfPi);
        line.slope = 0.0f;
        line.intercept = toLat;
        line.side = (beta > kHalfPi && beta < 3.0 * kHalfPi) ? 1 : 0;
    } else {
        line.slope = static_cast<float>(std::tan(kHalfPi - line.alpha));
        line.intercept = toLat - toLon * line.slope;
        const float fromLat = radiansOf(PointLat(from));
        const float fromLon = UnwrapAngle(toLon, radiansOf(PointLon(from)));
        // In radians, slope 1 through a fix at latitude 0.7, longitude 0.2 has intercept 0.5; a
        // from point at 0.6, 0.2 gives 0.4, below it, so side is 1.
        line.side = (fromLat - fromLon * line.slope < line.intercept) ? 1 : 0;
    }
}

void SeqLineBisector(const uint8_t* from, const uint8_t* to, const uint8_t* next, SequenceLine& line)
{
    std::memcpy(line.next, next, kWaypointRefSize);
    const double a = bearingBetween(to, from);
    const double b = bearingBetween(to, next);
    line.nextCourse = static_cast<uint16_t>(Mod3600(TenthsOfRadians(b)));
    // When the bearings straddle north the mean points the opposite way, which is still the same
    // line: 350 and 130 degrees give 240, whose other end is 60.
    double alpha = (a + b) / 2.0;
    const double gap = std::fabs(b - a);
    if (gap < kPi / 3.0 || kTwoPi - gap < kPi / 3.0) {
        line.acute = 1;
        alpha = b;
    } else {
        line.acute = 0;
    }
    const Semicircle toLat = PointLat(to);
    if (std::abs(static_cast<int64_t>(toLat)) < kHighLatitude)
        alpha = std::atan(std::tan(alpha) / std::cos(radiansOf(toLat)));
    // From 85 degrees of latitude on, the raw mean arrives here unreduced: 200 degrees becomes 20,
    // 300 becomes -60.
    if (alpha >= kHalfPi) alpha -= alpha <= 3.0 * kHalfPi ? kPi : kTwoPi;
    line.alpha = static_cast<float>(alpha);
    SeqLineBuild(from, to, static_cast<float>(a), line);
    PathTrace("SEQ", "SEQ BISECTOR, alpha %5.4f, beta: %5.4f phi: %5.4f acute: %d", alpha, a, b,
              static_cast<int>(line.acute));
}

void SeqLinePerpendicular(const uint8_t* from, const uint8_t* to, SequenceLine& line)
{
    line.acute = 0;
    const double a = bearingBetween(to, from);
    line.alpha = static_cast<float>(correctedAlpha(a, PointLat(to)));
    SeqLineBuild(from, to, static_cast<float>(a), line);
    PathTrace("SEQ", "SEQ PERP, alpha %5.4f, Next Crs: %d", line.alpha, line.nextCourse);
}

void SeqLineCoursePerpendicular(const uint8_t* to, uint16_t course, SequenceLine& line)
{
    line.acute = 0;
    double a = RadiansOfTenths(course) + kPi;
    if (a >= kTwoPi) a -= kTwoPi;
    line.alpha = static_cast<float>(correctedAlpha(a, PointLat(to)));
    uint8_t behind[kWaypointRefSize];
    std::memcpy(behind, to, kWaypointRefSize);
    // A made-up point behind the fix on both axes, southwest of it for course 045. SeqLineBuild
    // derives from it just the side of a sloped line, so its exact place matters little.
    const Semicircle lon = shifted(PointLon(to), course < 1800 ? -kOneDegree : kOneDegree);
    const Semicircle lat = shifted(PointLat(to), (course > 900 && course < 2700) ? kOneDegree : -kOneDegree);
    SetPointLatLon(behind, lat, lon);
    SeqLineBuild(behind, to, static_cast<float>(a), line);
    PathTrace("SEQ", "SEQ BY COURSE PERP, alpha %5.4f, CrsToWpt: %d", line.alpha, course);
}

// Tells where the position is now, with no memory of earlier calls, so it can return 1 again
// beyond the line. A value equal to the intercept is not a crossing.
uint32_t SeqLineCrossed(const SequenceLine& line, const PathPosition& position, float maxCrossTrack)
{
    const float lon = UnwrapAngle(line.longitude, radiansOf(position.longitude));
    float v = 0.0f;
    if (line.alpha == 0.0f) {
        v = lon;
        PathTrace("SEQ", "PHI ZERO, DestLonRad %5.4f, PPLonRad: %5.4f", line.longitude, lon);
    } else {
        v = radiansOf(position.latitude) - lon * line.slope;
    }
    bool crossed = false;
    if (line.acute) {
        int32_t d = std::abs(static_cast<int32_t>(position.trueTrack) - line.nextCourse);
        // 350 against 10 degrees differs by 3400 tenths, folded here to 200.
        if (d > 1800) d = 3600 - d;
        // After so sharp a turn the next leg runs back close to the inbound one, so a small
        // cross-track alone could pass before the fix; the track must also be within 60.0 degrees
        // of the next course.
        if (d < kAcuteTrackWindow) {
            float x = 0.0f;
            CrossTrackDistance(PointLat(line.to), PointLon(line.to), position.latitude, position.longitude,
                               PointLat(line.next), PointLon(line.next), x);
            PathTrace("SEQ", "Acute Angle: DeltaTrk %d xtd %5.2f maxXTD %5.2f", static_cast<int>(d), x, maxCrossTrack);
            crossed = std::fabs(x) <= maxCrossTrack;
        }
    } else {
        crossed = line.side ? v > line.intercept : v < line.intercept;
    }
    if (crossed)
        PathTrace("SEQ", "NEW SEQ, Phi %5.2f Slope %5.2f LessThan %d InEqual %5.2f Next Crs: %d", line.alpha, line.slope,
                  static_cast<int>(line.side), v, line.nextCourse);
    return crossed ? 1u : 0u;
}
