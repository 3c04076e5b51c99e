// The event-loop contract on Qt Core: QTimer, processEvents and a monotonic
// clock. Needs a QCoreApplication. A message box has no window to show in, so
// its text goes to standard error ("title: text") and the call returns at
// once; QtEventLoop shows real ones.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include "tk52/loop/EventLoop.h"

namespace tk52 {

class QtCoreEventLoop : public EventLoop {
  public:
    QtCoreEventLoop();

    std::unique_ptr<Timer> CreateTimer() override;
    void DoEvents() override;
    void MsgBox(const std::string& text, const std::string& title, MsgIcon icon) override;
    std::uint32_t GetTickCount() override;

    // Title of message boxes that have none of their own.
    void setApplicationTitle(const QString& title) { appTitle_ = title; }

  protected:
    QString titleOrDefault(const std::string& title) const {
        return title.empty() ? appTitle_ : QString::fromStdString(title);
    }

  private:
    QElapsedTimer clock_;
    QString appTitle_;
};

}  // namespace tk52
