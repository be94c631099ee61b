// The fit-all preview (see navmap_fit.h). No state beyond the call: the point list lives on the
// caller's stack.
#include "navmap_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "c_declar.h"
#include "le_bytes.h"
#include "navmap.h"
#include "navmap_page.h"
#include "navmapline.h"
#include "navmapsym.h"
#include "waypoint_ref.h"

namespace {

constexpr double kSemicirclesPerDegree = 11930464.711111112;
constexpr uint8_t kNoFix = 255;
constexpr uint8_t kComputedFix = 254;
constexpr uint8_t kPointColour = 255;
constexpr int32_t kLimitIndex = 19;
constexpr PenStyle kOutlinePen{0, 5, 232, 0};
constexpr PenStyle kPlanPen{0, 3, 255, 0};

struct Fix {
    bool present = false;
    uint8_t kind = kNoFix;
    char ident[8] = {};
    Semicircle lat = 0, lon = 0;
};

Fix readFix(const uint8_t (&bytes)[kWaypointRefSize])
{
    Fix f;
    WaypointRef w;
    std::memcpy(&w, bytes, sizeof w);
    f.kind = static_cast<uint8_t>(w.type & 0xFF);
    f.present = f.kind != kNoFix;
    std::memcpy(f.ident, w.ident, sizeof w.ident);
    f.ident[sizeof w.ident - 1] = '\0';
    MapTrimRight(f.ident);
    f.lat = w.lat;
    f.lon = w.lon;
    return f;
}

uint32_t legCount(const NavPlanImage& image)
{
    return std::min<uint32_t>(image.header.legCount, static_cast<uint32_t>(kNavPlanLegs));
}

double distanceNm(Semicircle lat1, Semicircle lon1, Semicircle lat2, Semicircle lon2, double* bearing = nullptr)
{
    double d = 0.0, b = 0.0;
    MapGcDistBearing(MapLatDegrees(lat1), MapLonDegrees(lon1), MapLatDegrees(lat2), MapLonDegrees(lon2), &d, &b);
    if (bearing) *bearing = b;
    return d;
}

struct FitPoint {
    Fix fix;
    bool duplicate = false;
    bool drawn = false;
    int32_t x = 0, y = 0;
    MapSymbolBox box{};
    uint8_t courses = 0;
    double course[kFitMaxCourses] = {};
};

struct FitCopy {
    FitPoint points[kFitPoints];
    uint32_t count = 0;
};

uint32_t firstOccurrence(FitCopy& copy, uint32_t from, uint32_t index)
{
    FitPoint& p = copy.points[index];
    for (uint32_t j = from; j < index; ++j) {
        const FitPoint& q = copy.points[j];
        if (q.fix.lat == p.fix.lat && q.fix.lon == p.fix.lon && q.fix.kind == p.fix.kind) {
            p.duplicate = true;
            return j;
        }
    }
    return index;
}

void link(FitCopy& copy, uint32_t a, uint32_t b)
{
    FitPoint& pa = copy.points[a];
    FitPoint& pb = copy.points[b];
    double bearing = 0.0;
    if (pa.courses < kFitMaxCourses) {
        distanceNm(pa.fix.lat, pa.fix.lon, pb.fix.lat, pb.fix.lon, &bearing);
        pa.course[pa.courses++] = bearing;
    }
    if (pb.courses < kFitMaxCourses) {
        distanceNm(pb.fix.lat, pb.fix.lon, pa.fix.lat, pa.fix.lon, &bearing);
        pb.course[pb.courses++] = bearing;
    }
}

void buildFitCopy(const NavPlanImage& image, FitCopy& copy)
{
    copy.count = 0;
    const uint32_t n = legCount(image);
    if (n > 1) {
        const Fix origin = readFix(image.legs[1].from);
        if (origin.present) copy.points[copy.count++].fix = origin;
    }
    for (uint32_t i = 1; i < n && copy.count < kFitPoints; ++i) {
        const Fix to = readFix(image.legs[i].to);
        if (!to.present) continue;
        const uint32_t index = copy.count++;
        copy.points[index] = FitPoint{};
        copy.points[index].fix = to;
        if (index == 0) continue;
        uint32_t previous = index - 1;
        if (copy.points[previous].duplicate) previous = firstOccurrence(copy, 0, previous);
        const uint32_t first = firstOccurrence(copy, 0, index);
        link(copy, previous, first);
    }
}

void drawLegs(DisplayContext* dc, const NavPlanImage& image, const PenStyle& pen, double rangeNm)
{
    const uint32_t n = legCount(image);
    for (uint32_t i = 0; i < n; ++i) {
        const Fix from = readFix(image.legs[i].from), to = readFix(image.legs[i].to);
        if (!from.present || !to.present) continue;
        MapDrawGcSegmentSemi(dc, from.lat, from.lon, to.lat, to.lon, pen, rangeNm);
    }
}

void drawPoints(DisplayContext* dc, FitCopy& copy)
{
    for (uint32_t i = 0; i < copy.count; ++i) {
        FitPoint& p = copy.points[i];
        p.drawn = false;
        MapPoint pt;
        if (!MapProjectSemi(pt, p.fix.lat, p.fix.lon) || p.duplicate || p.fix.kind == kNoFix) continue;
        p.x = static_cast<int32_t>(pt.x);
        p.y = static_cast<int32_t>(pt.y);
        p.drawn = MapDrawSymbol(dc, p.x, p.y, kPointColour, p.fix.kind == kComputedFix ? 9 : 7,
                                kMapSymbolCentreX | kMapSymbolCentreY, kMapSymbolSmall, &p.box) != 0;
    }
}

void drawLabel(DisplayContext* dc, const FitPoint& p, double reference)
{
    TextStyle style{1, 255, 0, 0, 0};
    const int32_t h = gfxFontHeight(style);
    const int32_t hw = (p.x - p.box.left) / 2, hh = (p.y - p.box.top) / 2;
    int32_t x = p.x, y = p.box.top - h, align = kTextCentreOnX;
    switch (navmapPickLabelOctant(p.course, p.courses, reference)) {
    case 2: x = p.box.left + hw, y = p.box.top + hh - h, align = kTextRightAlign; break;
    case 3: x = p.box.right - hw, y = p.box.top + hh - h, align = 0; break;
    case 4: x = p.box.left, y = p.y - h / 2, align = kTextRightAlign; break;
    case 5: x = p.box.right, y = p.y - h / 2, align = 0; break;
    case 6: x = p.box.left + hw, y = p.box.bottom - hh, align = kTextRightAlign; break;
    case 7: x = p.box.right - hw, y = p.box.bottom - hh, align = 0; break;
    case 8: x = p.x, y = p.box.bottom, align = kTextCentreOnX; break;
    default: break;
    }
    style.flags = align | kTextFrame;
    gfxDrawTextAligned(dc, x, y, p.fix.ident, style);
}

void drawLabels(DisplayContext* dc, const FitCopy& copy, double reference)
{
    for (uint32_t i = 0; i < copy.count; ++i) {
        const FitPoint& p = copy.points[i];
        if (!p.drawn) continue;
        const bool intersection = p.fix.kind == 1 || p.fix.kind == 15;
        if (intersection && i != 0 && i + 1 != copy.count) continue;
        drawLabel(dc, p, reference);
    }
}

// The fixes the fit looks at: leg 0's from fix and every leg's to fix.
template <typename F>
void eachFix(const NavPlanImage& image, F&& visit)
{
    const uint32_t n = legCount(image);
    if (n == 0) return;
    const Fix origin = readFix(image.legs[0].from);
    if (origin.present && !visit(origin)) return;
    for (uint32_t i = 0; i < n; ++i) {
        const Fix to = readFix(image.legs[i].to);
        if (to.present && !visit(to)) return;
    }
}

}  // namespace

