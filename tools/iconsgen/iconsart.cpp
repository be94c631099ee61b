// Drawing code of the symbol pictures (see iconsart.h). Each picture is a set of layers; a layer
// is a shape (a union of filled polygons, strokes, discs and rings) with the value its full
// coverage gets. A pixel takes the largest value any layer gives it.
#include "iconsart.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "gfxicons.h"
#include "mapsymbolsets.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kSamples = 8;   // per pixel and axis

struct Point {
    double x, y;
};

// ---- shapes -------------------------------------------------------------------------------------
struct Part {
    enum Kind { Polygon, Outline, Segment, Disc, Ring } kind;
    std::vector<Point> points;   // Polygon, Outline (closed), Segment (two)
    double radius = 0;           // Disc, Ring
    double width = 0;            // stroke width of Outline, Segment, Ring
    bool cut = false;            // removes what earlier parts covered
};

double segmentDistance(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

bool insidePolygon(Point p, const std::vector<Point>& poly)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i], b = poly[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

bool insidePart(Point p, const Part& part)
{
    switch (part.kind) {
    case Part::Polygon:
        return insidePolygon(p, part.points);
    case Part::Outline:
        for (size_t i = 0; i < part.points.size(); ++i) {
            if (segmentDistance(p, part.points[i], part.points[(i + 1) % part.points.size()]) <= part.width / 2) {
                return true;
            }
        }
        return false;
    case Part::Segment:
        return segmentDistance(p, part.points[0], part.points[1]) <= part.width / 2;
    case Part::Disc:
        return std::hypot(p.x - part.points[0].x, p.y - part.points[0].y) <= part.radius;
    case Part::Ring:
        return std::fabs(std::hypot(p.x - part.points[0].x, p.y - part.points[0].y) - part.radius) <= part.width / 2;
    }
    return false;
}

struct Shape {
    std::vector<Part> parts;

    bool contains(Point p) const
    {
        bool in = false;
        for (const Part& part : parts) {
            if (insidePart(p, part)) in = !part.cut;
        }
        return in;
    }
    Shape& polygon(std::vector<Point> pts)
    {
        parts.push_back({Part::Polygon, std::move(pts)});
        return *this;
    }
    Shape& outline(std::vector<Point> pts, double width)
    {
        Part p{Part::Outline, std::move(pts)};
        p.width = width;
        parts.push_back(p);
        return *this;
    }
    Shape& segment(Point a, Point b, double width)
    {
        Part p{Part::Segment, {a, b}};
        p.width = width;
        parts.push_back(p);
        return *this;
    }
    Shape& disc(Point c, double r, bool cut = false)
    {
        Part p{Part::Disc, {c}};
        p.radius = r;
        p.cut = cut;
        parts.push_back(p);
        return *this;
    }
    Shape& ring(Point c, double r, double width)
    {
        Part p{Part::Ring, {c}};
        p.radius = r;
        p.width = width;
        parts.push_back(p);
        return *this;
    }
};

// Where a shape's local coordinates go in the picture: turned clockwise by `angle` degrees about
// the local origin, then moved to `origin` (picture coordinates: x right, y down, pixel (c, r)
// covering c..c+1, r..r+1).
struct Placement {
    Point origin;
    double angleDeg = 0;
    bool mirrored = false;   // the shape is its own mirror image about x = 0: sample it folded
};

std::vector<double> rasterise(const Shape& shape, int32_t width, int32_t height, const Placement& at)
{
    std::vector<double> cov(static_cast<size_t>(width) * height, 0.0);
    const double a = at.angleDeg * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            int32_t hits = 0;
            for (int32_t i = 0; i < kSamples; ++i) {
                for (int32_t j = 0; j < kSamples; ++j) {
                    const double dx = col + (j + 0.5) / kSamples - at.origin.x;
                    const double dy = row + (i + 0.5) / kSamples - at.origin.y;
                    // Undo the clockwise turn (screen y grows downwards).
                    Point local{c * dx + s * dy, -s * dx + c * dy};
                    // Folding makes both halves come from the same samples, so a symmetric
                    // picture is exactly symmetric whatever the rounding at its edges.
                    if (at.mirrored) local.x = std::fabs(local.x);
                    if (shape.contains(local)) ++hits;
                }
            }
            cov[static_cast<size_t>(row) * width + col] = static_cast<double>(hits) / (kSamples * kSamples);
        }
    }
    return cov;
}

