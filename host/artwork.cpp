// Cursors, plain panel and icon of the shell (see artwork.h). State: the drawn cursors, made on
// first use on the window thread.
#include "artwork.h"

#include <QFont>
#include <QPainter>
#include <QtMath>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <cmath>
#include <memory>

#include "bezel.h"
#include "simframe.h"

namespace {

constexpr int kCursorSize = 32;

// A right hand pointing up with its index fingertip at (tipX, tipY); `s` scales it.
QPainterPath handPath(qreal tipX, qreal tipY, qreal s)
{
    auto at = [&](qreal dx, qreal dy, qreal w, qreal h) { return QRectF(tipX + dx * s, tipY + dy * s, w * s, h * s); };
    QPainterPath p;
    p.addRoundedRect(at(-2.5, 0, 5, 15), 2.5 * s, 2.5 * s);      // index finger
    p.addRoundedRect(at(1.5, 9, 4.5, 9), 2.2 * s, 2.2 * s);      // folded middle finger
    p.addRoundedRect(at(5.0, 10, 4.5, 8), 2.2 * s, 2.2 * s);     // ring finger
    p.addRoundedRect(at(8.5, 11, 4.0, 7), 2.0 * s, 2.0 * s);     // little finger
    p.addRoundedRect(at(-2.5, 13, 15, 12), 3.5 * s, 3.5 * s);    // palm
    QPainterPath thumb;
    thumb.moveTo(tipX - 2.5 * s, tipY + 15 * s);
    thumb.lineTo(tipX - 6.5 * s, tipY + 11.5 * s);
    thumb.quadTo(tipX - 8.5 * s, tipY + 12.5 * s, tipX - 7.0 * s, tipY + 15 * s);
    thumb.lineTo(tipX - 2.5 * s, tipY + 21 * s);
    thumb.closeSubpath();
    p.addPath(thumb);
    p.setFillRule(Qt::WindingFill);
    return p.simplified();
}

void drawOutlined(QPainter& g, const QPainterPath& path)
{
    g.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::white);
    g.drawPath(path);
}

// An arc over the fingertip with its head at the end it turns to.
void drawTurnArrow(QPainter& g, QPointF centre, qreal radius, bool turnLeft)
{
    const qreal startDeg = 25, spanDeg = 130;   // counter-clockwise from the right
    QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    QPen outline(Qt::white, 4.0, Qt::SolidLine, Qt::FlatCap);
    QPen line(Qt::black, 2.0, Qt::SolidLine, Qt::FlatCap);
    g.setBrush(Qt::NoBrush);
    g.setPen(outline);
    g.drawPath(arc);
    g.setPen(line);
    g.drawPath(arc);

    // The head sits at the arc's end in the turning direction and points along it.
    const qreal endDeg = turnLeft ? startDeg + spanDeg : startDeg;
    QPainterPath probe;
    probe.arcMoveTo(box, endDeg);
    QPointF tip = probe.currentPosition();
    const qreal a = qDegreesToRadians(endDeg);
    // Tangent of the arc (y down) in the direction of travel.
    QPointF dir = turnLeft ? QPointF(-std::sin(a), -std::cos(a)) : QPointF(std::sin(a), std::cos(a));
    dir = QPointF(dir.x(), -dir.y());
    QPointF normal(-dir.y(), dir.x());
    const qreal len = 5.0, half = 3.5;
    QPolygonF head{tip + dir * len * 0.6, tip - dir * len * 0.6 + normal * half, tip - dir * len * 0.6 - normal * half};
    g.setPen(QPen(Qt::white, 1.0));
    g.setBrush(Qt::black);
    g.drawPolygon(head);
}

QPixmap blankCursorPixmap()
{
    QPixmap pm(kCursorSize, kCursorSize);
    pm.fill(Qt::transparent);
    return pm;
}

