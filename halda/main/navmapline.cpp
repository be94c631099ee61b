// Map lines (see navmapline.h). State per thread: the pen position and the three airway counters.
#include "navmapline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "c_declar.h"
#include "db.h"
#include "geo.h"
#include "magvar.h"
#include "navmapsym.h"

namespace {

thread_local MapPoint t_pen;
thread_local uint16_t t_airwaysDrawn[3];

constexpr double kStraightBelowNm = 20.0;
constexpr double kPolarNorthDeg = 84.0;
constexpr double kPolarSouthDeg = -80.0;
constexpr double kHighLatitudeDeg = 80.0;
constexpr double kStereographicDiameterNm = 6876.290126;
constexpr float kClipMargin = 3.0f;
constexpr double kNearRangeNm = 50.0;
// A walk never takes more steps than this (a line of thousands of miles at the smallest range).
constexpr int32_t kMaxWalkSteps = 20000;

// Colours of the airway lists: low airways white, high airways in the map's high colour.
constexpr uint8_t kLowAirwayColour = 255;
constexpr uint8_t kHighAirwayColour = 247;

double latDegrees(Semicircle s)
{
    const double d = static_cast<double>(s) * kDegreesPerSemicircle;
    return d > 90.0 ? d - 180.0 : d;
}
double lonDegrees(Semicircle s)
{
    const double d = static_cast<double>(s) * kDegreesPerSemicircle;
    return d > 180.0 ? d - 360.0 : d;
}

// A float pixel as an int for drawing; a non-finite or absurd value never reaches the conversion.
int32_t pixelOf(double v)
{
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -1.0e6, 1.0e6));
}

bool isFinite(const MapPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Draws the part of a line inside the map (3 pixels from the context's edges).
void drawClipped(DisplayContext* dc, MapPoint a, MapPoint b, const PenStyle& pen)
{
    if (!isFinite(a) || !isFinite(b)) return;
    float x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
    if (gfxClipLine(kClipMargin, kClipMargin, static_cast<float>(dc->width) - kClipMargin,
                    static_cast<float>(dc->height) - kClipMargin, &x1, &y1, &x2, &y2))
        gfxDrawLine(dc, pixelOf(x1), pixelOf(y1), pixelOf(x2), pixelOf(y2), pen);
}

double distanceFromCentre(double lat, double lon)
{
    const MapProjection& p = MapGetProjection();
    double d = 0.0, b = 0.0;
    GeoInverse(p.centreLatDeg, p.centreLonDeg, lat, lon, d, b);
    return d;
}

bool polarCentre()
{
    const MapProjection& p = MapGetProjection();
    return p.centreLatDeg > kPolarNorthDeg || !(p.centreLatDeg >= kPolarSouthDeg);
}


// The first 5 characters (up to a NUL) of the airway name of a point record.
void appendAirwayName(char* label, size_t size, DbKey point)
{
    char name[6] = {};
    if (!DbReadAt(name, point + 8, 5)) return;
    name[5] = '\0';
    const size_t used = std::strlen(label);
    if (used + 1 < size) std::snprintf(label + used, size - used, "%s", name);
}

void appendText(char* label, size_t size, const char* text)
{
    const size_t used = std::strlen(label);
    if (used + 1 < size) std::snprintf(label + used, size - used, "%s", text);
}

// The course (degrees true) stored with an airway point, when its record carries one.
bool storedCourse(const AirwaySegment& a, double* course)
{
    uint8_t head[2];
    if (!DbReadAt(head, a.point, 2)) return false;
    const uint16_t w0 = readLe16(head);
    const uint16_t layout = w0 & 0x0F;
    if (layout != 3 && layout != 4) return false;
    const uint16_t kind = (w0 >> 4) & 3;
    uint32_t offset = 0;
    if (kind == 1) offset = 13;
    else if (kind == 2) offset = 20;
    else return false;
    uint8_t word[2];
    if (!DbReadAt(word, a.point + offset, 2)) return false;
    const uint16_t w = readLe16(word);
    double c = (w >> 1) / 10.0;
    if (!(w & 1)) {
        uint8_t wpt[4];
        DbKey source = DbReadAt(wpt, a.point + 4, 4) ? readLe32(wpt) : 0;
        int16_t trueCourse = 0;
        MagToTrue(GeoSemicirclesFromDegrees(a.lat), GeoSemicirclesFromDegrees(a.lon), &source,
                  static_cast<int16_t>(std::lround(c)), trueCourse);
        c = trueCourse;
    }
    *course = c;
    return true;
}

void drawAirwayList(DisplayContext* dc, const AirwaySegment* list, uint32_t count, int32_t listIndex,
                    const PenStyle& pen, double rangeNm, bool skipShared, bool (*labelWanted)(bool, const void*),
                    const void* labelArgs)
{
    int32_t labelDrawn = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const AirwaySegment& a = list[i];
        const uint8_t run = static_cast<uint8_t>((a.flags & kAirwaySegRunMask) >> kAirwaySegRunShift);
        if (run == kAirwaySegRunEnd) {
            labelDrawn = 0;
            continue;
        }
        if ((a.flags & kAirwaySegMerged) || (skipShared && (a.flags & kAirwaySegInOtherList))) continue;
        // A list that ends without its run end has no segment after its last point.
        if (i + 1 >= count) break;
        const int32_t label = labelWanted(labelDrawn != 0, labelArgs) ? 1 : 0;
        if (MapDrawAirwayLine(dc, a, list[i + 1], pen, rangeNm, label, &labelDrawn))
            ++t_airwaysDrawn[listIndex];
    }
}

struct LabelRule {
    int32_t lowLabels;
    int32_t highLabels;
    int32_t mode;
    bool near;
};

bool labelLow(bool drawn, const void* args)
{
    const auto* r = static_cast<const LabelRule*>(args);
    return r->lowLabels == 1 && !drawn && (r->mode == 0 || (r->mode == 1 && r->near));
}
bool labelHigh(bool drawn, const void* args)
{
    const auto* r = static_cast<const LabelRule*>(args);
    return r->highLabels == 1 && !drawn && (r->mode == 0 || (r->mode == 1 && r->near));
}
bool labelBoth(bool drawn, const void* args)
{
    const auto* r = static_cast<const LabelRule*>(args);
    if (r->lowLabels == 1) return true;
    return r->highLabels == 1 && !drawn && ((r->mode == 1 && r->near) || r->mode == 0);
}

}  // namespace

