// Map projection (see navmap.h). One MapProjection per thread, written by the Set calls and read
// by the projections of the same thread, so no lock is needed.
#include "navmap.h"

#include <algorithm>
#include <cmath>

#include "geo.h"

namespace {

// Turns latitude and longitude into window pixels from state built up in steps. The Set calls
// store the window, derive degree spans and sines from range, scale latitude and rotation, and
// finally place the centre, copying rotation and spans into the latched fields. MapProject then
// picks a path by centre latitude: turn the point with MapRotate and scale it linearly, or hand it
// to MapProjectPolar. The Semi variants convert their units and pass on to the same code.
thread_local MapProjection g_projection;

// The centre latitudes beyond which the stereographic projection takes over.
constexpr double kPolarNorthDeg = 84.0;
constexpr double kPolarSouthDeg = -80.0;
constexpr double kMasPerDegree = 3600000.0;
// Twice the sphere radius of 3438.145 NM: the stereographic plane's scale.
constexpr double kStereographicDiameterNm = 6876.290126;

// Semicircles to milliseconds of arc, truncated (always within int32: 180 degrees = 648e6).
int32_t masOfSemicircles(Semicircle s)
{
    return static_cast<int32_t>(std::trunc(static_cast<double>(s) * kDegreesPerSemicircle * kMasPerDegree));
}

}  // namespace

const MapProjection& MapGetProjection() { return g_projection; }

void MapSetWindow(int32_t x0, int32_t y0, uint8_t radius, uint16_t width, uint16_t height)
{
    g_projection.x0 = x0;
    g_projection.y0 = y0;
    g_projection.radius = radius;
    g_projection.radiusSquared = static_cast<int32_t>(radius) * radius;
    g_projection.width = width;
    g_projection.height = height;
}

void MapSetScale(int32_t scaleLatMas, double rangeNm, float rotationDeg)
{
    MapProjection& p = g_projection;
    // A degree of longitude shrinks with this cosine, so at scale latitude 60 a 60 NM range spans
    // 1 degree of latitude but 2 of longitude. The division below needs a scale latitude short of
    // the poles.
    p.cosScaleLat = std::cos(scaleLatMas / kMasPerDegree * kRadiansPerDegree);
    p.range = rangeNm;
    p.rangeDegLat = rangeNm / 60.0;
    p.rangeDegLon = rangeNm / 60.0 / p.cosScaleLat;
    p.rotation = rotationDeg;
    p.sinRotation = std::sin(p.rotation * kRadiansPerDegree);
    p.cosRotation = std::cos(p.rotation * kRadiansPerDegree);
}

void MapSetScaleSemi(Semicircle scaleLat, double rangeNm, float rotationDeg)
{
    MapSetScale(masOfSemicircles(scaleLat), rangeNm, rotationDeg);
}

void MapSetCentre(int32_t latMas, int32_t lonMas)
{
    MapProjection& p = g_projection;
    p.centreLatDeg = latMas / kMasPerDegree;
    p.centreLonDeg = lonMas / kMasPerDegree;
    p.centreLatRad = p.centreLatDeg * kRadiansPerDegree;
    p.centreLonRad = p.centreLonDeg * kRadiansPerDegree;
    p.cosCentreLat = std::cos(p.centreLatRad);
    p.sinCentreLat = std::sin(p.centreLatRad);
    // Copies what MapSetScale derived, so a scale set after this call leaves these four values as
    // they were.
    p.latchedSinRotation = p.sinRotation;
    p.latchedCosRotation = p.cosRotation;
    p.latchedRangeDegLat = p.rangeDegLat;
    p.latchedRangeDegLon = p.rangeDegLon;
}

void MapSetCentreSemi(Semicircle lat, Semicircle lon)
{
    MapSetCentre(masOfSemicircles(lat), masOfSemicircles(lon));
}

