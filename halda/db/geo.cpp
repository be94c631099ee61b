// Geodesy: inverse and direct problems on the WGS-84 ellipsoid and the flat short-range formula
// (see geo.h). Pure functions, no state, called from every process thread without a lock.
#include "geo.h"

#include "numutil.h"

#include <cmath>
#include <limits>

namespace {

// Sphere radius of the flat mid-latitude formula, NM.
constexpr double kFlatSphereRadiusNm = 3438.1450632411393;

// Inverse (Vincenty) constants.
constexpr double kInverseFlattening = 0.00335281066474;          // WGS-84 f
constexpr double kInverseOneMinusF = 0.99664718922526;           // 1 - f, reduced latitude
constexpr double kInverseSecondEccSq = 0.006739496742276435;     // e'^2
constexpr double kSemiMinorAxisNm = 3432.3716599596005;          // WGS-84 b, NM

// Direct series constants.
constexpr double kDirectOneMinusF = 0.9966471893352526;          // 1 - f
constexpr double kDirectSecondEccSq = 0.00673949674227;          // e'^2
constexpr double kDirectSecondEccSqOver8 = 0.00084243709278375;  // e'^2 / 8
constexpr double kDirectOnePointFiveF = 0.005029215997121028;    // 1.5 f
constexpr double kDirectFlattening = 0.003352810664747352;       // f

// Convergence of the inverse iteration: a change of lambda below this ends it.
constexpr double kLambdaTolerance = 1e-06;
// From this pass on an iteration whose change stops shrinking goes through the pole.
constexpr int kPassesBeforeDivergenceTest = 10;
// Hard stop for an iteration that keeps shrinking without ever reaching the tolerance; it never
// occurs for finite positions but keeps a malformed argument from spinning a caller's thread.
constexpr int kMaxPasses = 200;
// The pole and equator splits call the inverse again; a split of a split of a split is the most a
// real path needs.
constexpr int kMaxSplitDepth = 4;

double degreesOf(Semicircle s) { return static_cast<double>(s) * kDegreesPerSemicircle; }

void vincentyInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                     double& bearing, int depth);

// A degree-level inverse on semicircle positions, results rounded to float.
using DegreeInverse = void (*)(double, double, double, double, double&, double&);
void inverseInFloats(DegreeInverse solve, Semicircle lat1, Semicircle lon1, Semicircle lat2,
                     Semicircle lon2, float& distance, float& bearing)
{
    double d = 0.0, b = 0.0;
    solve(degreesOf(lat1), degreesOf(lon1), degreesOf(lat2), degreesOf(lon2), d, b);
    distance = static_cast<float>(d);
    bearing = static_cast<float>(b);
}

// Sum of two legs through a split point; the bearing is the first leg's.
void inverseThrough(double lat1, double lon1, double latM, double lonM, double lat2, double lon2,
                    double& distance, double& bearing, int depth)
{
    double d1 = 0.0, b1 = 0.0, d2 = 0.0, b2 = 0.0;
    vincentyInverse(lat1, lon1, latM, lonM, d1, b1, depth + 1);
    vincentyInverse(latM, lonM, lat2, lon2, d2, b2, depth + 1);
    distance = d1 + d2;
    bearing = b1;
}

void vincentyInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                     double& bearing, int depth)
{
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) ||
        !std::isfinite(lon2)) {
        distance = 0.0;
        bearing = 0.0;
        return;
    }
    const bool canSplit = depth < kMaxSplitDepth;

    // From a pole to the other hemisphere: split at the equator on the destination's meridian.
    if (canSplit && ((lat1 == -90.0 && lat2 > 0.0) || (lat1 == 90.0 && lat2 < 0.0))) {
        inverseThrough(lat1, lon1, 0.0, lon2, lat2, lon2, distance, bearing, depth);
        return;
    }

    // The signed shorter longitude difference, through the 32-bit wrap of semicircles.
    uint32_t wrapped = static_cast<uint32_t>(GeoSemicirclesFromDegrees(lon2)) -
                       static_cast<uint32_t>(GeoSemicirclesFromDegrees(lon1));
    const double L = static_cast<double>(static_cast<int32_t>(wrapped)) / kSemicirclesPerRadian;

    const double U1 = GeoReducedLat(lat1);
    const double U2 = GeoReducedLat(lat2);
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
    const double cosU1cosU2 = cosU1 * cosU2;
    const double sinU1sinU2 = sinU1 * sinU2;

    double lambda = L;
    double previousChange = 0.0;
    int pass = 0;
    double sigma = 0.0, sinSigma = 0.0, cosSigma = 0.0, cos2SigmaM = 0.0, cos2Alpha = 1.0;
    for (;;) {
        const double sinLambda = std::sin(lambda);
        const double cosLambda = std::cos(lambda);
        const double a = cosU2 * sinLambda;
        const double b = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(a * a + b * b);
        cosSigma = sinU1sinU2 + cosU1cosU2 * cosLambda;
        sigma = GeoAtan2(sinSigma, cosSigma);

        const double t = cosU1cosU2 * sinLambda;
        double sinAlpha;
        if (t == 0.0) {
            sinAlpha = 0.0;
            cos2Alpha = 1.0;
        } else {
            sinAlpha = t / sinSigma;
            cos2Alpha = 1.0 - sinAlpha * sinAlpha;
        }
        cos2SigmaM = (cos2Alpha == 0.0) ? 0.0 : cosSigma - 2.0 * sinU1sinU2 / cos2Alpha;

        const double f = kInverseFlattening;
        const double Cf = (f / 16.0) * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
        const double newLambda =
            L + (1.0 - Cf) * f * sinAlpha *
                    (sigma + Cf * sinSigma *
                                 (cos2SigmaM + Cf * cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0)));
        const double change = newLambda - lambda;
        if (std::fabs(change) < kLambdaTolerance) {
            lambda = newLambda;
            break;
        }
        // Nearly antipodal points: once the change stops shrinking, go via the pole on the
        // start's side.
        const bool diverging = pass >= kPassesBeforeDivergenceTest &&
                               !(std::fabs(previousChange) > std::fabs(change));
        if ((diverging || pass >= kMaxPasses) && canSplit) {
            const double pole = (lat1 >= 0.0) ? 90.0 : -90.0;
            inverseThrough(lat1, lon1, pole, 0.0, lat2, lon2, distance, bearing, depth);
            return;
        }
        if (pass >= kMaxPasses) {   // too deep to split again: keep the last pass
            lambda = newLambda;
            break;
        }
        previousChange = change;
        lambda = newLambda;
        ++pass;
    }

    const double u2 = kInverseSecondEccSq * cos2Alpha;
    const double A = 1.0 + (u2 / 64.0) * (16.0 - 3.0 * u2);
    const double B = (u2 / 8.0) * (2.0 - u2);
    const double dSigma =
        B * sinSigma * (cos2SigmaM + (B / 4.0) * cosSigma * (2.0 * cos2SigmaM * cos2SigmaM - 1.0));
    distance = kSemiMinorAxisNm * A * (sigma - dSigma);

    if (lat1 == 90.0 || lat1 == -90.0) {
        // From a pole every direction is south (north): the bearing names the meridian.
        bearing = lon2 * kRadiansPerDegree;
        return;
    }
    const double y = cosU2 * std::sin(lambda);
    const double x = cosU1 * sinU2 - sinU1 * cosU2 * std::cos(lambda);
    bearing = (y == 0.0 && x == 0.0) ? 0.0 : GeoAtan2(y, x);
    if (static_cast<float>(bearing) < 0.0f) bearing += kTwoPi;
}

}  // namespace

double GeoArcFromNm(double nm) { return nm * kMetresPerNm / kWgs84EquatorialRadiusM; }

float GeoArcFromNmF(float nm) { return static_cast<float>(GeoArcFromNm(nm)); }

double GeoNmFromArc(double arc) { return arc * kWgs84EquatorialRadiusM / kMetresPerNm; }

Semicircle GeoSemicirclesFromDegrees(double degrees)
{
    if (!std::isfinite(degrees)) return 0;
    // 360 degrees are exactly 2^32 semicircles: reduce first so the product fits an int64, then
    // wrap the truncated count into 32 bits.
    const double reduced = std::fmod(degrees, 360.0);
    const int64_t count = static_cast<int64_t>(std::trunc(reduced * kSemicirclesPerDegree));
    return static_cast<Semicircle>(static_cast<uint32_t>(static_cast<uint64_t>(count)));
}

// ---- semicircle level -----------------------------------------------------------------------------

