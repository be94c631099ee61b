// The fit-all preview (see navmap_fit.h). No state beyond the call: the point list (a MapPlanCopy of
// the plan drawing, rebuilt by every call) is the drawing thread's own.
#include "navmap_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "c_declar.h"
#include "le_bytes.h"
#include "navmap.h"
#include "navmap_page.h"
#include "navmap_plan.h"
#include "navmapleg.h"
#include "navmapline.h"
#include "navmapsym.h"
#include "waypoint_ref.h"

namespace {

constexpr double kSemicirclesPerDegree = 11930464.711111112;
constexpr uint8_t kNoFix = 255;
constexpr int32_t kLimitIndex = 19;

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

// The preview's own point list: leg 1's from fix, then every to fix from leg 1 on, each joined to
// the one before it (the first occurrence of a fix met twice).
void navmapBuildFitCopy(const NavPlanImage& image, MapPlanCopy& copy)
{
    copy.numInactive = 0;
    const uint32_t n = legCount(image);
    int32_t count = 0;
    if (n > 1 && readFix(image.legs[1].from).present) navmapMakePlanPoint(image.legs[1].from, copy.points[count++]);
    for (uint32_t i = 1; i < n && count < kMapPlanPoints; ++i) {
        if (!readFix(image.legs[i].to).present) continue;
        const int32_t index = count++;
        navmapMakePlanPoint(image.legs[i].to, copy.points[index]);
        if (index == 0) continue;
        int32_t previous = index - 1;
        if (copy.points[previous].duplicate) previous = navmapFirstOccurrence(copy, 0, previous);
        const int32_t first = navmapFirstOccurrence(copy, 0, index);
        navmapLinkPlanPoints(copy.points[previous], copy.points[first]);
    }
    copy.numInactive = count;
}

void drawLegs(DisplayContext* dc, const NavPlanImage& image, const PenStyle& pen, double rangeNm, float rotation)
{
    const uint32_t n = legCount(image);
    for (uint32_t i = 0; i < n; ++i) navmapDrawLeg(dc, image.legs[i], pen, rangeNm, 0, rotation, LegDrawPosition{});
}

// Every leg, none as the active one: first all with the outline pen, then all with the plan pen.
void navmapDrawAllLegs(DisplayContext* dc, const NavPlanImage& image, double rangeNm, float rotation)
{
    drawLegs(dc, image, kMapPlanOutlinePen, rangeNm, rotation);
    drawLegs(dc, image, kMapPlanPen, rangeNm, rotation);
}

void navmapDrawFitPoints(DisplayContext* dc, MapPlanCopy& copy)
{
    for (int32_t i = 0; i < copy.numInactive; ++i) navmapDrawPlanPoint(dc, copy.points[i], kMapPlanColour, kMapSymbolSmall);
}

// ---- labels that read whole ------------------------------------------------------------------
// Glyph cells are opaque, so a label drawn over another one, or a mark the page draws over a label,
// leaves a cut piece that reads as part of its neighbour ("YKM" under the north mark read "YK", the
// first column of "BTG" before "AUGGI" read "IAUGGI"). A label is therefore placed only where it
// stays whole, trying the point's sides in the plan drawing's order; with no such side it is left
// off, as the moving map leaves off a name its corner fields would cut.

constexpr uint8_t kMarkColour = 11;
constexpr int32_t kRangeTextY = 50, kNorthArrowY = 65, kNorthLetterY = 85;
constexpr char kNorthArrow[] = "\x84";
constexpr uint8_t kRangeFont = 1, kNorthFont = 8;
// Blank columns and rows kept between a label and another label or a mark, so that two texts side
// by side never read as one.
constexpr int32_t kLabelRoom = 2;

TextStyle markStyle(uint8_t font) { return TextStyle{font, kMarkColour, kTextRightAlign | kTextFrame, 0, 0}; }

// A text right-aligned at x: its framed cells from y.
ScreenArea rightAlignedArea(int32_t x, int32_t y, const char* text, const TextStyle& style)
{
    return {x - gfxTextWidth(text, style), y, x, y + gfxFontHeight(style)};
}

bool intersects(const ScreenArea& a, const ScreenArea& b, int32_t room)
{
    return a.x0 < b.x1 + room && b.x0 < a.x1 + room && a.y0 < b.y1 + room && b.y0 < a.y1 + room;
}

struct LabelPlaces {
    ScreenArea whole{};                 // where glyph cells are drawn uncut (the last column and row are not)
    ScreenArea frame[2]{};
    int32_t frames = 0;
    ScreenArea taken[kMapPlanPoints + 2]{};   // the two marks, then every label placed
    int32_t count = 0;
    int32_t labelled[kMapPlanPoints]{};       // indexes of the points labelled
    int32_t labels = 0;