QCursor makeCursor(BezelCursor which)
{
    QPixmap pm = blankCursorPixmap();
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    QPoint hot;
    switch (which) {
    case BezelCursor::Button:
        hot = QPoint(7, 1);
        drawOutlined(g, handPath(7.5, 1, 1.0));
        break;
    case BezelCursor::OuterLeft:
    case BezelCursor::InnerLeft:
    case BezelCursor::OuterRight:
    case BezelCursor::InnerRight: {
        const bool left = which == BezelCursor::OuterLeft || which == BezelCursor::InnerLeft;
        const bool outer = which == BezelCursor::OuterLeft || which == BezelCursor::OuterRight;
        hot = left ? QPoint(16, 6) : QPoint(12, 6);
        // The arrow turns round behind the raised finger.
        drawTurnArrow(g, QPointF(hot.x() + 0.5, hot.y() + (outer ? 5.0 : 4.0)), outer ? 9.5 : 7.0, left);
        drawOutlined(g, handPath(hot.x() + 0.5, hot.y(), 0.95));
        break;
    }
    }
    g.end();
    return QCursor(pm, hot.x(), hot.y());
}


// The plain panel's colours: a grey face, keys a shade lighter with light outlines and captions.
const QColor kPanelFace(0x3a, 0x3d, 0x42);
const QColor kPanelKey(0x4c, 0x50, 0x57);
const QColor kPanelRing(0x2c, 0x2e, 0x32);
const QColor kPanelLine(0xc8, 0xca, 0xcc);

QRectF areaRectF(const BezelArea& a) { return QRectF(a.left, a.top, a.right - a.left, a.bottom - a.top); }

// A knob ring filling its hit area, with the line between its halves (the centre column belongs to
// the left half) across the band the ring answers in.
void drawPlainRing(QPainter& g, const BezelArea& a)
{
    const QRectF r = areaRectF(a).adjusted(0.5, 0.5, -0.5, -0.5);
    g.setPen(QPen(kPanelLine, 1));
    g.setBrush(kPanelRing);
    g.drawEllipse(r);
    const qreal x = bezelCentreColumn(a) + 0.5;
    g.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
}

void drawPlainKey(QPainter& g, const BezelArea& a)
{
    // The outline's pixels lie on the area's own edge columns and rows (right and bottom exclusive).
    const QRectF r = areaRectF(a).adjusted(0.5, 0.5, -0.5, -0.5);
    g.setPen(QPen(kPanelLine, 1));
    g.setBrush(kPanelKey);
    g.drawRect(r);
    const QString label = QString::fromLatin1(a.label);
    if (label.isEmpty()) return;
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(r.height() < 16 ? 8 : 10);
    f.setBold(true);
    g.setFont(f);
    g.drawText(r, Qt::AlignCenter, label);
}
}  // namespace

const QCursor& bezelCursor(BezelCursor which)
{
    static std::array<std::unique_ptr<QCursor>, 5> cursors;
    auto& c = cursors[static_cast<size_t>(which)];
    if (!c) c = std::make_unique<QCursor>(makeCursor(which));
    return *c;
}

QImage plainBezelPanel()
{
    QImage panel(kBezelWidth, kBezelHeight, QImage::Format_RGB32);
    panel.fill(kPanelFace);
    QPainter g(&panel);
    g.setPen(QPen(kPanelLine, 1));
    g.setBrush(Qt::black);
    g.drawRect(QRectF(kBezelScreenX - 2.5, kBezelScreenY - 2.5, kFrameWidth + 4, kFrameHeight + 4));
    // The outer ring first: the inner ring and the key in the knob's centre lie on it and win.
    for (int i = kBezelAreaCount - 1; i >= 0; --i) {
        const BezelArea& a = kBezelAreas[i];
        if (a.kind != BezelAreaKind::Button) drawPlainRing(g, a);
    }
    for (const BezelArea& a : kBezelAreas)
        if (a.kind == BezelAreaKind::Button) drawPlainKey(g, a);
    g.end();
    return panel;
}

QIcon applicationIcon()
{
    // A small panel: dark bezel, green-on-black screen, a knob.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x0e, 0x0f, 0x11), 2));
    g.setBrush(QColor(0x33, 0x36, 0x3a));
    g.drawRoundedRect(QRectF(2, 10, 60, 44), 6, 6);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    g.drawRect(QRectF(10, 17, 32, 26));
    g.setPen(QPen(QColor(0x00, 0xff, 0x00), 2));
    g.drawLine(QPointF(14, 37), QPointF(24, 25));
    g.drawLine(QPointF(24, 25), QPointF(37, 31));
    g.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
    g.setBrush(QColor(0x9a, 0x9d, 0xa2));
    g.drawEllipse(QPointF(52, 40), 6, 6);
    g.end();
    return QIcon(pm);
}
