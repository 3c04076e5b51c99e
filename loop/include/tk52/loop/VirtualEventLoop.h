// The event-loop contract in virtual time, for tests and benchmarks.
//
// Time passes only through Advance()/RunUntil(). Advancing runs every due
// timer tick and scheduled task in time order (ties: in the order they were
// armed); a task posted runs at the current instant, after those armed before
// it. DoEvents() runs what is due at the current instant without moving the
// clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tk52/loop/EventLoop.h"

namespace tk52 {

class VirtualEventLoop : public EventLoop {
  public:
    explicit VirtualEventLoop(std::uint32_t tickStart = 0);
    ~VirtualEventLoop() override;

    std::unique_ptr<Timer> CreateTimer() override;
    void Post(std::function<void()> fn) override;
    std::uint32_t GetTickCount() override;

    // Runs what is due at this instant and was pending when called, without
    // moving the clock: a test's stand-in for a window's nested loop.
    void DoEvents();

    // Virtual milliseconds since the loop was made.
    std::uint64_t Now() const { return now_; }
    // Runs everything due in the next `ms` milliseconds, then sets the clock to now + ms.
    void Advance(std::uint64_t ms);
    // Advances until pred() holds (checked after each event) or `limitMs` pass.
    // True when pred() held.
    bool RunUntil(const std::function<bool()>& pred, std::uint64_t limitMs);

    // Runs fn once, `delayMs` from now (0: at the next DoEvents or Advance).
    void Schedule(std::uint64_t delayMs, std::function<void()> fn);

    // Number of DoEvents() calls so far.
    std::uint64_t yields = 0;

  private:
    class VTimer;
    friend class VTimer;
    using Key = std::pair<std::uint64_t, std::uint64_t>;  // (due, sequence)

    Key arm(std::uint64_t due, std::function<void()> fn);
    void disarm(const Key& key);
    bool runNextDue(std::uint64_t until);

    std::uint64_t now_ = 0;
    std::uint32_t tickStart_;
    std::uint64_t seq_ = 0;
    std::map<Key, std::function<void()>> queue_;
};

}  // namespace tk52
