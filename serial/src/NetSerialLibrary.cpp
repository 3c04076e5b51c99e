/*
 * Makes a TCP connection to a serial device server behave like a serial port, either raw or with
 * the Telnet COM Port commands. sio_open connects and stores a Connection under the port number;
 * the socket's signals pump arriving bytes, through the Telnet codec where needed, into its
 * buffer, and sio_read takes them from there. A lost connection stays stored and makes the
 * operations fail until the port is closed or opened again. Opening, line settings and writes wait
 * on the socket up to a deadline, and the socket signals during such waits, so ready-read
 * notifications are queued to the event loop.
 */
#include "tk52/serial/NetSerialLibrary.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "tk52/serial/Global.h"
#include "tk52/serial/Telnet.h"

#if defined(Q_OS_UNIX)
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace tk52 {

namespace {

using Clock = std::chrono::steady_clock;

// A deadline that has passed gives 0, not a negative number: Qt's wait functions take -1 as no
// limit at all.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

bool IsNetworkEntry(std::string_view text) {
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(sep), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
    });
}

std::optional<NetAddress> ParseNetAddress(std::string_view text, std::string* why) {
    auto fail = [why](const char* reason) -> std::optional<NetAddress> {
        if (why != nullptr) *why = reason;
        return std::nullopt;
    };
    const auto sep = text.find("://");
    if (sep == std::string_view::npos) return fail("not a URL");
    std::string scheme(text.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    NetAddress a;
    if (scheme == "tcp")
        a.kind = NetAddress::Kind::Raw;
    else if (scheme == "rfc2217")
        a.kind = NetAddress::Kind::Rfc2217;
    else
        return fail("unknown scheme (tcp:// or rfc2217://)");
    std::string_view rest = text.substr(sep + 3);
    if (rest.find_first_of(" \t") != std::string_view::npos) return fail("spaces in the address");
    // One closing slash is allowed; a second one stays in the port text and fails as not a number.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string_view host;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return fail("no closing ] after the IPv6 address");
        host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (rest.empty()) return fail("no port");
        if (rest.front() != ':') return fail("no port");
        port = rest.substr(1);
    } else {
        // Splitting at the last colon leaves a colon in the host of an IPv6 address without
        // brackets: "::1" gives host ":" and port "1", which the test below catches.
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) return fail("no port");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return fail("an IPv6 address goes in brackets: [::1]:PORT");
    }
    if (host.empty()) return fail("no host");
    if (host.find('/') != std::string_view::npos) return fail("a path after the host");
    if (port.empty()) return fail("no port");
    unsigned long number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The test of `end` refuses trailing characters such as "4001x", which from_chars alone would
    // accept as 4001.
    if (ec != std::errc() || end != port.data() + port.size())
        return fail("the port is not a number");
    if (number < 1 || number > 65535) return fail("the port is not 1 to 65535");
    a.host = std::string(host);
    a.port = static_cast<std::uint16_t>(number);
    return a;
}

// One open port. The socket's handlers keep a plain pointer to it, so it must not move in memory:
// it lives behind a unique_ptr in open_ and cannot be copied. Erasing it there closes the
// connection.
struct NetSerialLibrary::Connection {
    NetAddress address;
    std::unique_ptr<QTcpSocket> socket;
    std::uint64_t serial = 0;  // tells a queued notification whose connection it was for
    std::vector<std::uint8_t> rx;
    // Bytes dropped because rx was full; they still count as arrived.
    std::uint64_t discarded = 0;
    // Set once and not cleared: opening the port again makes a new Connection.
    bool lost = false;
    // Keeps the queue to one pending notification for this connection, however many packets arrive
    // before it runs.
    bool notifyQueued = false;
    std::int32_t writeTimeoutMs = 100;
    std::int32_t baudCode = 12;
    // The open's own deadline, which the line settings made right after it
    // share: the whole open stays within the connect time-out.
    std::optional<Clock::time_point> openDeadline;
    TelnetCodec telnet;  // an RFC 2217 port's

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (!socket) return;
        // Must come before abort(), which makes the socket signal the disconnection: onLost would
        // then run on a Connection being destroyed.
        QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
        socket->abort();
    }

    bool rfc2217() const { return address.kind == NetAddress::Kind::Rfc2217; }

    // Leaves the bytes in the socket's buffer without waiting; a flush or the event loop sends
    // them.
    void send(const std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty())
            socket->write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<qint64>(bytes.size()));
    }

    // Takes what the socket holds: data bytes into rx (at most kReadHold
    // held, the rest counted), Telnet commands answered. True when data came.
    bool pump() {
        if (!socket) return false;
        // Dropped bytes are part of the count, so ten bytes arriving at a full buffer still return
        // true and the reader is told to make room.
        const std::size_t before = rx.size() + discarded;
        std::array<char, 4096> buf{};
        std::vector<std::uint8_t> data, reply;
        for (;;) {
            const qint64 n = socket->read(buf.data(), buf.size());
            if (n <= 0) break;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf.data());
            if (rfc2217())
                telnet.Receive(bytes, static_cast<std::size_t>(n), data, reply);
            else
                data.insert(data.end(), bytes, bytes + n);
        }
        // Answers go out even when no data came. Telnet negotiation alone then returns false and
        // raises no notification.
        send(reply);
        // The comparison keeps the unsigned subtraction from wrapping round.
        const std::size_t room = kReadHold > rx.size() ? kReadHold - rx.size() : 0;
        const std::size_t kept = std::min(room, data.size());
        rx.insert(rx.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept));
        discarded += data.size() - kept;
        return rx.size() + discarded > before;
    }
};

