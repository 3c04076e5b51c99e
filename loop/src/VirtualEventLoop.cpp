#include "tk52/loop/VirtualEventLoop.h"

#include <optional>

namespace tk52 {

class VirtualEventLoop::VTimer final : public Timer {
  public:
    explicit VTimer(VirtualEventLoop& loop) : loop_(loop) {}
    ~VTimer() override { disarm(); }

    void setEnabled(bool on) override {
        if (on == enabled_) return;
        enabled_ = on;
        if (on)
            rearm();
        else
            disarm();
    }
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override {
        interval_ = ms < 0 ? 0 : ms;
        if (enabled_) rearm();
    }
    int interval() const override { return interval_; }

  private:
    void rearm() {
        disarm();
        if (interval_ <= 0) return;
        key_ = loop_.arm(loop_.now_ + static_cast<std::uint64_t>(interval_), [this] { onDue(); });
    }
    void disarm() {
        if (key_) loop_.disarm(*key_);
        key_.reset();
    }
    void onDue() {
        key_.reset();
        rearm();  // periodic: the next tick is one interval after this one
        fire();   // the handler may stop, restart or destroy this timer
    }

    VirtualEventLoop& loop_;
    bool enabled_ = false;
    int interval_ = 0;
    std::optional<Key> key_;
};

VirtualEventLoop::VirtualEventLoop(std::uint32_t tickStart) : tickStart_(tickStart) {}
VirtualEventLoop::~VirtualEventLoop() = default;

std::unique_ptr<Timer> VirtualEventLoop::CreateTimer() {
    return std::make_unique<VTimer>(*this);
}

VirtualEventLoop::Key VirtualEventLoop::arm(std::uint64_t due, std::function<void()> fn) {
    Key key{due, seq_++};
    queue_.emplace(key, std::move(fn));
    return key;
}

void VirtualEventLoop::disarm(const Key& key) {
    queue_.erase(key);
}

bool VirtualEventLoop::runNextDue(std::uint64_t until) {
    if (queue_.empty()) return false;
    auto it = queue_.begin();
    if (it->first.first > until) return false;
    if (it->first.first > now_) now_ = it->first.first;
    auto fn = std::move(it->second);
    queue_.erase(it);
    fn();
    return true;
}

void VirtualEventLoop::Post(std::function<void()> fn) {
    Schedule(0, std::move(fn));
}

void VirtualEventLoop::DoEvents() {
    ++yields;
    // Only what is due now, and only what was pending when we were called:
    // a timer re-armed by its own tick is due later, so this terminates.
    const std::uint64_t limit = seq_;
    while (!queue_.empty()) {
        auto it = queue_.begin();
        if (it->first.first > now_ || it->first.second >= limit) break;
        auto fn = std::move(it->second);
        queue_.erase(it);
        fn();
    }
}

std::uint32_t VirtualEventLoop::GetTickCount() {
    return static_cast<std::uint32_t>(tickStart_ + static_cast<std::uint32_t>(now_));
}

void VirtualEventLoop::Advance(std::uint64_t ms) {
    const std::uint64_t target = now_ + ms;
    while (runNextDue(target)) {
    }
    now_ = target;
}

bool VirtualEventLoop::RunUntil(const std::function<bool()>& pred, std::uint64_t limitMs) {
    const std::uint64_t target = now_ + limitMs;
    if (pred()) return true;
    while (runNextDue(target)) {
        if (pred()) return true;
    }
    now_ = target;
    return pred();
}

void VirtualEventLoop::Schedule(std::uint64_t delayMs, std::function<void()> fn) {
    arm(now_ + delayMs, std::move(fn));
}

}  // namespace tk52