struct Layer {
    Shape shape;
    int32_t fullValue;
};

// Values 0..15 of a ramp picture: a layer's coverage scaled to its full value; faint coverage
// (below a tenth) stays transparent.
std::vector<uint8_t> drawRamp(const std::vector<Layer>& layers, int32_t width, int32_t height, const Placement& at)
{
    std::vector<uint8_t> out(static_cast<size_t>(width) * height, 0);
    for (const Layer& layer : layers) {
        const std::vector<double> cov = rasterise(layer.shape, width, height, at);
        for (size_t i = 0; i < out.size(); ++i) {
            if (cov[i] < 0.1) continue;
            const auto v = static_cast<uint8_t>(std::max(1.0, std::round(cov[i] * layer.fullValue)));
            out[i] = std::max(out[i], v);
        }
    }
    return out;
}

// Values 0..3 of a map symbol, as the fonts have them: 3 body, 2 half-covered edge, 1 a dark rim
// around the body that keeps the symbol readable on any map colour.
std::vector<uint8_t> drawShaded(const Shape& shape, int32_t width, int32_t height, const Placement& at)
{
    const std::vector<double> cov = rasterise(shape, width, height, at);
    std::vector<uint8_t> out(cov.size(), 0);
    for (size_t i = 0; i < cov.size(); ++i) out[i] = cov[i] >= 0.55 ? 3 : cov[i] >= 0.2 ? 2 : 0;
    std::vector<uint8_t> rim = out;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            if (out[static_cast<size_t>(row) * width + col]) continue;
            bool touches = false;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t r = row + dy, c = col + dx;
                    if (r >= 0 && r < height && c >= 0 && c < width && out[static_cast<size_t>(r) * width + c] >= 2)
                        touches = true;
                }
            if (touches) rim[static_cast<size_t>(row) * width + col] = 1;
        }
    }
    return rim;
}

struct InkBox {
    int32_t x0, y0, x1, y1;
};

// Bounding box of the non-zero pixels (the whole picture when there are none).
InkBox inkBox(const std::vector<uint8_t>& pic, int32_t width, int32_t height)
{
    InkBox b{width, height, -1, -1};
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col) {
            if (!pic[static_cast<size_t>(row) * width + col]) continue;
            b = {std::min(b.x0, col), std::min(b.y0, row), std::max(b.x1, col), std::max(b.y1, row)};
        }
    return b.x1 < 0 ? InkBox{0, 0, width - 1, height - 1} : b;
}

// Mirrored points: the left half of a symmetric outline from its right half (x >= 0), walked
// down the right side and back up the left.
std::vector<Point> symmetric(const std::vector<Point>& rightHalf)
{
    std::vector<Point> pts = rightHalf;
    for (auto it = rightHalf.rbegin(); it != rightHalf.rend(); ++it) pts.push_back({-it->x, it->y});
    return pts;
}

// ---- heading symbols -------------------------------------------------------------------------------
// A light aircraft 13 pixels long and wide, nose up, centred on the local origin.
Shape headingAircraft()
{
    Shape s;
    s.polygon(symmetric({{0.0, -6.6}, {0.7, -6.0}, {1.0, -4.8}, {1.0, 3.0}, {0.6, 5.6}}));   // fuselage
    s.polygon(symmetric({{1.0, -1.6}, {6.5, -0.3}, {6.5, 1.1}, {1.0, 1.2}}));                // wings
    s.polygon(symmetric({{0.8, 3.6}, {3.2, 4.6}, {3.2, 5.7}, {0.6, 5.8}}));                  // tail plane
    return s;
}

