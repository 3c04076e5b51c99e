// A serial library for the search tests and benchmarks: each port is absent,
// present and silent, or present with a scripted answerer. Time is the
// loop's tick counter (virtual in tests, real under the Qt loop).
//
// Bytes an answerer sends become readable at their instant while the port
// stays open, and the library's ready-read notification says so then (from
// a timer of the loop); closing a port drops whatever it had not handed out
// yet, as a driver flushes its queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "tk52/loop/EventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/Global.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52::test {

class ScriptedLine final : public SerialLibrary {
  public:
    struct Chunk {
        std::uint64_t afterMs;  // after the write
        ByteArray bytes;
    };
    // Called on every write: the bytes written and the port's rate; returns
    // what comes back.
    using Answerer = std::function<std::vector<Chunk>(const ByteArray&, std::int32_t rate)>;

    struct Event {
        std::uint64_t at;
        std::int32_t port;
        std::int32_t rate;  // of the port at that moment (writes)
        ByteArray bytes;    // written (writes)
    };

    explicit ScriptedLine(EventLoop& loop)
        : loop_(loop), start_(loop.GetTickCount()), wake_(loop.CreateTimer()) {
        InitLineTables();
        wakeConn_ = wake_->Tick().connect([this] { wake(); });
    }
    // Milliseconds since the line was made.
    std::uint64_t Now() { return loop_.GetTickCount() - start_; }

    void Reset() {
        ports_.clear();
        opens.clear();
        writes.clear();
    }
    void Silent(std::int32_t port) { ports_[port] = Port{}; }
    void Answer(std::int32_t port, Answerer a) {
        ports_[port] = Port{};
        ports_[port].answer = std::move(a);
    }
    // Bytes arriving on an open port `afterMs` from now, unasked.
    void Inject(std::int32_t port, std::uint64_t afterMs, ByteArray bytes) {
        auto it = ports_.find(port);
        if (it != ports_.end() && it->second.open)
            queue(it->second, Now() + afterMs, std::move(bytes));
        rearm();
    }
    bool IsOpen(std::int32_t port) const {
        auto it = ports_.find(port);
        return it != ports_.end() && it->second.open;
    }

    std::vector<Event> opens;   // successful opens
    std::vector<Event> writes;  // every write

    std::int32_t sio_open(std::int32_t port) override {
        auto it = ports_.find(port);
        if (it == ports_.end() || it->second.open) return -1;
        it->second.open = true;
        it->second.rate = 9600;
        opens.push_back({Now(), port, 0, {}});
        return 0;
    }
    std::int32_t sio_close(std::int32_t port) override {
        auto it = ports_.find(port);
        if (it == ports_.end()) return -1;
        it->second.open = false;
        it->second.rx.clear();
        return 0;
    }
    std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t) override {
        Port* p = open(port);
        if (p == nullptr || CodeToBaud(baudCode) <= 0) return -1;
        p->rate = CodeToBaud(baudCode);
        return 0;
    }
    std::int32_t sio_flowctrl(std::int32_t port, std::int32_t) override { return ok(port); }
    std::int32_t sio_DTR(std::int32_t port, std::int32_t) override { return ok(port); }
    std::int32_t sio_RTS(std::int32_t port, std::int32_t) override { return ok(port); }
    std::int32_t sio_getbaud(std::int32_t port) override {
        Port* p = open(port);
        return p != nullptr ? p->rate : -1;
    }
    std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) override {
        Port* p = open(port);
        if (p == nullptr) return -1;
        *ms = p->writeTimeout;
        return 0;
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) override {
        Port* p = open(port);
        if (p == nullptr) return -1;
        p->writeTimeout = ms;
        return 0;
    }
    std::int32_t sio_write(std::int32_t port, const std::uint8_t* buf, std::int32_t len) override {
        Port* p = open(port);
        if (p == nullptr) return -1;
        ByteArray bytes(buf, buf + len);
        writes.push_back({Now(), port, p->rate, bytes});
        if (p->answer) {
            for (auto& c : p->answer(bytes, p->rate))
                queue(*p, Now() + c.afterMs, std::move(c.bytes));
        }
        rearm();
        return len;
    }
    std::int32_t sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) override {
        Port* p = open(port);
        if (p == nullptr) return 0;
        std::int32_t n = 0;
        while (!p->rx.empty() && p->rx.front().at <= Now()) {
            auto& front = p->rx.front();
            const auto take =
                std::min<std::size_t>(front.bytes.size(), static_cast<std::size_t>(len - n));
            std::copy_n(front.bytes.begin(), take, buf + n);
            n += static_cast<std::int32_t>(take);
            front.bytes.erase(front.bytes.begin(),
                              front.bytes.begin() + static_cast<std::ptrdiff_t>(take));
            if (!front.bytes.empty()) break;
            p->rx.erase(p->rx.begin());
        }
        return n;
    }

  private:
    struct Pending {
        std::uint64_t at;
        ByteArray bytes;
        bool announced = false;  // by a ready-read
    };
    struct Port {
        bool open = false;
        std::int32_t rate = 9600;
        std::int32_t writeTimeout = 100;
        Answerer answer;
        std::vector<Pending> rx;
    };
    static void queue(Port& p, std::uint64_t at, ByteArray bytes) {
        auto pos = std::upper_bound(p.rx.begin(), p.rx.end(), at,
                                    [](std::uint64_t t, const Pending& q) { return t < q.at; });
        p.rx.insert(pos, Pending{at, std::move(bytes), false});
    }
    // The wake-up for the next bytes to become readable on an open port.
    void rearm() {
        wake_->stop();
        std::uint64_t next = UINT64_MAX;
        for (const auto& [n, p] : ports_) {
            if (!p.open) continue;
            for (const auto& q : p.rx)
                if (!q.announced) next = std::min(next, q.at);
        }
        if (next == UINT64_MAX) return;
        const std::uint64_t now = Now();
        wake_->setInterval(static_cast<int>(std::max<std::uint64_t>(next > now ? next - now : 0, 1)));
        wake_->start();
    }
    void wake() {
        wake_->stop();
        std::vector<std::int32_t> ready;
        for (auto& [n, p] : ports_) {
            if (!p.open) continue;
            bool any = false;
            for (auto& q : p.rx)
                if (q.at <= Now() && !q.announced) any = q.announced = true;
            if (any) ready.push_back(n);
        }
        for (const std::int32_t n : ready) NotifyReadyRead(n);
        rearm();
    }
    Port* open(std::int32_t port) {
        auto it = ports_.find(port);
        return it != ports_.end() && it->second.open ? &it->second : nullptr;
    }
    std::int32_t ok(std::int32_t port) { return open(port) != nullptr ? 0 : -1; }

    EventLoop& loop_;
    std::uint32_t start_;
    std::unique_ptr<Timer> wake_;
    Connection wakeConn_;
    std::map<std::int32_t, Port> ports_;
};

}  // namespace tk52::test
