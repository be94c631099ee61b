// The multi-piece parts of the path: the turn that intercepts a course at a fixed angle, the
// fly-by turn between a DME arc and a straight course, the four-piece holding racetrack and the
// four-piece procedure turn, with the two spherical-triangle solvers under them. Pure functions
// on the caller's thread (path builder, navigation executive, guidance).
#pragma once

#include <cstdint>

#include "geo_types.h"
#include "pathdef.h"

// Two angles (tenths of a degree, folded into 0..1800 and written back) and the included side a
// (nm): returns side b (opposite beta) and gives side c (opposite gamma).
float SolveSphericalTriangle(uint32_t& beta, float a, uint32_t& gamma, float& c);
// Where course 1 from point 1 meets course 2 through point 2; returns 1.
int32_t ComputeCourseIntersection(Semicircle lat1, Semicircle lon1, uint16_t course1, Semicircle lat2,
                                  Semicircle lon2, uint16_t course2, Semicircle& lat, Semicircle& lon,
                                  float& distance1, float& distance2);
// The turn from a start point on `track` onto a heading that meets `course` through the fix at
// `angle` degrees; 1 with the intercept point, 0 when no intercept was found.
int32_t ComputeInterceptTurn(Semicircle lat, Semicircle lon, Semicircle fixLat, Semicircle fixLon,
                             uint16_t track, float radius, uint16_t course, uint16_t angle, int32_t direction,
                             PathSegment& piece, float& distance, Semicircle& interceptLat,
                             Semicircle& interceptLon);
// The fly-by turn between the arc leg `arc` and a straight course at the fix (joining 1: from
// the straight onto the arc; 0: off the arc onto the straight).
void ComputeArcJoin(Semicircle fixLat, Semicircle fixLon, float radius, float anticipation, int32_t joining,
                    uint16_t course, const NavLeg& arc, LegTransition& transition);
// The holding racetrack over a fix: turn, outbound straight, turn, inbound straight.
void ComputeHoldPattern(Semicircle fixLat, Semicircle fixLon, uint16_t inbound, float radius1, float radius2,
                        int32_t direction, float legLength, LegTransition& transition);
// The procedure turn of a PI leg before the leg that follows it, outbound on `outbound`.
void ComputeProcTurn(NavLeg& pi, NavLeg& next, uint16_t outbound);
