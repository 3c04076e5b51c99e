// tk52-gateway put together: a poller a line, their readings through the
// journal to the broker, the modules' availability, the discovery messages,
// the writes that come in on `set` answered on `result`, and the statistics
// every minute.
//
// Everything but the publisher runs on one event loop's thread: the lines
// are read in parallel there, each through its own client and port.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tk52/gateway/Config.h"
#include "tk52/gateway/Journal.h"
#include "tk52/gateway/LinePoller.h"
#include "tk52/gateway/Publisher.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52::gateway {

class Gateway {
  public:
    // The serial library of a line and the number of its port there.
    struct LinePort {
        std::unique_ptr<SerialLibrary> lib;
        std::int32_t port = 1;
    };
    using PortFactory = std::function<LinePort(const LineConfig&)>;
    // Runs `fn` on the loop's thread, soon (the writes come in on the publisher's).
    using Post = std::function<void(std::function<void()> fn)>;

    Gateway(const Config& config, EventLoop& loop, PortFactory ports, Post post, Log log,
            LinePoller::Clock clock = [] { return std::chrono::system_clock::now(); });
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Opens the journal and starts publishing and polling. Empty, or why not.
    std::string Start();
    // Stops the lines and says "offline" on the broker.
    void Stop();

    // The `stats` message as it stands.
    std::string StatsJson();

    LinePoller& Poller(std::size_t i) { return *lines_.at(i).poller; }
    Publisher& Broker() { return *publisher_; }

  private:
    class Listener;
    struct LineParts {
        LinePort port;
        std::unique_ptr<Listener> listener;
        std::unique_ptr<LinePoller> poller;
    };
    void onSet(const std::string& module, const std::string& payload);

    Config config_;
    EventLoop& loop_;
    PortFactory ports_;
    Post post_;
    Log log_;
    LinePoller::Clock clock_;
    Topics topics_;
    std::unique_ptr<Journal> journal_;
    std::unique_ptr<Publisher> publisher_;
    std::vector<LineParts> lines_;
    std::unique_ptr<Timer> statsTimer_;
    Connection statsConn_;
    std::shared_ptr<bool> alive_;
    bool journalFull_ = false;
};

}  // namespace tk52::gateway
