// Map symbols, texts and spherical helpers (see navmapsym.h). State: the strip lock that keeps a
// symbol drawer from reading a strip half loaded, and the map page's plan-test hook.
#include "navmapsym.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "hostwait.h"
#include "bounded_text.h"
#include "bsp.h"
#include "cdibar.h"
#include "db_near.h"
#include "db_unpk.h"
#include "db_search.h"
#include "fsshim.h"
#include "geo.h"
#include "gfxpcx.h"
#include "magvar.h"
#include "mapsymbolsets.h"
#include "navmap.h"
#include "os.h"
#include "simvideo.h"

namespace {

constexpr double kNmPerRadian = 57.29577951308232 * 60.0;
constexpr int32_t kFsRetryMs = 5;
constexpr const char* kDrive = "C:";
constexpr const char* kImagesDirectory = "C:\\IMAGES";
constexpr const char* kRootDirectory = "C:\\";

// The display controller's colour patterns before the strips: five 64-byte rows of one value
// each, the symbol colour minus 3 (any colour, 251, 255, 11, 35).
constexpr uint8_t kPatternValues[5] = {4, 248, 252, 8, 32};
constexpr uint32_t kPatternRowBytes = 64;
constexpr uint32_t kStripOffsets[2] = {kVideoSmallSymbols, kVideoMediumSymbols};

constexpr double kScaleSteps[] = {0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 10, 15, 20, 30, 40, 50, 75, 100, 150, 200, 300};

// Airports closer than this draw their runways instead of a symbol.
constexpr double kRunwayRangeNm = 30.0;
constexpr double kOutlineRangeNm = 10.0;
constexpr double kNumberRangeNm = 1.0;
constexpr double kExtendedCentrelineNm = 14.2;
constexpr double kFeetPerNm = 6076.115;
constexpr int32_t kModeNoExtendedCentrelines = 23;

std::mutex g_stripLock;
std::atomic<MapPlanTest> g_planTest{nullptr};

uint8_t symbolShade(uint8_t colour, uint8_t value) { return static_cast<uint8_t>(colour + value - 3); }

// False when the unit is stopping (the lock's wait ends at once then: retrying would spin).
bool lockFileSystem()
{
    while (fsLock(1) == 0) {
        if (execStopRequested()) return false;
        osSleep(kFsRetryMs);
    }
    return true;
}

// Reads one strip file of the images folder into video memory; the drive session is open.
void loadStrip(uint8_t* vm, int32_t set)
{
    const MapSymbolSet& s = kMapSymbolSets[set];
    // Closing a file leaves the drive's root current: each strip is opened from its folder.
    if (!fsChangeDirectory(kImagesDirectory)) return;
    const int handle = fsOpenExisting(s.file);
    if (handle < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Could not open DAT file: %s\r\n", s.file);
        consolePrint(text);
        return;
    }
    const uint16_t bytes = static_cast<uint16_t>(s.height * s.width);
    (void)fsRead(handle, vm + kStripOffsets[set], bytes);
    fsClose(handle);
}

void fillPatternRows(uint8_t* vm)
{
    for (uint32_t row = 0; row < 5; ++row)
        std::memset(vm + kVideoSymbolPatterns + row * kPatternRowBytes, kPatternValues[row], kPatternRowBytes);
}

// The strips are loaded when the pattern rows are filled: a display clear empties both, so the
// next symbol drawn after a power cycle loads them again. Held under the strip lock.
bool stripsLoaded(const uint8_t* vm) { return vm[kVideoSymbolPatterns] == kPatternValues[0]; }

void loadStripsLocked(uint8_t* vm)
{
    if (!lockFileSystem()) return;
    if (fsBegin()) {
        if (fsSelectDrive(kDrive) && gfxDriveReady(kDrive)) {
            loadStrip(vm, kMapSymbolSmall);
            loadStrip(vm, kMapSymbolMedium);
            fsChangeDirectory(kRootDirectory);
        }
        fsReleaseDrive(kDrive);
        fsEnd();
    }
    fsUnlock();
    fillPatternRows(vm);
}

int32_t truncPixel(double v)
{
    if (!std::isfinite(v)) return INT32_MIN / 2;
    if (v > 1e6) return 1000000;
    if (v < -1e6) return -1000000;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---- spherical helpers ----------------------------------------------------------------------------

void MapGcDistBearing(double lat1, double lon1, double lat2, double lon2, double* distance, double* bearing)
{
    const double p1 = lat1 * kRadiansPerDegree, p2 = lat2 * kRadiansPerDegree;
    const double dl = (lon2 - lon1) * kRadiansPerDegree;
    // The central angle of the law of cosines, taken through the haversine, which keeps short
    // distances exact (a point to itself is 0, not the rounding noise of acos near 1).
    const double sLat = std::sin((p2 - p1) / 2.0), sLon = std::sin(dl / 2.0);
    const double h = std::clamp(sLat * sLat + std::cos(p1) * std::cos(p2) * sLon * sLon, 0.0, 1.0);
    const double c = 2.0 * std::asin(std::sqrt(h));
    *distance = c * kNmPerRadian;
    const double denom = std::cos(p1) * std::sin(c);
    if (denom == 0.0) {
        *bearing = p1 >= 0.0 ? 180.0 : 0.0;
        return;
    }
    const double q = (std::sin(p2) - std::sin(p1) * std::cos(c)) / denom;
    const double t = q >= 1.0 ? 0.0 : q <= -1.0 ? kPi : std::acos(q);
    const double tDeg = t * kDegreesPerRadian;
    *bearing = std::sin(-dl) >= 0.0 ? 360.0 - tDeg : tDeg;
}

void MapDestPoint(double lat, double lon, double bearingDeg, double distanceNm, double* outLat, double* outLon)
{
    const double d = distanceNm * kPi / 10800.0;
    const double p1 = lat * kRadiansPerDegree, b = bearingDeg * kRadiansPerDegree;
    const double p2 = std::asin(std::clamp(std::cos(b) * std::sin(d) * std::cos(p1) + std::cos(d) * std::sin(p1), -1.0, 1.0));
    const double cosP2 = std::cos(p2);
    const double s = cosP2 == 0.0 ? 0.0 : std::clamp(std::sin(d) * std::sin(b) / cosP2, -1.0, 1.0);
    *outLat = p2 * kDegreesPerRadian;
    *outLon = lon + std::asin(s) * kDegreesPerRadian;
}

void MapDestPointSemi(Semicircle lat, Semicircle lon, double distanceNm, float bearingDeg, Semicircle* outLat,
                      Semicircle* outLon)
{
    double b = bearingDeg;
    if (b < 0.0) b += 360.0;
    else if (b >= 360.0) b -= 360.0;
    double back = 0.0, lat2 = 0.0, lon2 = 0.0;
    GeoDirect(MapLatDegrees(lat), MapLonDegrees(lon), GeoArcFromNm(distanceNm), b * kRadiansPerDegree, back, lat2, lon2);
    *outLat = GeoSemicirclesFromDegrees(lat2);
    *outLon = GeoSemicirclesFromDegrees(lon2);
}

// ---- symbols ------------------------------------------------------------------------------------------

int32_t MapLoadSymbols()
{
    std::lock_guard<std::mutex> hold(g_stripLock);
    uint8_t* vm = simVideoMemory();
    if (vm && !stripsLoaded(vm)) loadStripsLocked(vm);
    return 0;
}

int32_t MapSymbolSize(double, int32_t* set)
{
    *set = kMapSymbolSmall;
    return kMapSymbolSmall;
}

int32_t MapDrawSymbol(DisplayContext* dc, int32_t x, int32_t y, uint8_t colour, int32_t index, int32_t flags,
                      int32_t set, MapSymbolBox* box)
{
    if (!dc || index < 0 || index >= kMapSymbolCount || set < 0 || set > 1) return 0;
    const uint8_t* vm = simVideoMemory();
    if (!vm) return 0;
    MapLoadSymbols();
    if (colour == 247) colour = 11;
    const MapSymbolSet& s = kMapSymbolSets[set];
    const int32_t w = s.symbolWidth[index], h = s.height;
    if (flags & kMapSymbolCentreX) x -= w / 2;
    if (flags & kMapSymbolCentreY) y -= h / 2;
    if (x + w < 0 || y + h < 0 || x > dc->width - 1 || y > dc->height - 1) return 0;

    const uint8_t* strip = vm + kStripOffsets[set];
    int32_t columns = 0, rows = 0;
    for (int32_t r = 0; r < h; ++r) {
        const int32_t py = y + r;
        if (py < 0 || py >= dc->height) continue;
        ++rows;
        for (int32_t c = 0; c < w; ++c) {
            const int32_t px = x + c;
            if (px < 0 || px >= dc->width) continue;
            const uint8_t v = strip[r * s.width + s.xOffset[index] + c];
            if (v != 0) gfxSetPixel(dc, px, py, symbolShade(colour, v));
        }
    }
    for (int32_t c = 0; c < w; ++c)
        if (x + c >= 0 && x + c < dc->width) ++columns;
    if (box) {
        box->left = x;
        box->top = y;
        box->right = std::min(x + columns, dc->width - 1);
        box->bottom = std::min(y + rows, dc->height - 1);
    }
    return 1;
}

uint8_t MapSymbolClassOf(int16_t type, DbKey key)
{
    uint8_t cls = 10;
    WptSymbolClass(0, 0, type, &key, &cls);
    return cls;
}

// ---- waypoints and runways ----------------------------------------------------------------------------

void MapSetPlanTest(MapPlanTest test) { g_planTest.store(test); }

namespace {

// The runways of MapDrawRunways; `rightEdge` receives the largest x of the runway ends drawn.
int32_t drawRunways(DisplayContext* dc, double rangeNm, const WaypointRef& airport, int32_t extendedCentrelines,
                    int32_t* rightEdge)
{
    if (!dc || airport.key == 0) return 0;
    AirportInfo info{};
    const DbKey key = airport.key;
    AptUnpk(&key, &info);
    static thread_local AirportDetail detail;
    detail = AirportDetail{};
    AptUnpkDetail(&info, &detail, kAptPartRunways);

    const PenStyle outline{2, 1, 19, 0};
    const PenStyle centreline{kPenPatterned, 1, 255, 1};
    TextStyle number{1, 255, 0, 0, 0};
    const MapProjection& proj = MapGetProjection();
    const uint32_t count = std::min<uint32_t>(detail.runwayCountSize & 0x0Fu, kDbMaxRunways);
    int32_t outlined = 0;
    for (uint32_t r = 0; r < count; ++r) {
        const RunwayEntry& e = detail.runways[r];
        if (!(e.base[3] & kDbRwyEndPoints)) continue;
        const double halfWidth = (readLe16(&e.base[1]) & kDbRwyWidthMask) * 10.0 / kFeetPerNm / 2.0;
        Semicircle s1lat, s1lon, s2lat, s2lon;
        DbPointPosition(e.ends, &s1lat, &s1lon);
        DbPointPosition(e.ends + kDbPointSize, &s2lat, &s2lon);
        const double lat1 = MapLatDegrees(s1lat), lon1 = MapLonDegrees(s1lon);
        const double lat2 = MapLatDegrees(s2lat), lon2 = MapLonDegrees(s2lon);
        float dist = 0.0f, brg = 0.0f;
        GeoDistBearingFlat(s1lat, s1lon, s2lat, s2lon, dist, brg);
        const double b1 = brg * kDegreesPerRadian;
        GeoDistBearingFlat(s2lat, s2lon, s1lat, s1lon, dist, brg);
        const double b2 = brg * kDegreesPerRadian;
        MapPoint p1, p2;
        MapProject(p1, lat1, lon1);
        MapProject(p2, lat2, lon2);
        *rightEdge = std::max(*rightEdge, truncPixel(std::max(p1.x, p2.x)));

        if (rangeNm <= kOutlineRangeNm) {
            double cLat[4], cLon[4];
            MapDestPoint(lat1, lon1, b1 + 90.0, halfWidth, &cLat[0], &cLon[0]);
            MapDestPoint(lat1, lon1, b1 + 270.0, halfWidth, &cLat[1], &cLon[1]);
            MapDestPoint(lat2, lon2, b2 + 90.0, halfWidth, &cLat[2], &cLon[2]);
            MapDestPoint(lat2, lon2, b2 + 270.0, halfWidth, &cLat[3], &cLon[3]);
            MapPoint c[4];
            for (int i = 0; i < 4; ++i) MapProject(c[i], cLat[i], cLon[i]);
            for (int i = 0; i < 4; ++i)
                gfxDrawLineF(dc, c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y, outline);
            ++outlined;
        }
        if (rangeNm <= kOutlineRangeNm || (extendedCentrelines && rangeNm <= kRunwayRangeNm)) {
            gfxResetLinePattern();
            if (extendedCentrelines) {
                double aLat, aLon, bLat, bLon;
                MapDestPoint(lat1, lon1, b1 + 180.0, kExtendedCentrelineNm, &aLat, &aLon);
                MapDestPoint(lat2, lon2, b2 + 180.0, kExtendedCentrelineNm, &bLat, &bLon);
                MapPoint a, b;
                MapProject(a, aLat, aLon);
                MapProject(b, bLat, bLon);
                gfxDrawLineF(dc, a.x, a.y, p1.x, p1.y, centreline);
                gfxDrawLineF(dc, p1.x, p1.y, p2.x, p2.y, centreline);
                gfxDrawLineF(dc, p2.x, p2.y, b.x, b.y, centreline);
            } else {
                gfxDrawLineF(dc, p1.x, p1.y, p2.x, p2.y, centreline);
            }
        }
        if (rangeNm < kNumberRangeNm && proj.radius > 0) {
            RunwayTexts texts{};
            RwyText(&detail, static_cast<uint8_t>(r), &texts);
            const double halfText = gfxFontHeight(number) * rangeNm / proj.radius / 2.0;
            double nLat, nLon;
            MapPoint at;
            MapTrimRight(texts.number);
            MapDestPoint(lat1, lon1, b1, halfText, &nLat, &nLon);
            MapProject(at, nLat, nLon);
            gfxDrawRotatedText(dc, truncPixel(at.x), truncPixel(at.y),
                               360.0 - std::fmod(b2 - proj.rotation + 540.0, 360.0), texts.number, number);
            if (e.base[4] & kDbRwySecondNumbered) {
                MapTrimRight(texts.reciprocal);
                MapDestPoint(lat2, lon2, b2, halfText, &nLat, &nLon);
                MapProject(at, nLat, nLon);
                gfxDrawRotatedText(dc, truncPixel(at.x), truncPixel(at.y),
                                   360.0 - std::fmod(b1 - proj.rotation + 540.0, 360.0), texts.reciprocal, number);
            }
        }
    }
    return outlined;
}

}  // namespace

int32_t MapDrawRunways(DisplayContext* dc, double rangeNm, const WaypointRef& airport, int32_t extendedCentrelines)
{
    int32_t rightEdge = INT32_MIN / 2;
    return drawRunways(dc, rangeNm, airport, extendedCentrelines, &rightEdge);
}

int32_t MapDrawWaypoint(DisplayContext* dc, int32_t mode, double rangeNm, const WaypointRef& item, int32_t x,
                        int32_t y, uint8_t colour)
{
    int32_t set = kMapSymbolSmall;
    MapSymbolSize(rangeNm, &set);
    const uint8_t cls = MapSymbolClassOf(item.type, item.key);
    MapSymbolBox box{x, y, x, y};
    bool drawn = false;
    int32_t labelX = x;
    if (item.type == DBR_AIRPORT && rangeNm <= kRunwayRangeNm) {
        int32_t inPlan = 0;
        if (const MapPlanTest test = g_planTest.load()) test(item.lat, item.lon, DBR_AIRPORT, 1, &inPlan);
        int32_t rightEdge = x;
        const int32_t outlined = drawRunways(dc, rangeNm, item, inPlan && mode != kModeNoExtendedCentrelines, &rightEdge);
        drawn = outlined > 0;
        // The label goes beside the runways rather than over them.
        if (drawn) labelX = std::min(std::max(x, rightEdge + 2), x + 60);
    }
    if (!drawn) {
        drawn = MapDrawSymbol(dc, x, y, colour, cls, kMapSymbolCentreX | kMapSymbolCentreY, set, &box) != 0;
        labelX = box.right;
    }
    if (!drawn) return 0;
    char label[8];
    MapCopyText(item.ident, label, sizeof label);
    MapTrimRight(label);
    TextStyle style{1, colour, kTextFrame, 0, 0};
    return gfxDrawTextAligned(dc, labelX, y - gfxFontHeight(style) / 2, label, style);
}

// ---- texts ------------------------------------------------------------------------------------------

void MapItemIdent(DbKey key, char ident[7])
{
    DbRecordIdentOnly(&key, ident);
    ident[6] = '\0';
    MapTrimRight(ident);
}

void MapCopyText(const char* text, char* buffer, size_t size)
{
    copyBoundedText(buffer, size, text);
}

void MapTrimRight(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

void MapStripParens(char* text)
{
    for (const char paren : {'(', ')'}) {
        char* p = std::strchr(text, paren);
        if (p) std::memmove(p, p + 1, std::strlen(p + 1) + 1);
    }
}

double MapNextScale(double value)
{
    for (const double step : kScaleSteps)
        if (step > value) return step;
    return kScaleSteps[std::size(kScaleSteps) - 1];
}

void MapFormatDistance(float value, int32_t unit, char* buffer, size_t size)
{
    if (size == 0) return;
    static constexpr const char* kUnits[] = {"nm", "sm", "km"};
    const char* suffix = (unit >= 0 && unit <= 2) ? kUnits[unit] : "";
    const double v = value;
    if (std::isfinite(v) && std::fabs(v) < 2e9 && v == std::trunc(v))
        std::snprintf(buffer, size, "%d%s", static_cast<int32_t>(v), suffix);
    else if (v == 0.5)
        std::snprintf(buffer, size, "%1.1f%s", v, suffix);
    else
        std::snprintf(buffer, size, "%1.2f%s", v, suffix);
}

namespace {

void formatAngle(double degrees, const char* format, char positive, char negative, char* buffer, size_t size)
{
    if (size == 0) return;
    const char hemisphere = degrees >= 0.0 ? positive : negative;
    const double d = std::fabs(degrees);
    int32_t whole = static_cast<int32_t>(d);
    double minutes = RoundToDecimals((d - whole) * 60.0, 2);
    if (minutes >= 60.0) {
        minutes = 0.0;
        ++whole;
    }
    std::snprintf(buffer, size, format, whole, minutes, hemisphere);
}

}  // namespace

void MapFormatLat(Semicircle lat, char* buffer, size_t size)
{
    formatAngle(static_cast<double>(lat) * kDegreesPerSemicircle, "%02d&%05.2f'%c", 'N', 'S', buffer, size);
}

void MapFormatLon(Semicircle lon, char* buffer, size_t size)
{
    formatAngle(static_cast<double>(lon) * kDegreesPerSemicircle, "%03d&%05.2f'%c", 'E', 'W', buffer, size);
}

// ---- arrows and the pan cursor ------------------------------------------------------------------------

void MapDrawArrow(DisplayContext* dc, int32_t x, int32_t y, float angleDeg, const PenStyle& pen)
{
    static constexpr double kShape[4][2] = {{0, 6}, {0, -6}, {-6, -1}, {6, -1}};
    if (!dc || !std::isfinite(angleDeg)) return;
    const double a = angleDeg * kRadiansPerDegree;
    const double c = std::cos(a), s = std::sin(a);
    int32_t px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        const double rx = kShape[i][0] * c - kShape[i][1] * s;
        const double ry = kShape[i][0] * s + kShape[i][1] * c;
        px[i] = x + static_cast<int32_t>(rx + 0.5);
        py[i] = y + static_cast<int32_t>(ry + 0.5);
    }
    const PenStyle outline{0, 4, 3, 0};
    const PenStyle body{0, 2, pen.colour, 0};
    for (const PenStyle* p : {&outline, &body}) {
        gfxDrawLine(dc, px[0], py[0], px[1], py[1], *p);
        gfxDrawLine(dc, px[1], py[1], px[2], py[2], *p);
        gfxDrawLine(dc, px[1], py[1], px[3], py[3], *p);
    }
}

void MapPanFindNearest(Semicircle cursorLat, Semicircle cursorLon, double rangeNm, NearestEntry first[8],
                       uint16_t flags[8], uint16_t* count)
{
    const double r = std::isfinite(rangeNm) ? std::clamp(std::trunc(rangeNm), 1.0, 32767.0) : 1.0;
    int32_t distances[kMapPanClasses] = {};
    int32_t best = 999999;
    for (int32_t c = 0; c < 8; ++c) flags[c] = 0;
    for (int32_t c = 0; c < kMapPanClasses; ++c) {
        NearestEntry found[2] = {};
        uint16_t n = 0;
        DbNearest(kMapPanClassTypes[c], cursorLat, cursorLon, static_cast<uint16_t>(r), 1, found, &n);
        if (n == 0 || found[0].key == 0) continue;
        const DbKey key = found[0].key;
        Semicircle lat = 0, lon = 0;
        DbRecordPosition(&key, &lat, &lon);
        int16_t bearing = 0;
        GeoDistBearingInt(cursorLat, cursorLon, lat, lon, distances[c], bearing);
        flags[c] = 1;
        first[c] = NearestEntry{key, static_cast<uint32_t>(std::max(distances[c], 0)), lat, lon};
        best = std::min(best, distances[c]);
    }
    *count = 0;
    for (int32_t c = 0; c < kMapPanClasses; ++c) {
        if (flags[c] && distances[c] == best) ++*count;
        else flags[c] = 0;
    }
}

void MapPanCursorWaypoint(int32_t n, const NearestEntry first[8], uint16_t flags[8], WaypointRef* out)
{
    *out = WaypointRef{};
    int32_t seen = 0;
    for (int32_t c = 0; c < kMapPanClasses; ++c) {
        if (!flags[c]) continue;
        if (++seen != n) {
            flags[c] = 0;
            continue;
        }
        DbKey key = first[c].key;
        char ident[7] = {};
        Semicircle lat = 0, lon = 0;
        DbRecordIdent(&key, ident, &lat, &lon);
        out->type = static_cast<int16_t>(kMapPanClassTypes[c]);
        std::memcpy(out->ident, ident, sizeof ident);
        out->key = key;
        out->lat = lat;
        out->lon = lon;
    }
}

void MapDrawPanCursorInfo(DisplayContext* dc, Semicircle pposLat, Semicircle pposLon, Semicircle cursorLat,
                          Semicircle cursorLon, int32_t unit)
{
    static constexpr double kFactors[] = {1.0, 1.150779356061, 1.852};
    double distance = 0.0, bearing = 0.0;
    MapGcDistBearing(MapLatDegrees(pposLat), MapLonDegrees(pposLon), MapLatDegrees(cursorLat), MapLonDegrees(cursorLon), &distance,
                     &bearing);
    const int32_t u = (unit >= 0 && unit <= 2) ? unit : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", distance * kFactors[u]);
    TextStyle style{2, 255, 0x2008, 0, 0};
    TextStyle glyph{6, 255, 0, 0, 0};
    const char unitGlyph[2] = {static_cast<char>(44 + u), '\0'};
    const int32_t glyphX = gfxTextWidth(text, style) + 6;
    // The number's frame box carried on under the unit, so that no map label runs through the
    // field (the unit's ink lies within the number's rows; the line below is the cursor's position).
    const PenStyle field{kPenFilled, 2, static_cast<uint8_t>(style.colour - 2), 0};
    gfxDrawRect(dc, 5, 178, glyphX + gfxTextWidth(unitGlyph, glyph) - 5, gfxFontHeight(style), field);
    gfxDrawText(dc, 5, 178, text, style);
    gfxDrawText(dc, glyphX, 179, unitGlyph, glyph);

    if (distance < 0.01) {
        copyBoundedText(text, sizeof text, "---");
    } else {
        int16_t magnetic = 0;
        TrueToMag(pposLat, pposLon, nullptr, static_cast<int16_t>(std::lround(bearing)), magnetic);
        std::snprintf(text, sizeof text, "%03d&", ((magnetic % 360) + 360) % 360);
    }
    style.flags |= kTextRightAlign;
    gfxDrawText(dc, 215, 178, text, style);
}
