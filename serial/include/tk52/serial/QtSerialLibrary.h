// The serial library on Qt SerialPort, for real ports and pseudo-terminals.
//
// Port numbers map to devices; the map is handed in when the object is made.
// On Windows port n is COMn. Elsewhere the console's map (ConsolePorts) is:
//  1. the environment variable TK52_PORTS, a comma-separated list of n=path
//     entries ("1=/dev/ttyUSB0,3=/tmp/tk52-sim"); when it is set it is the
//     whole map (set but empty: no ports at all);
//  2. else the settings' section "Ports", keys "COM1", "COM2", ...;
//  3. else the serial devices present, numbered from 1: USB adapters (ttyUSB,
//     then ttyACM) first, then the built-in ttyS ports, each family in number
//     order.
//
// A number without a device fails to open at once; a device that another
// program holds fails to open. sio_open says why it failed: no such device,
// in use (locked or held exclusively by another program), or not permitted
// (the user lacks read and write access to the device file). sio_read never blocks; sio_write waits for the
// system to take the bytes, at most the write time-out, and drops what it did
// not take. A device that goes away while open (an unplugged adapter, a pty
// whose other end closed) is let go: its operations fail until sio_close, and
// sio_open may open it again.
//
// Received bytes wait in the library until sio_read takes them, at most
// kReadHold of them a port. Bytes that the system delivers while the library
// holds that many are discarded and counted (Discarded()): a line faster than
// its reader drains costs bytes, never memory.
//
// A pseudo-terminal has no parity or modem lines: on a pty, and only there,
// refused parity, DTR and RTS settings count as done.
//
// Needs a QCoreApplication (the ports' notifiers run on its event loop). Used
// from the thread that made it only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tk52/loop/SettingsStore.h"
#include "tk52/serial/SerialLibrary.h"

class QSerialPort;

namespace tk52 {

class QtSerialLibrary : public SerialLibrary {
  public:
    using PortMap = std::map<std::int32_t, std::string>;

    // The console's map without any settings: TK52_PORTS, else the devices present.
    QtSerialLibrary();
    explicit QtSerialLibrary(PortMap ports);
    ~QtSerialLibrary() override;  // closes every port it opened
    QtSerialLibrary(const QtSerialLibrary&) = delete;
    QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

    // The device that port number `port` maps to; empty when none.
    std::string DevicePath(std::int32_t port) const override;
    // The whole map (empty on Windows, where port n is always COMn).
    const PortMap& Ports() const { return map_; }

    // The console's map, in the order above, with `settings` for step 2.
    static PortMap ConsolePorts(const SettingsStore& settings);
    // The map of the settings' section "Ports": keys COMn (any case) with n
    // from 1 to 2^31-1 and a path that is not blank; others are skipped.
    static PortMap SettingsPorts(const SettingsStore& settings);

    // Received bytes the library holds for one port at most.
    static constexpr std::int64_t kReadHold = 4096;
    // Bytes of `port` discarded because the library held kReadHold already,
    // since it was opened (0 when it is not open).
    std::uint64_t Discarded(std::int32_t port) const;
    // Bytes of `port` held by the library and not yet read.
    std::int64_t Held(std::int32_t port) const;

    // The map of a TK52_PORTS value. Entries that are not n=path with n from
    // 1 to 2^31-1 are skipped (and added to *skipped, as written); spaces
    // around entries are ignored; a later entry for the same number replaces
    // an earlier one.
    static PortMap ParsePortList(std::string_view text,
                                 std::vector<std::string>* skipped = nullptr);
    // Default numbering of device names such as "ttyUSB0" or "/dev/ttyS1":
    // ttyUSB, ttyACM, then ttyS, each in number order, from 1. Other names are
    // left out. Paths are kept as given; bare names get "/dev/".
    static PortMap DefaultNumbering(const std::vector<std::string>& devices);
    // True when `path` (after symlinks) is the slave side of a pseudo-terminal.
    static bool IsPseudoTerminal(const std::string& path);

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

    // The system's own words for why the last sio_open did not open its
    // device ("No such file or directory"); empty when it did, or none was tried.
    const std::string& LastOpenError() const { return lastOpenError_; }

    // The group owning the device file (stat and the group database), when
    // that group may read and write it.
    std::string DeviceGroup(std::int32_t port) const override;
    // From the device file's type (stat), and for a character device from
    // the last failed open: one that refused a terminal's settings.
    std::int32_t NotSerialKind(std::int32_t port) const override;

  private:
    struct Open;
    Open* find(std::int32_t port);
    // Reads and drops what the system holds beyond the kReadHold bytes held.
    static void discardOverflow(Open& o);

    PortMap map_;
    std::map<std::int32_t, std::unique_ptr<Open>> open_;
    std::string lastOpenError_;
};

}  // namespace tk52
