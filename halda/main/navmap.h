// The map drawing library shared by every page that draws a map (moving map, pan, direct-to
// preview, waypoint information inset, nearest pages): the projection from latitude and longitude
// to pixels.
//
// Projection: a rotated equirectangular projection about the map centre, switching to a
// stereographic projection about the centre when the centre lies north of 84 or south of 80
// degrees. Calling order: MapSetWindow, MapSetScale, MapSetCentre, then any number of
// projections. A later change of scale or rotation reaches the equirectangular projection only
// with the next MapSetCentre (which latches them); the stereographic case reads them as last set.
//
// Threads: one shared projection state without a lock, as the unit has it. Each page sets window,
// scale and centre immediately before it draws, on its own process thread; two pages drawing at
// the same moment are not kept apart.
#pragma once

#include <cstdint>

#include "geo_types.h"

struct MapProjection {
    int32_t x0 = 0, y0 = 0;             // pixel position of the map centre in the context
    uint8_t radius = 0;                  // pixels that correspond to the range
    int32_t radiusSquared = 0;
    uint16_t width = 0, height = 0;      // window size for the inside test
    double range = 0.0;                  // NM from the centre to a point `radius` pixels away
    double rangeDegLat = 0.0;            // range / 60
    double rangeDegLon = 0.0;            // range / 60 / cos(scale latitude)
    double cosScaleLat = 1.0;
    double rotation = 0.0;               // degrees: the bearing that points up
    double sinRotation = 0.0, cosRotation = 1.0;
    double centreLatDeg = 0.0, centreLonDeg = 0.0;
    double centreLatRad = 0.0, centreLonRad = 0.0;
    double cosCentreLat = 1.0, sinCentreLat = 0.0;
    // Taken by MapSetCentre; used by the equirectangular projection.
    double latchedRangeDegLat = 0.0, latchedRangeDegLon = 0.0;
    double latchedSinRotation = 0.0, latchedCosRotation = 1.0;
};

// A projected point: whole pixel values held in floats.
struct MapPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The shared projection state (read-only view for the drawing code).
const MapProjection& MapGetProjection();

void MapSetWindow(int32_t x0, int32_t y0, uint8_t radius, uint16_t width, uint16_t height);
// Scale latitude in milliseconds of arc, range in NM, rotation in degrees.
void MapSetScale(int32_t scaleLatMas, double rangeNm, float rotationDeg);
void MapSetScaleSemi(Semicircle scaleLat, double rangeNm, float rotationDeg);
// Centre in milliseconds of arc.
void MapSetCentre(int32_t latMas, int32_t lonMas);
void MapSetCentreSemi(Semicircle lat, Semicircle lon);

// Projects a position (degrees); 1 when the point lies inside the window (0 < x < width,
// 0 < y < height), else 0. The point is written either way; (0, 0) when the projection gives no
// finite point (no scale set).
int32_t MapProject(MapPoint& out, double lat, double lon);
int32_t MapProjectSemi(MapPoint& out, Semicircle lat, Semicircle lon);
// The stereographic case (unrounded pixels).
void MapProjectPolar(MapPoint& out, Semicircle lat, Semicircle lon);
// Rotates a position (degrees, in place) about the centre by the rotation whose sine and cosine
// are given: a point on the bearing equal to the rotation comes out straight north of the centre.
void MapRotate(double& lat, double& lon, double sinRotation, double cosRotation);
// a + b brought into -180..180 by one addition or subtraction of 360.
double MapNormLon(double a, double b);
