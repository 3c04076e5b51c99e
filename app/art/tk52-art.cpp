// Draws the console's pictures at build time: the splash picture, embedded
// through Qt resources, and the desktop icons that are installed beside the
// program. No binary picture is kept in the repository.
//
//   tk52-art <output folder> <English catalogue (.qm)> <icon size>...
//
// writes splash.png (800 x 641) and its English twin splash-en.png,
// tk52-console-<size>.png for every size given and the scalable
// tk52-console.svg into the folder.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <cmath>
#include <cstdio>

#include "IconArt.h"

namespace {

constexpr int kSplashWidth = 800;
constexpr int kSplashHeight = 641;

const QColor kNavy(10, 34, 58);
const QColor kTeal(16, 88, 110);
const QColor kAmber(255, 176, 32);
const QColor kBody(226, 231, 235);
const QColor kBodyEdge(150, 160, 168);
const QColor kTerminalGreen(36, 140, 84);

// Latin text in DejaVu, Chinese in a Song-style face when one is installed.
QFont Face(qreal pixelSize, int weight = QFont::Normal) {
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing CN"),
                   QStringLiteral("SimSun")});
    f.setPixelSize(static_cast<int>(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont SongFace(qreal pixelSize, int weight = QFont::Normal) {
    QFont f = Face(pixelSize, weight);
    f.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("SimSun"),
                   QStringLiteral("DejaVu Sans")});
    return f;
}

// The Song face for Chinese text, DejaVu for its English translation.
QFont FaceFor(const QString& text, qreal pixelSize, int weight = QFont::Normal) {
    for (QChar c : text)
        if (c.script() == QChar::Script_Han) return SongFace(pixelSize, weight);
    return Face(pixelSize, weight);
}

// One screw terminal seen from the front: a green block with a slotted screw.
void DrawTerminal(QPainter& p, QRectF r) {
    p.setPen(QPen(kTerminalGreen.darker(150), 1));
    p.setBrush(kTerminalGreen);
    p.drawRoundedRect(r, 2, 2);
    const QPointF c = r.center();
    const qreal rad = r.width() * 0.32;
    QRadialGradient g(c - QPointF(rad / 3, rad / 3), rad * 1.4);
    g.setColorAt(0, QColor(240, 240, 240));
    g.setColorAt(1, QColor(140, 146, 150));
    p.setBrush(g);
    p.setPen(QPen(QColor(80, 86, 90), 1));
    p.drawEllipse(c, rad, rad);
    p.setPen(QPen(QColor(60, 64, 68), 1.6));
    p.drawLine(c + QPointF(-rad * 0.7, rad * 0.7), c + QPointF(rad * 0.7, -rad * 0.7));
}

void DrawLed(QPainter& p, QPointF c, qreal r, QColor on) {
    QRadialGradient g(c, r * 2.6);
    QColor halo = on;
    halo.setAlpha(90);
    g.setColorAt(0, halo);
    g.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r * 2.6, r * 2.6);
    p.setBrush(on);
    p.setPen(QPen(on.darker(160), 1));
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(255, 255, 255, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c - QPointF(r * 0.35, r * 0.35), r * 0.35, r * 0.35);
}

