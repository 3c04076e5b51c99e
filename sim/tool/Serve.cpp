#include "Serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "tk52/protocol/Codec.h"

namespace tk52::sim {

namespace {

struct SpeedRow {
    speed_t code;
    std::int32_t rate;
};
constexpr std::array<SpeedRow, 20> kSpeeds = {{
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
}};

// A request on a pty arrives in one burst, but a writer may hand it over in
// pieces; a frame that the module cannot end by its length waits at least
// this long for the rest before it is taken as complete.
constexpr Micros kPtyFrameSilence = 10'000;
// Longest wait in one poll, so that nothing waits on a stale deadline.
constexpr Micros kMaxWait = 500'000;
// How often a pty with no console on it is looked at again when the system
// cannot report the terminal side's opens. A console that opens the line and
// writes at once (as the device search does on every attempt) waits this long
// at most for its request to be noticed, and the lag adds to the reply time:
// keep it to a millisecond.
constexpr Micros kIdlePoll = 1'000;
// With --split, a reply is whole once the module has sent nothing for this long.
constexpr Micros kReplyWhole = 5'000;

Micros MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Micros>(ts.tv_sec) * 1'000'000 + static_cast<Micros>(ts.tv_nsec) / 1000;
}

std::string Describe(const LineSettings& l) {
    const char p = l.parity == Parity::None ? 'N' : l.parity == Parity::Odd ? 'O' : 'E';
    const char* stop = l.stopHalves == 2 ? "1" : l.stopHalves == 3 ? "1.5" : "2";
    return std::to_string(l.baud) + " " + std::to_string(l.dataBits) + p + stop;
}

// Raw mode at the given settings. Parity and stop bits are set as asked; a
// pty master ignores what it cannot carry.
bool SetLine(int fd, const LineSettings& line, int when) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | PARODD);
    if (line.stopHalves > 2) t.c_cflag |= CSTOPB;
    if (line.parity != Parity::None) {
        t.c_cflag |= PARENB;
        if (line.parity == Parity::Odd) t.c_cflag |= PARODD;
        t.c_iflag |= INPCK | IGNPAR;  // characters with a parity or framing error are dropped
    } else {
        t.c_iflag |= IGNPAR;
    }
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const auto speed = SpeedOfRate(line.baud);
    if (!speed) return false;
    cfsetispeed(&t, *speed);
    cfsetospeed(&t, *speed);
    return tcsetattr(fd, when, &t) == 0;
}

// The symbolic link to the served line; removed at exit if it still points
// to that line.
class Link {
  public:
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() {
        if (path_.empty()) return;
        std::array<char, 4096> buf{};
        const auto n = readlink(path_.c_str(), buf.data(), buf.size() - 1);
        if (n > 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target_)
            unlink(path_.c_str());
    }
    // Replaces an old link at `path`, never any other file.
    bool Make(const std::string& path, const std::string& target, std::string& error) {
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = path + " exists and is not a symbolic link";
                return false;
            }
            unlink(path.c_str());
        }
        if (symlink(target.c_str(), path.c_str()) != 0) {
            error = "cannot make the link " + path + ": " + std::strerror(errno);
            return false;
        }
        path_ = path;
        target_ = target;
        return true;
    }

  private:
    std::string path_;
    std::string target_;
};

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Reports the opens of a pty's terminal side, so that a simulator with
// nobody on the line can sleep until a console comes instead of looking
// again every millisecond.
class OpenWatch {
  public:
    OpenWatch() = default;
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    // False when the system cannot watch `path`; the caller then looks again often.
    bool Start(const std::string& path) {
#if defined(__linux__)
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0) return true;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
#else
        (void)path;
#endif
        return false;
    }
    // Readable once the terminal side has been opened since the last Drain();
    // -1 when not watching.
    int fd() const { return fd_; }
    // True when the terminal side was opened since the last call.
    bool Drain() const {
        if (fd_ < 0) return false;
        std::array<char, 4096> buf{};
        bool opened = false;
        while (read(fd_, buf.data(), buf.size()) > 0) opened = true;
        return opened;
    }

  private:
    int fd_ = -1;
};

