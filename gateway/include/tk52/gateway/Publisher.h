// The gateway's side of the broker, on libmosquitto in a thread of its own:
// it connects (TLS and a login when configured), tries again with backoff
// while the broker cannot be reached, sends the journal's readings in order
// and has the journal forget each one only on the broker's acknowledgement,
// keeps the retained messages (the gateway's status, the modules'
// availability, the discovery messages) and sends them again on every
// connect, and hands the writes that come in on `set` to its owner.
//
// Readings go with QoS 2 in a session the broker keeps across a lost
// connection: what was under way when the connection went is sent again in
// that session under its own packet number, and the broker passes it on
// once however often it came. (QoS 1 would pass on twice what the broker had
// taken but not yet acknowledged when the connection went.) Each run of the
// gateway starts with a clean session, so that nothing a run before left
// half-sent at the broker stands in the way; the journal sends that again.
//
// The connection's state changes go to the log, one line each.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tk52/gateway/Config.h"
#include "tk52/gateway/Journal.h"
#include "tk52/gateway/Messages.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

namespace tk52::gateway {

using Log = std::function<void(const std::string&)>;

class Publisher {
  public:
    // Called on the publisher's thread with the module's name and the payload.
    using SetHandler = std::function<void(const std::string& module, const std::string& payload)>;

    // The journal must be open and outlive the publisher.
    Publisher(const Config& config, Journal& journal, Log log);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Reads the password file and starts connecting; `setModules` are the
    // modules whose `set` topic is listened to. Empty, or why it cannot start.
    std::string Start(const std::vector<std::string>& setModules, SetHandler onSet);
    // Says "offline" for the gateway and `offlineTopics`, waits a moment
    // for the broker to acknowledge what is under way, and disconnects.
    void Stop(const std::vector<std::string>& offlineTopics = {});

    // A reading, through the journal. False when the journal cannot take it.
    bool Publish(const std::string& topic, const std::string& payload);
    // A retained message, sent now if connected and again on every connect.
    void Retain(const std::string& topic, const std::string& payload);
    // A message for now (QoS 1): dropped when the broker is not connected.
    void Send(const std::string& topic, const std::string& payload);

    bool Connected() const { return connected_; }
    struct JournalState {
        std::uint64_t depth = 0;    // readings not yet acknowledged
        std::uint64_t dropped = 0;  // dropped at the bound, ever
        std::uint64_t bytes = 0;    // on disk
    };
    JournalState Journalled();

    // Readings out at once without their acknowledgement.
    static constexpr std::size_t kWindow = 256;

  private:
    enum class State { Idle, Connecting, Connected };
    void run();
    bool makeClient(bool cleanSession);
    void dropClient();
    void leaveAfterTheBrokerRead();
    void attempt();
    void lost(const std::string& why);
    // The broker's session is gone (or never was): libmosquitto's messages
    // under way are forgotten and the journal hands them out again.
    void resetSession();
    void failed(const std::string& why);
    void pump();
    void wake();
    std::string reasonOf(int rc) const;

    static void OnConnect(mosquitto*, void* self, int rc, int flags);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property* props);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* msg);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    Config config_;
    Topics topics_;
    Journal& journal_;
    Log log_;
    SetHandler onSet_;
    std::vector<std::string> setTopics_;
    std::string password_;

    std::thread thread_;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::vector<std::string> offlineTopics_;

    // Shared with the callers' threads.
    std::mutex mutex_;
    std::map<std::string, std::string> retained_;
    std::set<std::string> retainedDue_;
    std::deque<std::pair<std::string, std::string>> live_;

    // The publisher's thread only.
    mosquitto* mosq_ = nullptr;
    State state_ = State::Idle;
    std::map<int, std::uint64_t> inflight_;  // message id -> journal record
    int backoffSeconds_ = 0;
    std::int64_t nextAttemptMs_ = 0;
    std::int64_t connectStartMs_ = 0;
    std::string lastFailure_;
    std::string lastTlsError_;
    int connackRc_ = -1;
    bool everConnected_ = false;
    bool sessionCleared_ = false;  // this run's clean session has been made
    bool clearing_ = false;        // connected only to clear the session
    bool sessionLost_ = false;     // the broker came back without the session
    std::string lastRefusal_;      // why the broker refused the last reading it refused
};

}  // namespace tk52::gateway
