// Draws the bezel picture: the unit's front panel with every button at exactly its hit area (from
// the view's own layout table), the two concentric knobs and the opening for the 320 x 240
// screen, and writes it as a 24-bit BMP. Usage: bezelgen <output.bmp>
// The picture is replaced whole; anything but a regular file under its name is refused.
// Statuses: 0 written, 1 not written (told with the reason), 2 a bad argument (a name starting
// with "-", which no option is).
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bezel.h"
#include "hostfiles.h"
#include "hoststdio.h"

namespace {

constexpr int kWidth = kBezelWidth;   // every hit area lies inside (they reach x 646 and y 363)
constexpr int kHeight = kBezelHeight;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;

static_assert([] {
    for (const BezelArea& a : kBezelAreas)
        if (a.right > kWidth - 8 || a.bottom > kHeight - 8) return false;
    return kBezelScreenX + kScreenWidth < kWidth && kBezelScreenY + kScreenHeight < kHeight;
}(), "the panel holds every hit area and the screen");

const QColor kOutside(0x12, 0x13, 0x15);
const QColor kLabel(0xee, 0xee, 0xe8);
const QColor kPrint(0xc8, 0xca, 0xcc);
const QColor kGlass(0x0a, 0x10, 0x16);   // the opening, where the unit's screen is painted

QRect areaRect(const BezelArea& a) { return QRect(a.left, a.top, a.right - a.left, a.bottom - a.top); }

QFont labelFont(qreal pixelSize, int weight = QFont::Bold)
{
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(static_cast<int>(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void drawScrew(QPainter& g, QPointF c)
{
    QRadialGradient grad(c - QPointF(1.5, 1.5), 6);
    grad.setColorAt(0, QColor(0x9a, 0x9d, 0xa2));
    grad.setColorAt(1, QColor(0x3c, 0x3e, 0x42));
    g.setPen(QPen(QColor(0x10, 0x11, 0x13), 1));
    g.setBrush(grad);
    g.drawEllipse(c, 4.5, 4.5);
    g.setPen(QPen(QColor(0x22, 0x23, 0x26), 1.4));
    g.drawLine(c + QPointF(-3, 1.5), c + QPointF(3, -1.5));
}

void drawPanel(QPainter& g)
{
    g.fillRect(0, 0, kWidth, kHeight, kOutside);
    const QRectF outer(1.5, 1.5, kWidth - 3, kHeight - 3);
    QLinearGradient rim(0, 0, kWidth * 0.3, kHeight);
    rim.setColorAt(0, QColor(0x6a, 0x6e, 0x75));
    rim.setColorAt(0.5, QColor(0x35, 0x38, 0x3d));
    rim.setColorAt(1, QColor(0x18, 0x19, 0x1c));
    g.setPen(QPen(QColor(0x08, 0x08, 0x09), 1.5));
    g.setBrush(rim);
    g.drawRoundedRect(outer, 26, 26);

    const QRectF face = outer.adjusted(4.5, 4.5, -4.5, -4.5);
    QLinearGradient faceGrad(0, face.top(), 0, face.bottom());
    faceGrad.setColorAt(0, QColor(0x3e, 0x41, 0x47));
    faceGrad.setColorAt(1, QColor(0x28, 0x2a, 0x2e));
    g.setPen(Qt::NoPen);
    g.setBrush(faceGrad);
    g.drawRoundedRect(face, 22, 22);

    // A fine, even grain, the same on every run.
    uint32_t seed = 12345;
    QPainterPath clip;
    clip.addRoundedRect(face, 22, 22);
    g.save();
    g.setClipPath(clip);
    for (int i = 0; i < 9000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int x = static_cast<int>((seed >> 8) % kWidth);
        seed = seed * 1664525u + 1013904223u;
        const int y = static_cast<int>((seed >> 8) % kHeight);
        const bool light = (seed >> 4) & 1;
        g.setPen(light ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 18));
        g.drawPoint(x, y);
    }
    g.restore();

    for (QPointF c : {QPointF(20, 20), QPointF(kWidth - 20, 20), QPointF(20, kHeight - 20), QPointF(kWidth - 20, kHeight - 20)})
        drawScrew(g, c);
}

void drawScreenOpening(QPainter& g)
{
    const QRectF opening(kBezelScreenX, kBezelScreenY, kScreenWidth, kScreenHeight);
    // A recessed frame around the glass: shadow above and left, a lit edge below and right.
    const QRectF frame = opening.adjusted(-9, -9, 9, 9);
    QLinearGradient edge(frame.topLeft(), frame.bottomRight());
    edge.setColorAt(0, QColor(0x0c, 0x0d, 0x0e));
    edge.setColorAt(1, QColor(0x4e, 0x52, 0x58));
    g.setPen(Qt::NoPen);
    g.setBrush(edge);
    g.drawRoundedRect(frame, 7, 7);
    g.setBrush(QColor(0x14, 0x15, 0x17));
    g.drawRoundedRect(opening.adjusted(-6, -6, 6, 6), 5, 5);
    g.fillRect(opening, kGlass);
    // A faint reflection on the glass (painted over by the unit's screen when it runs).
    QLinearGradient sheen(opening.topLeft(), opening.bottomRight());
    sheen.setColorAt(0, QColor(255, 255, 255, 18));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
    g.fillRect(opening, sheen);
}

void drawDirectToSymbol(QPainter& g, const QRectF& r)
{
    g.setFont(labelFont(14, QFont::Black));
    g.setPen(kLabel);
    g.drawText(r.adjusted(-2, 0, -2, -1), Qt::AlignCenter, QStringLiteral("D"));
    const qreal y = r.center().y() + 0.5;
    const qreal x0 = r.left() + 7, x1 = r.right() - 6;
    g.setPen(QPen(kLabel, 1.4, Qt::SolidLine, Qt::FlatCap));
    g.drawLine(QPointF(x0, y), QPointF(x1 - 3, y));
    QPolygonF head{QPointF(x1 + 1, y), QPointF(x1 - 4, y - 3.5), QPointF(x1 - 4, y + 3.5)};
    g.setPen(Qt::NoPen);
    g.setBrush(kLabel);
    g.drawPolygon(head);
}

void drawButton(QPainter& g, const BezelArea& a)
{
    const QRectF r = QRectF(areaRect(a)).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool small = r.height() < 16;
    const qreal radius = small ? r.height() / 2 : 4;

    // Drop shadow just below the key.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, 90));
    g.drawRoundedRect(r.translated(0, 1.5), radius, radius);

    QLinearGradient body(0, r.top(), 0, r.bottom());
    body.setColorAt(0, small ? QColor(0x9c, 0xa0, 0xa6) : QColor(0x5d, 0x61, 0x69));
    body.setColorAt(1, small ? QColor(0x62, 0x65, 0x6b) : QColor(0x33, 0x36, 0x3b));
    g.setPen(QPen(QColor(0x0f, 0x10, 0x12), 1));
    g.setBrush(body);
    g.drawRoundedRect(r, radius, radius);
    // A lit top edge.
    g.setPen(QPen(QColor(255, 255, 255, 55), 1));
    g.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));

    const QString label = QString::fromLatin1(a.label);
    if (label == QStringLiteral("D->")) {
        drawDirectToSymbol(g, r);
    } else if (!label.isEmpty()) {
        g.setFont(labelFont(small ? 8 : 10.5));
        g.setPen(small ? QColor(0x15, 0x16, 0x18) : kLabel);
        g.drawText(r.adjusted(0, 0, 0, small ? 0 : -1), Qt::AlignCenter, label);
    } else {
        // Blank soft and line keys carry a small groove.
        g.setPen(QPen(QColor(0, 0, 0, 110), 1));
        const qreal y = r.center().y();
        g.drawLine(QPointF(r.center().x() - 6, y), QPointF(r.center().x() + 6, y));
        g.setPen(QPen(QColor(255, 255, 255, 40), 1));
        g.drawLine(QPointF(r.center().x() - 6, y + 1), QPointF(r.center().x() + 6, y + 1));
    }
}

// A knurled knob filling `r`: `ridges` grooves around its rim and a face of `face` inside them
// (the outer knob's face is the dark well the inner knob stands in).
void drawKnob(QPainter& g, const QRectF& r, int ridges, QColor light, QColor dark, QColor face)
{
    const QPointF c = r.center();
    const qreal rx = r.width() / 2, ry = r.height() / 2;
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, 110));
    g.drawEllipse(r.translated(1.5, 2.5));
    QRadialGradient body(c - QPointF(rx * 0.35, ry * 0.45), std::max(rx, ry) * 1.4);
    body.setColorAt(0, light);
    body.setColorAt(1, dark);
    g.setPen(QPen(QColor(0x0b, 0x0b, 0x0c), 1));
    g.setBrush(body);
    g.drawEllipse(r);
    for (int i = 0; i < ridges; ++i) {
        const qreal a = 2 * M_PI * i / ridges;
        const qreal ca = std::cos(a), sa = std::sin(a);
        const QPointF p0(c.x() + ca * rx * 0.83, c.y() + sa * ry * 0.83);
        const QPointF p1(c.x() + ca * (rx - 1.2), c.y() + sa * (ry - 1.2));
        g.setPen(QPen(QColor(0, 0, 0, 120), 1.3));
        g.drawLine(p0, p1);
        const QPointF q0(c.x() + std::cos(a + 0.05) * rx * 0.83, c.y() + std::sin(a + 0.05) * ry * 0.83);
        const QPointF q1(c.x() + std::cos(a + 0.05) * (rx - 1.2), c.y() + std::sin(a + 0.05) * (ry - 1.2));
        g.setPen(QPen(QColor(255, 255, 255, 45), 0.8));
        g.drawLine(q0, q1);
    }
    QRadialGradient top(c - QPointF(rx * 0.3, ry * 0.35), std::max(rx, ry));
    top.setColorAt(0, face.lighter(125));
    top.setColorAt(1, face);
    g.setPen(QPen(QColor(0, 0, 0, 120), 1));
    g.setBrush(top);
    g.drawEllipse(c, rx * 0.8, ry * 0.8);
}

