// The event-loop contract on Qt: QTimer, processEvents, QMessageBox and a
// monotonic clock. Needs a QApplication.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include "tk52/loop/EventLoop.h"

class QWidget;

namespace tk52 {

class QtEventLoop : public EventLoop {
  public:
    QtEventLoop();

    std::unique_ptr<Timer> CreateTimer() override;
    void DoEvents() override;
    void MsgBox(const std::string& text, const std::string& title, MsgIcon icon) override;
    std::uint32_t GetTickCount() override;

    // Title of message boxes that have none of their own.
    void setApplicationTitle(const QString& title) { appTitle_ = title; }

  private:
    QElapsedTimer clock_;
    QString appTitle_;
};

}  // namespace tk52
