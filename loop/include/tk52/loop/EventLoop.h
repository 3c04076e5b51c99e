// The event-loop contract that the console's core runs on.
//
// Everything happens on one user-interface thread: clicks, timer ticks and
// object events are handled one at a time, each to completion. A handler
// never runs the loop from inside itself: what it leaves for after the events
// already pending, it posts (Post). The core (port object, transactions,
// device search) sees the toolkit only through this header; what it has to
// say goes out as messages (protocol's Messages.h), which the window shows,
// in message boxes of its own.
//
// Two implementations: QtCoreEventLoop (the programs) and VirtualEventLoop
// (tests, in virtual time).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tk52/loop/Signal.h"

namespace tk52 {

// A timer with an enabled flag and an interval in milliseconds.
//  - While enabled with an interval above 0 it ticks once per interval.
//  - Enabling a disabled timer starts a fresh count; enabling an enabled one
//    changes nothing. Changing the interval of an enabled timer restarts the
//    count with the new interval. Interval 0 never ticks.
//  - Tick() listeners run in connection order: the timer's owner connects
//    first, so its handler runs before those of borrowers.
class Timer {
  public:
    virtual ~Timer() = default;

    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;

    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }

    Signal<>& Tick() { return tick_; }

  protected:
    void fire() { tick_.raise(); }

  private:
    Signal<> tick_;
};

class EventLoop {
  public:
    virtual ~EventLoop() = default;

    // A new timer, disabled, interval 0.
    virtual std::unique_ptr<Timer> CreateTimer() = 0;

    // Runs fn once, after every event pending at this moment, at this same
    // moment (no time passes for it).
    virtual void Post(std::function<void()> fn) = 0;

    // Millisecond tick counter, 32 bits wide; it wraps around, so take
    // differences in unsigned arithmetic.
    virtual std::uint32_t GetTickCount() = 0;
};

}  // namespace tk52
