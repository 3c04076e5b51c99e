// The event-loop contract on Qt Core: QTimer, queued calls and a monotonic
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
    void Post(std::function<void()> fn) override;
    std::uint32_t GetTickCount() override;

    // Runs the events pending at this moment, then returns (for callers that
    // wait on Qt outside the contract: tests, a command line's blocking call).
    void DoEvents();

  private:
    QElapsedTimer clock_;
};

}  // namespace tk52
