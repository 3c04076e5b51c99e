// The event-loop contract on Qt Core: QTimer, processEvents and a monotonic
// clock. Needs a QCoreApplication. The console and the programs without a
// window run on it alike.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <string>

#include "tk52/loop/EventLoop.h"

namespace tk52 {

class QtCoreEventLoop : public EventLoop {
  public:
    QtCoreEventLoop();

    std::unique_ptr<Timer> CreateTimer() override;
    void DoEvents() override;
    std::uint32_t GetTickCount() override;

  private:
    QElapsedTimer clock_;
};

}  // namespace tk52
