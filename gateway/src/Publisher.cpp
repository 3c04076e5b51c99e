#include "tk52/gateway/Publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace tk52::gateway {
namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct LibInit {
    LibInit() { mosquitto_lib_init(); }
    ~LibInit() { mosquitto_lib_cleanup(); }
};

// A CONNACK that did not come within this is a broker that does not answer.
constexpr std::int64_t kConnackWaitMs = 10'000;

// The readings' quality of service: exactly once, within the broker's session.
constexpr int kReadingQos = 2;

// How long a stop waits for the readings under way to be acknowledged.
constexpr std::int64_t kStopGraceMs = 5000;

// How many messages libmosquitto has out at once, unless the broker asks
// for fewer (its receive maximum): the readings' window and room beside it
// for the retained and live ones. Without a bound it would not send again,
// after a reconnect, what was under way.
constexpr int kClientWindow = static_cast<int>(Publisher::kWindow) * 4;

// How long the broker keeps the gateway's session once the connection is
// gone: longer than any outage the journal is meant to cover.
constexpr std::uint32_t kSessionExpirySeconds = 7 * 24 * 3600;

}  // namespace

Publisher::Publisher(const Config& config, Journal& journal, Log log)
    : config_(config), topics_(config.broker.prefix, config.name), journal_(journal), log_(std::move(log)) {
    static LibInit init;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Publisher::~Publisher() {
    Stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::string Publisher::Start(const std::vector<std::string>& setModules, SetHandler onSet) {
    const BrokerConfig& b = config_.broker;
    if (!b.passwordFile.empty()) {
        std::ifstream in(b.passwordFile);
        if (!in) return "cannot read the password file " + b.passwordFile;
        std::getline(in, password_);
        while (!password_.empty() && (password_.back() == '\r' || password_.back() == '\n'))
            password_.pop_back();
    }
    onSet_ = std::move(onSet);
    for (const auto& m : setModules) setTopics_.push_back(topics_.Set(m));
    thread_ = std::thread([this] { run(); });
    return {};
}

void Publisher::Stop(const std::vector<std::string>& offlineTopics) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        offlineTopics_ = offlineTopics;
    }
    stop_ = true;
    wake();
    thread_.join();
}

void Publisher::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

bool Publisher::Publish(const std::string& topic, const std::string& payload) {
    bool ok = false;
    {
        std::lock_guard lock(mutex_);
        ok = journal_.Append(topic, payload).has_value();
    }
    wake();
    return ok;
}

void Publisher::Retain(const std::string& topic, const std::string& payload) {
    {
        std::lock_guard lock(mutex_);
        auto& kept = retained_[topic];
        if (kept == payload && !retainedDue_.count(topic)) return;
        kept = payload;
        retainedDue_.insert(topic);
    }
    wake();
}