// ---- ship icons ------------------------------------------------------------------------------------
// Local coordinates: the nose tip at (0, 0), the aircraft's axis on x = 0, tail towards +y.
std::vector<Layer> singleEngine()
{
    Shape body;
    body.polygon(symmetric({{0.0, 0.0}, {1.6, 0.3}, {2.1, 1.8}, {2.0, 8.5}, {1.1, 16.0}, {0.8, 20.0}}));
    body.polygon(symmetric({{2.0, 4.4}, {14.2, 4.6}, {14.8, 5.4}, {14.8, 7.6}, {14.2, 8.4}, {2.0, 8.6}}));   // high wing
    body.polygon(symmetric({{1.0, 16.4}, {5.6, 16.8}, {6.0, 17.6}, {6.0, 19.0}, {0.8, 19.6}}));             // tail plane
    Shape prop;
    prop.segment({-4.2, 0.5}, {4.2, 0.5}, 0.9);
    return {{body, 15}, {prop, 8}};
}

std::vector<Layer> twinEngine()
{
    Shape body;
    body.polygon(symmetric({{0.0, 0.0}, {1.4, 0.5}, {2.1, 2.4}, {2.1, 9.0}, {1.2, 17.0}, {0.8, 20.5}}));
    body.polygon(symmetric({{2.0, 6.0}, {14.8, 7.2}, {15.4, 8.0}, {15.4, 9.2}, {14.8, 9.8}, {2.0, 10.6}}));   // wing
    body.polygon(symmetric({{1.0, 17.2}, {6.0, 17.6}, {6.5, 18.4}, {6.5, 19.8}, {0.8, 20.2}}));               // tail plane
    for (double x : {-6.8, 6.8}) body.segment({x, 3.4}, {x, 12.4}, 3.0);                                      // nacelles
    Shape props;
    for (double x : {-6.8, 6.8}) props.segment({x - 3.6, 1.6}, {x + 3.6, 1.6}, 0.9);
    return {{body, 15}, {props, 8}};
}

std::vector<Layer> jet()
{
    Shape body;
    body.polygon(symmetric({{0.0, 0.0}, {1.2, 2.0}, {1.9, 5.0}, {2.0, 23.0}, {1.3, 28.5}, {0.6, 29.6}}));
    body.polygon(symmetric({{1.9, 9.5}, {14.6, 17.6}, {15.0, 18.8}, {14.6, 19.6}, {1.9, 16.4}}));   // swept wings
    body.polygon(symmetric({{1.5, 23.2}, {6.8, 27.4}, {7.0, 28.6}, {6.6, 29.2}, {1.2, 28.0}}));     // swept tail plane
    for (double x : {-6.6, 6.6}) body.segment({x, 10.6}, {x, 15.8}, 2.6);                           // engine pods
    return {{body, 15}};
}

std::vector<Layer> helicopter()
{
    const Point hub{0.0, 6.2};
    Shape disc;
    disc.ring(hub, 12.9, 1.0);
    Shape blades;
    for (double deg : {35.0, 125.0}) {
        const double a = deg * kPi / 180.0;
        const Point d{12.6 * std::cos(a), 12.6 * std::sin(a)};
        blades.segment({hub.x - d.x, hub.y - d.y}, {hub.x + d.x, hub.y + d.y}, 1.3);
    }
    Shape body;
    body.polygon(symmetric({{0.0, 0.0}, {2.6, 0.8}, {4.0, 3.2}, {4.2, 6.2}, {3.4, 9.4}, {1.4, 12.0}}));   // cabin
    body.segment({0.0, 11.0}, {0.0, 22.6}, 1.8);                                                        // tail boom
    body.segment({-3.2, 18.6}, {3.2, 18.6}, 1.3);                                                       // stabiliser
    body.segment({1.8, 20.4}, {1.8, 24.4}, 1.0);                                                        // tail rotor
    return {{disc, 5}, {blades, 10}, {body, 15}};
}

// ---- map symbols -----------------------------------------------------------------------------------
// Drawn about the local origin, which lands on the pixel the map centres the symbol on. `a` is
// the room from the centre to the symbol column's edge (one pixel kept for the dark rim), `b`
// the same vertically, `t` the stroke width.
struct SymbolRoom {
    double a, b, t;
};