FitCentre navmapFitBounds(const NavPlanImage& image, double limitNm)
{
    FitCentre c;
    bool any = false;
    Semicircle minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    eachFix(image, [&](const Fix& f) {
        if (!any) {
            minLat = maxLat = f.lat;
            minLon = maxLon = f.lon;
            any = true;
        }
        minLat = std::min(minLat, f.lat), maxLat = std::max(maxLat, f.lat);
        minLon = std::min(minLon, f.lon), maxLon = std::max(maxLon, f.lon);
        return true;
    });
    if (!any) return c;
    c.lat = minLat / 2 + maxLat / 2;
    c.lon = minLon / 2 + maxLon / 2;
    double d = 0.0;
    eachFix(image, [&](const Fix& f) {
        d = std::max(d, distanceNm(c.lat, c.lon, f.lat, f.lon));
        return d < limitNm;
    });
    c.rangeNm = d * kFitMargin;
    c.fits = c.rangeNm < limitNm;
    if (!c.fits) c.rangeNm = limitNm;
    return c;
}

FitCentre navmapFitRadius(const NavPlanImage& image, double limitNm)
{
    FitCentre c;
    const uint32_t n = legCount(image);
    if (n == 0) return c;
    const Fix first = readFix(image.legs[0].from), last = readFix(image.legs[n - 1].to);
    c.lat = first.lat / 2 + last.lat / 2;
    c.lon = first.lon / 2 + last.lon / 2;
    double bearing = 0.0;
    const double d2 = distanceNm(first.lat, first.lon, last.lat, last.lon, &bearing);
    double r = 0.0;
    if (2.0 * limitNm > d2) {
        r = d2 / 2.0;
    } else {
        double lat = 0.0, lon = 0.0;
        MapDestPoint(MapLatDegrees(first.lat), MapLonDegrees(first.lon), bearing, limitNm, &lat, &lon);
        c.lat = static_cast<Semicircle>(std::lround(lat * kSemicirclesPerDegree));
        c.lon = static_cast<Semicircle>(std::lround(std::clamp(lon, -180.0, 179.9999999) * kSemicirclesPerDegree));
        r = limitNm;
    }
    c.rangeNm = r * kFitMargin;
    return c;
}