// context_ is the receiver of the queued notifications: Qt drops the calls still queued for an
// object when it is destroyed, so none of them reaches a library that is gone.
NetSerialLibrary::NetSerialLibrary(PortMap ports, NetTiming timing, Resolver resolver)
    : map_(std::move(ports)),
      timing_(timing),
      resolver_(std::move(resolver)),
      context_(std::make_unique<QObject>()) {
    if (!resolver_) resolver_ = &NetSerialLibrary::SystemResolve;
}

NetSerialLibrary::~NetSerialLibrary() = default;

std::vector<std::string> NetSerialLibrary::SystemResolve(const std::string& host, int timeoutMs) {
    if (!QHostAddress(QString::fromStdString(host)).isNull()) return {host};
#if defined(Q_OS_UNIX)
    // getaddrinfo cannot be given a time-out: it runs in a thread of its own,
    // left to finish by itself when it takes too long.
    struct Lookup {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::vector<std::string> found;
    };
    // Shared by the caller and the thread, so a look-up that ends after the caller gave up still
    // writes to live memory. The thread has its own copy of `host` for the same reason.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        std::vector<std::string> found;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
            for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
                std::array<char, INET6_ADDRSTRLEN> text{};
                // The list mixes IPv4 and IPv6, whose address bytes lie at different places in
                // their structures.
                const void* raw = a->ai_family == AF_INET
                                      ? static_cast<const void*>(
                                            &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                      : static_cast<const void*>(
                                            &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
                if (inet_ntop(a->ai_family, raw, text.data(), text.size()) != nullptr &&
                    std::find(found.begin(), found.end(), text.data()) == found.end())
                    found.emplace_back(text.data());
            }
            freeaddrinfo(list);
        }
        // The lock covers only the hand-over of the result; held during the look-up it would keep
        // the caller from timing out.
        const std::lock_guard<std::mutex> lock(lookup->m);
        lookup->found = std::move(found);
        lookup->done = true;
        lookup->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->m);
    // The predicate covers a thread that finished before the wait began, and wake-ups without
    // cause.
    lookup->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->done; });
    // Too late and not found both give an empty list, which sio_open reports as kErrUnresolved.
    return lookup->done ? lookup->found : std::vector<std::string>{};
#else
    (void)timeoutMs;
    return {};
#endif
}

std::string NetSerialLibrary::DevicePath(std::int32_t port) const {
    const auto it = map_.find(port);
    return it == map_.end() ? std::string() : it->second;
}

// Tests only that the entry is a valid address and makes no connection, so 0 does not mean that
// the server answers.
std::int32_t NetSerialLibrary::Probe(std::int32_t port) {
    const auto it = map_.find(port);
    return it != map_.end() && ParseNetAddress(it->second) ? 0 : sio::kErrNoDevice;
}

// Goes by the map, so a port that is not open has its allowance too.
int NetSerialLibrary::ReplyAllowanceMs(std::int32_t port) const {
    return map_.count(port) != 0 ? timing_.replyAllowanceMs : 0;
}

// False for a raw TCP port alone; a number not in the map counts as a line whose rate is set.
bool NetSerialLibrary::SetsLineRate(std::int32_t port) const {
    const auto it = map_.find(port);
    if (it == map_.end()) return true;
    const auto address = ParseNetAddress(it->second);
    return !address || address->kind != NetAddress::Kind::Raw;
}

