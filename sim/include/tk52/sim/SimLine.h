// The serial library over simulated lines, in the time of an event loop.
//
// Each port number is absent (sio_open fails), present with nothing on it
// (it opens; writes go nowhere, nothing is ever read), or present with a
// simulated module attached. The loop's GetTickCount is the clock, so with a
// VirtualEventLoop every delay on the line is exact and virtual:
//
//   VirtualEventLoop loop;
//   sim::SimLine line(loop);
//   sim::Module& module = line.Attach(3);          // COM3: a module, station 1, 9600 8N1
//   line.AttachNothing(1);                         // COM1: opens, stays silent
//   cComm port(loop, line);                        // anything that takes a SerialLibrary&
//   module.faults.noiseBefore = 0x55;              // faults: see Module.h
//   module.PowerUp(line.Now());                    // a power cycle (reset window opens)
//
// Bytes written reach the module paced at the port's rate and line mode (and
// are cut off by the port's write time-out); the module's reply comes back
// paced at its own settings, and sio_read hands out the bytes whose time has
// come. Bytes the port cannot receive (port closed, or set to another rate,
// parity or data bits than they were sent with) are lost. Never blocks.
//
// Ready-read: when bytes have come in on an open port, the line raises the
// library's ready-read notification from a timer of the loop, at the
// millisecond the byte's stop bit ends (rounded up).
//
// Results: 0 for success; -1 for a port that is absent or not open, or for a
// baud code or line mode the port cannot take; -2 from sio_open on a port
// that is already open. sio_write returns the number of bytes sent,
// sio_read the number of bytes copied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "tk52/loop/EventLoop.h"
#include "tk52/serial/SerialLibrary.h"
#include "tk52/sim/Module.h"

namespace tk52::sim {

class SimLine final : public SerialLibrary {
  public:
    explicit SimLine(EventLoop& loop);
    ~SimLine() override;
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // Port `port` gets a module of its own, powered up now (replacing
    // whatever was there). The reference lives as long as the attachment.
    Module& Attach(std::int32_t port, const ModuleConfig& config = {});
    // Port `port` exists and opens, but nothing is connected to it.
    void AttachNothing(std::int32_t port);
    // Port `port` is gone: sio_open fails on it.
    void Remove(std::int32_t port);
    // The module on `port`, or nullptr.
    Module* ModuleOn(std::int32_t port);

    // The line's clock: microseconds of the loop's tick counter since the
    // line was made (wrap-around of the counter taken care of).
    Micros Now();
    bool IsOpen(std::int32_t port) const;
    // The settings port `port` was last given by sio_ioctl (9600 8N1 at open).
    LineSettings Settings(std::int32_t port) const;
    // Every byte that went out on `port` so far, oldest first.
    ByteArray Written(std::int32_t port) const;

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

    // Bytes a port holds unread at most (a driver's receive queue); more are lost.
    static constexpr std::size_t kReceiveQueue = 4096;

  private:
    struct Port;
    Port* openPort(std::int32_t port);
    void sync(Port& p);
    // Arms the wake-up for the next thing a module does by itself, or for
    // bytes waiting unread; none while nothing is due.
    void rearm();
    void wake();

    EventLoop& loop_;
    std::uint32_t lastTick_;
    std::uint64_t elapsedMs_ = 0;
    std::map<std::int32_t, std::unique_ptr<Port>> ports_;
    std::unique_ptr<Timer> wake_;
    Connection wakeConn_;
};

}  // namespace tk52::sim
