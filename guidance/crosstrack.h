// Measuring the aircraft against the path: cross-track and along-track distance on a great
// circle, cross-track from an arc, the remaining length of an arc flown as a spiral, the desired
// track along a great circle, time to go, and the texts of the turn advisory. Pure functions on
// the caller's thread (the guidance, the navigation executive, the path builder).
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "pathdef.h"

// Cross-track distance (nm) of point 2 from the great circle from point 1 towards point 3;
// positive when point 2 lies to the left.
void CrossTrackDistance(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2, Semicircle lat3,
                        Semicircle lon3, float& crossTrack);
// Distance (nm, absolute) of the foot of point 2 along `course` from point 1.
double AlongTrackDistance(uint16_t course, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2);
// Cross-track from an arc about a centre (positive left of the arc) and the desired track along it.
void RadialCrossTrack(Semicircle lat, Semicircle lon, Semicircle centreLat, Semicircle centreLon, float radius,
                      int32_t clockwise, float& crossTrack, int16_t& desiredTrack);
// Remaining distance (nm) along the arc of an AF or RF leg from a position.
double ArcDistance(Semicircle lat, Semicircle lon, const NavLeg& leg);
// The desired track (tenths of a degree) at a position between two points; kept as given where
// the points are not valid positions. `range` is the range to the destination (nm), in and out.
void ComputeDesiredTrack(Semicircle fromLat, Semicircle fromLon, Semicircle toLat, Semicircle toLon,
                         Semicircle lat, Semicircle lon, float& range, uint16_t bearing, uint16_t startCourse,
                         uint16_t endCourse, float crossTrack, int32_t toward, int16_t& desiredTrack);
// x - floor(x / y) y.
double AngleMod(double x, double y);
// Seconds to cover `distance` at ground speed (tenths of a knot): 0 at 1.0 kt or less, at most
// 99 h 59 min.
void TimeToGo(float distance, uint16_t groundSpeed, int32_t& seconds);
// "Left to 090& in 5 s" and the like (word 0 "Next", 1 "Left to", 2 "Right to"; glyph 0-3, the
// steering mode of the leg after the turn; time in tenths of a second); "Steep Turn Ahead" beyond
// 10 s.
void TurnAdvisoryText(int32_t word, int32_t glyph, uint16_t course, int32_t time, char* text, size_t size);
// " in %d sec", or an empty text when the time rounds to 0.
void SecondsText(int32_t time, char* text, size_t size);
