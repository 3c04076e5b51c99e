#include "tk52/test/FakeSerialLibrary.h"

#include <algorithm>
#include <utility>

#include "tk52/serial/Global.h"

namespace tk52 {

namespace {
constexpr std::int32_t kFail = -1;
}  // namespace

const char* FakeSerialLibrary::Name(Op op) {
    switch (op) {
        case Op::Open:
            return "sio_open";
        case Op::Close:
            return "sio_close";
        case Op::Ioctl:
            return "sio_ioctl";
        case Op::FlowCtrl:
            return "sio_flowctrl";
        case Op::DTR:
            return "sio_DTR";
        case Op::RTS:
            return "sio_RTS";
        case Op::GetBaud:
            return "sio_getbaud";
        case Op::GetWriteTimeouts:
            return "sio_GetWriteTimeouts";
        case Op::SetWriteTimeouts:
            return "sio_SetWriteTimeouts";
        case Op::Write:
            return "sio_write";
        case Op::Read:
            return "sio_read";
    }
    return "?";
}

void FakeSerialLibrary::RemovePort(std::int32_t port) {
    present_.erase(port);
    open_.erase(port);
}

void FakeSerialLibrary::SetResult(Op op, std::int32_t result, std::int32_t port) {
    results_[{op, port}] = result;
}

void FakeSerialLibrary::Deliver(std::int32_t port, const ByteArray& bytes) {
    auto& pending = ports_[port].pending;
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    if (!bytes.empty() && IsOpen(port)) notify(port);
}

void FakeSerialLibrary::DeliverAnnouncedLate(std::int32_t port, const ByteArray& bytes, std::uint64_t lateMs) {
    auto& pending = ports_[port].pending;
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    if (notifyLoop_ == nullptr) {
        notify(port);
        return;
    }
    notifyLoop_->Schedule(lateMs, [this, port] {
        if (IsOpen(port)) NotifyReadyRead(port);
    });
}

void FakeSerialLibrary::notify(std::int32_t port) {
    if (notifyLoop_ != nullptr) {
        notifyLoop_->Schedule(0, [this, port] {
            if (IsOpen(port)) NotifyReadyRead(port);
        });
        return;
    }
    if (opDepth_ > 0) {
        notifyLater_.insert(port);
        return;
    }
    NotifyReadyRead(port);
}

void FakeSerialLibrary::flushNotifications() {
    if (opDepth_ > 0) return;
    const std::set<std::int32_t> ports = std::exchange(notifyLater_, {});
    for (const std::int32_t port : ports)
        if (IsOpen(port)) NotifyReadyRead(port);
}

std::vector<FakeSerialLibrary::Call> FakeSerialLibrary::CallsOf(Op op) const {
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.op == op) out.push_back(c);
    return out;
}

std::size_t FakeSerialLibrary::Count(Op op) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

std::vector<FakeSerialLibrary::Op> FakeSerialLibrary::Ops() const {
    std::vector<Op> out;
    out.reserve(calls_.size());
    for (const auto& c : calls_) out.push_back(c.op);
    return out;
}

std::optional<std::int32_t> FakeSerialLibrary::forced(Op op, std::int32_t port) const {
    if (auto it = results_.find({op, port}); it != results_.end()) return it->second;
    if (auto it = results_.find({op, kAnyPort}); it != results_.end()) return it->second;
    return std::nullopt;
}

const FakeSerialLibrary::PortState& FakeSerialLibrary::state(std::int32_t port) const {
    static const PortState kNone{};
    auto it = ports_.find(port);
    return it == ports_.end() ? kNone : it->second;
}

std::int32_t FakeSerialLibrary::record(Call call) {
    const std::int32_t result = call.result;
    calls_.push_back(std::move(call));
    return result;
}

std::int32_t FakeSerialLibrary::sio_open(std::int32_t port) {
    const auto f = forced(Op::Open, port);
    const std::int32_t r = f ? *f : (present_.count(port) != 0 ? 0 : kFail);
    if (r == 0) open_.insert(port);
    const std::int32_t result = record({Op::Open, port, 0, 0, {}, r});
    if (r == 0 && Pending(port) > 0) notify(port);
    return result;
}

std::int32_t FakeSerialLibrary::sio_close(std::int32_t port) {
    open_.erase(port);
    const auto f = forced(Op::Close, port);
    return record({Op::Close, port, 0, 0, {}, f ? *f : 0});
}