void Publisher::Send(const std::string& topic, const std::string& payload) {
    if (!connected_) return;
    {
        std::lock_guard lock(mutex_);
        if (live_.size() >= 10'000) return;
        live_.emplace_back(topic, payload);
    }
    wake();
}

Publisher::JournalState Publisher::Journalled() {
    std::lock_guard lock(mutex_);
    return {journal_.Depth(), journal_.Dropped(), journal_.Bytes()};
}

bool Publisher::makeClient(bool cleanSession) {
    const BrokerConfig& b = config_.broker;
    mosq_ = mosquitto_new(config_.ClientId().c_str(), cleanSession, this);
    if (!mosq_) {
        failed("cannot make the broker's client: " + std::string(std::strerror(errno)));
        return false;
    }
    // MQTT 5: the broker says how many QoS 2 messages it takes at once (one
    // more it would acknowledge and drop), and how long it keeps the session.
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_max_inflight_messages_set(mosq_, kClientWindow);
    const std::string status = topics_.Status();
    mosquitto_will_set(mosq_, status.c_str(), 7, "offline", 1, true);
    if (!b.user.empty()) mosquitto_username_pw_set(mosq_, b.user.c_str(), password_.empty() ? nullptr : password_.c_str());
    if (b.Tls()) {
        const int rc = mosquitto_tls_set(mosq_, b.caFile.c_str(), nullptr,
                                         b.certFile.empty() ? nullptr : b.certFile.c_str(),
                                         b.keyFile.empty() ? nullptr : b.keyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            failed("cannot use the TLS files (ca_file " + b.caFile +
                   (b.certFile.empty() ? "" : ", cert_file " + b.certFile + ", key_file " + b.keyFile) +
                   "): " + mosquitto_strerror(rc));
            dropClient();
            return false;
        }
    }
    mosquitto_connect_with_flags_callback_set(mosq_, &Publisher::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &Publisher::OnDisconnect);
    mosquitto_publish_v5_callback_set(mosq_, &Publisher::OnPublish);
    mosquitto_message_callback_set(mosq_, &Publisher::OnMessage);
    mosquitto_log_callback_set(mosq_, &Publisher::OnLog);
    return true;
}

void Publisher::dropClient() {
    if (!mosq_) return;
    mosquitto_destroy(mosq_);
    mosq_ = nullptr;
}

std::string Publisher::reasonOf(int rc) const {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    if (rc == MOSQ_ERR_TLS) {
        if (lastTlsError_.find("certificate verify failed") != std::string::npos)
            return "the broker's certificate did not verify against ca_file " + config_.broker.caFile;
        return "TLS failed" + (lastTlsError_.empty() ? std::string() : " (" + lastTlsError_ + ")");
    }
    if (rc == MOSQ_ERR_EAI) return "cannot find the host";
    return mosquitto_strerror(rc);
}

void Publisher::failed(const std::string& why) {
    backoffSeconds_ = backoffSeconds_ == 0 ? 1 : std::min(backoffSeconds_ * 2, config_.broker.retryMaxSeconds);
    nextAttemptMs_ = NowMs() + backoffSeconds_ * 1000;
    if (why != lastFailure_) {
        log_("broker " + config_.broker.host + ":" + std::to_string(config_.broker.Port()) + ": " + why +
             "; readings go to the journal; trying again with backoff (at most every " +
             std::to_string(config_.broker.retryMaxSeconds) + " s)");
        lastFailure_ = why;
    }
}

void Publisher::resetSession() {
    dropClient();
    inflight_.clear();
    std::lock_guard lock(mutex_);
    journal_.Rewind();  // what was under way goes again, in order
}

void Publisher::lost(const std::string& why) {
    const bool was = state_ == State::Connected;
    state_ = State::Idle;
    connected_ = false;
    // The client stays, and with it what was under way: the next connect
    // sends that again in the same session, under the same packet numbers.
    if (was) {
        lastFailure_.clear();
        backoffSeconds_ = 0;
    }
    failed(why);
}

void Publisher::attempt() {
    // The first connection of a run only clears what an earlier run left
    // in the broker's session; the readings go in a session kept after it.
    if (!mosq_ && !makeClient(!sessionCleared_)) return;
    lastTlsError_.clear();
    connackRc_ = -1;
    mosquitto_property* props = nullptr;
    if (sessionCleared_) mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, kSessionExpirySeconds);
    const int rc = mosquitto_connect_bind_v5(mosq_, config_.broker.host.c_str(), config_.broker.Port(),
                                             config_.broker.keepaliveSeconds, nullptr, props);
    mosquitto_property_free_all(&props);
    if (rc != MOSQ_ERR_SUCCESS) {
        failed("cannot connect: " + reasonOf(rc));
        return;
    }
    state_ = State::Connecting;
    connectStartMs_ = NowMs();
}

void Publisher::OnConnect(mosquitto*, void* self, int rc, int flags) {
    auto* p = static_cast<Publisher*>(self);
    p->connackRc_ = rc;
    if (rc != 0) return;  // the read that brought it reports the refusal
    if (!p->sessionCleared_) {
        p->clearing_ = true;
        mosquitto_disconnect(p->mosq_);
        return;
    }
    const bool sessionPresent = (flags & 1) != 0;
    if (!sessionPresent && !p->inflight_.empty()) {
        // The broker forgot the session (started again without keeping
        // it): it knows nothing of what was under way.
        p->sessionLost_ = true;
        mosquitto_disconnect(p->mosq_);
        return;
    }
    p->state_ = State::Connected;
    p->connected_ = true;
    p->backoffSeconds_ = 0;
    for (const auto& t : p->setTopics_) mosquitto_subscribe(p->mosq_, nullptr, t.c_str(), 1);
    mosquitto_publish(p->mosq_, nullptr, p->topics_.Status().c_str(), 6, "online", 1, true);
    std::uint64_t depth = 0;
    {
        std::lock_guard lock(p->mutex_);
        for (const auto& [topic, payload] : p->retained_) p->retainedDue_.insert(topic);
        depth = p->journal_.Depth();
    }
    p->log_("connected to broker " + p->config_.broker.host + ":" + std::to_string(p->config_.broker.Port()) +
            (p->config_.broker.Tls() ? " (TLS)" : "") +
            (depth > 0 ? "; sending " + std::to_string(depth) + " journalled readings" : ""));
    p->lastFailure_.clear();
    p->everConnected_ = true;
}

void Publisher::OnDisconnect(mosquitto*, void*, int) {}