void drawKnobs(QPainter& g)
{
    for (const BezelArea& a : kBezelAreas) {
        const QRectF r = QRectF(areaRect(a)).adjusted(0.5, 0.5, -0.5, -0.5);
        if (a.kind == BezelAreaKind::OuterRing) drawKnob(g, r, 44, QColor(0x50, 0x54, 0x5b), QColor(0x1a, 0x1b, 0x1e), QColor(0x15, 0x16, 0x18));
    }
    for (const BezelArea& a : kBezelAreas) {
        const QRectF r = QRectF(areaRect(a)).adjusted(0.5, 0.5, -0.5, -0.5);
        if (a.kind == BezelAreaKind::InnerRing) drawKnob(g, r, 30, QColor(0x9a, 0x9e, 0xa6), QColor(0x3a, 0x3d, 0x42), QColor(0x5a, 0x5e, 0x65));
    }
}

void drawPrint(QPainter& g)
{
    g.setPen(kPrint);
    QFont brand = labelFont(17, QFont::Black);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    g.setFont(brand);
    g.drawText(QRectF(kBezelScreenX - 2, 14, 120, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QOR"));
    QFont sub = labelFont(9, QFont::DemiBold);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    g.setFont(sub);
    g.setPen(QColor(0x9a, 0x9e, 0xa4));
    g.drawText(QRectF(kBezelScreenX + 62, 14, 200, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("GPS \u00b7 NAV \u00b7 COM"));
    QFont maker = labelFont(11, QFont::Bold);
    maker.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    g.setFont(maker);
    g.setPen(kPrint);
    g.drawText(QRectF(500, 14, 133, 28), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("VEMAR"));
}

// 24-bit BMP, bottom row first, rows padded to 4 bytes.
std::vector<uint8_t> bmp24(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_RGB888);
    const int w = img.width(), h = img.height();
    const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(h);
    std::vector<uint8_t> bytes(54 + static_cast<size_t>(pixelBytes), 0);
    auto put16 = [&](int at, uint32_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    put32(38, 2835);   // 72 dpi
    put32(42, 2835);
    for (int y = h - 1; y >= 0; --y) {
        const uchar* src = img.constScanLine(y);
        uint8_t* row = &bytes[54 + static_cast<size_t>(h - 1 - y) * rowBytes];
        for (int x = 0; x < w; ++x) {
            row[x * 3] = src[x * 3 + 2];   // blue, green, red
            row[x * 3 + 1] = src[x * 3 + 1];
            row[x * 3 + 2] = src[x * 3];
        }
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: nothing it opens may take the number of a closed standard one.
    if (!hostOpenClosedStandardDescriptors()) return 1;
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: bezelgen <output.bmp>\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    drawPanel(g);
    drawScreenOpening(g);
    drawPrint(g);
    drawKnobs(g);
    for (const BezelArea& a : kBezelAreas)
        if (a.kind == BezelAreaKind::Button) drawButton(g, a);
    g.end();

    // Replaced whole (hostfiles.h): a write that fails leaves the old picture as it was.
    const std::vector<uint8_t> bytes = bmp24(img);
    if (std::string why; !replaceHostFile(argv[1], bytes.data(), bytes.size(), &why)) {
        std::fprintf(stderr, "bezelgen: cannot write %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    return 0;
}
