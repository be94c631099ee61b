// Turn geometry (see turngeom.h). No state.
#include "turngeom.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "geo.h"
#include "numutil.h"
#include "pathpoint.h"

namespace {

// radius (nm) = ground speed (kt)^2 x factor / tan(bank).
constexpr double kTurnRadiusFactor = 1.458e-05;
// Ground speed (kt) over this is the radius of a 3-degree-per-second turn (60 pi).
constexpr double kStandardRateDivisor = 188.49555921538757;
// Degrees of a track change over this are half the change in radians (2 x 180 / pi).
constexpr double kDegreesPerHalfRadian = 114.59155902616465;
constexpr uint16_t kMinBank = 5;
constexpr float kHoldBankAltitude = 24500.0f;
constexpr uint16_t kHighHoldBank = 150;
constexpr double kMaxSizedChange = 120.0;
constexpr float kMinDirectRadius = 0.01f;
// A turn arc tighter than this (nm) is no turn: the piece gets no direction.
constexpr float kMinArcRadius = 0.1f;
constexpr double kFullTurnNoise = 1e-5;   // radians
// Tenths of a minute x tenths of a knot to nm (one minute is the speed / 600).
constexpr double kTimedLengthDivisor = 6000.0;

// The two caps nearly meet at the split: 2.38 nm x tan(23 degrees) is about 1.01 nm, next to the
// 1.0 nm anticipation cap, so the result hardly jumps at 46 degrees.
struct TurnLimit {
    float anticipationCap;   // changes up to 46 degrees
    float radiusCap;         // larger changes
};

// Limits by phase: ImA, InA, (DP, MsA, Apr), any other phase below 19,500 ft.
constexpr TurnLimit kLimitImA{1.0f, 2.38f};
constexpr TurnLimit kLimitInA{1.45f, 3.41f};
constexpr TurnLimit kLimitTerminal{1.78f, 4.18f};
constexpr TurnLimit kLimitLow{3.65f, 8.59f};
constexpr double kLimitChangeSplit = 46.0;
constexpr int32_t kHighAltitude = 19500;
// Here the caps swap places: the radius is capped below the split and the anticipation from it on.
// They meet too, as 93.7 x tan(12.05 degrees) is about 20.0.
constexpr double kHighChangeSplit = 24.1;
constexpr float kHighAnticipationCap = 20.0f;
constexpr float kHighRadiusCap = 93.7f;

}  // namespace

int32_t PieceDirection(const PathSegment& piece) { return static_cast<int32_t>(piece.turnFlags & 3u); }

void SetPieceDirection(PathSegment& piece, int32_t direction)
{
    piece.turnFlags = (piece.turnFlags & ~3u) | (static_cast<uint32_t>(direction) & 3u);
}

float ComputeTurn(uint32_t groundSpeed, uint16_t& bank)
{
    const double gs = groundSpeed / 10.0;
    const double ba = bank < kMinBank ? 0.5 : bank / 10.0;
    double r = gs * gs * kTurnRadiusFactor / std::tan(ba / kDegreesPerRadian);
    const double rs = gs / kStandardRateDivisor;
    if (rs > r) {
        const uint16_t old = bank;
        bank = ComputeBankAngle(groundSpeed, TruncToUint16(rs * 10.0 + 0.5));
        PathTrace("NAV1", "Using Standard Rate Turn: %8.4f %8.4f Old BA:%d, New BA:%d", rs, r, old, bank);
        r = rs;
    }
    PathTrace("NAV1", "ComputeTurn, gs %6.2f, ba %6.2f, ba/RTD %5.3f radius %8.4f", gs, ba,
              bank / kDegreesPerRadian, r);
    return static_cast<float>(r);
}

uint16_t ComputeBankAngle(uint32_t groundSpeed, uint16_t radius)
{
    if (radius == 0) return kPathBank;   // no radius: the steepest path bank
    const double gs = groundSpeed / 10.0;
    const double b = std::atan2(gs * gs * kTurnRadiusFactor / (radius / 10.0), 1.0) * kDegreesPerRadian * 10.0 + 0.5;
    const uint16_t bank = TruncToUint16(b);
    return bank > kPathBank ? kPathBank : bank;
}

