#include "tk52/test/Mosquitto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tk52::test {
namespace {

namespace fs = std::filesystem;

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::string Replace(std::string s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

struct LibInit {
    LibInit() { mosquitto_lib_init(); }
};

}  // namespace

std::string Latest(const std::vector<Message>& messages, const std::string& topic) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->topic == topic) return it->payload;
    return {};
}

int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

Mosquitto::Mosquitto(std::vector<std::string> extraConfig) : extra_(std::move(extraConfig)) {
    char tmpl[] = "/tmp/tk52-mosquitto-XXXXXX";
    dir_ = ::mkdtemp(tmpl) ? tmpl : "";
    port_ = FreePort();
}

Mosquitto::~Mosquitto() {
    Stop();
    if (!dir_.empty()) fs::remove_all(dir_);
}

std::string Mosquitto::Start() {
    if (pid_ > 0) return {};
    {
        std::ofstream conf(dir_ + "/mosquitto.conf");
        conf << "per_listener_settings false\n"
             << "persistence true\npersistence_location " << dir_ << "/\n"
             << "autosave_interval 0\n"
             << "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
             << "listener " << port_ << " 127.0.0.1\n";
        // Started by root it would turn into the user "mosquitto", who may
        // not read the test's folder.
        if (const passwd* pw = ::getpwuid(::getuid())) conf << "user " << pw->pw_name << "\n";
        bool auth = false;
        for (const auto& l : extra_) {
            conf << Replace(l, "{dir}", dir_) << "\n";
            if (l.rfind("password_file", 0) == 0) auth = true;
        }
        if (!auth) conf << "allow_anonymous true\n";
    }
    const std::string conf = dir_ + "/mosquitto.conf", log = dir_ + "/log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {"mosquitto", "-c", conf};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    // Not the system's service: /usr/sbin is often outside a user's PATH.
    const char* program = fs::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : "mosquitto";
    const int rc = ::posix_spawnp(&pid, program, &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return "cannot start mosquitto: " + std::string(std::strerror(rc));
    pid_ = pid;
    for (int i = 0; i < 200; ++i) {
        if (Accepts(port_)) return {};
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return "mosquitto exited: " + Log();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return "mosquitto does not take connections on port " + std::to_string(port_) + ": " + Log();
}

void Mosquitto::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

void Mosquitto::Freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void Mosquitto::Thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void Mosquitto::KillForgetting() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    fs::remove(dir_ + "/mosquitto.db");
}

std::string Mosquitto::Log() const {
    std::ifstream in(dir_ + "/log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Subscriber::Subscriber(int port, std::vector<std::string> topics, std::string clientId)
    : topics_(std::move(topics)) {
    static LibInit init;
    mosq_ = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), clientId.empty(), this);
    mosquitto_connect_callback_set(mosq_, &Subscriber::OnConnect);
    mosquitto_subscribe_callback_set(mosq_, &Subscriber::OnSubscribe);
    mosquitto_message_callback_set(mosq_, &Subscriber::OnMessage);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
}

Subscriber::~Subscriber() {
    Close();
    mosquitto_destroy(mosq_);
}

void Subscriber::Close() {
    if (closed_) return;
    closed_ = true;
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
}

void Subscriber::OnConnect(mosquitto* m, void* self, int rc) {
    auto* s = static_cast<Subscriber*>(self);
    if (rc != 0) return;
    for (const auto& t : s->topics_) mosquitto_subscribe(m, nullptr, t.c_str(), 1);
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->mutex_);
    s->ready_ = true;
    s->changed_.notify_all();
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* msg) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->mutex_);
    s->messages_.push_back({msg->topic, std::string(static_cast<const char*>(msg->payload),
                                                    static_cast<std::size_t>(msg->payloadlen)),
                            msg->retain});
    s->changed_.notify_all();
}

bool Subscriber::WaitReady(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [this] { return ready_; });
}

bool Subscriber::WaitFor(const std::function<bool(const std::vector<Message>&)>& pred,
                         std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return pred(messages_); });
}

std::vector<Message> Subscriber::Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Message> Subscriber::On(const std::string& topic) {
    std::vector<Message> out;
    for (auto& m : Messages())
        if (m.topic == topic) out.push_back(m);
    return out;
}

void Subscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
    mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                      retain);
}

}  // namespace tk52::test