class Server {
  public:
    Server(const SimOptions& o, Micros t0) : opts_(o), t0_(t0) {
        for (ModuleConfig c : ModuleConfigs(o)) {
            c.minFrameSilence = o.device.empty() ? kPtyFrameSilence : 0;
            modules_.push_back(std::make_unique<Module>(c, 0));
            modules_.back()->faults.extraDelay = static_cast<Micros>(o.lateMs) * 1000;
            modules_.back()->faults.twice = o.twice;
        }
        restarting_.assign(modules_.size(), false);
        for (std::size_t k = 0; k < modules_.size(); ++k)
            modules_[k]->onExchange = [this, k](const Exchange& ex) { logExchange(k, ex); };
    }

    int Run(const volatile std::sig_atomic_t* stop, const sigset_t& waitMask) {
        if (!open()) return 1;
        Link link;
        if (!opts_.link.empty()) {
            std::string error;
            if (!link.Make(opts_.link, path_, error)) {
                std::fprintf(stderr, "tk52-sim: %s\n", error.c_str());
                return 1;
            }
        }
        std::printf("%s\n", path_.c_str());
        std::fflush(stdout);
        if (opts_.log) {
            for (const auto& m : modules_)
                log("module at station " + std::to_string(m->Address()) + ", " +
                    Describe(m->Line()) + " on " + path_);
        }

        applied_ = first().Line();
        while (!*stop) {
            // A console that has just opened the line must not find what the
            // one before it left unread (a reply written as it closed): on a
            // wire those characters are gone. Flushing here, before any
            // reply is written, keeps everything meant for the new console.
            if (pty() && opens_.Drain()) tcflush(fd_.get(), TCOFLUSH);
            const Micros now = Now();
            flushOutput(now);
            watchState(now);
            Micros wait = kMaxWait;
            for (const auto& m : modules_) {
                if (const auto next = m->NextEvent()) {
                    const Micros w = *next > now ? *next - now : 0;
                    if (w < wait) wait = w;
                }
            }
            if (!splitRest_.empty()) wait = std::min(wait, splitDue_ > now ? splitDue_ - now : 0);
            if (!held_.empty())
                wait = std::min(wait, lastHeld_ + kReplyWhole > now ? lastHeld_ + kReplyWhole - now : 0);
            if (wait > kMaxWait) wait = kMaxWait;
            timespec ts{static_cast<time_t>(wait / 1'000'000),
                        static_cast<long>((wait % 1'000'000) * 1000)};
            // With no console on the terminal side a pty master reports a
            // hang-up at once and for as long as it lasts: then wait for the
            // terminal side to be opened instead.
            if (tcp()) {
                std::array<pollfd, 2> fds{{{listen_.get(), POLLIN, 0}, {fd_.get(), POLLIN, 0}}};
                const int r = ppoll(fds.data(), fd_.get() < 0 ? 1 : 2, &ts, &waitMask);
                if (r < 0) {
                    if (errno == EINTR) continue;
                    std::fprintf(stderr, "tk52-sim: poll: %s\n", std::strerror(errno));
                    return 1;
                }
                if (fds[0].revents & POLLIN) accept();
                if (fd_.get() >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    readInput();
                continue;
            }
            const bool idle = pty() && !consoleThere();
            pollfd p{idle ? opens_.fd() : fd_.get(), POLLIN, 0};
            if (idle && p.fd < 0 && wait > kIdlePoll) {
                ts = {0, static_cast<long>(kIdlePoll * 1000)};
            }
            const int r = ppoll(p.fd < 0 ? nullptr : &p, p.fd < 0 ? 0 : 1, &ts, &waitMask);
            if (r < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "tk52-sim: poll: %s\n", std::strerror(errno));
                return 1;
            }
            if (r == 0 || idle) continue;
            if (p.revents & POLLIN) {
                if (!readInput()) return 1;
            } else if (!pty() && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                std::fprintf(stderr, "tk52-sim: %s has gone away\n", path_.c_str());
                return 1;
            }
        }
        if (opts_.log) log("stopped");
        return 0;
    }

  private:
    // The module whose line settings the served line follows, and that
    // answers station 0.
    const Module& first() const { return *modules_.front(); }

    Micros Now() const { return MonotonicMicros() - t0_; }
    bool pty() const { return opts_.device.empty() && !tcp(); }
    bool tcp() const { return opts_.tcpPort >= 0; }