std::vector<Point> regularPolygon(int32_t corners, double radius, double firstDeg)
{
    std::vector<Point> pts;
    for (int32_t i = 0; i < corners; ++i) {
        const double ang = (firstDeg + 360.0 * i / corners) * kPi / 180.0;
        pts.push_back({radius * std::cos(ang), radius * std::sin(ang)});
    }
    return pts;
}

// A flat-topped hexagon (corners left and right) of the given corner radius.
std::vector<Point> hexagon(double radius) { return regularPolygon(6, radius, 0.0); }

void addHexagon(Shape& s, double radius, double t) { s.outline(hexagon(radius), t); }

// The three filled lobes of the TACAN family on the upper-left, upper-right and lower sides of
// a hexagon of the given radius, reaching out to `reach` from the centre.
void addLobes(Shape& s, double radius, double reach)
{
    const std::vector<Point> hex = hexagon(radius);
    for (int32_t side : {1, 3, 5}) {   // sides between corners side and side + 1, screen angles 60..120, ...
        const Point p = hex[side], q = hex[(side + 1) % 6];
        const Point mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
        const double len = std::hypot(mid.x, mid.y);
        const Point n{mid.x / len, mid.y / len};
        const double out = reach - len;
        s.polygon({p, q, {q.x + n.x * out, q.y + n.y * out}, {p.x + n.x * out, p.y + n.y * out}});
    }
}

void addDottedCircle(Shape& s, double radius, int32_t dots, double dotRadius)
{
    for (const Point& p : regularPolygon(dots, radius, 90.0)) s.disc(p, dotRadius);
}

void addNdbDots(Shape& s, double outer, double t)
{
    addDottedCircle(s, outer, std::max(8, static_cast<int32_t>(std::lround(outer * 1.75))), t * 0.62);
    addDottedCircle(s, outer * 0.62, std::max(6, static_cast<int32_t>(std::lround(outer * 1.2))), t * 0.55);
    s.disc({0, 0}, t * 1.05);
}

std::vector<Point> box(double halfWidth, double halfHeight)
{
    return {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
}

Shape mapSymbol(int32_t index, const SymbolRoom& room)
{
    const double a = room.a, b = room.b, t = room.t, h = t / 2;
    const double r = std::min(a, b);
    Shape s;
    switch (index) {
    case 0:   // VOR: hexagon with a centre dot
        addHexagon(s, a - h, t);
        s.disc({0, 0}, t * 0.8);
        break;
    case 1:   // VORTAC: hexagon, centre dot and three lobes
        addHexagon(s, a * 0.56, t);
        addLobes(s, a * 0.56, a);
        s.disc({0, 0}, t * 0.8);
        break;
    case 2:   // TACAN: the lobes joined by the hexagon, no dot
        addHexagon(s, a * 0.56, t);
        addLobes(s, a * 0.56, a);
        break;
    case 3:   // VOR-DME: hexagon in a box
        s.outline(box(a - h, std::min(b, a * 0.8) - h), t);
        addHexagon(s, a * 0.62, t);
        s.disc({0, 0}, t * 0.8);
        break;
    case 4:   // DME: a box with a centre dot
        s.outline(box(r * 0.85 - h, r * 0.85 - h), t);
        s.disc({0, 0}, t * 0.8);
        break;
    case 5:   // NDB: dotted circles around a centre dot
        addNdbDots(s, r - t * 0.6, t);
        break;
    case 6:   // airport: a circle with four ticks
        s.ring({0, 0}, r * 0.68, t);
        for (int32_t q = 0; q < 4; ++q) {
            const double ang = q * kPi / 2;
            const Point d{std::cos(ang), std::sin(ang)};
            s.segment({d.x * r * 0.68, d.y * r * 0.68}, {d.x * (r - h), d.y * (r - h)}, t);
        }
        break;
    case 7:   // NDB-DME: dotted circles in a box
        s.outline(box(r - h, r - h), t);
        addNdbDots(s, r * 0.72, t);
        break;
    case 8:   // user waypoint: a diamond with a centre dot
        s.outline({{0, -(r * 0.85 - h)}, {r * 0.85 - h, 0}, {0, r * 0.85 - h}, {-(r * 0.85 - h), 0}}, t);
        s.disc({0, 0}, t * 0.8);
        break;
    case 9:   // reporting point: a filled diamond
        s.polygon({{0, -r * 0.7}, {r * 0.7, 0}, {0, r * 0.7}, {-r * 0.7, 0}});
        break;
    case 10:   // other fix: a filled triangle
        s.polygon(regularPolygon(3, r * 0.78, -90.0));
        break;
    default:   // intersection: an open triangle
        s.outline(regularPolygon(3, r * 0.92 - h, -90.0), t);
        break;
    }
    return s;
}

}  // namespace

