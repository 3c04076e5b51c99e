// Small TCP servers of the tests' own on 127.0.0.1, each in a thread of its
// own so that it answers while the code under test waits inside a call.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tk52 {

// A TCP server on 127.0.0.1 in a thread of its own. Each connection is handed to
// `serve` (which owns the socket until it returns); `Accepted()` counts them.
class ScriptServer {
  public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;

    explicit ScriptServer(Serve serve, int backlog = 4) : serve_(std::move(serve)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, backlog);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (serve_) thread_ = std::thread([this] { run(); });
    }
    ~ScriptServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int Port() const { return port_; }
    int Accepted() const { return accepted_; }
    std::string Url(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

  private:
    void run() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            ++accepted_;
            serve_(c, stop_);
            close(c);
        }
    }

    Serve serve_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Reads what comes until `n` bytes came, the peer closed or the stop.
inline std::vector<std::uint8_t> ReadBytes(int fd, std::size_t n, const std::atomic<bool>& stop) {
    std::vector<std::uint8_t> got;
    timeval tv{0, 50'000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while (got.size() < n && !stop) {
        std::uint8_t b[256];
        const auto r = recv(fd, b, sizeof b, 0);
        if (r == 0) break;
        if (r > 0) got.insert(got.end(), b, b + r);
    }
    return got;
}

inline void HoldUntilStop(int fd, const std::atomic<bool>& stop) {
    ReadBytes(fd, static_cast<std::size_t>(-1), stop);
}

// An RFC 2217 server whose line runs at 9600 bit/s 8N1 whatever it is asked:
// once the console's negotiation and settings came, each setting is answered
// with the value the line has. Then it holds the connection.
inline void LineFixedAt9600(int fd, const std::atomic<bool>& stop) {
    ReadBytes(fd, 20, stop);
    const std::uint8_t reply[] = {255, 253, 44,  255, 250, 44, 101, 0,   0,  0x25, 0x80,
                                  255, 240, 255, 250, 44,  102, 8,  255, 240, 255, 250,
                                  44,  103, 1,   255, 240, 255, 250, 44,  104, 1,   255, 240};
    send(fd, reply, sizeof reply, MSG_NOSIGNAL);
    HoldUntilStop(fd, stop);
}

}  // namespace tk52