    bool fits(const ScreenArea& box) const
    {
        if (box.x0 < whole.x0 || box.y0 < whole.y0 || box.x1 > whole.x1 || box.y1 > whole.y1) return false;
        for (int32_t i = 0; i < frames; ++i)
            if (intersects(box, frame[i], 0)) return false;
        for (int32_t i = 0; i < count; ++i)
            if (intersects(box, taken[i], kLabelRoom)) return false;
        return true;
    }
    void take(const ScreenArea& box)
    {
        if (count < static_cast<int32_t>(std::size(taken))) taken[count++] = box;
    }
};

LabelPlaces labelPlaces(const DisplayContext* dc, const FitCover* cover, const char* rangeLabel)
{
    LabelPlaces places;
    places.whole = {0, 0, dc->width - 1, dc->height - 1};
    if (cover == nullptr) return places;
    places.frame[places.frames++] = cover->band;
    places.frame[places.frames++] = cover->column;
    if (rangeLabel && *rangeLabel)
        places.take(rightAlignedArea(cover->marksX, kRangeTextY, rangeLabel, markStyle(kRangeFont)));
    const TextStyle north = markStyle(kNorthFont);
    const ScreenArea arrow = rightAlignedArea(cover->marksX, kNorthArrowY, kNorthArrow, north);
    const ScreenArea letter = rightAlignedArea(cover->marksX, kNorthLetterY, "N", north);
    places.take({std::min(arrow.x0, letter.x0), arrow.y0, cover->marksX, letter.y1});
    return places;
}

// A point whose identifier a point labelled before it already shows at the same place (a runway
// and the computed point on it).
bool shownAlready(const MapPlanCopy& copy, const LabelPlaces& places, const MapPlanPoint& p)
{
    for (int32_t i = 0; i < places.labels; ++i) {
        const MapPlanPoint& q = copy.points[places.labelled[i]];
        if (q.x == p.x && q.y == p.y && std::strcmp(q.ident, p.ident) == 0) return true;
    }
    return false;
}

void navmapDrawFitLabels(DisplayContext* dc, const MapPlanCopy& copy, float rotation, int32_t magvar,
                         const FitCover* cover, const char* rangeLabel)
{
    const TextStyle style = kMapPlanPointStyle;
    LabelPlaces places = labelPlaces(dc, cover, rangeLabel);
    for (int32_t i = 0; i < copy.numInactive; ++i) {
        const MapPlanPoint& p = copy.points[i];
        if (!p.drawn) continue;
        const bool intersection = p.kind == 1 || p.kind == 15;
        if (intersection && i != 0 && i + 1 != copy.numInactive) continue;
        if (shownAlready(copy, places, p)) continue;
        int32_t order[8];
        navmapLabelOctantOrder(p, rotation, magvar, order);
        for (const int32_t octant : order) {
            const ScreenArea box = navmapPlanLabelArea(p, octant, style);
            if (!places.fits(box)) continue;
            navmapDrawPlanLabelAt(dc, p, octant, style);
            places.take(box);
            places.labelled[places.labels++] = i;
            break;
        }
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

void navmapFitAll(DisplayContext* dc, const NavPlanImage& image, float rotation, int32_t lastLegMode,
                  char* rangeLabel, size_t labelSize, const SysModeData* mode, const FitCover* cover)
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
    if (convert && units == 1) r *= kMapSmPerNm;
    else if (convert && units == 2) r *= kMapKmPerNm;
    const uint8_t index = navmapFitRangeIndex(row, r, lastLegMode);
    const double chosen = kMapRangeTable[row][index];
    if (rangeLabel && labelSize > 0) navmapFormatRange(rangeLabel, labelSize, chosen, 0, units);
    const double rangeNm = navmapRangeToNm(chosen, units);
    MapSetScaleSemi(c.lat, rangeNm, rotation);
    MapSetCentreSemi(c.lat, c.lon);

    static thread_local MapPlanCopy copy;   // large: one per drawing thread, rebuilt every call
    navmapBuildFitCopy(image, copy);
    navmapDrawAllLegs(dc, image, rangeNm, rotation);
    navmapDrawFitPoints(dc, copy);
    navmapDrawFitLabels(dc, copy, rotation, mode ? mode->magvar : 0, cover,
                        rangeLabel && labelSize > 0 ? rangeLabel : nullptr);
}

void navmapDrawFitCover(DisplayContext* dc, const FitCover& cover, const PenStyle& fill, const char* rangeLabel)
{
    for (const ScreenArea& a : {cover.band, cover.column}) gfxDrawRect(dc, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, fill);
    TextStyle range = markStyle(kRangeFont);
    gfxDrawText(dc, cover.marksX, kRangeTextY, rangeLabel, range);
    TextStyle north = markStyle(kNorthFont);
    gfxDrawText(dc, cover.marksX, kNorthArrowY, kNorthArrow, north);
    gfxDrawText(dc, cover.marksX, kNorthLetterY, "N", north);
}