bool NetSerialLibrary::ConnectionLost(std::int32_t port) const {
    const auto it = open_.find(port);
    return it != open_.end() && it->second->lost;
}

// The pointer holds until the port is closed or a lost connection is replaced, so do not keep it
// across a notification.
NetSerialLibrary::Connection* NetSerialLibrary::find(std::int32_t port) {
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : it->second.get();
}

std::int32_t NetSerialLibrary::sio_open(std::int32_t port) {
    // A lost connection goes on to connect afresh. It stays in open_ until the new one succeeds,
    // so after a failed attempt the port still counts as lost.
    if (Connection* c = find(port); c != nullptr && !c->lost) return 0;  // already ours
    const auto entry = map_.find(port);
    if (entry == map_.end()) return sio::kErrNoDevice;
    const auto address = ParseNetAddress(entry->second);
    if (!address) return sio::kErrNoDevice;

    // Taken before the look-up, whose time therefore counts: of 3000 ms, a look-up of 1000 ms
    // leaves 2000 ms for all addresses together.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timing_.connectTimeoutMs);
    // A numeric address needs no look-up.
    const std::vector<std::string> addresses =
        QHostAddress(QString::fromStdString(address->host)).isNull()
            ? resolver_(address->host, timing_.connectTimeoutMs)
            : std::vector<std::string>{address->host};
    if (addresses.empty()) return sio::kErrUnresolved;

    auto c = std::make_unique<Connection>();
    c->address = *address;
    c->openDeadline = deadline;
    std::int32_t failure = sio::kErrOpenFailed;
    bool timedOut = false;
    for (const std::string& a : addresses) {
        // Addresses are tried in order on what is left, so one that stays silent can use up the
        // time of those after it.
        const int left = remainingMs(deadline);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        auto socket = std::make_unique<QTcpSocket>();
        // Limits what Qt holds; further bytes wait in the system, and TCP slows the server down.
        socket->setReadBufferSize(static_cast<qint64>(kReadHold));
        socket->connectToHost(QHostAddress(QString::fromStdString(a)), address->port);
        if (socket->waitForConnected(left)) {
            c->socket = std::move(socket);
            break;
        }
        switch (socket->error()) {
            case QAbstractSocket::ConnectionRefusedError:
                failure = sio::kErrConnRefused;
                break;
            case QAbstractSocket::SocketTimeoutError:
                timedOut = true;
                break;
            case QAbstractSocket::HostNotFoundError:
                failure = sio::kErrUnresolved;
                break;
            default:
                break;
        }
        socket->abort();
    }
    // A time-out outranks other failures: one address refusing and another staying silent gives
    // kErrNoAnswer.
    if (!c->socket) return timedOut ? sio::kErrNoAnswer : failure;

    // Low latency: a request goes out as one segment, at once.
    c->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Shared by all libraries of the process and never reused, so a port closed and opened again
    // differs from its former connection.
    static std::uint64_t serials = 0;
    c->serial = ++serials;
    Connection* raw = c.get();
    QTcpSocket* s = c->socket.get();
    const std::uint64_t serial = raw->serial;
    // Notifications go out from the event loop, never from inside an
    // operation (a wait inside sio_ioctl also makes the socket signal).
    auto queueNotify = [this, port, serial, raw] {
        if (raw->notifyQueued) return;
        raw->notifyQueued = true;
        QMetaObject::invokeMethod(
            context_.get(),
            [this, port, serial] {
                // Looked up again because the port may have been closed or reopened since the call
                // was queued; `raw` could then point to freed memory.
                Connection* now = find(port);
                if (now == nullptr || now->serial != serial) return;
                // Cleared first, so bytes arriving during the notification queue another. `now`
                // must not be used after it: the listener may close the port.
                now->notifyQueued = false;
                NotifyReadyRead(port);
            },
            Qt::QueuedConnection);
    };
    // `raw` is valid whenever this runs: the Connection owns the socket and disconnects its
    // signals before it goes.
    QObject::connect(s, &QTcpSocket::readyRead, s, [raw, queueNotify] {
        if (raw->pump()) queueNotify();
    });
    // One loss can arrive both as an error and as a disconnection; the first counts. The last
    // bytes are pumped before the mark is set, and the notification lets the reader fetch them and
    // then learn of the loss.
    auto onLost = [raw, queueNotify] {
        if (raw->lost) return;
        raw->pump();
        raw->lost = true;
        queueNotify();
    };
    QObject::connect(s, &QTcpSocket::disconnected, s, onLost);
    // A wait that ran out is reported as an error too: not a loss.
    QObject::connect(s, &QTcpSocket::errorOccurred, s,
                     [onLost](QAbstractSocket::SocketError e) {
                         if (e != QAbstractSocket::SocketTimeoutError) onLost();
                     });

    // The options go out ahead of any COM Port command. Nothing waits for the answers here;
    // sio_ioctl does that.
    if (c->rfc2217()) {
        c->send(c->telnet.Start());
        c->socket->flush();
    }
    open_[port] = std::move(c);  // replaces a lost one
    return 0;
}

