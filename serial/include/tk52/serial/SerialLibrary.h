// The serial-communication library behind the port object: eleven operations,
// the port always named by its number, every result a 32-bit signed integer.
//
// Implementations: QtSerialLibrary (real ports, through Qt SerialPort),
// NetSerialLibrary (ports on a serial device server across the network),
// ConsoleSerialLibrary (the console's port map: each number to one of the
// first two), FakeSerialLibrary (scripted, records every call, for unit
// tests) and the simulated module's in-process line (sim/).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "tk52/loop/Signal.h"

namespace tk52 {

// Baud codes are the rows of the baud table (0 = 50 ... 12 = 9600 ... 19 = 921600).
// Line mode bits: data bits 3 = 8 bits; stop bits 0 = one, 4 = two;
// parity 0 = none, 8 = odd, 24 = even.
namespace sio {
constexpr int kModeData8 = 3;
constexpr int kModeStop2 = 4;
constexpr int kModeParityOdd = 8;
constexpr int kModeParityEven = 24;
constexpr int kModeParityMask = 24;
constexpr int kFlowHardware = 3;
constexpr int kFlowSoftware = 12;

// Results besides 0 (and a count), the same for every implementation.
constexpr std::int32_t kErrNoDevice = -1;    // no device behind the number, or the port is not open
constexpr std::int32_t kErrBadParam = -2;    // a code or mode outside what is defined
constexpr std::int32_t kErrOpenFailed = -3;  // the port did not open, for another reason
constexpr std::int32_t kErrRefused = -4;     // the device refused the setting, or the write
constexpr std::int32_t kErrInUse = -5;       // sio_open: another program holds the device
constexpr std::int32_t kErrDenied = -6;      // sio_open: the user may not open the device
constexpr std::int32_t kErrRate = -7;        // sio_ioctl: the device cannot run that rate
// A port on a serial device server across the network:
constexpr std::int32_t kErrUnresolved = -8;      // sio_open: the server's name did not resolve
constexpr std::int32_t kErrConnRefused = -9;     // sio_open: the server refused the connection
constexpr std::int32_t kErrNoAnswer = -10;       // no answer within the connect time-out
constexpr std::int32_t kErrDropped = -11;        // the connection was lost (until sio_close)
constexpr std::int32_t kErrSettingRefused = -12; // sio_ioctl: the server refused a line setting
}  // namespace sio

class SerialLibrary {
  public:
    virtual ~SerialLibrary() = default;

    // 0 when the port was opened; when it was not, one of the sio::kErr
    // codes that says why (kErrNoDevice, kErrInUse, kErrDenied, ...).
    virtual std::int32_t sio_open(std::int32_t port) = 0;
    // Harmless on a port that is not open.
    virtual std::int32_t sio_close(std::int32_t port) = 0;
    // 0 when the baud code and line mode took effect; kErrRate when the
    // device cannot run the rate.
    virtual std::int32_t sio_ioctl(std::int32_t port, std::int32_t baudCode, std::int32_t mode) = 0;
    // 0 when the flow mode took effect.
    virtual std::int32_t sio_flowctrl(std::int32_t port, std::int32_t mode) = 0;
    virtual std::int32_t sio_DTR(std::int32_t port, std::int32_t state) = 0;
    virtual std::int32_t sio_RTS(std::int32_t port, std::int32_t state) = 0;
    // The port's current rate in bit/s; positive on an open port.
    virtual std::int32_t sio_getbaud(std::int32_t port) = 0;
    virtual std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) = 0;
    virtual std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) = 0;
    // Transmits the bytes, giving up after the write time-out. The number
    // of bytes that went out (fewer than len: the time-out ran out), or a
    // sio::kErr code when none could be written.
    virtual std::int32_t sio_write(std::int32_t port, const std::uint8_t* buf,
                                   std::int32_t len) = 0;
    // Returns at once with the number of bytes copied (0 or less: none,
    // also on a port that is not open). Never blocks.
    virtual std::int32_t sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) = 0;

    // The device behind port number `port` ("/dev/ttyUSB0"), shown to the
    // operator beside the port; empty when the library has none to show.
    virtual std::string DevicePath(std::int32_t /*port*/) const { return {}; }

    // The group whose members may read and write the device of `port` (on
    // Linux usually "dialout"), for telling a user who may not open it what
    // to join; empty when there is none, or it is unknown.
    virtual std::string DeviceGroup(std::int32_t /*port*/) const { return {}; }

    // What the device of `port` is, when the last sio_open of it failed
    // because it is no serial port at all (a directory, a file, ...): a
    // NotSerial; 0 when it may be one, or it is unknown.
    virtual std::int32_t NotSerialKind(std::int32_t /*port*/) const { return 0; }

    // Whether port `port` belongs in the console's port list: the result of
    // sio_open (0, or why not) for a port that was opened and closed again to
    // find out. A library whose ports are costly to open may answer without.
    virtual std::int32_t Probe(std::int32_t port) {
        const std::int32_t r = sio_open(port);
        sio_close(port);
        return r;
    }

    // True when the open port's connection to a network server was lost: the
    // port fails every operation until it is closed; opening it again
    // connects again. Never on a port of this computer.
    virtual bool ConnectionLost(std::int32_t /*port*/) const { return false; }

    // Whether opening `port` at a rate sets its line to that rate. False for a
    // port whose server keeps the line's settings to itself (a raw TCP port):
    // the rate it is opened at is only what the console assumes.
    virtual bool SetsLineRate(std::int32_t /*port*/) const { return true; }

    // Time a reply on `port` may take beyond the line's own (a network's
    // round trip); 0 for a port on this computer.
    virtual int ReplyAllowanceMs(std::int32_t /*port*/) const { return 0; }

    // Ready-read notification: an implementation calls the handler, on the
    // event loop's thread and never from inside one of the operations above,
    // when bytes have arrived on an open port (and when an open port failed,
    // so that its owner looks at it). The handler reads with sio_read; it may
    // be called with nothing left to read. One handler: a new one replaces
    // the old; an empty one stops the notifications.
    void SetReadyReadHandler(std::function<void(std::int32_t port)> handler) {
        readyRead_ = std::move(handler);
    }
    // A further listener to the same notification, called after the handler
    // in the order of connection, until its Connection goes. The port object
    // listens here while the request/reply client holds the handler.
    [[nodiscard]] Connection ListenReadyRead(std::function<void(std::int32_t port)> listener) {
        return readyReadListeners_.connect(
            [fn = std::move(listener)](std::int32_t& port) { fn(port); });
    }

  protected:
    void NotifyReadyRead(std::int32_t port) {
        if (readyRead_) readyRead_(port);
        readyReadListeners_.raise(port);
    }

  private:
    std::function<void(std::int32_t)> readyRead_;
    Signal<std::int32_t> readyReadListeners_;
};

}  // namespace tk52
