/*
 * Simulates a PC's serial ports, each with an optional module on its line, behind the sio_ calls,
 * on a microsecond clock built from the event loop's ticks. Written bytes go to the module stamped
 * with the time they finish; what it sends waits there until sync moves it into the port's receive
 * queue. The sio_ calls sync a port before they change it, so new settings apply only to later
 * bytes. One timer serves all ports: rearm sets it for the earliest pending event, and wake
 * delivers the ready-read notices.
 */
#include "tk52/sim/SimLine.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

#include "tk52/serial/Global.h"

namespace tk52::sim {

namespace {

// The library's baud codes are the rows of the console's baud table.
constexpr std::int32_t kBaud9600Code = 12;

// Both codes are negative, so a caller can tell them from a byte count or a baud rate.
constexpr std::int32_t kFail = -1;
constexpr std::int32_t kBusy = -2;

// The PC's UART checks one stop bit, so only rate, parity and data bits
// decide whether it can receive what the module sends.
bool PortHears(const LineSettings& port, const LineSettings& sent) {
    return port.baud == sent.baud && port.parity == sent.parity && port.dataBits == sent.dataBits;
}

}  // namespace

// A closed port keeps its entry in ports_, so txFreeAt and written carry over from one opening to
// the next, while sio_open resets the settings, time-out and queue.
struct SimLine::Port {
    std::unique_ptr<Module> module;  // null: nothing attached
    bool open = false;
    LineSettings settings;
    std::int32_t baudCode = kBaud9600Code;
    std::int32_t writeTimeoutMs = 0;  // 0: no limit
    Micros txFreeAt = 0;              // our transmitter is busy until then
    std::deque<std::uint8_t> rx;
    // Stays at or below rx.size(); when rx is longer, it holds bytes that no notice has covered
    // yet.
    std::size_t announced = 0;  // of rx, told by the last ready-read
    ByteArray written;
};

SimLine::SimLine(EventLoop& loop)
    : loop_(loop), lastTick_(loop.GetTickCount()), wake_(loop.CreateTimer()) {
    wakeConn_ = wake_->Tick().connect([this] { wake(); });
}
// Defined here because destroying ports_ needs the complete Port.
SimLine::~SimLine() = default;

Micros SimLine::Now() {
    const std::uint32_t tick = loop_.GetTickCount();
    // The unsigned 32-bit difference stays right when the tick count wraps: from 4294967290 to 10
    // it is 16 ms.
    elapsedMs_ += static_cast<std::uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    return elapsedMs_ * 1000;
}

// Replacing a module destroys the old one, so references from an earlier Attach or ModuleOn end
// here; the port's open state and settings stay.
Module& SimLine::Attach(std::int32_t port, const ModuleConfig& config) {
    auto& p = ports_[port];
    if (!p) p = std::make_unique<Port>();
    p->module = std::make_unique<Module>(config, Now());
    return *p->module;
}

void SimLine::AttachNothing(std::int32_t port) {
    auto& p = ports_[port];
    if (!p) p = std::make_unique<Port>();
    p->module.reset();
}

void SimLine::Remove(std::int32_t port) {
    ports_.erase(port);
}

Module* SimLine::ModuleOn(std::int32_t port) {
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : it->second->module.get();
}

bool SimLine::IsOpen(std::int32_t port) const {
    auto it = ports_.find(port);
    return it != ports_.end() && it->second->open;
}

LineSettings SimLine::Settings(std::int32_t port) const {
    auto it = ports_.find(port);
    return it == ports_.end() ? LineSettings{} : it->second->settings;
}

ByteArray SimLine::Written(std::int32_t port) const {
    auto it = ports_.find(port);
    return it == ports_.end() ? ByteArray{} : it->second->written;
}

// Gives null for an unknown or closed port, which the callers turn into kFail.
SimLine::Port* SimLine::openPort(std::int32_t port) {
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->second->open) return nullptr;
    sync(*it->second);
    rearm();
    return it->second.get();
}

// Moves what the module has sent by now into the port's receive queue, as
// far as the port (in the state it has had since the last call) can take it.
void SimLine::sync(Port& p) {
    if (!p.module) return;
    for (const auto& b : p.module->TakeOutput(Now())) {
        // Bytes that fail this test are lost, not kept for later, just as on a real line.
        if (p.open && PortHears(p.settings, b.line) && p.rx.size() < kReceiveQueue)
            p.rx.push_back(b.value);
    }
}

void SimLine::rearm() {
    wake_->stop();
    const Micros now = Now();
    std::optional<Micros> next;
    for (auto& [n, p] : ports_) {
        if (!p->open) continue;
        if (p->rx.size() > p->announced) next = now;
        if (!p->module) continue;
        if (const auto at = p->module->NextEvent(); at && (!next || *at < *next)) next = *at;
    }
    if (!next) return;
    const Micros ahead = *next > now ? *next - now : 0;
    // Rounded up so that the timer does not fire ahead of the event: 1200 us gives 2 ms. An event
    // already due still waits 1 ms.
    wake_->setInterval(static_cast<int>(std::max<Micros>((ahead + 999) / 1000, 1)));
    wake_->start();
}

