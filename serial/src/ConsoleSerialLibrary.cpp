/*
 * Puts the computer's own ports and network ports behind one serial library. The port map is split
 * by kind once, at construction; after that an operation looks up its port number and is passed
 * on, arguments and result unchanged, to the library that has the port. The split keeps the port
 * numbers, so a number means the same port in the whole map and in the part. Network entries that
 * do not parse are left out and kept as text for the console to show. Ready-read notifications of
 * both libraries are raised again as this object's own, so a listener need not know the kind of
 * port.
 */
#include "tk52/serial/ConsoleSerialLibrary.h"

#include <charconv>
#include <cstdlib>
#include <utility>

namespace tk52 {

// The port map sorted by kind: `all` holds exactly the entries of `local` and `net` together, and
// `skipped` the texts of the entries left out.
struct ConsoleSerialLibrary::Split {
    PortMap all, local, net;
    std::vector<std::string> skipped;
};

ConsoleSerialLibrary::Split ConsoleSerialLibrary::SplitPorts(const PortMap& ports,
                                                             std::vector<std::string> skipped) {
    Split s;
    // Entries the parser had already left out come first in the message, those refused below after
    // them.
    s.skipped = std::move(skipped);
    for (const auto& [n, path] : ports) {
        // A text without a scheme is taken as a device path and is not checked here.
        if (!IsNetworkEntry(path)) {
            s.local[n] = path;
            s.all[n] = path;
            continue;
        }
        std::string why;
        if (!ParseNetAddress(path, &why)) {
            s.skipped.push_back(std::to_string(n) + "=" + path + " (" + why + ")");
            continue;
        }
        s.net[n] = path;
        s.all[n] = path;
    }
    return s;
}

namespace {

// The whole text must be a number from 1 to kTopTimeoutMs, else the fallback holds. "250ms" stops
// the parse at the m and " 250" at the blank, so both give the fallback.
int timeoutOf(const SettingsStore& settings, const char* key, int fallback) {
    const auto text = settings.Value(key);
    if (!text) return fallback;
    int v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size() || v < 1 ||
        v > ConsoleSerialLibrary::kTopTimeoutMs)
        return fallback;
    return v;
}

}  // namespace

ConsoleSerialLibrary::ConsoleSerialLibrary(PortMap ports, NetTiming timing,
                                           NetSerialLibrary::Resolver resolver)
    : ConsoleSerialLibrary(std::move(ports), {}, timing, std::move(resolver)) {}

// One call of ConsolePorts yields both the map and the texts left out; the pair carries the two
// through the delegation.
ConsoleSerialLibrary::ConsoleSerialLibrary(const SettingsStore& settings)
    : ConsoleSerialLibrary(
          [&] {
              std::vector<std::string> skipped;
              PortMap map = ConsolePorts(settings, &skipped);
              return std::make_pair(std::move(map), std::move(skipped));
          }(),
          TimingOf(settings)) {}

// The empty resolver makes the network library use the system's look-up.
ConsoleSerialLibrary::ConsoleSerialLibrary(
    std::pair<PortMap, std::vector<std::string>> parsed, NetTiming timing)
    : ConsoleSerialLibrary(std::move(parsed.first), std::move(parsed.second), timing, {}) {}

ConsoleSerialLibrary::ConsoleSerialLibrary(PortMap ports, std::vector<std::string> skipped,
                                           NetTiming timing, NetSerialLibrary::Resolver resolver)
    : ConsoleSerialLibrary(SplitPorts(ports, std::move(skipped)), timing, std::move(resolver)) {}

ConsoleSerialLibrary::ConsoleSerialLibrary(Split s, NetTiming timing,
                                           NetSerialLibrary::Resolver resolver)
    : ports_(std::move(s.all)),
      skipped_(std::move(s.skipped)),
      local_(std::move(s.local)),
      net_(std::move(s.net), timing, std::move(resolver)) {
    // Both handlers keep `this`, so the object must stay at its address for as long as the two
    // libraries can notify.
    local_.SetReadyReadHandler([this](std::int32_t port) { NotifyReadyRead(port); });
    net_.SetReadyReadHandler([this](std::int32_t port) { NotifyReadyRead(port); });
}

ConsoleSerialLibrary::~ConsoleSerialLibrary() = default;