float ComputeHoldTurn(uint32_t groundSpeed, float altitude, uint16_t& bank)
{
    // ComputeTurn may still change this at low speed, so the caller gets back the bank of the
    // turn, not necessarily 230 or 150.
    bank = altitude < kHoldBankAltitude ? kPathBank : kHighHoldBank;
    return ComputeTurn(groundSpeed, bank);
}

// Sizes the turn with ComputeTurn, then caps either the anticipation or the radius and derives the
// other from y = r x tan(change / 2), so the pair stays consistent. bank keeps the value
// ComputeTurn left, whatever the caps do. The sign of the change has no effect.
void ComputeTurnDistance(uint32_t groundSpeed, uint16_t& bank, int16_t change, int32_t altitude,
                         int32_t phase, float& radius, float& anticipation)
{
    double dt = std::abs(static_cast<int32_t>(change)) / 10.0;
    if (dt > kMaxSizedChange) dt = kMaxSizedChange;
    double r = ComputeTurn(groundSpeed, bank);
    const double t = std::tan(dt / kDegreesPerHalfRadian);
    double y = r * t;
    PathTrace("NAV1", "Radius %7.3f, InitDist %7.3f\r\n", r, y);

    const TurnLimit* limit = nullptr;
    switch (phase) {
    case PHASE_IMA: limit = &kLimitImA; break;
    case PHASE_INA: limit = &kLimitInA; break;
    case PHASE_DP: case PHASE_MSA: case PHASE_APR: limit = &kLimitTerminal; break;
    default: limit = altitude < kHighAltitude ? &kLimitLow : nullptr; break;
    }
    // t is 0 only for a change of 0, where y is 0 and no anticipation cap applies.
    if (limit) {
        if (dt <= kLimitChangeSplit) {
            // At 300 kt, 23.0 degrees and a 40-degree change in PHASE_IMA, r is 3.09 and y 1.13; y
            // drops to 1.0 and r follows to 2.75.
            if (y > limit->anticipationCap) { y = limit->anticipationCap; r = y / t; }
        } else if (r > limit->radiusCap) {
            r = limit->radiusCap;
            y = t * r;
        }
    } else if (dt >= kHighChangeSplit) {
        if (y > kHighAnticipationCap) { y = kHighAnticipationCap; r = y / t; }
    } else if (r > kHighRadiusCap) {
        r = kHighRadiusCap;
        y = t * r;
    }
    radius = static_cast<float>(r);
    anticipation = static_cast<float>(y);
    PathTrace("NAV1", "GS %d, BA %d, DeltaTrk %d, Radius %7.3f, InitDist %7.3f\r\n",
              static_cast<int>(groundSpeed), bank, change, r, y);
}

// A negative change gives 0, so the caller passes the size of the change: 300 gives 150, and from
// 460 on the bank stays 230.
void BankForTrackChange(int16_t change, uint16_t& bank)
{
    const int32_t half = change / 2;
    bank = static_cast<uint16_t>(half > kPathBank ? kPathBank : (half < 0 ? 0 : half));
}

// Needs endCourse, turnAngle and direction set in the piece. The start lies back from the fix
// along the inbound course and the end out along the outbound one, both by the anticipation; the
// centre is one radius abeam the end, toward the turn. A direction other than right is built as
// left.
void ComputeTurnPoints(Semicircle fixLat, Semicircle fixLon, float radius, float anticipation, PathSegment& piece)
{
    piece.radius = radius;
    piece.anticipation = TruncToInt16(anticipation * 100.0 + 0.5);
    const int32_t course = Mod3600(piece.endCourse);
    const bool right = PieceDirection(piece) == kTurnRight;
    // The reciprocal of the inbound course. Leaving on 900 after a right turn of 900 means
    // arriving on 0, so back is 1800. One subtraction of 3600 is enough for angles up to 1800.
    int32_t back = right ? course - piece.turnAngle + 1800 : course + piece.turnAngle + 1800;
    if (back > 3600) back -= 3600;
    PathTrace("NAV", "Update: crs %d, trkchange %d, backCourse %d Turn %d initDist %5.2f", course,
              piece.turnAngle, back, PieceDirection(piece), anticipation);
    Semicircle lat = 0, lon = 0;
    PathDestination(fixLat, fixLon, anticipation, RadiansOfTenths(back), lat, lon);
    SetPointPosition(piece.startPoint, lat, lon);
    Semicircle toLat = 0, toLon = 0;
    PathDestination(fixLat, fixLon, anticipation, RadiansOfTenths(course), toLat, toLon);
    SetPointPosition(piece.endPoint, toLat, toLon);
    PathDestination(toLat, toLon, radius, RadiansOfTenths(Mod3600(course + (right ? 900 : 2700))), lat, lon);
    SetPointPosition(piece.centre, lat, lon);
    piece.length = static_cast<float>(piece.turnAngle / 10.0 * kRadiansPerDegree * radius);
}

