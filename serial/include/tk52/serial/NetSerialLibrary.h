// The serial library for a module whose line is wired to a serial device
// server on the network, on Qt Network.
//
// A port's entry in the port map is a URL:
//   tcp://HOST:PORT      RTU frames over a plain TCP stream. The line settings
//                        live on the server: sio_ioctl only records them.
//   rfc2217://HOST:PORT  Telnet with the COM Port Control option: sio_ioctl
//                        sets the remote line's rate, data bits, parity and
//                        stop bits and waits for the server to confirm each.
// HOST is a name, an IPv4 address or an IPv6 address in brackets.
//
// Nothing here waits longer than the connect time-out: sio_open resolves the
// name (through the resolver, given up after the time-out), connects and
// returns; the first sio_ioctl on an RFC 2217 port after it waits for the
// server's confirmations until the same deadline (a later one, at most the
// time-out). Everything else returns at once, bar sio_write's write time-out.
//
// A connection the server drops (or that fails) is let go: sio_read and
// sio_write say kErrDropped until sio_close, and the library does not connect
// again by itself; the next sio_open does. The ready-read notification comes
// when bytes arrived and when the connection was lost.
//
// Needs a QCoreApplication (the sockets run on its event loop). Used from the
// thread that made it only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk52/serial/SerialLibrary.h"

class QObject;

namespace tk52 {

struct NetAddress {
    enum class Kind { Raw, Rfc2217 };
    Kind kind = Kind::Raw;
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;
};

// True when `text` names a network port (it has a scheme: "xxx://").
bool IsNetworkEntry(std::string_view text);

// The address of "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (scheme in any
// case). nullopt when it is not one, with the reason in *why: an unknown
// scheme, no host, no port, a port that is not 1 to 65535, spaces.
std::optional<NetAddress> ParseNetAddress(std::string_view text, std::string* why = nullptr);

struct NetTiming {
    // Resolving, connecting and, on an RFC 2217 port, each line setting's
    // confirmation must each be done within this.
    int connectTimeoutMs = 3000;
    // Time a reply may take beyond the line's own: the network's round trip.
    int replyAllowanceMs = 200;
};

class NetSerialLibrary : public SerialLibrary {
  public:
    using PortMap = std::map<std::int32_t, std::string>;
    // The numeric addresses of `host`, waited for at most `timeoutMs`; empty
    // when the name did not resolve in that time.
    using Resolver = std::function<std::vector<std::string>(const std::string& host, int timeoutMs)>;

    // `ports` holds URLs; entries that are not well formed fail to open as
    // ports without a device. Without a resolver, the system's.
    explicit NetSerialLibrary(PortMap ports, NetTiming timing = {}, Resolver resolver = {});
    ~NetSerialLibrary() override;
    NetSerialLibrary(const NetSerialLibrary&) = delete;
    NetSerialLibrary& operator=(const NetSerialLibrary&) = delete;

    // The system's resolver, bounded by the time-out.
    static std::vector<std::string> SystemResolve(const std::string& host, int timeoutMs);

    // Received bytes held for one port at most; more are dropped and counted.
    static constexpr std::size_t kReadHold = 4096;

    const NetTiming& Timing() const { return timing_; }

    std::string DevicePath(std::int32_t port) const override;
    // Lists a port of the map without connecting to its server: whether the
    // server answers is found out, and said, when the port is opened.
    std::int32_t Probe(std::int32_t port) override;
    int ReplyAllowanceMs(std::int32_t port) const override;
    // False for a tcp:// port.
    bool SetsLineRate(std::int32_t port) const override;
    bool ConnectionLost(std::int32_t port) const override;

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

  private:
    struct Connection;
    Connection* find(std::int32_t port);

    PortMap map_;
    NetTiming timing_;
    Resolver resolver_;
    std::map<std::int32_t, std::unique_ptr<Connection>> open_;
    // Where the notifications are queued: outlives every connection's socket.
    std::unique_ptr<QObject> context_;
};

}  // namespace tk52