std::int32_t NetSerialLibrary::sio_close(std::int32_t port) {
    const auto it = open_.find(port);
    if (it == open_.end()) return sio::kErrNoDevice;
    // Destroys the Connection and aborts its socket, so bytes not yet sent are dropped. A
    // notification still queued finds no port and ends.
    open_.erase(it);
    return 0;
}

std::int32_t NetSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode,
                                         std::int32_t mode) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (c->lost) return sio::kErrDropped;
    const std::int32_t rate = CodeToBaud(baudCode);
    // Refuses a baud code without a rate, for which CodeToBaud gives 0, and a mode with bits above
    // the lowest five.
    if (rate <= 0 || (mode & ~0x1F) != 0) return sio::kErrBadParam;
    std::uint8_t parity = 1;
    switch (mode & sio::kModeParityMask) {
        case 0:
            parity = 1;
            break;
        case sio::kModeParityOdd:
            parity = 2;
            break;
        case sio::kModeParityEven:
            parity = 3;
            break;
        default:
            return sio::kErrBadParam;
    }
    if (!c->rfc2217()) {
        c->baudCode = baudCode;  // the server's own settings hold; this is what we assume
        return 0;
    }
    const auto r = static_cast<std::uint32_t>(rate);
    // Kept as a map so that the same values can be sent and then compared with the answers. The
    // rate goes high byte first: 9600 is 0, 0, 37, 128. Data bits code 3 gives size 8.
    const std::map<std::uint8_t, std::vector<std::uint8_t>> asked = {
        {telnet::kSetBaudrate,
         {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16),
          static_cast<std::uint8_t>(r >> 8), static_cast<std::uint8_t>(r)}},
        {telnet::kSetDatasize, {static_cast<std::uint8_t>(5 + (mode & 3))}},
        {telnet::kSetParity, {parity}},
        {telnet::kSetStopsize, {static_cast<std::uint8_t>((mode & sio::kModeStop2) != 0 ? 2 : 1)}},
    };
    // Needed before sending: an answer left from earlier settings would pass for a confirmation of
    // these.
    c->telnet.ClearAnswers();
    for (const auto& [command, value] : asked) c->send(TelnetCodec::ComPort(command, value));
    c->socket->flush();

    // Each setting is confirmed with the value the line now has.
    const auto deadline =
        c->openDeadline.value_or(Clock::now() + std::chrono::milliseconds(timing_.connectTimeoutMs));
    // Used up by the first settings after the open; later ones get the full connect time-out. An
    // open that took 800 of 3000 ms leaves 2200 ms here.
    c->openDeadline.reset();
    // Answers are tested before loss and deadline, so a confirmation that came in just before the
    // connection broke still counts.
    for (;;) {
        if (c->telnet.ComPortRefused()) return sio::kErrSettingRefused;
        bool all = true;
        for (const auto& [command, value] : asked) {
            const auto& answers = c->telnet.Answers();
            const auto a = answers.find(static_cast<std::uint8_t>(command + telnet::kServerReply));
            if (a == answers.end()) {
                all = false;
                continue;
            }
            // A server that answers with another value has not set what was asked: 9600 in answer
            // to 115200 is a refusal.
            if (a->second != value) return sio::kErrSettingRefused;
        }
        if (all) break;
        if (c->lost) return sio::kErrDropped;
        const int left = remainingMs(deadline);
        if (left <= 0) return sio::kErrNoAnswer;
        // The wait itself makes the socket signal, so the readyRead handler may have pumped
        // already; pumping once more then finds nothing and does no harm.
        if (c->socket->waitForReadyRead(left)) c->pump();
    }
    // Stored only once all four settings are confirmed, so after a refusal sio_getbaud still gives
    // the former rate.
    c->baudCode = baudCode;
    return 0;
}