// Goes from the start to the centre, then from the centre to the end, and reads the swept angle
// off the two azimuths at the centre. A given direction is obeyed even the long way round: from 0
// to 900 by the left sweeps 270 degrees.
void ComputeTurnArc(Semicircle lat, Semicircle lon, uint16_t track, float radius, uint16_t course,
                    int32_t direction, PathSegment& piece)
{
    // Takes the shorter way; no change and exactly 1800 both go right.
    if (direction == kTurnNone) direction = WrapCourseChange(course - track) < 0 ? kTurnLeft : kTurnRight;
    const bool right = direction == kTurnRight;
    const int32_t toCentre = Mod3600(track + (right ? 900 : 2700));
    const int32_t toEnd = Mod3600(course + (right ? 2700 : 900));
    PathTrace("NAV", "TURN: track: %d crsToCtr: %d  TurnDir: %d course: %d crsToEnd %d\r\n", track, toCentre,
              direction, course, toEnd);
    Semicircle cLat = 0, cLon = 0, eLat = 0, eLon = 0;
    float a = 0.0f;
    PathDestination(lat, lon, radius, RadiansOfTenths(toCentre), cLat, cLon, &a);
    PathDestination(cLat, cLon, radius, RadiansOfTenths(toEnd), eLat, eLon);
    // a is the azimuth from the centre back to the start. Track 0 turning right onto 900 has a
    // near 270 degrees and toEnd 0, so theta is -270 and wraps to 90.
    double theta = right ? RadiansOfTenths(toEnd) - a : a - RadiansOfTenths(toEnd);
    if (theta < 0.0) theta += kTwoPi;
    // No change of course comes back from the single-precision azimuth as a hair under a full
    // turn: that is no turn, not a circle.
    if (kTwoPi - theta < kFullTurnNoise) theta = 0.0;
    const int32_t angle = std::abs(TruncToInt32(theta * kDegreesPerRadian * 10.0 + 0.5)) % 3600;
    SetPointPosition(piece.centre, cLat, cLon);
    SetPointPosition(piece.startPoint, lat, lon);
    SetPointPosition(piece.endPoint, eLat, eLon);
    piece.radius = radius;
    piece.length = static_cast<float>(theta * radius);
    piece.turnAngle = static_cast<int16_t>(angle);
    piece.endCourse = static_cast<int16_t>(course);
    // Under 5.0 or over 320.0 degrees the piece keeps its points and length but carries no
    // direction.
    SetPieceDirection(piece, (angle < 50 || angle > 3200 || radius < kMinArcRadius) ? kTurnNone : direction);
}