// The module on its DIN rail: four channel terminal pairs on top, the
// RS-485 and supply terminals below, a front plate with the channel LEDs.
void DrawModule(QPainter& p, QRectF body) {
    // DIN rail behind the module.
    QLinearGradient rail(0, body.center().y() - 18, 0, body.center().y() + 18);
    rail.setColorAt(0, QColor(200, 206, 210));
    rail.setColorAt(0.5, QColor(150, 156, 162));
    rail.setColorAt(1, QColor(110, 116, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(rail);
    p.drawRect(QRectF(0, body.center().y() - 18, body.right() + 22, 36));
    p.setBrush(QColor(0, 0, 0, 50));
    for (qreal x = 14; x < body.right() - 10; x += 46)
        p.drawRoundedRect(QRectF(x, body.center().y() - 5, 24, 10), 4, 4);

    // Shadow, then the housing.
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(body.translated(8, 10), 14, 14);
    QLinearGradient housing(body.topLeft(), body.topRight());
    housing.setColorAt(0, kBody.darker(112));
    housing.setColorAt(0.15, kBody);
    housing.setColorAt(0.85, kBody);
    housing.setColorAt(1, kBody.darker(118));
    p.setBrush(housing);
    p.setPen(QPen(kBodyEdge, 1.5));
    p.drawRoundedRect(body, 14, 14);

    // Terminal rows: inputs on top (CH1..CH4, two screws each), bus and supply below.
    const qreal tw = 26, th = 30;
    const qreal rowGap = (body.width() - 40 - 8 * tw) / 7.0;
    for (int i = 0; i < 8; ++i) {
        const qreal x = body.left() + 20 + i * (tw + rowGap);
        DrawTerminal(p, QRectF(x, body.top() + 14, tw, th));
        DrawTerminal(p, QRectF(x, body.bottom() - 14 - th, tw, th));
    }
    p.setFont(Face(11, QFont::Bold));
    p.setPen(QColor(60, 66, 72));
    for (int ch = 0; ch < 4; ++ch) {
        const qreal x = body.left() + 20 + (2 * ch) * (tw + rowGap);
        const QRectF pair(x, body.top() + 48, 2 * tw + rowGap, 14);
        p.drawText(pair, Qt::AlignCenter, QStringLiteral("CH%1").arg(ch + 1));
    }
    const QStringList lower = {QStringLiteral("A"),  QStringLiteral("B"),   QStringLiteral("GND"),
                               QStringLiteral("SH"), QStringLiteral("24V"), QStringLiteral("0V"),
                               QStringLiteral("PE"), QStringLiteral("NC")};
    p.setFont(Face(10, QFont::Bold));
    for (int i = 0; i < 8; ++i) {
        const qreal x = body.left() + 20 + i * (tw + rowGap);
        p.drawText(QRectF(x - 6, body.bottom() - 62, tw + 12, 14), Qt::AlignCenter, lower[i]);
    }

    // Front plate.
    const QRectF plate = body.adjusted(22, 74, -22, -74);
    QLinearGradient plateFill(plate.topLeft(), plate.bottomLeft());
    plateFill.setColorAt(0, QColor(34, 48, 62));
    plateFill.setColorAt(1, QColor(20, 30, 40));
    p.setBrush(plateFill);
    p.setPen(QPen(QColor(12, 18, 24), 1.5));
    p.drawRoundedRect(plate, 8, 8);

    p.setPen(Qt::white);
    p.setFont(Face(34, QFont::Black));
    p.drawText(QRectF(plate.left() + 18, plate.top() + 12, plate.width() - 36, 44),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TK52"));
    p.setPen(kAmber);
    p.setFont(Face(11, QFont::Bold));
    p.drawText(QRectF(plate.left() + 18, plate.top() + 56, plate.width() - 36, 16),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("4-CH TEMPERATURE TRANSMITTER"));
    p.setPen(QColor(180, 196, 210));
    const QString plateLine = QCoreApplication::translate("Splash", "四通道温度变送模块");
    p.setFont(FaceFor(plateLine, 14));
    p.drawText(QRectF(plate.left() + 18, plate.top() + 76, plate.width() - 36, 18),
               Qt::AlignLeft | Qt::AlignVCenter, plateLine);

    // Channel LEDs and the status LEDs.
    const qreal ledTop = plate.top() + 122;
    p.setFont(Face(11, QFont::Bold));
    for (int ch = 0; ch < 4; ++ch) {
        const qreal y = ledTop + ch * 30;
        DrawLed(p, QPointF(plate.left() + 30, y), 6, QColor(60, 230, 110));
        p.setPen(QColor(210, 220, 228));
        p.drawText(QRectF(plate.left() + 46, y - 8, 60, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("CH%1").arg(ch + 1));
    }
    const QStringList status = {QStringLiteral("PWR"), QStringLiteral("RUN"), QStringLiteral("TX"),
                                QStringLiteral("RX")};
    const QColor statusColour[] = {QColor(60, 230, 110), QColor(60, 230, 110), kAmber,
                                   QColor(255, 90, 70)};
    for (int i = 0; i < 4; ++i) {
        const qreal y = ledTop + i * 30;
        DrawLed(p, QPointF(plate.right() - 70, y), 6, statusColour[i]);
        p.setPen(QColor(210, 220, 228));
        p.drawText(QRectF(plate.right() - 56, y - 8, 50, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   status[i]);
    }
    p.setPen(QColor(120, 136, 150));
    p.setFont(Face(10));
    p.drawText(QRectF(plate.left() + 18, plate.bottom() - 26, plate.width() - 36, 16),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MODBUS RTU  ·  RS-485"));
}

// A small panel with a channel's sensor and a reading, as the console shows it.
void DrawReading(QPainter& p, QRectF r, int ch, const QString& sensor, const QString& value,
                 QColor trace, int seed) {
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawRoundedRect(r, 8, 8);

    p.setPen(kAmber);
    p.setFont(Face(15, QFont::Bold));
    p.drawText(QRectF(r.left() + 14, r.top() + 8, 60, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("CH%1").arg(ch));
    p.setPen(QColor(170, 200, 215));
    p.setFont(Face(11));
    p.drawText(QRectF(r.left() + 14, r.top() + 32, 110, 16), Qt::AlignLeft | Qt::AlignVCenter,
               sensor);
    p.setPen(Qt::white);
    p.setFont(Face(26, QFont::Bold));
    p.drawText(QRectF(r.left() + 80, r.top() + 4, r.width() - 96, 44),
               Qt::AlignRight | Qt::AlignVCenter, value);

    // A short trend line.
    QPainterPath path;
    const QRectF plot(r.left() + 14, r.bottom() - 26, r.width() - 28, 18);
    for (int i = 0; i <= 40; ++i) {
        const qreal t = i / 40.0;
        const qreal y =
            plot.center().y() + plot.height() * 0.45 *
                                    std::sin(t * 6.2831853 * (1.0 + seed * 0.35) + seed) *
                                    (0.5 + 0.5 * std::cos(t * 3.1 + seed));
        const QPointF pt(plot.left() + t * plot.width(), y);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(trace, 2));
    p.drawPath(path);
}

QImage DrawSplash() {
    QImage img(kSplashWidth, kSplashHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient bg(0, 0, kSplashWidth, kSplashHeight);
    bg.setColorAt(0, kNavy);
    bg.setColorAt(1, kTeal);
    p.fillRect(img.rect(), bg);

    // Faint measuring grid.
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    for (int x = 0; x < kSplashWidth; x += 32) p.drawLine(x, 0, x, kSplashHeight);
    for (int y = 0; y < kSplashHeight; y += 32) p.drawLine(0, y, kSplashWidth, y);

    DrawModule(p, QRectF(48, 120, 330, 420));

    // Title and the four channels on the right.
    p.setPen(Qt::white);
    p.setFont(Face(64, QFont::Black));
    p.drawText(QRectF(420, 40, 360, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TK52"));
    const QString title = QCoreApplication::translate("Splash", "温度变送模块调试软件");
    p.setFont(FaceFor(title, 30, QFont::Bold));
    p.drawText(QRectF(420, 120, 370, 40), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(QColor(170, 200, 215));
    p.setFont(Face(13));
    p.drawText(QRectF(420, 164, 370, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("PT100 · PT1000 · K J R S T E B N · mV / mA"));

    const QColor traces[] = {QColor(90, 220, 255), QColor(120, 240, 150), kAmber,
                             QColor(255, 120, 110)};
    const QString sensors[] = {QStringLiteral("PT100"), QStringLiteral("PT1000"),
                               QStringLiteral("PT100 + K"), QStringLiteral("PT100 + J")};
    const QString values[] = {QStringLiteral("23.5 ℃"), QStringLiteral("-12.8 ℃"),
                              QStringLiteral("412.0 ℃"), QStringLiteral("86.4 ℃")};
    for (int ch = 0; ch < 4; ++ch) {
        DrawReading(p, QRectF(420, 206 + ch * 86, 350, 76), ch + 1, sensors[ch], values[ch],
                    traces[ch], ch);
    }

    // Serial link from the module's bus terminals to the console.
    p.setPen(QPen(QColor(255, 255, 255, 70), 2, Qt::DashLine));
    QPainterPath cable;
    cable.moveTo(86, 540);
    cable.cubicTo(86, 600, 300, 610, 420, 596);
    p.drawPath(cable);
    p.setPen(QColor(190, 210, 222));
    p.setFont(Face(13));
    p.drawText(QRectF(428, 584, 350, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Modbus RTU  ·  03 / 06 / 16  ·  CRC-16"));
    p.end();
    return img;
}

// The desktop icon: the window icon's picture at the given size.
QImage DrawIcon(int size) {
    return tk52::art::DrawTk52Icon(size);
}

}  // namespace

int main(int argc, char** argv) {
    // Painting text needs a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tk52-art <output folder> <English catalogue> <icon size>...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "tk52-art: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = DrawSplash().save(out.filePath(QStringLiteral("splash.png")), "PNG");
    QTranslator english;
    if (!english.load(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "tk52-art: cannot load the English catalogue %s\n", argv[2]);
        return 1;
    }
    QCoreApplication::installTranslator(&english);
    ok = ok && DrawSplash().save(out.filePath(QStringLiteral("splash-en.png")), "PNG");
    QCoreApplication::removeTranslator(&english);
    for (int i = 3; i < argc && ok; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "tk52-art: bad icon size %s\n", argv[i]);
            return 2;
        }
        ok = DrawIcon(size).save(out.filePath(QStringLiteral("tk52-console-%1.png").arg(size)),
                                 "PNG");
    }
    QFile svg(out.filePath(QStringLiteral("tk52-console.svg")));
    ok = ok && svg.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         svg.write(tk52::art::Tk52IconSvg().toUtf8()) >= 0 && svg.flush();
    if (!ok) {
        std::fprintf(stderr, "tk52-art: cannot write the pictures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
