// A developer's tool for the README pictures: waits, grabs the whole screen of
// the X display (run it under xvfb-run beside the console), trims the empty
// background around the windows and writes a PNG.
//
//   tk52-shot <out.png> [delay ms]

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tk52-shot <out.png> [delay ms]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int delay = argc == 3 ? std::atoi(argv[2]) : 0;
    if (delay > 0) QThread::msleep(static_cast<unsigned long>(delay));

    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "tk52-shot: no screen\n");
        return 1;
    }
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // The background is whatever the corner shows; keep the box of everything else.
    const QRgb background = shot.pixel(0, 0);
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (row[x] == background) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const QImage out = right < 0 ? shot : shot.copy(left, top, right - left + 1, bottom - top + 1);
    if (!out.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "tk52-shot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
