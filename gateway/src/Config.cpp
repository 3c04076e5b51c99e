/*
 * Turns the gateway's TOML text into a LoadedConfig: the settings read, and a list of what is
 * wrong with them. Both entry points go through Parse, which hands well-formed TOML to Check; from
 * there one reader for each kind of table fills its part of the Config through a TableCheck. A bad
 * value is noted and reading goes on, so one run can report many mistakes. The readers share one
 * error list, which is put in file order at the end. A Config that comes with errors may be half
 * filled, so the list has to be looked at first.
 */
#include "tk52/gateway/Config.h"
#include "tk52/protocol/Stations.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <toml++/toml.h>
#include <unistd.h>

#include "tk52/protocol/ListTexts.h"

namespace tk52::gateway {
namespace {

// The rates a line may run: those of the console's port panel.
bool IsLineRate(std::int64_t rate) {
    for (const ModuleRate& r : kModuleRates)
        if (rate == r.rate) return true;
    return false;
}

// Takes the texts from the same table that IsLineRate searches, so a rate added there is both
// accepted and named in the message.
std::string LineRates() {
    std::string out;
    for (const ModuleRate& r : kModuleRates) {
        if (!out.empty()) out += ' ';
        out += r.text;
    }
    return out;
}

// Walks one table of the file: each key taken is checked, and whatever is
// left at the end is an unknown key.
class TableCheck {
  public:
    // Keeps the table and the error list by reference, so both must outlive the check. `path` is
    // where the table stands in the file, empty for the root; `line` serves for missing keys,
    // which have no line of their own.
    TableCheck(const toml::table& table, std::string path, int line,
               std::vector<ConfigError>& errors)
        : table_(table), path_(std::move(path)), line_(line), errors_(errors) {}

    // Runs whenever a reader returns, early returns included. A key counts as known only once it
    // has gone through take().
    ~TableCheck() {
        for (const auto& [key, node] : table_) {
            const std::string k(key.str());
            if (taken_.count(k)) continue;
            error(node, k, "unknown key");
        }
    }