// ---- great circles ------------------------------------------------------------------------------------

void MapMoveTo(DisplayContext*, const MapPoint& p, const PenStyle&) { t_pen = p; }

void MapLineTo(DisplayContext* dc, const MapPoint& p, const PenStyle& pen)
{
    drawClipped(dc, t_pen, p, pen);
    t_pen = p;
}

void MapProjectF(MapPoint& out, double lat, double lon)
{
    const MapProjection& p = MapGetProjection();
    out = MapPoint{};
    double x, y;
    if (polarCentre()) {
        MapPoint polar;
        MapProjectPolar(polar, GeoSemicirclesFromDegrees(lat), GeoSemicirclesFromDegrees(lon));
        x = polar.x;
        y = polar.y;
    } else {
        MapRotate(lat, lon, p.latchedSinRotation, p.latchedCosRotation);
        y = p.y0 + p.radius * (p.centreLatDeg - lat) / p.latchedRangeDegLat;
        x = p.x0 + p.radius * GeoAngleDiff(lon, p.centreLonDeg) / p.latchedRangeDegLon;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
}

int32_t MapDrawGcSegment(DisplayContext* dc, double lat1, double lon1, double lat2, double lon2, const PenStyle& pen,
                         double rangeNm)
{
    if (!dc) return 0;
    const MapProjection& proj = MapGetProjection();
    double d = 0.0, b = 0.0;
    MapGcDistBearing(lat1, lon1, lat2, lon2, &d, &b);
    if (d < kStraightBelowNm) {
        const bool near = std::fabs(GeoAngleDiff(lon1, proj.centreLonDeg)) <= 90.0 ||
                          std::fabs(GeoAngleDiff(lon2, proj.centreLonDeg)) <= 90.0 ||
                          std::fabs(lat1) >= kHighLatitudeDeg || std::fabs(lat2) >= kHighLatitudeDeg;
        if (!near) return 0;
        MapPoint a, e;
        MapProject(a, lat1, lon1);
        MapProject(e, lat2, lon2);
        drawClipped(dc, a, e, pen);
        return 1;
    }

    // Walked great circle: from the end nearer the map centre, in steps of a tenth of the range.
    double p1lat = static_cast<float>(lat1), p1lon = static_cast<float>(lon1);
    double p2lat = static_cast<float>(lat2), p2lon = static_cast<float>(lon2);
    double d1 = distanceFromCentre(p1lat, p1lon);
    const double d2 = distanceFromCentre(p2lat, p2lon);
    if (d2 < d1) {
        std::swap(p1lat, p2lat);
        std::swap(p1lon, p2lon);
        d1 = d2;
    }
    const double reach = std::max(1.1 * rangeNm, 2.0);
    double length = 0.0, course = 0.0;
    GeoInverse(p1lat, p1lon, p2lat, p2lon, length, course);
    auto along = [&](double nm, double* lat, double* lon) {
        double back = 0.0;
        GeoDirect(p1lat, p1lon, GeoArcFromNm(nm), course, back, *lat, *lon);
    };
    if (d1 > reach) {
        if (length < reach + 1.0 || d1 > length) return 0;
        double lat, lon;
        along(d1, &lat, &lon);
        if (distanceFromCentre(lat, lon) > reach) return 0;
    }
    double walked = 0.0;
    double lat = p1lat, lon = p1lon;
    if (d1 > reach + 20.0) {
        walked = (d1 - reach) / 10.0 - 1.0;
        along(walked, &lat, &lon);
    }
    const double step = rangeNm >= 3.0 ? rangeNm / 10.0 : 2.0;
    const double stopRadius = rangeNm >= 3.0 ? 1.5 * rangeNm : 4.0;
    if (!(step > 0.0) || !std::isfinite(step)) return 0;

    MapPoint p;
    MapProjectF(p, lat, lon);
    MapMoveTo(dc, p, pen);
    double previous = distanceFromCentre(lat, lon);
    for (int32_t n = 0; n < kMaxWalkSteps; ++n) {
        walked += step;
        bool last = false;
        if (walked > length) {
            lat = p2lat;
            lon = p2lon;
            last = true;
        } else {
            along(walked, &lat, &lon);
        }
        const double now = distanceFromCentre(lat, lon);
        if (previous > stopRadius && now > stopRadius && now > previous) last = true;
        previous = now;
        MapProjectF(p, lat, lon);
        MapLineTo(dc, p, pen);
        if (last) break;
    }
    return 1;
}

int32_t MapDrawGcSegmentSemi(DisplayContext* dc, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                             const PenStyle& pen, double rangeNm)
{
    return MapDrawGcSegment(dc, latDegrees(lat1), lonDegrees(lon1), latDegrees(lat2), lonDegrees(lon2), pen, rangeNm);
}

void MapDrawLineSemi(DisplayContext* dc, Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2,
                     const PenStyle& pen)
{
    MapPoint a, b;
    MapProjectSemi(a, lat1, lon1);
    MapProjectSemi(b, lat2, lon2);
    drawClipped(dc, a, b, pen);
}

// ---- range and visibility -----------------------------------------------------------------------------

int32_t MapPointInRange(Semicircle lat, Semicircle lon, double distanceNm)
{
    const MapProjection& p = MapGetProjection();
    const double latDeg = latDegrees(lat), lonDeg = lonDegrees(lon);
    if (polarCentre()) {
        const double phi = latDeg * kRadiansPerDegree;
        const double dPhi = phi - p.centreLatRad;
        const double dLambda = GeoAngleDiff(lonDeg, p.centreLonDeg) * kRadiansPerDegree;
        const double sHalfLat = std::sin(dPhi / 2.0), sHalfLon = std::sin(dLambda / 2.0);
        const double a = std::clamp(sHalfLat * sHalfLat + p.cosCentreLat * std::cos(phi) * sHalfLon * sHalfLon, 0.0, 1.0);
        const double sigma = 2.0 * std::asin(std::sqrt(a));
        return kStereographicDiameterNm * std::tan(sigma / 2.0) < distanceNm ? 1 : 0;
    }
    const double dLat = latDeg - p.centreLatDeg;
    const double east = GeoAngleDiff(lonDeg, p.centreLonDeg) * std::cos((latDeg + p.centreLatDeg) / 2.0 * kRadiansPerDegree);
    const double limit = distanceNm / 60.0;
    return east * east + dLat * dLat < limit * limit ? 1 : 0;
}

void MapDrawRangeRing(DisplayContext* dc, float x, float y, int32_t tenthsNm, const PenStyle& pen, double rangeNm)
{
    const MapProjection& p = MapGetProjection();
    if (!(rangeNm > 0.0) || !std::isfinite(x) || !std::isfinite(y)) return;
    const double r = tenthsNm / 10.0 / rangeNm * p.radius;
    if (!std::isfinite(r) || r > 1.0e5) return;
    gfxDrawCircle(dc, pixelOf(x), pixelOf(y), static_cast<int32_t>(r), pen);
}

int32_t MapBoxVisible(Semicircle lat1, Semicircle lat2, Semicircle lon1, Semicircle lon2)
{
    const MapProjection& p = MapGetProjection();
    const Semicircle lats[2] = {lat1, lat2}, lons[2] = {lon1, lon2};
    double xMin = 1e18, xMax = -1e18, yMin = 1e18, yMax = -1e18;
    for (const Semicircle la : lats)
        for (const Semicircle lo : lons) {
            MapPoint c;
            if (MapProjectSemi(c, la, lo)) return 1;
            xMin = std::min<double>(xMin, std::trunc(c.x));
            xMax = std::max<double>(xMax, std::trunc(c.x));
            yMin = std::min<double>(yMin, std::trunc(c.y));
            yMax = std::max<double>(yMax, std::trunc(c.y));
        }
    xMin -= p.x0;
    xMax -= p.x0;
    yMin -= p.y0;
    yMax -= p.y0;
    const double r = p.radius, r2 = r * r;
    if (xMax < 0) {
        if (yMax < 0) return xMax * xMax + yMax * yMax < r2;
        if (yMin > 0) return xMax * xMax + yMin * yMin < r2;
        return std::fabs(xMax) < r;
    }
    if (xMin > 0) {
        if (yMax < 0) return xMin * xMin + yMax * yMax < r2;
        if (yMin > 0) return xMin * xMin + yMin * yMin < r2;
        return xMin < r;
    }
    if (yMax < 0) return std::fabs(yMax) < r;
    if (yMin > 0) return yMin < r;
    return 1;
}

int32_t MapSegmentVisible(Semicircle lat1, Semicircle lat2, Semicircle lon1, Semicircle lon2)
{
    const MapProjection& p = MapGetProjection();
    MapPoint a, b;
    if (MapProjectSemi(a, lat1, lon1) | MapProjectSemi(b, lat2, lon2)) return 1;
    const double x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y, x0 = p.x0, y0 = p.y0, r = p.radius;
    if (std::min(x1, x2) - x0 >= r || std::max(x1, x2) - x0 <= -r || std::min(y1, y2) - y0 >= r ||
        std::max(y1, y2) - y0 <= -r)
        return 0;
    if ((x0 - x1) * (x2 - x1) + (y0 - y1) * (y2 - y1) < 0) return 0;
    if ((x2 - x0) * (x2 - x1) + (y2 - y0) * (y2 - y1) < 0) return 0;
    const double dx = std::fabs(x2 - x1), dy = std::fabs(y2 - y1);
    const double length = std::trunc(dx + dy - std::min(dx, dy) / 2.0);
    // Both ends on one pixel outside the window: no line to see.
    if (!(length > 0.0)) return 0;
    const double distance = std::fabs((y0 - y1) * (x2 - x1) - (x0 - x1) * (y2 - y1)) / length;
    return r > 1.1 * distance ? 1 : 0;
}

// ---- airways ------------------------------------------------------------------------------------------

int32_t MapAirwayLevel(const uint8_t* tail, uint32_t tailLength)
{
    if (!tail || tailLength < 1) return 0;
    const uint32_t count = std::min<uint32_t>({tail[0], (tailLength - 1) / 4, kDbMaxAirwayRefs});
    int32_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const DbKey reference = readLe32(tail + 1 + 4 * i);
        uint8_t entry[4], word[2];
        if (!DbReadAt(entry, reference, 4) || !DbReadAt(word, readLe32(entry) + 2, 2)) continue;
        const int32_t level = readLe16(word) & 3;
        if (level < 1) {
            G2_REPORT(1, "MAP", "Unknown Airway Level:%d", level);
            continue;
        }
        if (result == 0) result = level;
        else if (level != result) result = 3;
    }
    return result;
}

