// A real Mosquitto broker for the tests and benchmarks, on a free port of
// 127.0.0.1, in a folder of its own (its configuration, its log, its
// persistence); stopped with SIGTERM and started again on the same port,
// as an outage. And a subscriber that records what the broker delivers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace tk52::test {

class Mosquitto {
  public:
    // `extraConfig`: lines added to the listener's configuration (TLS, a
    // password file); `{dir}` in them stands for the broker's folder.
    explicit Mosquitto(std::vector<std::string> extraConfig = {});
    ~Mosquitto();
    Mosquitto(const Mosquitto&) = delete;
    Mosquitto& operator=(const Mosquitto&) = delete;

    // Starts the broker and waits until it takes connections. Empty, or
    // what went wrong (with its log).
    std::string Start();
    // SIGTERM, and waits for the exit (it saves its persistence then).
    void Stop();
    // Stops it answering (SIGSTOP): connections stay open, nothing is read.
    void Freeze();
    // Lets a frozen broker go on (SIGCONT).
    void Thaw();
    // SIGKILL, and its persistence goes too: started again, it knows
    // nothing of its clients' sessions.
    void KillForgetting();
    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    const std::string& Dir() const { return dir_; }
    std::string Log() const;

  private:
    std::vector<std::string> extra_;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A free TCP port of 127.0.0.1 at this moment.
int FreePort();

struct Message {
    std::string topic, payload;
    bool retain = false;
};

// The payload of the last message on `topic`; empty when none came.
std::string Latest(const std::vector<Message>& messages, const std::string& topic);

// Subscribes to `topics` (QoS 1). With a `clientId` its session is kept by
// the broker (clean session off), so that what comes while it is away is
// kept for it.
class Subscriber {
  public:
    Subscriber(int port, std::vector<std::string> topics, std::string clientId = {});
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Waits for the connection and the subscription.
    bool WaitReady(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // Waits until `pred` holds for the messages so far.
    bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                 std::chrono::milliseconds wait = std::chrono::seconds(20));
    std::vector<Message> Messages();
    // Those on `topic`.
    std::vector<Message> On(const std::string& topic);
    // Leaves the broker; what came stays readable. A message under way to it
    // then comes again to the next subscriber of its session (QoS 1).
    void Close();
    // Publishes (QoS 1), for writes.
    void Publish(const std::string& topic, const std::string& payload, bool retain = false);

  private:
    static void OnConnect(mosquitto*, void*, int);
    static void OnSubscribe(mosquitto*, void*, int, int, const int*);
    static void OnMessage(mosquitto*, void*, const mosquitto_message*);

    mosquitto* mosq_ = nullptr;
    std::vector<std::string> topics_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
    bool ready_ = false;
    bool closed_ = false;
};

}  // namespace tk52::test