void GeoDistBearing(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                    float& distance, float& bearing)
{
    const int64_t dLat = static_cast<int64_t>(lat1) - static_cast<int64_t>(lat2);
    if (dLat >= 0x80000 || dLat <= -0x80000) {
        GeoDistBearingVincenty(lat1, lon1, lat2, lon2, distance, bearing);
        return;
    }
    // Halved longitudes cannot overflow; near 2^31 apart means close across the 180 meridian.
    int64_t dLon = static_cast<int64_t>(lon1 >> 1) - static_cast<int64_t>(lon2 >> 1);
    if (dLon < 0) dLon = -dLon;
    if (dLon < 0x40000 || dLon > 0x7FFC0000) {
        GeoDistBearingFlat(lat1, lon1, lat2, lon2, distance, bearing);
    } else {
        GeoDistBearingVincenty(lat1, lon1, lat2, lon2, distance, bearing);
    }
}

void GeoDistBearingInt(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                       int32_t& distance, int16_t& bearing)
{
    double d = 0.0, b = 0.0;
    GeoInverse(degreesOf(lat1), degreesOf(lon1), degreesOf(lat2), degreesOf(lon2), d, b);
    distance = TruncToInt32(d * 10.0 + 0.5);
    bearing = TruncToInt16(b * kDegreesPerRadian + 0.5);
}

void GeoDistBearingFlat(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                        float& distance, float& bearing)
{
    inverseInFloats(GeoShortInverse, lat1, lon1, lat2, lon2, distance, bearing);
}

void GeoDistBearingVincenty(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                            float& distance, float& bearing)
{
    inverseInFloats(GeoVincentyInverse, lat1, lon1, lat2, lon2, distance, bearing);
}

// ---- degree and radian level ----------------------------------------------------------------------

void GeoInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                double& bearing)
{
    if (std::fabs(lat1 - lat2) < 0.34 && std::fabs(GeoAngleDiff(lon1, lon2)) < 0.34) {
        GeoShortInverse(lat1, lon1, lat2, lon2, distance, bearing);
    } else {
        GeoVincentyInverse(lat1, lon1, lat2, lon2, distance, bearing);
    }
}

void GeoShortInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                     double& bearing)
{
    const double phi1 = lat1 * kRadiansPerDegree;
    const double phi2 = lat2 * kRadiansPerDegree;
    const double midLat = (phi1 + phi2) / 2.0;
    double sign = (lon1 > lon2) ? -1.0 : 1.0;
    double dLon = std::fabs(lon2 - lon1) * kRadiansPerDegree;
    if (dLon > kPi) {   // the short way is across the 180 meridian
        dLon = kTwoPi - dLon;
        sign = -sign;
    }
    const double x = std::cos(midLat) * dLon;
    const double dLat = phi2 - phi1;
    distance = std::sqrt(dLat * dLat + x * x) * kFlatSphereRadiusNm;
    bearing = std::atan2(x, dLat);
    if (sign < 0.0) bearing = kTwoPi - bearing;
}

void GeoVincentyInverse(double lat1, double lon1, double lat2, double lon2, double& distance,
                        double& bearing)
{
    vincentyInverse(lat1, lon1, lat2, lon2, distance, bearing, 0);
}

double GeoReducedLat(double latitude)
{
    const double phi = latitude * kRadiansPerDegree;
    return GeoAtan2(kInverseOneMinusF * std::sin(phi), std::cos(phi));
}

