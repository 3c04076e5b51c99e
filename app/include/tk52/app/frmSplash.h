// The splash window shown at start-up.
//
// It holds the product picture, an information strip with the product line
// and a link to the maker's web address, and a 100 ms timer. Counting starts
// when the splash first becomes the active window: at the 15th tick the main
// window is brought up (through the callback given at construction, so the
// splash knows nothing of the main window), at the 20th the splash closes.
// Once the main window is up, making the splash active again (a press on the
// strip or the link) stops the timer and the splash stays until its picture is
// clicked. A click on the picture before the 15th tick brings up the main
// window at once, so the program never ends up without a window.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "tk52/loop/EventLoop.h"

class QGroupBox;
class QLabel;

namespace tk52 {

// True from start-up until the splash has brought up the main window.
extern bool SplashActive;

// The product line shown on the splash.
inline constexpr const char* kProductName =
    QT_TRANSLATE_NOOP("Splash", "TK52 温度变送模块调试软件 Veltrano");
inline const QString kVersionText = QStringLiteral("V1.0");

class frmSplash : public QWidget {
  public:
    // showMain brings up the main window; it runs inside the splash's tick
    // (or click) handler and may show a message box. webAddress is the link's
    // caption, the address handed to the desktop shell when it is clicked.
    frmSplash(EventLoop& loop, std::function<void()> showMain, const QString& webAddress,
              QWidget* parent = nullptr);
    ~frmSplash() override;

    // The splash's picture, 800 x 641, from the program's resources.
    static QImage Picture();

    // Shows the splash centred on the primary screen and asks for it to
    // become the active window.
    void ShowCentred();

    // The handlers of the window's events, also reachable by the tests.
    void Form_Activate();
    void Timer1_Timer();
    void Form_Click();
    void labURL_MouseMove();
    void Frame1_MouseMove();
    void labURL_Click();

    Timer& timer() { return *Timer1; }
    int tickCount() const { return ticks_; }
    QLabel* label1() const { return Label1; }
    QLabel* linkLabel() const { return labURL; }
    QGroupBox* frame1() const { return Frame1; }

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void Form_Load();
    // Before the 15th tick, brings up the main window at once.
    void BringUpMainIfPending();

    std::function<void()> showMain_;
    std::unique_ptr<Timer> Timer1;
    Connection tickConn_;
    int ticks_ = 0;
    bool pressed_ = false;
    bool linkPressed_ = false;

    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labURL = nullptr;
    QImage picture_;
};

}  // namespace tk52
