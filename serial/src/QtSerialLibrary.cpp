/*
 * Maps port numbers to device paths and carries out the sio_ calls on them through QSerialPort.
 * The number-to-path map is fixed at construction. sio_open looks a path up there and stores an
 * Open record in open_, which the later operations reach through find. When the device goes away,
 * an error handler marks the record lost and queues the close. From then on find treats the port
 * as not open, until sio_close removes the record or a new sio_open replaces it. Results are 0 or
 * a count on success and an sio::kErr code on failure.
 */
#include "tk52/serial/QtSerialLibrary.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include "tk52/protocol/Messages.h"
#include "tk52/serial/Global.h"

#if defined(Q_OS_UNIX)
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif
#endif

namespace tk52 {

// State of one opened port, held by pointer in open_ so that its address stays the same when
// ownership moves into the map. The error handler set up in sio_open keeps a raw pointer to it.
struct QtSerialLibrary::Open {
    std::unique_ptr<QSerialPort> port;
    // Total time one sio_write may spend waiting, not a limit for each wait inside it. Stored
    // values are never negative, because sio_SetWriteTimeouts turns those into 0.
    std::int32_t writeTimeoutMs = 100;
    // Set once in sio_open. It makes refused parity, DTR and RTS settings count as success, since
    // a pty cannot carry them out.
    bool pty = false;
    // The device went away (unplugged adapter, hung-up pty): the port is
    // closed and every operation but sio_close and sio_open fails.
    bool lost = false;
    // Bytes read from the system and thrown away by discardOverflow. The count starts again at 0
    // with each new Open record.
    std::uint64_t discarded = 0;
};

namespace {

constexpr std::int32_t kTopPortNumber = 0x7FFFFFFF;

// Strips spaces and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A port number from 1 up, written in decimal digits only.
bool parsePortNumber(std::string_view s, std::int32_t& out) {
    // Ten digits are enough for 2147483647, the top number, and cannot overflow the 64-bit value.
    // So 9999999999 parses and is then turned down by the range check, while leading zeros are
    // accepted: "007" gives 7.
    if (s.empty() || s.size() > 10) return false;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer must reach the end of the text, so "3x" fails instead of giving 3. On every
    // failure out keeps its former value.
    if (ec != std::errc() || end != s.data() + s.size() || s.front() == '-' || s.front() == '+')
        return false;
    if (v < 1 || v > kTopPortNumber) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Qt reports a device that is locked, held exclusively (EBUSY) and one the
// user may not open (EACCES) alike, as a permission error: the access test
// on the device file tells them apart.
std::int32_t whyNotOpened(const QSerialPort& sp, const std::string& path) {
    // Must run before anything clears the port's error, as the choice rests on sp.error().
    switch (sp.error()) {
        case QSerialPort::DeviceNotFoundError:
            return sio::kErrNoDevice;
        case QSerialPort::OpenError:
            return sio::kErrInUse;  // already open through another object of ours
        case QSerialPort::PermissionError:
#if defined(Q_OS_UNIX)
            if (::access(path.c_str(), R_OK | W_OK) != 0)
                return errno == ENOENT ? sio::kErrNoDevice : sio::kErrDenied;
#else
            (void)path;
#endif
            return sio::kErrInUse;
        default:
            return sio::kErrOpenFailed;
    }
}

// The device has gone: its descriptor reports a hang-up or an error. Qt
// reports a read that came back empty as a read error too.
bool hungUp(const QSerialPort& sp) {
#if defined(Q_OS_UNIX)
    // A timeout of 0 makes this a pure query. With no event pending revents stays 0, so a line
    // that is merely quiet is not taken for a lost one.
    pollfd p{static_cast<int>(sp.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    (void)sp;
    // There is no descriptor to poll here, so any read error counts as the loss of the device.
    return true;
#endif
}

#if !defined(Q_OS_WIN)
QtSerialLibrary::PortMap mapOfDevicesPresent() {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.push_back(info.systemLocation().toStdString());
    return QtSerialLibrary::DefaultNumbering(names);
}
#endif

}  // namespace

QtSerialLibrary::QtSerialLibrary() : QtSerialLibrary(ConsolePorts(MemorySettingsStore())) {}

QtSerialLibrary::QtSerialLibrary(PortMap ports) : map_(std::move(ports)) {}

QtSerialLibrary::~QtSerialLibrary() = default;

QtSerialLibrary::PortMap QtSerialLibrary::ConsolePorts(const SettingsStore& settings) {
#if defined(Q_OS_WIN)
    (void)settings;
    return {};
#else
    // A TK52_PORTS that is set wins even when it is empty or holds no valid entry: the map is then
    // empty and neither the settings nor the devices present are consulted.
    if (const char* env = std::getenv("TK52_PORTS"); env != nullptr) return ParsePortList(env);
    PortMap map = SettingsPorts(settings);
    if (map.empty()) map = mapOfDevicesPresent();
    return map;
#endif
}

QtSerialLibrary::PortMap QtSerialLibrary::SettingsPorts(const SettingsStore& settings) {
    PortMap map;
    // Keys are a COM prefix in any letter case and a number: "com3" and "COM3" both mean port 3,
    // and the one visited last wins. A bare "COM" has no digits and is skipped, as are keys with a
    // blank value.
    for (const std::string& key : settings.Keys("Ports")) {
        if (key.size() < 3 || QString::fromStdString(key.substr(0, 3))
                                      .compare(QStringLiteral("COM"), Qt::CaseInsensitive) != 0)
            continue;
        std::int32_t n = 0;
        if (!parsePortNumber(std::string_view(key).substr(3), n)) continue;
        const std::string path =
            QString::fromStdString(settings.Value("Ports/" + key).value_or(std::string()))
                .trimmed()
                .toStdString();
        if (!path.empty()) map[n] = path;
    }
    return map;
}

std::string QtSerialLibrary::DevicePath(std::int32_t port) const {
#if defined(Q_OS_WIN)
    // The name is built from the number alone, so the map plays no part on this platform and any
    // number from 1 up gives a path.
    if (port < 1) return {};
    return "COM" + std::to_string(port);
#else
    auto it = map_.find(port);
    return it == map_.end() ? std::string() : it->second;
#endif
}

// Reads entries of the form number=path, separated by commas. "1=/dev/ttyUSB0, x=/dev/a,,3=" gives
// port 1 only: "x=/dev/a" and "3=" go to skipped, and the blank entry is passed over silently. A
// number given twice keeps its last path.
QtSerialLibrary::PortMap QtSerialLibrary::ParsePortList(std::string_view text,
                                                        std::vector<std::string>* skipped) {
    PortMap map;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (entry.empty()) continue;
        // Splitting at the first equals sign lets a path contain further ones; a comma always ends
        // the entry.
        const auto eq = entry.find('=');
        std::int32_t n = 0;
        const std::string_view path =
            eq == std::string_view::npos ? std::string_view() : trim(entry.substr(eq + 1));
        if (eq == std::string_view::npos || !parsePortNumber(trim(entry.substr(0, eq)), n) ||
            path.empty()) {
            if (skipped != nullptr) skipped->emplace_back(entry);
            continue;
        }
        map[n] = std::string(path);
    }
    return map;
}

// Numbers devices from 1 by family, then by the number in the name. "ttyS0", "/dev/ttyUSB10" and
// "/dev/ttyUSB2" become 1=/dev/ttyUSB2, 2=/dev/ttyUSB10 and 3=/dev/ttyS0. Numbers depend on what
// is in the list, so adding a device can shift those after it.
QtSerialLibrary::PortMap QtSerialLibrary::DefaultNumbering(
    const std::vector<std::string>& devices) {
    static constexpr std::string_view kFamilies[] = {"ttyUSB", "ttyACM", "ttyS"};
    // (family rank, number, path)
    std::vector<std::tuple<int, std::int64_t, std::string>> found;
    for (const auto& dev : devices) {
        const auto slash = dev.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view(dev)
                                          : std::string_view(dev).substr(slash + 1);
        for (int rank = 0; rank < 3; ++rank) {
            const auto family = kFamilies[rank];
            if (name.size() <= family.size() || name.substr(0, family.size()) != family) continue;
            const auto digits = name.substr(family.size());
            std::int64_t num = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), num);
            // The whole rest of the name must be a number, so "ttySAC0" matches the ttyS family by
            // prefix but is left out.
            if (ec != std::errc() || end != digits.data() + digits.size() || num < 0) break;
            // A bare name gets /dev/ in front before it is compared, so "ttyS0" and "/dev/ttyS0"
            // turn into the same entry and count once.
            found.emplace_back(rank, num, slash == std::string::npos ? "/dev/" + dev : dev);
            break;
        }
    }
    // Comparing the numbers as integers puts 2 before 10, which text order would not. The sort
    // also brings equal entries together, which std::unique needs.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    PortMap map;
    std::int32_t n = 1;
    for (const auto& f : found) map[n++] = std::get<2>(f);
    return map;
}

bool QtSerialLibrary::IsPseudoTerminal(const std::string& path) {
#if defined(Q_OS_UNIX)
    struct stat st {};
    // stat follows symbolic links, so a link to a pty is recognised by its target. A path that
    // cannot be examined counts as no pty.
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
#if defined(__linux__)
    // Unix98 pty slaves: majors 136 to 143.
    const unsigned maj = major(st.st_rdev);
    return maj >= 136 && maj <= 143;
#else
    // Without the major numbers to go by, the name decides, and links must be resolved first.
    // realpath allocates the result, hence the copy and the free.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string r(real);
    std::free(real);
    return r.rfind("/dev/pts/", 0) == 0 || r.rfind("/dev/ttys", 0) == 0;
#endif
#else
    (void)path;
    return false;
#endif
}

// Looks in open_ directly, not through find, so the count of a lost port can still be read until
// it is closed or replaced.
std::uint64_t QtSerialLibrary::Discarded(std::int32_t port) const {
    auto it = open_.find(port);
    return it == open_.end() ? 0 : it->second->discarded;
}

std::int64_t QtSerialLibrary::Held(std::int32_t port) const {
    auto it = open_.find(port);
    return it == open_.end() || it->second->lost ? 0 : it->second->port->bytesAvailable();
}

#if defined(Q_OS_UNIX)
void QtSerialLibrary::discardOverflow(Open& o) {
    // With kReadHold bytes held, Qt takes nothing more from the system; what
    // waits there beyond them cannot be held. A bounded number of reads each
    // time, so that a source that never stops cannot keep the thread here.
    QSerialPort& sp = *o.port;
    if (sp.bytesAvailable() < kReadHold) return;
    std::array<char, 4096> scratch{};
    for (int i = 0; i < 64; ++i) {
        int waiting = 0;
        // Asking first how much is waiting keeps the read below from blocking or failing on an
        // empty queue. At most 64 reads of 4096 bytes are made, 262144 bytes in a call. The bytes
        // dropped are newer than those Qt holds, so the held data stays in one unbroken piece.
        if (::ioctl(sp.handle(), FIONREAD, &waiting) != 0 || waiting <= 0) return;
        const auto n = ::read(sp.handle(), scratch.data(), scratch.size());
        if (n <= 0) return;
        o.discarded += static_cast<std::uint64_t>(n);
    }
}
#endif

// Gives nullptr both for a port never opened and for a lost one, which is how the operations come
// to fail after a loss. The pointer is valid only while the record stays in open_.
QtSerialLibrary::Open* QtSerialLibrary::find(std::int32_t port) {
    auto it = open_.find(port);
    return it == open_.end() || it->second->lost ? nullptr : it->second.get();
}

std::int32_t QtSerialLibrary::sio_open(std::int32_t port) {
    // Opening a port twice succeeds and leaves its settings and held data alone. A lost port does
    // not stop here and is opened afresh.
    if (find(port) != nullptr) return 0;  // already ours
    lastOpenError_.clear();
    const std::string path = DevicePath(port);
    if (path.empty()) return sio::kErrNoDevice;
    auto entry = std::make_unique<Open>();
    entry->port = std::make_unique<QSerialPort>();
    entry->port->setPortName(QString::fromStdString(path));
    // Caps what Qt buffers. discardOverflow relies on this same limit to tell that the buffer is
    // full.
    entry->port->setReadBufferSize(kReadHold);
    if (!entry->port->open(QIODevice::ReadWrite)) {
        lastOpenError_ = entry->port->errorString().toStdString();
        return whyNotOpened(*entry->port, path);
    }
    entry->pty = IsPseudoTerminal(path);
    // A device that has gone away keeps signalling that it can be read, and
    // every read fails: left open, it would keep the user-interface thread
    // busy. Let it go, outside the notifier that reported it.
    QSerialPort* sp = entry->port.get();
    Open* e = entry.get();
    // Runs directly, inside whichever operation raised the error, so lost is set before the next
    // find. The close has to wait for the event loop, because closing here would pull the port
    // from under the Qt code that is still reporting. With sp as context, the handler and its
    // queued close end with the port.
    QObject::connect(sp, &QSerialPort::errorOccurred, sp,
                     [sp, e](QSerialPort::SerialPortError err) {
                         if (err != QSerialPort::ResourceError && err != QSerialPort::ReadError)
                             return;
                         if (e->lost) return;
                         // A resource error is taken as a loss at once; a read error only when
                         // poll confirms it.
                         if (err == QSerialPort::ReadError && !hungUp(*sp)) {
                             // A read that found nothing after all (a pty whose
                             // queue was flushed meanwhile): the line is there.
                             sp->clearError();
                             return;
                         }
                         e->lost = true;
                         QMetaObject::invokeMethod(
                             sp, [sp] { sp->close(); }, Qt::QueuedConnection);
                     });
    // Ready-read, and a port that failed, reach the owner from the event
    // loop, never from inside an operation (sio_read's own wait raises
    // readyRead): queued.
    QObject::connect(
        sp, &QSerialPort::readyRead, sp, [this, port] { NotifyReadyRead(port); },
        Qt::QueuedConnection);
    // Connected after the handler above, so for a lost port the queued close runs before this
    // notification and the owner finds the port already failing.
    QObject::connect(
        sp, &QSerialPort::errorOccurred, sp,
        [this, port](QSerialPort::SerialPortError err) {
            if (err == QSerialPort::ResourceError || err == QSerialPort::ReadError)
                NotifyReadyRead(port);
        },
        Qt::QueuedConnection);
    // Assigning over a lost entry destroys its old port, along with anything still queued for it.
    open_[port] = std::move(entry);  // replaces a lost one
    return 0;
}

std::string QtSerialLibrary::DeviceGroup(std::int32_t port) const {
#if defined(Q_OS_UNIX)
    const std::string path = DevicePath(port);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    // Joining the group helps only when its members may read and write.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    std::vector<char> buf(4096);
    struct group g {};
    struct group* found = nullptr;
    // An unknown group returns 0 with found null, so both must be tested. The name found points
    // into buf and is copied into the returned string before buf goes.
    if (::getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return {};
    return found->gr_name;
#else
    (void)port;
    return {};
#endif
}

// Gives 0 when the path has no entry, cannot be examined or shows no sign of being something else.
// The last test uses the text left by the latest sio_open, so call this straight after the open
// that failed, for the same port.
std::int32_t QtSerialLibrary::NotSerialKind(std::int32_t port) const {
#if defined(Q_OS_UNIX)
    const std::string path = DevicePath(port);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
    const auto kind = [](NotSerial k) { return static_cast<std::int32_t>(k); };
    if (S_ISDIR(st.st_mode)) return kind(NotSerial::Directory);
    if (S_ISREG(st.st_mode)) return kind(NotSerial::File);
    if (S_ISFIFO(st.st_mode)) return kind(NotSerial::Pipe);
    if (S_ISSOCK(st.st_mode)) return kind(NotSerial::Socket);
    // A character device that refused a terminal's settings is some other
    // device; not opened again to ask, as that could raise a real line's
    // control lines.
    if (S_ISCHR(st.st_mode) && lastOpenError_ == std::strerror(ENOTTY))
        return kind(NotSerial::OtherDevice);
    return 0;
#else
    (void)port;
    return 0;
#endif
}

std::int32_t QtSerialLibrary::sio_close(std::int32_t port) {
    // Searches open_ itself, since a lost port must still be closable. Erasing the record destroys
    // the QSerialPort, and notifications still queued for it are dropped.
    auto it = open_.find(port);
    if (it == open_.end()) return sio::kErrNoDevice;
    it->second->port->close();
    open_.erase(it);
    return 0;
}

std::int32_t QtSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode,
                                        std::int32_t mode) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    const std::int32_t rate = CodeToBaud(baudCode);
    // Everything that can be checked without the device is checked before the first setting is
    // made, so a bad parameter changes nothing.
    if (rate <= 0 || (mode & ~0x1F) != 0) return sio::kErrBadParam;

    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (mode & sio::kModeParityMask) {
        case 0:
            parity = QSerialPort::NoParity;
            break;
        case sio::kModeParityOdd:
            parity = QSerialPort::OddParity;
            break;
        case sio::kModeParityEven:
            parity = QSerialPort::EvenParity;
            break;
        default:
            return sio::kErrBadParam;
    }
    static constexpr QSerialPort::DataBits kDataBits[] = {QSerialPort::Data5, QSerialPort::Data6,
                                                          QSerialPort::Data7, QSerialPort::Data8};
    QSerialPort& sp = *o->port;
    // Settings take effect one by one and are not undone: if the data bits are refused after this,
    // the new rate stays.
    if (!sp.setBaudRate(rate)) {
        sp.clearError();
        return sio::kErrRate;
    }
    // The low two bits index the table: 0 gives 5 data bits and 3 gives 8.
    bool ok = sp.setDataBits(kDataBits[mode & 3]);
    ok = ok && sp.setStopBits((mode & sio::kModeStop2) != 0 ? QSerialPort::TwoStop
                                                            : QSerialPort::OneStop);
    if (ok && !sp.setParity(parity)) {
        // The pty driver drops the parity flag, so the setting reads back as refused.
        ok = o->pty;
    }
    sp.clearError();
    return ok ? 0 : sio::kErrRefused;
}