// Builds the circle beside the position, shrinks it if the fix is too near, finds where the
// straight line to the fix leaves it, and fills the piece. Flat example: heading north, turning
// right on 1 nm, fix 1 nm east and 2 nm north. The arc sweeps 30 degrees, ends on course 030, and
// 1.73 nm remain.
void ComputeDirectToTurn(Semicircle lat, Semicircle lon, Semicircle fixLat, Semicircle fixLon, uint16_t track,
                         float radius, int32_t direction, PathSegment& piece, float& remaining)
{
    PathTrace("NAV2", "Radius: %5.2f", radius);
    // Written negated so that a NaN radius also takes the minimum.
    if (!(radius >= kMinDirectRadius)) radius = kMinDirectRadius;
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(lat, lon, fixLat, fixLon, d, b);
    TraceRangeBearing("NAV2", "RGEBRG1", "", d, b);
    if (d < radius) {
        PathTrace("NAV2", "RADIUS CHANGED:  %5.2f to %5.2f", radius, d / 2.0f);
        radius = d / 2.0f;
    }
    // A direction given by the caller leaves a at 180, which passes the 5-degree test further
    // down, so such a turn keeps its direction however small it is.
    int32_t a = 180;
    if (direction == kTurnNone) {
        a = TruncToInt32(b * kDegreesPerRadian - track / 10.0);
        a %= 360;
        if (a > 180) a -= 360;
        if (a <= -180) a += 360;
        direction = a < 0 ? kTurnLeft : kTurnRight;
    }
    const bool right = direction == kTurnRight;
    const int32_t toCentre = Mod3600(track + (right ? 900 : 2700));
    PathTrace("NAV2", "track: %d crsToCtr: %d  TurnDir: %d\r\n", track, toCentre, direction);
    Semicircle mLat = 0, mLon = 0;
    float back = 0.0f;
    PathDestination(lat, lon, radius, RadiansOfTenths(toCentre), mLat, mLon, &back);
    GeoDistBearing(mLat, mLon, fixLat, fixLon, d, b);
    TraceRangeBearing("NAV2", "RGEBRG2", "", d, b);
    if (d < radius) {
        // The fix lies inside the turn circle: the circle shrinks until the fix is on it.
        PathTrace("NAV2", "2: RADIUS CHANGED:  %5.2f to %5.2f", radius, d);
        // Done once: if the fix still falls inside the new circle, q below is not under 1 and no
        // tangent is used.
        radius = d;
        PathDestination(lat, lon, radius, RadiansOfTenths(toCentre), mLat, mLon, &back);
        GeoDistBearing(mLat, mLon, fixLat, fixLon, d, b);
        TraceRangeBearing("NAV2", "2: RGEBRG2", "", d, b);
    }

    // Tangent from the circle to the fix on the sphere (right-angled triangle centre, tangent
    // point, fix; Napier's analogy gives half the angle at the centre).
    const double r = GeoArcFromNm(radius);
    const double dd = GeoArcFromNm(d);
    const double sinD = std::sin(dd);
    bool tangent = false;
    double h = 0.0;
    if (sinD > 0.0) {
        const double q = std::sin(r) / sinD;
        if (q < 1.0) {
            tangent = true;
            const double A = std::asin(q < -1.0 ? -1.0 : q);
            // h is half the angle at the centre between the tangent point and the fix. On a 1 nm
            // circle with the fix 2 nm from its centre, A is 30 degrees and 2h is 60.
            h = std::atan2(std::cos((dd - r) / 2.0) * std::cos((kHalfPi + A) / 2.0),
                           std::sin((kHalfPi + A) / 2.0) * std::cos((dd + r) / 2.0));
        }
    }
    // A right turn runs clockwise round the centre and reaches the tangent point before the
    // bearing to the fix; a left turn mirrors this, hence minus or plus 2h. Without a tangent h is
    // 0 and the arc ends at the point of the circle facing the fix.
    double toTangent = right ? b + kTwoPi - 2.0 * h : 2.0 * h + b;
    double theta = right ? toTangent - back : back - toTangent;
    if (theta < 0.0) theta += kTwoPi;
    else if (theta > kTwoPi) theta -= kTwoPi;
    Semicircle tLat = 0, tLon = 0;
    PathDestination(mLat, mLon, radius, toTangent, tLat, tLon);
    double outbound = 0.0;
    if (tangent) {
        float od = 0.0f, ob = 0.0f;
        GeoDistBearing(tLat, tLon, fixLat, fixLon, od, ob);
        d = od;
        outbound = ob;
    } else {
        outbound = toTangent + (right ? kHalfPi : 3.0 * kHalfPi);
    }
    const int32_t outCourse = Mod3600(TenthsOfRadians(outbound));
    TraceRangeBearing("NAV2", "RGEBRG3", "", d, outbound);

    piece.connection = kConnectArc;
    piece.builtFlags |= 1u;
    // A turn of under 5 whole degrees whose direction was chosen here is marked as none; the arc
    // itself is still filled in.
    SetPieceDirection(piece, std::abs(a) >= 5 ? direction : kTurnNone);
    SetPointPosition(piece.centre, mLat, mLon);
    SetPointPosition(piece.startPoint, lat, lon);
    SetPointPosition(piece.endPoint, tLat, tLon);
    piece.radius = radius;
    piece.length = static_cast<float>(theta * radius);
    piece.turnAngle = TruncToInt16(theta * kDegreesPerRadian * 10.0 + 0.5);
    piece.endCourse = static_cast<int16_t>(outCourse);
    remaining = d;
    PathTrace("NAV2", "crsEnd: %5.2f  crsStart: %5.2f  Theta: %5.2f Dist: %5.2f  Radius: %5.2f", toTangent,
              static_cast<double>(back), theta, d, radius);
}

