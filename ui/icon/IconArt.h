// The console's icon: a blue rounded tile with a white thermometer whose
// column is red, and scale marks beside it, on a 24 by 24 grid. The picture
// is a short list of shapes drawn two ways: painted into an image of any size
// (the window icon in ui/icon, the desktop icons in app/art) and written as a
// scalable SVG document (the desktop's scalable icon).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace tk52::art {

struct IconShape {
    enum Kind { RoundedRect, Ellipse, Line } kind;
    QRectF box;       // the rectangle or the ellipse's bounds; a line from top left to bottom right
    qreal radius;     // corner radius of a rounded rectangle
    QColor colour;    // fill, or the line's colour
    qreal lineWidth;  // lines only
};

inline std::vector<IconShape> Tk52IconShapes() {
    const QColor blue(0x1f, 0x4e, 0xb4), red(0xe0, 0x20, 0x20), white(Qt::white);
    std::vector<IconShape> s = {
        {IconShape::RoundedRect, QRectF(0.5, 0.5, 23, 23), 4, blue, 0},
        // Thermometer: a tube and a bulb, then the column.
        {IconShape::RoundedRect, QRectF(9, 3, 6, 14), 3, white, 0},
        {IconShape::Ellipse, QRectF(12 - 4.5, 18 - 4.5, 9, 9), 0, white, 0},
        {IconShape::RoundedRect, QRectF(11, 8, 2, 9), 0, red, 0},
        {IconShape::Ellipse, QRectF(12 - 3, 18 - 3, 6, 6), 0, red, 0},
    };
    // Scale marks.
    for (int y : {6, 9, 12})
        s.push_back(
            {IconShape::Line, QRectF(QPointF(16.5, y + 0.5), QPointF(19.5, y + 0.5)), 0, white, 1});
    return s;
}

inline QImage DrawTk52Icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    for (const IconShape& s : Tk52IconShapes()) {
        if (s.kind == IconShape::Line) {
            p.setPen(QPen(s.colour, s.lineWidth));
            p.drawLine(s.box.topLeft(), s.box.bottomRight());
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(s.colour);
        if (s.kind == IconShape::Ellipse)
            p.drawEllipse(s.box);
        else
            p.drawRoundedRect(s.box, s.radius, s.radius);
    }
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

inline QString Tk52IconSvg() {
    const auto n = [](qreal v) { return QString::number(v, 'g', 6); };
    QString svg = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
        "viewBox=\"0 0 24 24\">\n");
    for (const IconShape& s : Tk52IconShapes()) {
        const QString colour = s.colour.name();
        if (s.kind == IconShape::Line) {
            svg += QStringLiteral(
                       "  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                       "stroke-width=\"%6\"/>\n")
                       .arg(n(s.box.left()), n(s.box.top()), n(s.box.right()), n(s.box.bottom()),
                            colour, n(s.lineWidth));
        } else if (s.kind == IconShape::Ellipse) {
            svg += QStringLiteral(
                       "  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" "
                       "fill=\"%5\"/>\n")
                       .arg(n(s.box.center().x()), n(s.box.center().y()), n(s.box.width() / 2),
                            n(s.box.height() / 2), colour);
        } else {
            svg += QStringLiteral(
                       "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                       "fill=\"%6\"/>\n")
                       .arg(n(s.box.left()), n(s.box.top()), n(s.box.width()), n(s.box.height()),
                            n(s.radius), colour);
        }
    }
    svg += QStringLiteral("</svg>\n");
    return svg;
}

}  // namespace tk52::art
