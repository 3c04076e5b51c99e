// The console's icon: a blue rounded tile with a white thermometer whose
// column is red, and scale marks beside it. Drawn on a 24 by 24 grid and
// scaled to `size`. Shared by the build-time tools that make the window icon
// (ui/icon) and the desktop icons (app/art).
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

namespace tk52::art {

inline QImage DrawTk52Icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0xb4));
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);

    // Thermometer: a tube and a bulb.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(9, 3, 6, 14), 3, 3);
    p.drawEllipse(QPointF(12, 18), 4.5, 4.5);

    p.setBrush(QColor(0xe0, 0x20, 0x20));
    p.drawRect(QRectF(11, 8, 2, 9));
    p.drawEllipse(QPointF(12, 18), 3, 3);

    // Scale marks.
    p.setPen(QPen(Qt::white, 1));
    for (int y : {6, 9, 12}) p.drawLine(QPointF(16.5, y + 0.5), QPointF(19.5, y + 0.5));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace tk52::art
