// Helpers of the path engine tests: points and legs in degrees, a plan image, distances.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>

#include "geo.h"
#include "pathdef.h"
#include "pathpoint.h"

namespace pathtest {

inline Semicircle semi(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

inline void setPoint(uint8_t* point, double latDeg, double lonDeg, int16_t type = 1)
{
    std::memset(point, 0, kWaypointRefSize);
    SetPointType(point, type);
    std::memcpy(point + kWptIdent, "FIX", 3);
    SetPointLatLon(point, semi(latDeg), semi(lonDeg));
}

inline void setPointSemi(uint8_t* point, Semicircle lat, Semicircle lon)
{
    std::memset(point, 0, kWaypointRefSize);
    SetPointType(point, 1);
    SetPointLatLon(point, lat, lon);
}

// Distance (nm) and bearing (degrees) on the ellipsoid at every range, as a reference (the engine's
// own short-range formula is flat).
inline double distance(const uint8_t* a, const uint8_t* b, double* bearingDeg = nullptr)
{
    double d = 0.0, brg = 0.0;
    GeoVincentyInverse(PointLat(a) * kDegreesPerSemicircle, PointLon(a) * kDegreesPerSemicircle,
                       PointLat(b) * kDegreesPerSemicircle, PointLon(b) * kDegreesPerSemicircle, d, brg);
    if (bearingDeg) *bearingDeg = brg * kDegreesPerRadian;
    return d;
}

// Cross-track (nm, positive left) of a point from the geodesic from `a` through `b`, for points
// within a few miles of `a`.
inline double offTrack(const uint8_t* a, const uint8_t* b, const uint8_t* point)
{
    double course = 0.0, brg = 0.0;
    distance(a, b, &course);
    const double d = distance(a, point, &brg);
    return -d * std::sin((brg - course) * kRadiansPerDegree);
}

// The point at `nm` along `courseDeg` from a point.
inline void placeFrom(uint8_t* out, const uint8_t* from, double nm, double courseDeg)
{
    double back = 0.0, lat = 0.0, lon = 0.0;
    GeoDirect(PointLat(from) * kDegreesPerSemicircle, PointLon(from) * kDegreesPerSemicircle, GeoArcFromNm(nm),
              courseDeg * kRadiansPerDegree, back, lat, lon);
    setPoint(out, lat, lon);
}

inline std::unique_ptr<NavPlanImage> makeImage(int legCount)
{
    auto image = std::make_unique<NavPlanImage>();
    std::memset(image.get(), 0, sizeof(NavPlanImage));
    image->header.legCount = static_cast<uint8_t>(legCount);
    image->header.activeLeg = -1;
    for (NavLeg& leg : image->legs) {
        leg.built = 1;
        leg.planningSpeed = 1500;
        leg.secondPhase = PHASE_ENR;
        leg.phase = PHASE_ENR;
    }
    return image;
}

inline PathPosition positionAt(double latDeg, double lonDeg, uint16_t speed = 1500, uint16_t track = 0)
{
    PathPosition p{};
    p.latitude = semi(latDeg);
    p.longitude = semi(lonDeg);
    p.valid = 1;
    p.groundSpeed = speed;
    p.trueTrack = track;
    return p;
}

}  // namespace pathtest