void GeoDirect(double lat1, double lon1, double arc, double course, double& backAzimuth,
               double& lat2, double& lon2)
{
    if (arc == 0.0) {
        lat2 = lat1;
        lon2 = lon1;
        backAzimuth = 0.0;
        return;
    }
    // Whole turns add nothing.
    double turns = 0.0;
    arc = std::modf(arc / kTwoPi, &turns) * kTwoPi;

    if (lat1 > 180.0) lat1 -= 180.0;
    if (lat1 > 90.0) lat1 = 90.0;
    if (lat1 < -90.0) lat1 = -90.0;

    if (course > kTwoPi) {
        course -= kTwoPi;
    } else if (course < 0.0) {
        course += kTwoPi;
    }

    // From a pole the course names the meridian to leave along; the only way out is south
    // (north from the south pole).
    const bool atPole = (lat1 == 90.0 || lat1 == -90.0);
    double meridian = 0.0;
    if (atPole) {
        meridian = course;
        course = (lat1 == 90.0) ? kPi : 0.0;
    }

    if (course == 0.0 || course == kPi) {
        // Along a meridian: past the pole the path continues on the opposite meridian.
        const double pole = (course == 0.0) ? 90.0 : -90.0;
        double toPole = 0.0, unused = 0.0;
        GeoInverse(lat1, lon1, pole, lon1, toPole, unused);
        const double rest = arc - GeoArcFromNm(toPole);
        if (rest > 0.0) {
            double opposite = atPole ? course + kPi : lon1 * kRadiansPerDegree + kPi;
            GeoWrapPi(opposite);
            GeoDirect(pole, 0.0, rest, opposite, backAzimuth, lat2, lon2);
            return;
        }
    }

    const double phi1 = lat1 / kDegreesPerRadian;
    const double lambda1 = lon1 / kDegreesPerRadian;
    const double beta1 = std::atan(std::tan(phi1) * kDirectOneMinusF);
    const double sb = std::sin(beta1), cb = std::cos(beta1);
    const double sa = std::sin(course), ca = std::cos(course);
    const double g = cb * ca;
    const double c0 = cb * sa;
    const double k = 1.0 + kDirectSecondEccSq * sb * sb / 2.0;
    const double m = (1.0 - c0 * c0) * k;

    const double phiS = arc / kDirectOneMinusF;
    const double s = std::sin(phiS), c = std::cos(phiS);
    const double a = (sb * sb * c + g * sb * s) * k;

    // Sodano's series for the arc on the auxiliary sphere; the e'^4 terms carry their full
    // coefficients (5/8 a^2, 11/64 m^2 phiS, 3/8 a m) factored by e'^2 / 8.
    double delta =
        phiS + kDirectSecondEccSqOver8 *
                   (2.0 * m * (s * c - phiS) - 4.0 * a * s +
                    kDirectSecondEccSq *
                        (5.0 * a * a * s * c +
                         m * m * ((1.375 - c * c) * phiS + (1.25 * c * c - 1.625) * s * c) +
                         a * m * (3.0 * s + (2.0 * phiS - 5.0 * s * c) * c)));
    if (delta < 0.0) delta += kTwoPi;
    const double sd = std::sin(delta), cd = std::cos(delta);

    if (atPole) {
        backAzimuth = course + kPi;
    } else {
        backAzimuth = (c0 == 0.0) ? 0.0 : kHalfPi - std::atan((g * cd - sb * sd) / c0);
        if (course <= kPi) backAzimuth += kPi;
        if (backAzimuth < 0.0) backAzimuth += kTwoPi;
    }

    const double w = sa * sd;
    double lambdaP = (w == 0.0) ? 0.0 : kHalfPi - std::atan((cb * cd - sb * sd * ca) / w);
    if (course > kPi) {
        lambdaP -= kPi;
    } else if (course < kPi && delta > kPi) {
        lambdaP += kPi;
    }

    const double D = kDirectFlattening *
                     (kDirectOnePointFiveF * (a * s + m * (phiS - s * c) / 2.0) - phiS);
    double lon = atPole ? meridian : lambda1 + lambdaP + c0 * D;
    GeoWrapPi(lon);

    const double north = sb * cd + g * sd;
    const double across = g * cd - sb * sd;
    const double underRoot = c0 * c0 + across * across;
    double lat;
    if (underRoot == 0.0) {
        lat = (north < 0.0) ? -kHalfPi : kHalfPi;
    } else {
        lat = std::atan(north / (kDirectOneMinusF * std::sqrt(underRoot)));
    }
    lat2 = lat * kDegreesPerRadian;
    lon2 = lon * kDegreesPerRadian;
}

void GeoDestination(float lat, float lon, float arc, float course, float& backAzimuth,
                    float& lat2, float& lon2)
{
    double back = 0.0, latOut = 0.0, lonOut = 0.0;
    GeoDirect(static_cast<double>(lat) * kDegreesPerRadian,
              static_cast<double>(lon) * kDegreesPerRadian, arc, course, back, latOut, lonOut);
    backAzimuth = static_cast<float>(back);
    lat2 = static_cast<float>(latOut * kRadiansPerDegree);
    lon2 = static_cast<float>(lonOut * kRadiansPerDegree);
}

double GeoAtan2(double y, double x)
{
    double d = (x == 0.0) ? kHalfPi : std::atan(y / x);
    if (x < 0.0) {
        d += kPi;
    } else if (y >= 0.0) {
        // first quadrant as it stands
    } else if (x == 0.0) {
        d += kPi;
    } else {
        d += kTwoPi;
    }
    return d;
}

double GeoAngleDiff(double a, double b)
{
    double d = a - b;
    if (d < -180.0) {
        d += 360.0;
    } else if (d > 180.0) {
        d -= 360.0;
    }
    return d;
}

void GeoWrapPi(double& angle)
{
    if (angle > kPi) {
        angle -= kTwoPi;
    } else if (angle < -kPi) {
        angle += kTwoPi;
    }
}