int32_t MapDrawAirwayLine(DisplayContext* dc, const AirwaySegment& a, const AirwaySegment& b, const PenStyle& pen,
                          double rangeNm, int32_t label, int32_t* labelDrawn)
{
    const MapProjection& proj = MapGetProjection();
    if (proj.radius == 0 || !(rangeNm > 0.0)) return 0;
    double d = 0.0, bAB = 0.0, dBack = 0.0, bBA = 0.0;
    MapGcDistBearing(a.lat, a.lon, b.lat, b.lon, &d, &bAB);
    MapGcDistBearing(b.lat, b.lon, a.lat, a.lon, &dBack, &bBA);
    const double f = rangeNm / proj.radius * 3.0;
    if (!(d >= 2.0 * f)) return 0;
    double aLat, aLon, bLat, bLon;
    MapDestPoint(a.lat, a.lon, bAB, f, &aLat, &aLon);
    MapDestPoint(b.lat, b.lon, bBA, f, &bLat, &bLon);
    const bool lowLatitudes = a.lat > kPolarSouthDeg && a.lat < kPolarNorthDeg && b.lat > kPolarSouthDeg &&
                              b.lat < kPolarNorthDeg;
    if (lowLatitudes && !MapSegmentVisible(GeoSemicirclesFromDegrees(a.lat), GeoSemicirclesFromDegrees(b.lat),
                                           GeoSemicirclesFromDegrees(a.lon), GeoSemicirclesFromDegrees(b.lon)))
        return 0;
    if (!MapDrawGcSegment(dc, aLat, aLon, bLat, bLon, pen, rangeNm)) return 0;
    if (!label) return 1;

    char text[kMapAirwayLabelSize + 14] = " ";
    appendAirwayName(text, sizeof text, a.point);
    const uint32_t links = std::min<uint32_t>(a.flags >> kAirwaySegLinkShift, 5);
    for (uint32_t i = 0; i < links; ++i) {
        appendText(text, sizeof text, "-");
        appendAirwayName(text, sizeof text, a.links[i]);
    }
    appendText(text, sizeof text, " ");

    uint8_t word[2];
    const double half = DbReadAt(word, a.point + 2, 2) ? (readLe16(word) >> 2) / 2.0 : d / 2.0;
    MapPoint at;
    double angle = 0.0;
    if (!lowLatitudes) {
        double length = 0.0, course = 0.0, back = 0.0, lat = 0.0, lon = 0.0;
        GeoInverse(a.lat, a.lon, b.lat, b.lon, length, course);
        GeoDirect(a.lat, a.lon, GeoArcFromNm(half), course, back, lat, lon);
        if (!MapProject(at, lat, lon)) return 1;
        MapPoint before, after;
        GeoDirect(a.lat, a.lon, GeoArcFromNm(half - rangeNm / 10.0), course, back, lat, lon);
        MapProjectF(before, lat, lon);
        GeoDirect(a.lat, a.lon, GeoArcFromNm(half + rangeNm / 10.0), course, back, lat, lon);
        MapProjectF(after, lat, lon);
        const double dx = after.x - before.x, dy = after.y - before.y;
        if (dx == 0.0) {
            angle = 90.0;
        } else {
            const double s = std::atan(dy / dx) * kDegreesPerRadian;
            angle = s >= 0.0 ? 360.0 - s : -s;
        }
    } else {
        double course = 0.0;
        if (!storedCourse(a, &course)) course = bAB;
        double lat, lon;
        MapDestPoint(a.lat, a.lon, course, half, &lat, &lon);
        if (!MapProject(at, lat, lon)) return 1;
        double s = std::fmod(course + 360.0 - proj.rotation, 360.0);
        if (s < 0) s += 360.0;
        angle = std::fmod((s > 180.0 ? 270.0 : 90.0) - s + 720.0, 360.0);
    }
    TextStyle style{1, 255, kTextFilledBox, 0, 0};
    gfxDrawRotatedText(dc, pixelOf(at.x), pixelOf(at.y), angle, text, style);
    if (labelDrawn) *labelDrawn = 1;
    return 1;
}