    // The listening socket of --tcp; path_ becomes its URL.
    bool listen() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* list = nullptr;
        const std::string port = std::to_string(opts_.tcpPort);
        if (const int e = getaddrinfo(opts_.tcpHost.c_str(), port.c_str(), &hints, &list); e != 0) {
            std::fprintf(stderr, "tk52-sim: cannot serve on %s: %s\n", opts_.tcpHost.c_str(),
                         gai_strerror(e));
            return false;
        }
        std::string error = "no address";
        for (addrinfo* a = list; a != nullptr && listen_.get() < 0; a = a->ai_next) {
            Fd s(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            const int one = 1;
            if (s.get() < 0 || setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                bind(s.get(), a->ai_addr, a->ai_addrlen) != 0 || ::listen(s.get(), 4) != 0) {
                error = std::strerror(errno);
                continue;
            }
            listen_.reset(s.release());
        }
        freeaddrinfo(list);
        if (listen_.get() < 0) {
            std::fprintf(stderr, "tk52-sim: cannot serve on %s:%d: %s\n", opts_.tcpHost.c_str(),
                         opts_.tcpPort, error.c_str());
            return false;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&bound), &len);
        const bool v6 = bound.ss_family == AF_INET6;
        const auto portOf = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        const bool bracket = opts_.tcpHost.find(':') != std::string::npos;
        path_ = "tcp://" + (bracket ? "[" + opts_.tcpHost + "]" : opts_.tcpHost) + ":" +
                std::to_string(portOf);
        return true;
    }

    static std::string peerName(const sockaddr_storage& peer) {
        std::array<char, INET6_ADDRSTRLEN> text{};
        if (peer.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
            inet_ntop(AF_INET6, &a->sin6_addr, text.data(), text.size());
            return "[" + std::string(text.data()) + "]:" + std::to_string(ntohs(a->sin6_port));
        }
        const auto* a = reinterpret_cast<const sockaddr_in*>(&peer);
        inet_ntop(AF_INET, &a->sin_addr, text.data(), text.size());
        return std::string(text.data()) + ":" + std::to_string(ntohs(a->sin_port));
    }

    // A console connecting: the first is served, the others refused while it stays.
    void accept() {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t len = sizeof peer;
            const int c = accept4(listen_.get(), reinterpret_cast<sockaddr*>(&peer), &len,
                                  SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) return;
            if (fd_.get() >= 0) {
                close(c);
                log("refused " + peerName(peer) + ": a console is connected already (" +
                    clientName_ + "), one at a time");
                continue;
            }
            const int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_.reset(c);
            clientName_ = peerName(peer);
            splitRest_.clear();
            held_.clear();
            if (opts_.log) log("console connected from " + clientName_);
        }
    }

    void dropClient() {
        fd_.reset(-1);
        splitRest_.clear();
        held_.clear();
        if (opts_.log) log("console gone (" + clientName_ + ")");
    }

    bool open() {
        if (tcp()) return listen();
        if (pty()) {
            fd_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
            if (fd_.get() < 0 || grantpt(fd_.get()) != 0 || unlockpt(fd_.get()) != 0) {
                std::fprintf(stderr, "tk52-sim: cannot make a pseudo-terminal: %s\n",
                             std::strerror(errno));
                return false;
            }
            std::array<char, 256> name{};
            if (ptsname_r(fd_.get(), name.data(), name.size()) != 0) {
                std::fprintf(stderr, "tk52-sim: ptsname: %s\n", std::strerror(errno));
                return false;
            }
            path_ = name.data();
            // Give the terminal side a raw line at the module's rate, for a
            // console that opens it without setting its own. The settings
            // stay with the pty after this close.
            {
                Fd slave(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
                LineSettings initial = first().Line();
                if (!SpeedOfRate(initial.baud)) initial.baud = 9600;
                if (slave.get() < 0 || !SetLine(slave.get(), initial, TCSANOW)) {
                    std::fprintf(stderr, "tk52-sim: cannot set up %s: %s\n", path_.c_str(),
                                 std::strerror(errno));
                    return false;
                }
            }
            opens_.Start(path_);
            return true;
        }
        path_ = opts_.device;
        fd_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
        if (fd_.get() < 0) {
            std::fprintf(stderr, "tk52-sim: cannot open %s: %s\n", path_.c_str(),
                         std::strerror(errno));
            return false;
        }
        if (!SetLine(fd_.get(), first().Line(), TCSANOW)) {
            std::fprintf(stderr, "tk52-sim: cannot set %s to %s\n", path_.c_str(),
                         Describe(first().Line()).c_str());
            return false;
        }
        tcflush(fd_.get(), TCIOFLUSH);
        return true;
    }

    // True while a console holds the terminal side of the pty open. Logs the
    // comings and goings.
    bool consoleThere() {
        pollfd p{fd_.get(), POLLOUT, 0};
        const bool there = poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
        if (there != consoleThere_) {
            consoleThere_ = there;
            if (opts_.log) log(there ? "console connected" : "console gone");
        }
        return there;
    }

    // The settings the console's characters were sent with, as far as we can tell.
    LineSettings senderLine() {
        if (!pty()) return first().Line();  // the device's UART has filtered them
        termios t{};
        if (tcgetattr(fd_.get(), &t) != 0) return LineSettings{0, 8, Parity::None, 2};
        return VisibleLine(t, first().Line().parity);
    }

    bool readInput() {
        std::array<std::uint8_t, 4096> buf{};
        for (;;) {
            const auto n = read(fd_.get(), buf.data(), buf.size());
            if (n > 0) {
                const Micros now = Now();
                const LineSettings sender = senderLine();
                const Micros ct = CharTime(sender);
                // The pty hands the characters over at once; stamp them as if
                // they had come down a line at the sender's rate.
                Micros t = std::max(now, lastRx_);
                for (ssize_t i = 0; i < n; ++i) {
                    t += ct;
                    // Every module on the line hears every character.
                    for (const auto& m : modules_)
                        m->Receive(buf[static_cast<std::size_t>(i)], t, sender);
                }
                lastRx_ = t;
                continue;
            }
            if (n == 0) {
                if (tcp()) dropClient();
                return true;
            }
            if (errno == EAGAIN || errno == EINTR) return true;
            if (tcp()) {
                dropClient();
                return true;
            }
            if (errno == EIO && pty()) return true;  // no terminal side open for a moment
            std::fprintf(stderr, "tk52-sim: read %s: %s\n", path_.c_str(), std::strerror(errno));
            return false;
        }
    }

    // Writes what it can; what does not fit is lost, as on a line.
    std::size_t writeOut(const std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const auto n = send(data + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;  // a console that does not read: what does not fit is lost
        }
        return done;
    }
    ssize_t send(const std::uint8_t* data, std::size_t size) {
        if (tcp()) return ::send(fd_.get(), data, size, MSG_NOSIGNAL);
        return write(fd_.get(), data, size);
    }

    void flushOutput(Micros now) {
        if (!splitRest_.empty() && now >= splitDue_) {
            if (fd_.get() >= 0) writeOut(splitRest_.data(), splitRest_.size());
            splitRest_.clear();
        }
        if (!held_.empty() && splitRest_.empty() && now >= lastHeld_ + kReplyWhole) {
            const std::size_t first = held_.size() / 2;
            if (fd_.get() >= 0) writeOut(held_.data(), first);
            splitRest_.assign(held_.begin() + static_cast<std::ptrdiff_t>(first), held_.end());
            splitDue_ = now + static_cast<Micros>(opts_.splitMs) * 1000;
            held_.clear();
        }
        std::vector<TimedByte> out;
        for (const auto& m : modules_) {
            const auto part = m->TakeOutput(now);
            out.insert(out.end(), part.begin(), part.end());
        }
        if (out.empty()) return;
        // Several modules share the line: their characters in the order they went out.
        std::stable_sort(out.begin(), out.end(),
                         [](const TimedByte& a, const TimedByte& b) { return a.at < b.at; });
        std::int32_t consoleRate = 0;
        if (pty()) {
            // Written now, they would wait in the pty for the next console:
            // on a line they are lost.
            if (!consoleThere()) return;
            consoleRate = senderLine().baud;
        }
        ByteArray bytes;
        std::size_t lost = 0;
        for (const auto& b : out) {
            // A console set to another rate receives nothing it can use.
            if (pty() && b.line.baud != consoleRate) {
                ++lost;
                continue;
            }
            bytes.push_back(b.value);
        }
        if (tcp() && fd_.get() < 0) {
            if (opts_.log) log(std::to_string(bytes.size()) + " reply characters lost (no console)");
            return;
        }
        if (opts_.splitMs > 0) {
            // Held until the reply is whole, then sent in two pieces.
            held_.insert(held_.end(), bytes.begin(), bytes.end());
            lastHeld_ = now;
            bytes.clear();
        }
        const std::size_t done = writeOut(bytes.data(), bytes.size());
        lost += bytes.size() - done;
        if (lost > 0 && opts_.log)
            log(std::to_string(lost) +
                " reply characters lost (console at another rate, or not reading)");
    }

    void watchState(Micros now) {
        for (std::size_t k = 0; k < modules_.size(); ++k) {
            const bool restarting = modules_[k]->Restarting(now);
            if (restarting != restarting_[k]) {
                restarting_[k] = restarting;
                if (opts_.log)
                    log(who(k) + (restarting ? "restarting" : "back after the restart"));
            }
        }
        if (!(first().Line() == applied_)) {
            applied_ = first().Line();
            if (opts_.log) log("line now " + Describe(applied_));
            if (!pty() && !tcp() && !SetLine(fd_.get(), applied_, TCSADRAIN))
                std::fprintf(stderr, "tk52-sim: cannot set %s to %s\n", path_.c_str(),
                             Describe(applied_).c_str());
        }
    }

    void log(const std::string& text) const {
        const double s = static_cast<double>(Now()) / 1e6;
        std::fprintf(stderr, "[%10.3f] %s\n", s, text.c_str());
    }

    // The log lines of module k begin with its station when there are several.
    std::string who(std::size_t k) const {
        if (modules_.size() < 2) return {};
        return "station " + std::to_string(modules_[k]->Address()) + ": ";  // as it is now
    }

    void logExchange(std::size_t k, const Exchange& ex) const {
        if (!opts_.log) return;
        // With several modules, a request for another station is not worth a line each.
        if (modules_.size() > 1 && ex.outcome == Outcome::OtherStation) return;
        const std::string w = who(k);
        log(w + "request " + GetHEXString(ex.request));
        switch (ex.outcome) {
            case Outcome::Answered:
            case Outcome::Exception:
                log(w + (ex.outcome == Outcome::Exception ? "exception " : "reply   ") +
                    GetHEXString(ex.reply));
                break;
            case Outcome::OtherStation:
                log(w + "no reply: another station");
                break;
            case Outcome::BadFrame:
                log(w + "no reply: wrong CRC or too short");
                break;
            case Outcome::Garbled:
                log(w + "no reply: not sent at the module's line settings (" +
                    Describe(modules_[k]->Line()) + ")");
                break;
            case Outcome::Broadcast:
                log(w + "no reply: station 0 is answered by the first module");
                break;
        }
    }

    const SimOptions& opts_;
    Micros t0_;
    std::vector<std::unique_ptr<Module>> modules_;
    Fd fd_;  // the line; on --tcp the connected console (or none)
    Fd listen_;
    std::string clientName_;
    // --split: the reply being held until it is whole, and its second half.
    std::vector<std::uint8_t> held_;
    Micros lastHeld_ = 0;
    std::vector<std::uint8_t> splitRest_;
    Micros splitDue_ = 0;
    OpenWatch opens_;
    std::string path_;
    Micros lastRx_ = 0;
    std::vector<bool> restarting_;
    bool consoleThere_ = false;
    LineSettings applied_;
};

}  // namespace

std::int32_t RateOfSpeed(speed_t speed) {
    for (const auto& row : kSpeeds)
        if (row.code == speed) return row.rate;
    return 0;
}

std::optional<speed_t> SpeedOfRate(std::int32_t rate) {
    for (const auto& row : kSpeeds)
        if (row.rate == rate) return row.code;
    return std::nullopt;
}

LineSettings VisibleLine(const termios& t, Parity assumedParity) {
    LineSettings l;
    l.baud = RateOfSpeed(cfgetospeed(&t));
    l.dataBits = 8;
    l.parity = assumedParity;
    l.stopHalves = (t.c_cflag & CSTOPB) ? 4 : 2;
    return l;
}

int Serve(const SimOptions& options, const volatile std::sig_atomic_t* stop,
          const sigset_t& waitMask) {
    Server server(options, MonotonicMicros());
    return server.Run(stop, waitMask);
}

}  // namespace tk52::sim