void Publisher::OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
    auto* p = static_cast<Publisher*>(self);
    const auto it = p->inflight_.find(mid);
    if (it == p->inflight_.end()) return;
    if (reason >= 0x80) {
        // Refused for good (not allowed on the topic, say): it would be
        // refused again, and the journal would never empty.
        const std::string why = mosquitto_reason_string(reason);
        if (why != p->lastRefusal_)
            p->log_("the broker refused a reading on " + p->topics_.base + "/…: " + why +
                    "; such readings are lost until that changes");
        p->lastRefusal_ = why;
    } else {
        p->lastRefusal_.clear();
    }
    {
        std::lock_guard lock(p->mutex_);
        p->journal_.Ack(it->second);
    }
    p->inflight_.erase(it);
}

void Publisher::OnMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* p = static_cast<Publisher*>(self);
    if (!p->onSet_ || !msg->topic) return;
    const std::string topic = msg->topic;
    const std::string prefix = p->topics_.base + "/";
    if (topic.rfind(prefix, 0) != 0 || !topic.ends_with("/set")) return;
    const std::string module = topic.substr(prefix.size(), topic.size() - prefix.size() - 4);
    p->onSet_(module, std::string(static_cast<const char*>(msg->payload),
                                  static_cast<std::size_t>(std::max(msg->payloadlen, 0))));
}

void Publisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    auto* p = static_cast<Publisher*>(self);
    if ((level & MOSQ_LOG_ERR) && text && std::strstr(text, "OpenSSL")) p->lastTlsError_ = text;
}