FitCentre navmapLastLegRange(const NavPlanImage& image)
{
    FitCentre c;
    const uint32_t n = legCount(image);
    if (n < 2) return c;
    const Fix centre = readFix(image.legs[n - 1].to);
    c.lat = centre.lat;
    c.lon = centre.lon;
    double d = 0.0;
    const Fix start = readFix(image.legs[1].from);
    if (start.present) d = distanceNm(c.lat, c.lon, start.lat, start.lon);
    for (uint32_t i = 1; i < n; ++i) {
        const Fix to = readFix(image.legs[i].to);
        if (to.present) d = std::max(d, distanceNm(c.lat, c.lon, to.lat, to.lon));
    }
    c.rangeNm = d * kFitMargin;
    c.fits = true;
    return c;
}

uint8_t navmapFitRangeIndex(int row, double r, int32_t lastLegMode)
{
    const float* entries = kMapRangeTable[row == 1 ? 1 : 0];
    uint8_t index = kLimitIndex;
    while (index > 1 && entries[index - 1] > r) --index;
    if (lastLegMode) index = std::clamp<uint8_t>(index, 9, 16);
    return index;
}

int32_t navmapPickLabelOctant(const double* courses, uint8_t count, double reference)
{
    struct Sector {
        int lo, hi;   // inclusive; lo > hi wraps through 0
    };
    static constexpr Sector kSectors[8] = {{300, 60}, {275, 340}, {20, 85},   {230, 310},
                                           {50, 130}, {200, 265}, {95, 160}, {120, 240}};
    bool used[8] = {};
    for (uint8_t i = 0; i < std::min(count, kFitMaxCourses); ++i) {
        const double diff = courses[i] - reference;
        if (!std::isfinite(diff)) continue;
        int r = static_cast<int>(std::fmod(std::trunc(diff), 360.0));
        if (r < 0) r += 360;
        for (int o = 0; o < 8; ++o) {
            const Sector& s = kSectors[o];
            if (s.lo <= s.hi ? (r >= s.lo && r <= s.hi) : (r >= s.lo || r <= s.hi)) used[o] = true;
        }
    }
    for (int o = 0; o < 8; ++o)
        if (!used[o]) return o + 1;
    return 1;
}

void navmapFitAll(DisplayContext* dc, const NavPlanImage& image, float rotation, int32_t lastLegMode,
                  char* rangeLabel, size_t labelSize, const SysModeData* mode)
{
    const uint32_t n = legCount(image);
    if (dc == nullptr || n == 0 || (lastLegMode && n < 2)) return;
    uint8_t units = mode ? mode->distance_units : 0;
    int row = 0;
    bool convert = true;
    if (units == 2) {
        row = 1;
    } else if (units != 0 && units != 1) {
        G2_REPORT(REPORT_SDL, "F01E", "Unexpected ANSWER. %d\r\n", static_cast<int>(units));
        convert = false;
        units = 0;
    }
    FitCentre c;
    if (lastLegMode) {
        c = navmapLastLegRange(image);
    } else {
        const double limit = navmapRangeToNm(kMapRangeTable[row][kLimitIndex], units);
        c = navmapFitBounds(image, limit);
        if (!c.fits) c = navmapFitRadius(image, limit);
    }
    double r = c.rangeNm;
    if (convert && units == 1) r *= 1.150779356061;
    else if (convert && units == 2) r *= 1.852;
    const uint8_t index = navmapFitRangeIndex(row, r, lastLegMode);
    const double chosen = kMapRangeTable[row][index];
    if (rangeLabel && labelSize > 0) navmapFormatRange(rangeLabel, labelSize, chosen, 0, units);
    const double rangeNm = navmapRangeToNm(chosen, units);
    MapSetScaleSemi(c.lat, rangeNm, rotation);
    MapSetCentreSemi(c.lat, c.lon);

    static thread_local FitCopy copy;   // large: one per drawing thread, rebuilt every call
    buildFitCopy(image, copy);
    drawLegs(dc, image, kOutlinePen, rangeNm);
    drawLegs(dc, image, kPlanPen, rangeNm);
    drawPoints(dc, copy);
    const double reference = (mode ? mode->magvar : 0) + static_cast<double>(rotation);
    drawLabels(dc, copy, reference);
}