void SimLine::wake() {
    wake_->stop();
    std::vector<std::int32_t> ready;
    for (auto& [n, p] : ports_) {
        if (!p->open) continue;
        sync(*p);
        if (p->rx.size() > p->announced) {
            p->announced = p->rx.size();
            ready.push_back(n);
        }
    }
    // Notices go out after the loop because a handler may call back into this class and change
    // ports_ while it is being walked.
    for (const std::int32_t n : ready) NotifyReadyRead(n);
    rearm();
}

std::int32_t SimLine::sio_open(std::int32_t port) {
    auto it = ports_.find(port);
    if (it == ports_.end()) return kFail;
    Port& p = *it->second;
    if (p.open) return kBusy;
    // Runs while the port still counts as closed, so anything the module sent before the opening
    // is dropped.
    sync(p);
    p.open = true;
    p.settings = LineSettings{};
    p.baudCode = kBaud9600Code;
    p.writeTimeoutMs = 0;
    p.rx.clear();
    p.announced = 0;
    rearm();
    return 0;
}

std::int32_t SimLine::sio_close(std::int32_t port) {
    auto it = ports_.find(port);
    if (it == ports_.end()) return kFail;
    Port& p = *it->second;
    sync(p);
    p.open = false;
    p.rx.clear();
    p.announced = 0;
    rearm();
    return 0;
}

std::int32_t SimLine::sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t mode) {
    Port* p = openPort(port);
    if (!p) return kFail;
    const std::int32_t rate = CodeToBaud(baudCode);
    if (rate <= 0) return kFail;
    if ((mode & ~31) != 0) return kFail;
    // Built up in a local, so a refused mode leaves the port's settings as they were.
    LineSettings s;
    switch (mode & sio::kModeParityMask) {
        case 0:
            s.parity = Parity::None;
            break;
        case sio::kModeParityOdd:
            s.parity = Parity::Odd;
            break;
        case sio::kModeParityEven:
            s.parity = Parity::Even;
            break;
        default:
            return kFail;  // mark parity: not a mode of this line
    }
    // The two low bits select 5 to 8 data bits: 3 gives 8.
    s.dataBits = 5 + (mode & 3);
    s.stopHalves = (mode & sio::kModeStop2) ? 4 : 2;
    s.baud = rate;
    p->settings = s;
    p->baudCode = baudCode;
    return 0;
}

std::int32_t SimLine::sio_flowctrl(std::int32_t port, std::int32_t mode) {
    Port* p = openPort(port);
    // The mode is checked but not stored; it has no effect on the transfer.
    if (!p || mode < 0 || mode > (sio::kFlowHardware | sio::kFlowSoftware)) return kFail;
    return 0;
}

std::int32_t SimLine::sio_DTR(std::int32_t port, std::int32_t) {
    return openPort(port) ? 0 : kFail;
}

std::int32_t SimLine::sio_RTS(std::int32_t port, std::int32_t) {
    return openPort(port) ? 0 : kFail;
}

std::int32_t SimLine::sio_getbaud(std::int32_t port) {
    Port* p = openPort(port);
    return p ? p->settings.baud : kFail;
}

std::int32_t SimLine::sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) {
    Port* p = openPort(port);
    if (!p || !ms) return kFail;
    *ms = p->writeTimeoutMs;
    return 0;
}

std::int32_t SimLine::sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) {
    Port* p = openPort(port);
    if (!p) return kFail;
    // A negative limit becomes 0, which means no limit.
    p->writeTimeoutMs = std::max(ms, 0);
    return 0;
}

std::int32_t SimLine::sio_write(std::int32_t port, const std::uint8_t* buf, std::int32_t len) {
    Port* p = openPort(port);
    if (!p || !buf || len < 0) return kFail;
    const Micros now = Now();
    const Micros ct = CharTime(p->settings);
    // Counted from the call, so characters still going out from an earlier write use up part of
    // the limit. With an idle transmitter, a 5 ms limit and 1000 us per character, five are sent:
    // the sixth would end at 6000 us.
    const Micros deadline = now + static_cast<Micros>(p->writeTimeoutMs) * 1000;
    Micros t = std::max(now, p->txFreeAt);
    std::int32_t sent = 0;
    for (; sent < len; ++sent) {
        // A character that would still be going out when the write time-out
        // expires is not sent.
        if (p->writeTimeoutMs > 0 && t + ct > deadline) break;
        t += ct;
        const std::uint8_t b = buf[sent];
        p->written.push_back(b);
        if (p->module) p->module->Receive(b, t, p->settings);
    }
    // The call returns without waiting; the next write starts its first character no earlier than
    // this.
    p->txFreeAt = std::max(p->txFreeAt, t);
    rearm();
    return sent;
}

std::int32_t SimLine::sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) {
    Port* p = openPort(port);
    if (!p || !buf || len <= 0) return p ? 0 : kFail;
    std::int32_t n = 0;
    while (n < len && !p->rx.empty()) {
        buf[n++] = p->rx.front();
        p->rx.pop_front();
    }
    // Without this, announced could exceed what is left, and new bytes would bring no notice:
    // after 8 announced bytes are read it drops to 0, so the next byte counts as new.
    p->announced = std::min(p->announced, p->rx.size());
    rearm();
    return n;
}

}  // namespace tk52::sim
