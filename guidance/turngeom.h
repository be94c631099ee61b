// Turn geometry of the path engine: turn radius for a ground speed and bank, the bank for a
// radius, turn anticipation with its limits by flight phase, the points of a fly-by turn at a
// fix, a turn arc from a track to a course, the turn from a position onto a direct course to a
// fix, the centre of an arc from its ends, and the course helpers every path module uses.
// Pure functions on the caller's thread (path builder, navigation executive, guidance).
#pragma once

#include <cstdint>

#include "geo_types.h"
#include "pathdef.h"

// Turn direction codes of pieces and legs.
constexpr int32_t kTurnNone = 0;
constexpr int32_t kTurnLeft = 1;
constexpr int32_t kTurnRight = 2;
// Connection types of a piece.
constexpr int32_t kConnectArc = 10;
constexpr int32_t kConnectStraight = 11;
// The bank of path turns and holds below 24,500 ft, tenths of a degree.
constexpr uint16_t kPathBank = 230;

// Radius (nm) of a turn at ground speed v (tenths of a knot) and `bank` (tenths of a degree);
// a turn faster than standard rate is flown at standard rate and `bank` is lowered to match.
float ComputeTurn(uint32_t groundSpeed, uint16_t& bank);
// Bank (tenths of a degree, at most 230) for a radius in tenths of a nm.
uint16_t ComputeBankAngle(uint32_t groundSpeed, uint16_t radius);
// Radius of a hold turn: bank 23.0 degrees below 24,500 ft, 15.0 at or above.
float ComputeHoldTurn(uint32_t groundSpeed, float altitude, uint16_t& bank);
// Radius and anticipation (nm) of a turn through `change` (tenths of a degree), limited by phase.
void ComputeTurnDistance(uint32_t groundSpeed, uint16_t& bank, int16_t change, int32_t altitude,
                         int32_t phase, float& radius, float& anticipation);
// Half the track change, at most 230.
void BankForTrackChange(int16_t change, uint16_t& bank);
// Places the fly-by turn of `piece` (course, angle and direction already set) at a fix.
void ComputeTurnPoints(Semicircle fixLat, Semicircle fixLon, float radius, float anticipation,
                       PathSegment& piece);
// The arc from a start point on `track` turning onto `course`.
void ComputeTurnArc(Semicircle lat, Semicircle lon, uint16_t track, float radius, uint16_t course,
                    int32_t direction, PathSegment& piece);
// The turn from a position on `track` onto the direct course to a fix; `remaining` is the
// distance from the end of the turn to the fix.
void ComputeDirectToTurn(Semicircle lat, Semicircle lon, Semicircle fixLat, Semicircle fixLon, uint16_t track,
                         float radius, int32_t direction, PathSegment& piece, float& remaining);
// A chord between a piece's ends no longer than this (nm) defines no arc of its own: ComputeArcCtr
// takes the piece for a course reversal and makes it a half circle.
constexpr float kArcMinChordNm = 0.1f;
// The centre and radius of the arc of `piece` from its end points, course, angle and direction.
void ComputeArcCtr(PathSegment& piece);
// Brings a track change into -1800..1800; direction 1 (left) when <= 0, else 2.
void NormalizeTrackChange(int16_t& change, int32_t& direction);
// Distance (nm) and bearing (tenths of a degree, rounded) between two positions.
void LegRangeBearing(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2, float& distance,
                     int16_t& bearing);
// The leg's course word as a true course, tenths of a degree.
void LegTrueCourse(const NavLeg& leg, uint16_t& course);
uint16_t LegTrueCourse(const NavLeg& leg);

// A course difference (tenths of a degree) wrapped into -1799..1800.
int32_t WrapCourseChange(int32_t change);
// Bearing (tenths of a degree, rounded, 0..3599) and distance (nm) between two WaypointRef points.
int32_t PointBearing(const uint8_t* from, const uint8_t* to);
float PointDistance(const uint8_t* from, const uint8_t* to);
// The end radial (or end course) of a leg made true, tenths of a degree.
int32_t LegTrueEndRadial(const NavLeg& leg);
// Whether a leg is flown round an arc: a DME arc or a radius-to-fix leg.
bool IsArcLeg(const NavLeg& leg);
// The course along an arc turning `direction` where its radial is `radial` (tenths, true): the
// radial turned a quarter toward the turn.
int32_t TangentOfRadial(int32_t radial, int32_t direction);
// The course of a DME arc or radius-to-fix leg at its start (its from point) or at its end (its
// fix): the tangent at the bearing from the arc's centre to that point. Every part of the path
// engine and the guidance that needs an arc's course at its ends takes it from here.
int32_t ArcLegCourse(const NavLeg& leg, bool atEnd);
// The course a leg reaches its fix on (tenths, true): an arc's tangent there, else the course from
// its start; `otherwise` for a leg whose start lies on its fix (no course to give). The track the
// aircraft holds into the fix: what a hold's entry is chosen and timed from.
int32_t LegCourseIntoFix(const NavLeg& leg, int32_t otherwise);
// The radial (true, tenths) of such a leg's start or end: a DME arc's from its start and end radial
// words, a radius-to-fix leg's the bearing from its centre.
int32_t ArcLegRadial(const NavLeg& leg, bool atEnd);
// An altitude word in feet: bits 0-28 the value (signed), bit 29 set for hundreds of feet.
double AltitudeFeet(uint32_t word);
// A hold leg length or procedure-turn limit word in nm: bit 15 set, tenths of a minute at the
// planning speed (tenths of a knot); clear, hundredths of a nm.
double LegLengthNm(uint16_t word, uint32_t planningSpeed);

// Trace lines: a position in degrees and minutes, and a range and bearing.
void TracePosition(const char* tag, const char* label, char* buffer, unsigned size, double latitude,
                   double longitude, const char* text);
void TraceRangeBearing(const char* tag, const char* label, const char* text, double range, double bearing);

// Piece helpers.
int32_t PieceDirection(const PathSegment& piece);
void SetPieceDirection(PathSegment& piece, int32_t direction);
