// A scripted serial library for unit tests. Records every call with its
// arguments and result.
//
// Default behaviour, per port number:
//  - sio_open gives 0 for a port added with AddPort() (and marks it open),
//    -1 for any other number; sio_close always closes and gives 0;
//  - sio_ioctl, sio_flowctrl, sio_DTR, sio_RTS give 0 on an open port and keep
//    what they were given (BaudCode(), Mode(), FlowMode(), Dtr(), Rts()), -1 on
//    a closed one; sio_ioctl also refuses a baud code outside 0 to 19;
//  - sio_getbaud gives the rate of the port's baud code (0 when closed);
//  - sio_Get/SetWriteTimeouts keep one time-out per port (WriteTimeout());
//  - sio_write appends the bytes to Written(port) and gives their count
//    (-1 on a closed port), then runs onWrite;
//  - sio_read hands out bytes queued with Deliver(), up to its capacity, and 0
//    when none are queued or the port is closed;
//  - DevicePath gives the device named at AddPort() (not recorded).
//
// Failures with their reasons: SetResult(Op::Open, sio::kErrDenied, 3) makes
// port 3 refuse to open for lack of permission; SetDeviceGroup() names the
// group that owns a port's device.
//
// SetResult() overrides an operation's result (for every port, or for one);
// an overridden operation has its effect only when the override is 0, except
// sio_close (always closes), sio_write (always records) and sio_read (copies
// nothing, returns the override).
//
// Ready-read: Deliver() on an open port (and sio_open of a port with bytes
// queued) raises the ready-read notification; given NotifyThrough(loop), at
// the loop's next instant, else at once (or, inside an operation, as it
// returns).
//
// Timing against a VirtualEventLoop: schedule the delivery, e.g.
//     loop.Schedule(60, [&] { fake.Deliver(1, {0x01, 0x03}); });
// or answer a request from onWrite:
//     fake.onWrite = [&](std::int32_t port, const ByteArray&) {
//         loop.Schedule(20, [&, port] { fake.Deliver(port, reply); });
//     };
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52 {

class FakeSerialLibrary : public SerialLibrary {
  public:
    enum class Op {
        Open,
        Close,
        Ioctl,
        FlowCtrl,
        DTR,
        RTS,
        GetBaud,
        GetWriteTimeouts,
        SetWriteTimeouts,
        Write,
        Read
    };
    static constexpr std::int32_t kAnyPort = -1;

    // One recorded call. a and b are the integer arguments after the port:
    //   Ioctl: a = baud code, b = line mode;  FlowCtrl: a = flow mode;
    //   DTR/RTS: a = state;  SetWriteTimeouts: a = ms;
    //   GetWriteTimeouts: a = the value stored (unchanged when not stored);
    //   Write: a = count, bytes = what was passed;  Read: a = capacity,
    //   bytes = what was handed out.
    struct Call {
        Op op;
        std::int32_t port = 0;
        std::int32_t a = 0;
        std::int32_t b = 0;
        ByteArray bytes;
        std::int32_t result = 0;
    };

    // --- Scripting ---
    // A port that opens; DevicePath(port) gives `device`.
    void AddPort(std::int32_t port, std::string device = {}) {
        present_.insert(port);
        devices_[port] = std::move(device);
    }
    void RemovePort(std::int32_t port);
    void SetResult(Op op, std::int32_t result, std::int32_t port = kAnyPort);
    void ClearResults() { results_.clear(); }
    void SetDeviceGroup(std::int32_t port, std::string group) { groups_[port] = std::move(group); }
    // Queues bytes for later sio_read calls on `port` (open or not: a closed
    // port reads nothing, the bytes wait).
    void Deliver(std::int32_t port, const ByteArray& bytes);
    // Queues bytes that can be read at once, with their ready-read
    // notification `lateMs` later (through the NotifyThrough loop), as when
    // the program is held up and its loop comes to its timers first.
    void DeliverAnnouncedLate(std::int32_t port, const ByteArray& bytes, std::uint64_t lateMs);
    // Ready-read notifications go through `loop` (run at its next instant)
    // instead of at once; nullptr: at once.
    void NotifyThrough(VirtualEventLoop* loop) { notifyLoop_ = loop; }
    // Runs after every sio_write that recorded bytes (after the call is logged).
    std::function<void(std::int32_t port, const ByteArray& bytes)> onWrite;

    // When false, sio_read calls that hand out nothing are left out of the
    // log (a running poll reads every 50 ms).
    bool logEmptyReads = true;

    // --- What happened ---
    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> CallsOf(Op op) const;
    std::size_t Count(Op op) const;
    // The operations in call order, e.g. {Open, Ioctl, FlowCtrl, ...}.
    std::vector<Op> Ops() const;
    void ClearCalls() { calls_.clear(); }

    bool IsOpen(std::int32_t port) const { return open_.count(port) != 0; }
    std::int32_t BaudCode(std::int32_t port) const { return state(port).baudCode; }
    std::int32_t Mode(std::int32_t port) const { return state(port).mode; }
    std::int32_t FlowMode(std::int32_t port) const { return state(port).flow; }
    std::int32_t Dtr(std::int32_t port) const { return state(port).dtr; }
    std::int32_t Rts(std::int32_t port) const { return state(port).rts; }
    std::int32_t WriteTimeout(std::int32_t port) const { return state(port).writeTimeout; }
    // Every byte written to `port` so far, in order.
    ByteArray Written(std::int32_t port) const { return state(port).written; }
    // Bytes queued by Deliver() and not read yet.
    std::size_t Pending(std::int32_t port) const { return state(port).pending.size(); }

    static const char* Name(Op op);

    // --- SerialLibrary ---
    std::int32_t sio_open(std::int32_t port) override;
    std::int32_t sio_close(std::int32_t port) override;
    std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t mode) override;
    std::int32_t sio_flowctrl(std::int32_t port, std::int32_t mode) override;
    std::int32_t sio_DTR(std::int32_t port, std::int32_t state) override;
    std::int32_t sio_RTS(std::int32_t port, std::int32_t state) override;
    std::int32_t sio_getbaud(std::int32_t port) override;
    std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) override;
    std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) override;
    std::int32_t sio_write(std::int32_t port, const std::uint8_t* buf, std::int32_t len) override;
    std::int32_t sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) override;
    std::string DevicePath(std::int32_t port) const override {
        const auto it = devices_.find(port);
        return it == devices_.end() ? std::string() : it->second;
    }
    std::string DeviceGroup(std::int32_t port) const override;

  private:
    struct PortState {
        std::int32_t baudCode = -1;
        std::int32_t mode = -1;
        std::int32_t flow = -1;
        std::int32_t dtr = -1;
        std::int32_t rts = -1;
        std::int32_t writeTimeout = 0;
        ByteArray written;
        std::deque<std::uint8_t> pending;
    };

    std::optional<std::int32_t> forced(Op op, std::int32_t port) const;
    void notify(std::int32_t port);
    void flushNotifications();
    const PortState& state(std::int32_t port) const;
    std::int32_t record(Call call);

    std::set<std::int32_t> present_;
    std::map<std::int32_t, std::string> devices_;
    std::set<std::int32_t> open_;
    std::map<std::int32_t, PortState> ports_;
    std::map<std::pair<Op, std::int32_t>, std::int32_t> results_;
    std::vector<Call> calls_;
    std::map<std::int32_t, std::string> groups_;
    VirtualEventLoop* notifyLoop_ = nullptr;
    int opDepth_ = 0;
    std::set<std::int32_t> notifyLater_;
};

}  // namespace tk52