void MapDrawAirways(DisplayContext* dc, int32_t kind, double rangeNm, int32_t lowLabels, int32_t highLabels,
                    int32_t labelMode, const AirwayListImage& list)
{
    t_airwaysDrawn[0] = t_airwaysDrawn[1] = t_airwaysDrawn[2] = 0;
    const LabelRule rule{lowLabels, highLabels, labelMode, rangeNm <= kNearRangeNm};
    PenStyle pen{0, 1, kLowAirwayColour, 0};
    const auto counted = [&](int n) { return std::min<uint32_t>(list.count[n], kAirwayListCapacity[n]); };
    if (kind == kMapAirwaysLow || kind == kMapAirwaysBoth) {
        pen.colour = kLowAirwayColour;
        drawAirwayList(dc, list.low, counted(0), 0, pen, rangeNm, false, labelLow, &rule);
    }
    if (kind == kMapAirwaysHigh || kind == kMapAirwaysBoth) {
        pen.colour = kHighAirwayColour;
        drawAirwayList(dc, list.high, counted(1), 1, pen, rangeNm, false, labelHigh, &rule);
    }
    if (kind == kMapAirwaysBoth) pen.colour = kLowAirwayColour;
    drawAirwayList(dc, list.both, counted(2), 2, pen, rangeNm, true, labelBoth, &rule);
}