std::vector<uint8_t> drawHeadingSymbol(int32_t index)
{
    const Placement at{{kHeadingIconSize / 2.0, kHeadingIconSize / 2.0}, index * static_cast<double>(kHeadingIconStepDeg),
                       true};
    return drawRamp({{headingAircraft(), 15}}, kHeadingIconSize, kHeadingIconSize, at);
}

const char* shipTypeName(int32_t type)
{
    static constexpr const char* kNames[kShipTypeCount] = {"SING", "TWIN", "JET", "HELI"};
    return type >= 0 && type < kShipTypeCount ? kNames[type] : "";
}

std::vector<uint8_t> drawShipIcon(int32_t type)
{
    const Placement at{{kShipIconSize / 2.0, static_cast<double>(gfxShipIconRow(shipTypeName(type)))}, 0.0,
                       type != 3};   // all but the helicopter, whose blades lie askew
    switch (type) {
    case 0: return drawRamp(singleEngine(), kShipIconSize, kShipIconSize, at);
    case 1: return drawRamp(twinEngine(), kShipIconSize, kShipIconSize, at);
    case 2: return drawRamp(jet(), kShipIconSize, kShipIconSize, at);
    case 3: return drawRamp(helicopter(), kShipIconSize, kShipIconSize, at);
    default: return std::vector<uint8_t>(static_cast<size_t>(kShipIconSize) * kShipIconSize, 0);
    }
}

std::vector<uint8_t> drawSymbolStrip(int32_t set)
{
    const MapSymbolSet& s = kMapSymbolSets[set == 1 ? 1 : 0];
    std::vector<uint8_t> strip(static_cast<size_t>(s.height) * s.width, 0);
    const double stroke = set == 1 ? 1.6 : 1.3;
    for (int32_t i = 0; i < kMapSymbolCount; ++i) {
        const int32_t w = s.symbolWidth[i];
        // The map centres a symbol's box on the waypoint: its column w / 2 and row h / 2 land
        // there. A shape that is not balanced about its own origin (a triangle, the lobes) is
        // moved by whole pixels until its ink is centred on that pixel.
        const Shape shape = mapSymbol(i, SymbolRoom{w / 2 - 1.0, s.height / 2 - 1.0, stroke});
        Placement at{{w / 2 + 0.5, s.height / 2 + 0.5}, 0.0};
        std::vector<uint8_t> pic = drawShaded(shape, w, s.height, at);
        const InkBox box = inkBox(pic, w, s.height);
        const double shiftX = std::round(w / 2 - (box.x0 + box.x1) / 2.0);
        const double shiftY = std::round(s.height / 2 - (box.y0 + box.y1) / 2.0);
        if (shiftX != 0 || shiftY != 0) {
            at.origin = {at.origin.x + shiftX, at.origin.y + shiftY};
            pic = drawShaded(shape, w, s.height, at);
        }
        for (int32_t row = 0; row < s.height; ++row)
            for (int32_t col = 0; col < w; ++col)
                strip[static_cast<size_t>(row) * s.width + s.xOffset[i] + col] = pic[static_cast<size_t>(row) * w + col];
    }
    return strip;
}
