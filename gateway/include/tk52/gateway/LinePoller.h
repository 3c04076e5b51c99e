// One line of the gateway: its port, and its modules read one exchange at a
// time through the console's request/reply client, each at its own interval.
//
// A reading is the four channels; the module's ID and its own temperature
// are read before it at the start and every hour. A module that does not
// answer three readings in a row is offline: it is tried again with backoff
// (one exchange each time, so it holds up the others on its line by one
// time-out at the most) and is online again with its first answer. A port
// that cannot be opened, or fails, is opened again with backoff, its modules
// offline meanwhile. Writes from the broker go before the next reading.
//
// Runs on the event loop's thread; the requests come from the console's
// command table and request builder, the replies are checked by the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk52/gateway/Config.h"
#include "tk52/gateway/Messages.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52 {
class Client;
struct Exchange;
}

namespace tk52::gateway {

class LinePoller {
  public:
    struct Listener {
        virtual ~Listener() = default;
        virtual void OnReading(std::size_t module, const Reading& r) = 0;
        virtual void OnAvailability(std::size_t module, bool online) = 0;
        virtual void OnLog(const std::string& line) = 0;
    };
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // ok, the error when not, and the settings written as a JSON object.
    using WriteDone = std::function<void(bool ok, const std::string& error, const std::string& written)>;

    // Readings in a row without an answer that make a module offline.
    static constexpr int kOfflineAfter = 3;
    // The ID and the module's temperature are read again this often.
    static constexpr std::uint64_t kInfoEveryMs = 3'600'000;

    // `port` is the line's port number in `lib`. Loop, library and listener
    // must outlive the poller. `retryMaxMs`: the longest wait between two
    // tries of a module that is offline, or of a port that did not open.
    LinePoller(EventLoop& loop, SerialLibrary& lib, std::int32_t port, const LineConfig& line,
               Listener& listener, Clock clock, std::uint64_t retryMaxMs = 30'000);
    ~LinePoller();
    LinePoller(const LinePoller&) = delete;
    LinePoller& operator=(const LinePoller&) = delete;

    void Start();
    void Stop();

    // Writes the settings of `request` to module `module`, in order; `done`
    // says how it went (the first that fails ends it).
    void Write(std::size_t module, const SetRequest& request, WriteDone done);

    struct ModuleStats {
        std::uint64_t readings = 0;
        std::uint64_t failures = 0;  // exchanges without a proper answer
        std::uint64_t timeouts = 0;  // of them, no answer at all
        bool online = false;
    };
    const ModuleStats& Stats(std::size_t module) const { return modules_.at(module).stats; }
    const LineConfig& Line() const { return line_; }
    bool PortOpen() const { return open_; }

  private:
    struct Module {
        const ModuleConfig* config = nullptr;
        std::uint64_t dueMs = 0;
        std::uint64_t infoDueMs = 0;
        int failStreak = 0;
        bool known = false;  // online or offline said at least once
        std::optional<int> id;
        std::optional<int> moduleTemp;
        ModuleStats stats;
    };
    struct Step;
    struct Job;

    std::uint64_t now();
    void openPort();
    void portFailed(const std::string& why);
    void schedule();
    void runNext();
    void startJob(std::unique_ptr<Job> job);
    void submitStep();
    void stepDone(const Exchange& ex);
    void endJob(bool ok, const std::string& error);
    void readingDone(Module& m, bool ok, bool noAnswer);
    void setOnline(Module& m, bool online);
    std::uint64_t offlineDelay(const Module& m) const;

    EventLoop& loop_;
    SerialLibrary& lib_;
    std::int32_t port_;
    LineConfig line_;
    Listener& listener_;
    Clock clock_;
    std::uint64_t retryMaxMs_;

    std::unique_ptr<Client> client_;
    std::unique_ptr<Timer> timer_;
    Connection timerConn_;
    std::vector<Module> modules_;
    std::vector<std::unique_ptr<Job>> writes_;
    std::unique_ptr<Job> job_;
    std::uint64_t jobExchange_ = 0;

    bool running_ = false;
    bool open_ = false;
    std::uint64_t reopenAtMs_ = 0;
    std::uint64_t reopenDelayMs_ = 0;
    std::string lastPortError_;

    std::uint32_t lastTick_ = 0;
    std::uint64_t elapsedMs_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace tk52::gateway