void MapGetAirwayCounts(uint16_t* list1, uint16_t* list2, uint16_t* list3, uint16_t* drawn1, uint16_t* drawn2,
                        uint16_t* drawn3, const AirwayListImage& list)
{
    *list1 = list.count[0];
    *list2 = list.count[1];
    *list3 = list.count[2];
    *drawn1 = t_airwaysDrawn[0];
    *drawn2 = t_airwaysDrawn[1];
    *drawn3 = t_airwaysDrawn[2];
}

// ---- arcs, course lines, holding patterns -------------------------------------------------------------

int32_t MapFlyByArcCentre(Semicircle startLat, Semicircle startLon, Semicircle endLat, Semicircle endLon, float radius,
                          int32_t turn, int32_t trackChange, MapPoint* out)
{
    MapPoint s, e;
    MapProjectF(s, latDegrees(startLat), lonDegrees(startLon));
    MapProjectF(e, latDegrees(endLat), lonDegrees(endLon));
    const double bx = (static_cast<double>(s.x) + e.x) / 2.0, by = (static_cast<double>(s.y) + e.y) / 2.0;
    const double run = bx - s.x, rise = by - s.y;
    const double q = run * run + rise * rise;
    const double r2 = static_cast<double>(radius) * radius;
    G2_REPORT(3, "FARC", "S(%.2f,%.2f) E(%.2f,%.2f) B(%.2f,%.2f)", s.x, s.y, e.x, e.y, bx, by);
    // Coincident ends have no chord to turn about: nothing to draw.
    if (!(q > 0.0) || !std::isfinite(q) || !std::isfinite(r2)) return 0;
    const double scale = r2 >= q ? std::sqrt((r2 - q) / q) : 0.0;
    double dx, dy;
    if ((turn == 2 && trackChange < 1800) || (turn == 1 && trackChange > 1800)) {
        dx = -rise * scale;
        dy = run * scale;
    } else {
        dx = rise * scale;
        dy = -run * scale;
    }
    G2_REPORT(3, "FARC", "riseA:%.2f runA:%.2f riseB:%.2f runB:%.2f scale:%.2f", rise, run, dy, dx, scale);
    const double cx = bx + dx + 0.5, cy = by + dy + 0.5;
    G2_REPORT(3, "FARC", "Turn:%d TrackChange:%d C(%f,%f)", turn, trackChange, cx, cy);
    if (!std::isfinite(cx) || !std::isfinite(cy)) return 0;
    out->x = static_cast<float>(cx);
    out->y = static_cast<float>(cy);
    return 1;
}