std::int32_t QtSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    // The modes are exclusive values, not flags: a combination of hardware and software flow
    // control is a bad parameter.
    switch (mode) {
        case 0:
            flow = QSerialPort::NoFlowControl;
            break;
        case sio::kFlowHardware:
            flow = QSerialPort::HardwareControl;
            break;
        case sio::kFlowSoftware:
            flow = QSerialPort::SoftwareControl;
            break;
        default:
            return sio::kErrBadParam;
    }
    const bool ok = o->port->setFlowControl(flow);
    o->port->clearError();
    return ok ? 0 : sio::kErrRefused;
}

std::int32_t QtSerialLibrary::sio_DTR(std::int32_t port, std::int32_t state) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    // A pty has no modem lines.
    const bool ok = o->port->setDataTerminalReady(state != 0) || o->pty;
    o->port->clearError();
    return ok ? 0 : sio::kErrRefused;
}

std::int32_t QtSerialLibrary::sio_RTS(std::int32_t port, std::int32_t state) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    // Qt refuses to set RTS by hand while hardware flow control is on, so on a real line that
    // comes back as kErrRefused.
    const bool ok = o->port->setRequestToSend(state != 0) || o->pty;
    o->port->clearError();
    return ok ? 0 : sio::kErrRefused;
}

std::int32_t QtSerialLibrary::sio_getbaud(std::int32_t port) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    // The rate in baud, not the code that sio_ioctl takes.
    return static_cast<std::int32_t>(o->port->baudRate());
}