// Outside Windows TK52_PORTS replaces the settings' map altogether as soon as it is set, even to
// an empty text. `skipped` is filled on that way alone; a map from the settings leaves it as it
// was.
ConsoleSerialLibrary::PortMap ConsoleSerialLibrary::ConsolePorts(
    const SettingsStore& settings, std::vector<std::string>* skipped) {
#if !defined(Q_OS_WIN) && !defined(_WIN32)
    if (const char* env = std::getenv("TK52_PORTS"); env != nullptr)
        return QtSerialLibrary::ParsePortList(env, skipped);
#else
    (void)skipped;
#endif
    return QtSerialLibrary::ConsolePorts(settings);
}

// The defaults of NetTiming serve as fallbacks, key by key: one unusable value does not discard
// the other.
NetTiming ConsoleSerialLibrary::TimingOf(const SettingsStore& settings) {
    NetTiming t;
    t.connectTimeoutMs = timeoutOf(settings, kKeyConnectTimeout, t.connectTimeoutMs);
    t.replyAllowanceMs = timeoutOf(settings, kKeyReplyAllowance, t.replyAllowanceMs);
    return t;
}

// Empty when nothing was left out, so the caller can test the text itself.
std::string ConsoleSerialLibrary::PortMapMessage() const {
    if (skipped_.empty()) return {};
    std::string text = "port map: left out ";
    for (std::size_t i = 0; i < skipped_.size(); ++i) text += (i > 0 ? "; " : "") + skipped_[i];
    return text;
}

// A number that is not in the map goes to the local library too, so an unknown port needs no case
// of its own in the operations below.
SerialLibrary& ConsoleSerialLibrary::route(std::int32_t port) {
    const auto it = ports_.find(port);
    if (it != ports_.end() && IsNetworkEntry(it->second)) return net_;
    return local_;
}

// The cast only shares the look-up: the other overload changes nothing, and its result goes out as
// const again.
const SerialLibrary& ConsoleSerialLibrary::route(std::int32_t port) const {
    return const_cast<ConsoleSerialLibrary*>(this)->route(port);
}

// Comparing addresses tells which library has the port. A network port gives an empty text; its
// failures show in the result of sio_open.
std::string ConsoleSerialLibrary::LastOpenError(std::int32_t port) const {
    return &route(port) == &local_ ? local_.LastOpenError() : std::string();
}

std::string ConsoleSerialLibrary::DevicePath(std::int32_t port) const {
    return route(port).DevicePath(port);
}
std::string ConsoleSerialLibrary::DeviceGroup(std::int32_t port) const {
    return route(port).DeviceGroup(port);
}
std::int32_t ConsoleSerialLibrary::NotSerialKind(std::int32_t port) const {
    return route(port).NotSerialKind(port);
}
std::int32_t ConsoleSerialLibrary::Probe(std::int32_t port) {
    return route(port).Probe(port);
}
int ConsoleSerialLibrary::ReplyAllowanceMs(std::int32_t port) const {
    return route(port).ReplyAllowanceMs(port);
}

bool ConsoleSerialLibrary::ConnectionLost(std::int32_t port) const {
    return route(port).ConnectionLost(port);
}

bool ConsoleSerialLibrary::SetsLineRate(std::int32_t port) const {
    return route(port).SetsLineRate(port);
}
std::int32_t ConsoleSerialLibrary::sio_open(std::int32_t port) {
    return route(port).sio_open(port);
}
std::int32_t ConsoleSerialLibrary::sio_close(std::int32_t port) {
    return route(port).sio_close(port);
}
std::int32_t ConsoleSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baudCode,
                                             std::int32_t mode) {
    return route(port).sio_ioctl(port, baudCode, mode);
}
std::int32_t ConsoleSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode) {
    return route(port).sio_flowctrl(port, mode);
}
std::int32_t ConsoleSerialLibrary::sio_DTR(std::int32_t port, std::int32_t state) {
    return route(port).sio_DTR(port, state);
}
std::int32_t ConsoleSerialLibrary::sio_RTS(std::int32_t port, std::int32_t state) {
    return route(port).sio_RTS(port, state);
}
std::int32_t ConsoleSerialLibrary::sio_getbaud(std::int32_t port) {
    return route(port).sio_getbaud(port);
}
std::int32_t ConsoleSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t* ms) {
    return route(port).sio_GetWriteTimeouts(port, ms);
}
std::int32_t ConsoleSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t ms) {
    return route(port).sio_SetWriteTimeouts(port, ms);
}
std::int32_t ConsoleSerialLibrary::sio_write(std::int32_t port, const std::uint8_t* buf,
                                             std::int32_t len) {
    return route(port).sio_write(port, buf, len);
}
std::int32_t ConsoleSerialLibrary::sio_read(std::int32_t port, std::uint8_t* buf,
                                            std::int32_t len) {
    return route(port).sio_read(port, buf, len);
}

}  // namespace tk52
