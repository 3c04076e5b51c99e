// tk52-gateway's configuration: one TOML file an administrator writes by
// hand. Load() reads and checks it whole; every mistake is named by its line
// and key, so that one run of --check shows them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tk52::gateway {

// The settings the broker may write, as a module's `writes` names them.
// Station, rate, parity and stop bits are never among them: a wrong one from
// the broker would take the module off its line.
enum class Writable { Offset1, Offset2, Offset3, Offset4, Sensor };

// The names of the writable settings, in the order of the enum.
const std::vector<std::string>& WritableNames();
std::optional<Writable> WritableOf(const std::string& name);

struct ModuleConfig {
    int station = 1;
    std::string name;           // in topics
    double intervalSeconds = 5;  // between readings
    std::vector<Writable> writes;
    bool May(Writable w) const;
};

enum class LineParity { None, Odd, Even };

struct LineConfig {
    std::string port;  // "/dev/ttyUSB0", "COM3", "tcp://host:port", "rfc2217://host:port"
    int baud = 9600;
    LineParity parity = LineParity::None;
    int stopBits = 1;
    // How long a module may take to answer; 0: the console's reply time at the rate.
    int timeoutMs = 0;
    std::vector<ModuleConfig> modules;
};

struct BrokerConfig {
    std::string host = "localhost";
    int port = 0;  // 0: 1883, or 8883 with TLS
    std::string prefix = "tk52";
    std::string journal = "/var/lib/tk52-gateway/journal";
    double journalMaxMb = 64;
    bool discovery = false;
    std::string discoveryPrefix = "homeassistant";
    std::string clientId;  // empty: "tk52-gateway-<name>"
    int keepaliveSeconds = 30;
    // The longest wait between two attempts to connect (1, 2, 4, … seconds up to it).
    int retryMaxSeconds = 30;
    std::string user;
    std::string passwordFile;
    std::string caFile;  // TLS when set
    std::string certFile;
    std::string keyFile;

    bool Tls() const { return !caFile.empty(); }
    int Port() const { return port != 0 ? port : Tls() ? 8883 : 1883; }
    std::uint64_t JournalMaxBytes() const {
        return static_cast<std::uint64_t>(journalMaxMb * 1024.0 * 1024.0);
    }
};

struct Config {
    std::string name;
    BrokerConfig broker;
    std::vector<LineConfig> lines;
    // Seconds between `stats` messages.
    int statsSeconds = 60;

    std::string ClientId() const {
        return broker.clientId.empty() ? "tk52-gateway-" + name : broker.clientId;
    }
    std::size_t ModuleCount() const;
};

// One mistake: the line of the file (0 when the file has none to give), the
// key ("line[2].module[1].interval") and what is wrong.
struct ConfigError {
    int line = 0;
    std::string key;
    std::string message;
};

struct LoadedConfig {
    Config config;
    std::vector<ConfigError> errors;  // empty: the file is good
    bool ok() const { return errors.empty(); }
};

// Reads and checks the file at `path`. The files it names (password, CA,
// certificate, key) must be readable.
LoadedConfig LoadConfig(const std::string& path);
// The same from text; `path` only names it in messages and resolves nothing.
LoadedConfig ParseConfig(const std::string& text, const std::string& path);

// "FILE:LINE: KEY: message" (no LINE when there is none).
std::string FormatError(const std::string& path, const ConfigError& e);

// A name that may stand in a topic level: letters, digits, '-', '_' and '.'.
bool IsTopicName(const std::string& name);

// "1 line", "3 lines": a count with its noun, for the gateway's log lines.
inline std::string Count(std::size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace tk52::gateway