void MapGetRadius(int32_t* radius) { *radius = MapGetProjection().radius; }

void MapDrawCourseLine(DisplayContext* dc, int16_t courseField, int16_t variationField, const WaypointRef& waypoint,
                       float rotationDeg, PenStyle& pen)
{
    const uint16_t raw = static_cast<uint16_t>(courseField);
    const double course = (raw & 0x8000u) ? (raw & 0x7FFFu) / 10.0 : (courseField - variationField) / 10.0;
    const double a = (course - rotationDeg) * kRadiansPerDegree;
    MapPoint p;
    MapProjectF(p, latDegrees(waypoint.lat), lonDegrees(waypoint.lon));
    const double r = MapGetProjection().radius;
    gfxResetLinePattern();
    pen.mode = kPenPatterned;
    gfxDrawLine(dc, pixelOf(p.x), pixelOf(p.y), pixelOf(p.x + 2.0 * r * std::sin(a)),
                pixelOf(p.y - 2.0 * r * std::cos(a)), pen);
}

void MapDrawHoldPattern(DisplayContext* dc, float x, float y, float courseDeg, float size, int32_t leftTurns,
                        PenStyle& pen)
{
    static constexpr double kUnit[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0.5, 0}, {0.5, 1}};
    const double c = courseDeg * kRadiansPerDegree;
    double reduced = std::fmod(static_cast<double>(courseDeg), 360.0);
    if (reduced < 0) reduced += 360.0;
    MapPoint p[6];
    for (int i = 0; i < 6; ++i) {
        const double ux = leftTurns ? -kUnit[i][0] : kUnit[i][0], uy = kUnit[i][1];
        p[i].x = static_cast<float>((ux * std::cos(c) - uy * std::sin(c)) * size + x);
        p[i].y = static_cast<float>((ux * std::sin(c) + uy * std::cos(c)) * size + y);
    }
    const float g = static_cast<float>(360.0 - reduced);
    float h = g + 180.0f;
    if (h >= 360.0f) h -= 360.0f;
    const float arcRadius = size / 2.0f;

    const PenStyle outline{pen.mode, static_cast<uint8_t>(pen.width + 2), 3, pen.pattern};
    gfxDrawLineF(dc, p[0].x, p[0].y, p[1].x, p[1].y, outline);
    gfxDrawLineF(dc, p[2].x, p[2].y, p[3].x, p[3].y, outline);
    MapDrawArc(dc, pixelOf(p[4].x), pixelOf(p[4].y), g, g + 180.0f, arcRadius, outline);
    MapDrawArc(dc, pixelOf(p[5].x), pixelOf(p[5].y), h, h + 180.0f, arcRadius, outline);

    gfxDrawLineF(dc, p[0].x, p[0].y, p[1].x, p[1].y, pen);
    pen.mode = kPenPatterned;
    pen.pattern = 1;
    gfxResetLinePattern();
    MapDrawArc(dc, pixelOf(p[4].x + 0.5), pixelOf(p[4].y + 0.5), g, g + 180.0f, arcRadius, pen);
    gfxDrawLineF(dc, p[2].x, p[2].y, p[3].x, p[3].y, pen);
    gfxResetLinePattern();
    MapDrawArc(dc, pixelOf(p[5].x + 0.5), pixelOf(p[5].y + 0.5), h, h + 180.0f, arcRadius, pen);
    pen.mode = 0;
}