// The centre lies at right angles to the course at the start, and half the chord divided by the
// cosine of the angle between chord and centre direction is the radius. length, turnAngle and
// endCourse are left as they are.
void ComputeArcCtr(PathSegment& piece)
{
    float d = 0.0f, b = 0.0f;
    GeoDistBearing(PointLat(piece.endPoint), PointLon(piece.endPoint), PointLat(piece.startPoint),
                    PointLon(piece.startPoint), d, b);
    if (d < kArcMinChordNm) d = kArcMinChordNm;
    const bool right = PieceDirection(piece) == kTurnRight;
    const int32_t toCentre = right ? Mod3600(piece.endCourse - piece.turnAngle + 4500)
                                   : Mod3600(piece.endCourse + 2700 + piece.turnAngle);
    const double theta = RadiansOfTenths(toCentre) - b;
    const double c = std::cos(theta);
    // A chord at right angles to the course to the centre has no circle through it: the radius
    // stays at the chord (a half circle) instead of growing without bound.
    double r = std::fabs(c) > 1e-9 ? std::fabs(d / (2.0 * c)) : d / 2.0;
    PathTrace("NAV6", "ComputeArcCtr, turn %d crsToCtr %d theta %6.2f destRange %8.4f radius %8.4f",
              PieceDirection(piece), toCentre, theta, d, r);
    Semicircle lat = 0, lon = 0;
    PathDestination(PointLat(piece.startPoint), PointLon(piece.startPoint), r, RadiansOfTenths(toCentre), lat, lon);
    SetPointPosition(piece.centre, lat, lon);
    piece.radius = static_cast<float>(r);
    if (d <= kArcMinChordNm) {
        // The end moves to the far side of the circle, a full diameter from the start.
        PathDestination(PointLat(piece.startPoint), PointLon(piece.startPoint), 2.0 * r, RadiansOfTenths(toCentre),
                        lat, lon);
        SetPointPosition(piece.endPoint, lat, lon);
    }
}

// Takes the plain difference of two courses: 3500 - 100 gives 3400, which becomes -200 and turns
// left. Unlike WrapCourseChange it leaves -1800 as it is, and a zero change reads as left, where
// ComputeTurnArc picks right.
void NormalizeTrackChange(int16_t& change, int32_t& direction)
{
    int32_t c = change;
    if (c < -1800) c += 3600;
    else if (c > 1800) c -= 3600;
    change = static_cast<int16_t>(c);
    direction = c <= 0 ? kTurnLeft : kTurnRight;
}

void LegRangeBearing(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2, float& distance,
                     int16_t& bearing)
{
    float b = 0.0f;
    GeoDistBearing(lat1, lon1, lat2, lon2, distance, b);
    // A bearing just under 360 degrees can round up to 3600; PointBearing folds that to 0.
    bearing = TruncToInt16(b * 10.0 * kDegreesPerRadian + 0.5);
}

void LegTrueCourse(const NavLeg& leg, uint16_t& course)
{
    const int32_t c = leg.course & 0x7FFF;
    // Bit 15 marks a course that is already true and is returned as it stands. Otherwise magVar is
    // subtracted: 900 with a magVar of 100 gives 800.
    course = static_cast<uint16_t>((leg.course & 0x8000) ? c : Mod3600(c - leg.magVar + 3600));
}

uint16_t LegTrueCourse(const NavLeg& leg)
{
    uint16_t c = 0;
    LegTrueCourse(leg, c);
    return c;
}

int32_t WrapCourseChange(int32_t change)
{
    const int32_t d = Mod3600(change);
    return d > 1800 ? d - 3600 : d;
}

