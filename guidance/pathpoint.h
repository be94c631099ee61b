// Points and units of the path engine: access to the 21-byte WaypointRef records inside the legs
// and pieces, the geodesy calls in the engine's units (semicircle positions, nautical miles,
// tenths of a degree) and the engine's trace lines. Pure functions on the caller's thread.
#pragma once

#include <cstdint>

#include "geo_types.h"

// ---- points -------------------------------------------------------------------------------------
Semicircle PointLat(const uint8_t* point);
Semicircle PointLon(const uint8_t* point);
int16_t PointType(const uint8_t* point);
void SetPointType(uint8_t* point, int16_t type);
// A computed point: latitude and longitude set, identifier and database key cleared, type kept.
void SetPointPosition(uint8_t* point, Semicircle lat, Semicircle lon);
// Only latitude and longitude set.
void SetPointLatLon(uint8_t* point, Semicircle lat, Semicircle lon);
void CopyPoint(uint8_t* to, const uint8_t* from);

// ---- units --------------------------------------------------------------------------------------
// Radians of a course in tenths of a degree.
double RadiansOfTenths(double tenths);
// A bearing in radians as tenths of a degree, rounded (0.5 added, truncated), not reduced.
int32_t TenthsOfRadians(double radians);
// a mod 3600 into 0..3599 for any int32.
int32_t Mod3600(int32_t a);

// ---- geodesy in path units -----------------------------------------------------------------------
// The point at `nm` along `course` (radians) from a position, in single precision with the
// result truncated back to semicircles; `backAzimuth` (radians, from the new point back to the
// start) when asked for. The Double form converts the result with the double-precision scale.
void PathDestination(Semicircle lat, Semicircle lon, double nm, double course, Semicircle& lat2,
                     Semicircle& lon2, float* backAzimuth = nullptr);
void PathDestinationDouble(Semicircle lat, Semicircle lon, double nm, double course, Semicircle& lat2,
                           Semicircle& lon2);

// ---- trace --------------------------------------------------------------------------------------
// One trace line on a channel ("NAV", "PATH", "GUID", ...) at the trace level.
void PathTrace(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
