// Geodesy shared by every subsystem: distance and initial bearing between two positions (the
// inverse problem), the position reached along a course (the direct problem), and the angle
// helpers that go with them.
//
// Short distances use a flat mid-latitude formula on a sphere; longer ones Vincenty's inverse
// iteration on the WGS-84 ellipsoid; the direct problem is a closed series on the ellipsoid with
// special handling of the poles and the meridians.
//
// Accuracy (checked against GeographicLib in the tests):
//   - ellipsoidal inverse: distance within 0.005 NM, bearing within 0.01 degree, except for nearly
//     antipodal pairs (routed through a pole) and starts exactly at a pole;
//   - flat inverse (positions less than about 0.044 degree apart on the semicircle interface):
//     the sphere's error, up to about 0.6 % of the distance and 0.25 degree of bearing;
//   - direct: within 10 m of the ellipsoidal destination for arcs formed with GeoArcFromNm.
//
// No state: every function is pure and re-entrant, called from any thread without a lock.
#pragma once

#include <cstdint>

#include "geo_types.h"

// ---- angle units --------------------------------------------------------------------------------
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kDegreesPerSemicircle = 8.381903171539307e-08;     // 180 / 2^31
constexpr double kSemicirclesPerDegree = 11930464.711111112;        // 2^31 / 180
constexpr double kSemicirclesPerRadian = 683565275.5764316;         // 2^31 / pi
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// WGS-84 equatorial radius in metres and the international nautical mile in metres.
constexpr double kWgs84EquatorialRadiusM = 6378137.0;
constexpr double kMetresPerNm = 1852.0;

// The arc in radians that GeoDirect and GeoDestination take for a distance in nautical miles:
// the distance over the WGS-84 equatorial radius, which is what the direct series expects. (An
// arc of one arc-minute per mile lands every destination 0.18 % too far.)
//
// Every caller of GeoDirect and GeoDestination forms the arc with GeoArcFromNm (or GeoArcFromNmF
// in single precision), never as nm x 0.00029088821 or nm / 3437.7468 (one arc-minute per mile):
// those land the destination 0.18 % too far.
double GeoArcFromNm(double nm);
// GeoArcFromNm for float callers (GeoDestination): computed in double, rounded once to float.
float GeoArcFromNmF(float nm);
// The inverse of GeoArcFromNm.
double GeoNmFromArc(double arc);

// Degrees to semicircles, truncated toward zero and wrapped through 180 degrees in two's
// complement (180 and -180 degrees both give -2^31). A non-finite value gives 0.
Semicircle GeoSemicirclesFromDegrees(double degrees);

// ---- semicircle level -----------------------------------------------------------------------------
// Distance (NM) and initial true bearing (radians, 0..2 pi) from point 1 to point 2; the flat
// formula when the points are less than 0x80000 semicircles apart in latitude and longitude,
// the ellipsoidal one otherwise.
void GeoDistBearing(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                    float& distance, float& bearing);
// Through GeoInverse: distance in tenths of a NM (rounded), bearing in whole degrees 0..360
// (rounded, so 360 occurs for a bearing just below 2 pi).
void GeoDistBearingInt(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                       int32_t& distance, int16_t& bearing);
void GeoDistBearingFlat(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                        float& distance, float& bearing);
void GeoDistBearingVincenty(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                            float& distance, float& bearing);

// ---- degree and radian level ----------------------------------------------------------------------
// Positions in degrees; distance in NM; bearing in radians.
void GeoInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                double& bearing);
void GeoShortInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                     double& bearing);
void GeoVincentyInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                        double& bearing);
// Reduced latitude in radians, 0..2 pi (so negative latitudes come out above pi).
double GeoReducedLat(double latitude);

// Position reached from (lat1, lon1) (degrees) along `course` (radians, true) for `arc`
// (radians, GeoArcFromNm). From a pole, `course` names the meridian to leave along (radians of
// longitude). Results in degrees; the back azimuth in radians.
void GeoDirect(double lat1, double lon1, double arc, double course, double& backAzimuth,
               double& lat2, double& lon2);
// GeoDirect in float radians at both ends.
void GeoDestination(float lat, float lon, float arc, float course, float& backAzimuth,
                    float& lat2, float& lon2);

// atan(y / x) brought into 0..2 pi; pi/2 when x is 0 (so GeoAtan2(0, 0) is pi/2).
double GeoAtan2(double y, double x);
// a - b (degrees) folded once into -180..180 (both ends kept).
double GeoAngleDiff(double a, double b);
// One step of 2 pi toward -pi..pi.
void GeoWrapPi(double& angle);