int32_t PointBearing(const uint8_t* from, const uint8_t* to)
{
    float d = 0.0f;
    int16_t b = 0;
    LegRangeBearing(PointLat(from), PointLon(from), PointLat(to), PointLon(to), d, b);
    return Mod3600(b);
}

float PointDistance(const uint8_t* from, const uint8_t* to)
{
    float d = 0.0f;
    int16_t b = 0;
    LegRangeBearing(PointLat(from), PointLon(from), PointLat(to), PointLon(to), d, b);
    return d;
}

int32_t LegTrueEndRadial(const NavLeg& leg)
{
    // The radial has no flag of its own: bit 15 of the course word tells for both whether they are
    // true.
    const int32_t var = (leg.course & 0x8000) ? 0 : leg.magVar;
    return Mod3600(leg.radial + 3600 - var);
}

bool IsArcLeg(const NavLeg& leg) { return leg.type == LEG_AF || leg.type == LEG_RF; }

int32_t TangentOfRadial(int32_t radial, int32_t direction)
{
    // Radial 2700 with a right turn gives 0: west of the centre, clockwise means north.
    return Mod3600(radial + (direction == kTurnRight ? 900 : 2700));
}

int32_t ArcLegRadial(const NavLeg& leg, bool atEnd)
{
    // A DME arc's radial words are the bearings from its navaid to its ends, written when it is
    // built; its start may lie off the arc where the leg before ends by hand, on that radial.
    if (leg.type == LEG_AF) return atEnd ? LegTrueEndRadial(leg) : LegTrueCourse(leg);
    return PointBearing(leg.arcCentre, atEnd ? leg.to : leg.from);
}

int32_t ArcLegCourse(const NavLeg& leg, bool atEnd)
{
    return TangentOfRadial(ArcLegRadial(leg, atEnd), static_cast<int32_t>(leg.flags & 3u));
}

int32_t LegCourseIntoFix(const NavLeg& leg, int32_t otherwise)
{
    constexpr float kNoLengthNm = 0.01f;   // a start this near the fix gives no course
    if (IsArcLeg(leg)) return ArcLegCourse(leg, true);
    if (PointDistance(leg.from, leg.to) < kNoLengthNm) return otherwise;
    // Measured at the fix and reversed, since the course of a great circle changes along the leg
    // and the bearing at the start could differ.
    return Mod3600(PointBearing(leg.to, leg.from) + 1800);
}

double AltitudeFeet(uint32_t word)
{
    // Bits 0-28 hold a signed value: procedure altitudes below sea level stay negative.
    int32_t v = static_cast<int32_t>(word & 0x1FFFFFFFu);
    // Bit 28 is the sign: 0x1FFFFFFF becomes -1. With bit 29 set, a value of 180 means 18000 feet.
    if (v & 0x10000000) v -= 0x20000000;
    return (word & 0x20000000u) ? v * 100.0 : v;
}

double LegLengthNm(uint16_t word, uint32_t planningSpeed)
{
    const double value = word & 0x7FFF;
    // With bit 15 set, 10 is 1.0 minute: at 2400 (240 kt), 10 x 2400 / 6000 is 4 nm. With it
    // clear, 400 is 4 nm.
    return (word & 0x8000) ? value * planningSpeed / kTimedLengthDivisor : value / 100.0;
}

void TracePosition(const char* tag, const char* label, char* buffer, unsigned size, double latitude,
                   double longitude, const char* text)
{
    const int32_t latDeg = TruncToInt32(latitude);
    const int32_t lonDeg = TruncToInt32(longitude);
    // The caller owns the buffer and still has the line in it afterwards; snprintf cuts a longer
    // line to size.
    std::snprintf(buffer, size, "%s Lat: %d %6.4f  Lon: %d %6.4f %s", label, static_cast<int>(latDeg),
                  std::fabs((latitude - latDeg) * 60.0), static_cast<int>(lonDeg), std::fabs((longitude - lonDeg) * 60.0), text);
    PathTrace(tag, "%s", buffer);
}

void TraceRangeBearing(const char* tag, const char* label, const char* text, double range, double bearing)
{
    PathTrace(tag, "%s Rng: %8.3f  Brg: %5.2f (%5.2f deg) %s", label, range, bearing, bearing * kDegreesPerRadian,
              text);
}
