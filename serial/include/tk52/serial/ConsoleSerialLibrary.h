// The console's serial library: each number of the port map goes to the Qt
// serial library (a device path) or to the network one (a tcp:// or
// rfc2217:// URL), so that the port object and everything above it know
// ports by number only.
//
// The map comes from TK52_PORTS, else the settings' section "Ports", else the
// devices present (QtSerialLibrary::ConsolePorts). Entries that are not well
// formed, network URLs among them, are left out and named in the port map's
// message; the others are used.
//
// The network time-outs come from the settings' section "Network":
// ConnectTimeoutMs (default 3000) and ReplyAllowanceMs (default 200), each a
// whole number of milliseconds from 1 to 60000.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tk52/loop/SettingsStore.h"
#include "tk52/serial/NetSerialLibrary.h"
#include "tk52/serial/QtSerialLibrary.h"

namespace tk52 {

class ConsoleSerialLibrary : public SerialLibrary {
  public:
    using PortMap = QtSerialLibrary::PortMap;

    static constexpr const char* kKeyConnectTimeout = "Network/ConnectTimeoutMs";
    static constexpr const char* kKeyReplyAllowance = "Network/ReplyAllowanceMs";
    static constexpr int kTopTimeoutMs = 60000;

    // `ports` as given; malformed network entries are left out (see Skipped()).
    explicit ConsoleSerialLibrary(PortMap ports, NetTiming timing = {},
                                  NetSerialLibrary::Resolver resolver = {});
    // The console's map and network time-outs from `settings`.
    explicit ConsoleSerialLibrary(const SettingsStore& settings);
    ~ConsoleSerialLibrary() override;
    ConsoleSerialLibrary(const ConsoleSerialLibrary&) = delete;
    ConsoleSerialLibrary& operator=(const ConsoleSerialLibrary&) = delete;

    // The console's map, every entry as written; entries of TK52_PORTS that
    // are not n=path are added to *skipped.
    static PortMap ConsolePorts(const SettingsStore& settings, std::vector<std::string>* skipped);
    // The network time-outs of `settings`; defaults for missing or bad values.
    static NetTiming TimingOf(const SettingsStore& settings);

    // The whole map in use: paths and URLs.
    const PortMap& Ports() const { return ports_; }
    // The entries left out, each with why: "3=tcp://plc (no port)".
    const std::vector<std::string>& Skipped() const { return skipped_; }
    // One line about the entries left out, for the operator; empty when none.
    std::string PortMapMessage() const;
    const NetTiming& Timing() const { return net_.Timing(); }

    // The system's words for why the last sio_open of a local port failed
    // ("No such file or directory"); empty for a network port.
    std::string LastOpenError(std::int32_t port) const;

    std::string DevicePath(std::int32_t port) const override;
    std::string DeviceGroup(std::int32_t port) const override;
    std::int32_t NotSerialKind(std::int32_t port) const override;
    std::int32_t Probe(std::int32_t port) override;
    int ReplyAllowanceMs(std::int32_t port) const override;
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
    struct Split;
    static Split SplitPorts(const PortMap& ports, std::vector<std::string> skipped);
    ConsoleSerialLibrary(std::pair<PortMap, std::vector<std::string>> parsed, NetTiming timing);
    ConsoleSerialLibrary(PortMap ports, std::vector<std::string> skipped, NetTiming timing,
                         NetSerialLibrary::Resolver resolver);
    ConsoleSerialLibrary(Split split, NetTiming timing, NetSerialLibrary::Resolver resolver);
    SerialLibrary& route(std::int32_t port);
    const SerialLibrary& route(std::int32_t port) const;

    PortMap ports_;
    std::vector<std::string> skipped_;
    QtSerialLibrary local_;
    NetSerialLibrary net_;
};

}  // namespace tk52