    // Key "port" in table "line[2]" becomes "line[2].port"; in the root a key stays as it is.
    std::string Key(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    void error(const toml::node& node, const std::string& key, const std::string& message) {
        errors_.push_back({LineOf(node), Key(key), message});
    }
    // For a key that is not there: the error is put on the line of its table.
    void errorHere(const std::string& key, const std::string& message) {
        errors_.push_back({line_, Key(key), message});
    }

    const toml::node* take(const std::string& key) {
        // Marked even when the table lacks it, which does no harm, as the destructor looks only at
        // keys that exist.
        taken_.insert(key);
        return table_.get(key);
    }

    // `out` stays as it was when the key is missing or of another type. An empty text is reported
    // but still stored, so that later checks, which pass over empty values, do not complain about
    // it again.
    void String(const std::string& key, std::string& out, bool required = false) {
        const toml::node* n = take(key);
        if (!n) {
            if (required) errorHere(key, "missing; give it as a text in quotes");
            return;
        }
        if (const auto* s = n->as_string()) {
            out = s->get();
            if (out.empty()) error(*n, key, "must not be empty");
        } else {
            error(*n, key, "must be a text in quotes");
        }
    }

    // A whole number from lo to hi; `ok` tells whether one was given and good.
    bool Integer(const std::string& key, int& out, std::int64_t lo, std::int64_t hi,
                 bool required = false) {
        const toml::node* n = take(key);
        if (!n) {
            if (required) errorHere(key, "missing; give a whole number from " + std::to_string(lo) +
                                             " to " + std::to_string(hi));
            return false;
        }
        const auto* i = n->as_integer();
        // Compared in 64 bits before the cast below, so 5000000000 is refused and not cut down to
        // some other int. This holds only while `lo` and `hi` themselves fit an int. On a refusal
        // `out` keeps its value.
        if (!i || i->get() < lo || i->get() > hi) {
            error(*n, key, "must be a whole number from " + std::to_string(lo) + " to " +
                               std::to_string(hi));
            return false;
        }
        out = static_cast<int>(i->get());
        return true;
    }

    // A number above 0 and at most hi (a whole number or with a decimal point).
    void Positive(const std::string& key, double& out, double hi, const std::string& unit) {
        const toml::node* n = take(key);
        if (!n) return;
        // TOML keeps 5 and 5.0 apart as integer and float, and both are taken. For any other type
        // `v` stays empty and the next test refuses it.
        std::optional<double> v;
        if (const auto* i = n->as_integer()) v = static_cast<double>(i->get());
        if (const auto* f = n->as_floating_point()) v = f->get();
        // TOML floats can be inf or nan. Both comparisons are false for nan, so without the test
        // for a finite value it would pass.
        if (!v || !std::isfinite(*v) || *v <= 0 || *v > hi) {
            std::ostringstream s;
            s << "must be a number of " << unit << " above 0 and at most " << hi;
            error(*n, key, s.str());
            return;
        }
        out = *v;
    }

    void Bool(const std::string& key, bool& out) {
        const toml::node* n = take(key);
        if (!n) return;
        if (const auto* b = n->as_boolean()) {
            out = b->get();
        } else {
            error(*n, key, "must be true or false");
        }
    }

    // Static and public, since the line of a subtable is needed before a TableCheck for it exists.
    static int LineOf(const toml::node& n) { return static_cast<int>(n.source().begin.line); }

  private:
    const toml::table& table_;
    std::string path_;
    int line_;
    std::vector<ConfigError>& errors_;
    std::set<std::string> taken_;
};

// Tells only what the process's real user may do at this moment; opening the file later can still
// fail.
bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// An empty value was not given or has been reported already, so it is passed over. `value` must
// have come from `key` in this very table, because the node found there is dereferenced for its
// line.
void CheckFile(TableCheck& t, const toml::table& table, const std::string& key,
               const std::string& value, bool resolveFiles) {
    if (value.empty() || !resolveFiles) return;
    if (!Readable(value)) {
        const toml::node* n = table.get(key);
        t.error(*n, key, "cannot read \"" + value + "\"");
    }
}

// The names become levels of MQTT topics, where '/', '+' or '#' would change which topic is meant.
// An empty name is passed over here, as String has already reported it.
void CheckTopicName(TableCheck& t, const toml::table& table, const std::string& key,
                    const std::string& value) {
    if (value.empty() || IsTopicName(value)) return;
    t.error(*table.get(key), key,
            "\"" + value + "\" may hold only letters, digits, '-', '_' and '.' (it stands in topics)");
}

// Reads the keys one by one first, then checks those that depend on each other. A key left out
// keeps the value BrokerConfig starts with.
void ReadBroker(const toml::table& table, int line, BrokerConfig& b, std::vector<ConfigError>& errors,
                bool resolveFiles) {
    TableCheck t(table, "broker", line, errors);
    t.String("host", b.host);
    t.Integer("port", b.port, 1, 65535);
    t.String("prefix", b.prefix);
    if (!b.prefix.empty()) {
        // A slash at either end, or two in a row, would make an empty level; '+' and '#' are
        // wildcards, which a topic published to cannot hold. "plant/tk52" passes, while "/tk52",
        // "tk52/" and "a//b" do not.
        const bool bad = b.prefix.front() == '/' || b.prefix.back() == '/' ||
                         b.prefix.find_first_of("+#") != std::string::npos ||
                         b.prefix.find("//") != std::string::npos;
        if (bad)
            t.error(*table.get("prefix"), "prefix",
                    "must be topic levels without '+', '#' or an empty level, e.g. \"tk52\" or "
                    "\"plant/tk52\"");
    }
    t.String("journal", b.journal);
    t.Positive("journal_max_mb", b.journalMaxMb, 1024.0 * 1024.0, "megabytes");
    t.Bool("discovery", b.discovery);
    t.String("discovery_prefix", b.discoveryPrefix);
    t.String("client_id", b.clientId);
    t.Integer("keepalive", b.keepaliveSeconds, 5, 3600);
    t.Integer("retry_max", b.retryMaxSeconds, 1, 3600);
    t.String("user", b.user);
    t.String("password_file", b.passwordFile);
    t.String("ca_file", b.caFile);
    t.String("cert_file", b.certFile);
    t.String("key_file", b.keyFile);
    if (const toml::node* n = table.get("password"))
        t.error(*n, "password",
                "a password is never kept in this file: put it alone in a file readable only by "
                "the gateway and name that file with password_file");
    if (!b.passwordFile.empty() && b.user.empty())
        t.error(*table.get("password_file"), "password_file", "needs user as well");
    // True when exactly one of the two is given: with cert_file alone the sides are true and
    // false, with both or neither they are equal.
    if (!b.certFile.empty() != !b.keyFile.empty()) {
        // The error goes to the key that is there, as the missing one has no line to point at.
        const std::string given = b.certFile.empty() ? "key_file" : "cert_file";
        t.error(*table.get(given), given, "a client certificate needs both cert_file and key_file");
    }
    if (!b.certFile.empty() && b.caFile.empty())
        t.error(*table.get("cert_file"), "cert_file", "a client certificate needs ca_file (TLS)");
    CheckFile(t, table, "password_file", b.passwordFile, resolveFiles);
    CheckFile(t, table, "ca_file", b.caFile, resolveFiles);
    CheckFile(t, table, "cert_file", b.certFile, resolveFiles);
    CheckFile(t, table, "key_file", b.keyFile, resolveFiles);
}

// Fills one module; `path` names it in messages, e.g. "line[1].module[2]". Without `writes` the
// list stays empty, and the gateway then does not listen for settings for this module.
void ReadModule(const toml::table& table, const std::string& path, int line, ModuleConfig& m,
                std::vector<ConfigError>& errors) {
    TableCheck t(table, path, line, errors);
    t.Integer("station", m.station, kFirstStation, kLastStation, true);
    t.String("name", m.name, true);
    CheckTopicName(t, table, "name", m.name);
    t.Positive("interval", m.intervalSeconds, 86400, "seconds");
    if (m.intervalSeconds < 0.05) {
        t.error(*table.get("interval"), "interval", "must be at least 0.05 seconds");
    }
    const toml::node* w = t.take("writes");
    if (!w) return;
    const auto* list = w->as_array();
    if (!list) {
        t.error(*w, "writes", "must be a list of setting names, e.g. [\"offset1\", \"sensor\"]");
        return;
    }
    // A bad entry is reported and skipped while the good ones around it are kept. Messages count
    // from 1, so the second entry is "writes[2]".
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::node& item = *list->get(i);
        const auto* s = item.as_string();
        const std::string key = "writes[" + std::to_string(i + 1) + "]";
        if (!s) {
            t.error(item, key, "must be a setting name in quotes");
            continue;
        }
        const std::string name = s->get();
        // Tested before the general lookup, which would refuse these names too, but without giving
        // the reason.
        if (name == "station" || name == "address" || name == "baud" || name == "rate" ||
            name == "parity" || name == "stop") {
            t.error(item, key,
                    "\"" + name + "\" is never written from the broker: a wrong value would take "
                    "the module off its line");
            continue;
        }
        const auto which = WritableOf(name);
        if (!which) {
            std::string names;
            for (const auto& n : WritableNames()) names += (names.empty() ? "" : " ") + n;
            t.error(item, key, "\"" + name + "\" is no setting; the broker may write " + names);
            continue;
        }
        // A setting listed twice is kept once.
        if (!m.May(*which)) m.writes.push_back(*which);
    }
}

// Reads the line's own settings first and its modules last, so the settings are checked even when
// a missing or wrong module list ends the function early.
void ReadLine(const toml::table& table, const std::string& path, int line, LineConfig& l,
              std::vector<ConfigError>& errors) {
    TableCheck t(table, path, line, errors);
    t.String("port", l.port, true);
    // Only the start of the text is looked at (rfind at position 0): a URL scheme, a '/' or COM.
    // The rest is left to whoever opens the port.
    if (!l.port.empty() && l.port.rfind("tcp://", 0) != 0 && l.port.rfind("rfc2217://", 0) != 0 &&
        l.port.front() != '/' && l.port.rfind("COM", 0) != 0)
        t.error(*table.get("port"), "port",
                "\"" + l.port + "\" is no port: give a device (/dev/ttyUSB0), COMn, "
                "tcp://host:port or rfc2217://host:port");
    // Fetched for the line of the error. Integer returns true only for a key that is there, so the
    // node is not null where it is dereferenced.
    const toml::node* baud = table.get("baud");
    if (t.Integer("baud", l.baud, 1, 10'000'000) && !IsLineRate(l.baud))
        t.error(*baud, "baud", "must be one of " + LineRates());
    // Stays empty when the key is missing or its value was no text. Both then count as no parity,
    // so that one mistake gives one message.
    std::string parity;
    t.String("parity", parity);
    if (parity == "none" || parity.empty()) {
        l.parity = LineParity::None;
    } else if (parity == "odd") {
        l.parity = LineParity::Odd;
    } else if (parity == "even") {
        l.parity = LineParity::Even;
    } else {
        t.error(*table.get("parity"), "parity", "must be \"none\", \"odd\" or \"even\"");
    }
    const toml::node* stop = table.get("stop");
    if (t.Integer("stop", l.stopBits, 1, 2) && l.stopBits != 1 && l.stopBits != 2)
        t.error(*stop, "stop", "must be 1 or 2");
    // Given in seconds and kept in milliseconds, rounded to the nearest: 0.25 becomes 250. Without
    // the key, or when its value is refused, the result is 0.
    double timeout = 0;
    t.Positive("timeout", timeout, 60, "seconds");
    l.timeoutMs = static_cast<int>(std::lround(timeout * 1000.0));

    const toml::node* modules = t.take("module");
    if (!modules) {
        t.errorHere("module", "a line needs at least one [[line.module]]");
        return;
    }
    const auto* list = modules->as_array();
    // Past this test each entry is a table, which the unchecked as_table() in the loop relies on.
    if (!list || !list->is_array_of_tables()) {
        t.error(*modules, "module", "must be tables, each under [[line.module]]");
        return;
    }
    // One set for each line, as a station number only has to be unique among the modules that
    // share a line.
    std::set<int> stations;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const toml::table& mt = *list->get(i)->as_table();
        const std::string mpath = path + ".module[" + std::to_string(i + 1) + "]";
        ModuleConfig m;
        ReadModule(mt, mpath, TableCheck::LineOf(mt), m, errors);
        if (const toml::node* s = mt.get("station"); s && !stations.insert(m.station).second)
            errors.push_back({TableCheck::LineOf(*s), mpath + ".station",
                              "station " + std::to_string(m.station) + " is on this line twice"});
        // Added even when it had errors, so that l.modules[j] goes on matching entry j of the
        // file's array, which Check relies on.
        l.modules.push_back(std::move(m));
    }
}

// Reads the whole tree, then looks for clashes between lines, which the reader of a single line
// cannot see.
LoadedConfig Check(const toml::table& root, bool resolveFiles) {
    LoadedConfig out;
    Config& c = out.config;
    auto& errors = out.errors;
    {
        // Lives in a block of its own, so that its destructor has reported the root's unknown keys
        // before the errors are sorted.
        TableCheck t(root, "", 1, errors);
        t.String("name", c.name, true);
        CheckTopicName(t, root, "name", c.name);
        t.Integer("stats_interval", c.statsSeconds, 1, 86400);
        if (const toml::node* b = t.take("broker")) {
            if (const auto* bt = b->as_table())
                ReadBroker(*bt, TableCheck::LineOf(*b), c.broker, errors, resolveFiles);
            else
                t.error(*b, "broker", "must be a table, [broker]");
        }
        const toml::node* lines = t.take("line");
        // Null both when the key is missing and when it is no array, as for a single [line]; the
        // branches below tell the two apart.
        const auto* list = lines ? lines->as_array() : nullptr;
        if (!lines) {
            t.errorHere("line", "no [[line]]: the gateway would have nothing to read");
        } else if (!list || !list->is_array_of_tables()) {
            t.error(*lines, "line", "must be tables, each under [[line]]");
        } else {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const toml::table& lt = *list->get(i)->as_table();
                LineConfig l;
                ReadLine(lt, "line[" + std::to_string(i + 1) + "]", TableCheck::LineOf(lt), l, errors);
                c.lines.push_back(std::move(l));
            }
        }
    }
    // Across the lines: a port read twice, a module name given twice.
    std::set<std::string> ports, names;
    // The readers add one entry for each table, so an index into the Config is also the index in
    // the file; that is how the position of a clash is found. When `line` was missing or of the
    // wrong kind, c.lines is empty and the root is not touched.
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const toml::table& lt = *root["line"].as_array()->get(i)->as_table();
        const auto& l = c.lines[i];
        const std::string lpath = "line[" + std::to_string(i + 1) + "]";
        if (!l.port.empty() && !ports.insert(l.port).second)
            errors.push_back({TableCheck::LineOf(*lt.get("port")), lpath + ".port",
                              "\"" + l.port + "\" is read by another line already"});
        const auto* modules = lt.get_as<toml::array>("module");
        for (std::size_t j = 0; j < l.modules.size() && modules; ++j) {
            const auto& name = l.modules[j].name;
            // Names must differ over all lines and not just within one, because a module's topics
            // are built from its name without its line.
            if (name.empty() || names.insert(name).second) continue;
            const toml::node* n = modules->get(j)->as_table()->get("name");
            errors.push_back({TableCheck::LineOf(*n),
                              lpath + ".module[" + std::to_string(j + 1) + "].name",
                              "module name \"" + name + "\" is used twice"});
        }
    }
    // Unknown keys are added as each table ends and clashes only after the last one, so the list
    // is out of file order until here. The sort is stable: errors on the same line stay in the
    // order they were found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
    return out;
}