std::int32_t FakeSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode,
                                          std::int32_t mode) {
    const auto f = forced(Op::Ioctl, port);
    const bool valid = IsOpen(port) && baudCode >= 0 && baudCode < 20;
    const std::int32_t r = f ? *f : (valid ? 0 : kFail);
    if (r == 0) {
        ports_[port].baudCode = baudCode;
        ports_[port].mode = mode;
    }
    return record({Op::Ioctl, port, baudCode, mode, {}, r});
}

std::int32_t FakeSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode) {
    const auto f = forced(Op::FlowCtrl, port);
    const std::int32_t r = f ? *f : (IsOpen(port) ? 0 : kFail);
    if (r == 0) ports_[port].flow = mode;
    return record({Op::FlowCtrl, port, mode, 0, {}, r});
}

std::int32_t FakeSerialLibrary::sio_DTR(std::int32_t port, std::int32_t state) {
    const auto f = forced(Op::DTR, port);
    const std::int32_t r = f ? *f : (IsOpen(port) ? 0 : kFail);
    if (r == 0) ports_[port].dtr = state;
    return record({Op::DTR, port, state, 0, {}, r});
}

std::int32_t FakeSerialLibrary::sio_RTS(std::int32_t port, std::int32_t state) {
    const auto f = forced(Op::RTS, port);
    const std::int32_t r = f ? *f : (IsOpen(port) ? 0 : kFail);
    if (r == 0) ports_[port].rts = state;
    return record({Op::RTS, port, state, 0, {}, r});
}

std::int32_t FakeSerialLibrary::sio_getbaud(std::int32_t port) {
    const auto f = forced(Op::GetBaud, port);
    const std::int32_t r = f ? *f : (IsOpen(port) ? CodeToBaud(state(port).baudCode) : 0);
    return record({Op::GetBaud, port, 0, 0, {}, r});
}

std::int32_t FakeSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) {
    const auto f = forced(Op::GetWriteTimeouts, port);
    const std::int32_t r = f ? *f : 0;
    if (r == 0 && ms != nullptr) *ms = state(port).writeTimeout;
    return record({Op::GetWriteTimeouts, port, ms != nullptr ? *ms : 0, 0, {}, r});
}

std::int32_t FakeSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) {
    const auto f = forced(Op::SetWriteTimeouts, port);
    const std::int32_t r = f ? *f : 0;
    if (r == 0) ports_[port].writeTimeout = ms;
    return record({Op::SetWriteTimeouts, port, ms, 0, {}, r});
}

std::int32_t FakeSerialLibrary::sio_write(std::int32_t port, const std::uint8_t* buf,
                                          std::int32_t len) {
    ByteArray bytes;
    if (buf != nullptr && len > 0) bytes.assign(buf, buf + len);
    const auto f = forced(Op::Write, port);
    const bool open = IsOpen(port);
    const std::int32_t r = f ? *f : (open ? static_cast<std::int32_t>(bytes.size()) : kFail);
    if (open || f) {
        auto& written = ports_[port].written;
        written.insert(written.end(), bytes.begin(), bytes.end());
    }
    record({Op::Write, port, len, 0, bytes, r});
    if (onWrite && (open || f)) {
        ++opDepth_;
        onWrite(port, bytes);
        --opDepth_;
    }
    flushNotifications();
    return r;
}

std::string FakeSerialLibrary::DeviceGroup(std::int32_t port) const {
    auto it = groups_.find(port);
    return it == groups_.end() ? std::string() : it->second;
}

std::int32_t FakeSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) {
    if (const auto f = forced(Op::Read, port)) return record({Op::Read, port, len, 0, {}, *f});
    if (!IsOpen(port) || buf == nullptr || len <= 0 || state(port).pending.empty())
        return logEmptyReads ? record({Op::Read, port, len, 0, {}, 0}) : 0;
    auto& pending = ports_[port].pending;
    const auto n = std::min(pending.size(), static_cast<std::size_t>(len));
    ByteArray out(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    std::copy(out.begin(), out.end(), buf);
    const auto count = static_cast<std::int32_t>(n);
    return record({Op::Read, port, len, 0, std::move(out), count});
}

}  // namespace tk52
