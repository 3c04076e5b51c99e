#include "tk52/loop/QtCoreEventLoop.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace tk52 {
namespace {

class QtTimer final : public Timer {
  public:
    QtTimer() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    }

    void setEnabled(bool on) override {
        if (on == enabled_) return;
        enabled_ = on;
        apply();
    }
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override {
        interval_ = ms < 0 ? 0 : ms;
        apply();
    }
    int interval() const override { return interval_; }

  private:
    // A QTimer with interval 0 would fire on every pass of the event loop;
    // ours never ticks at 0.
    void apply() {
        if (enabled_ && interval_ > 0)
            timer_.start(interval_);  // (re)starts a fresh count
        else
            timer_.stop();
    }

    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
};

}  // namespace

QtCoreEventLoop::QtCoreEventLoop() {
    clock_.start();
}

std::unique_ptr<Timer> QtCoreEventLoop::CreateTimer() {
    return std::make_unique<QtTimer>();
}

void QtCoreEventLoop::Post(std::function<void()> fn) {
    // Queued on the application object: it runs once the loop gets to it,
    // and not at all when the application has gone.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void QtCoreEventLoop::DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::uint32_t QtCoreEventLoop::GetTickCount() {
    return static_cast<std::uint32_t>(clock_.elapsed());
}

}  // namespace tk52