std::int32_t QtSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) {
    Open* o = find(port);
    if (o == nullptr || ms == nullptr) return sio::kErrNoDevice;
    *ms = o->writeTimeoutMs;
    return 0;
}

std::int32_t QtSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    // With 0, sio_write sends what the system takes at once and drops the rest.
    o->writeTimeoutMs = ms < 0 ? 0 : ms;
    return 0;
}

std::int32_t QtSerialLibrary::sio_write(std::int32_t port, const std::uint8_t* buf,
                                        std::int32_t len) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    if (buf == nullptr || len <= 0) return 0;
    QSerialPort& sp = *o->port;
    using Clock = std::chrono::steady_clock;
    // Fixed before the first byte is handed over, so repeated waits share one time limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(o->writeTimeoutMs);

    if (sp.write(reinterpret_cast<const char*>(buf), len) < 0) {
        sp.clearError();
        return sio::kErrRefused;
    }
    sp.flush();  // hands the system as much as it takes without waiting
    while (sp.bytesToWrite() > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The test on left also keeps a negative value from waitForBytesWritten, which would take
        // it as no limit at all.
        if (left <= 0 || !sp.waitForBytesWritten(static_cast<int>(left))) break;
    }
    const auto unsent = sp.bytesToWrite();
    if (unsent > 0) sp.clear(QSerialPort::Output);  // gave up: nothing of it goes out later
    sp.clearError();
    // Reports what the system accepted: 100 bytes with 30 unsent give 70. The count must be taken
    // before the clear above, which empties the queue.
    return len - static_cast<std::int32_t>(std::min<qint64>(unsent, len));
}

std::int32_t QtSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) {
    Open* o = find(port);
    if (o == nullptr) return sio::kErrNoDevice;
    if (buf == nullptr || len <= 0) return 0;
    QSerialPort& sp = *o->port;
#if defined(Q_OS_UNIX)
    // Take what the system holds now, without waiting for the event loop to
    // notice it: a zero wait only when there is something to read.
    if (sp.bytesAvailable() < len) {
        int waiting = 0;
        if (::ioctl(sp.handle(), FIONREAD, &waiting) == 0 && waiting > 0) sp.waitForReadyRead(0);
    }
    // Comes before the read, which would bring the buffer under kReadHold and hide the overflow.
    discardOverflow(*o);
#endif
    // Never waits for len bytes: a short count, or 0 when nothing has arrived, is a normal result.
    const qint64 n = sp.read(reinterpret_cast<char*>(buf), len);
    if (n < 0) {
        sp.clearError();
        return sio::kErrNoDevice;
    }
    return static_cast<std::int32_t>(n);
}

}  // namespace tk52