// Does not wait for the server's answer, so 0 means handed to the socket, not carried out. A raw
// port checks the mode but sends nothing.
std::int32_t NetSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (c->lost) return sio::kErrDropped;
    std::uint8_t value = 1;
    switch (mode) {
        case 0:
            value = 1;
            break;
        case sio::kFlowSoftware:
            value = 2;
            break;
        case sio::kFlowHardware:
            value = 3;
            break;
        default:
            return sio::kErrBadParam;
    }
    if (c->rfc2217()) c->send(TelnetCodec::ComPort(telnet::kSetControl, {value}));
    return 0;
}

// Uses the same command as flow control and RTS, told apart by the value: 8 raises DTR, 9 drops
// it.
std::int32_t NetSerialLibrary::sio_DTR(std::int32_t port, std::int32_t state) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (c->lost) return sio::kErrDropped;
    if (c->rfc2217())
        c->send(TelnetCodec::ComPort(telnet::kSetControl,
                                     {static_cast<std::uint8_t>(state != 0 ? 8 : 9)}));
    return 0;
}

// 11 raises RTS, 12 drops it; as with DTR, no answer is awaited.
std::int32_t NetSerialLibrary::sio_RTS(std::int32_t port, std::int32_t state) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (c->lost) return sio::kErrDropped;
    if (c->rfc2217())
        c->send(TelnetCodec::ComPort(telnet::kSetControl,
                                     {static_cast<std::uint8_t>(state != 0 ? 11 : 12)}));
    return 0;
}

// Gives the rate last accepted by sio_ioctl without asking the server; before that, code 12 gives
// 9600.
std::int32_t NetSerialLibrary::sio_getbaud(std::int32_t port) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (c->lost) return sio::kErrDropped;
    return CodeToBaud(c->baudCode);
}

std::int32_t NetSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) {
    Connection* c = find(port);
    if (c == nullptr || ms == nullptr) return sio::kErrNoDevice;
    *ms = c->writeTimeoutMs;
    return 0;
}

std::int32_t NetSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    // With 0 the write makes one attempt to send and does not wait.
    c->writeTimeoutMs = ms < 0 ? 0 : ms;
    return 0;
}

std::int32_t NetSerialLibrary::sio_write(std::int32_t port, const std::uint8_t* buf,
                                         std::int32_t len) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (c->lost) return sio::kErrDropped;
    if (buf == nullptr || len <= 0) return 0;
    const std::vector<std::uint8_t> out =
        c->rfc2217() ? TelnetCodec::Escape(buf, static_cast<std::size_t>(len))
                     : std::vector<std::uint8_t>(buf, buf + len);
    QTcpSocket& s = *c->socket;
    if (s.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) < 0)
        return sio::kErrDropped;
    const auto deadline = Clock::now() + std::chrono::milliseconds(c->writeTimeoutMs);
    s.flush();
    // The wait can run onLost, which sets `lost`; hence the test in each round and again after the
    // loop.
    while (s.bytesToWrite() > 0 && !c->lost) {
        const int left = remainingMs(deadline);
        if (left <= 0 || !s.waitForBytesWritten(left)) break;
    }
    if (c->lost) return sio::kErrDropped;
    // The socket counts bytes as sent, with 255 doubled, so the number can exceed len; the cap
    // keeps the result from going negative. Of 10 bytes with 3 unsent, 7 are reported.
    const auto unsent = std::min<qint64>(s.bytesToWrite(), len);
    return len - static_cast<std::int32_t>(unsent);
}

std::int32_t NetSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) {
    Connection* c = find(port);
    if (c == nullptr) return sio::kErrNoDevice;
    if (buf == nullptr || len <= 0) return 0;
    // What the system holds now, without waiting for the event loop.
    if (!c->lost && c->rx.size() < static_cast<std::size_t>(len) &&
        c->socket->bytesAvailable() == 0 && c->socket->waitForReadyRead(0))
        c->pump();
    // Fetches what already lay in the socket because the event loop has not yet delivered its
    // signal.
    c->pump();
    // Bytes received before a loss are still handed out; kErrDropped comes once none are left.
    if (c->rx.empty()) return c->lost ? sio::kErrDropped : 0;
    const auto n = std::min(c->rx.size(), static_cast<std::size_t>(len));
    std::copy_n(c->rx.begin(), n, buf);
    // What did not fit into `buf` stays at the front for the next read, so the order holds.
    c->rx.erase(c->rx.begin(), c->rx.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<std::int32_t>(n);
}

}  // namespace tk52