// A syntax error ends the parsing, so it comes back alone, without a key and with an otherwise
// untouched Config.
LoadedConfig Parse(const std::string& text, const std::string& path, bool resolveFiles) {
    try {
        const toml::table root = toml::parse(text, path);
        return Check(root, resolveFiles);
    } catch (const toml::parse_error& e) {
        LoadedConfig out;
        out.errors.push_back({static_cast<int>(e.source().begin.line), "", std::string(e.description())});
        return out;
    }
}

}  // namespace

// The order must match the Writable enumeration, as WritableOf turns a position straight into a
// value: "offset3" stands at index 2 and becomes the Writable of value 2.
const std::vector<std::string>& WritableNames() {
    static const std::vector<std::string> names = {"offset1", "offset2", "offset3", "offset4",
                                                   "sensor"};
    return names;
}

// The match is exact, so "Offset1" is not found and gives nullopt.
std::optional<Writable> WritableOf(const std::string& name) {
    const auto& names = WritableNames();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return static_cast<Writable>(it - names.begin());
}

bool ModuleConfig::May(Writable w) const {
    return std::find(writes.begin(), writes.end(), w) != writes.end();
}

std::size_t Config::ModuleCount() const {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.modules.size();
    return n;
}

// Compares with plain ASCII ranges, so the answer does not depend on the locale and accented
// letters are refused. "hall-2" passes; "hall/2" and the empty name do not.
bool IsTopicName(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '-' || ch == '_' || ch == '.';
    });
}

// For text on its own: the password and certificate files it names are not looked for.
LoadedConfig ParseConfig(const std::string& text, const std::string& path) {
    return Parse(text, path, false);
}

LoadedConfig LoadConfig(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LoadedConfig out;
        out.errors.push_back({0, "", "cannot read the file"});
        return out;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return Parse(s.str(), path, true);
}

std::string FormatError(const std::string& path, const ConfigError& e) {
    std::string out = path;
    if (e.line > 0) out += ":" + std::to_string(e.line);
    out += ": ";
    if (!e.key.empty()) out += e.key + ": ";
    return out + e.message;
}

}  // namespace tk52::gateway