int32_t MapProject(MapPoint& out, double lat, double lon)
{
    const MapProjection& p = g_projection;
    out = MapPoint{};
    double x, y;
    // The negated comparison also sends a centre latitude that is not a number to the
    // stereographic branch.
    if (p.centreLatDeg > kPolarNorthDeg || !(p.centreLatDeg >= kPolarSouthDeg)) {
        MapPoint polar;
        MapProjectPolar(polar, GeoSemicirclesFromDegrees(lat), GeoSemicirclesFromDegrees(lon));
        x = std::trunc(static_cast<double>(polar.x) + 0.5);
        y = std::trunc(static_cast<double>(polar.y) + 0.5);
    } else {
        // Overwrites the local lat and lon with the turned position, so the linear steps below
        // need no rotation of their own.
        MapRotate(lat, lon, p.latchedSinRotation, p.latchedCosRotation);
        // Screen y grows downward, hence centre minus point. With radius 100 and a range of 60 NM,
        // a point half a degree north lands 50 pixels above y0.
        y = std::trunc(p.y0 + p.radius * (p.centreLatDeg - lat) / p.latchedRangeDegLat + 0.5);
        const double d = GeoAngleDiff(lon, p.centreLonDeg);
        x = std::trunc(p.x0 + p.radius * d / p.latchedRangeDegLon + 0.5);
    }
    // Without a scale (range 0) there is no point to draw; callers convert these to integers.
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
    // The rounded pixel is tested and the edges count as outside: x = 0 and x = width both give 0.
    return (x > 0.0 && x < p.width && y > 0.0 && y < p.height) ? 1 : 0;
}

int32_t MapProjectSemi(MapPoint& out, Semicircle lat, Semicircle lon)
{
    double latDeg = static_cast<double>(lat) * kDegreesPerSemicircle;
    double lonDeg = static_cast<double>(lon) * kDegreesPerSemicircle;
    if (latDeg > 90.0) latDeg -= 180.0;
    if (lonDeg > 180.0) lonDeg -= 360.0;
    return MapProject(out, latDeg, lonDeg);
}

void MapProjectPolar(MapPoint& out, Semicircle lat, Semicircle lon)
{
    const MapProjection& p = g_projection;
    const double phi = static_cast<double>(lat) / kSemicirclesPerRadian;
    const double dPhi = phi - p.centreLatRad;
    // The 32-bit difference wraps through 180 degrees: the shorter way round.
    const uint32_t wrapped = static_cast<uint32_t>(lon) -
                             static_cast<uint32_t>(GeoSemicirclesFromDegrees(p.centreLonDeg));
    // Read as signed, the difference from a centre at 179 degrees to a point at -179 is +2
    // degrees, not -358.
    const double dLambda = static_cast<double>(static_cast<int32_t>(wrapped)) * kPi / 2147483648.0;

    const double sinHalfLat = std::sin(dPhi / 2.0);
    const double sinHalfLon = std::sin(dLambda / 2.0);
    const double cosPhi = std::cos(phi);
    double a = sinHalfLat * sinHalfLat + p.cosCentreLat * cosPhi * sinHalfLon * sinHalfLon;
    // Rounding can push the haversine term slightly past 0 or 1, where the square root or arcsine
    // would give no number.
    a = std::clamp(a, 0.0, 1.0);
    const double sigma = 2.0 * std::asin(std::sqrt(a));

    const double d = kStereographicDiameterNm * std::tan(sigma / 2.0);
    const double r = p.radius * d / p.range;
    // Bearing from the centre to the point, clockwise from north; taking off the rotation makes it
    // an angle from screen up.
    const double theta = GeoAtan2(std::sin(dLambda) * cosPhi,
                                  p.cosCentreLat * std::sin(phi) - p.sinCentreLat * cosPhi * std::cos(dLambda));
    const double turn = theta - p.rotation * kRadiansPerDegree;
    out.x = static_cast<float>(p.x0 + std::sin(turn) * r);
    out.y = static_cast<float>(p.y0 - std::cos(turn) * r);
}

void MapRotate(double& lat, double& lon, double sinRotation, double cosRotation)
{
    const MapProjection& p = g_projection;
    // Scaling by the cosine puts east and north in the same unit, so the turn keeps shapes; the
    // longitude is divided back afterwards. With rotation 90, a point 1 degree due east at scale
    // latitude 0 comes out 1 degree north.
    const double east = GeoAngleDiff(lon, p.centreLonDeg) * p.cosScaleLat;
    const double north = lat - p.centreLatDeg;
    lon = MapNormLon((east * cosRotation - north * sinRotation) / p.cosScaleLat, p.centreLonDeg);
    lat = sinRotation * east + cosRotation * north + p.centreLatDeg;
}

double MapNormLon(double a, double b)
{
    const double s = a + b;
    // 170 + 20 gives -170, while exactly 180 or -180 stays as it is. One step is enough for sums
    // within 540 degrees either way.
    if (s < -180.0) return s + 360.0;
    if (s > 180.0) return s - 360.0;
    return s;
}