void Publisher::pump() {
    // Retained messages first, so that availability is right before readings.
    std::vector<std::pair<std::string, std::string>> retained;
    std::deque<std::pair<std::string, std::string>> live;
    {
        std::lock_guard lock(mutex_);
        for (const auto& t : retainedDue_) retained.emplace_back(t, retained_[t]);
        retainedDue_.clear();
        live.swap(live_);
    }
    for (const auto& [t, payload] : retained)
        mosquitto_publish(mosq_, nullptr, t.c_str(), static_cast<int>(payload.size()), payload.data(), 1, true);
    for (const auto& [t, payload] : live)
        mosquitto_publish(mosq_, nullptr, t.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
    while (inflight_.size() < kWindow) {
        std::optional<JournalRecord> r;
        {
            std::lock_guard lock(mutex_);
            r = journal_.Next();
        }
        if (!r) break;
        int mid = 0;
        const int rc = mosquitto_publish(mosq_, &mid, r->topic.c_str(), static_cast<int>(r->payload.size()),
                                         r->payload.data(), kReadingQos, false);
        if (rc == MOSQ_ERR_SUCCESS || rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO) {
            // Taken by libmosquitto, sent now or after the reconnect.
            inflight_[mid] = r->seq;
            if (rc == MOSQ_ERR_SUCCESS) continue;
            lost("sending failed: " + reasonOf(rc));
            return;
        }
        // Refused before it was taken: sent again from the journal in a fresh session.
        const std::string why = "sending failed: " + reasonOf(rc);
        resetSession();
        lost(why);
        return;
    }
}

// Leaves without a DISCONNECT (libmosquitto closes the socket as soon as one
// is written): our side of the connection is shut, so that the broker reads
// everything sent so far and then the end, and says the will ("offline")
// itself; until it closes too (three seconds at most), what it still sends
// is read and dropped. Closing at once would reset the connection when its
// next answer came, and the broker would drop what it had not yet read.
void Publisher::leaveAfterTheBrokerRead() {
    const int sock = mosquitto_socket(mosq_);
    if (sock < 0) return;
    ::shutdown(sock, SHUT_WR);
    char buf[4096];
    for (const std::int64_t until = NowMs() + 3000; NowMs() < until;) {
        pollfd fd = {sock, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(until - NowMs(), 0))) <= 0) return;
        const ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

void Publisher::run() {
    while (true) {
        const std::int64_t now = NowMs();
        if (stop_) break;
        if (state_ == State::Idle && now >= nextAttemptMs_) attempt();
        if (state_ == State::Connecting && NowMs() - connectStartMs_ > kConnackWaitMs)
            lost("no answer to the connection request");
        if (state_ == State::Connected) pump();

        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, 0, 0}};
        const int sock = mosq_ && state_ != State::Idle ? mosquitto_socket(mosq_) : -1;
        if (sock >= 0) {
            fds[1].fd = sock;
            fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(mosq_) ? POLLOUT : 0));
        }
        int timeout = 1000;
        if (state_ == State::Idle) timeout = static_cast<int>(std::clamp<std::int64_t>(nextAttemptMs_ - NowMs(), 0, 1000));
        ::poll(fds, sock >= 0 ? 2 : 1, timeout);
        if (fds[0].revents & POLLIN) {
            std::uint64_t n = 0;
            [[maybe_unused]] const ssize_t r = ::read(wakeFd_, &n, sizeof n);
        }
        if (!mosq_ || state_ == State::Idle) continue;
        int rc = MOSQ_ERR_SUCCESS;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS && mosq_ && mosquitto_want_write(mosq_)) rc = mosquitto_loop_write(mosq_, 1);
        if (rc == MOSQ_ERR_SUCCESS && mosq_) rc = mosquitto_loop_misc(mosq_);
        if (clearing_ || sessionLost_) {
            mosquitto_loop_write(mosq_, 1);  // the DISCONNECT
            state_ = State::Idle;
            nextAttemptMs_ = 0;  // at once
            if (clearing_) {
                dropClient();
                sessionCleared_ = true;
            } else {
                const std::size_t n = inflight_.size();
                log_("broker " + config_.broker.host + ":" + std::to_string(config_.broker.Port()) +
                     ": it kept no session for this gateway; " +
                     (n == 1 ? std::string("the reading under way goes") : "the " + std::to_string(n) + " readings under way go") +
                     " again");
                resetSession();
            }
            clearing_ = sessionLost_ = false;
            continue;
        }
        if (rc == MOSQ_ERR_SUCCESS) continue;
        if (connackRc_ == MQTT_RC_BAD_USERNAME_OR_PASSWORD || connackRc_ == MQTT_RC_NOT_AUTHORIZED) {
            const std::string who = config_.broker.user.empty() ? "" : " of user \"" + config_.broker.user + "\"";
            lost("the broker refused the login" + who + ": " + mosquitto_reason_string(connackRc_));
        } else if (connackRc_ > 0) {
            lost("the broker refused the connection: " + std::string(mosquitto_reason_string(connackRc_)));
        } else if (rc == MOSQ_ERR_CONN_REFUSED || rc == MOSQ_ERR_AUTH || rc == MOSQ_ERR_NOT_SUPPORTED) {
            lost("the broker refused the connection: " + reasonOf(rc));
        } else {
            lost((state_ == State::Connected ? "connection lost: " : "cannot connect: ") + reasonOf(rc));
        }
    }
    // Stopping: give what is under way a moment to be acknowledged, then say
    // so. The readings first: the broker passes one on only at the end of its
    // exchange, so "offline" sent beside them could come before the last.
    if (mosq_ && state_ == State::Connected) pump();  // what came last, the final statistics too
    if (mosq_ && state_ == State::Connected) {
        const auto drive = [this](std::int64_t forMs, const auto& more) {
            const std::int64_t until = NowMs() + forMs;
            while (NowMs() < until && more())
                if (mosquitto_loop(mosq_, 50, 1) != MOSQ_ERR_SUCCESS) return false;
            return true;
        };
        const bool up = drive(kStopGraceMs, [this] { return !inflight_.empty(); });
        // Still under way when the broker is slow or stuck: nothing more is
        // read through the client, so no further reading is released, and
        // "offline" goes at once (QoS 0: a QoS 1 message would wait behind the
        // readings for a place in the broker's window, and never leave). The
        // broker keeps those readings unreleased; the next run clears them and
        // sends them again from the journal.
        const bool settled = up && inflight_.empty();
        if (!settled) {
            const std::size_t n = inflight_.size();
            log_("stopping with " +
                 (n == 1 ? std::string("a reading") : std::to_string(n) + " readings") +
                 " the broker has not acknowledged; " + (n == 1 ? "it goes" : "they go") +
                 " again with the next run");
        }
        const int qos = settled ? 1 : 0;
        std::vector<std::string> offline;
        {
            std::lock_guard lock(mutex_);
            offline = offlineTopics_;
        }
        for (const auto& t : offline) mosquitto_publish(mosq_, nullptr, t.c_str(), 7, "offline", qos, true);
        mosquitto_publish(mosq_, nullptr, topics_.Status().c_str(), 7, "offline", qos, true);
        if (settled) {
            drive(1000, [this] { return mosquitto_want_write(mosq_); });
            mosquitto_disconnect(mosq_);
            mosquitto_loop_write(mosq_, 1);
        } else {
            for (const std::int64_t until = NowMs() + 1000; NowMs() < until && mosquitto_want_write(mosq_);)
                if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS) break;
            leaveAfterTheBrokerRead();
        }
    }
    dropClient();
    connected_ = false;
    std::lock_guard lock(mutex_);
    journal_.SaveCursor();
}

}  // namespace tk52::gateway
