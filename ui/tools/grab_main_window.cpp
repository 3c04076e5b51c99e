// Renders the main window, loaded against a serial library without ports, into
// a PNG file (for the documentation). Run it on the offscreen platform or
// under Xvfb:  QT_QPA_PLATFORM=offscreen tk52-grab-main-window OUT.png
#include <QApplication>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "tk52/loop/QtEventLoop.h"
#include "tk52/serial/SerialLibrary.h"
#include "tk52/ui/frmMain.h"

namespace {

// Two ports, COM1 and COM3, that open and take every setting; nothing is
// ever received.
class ShowcaseSerial : public tk52::SerialLibrary {
  public:
    std::int32_t sio_open(std::int32_t port) override { return port == 1 || port == 3 ? 0 : -1; }
    std::int32_t sio_close(std::int32_t) override { return 0; }
    std::int32_t sio_ioctl(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_flowctrl(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_DTR(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_RTS(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_getbaud(std::int32_t) override { return 9600; }
    std::int32_t sio_GetWriteTimeouts(std::int32_t, std::int32_t* ms) override {
        if (ms) *ms = 100;
        return 0;
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_write(std::int32_t, const std::uint8_t*, std::int32_t n) override { return n; }
    std::int32_t sio_read(std::int32_t, std::uint8_t*, std::int32_t) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    // Keep the operator's own settings out of it.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    tk52::QtEventLoop loop;
    ShowcaseSerial lib;
    tk52::frmMain win(loop, lib);
    win.Show();
    for (int i = 0; i < 10; ++i) app.processEvents();
    const QPixmap shot = win.grab();
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
