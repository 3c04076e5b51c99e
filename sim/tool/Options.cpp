/*
 * Turns the command line into SimOptions, and those into one ModuleConfig for each station on the
 * line. ParseOptions walks the arguments once, stops at the first bad one and checks combinations
 * at the end; the small parsers above it report bad text as nullopt and leave the wording of the
 * error to it. ModuleConfigs then copies the shared module settings for each address and fills in
 * what differs between modules. When an option is repeated the last value holds, except that
 * --open adds channels.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>

#include "tk52/protocol/Registers.h"

namespace tk52::sim {

namespace {

// The whole text must be a number within lo..hi, both included. from_chars takes no blanks and no
// plus sign, and the test of p against end refuses trailing text such as "12x".
std::optional<long> ParseInt(std::string_view s, long lo, long hi) {
    long v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v, 10);
    if (s.empty() || ec != std::errc{} || p != end || v < lo || v > hi) return std::nullopt;
    return v;
}

// A temperature in degrees with at most one decimal ("25.3", "-5", "0.5"),
// as tenths.
std::optional<std::int16_t> ParseTenths(std::string_view s) {
    if (s.empty() || s.size() > 16) return std::nullopt;
    // Plain decimal notation only: no blanks, hexadecimal or exponent, which
    // strtod would take as well ("0x10" is no temperature of 16 degrees).
    std::size_t digits = 0, points = 0;
    // A sign counts only as the first character, so "5-" fails here, while a lone "-" or "."
    // passes the loop and fails the digit count after it.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else if (!((c == '-' || c == '+') && i == 0)) {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    const std::string text(s);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    // Rounds to the nearest tenth, so "25.36" becomes 253.6 and then 254. The accepted range,
    // -200.0 to 327.6 degrees, also keeps the cast to 16 bits exact.
    const double tenths = std::round(v * 10.0);
    // -2048 is the module's error value: a reading never has it
    if (tenths < -2000.0 || tenths > 3276.0) return std::nullopt;
    return static_cast<std::int16_t>(tenths);
}

// Compares the text itself, so "9600" matches but "09600" does not. The result is the position in
// the device's own list, and the entry at kBaudIndexUnsupported cannot be chosen.
std::optional<int> DeviceBaudIndex(std::string_view rate) {
    for (std::size_t i = 0; i < kDeviceBaudList.size(); ++i) {
        if (static_cast<int>(i) == kBaudIndexUnsupported) continue;
        if (kDeviceBaudList[i] == rate) return static_cast<int>(i);
    }
    return std::nullopt;
}

// A comma-separated list of whole numbers within lo..hi, none repeated;
// `repeated`, when given, is set to a number the list holds twice.
std::optional<std::vector<long>> ParseIntList(std::string_view s, long lo, long hi,
                                              std::optional<long>* repeated = nullptr) {
    std::vector<long> out;
    for (;;) {
        // Without a comma, substr takes all that is left, and the list ends after this number. A
        // trailing comma leaves an empty piece, which ParseInt refuses, so "1,2," is an error.
        const auto comma = s.find(',');
        const auto n = ParseInt(s.substr(0, comma), lo, hi);
        if (!n) return std::nullopt;
        // Compares values, not text, so "3,03" is a repeat too. The caller tells a repeat from
        // other errors by whether `repeated` was set.
        for (long seen : out)
            if (seen == *n) {
                if (repeated) *repeated = *n;
                return std::nullopt;
            }
        out.push_back(*n);
        if (comma == std::string_view::npos) return out;
        s.remove_prefix(comma + 1);
    }
}

}  // namespace

// Expects the options as ParseOptions leaves them: no more IDs than addresses, and the IDs all
// different.
std::vector<ModuleConfig> ModuleConfigs(const SimOptions& options) {
    std::vector<ModuleConfig> configs;
    // IDs are unique on a line, as real modules' are: a module without one of
    // its own takes the next after the module before it that no module holds.
    std::set<std::uint16_t> taken(options.ids.begin(), options.ids.end());
    // The ID given to the module before, from which the search for a free one starts.
    std::uint16_t previous = options.module.hardwareId;
    for (std::size_t k = 0; k < options.addresses.size(); ++k) {
        // Rate, stop bits, parity and temperatures come from the one shared set, so the modules on
        // a line start out with the same line settings.
        ModuleConfig c = options.module;
        c.address = options.addresses[k];
        if (k < options.ids.size()) {
            c.hardwareId = options.ids[k];
        } else if (k == 0) {
            c.hardwareId = options.module.hardwareId;
        } else {
            // The given IDs are all in taken from the start, so a later module cannot take one of
            // them. With addresses 1,2,3 and IDs 7,6 the third module tries 7, finds it held and
            // gets 8. The 16-bit value wraps, so 65535 is followed by 0; at most 247 stations
            // leave plenty of free IDs.
            c.hardwareId = static_cast<std::uint16_t>(previous + 1);
            while (taken.count(c.hardwareId) != 0) ++c.hardwareId;
        }
        taken.insert(c.hardwareId);
        previous = c.hardwareId;
        // Gives each module on the line a seed of its own, while the same options yield the same
        // seeds in every run.
        c.seed = options.module.seed + static_cast<std::uint32_t>(k);
        // If several modules answered station 0, their replies would overlap on the shared line.
        c.answersBroadcast = k == 0;
        configs.push_back(c);
    }
    return configs;
}

// The option names, ranges and defaults here are plain text, so a change in ParseOptions or in the
// default settings has to be repeated by hand.
std::string UsageText() {
    return "Usage: tk52-sim [options]\n"
           "Serves a simulated TK52 module (Modbus RTU slave) on a pseudo-terminal and\n"
           "prints the terminal's path on one line. Stops on SIGINT or SIGTERM.\n"
           "\n"
           "  --link PATH        also make a symbolic link to the line at PATH (removed at exit)\n"
           "  --device PATH      serve an existing serial device instead of a pseudo-terminal\n"
           "  --tcp HOST:PORT    serve as a raw-TCP serial device server on HOST:PORT instead\n"
           "                     (port 0: a free one); one client at a time, others refused;\n"
           "                     prints tcp://HOST:PORT\n"
           "  --split MS         send every reply in two pieces MS milliseconds apart, as a\n"
           "                     network may deliver it (0..5000, default 0: in one piece)\n"
           "  --late MS          send every reply MS milliseconds late (0..5000, default 0)\n"
           "  --twice            send every reply twice, back to back\n"
           "  --address N[,N...] station address, 1..247 (default 1); several addresses\n"
           "                     serve one module each on the same line, as on a shared\n"
           "                     bus: each answers its own station, station 0 only the first\n"
           "  --baud RATE        the module's rate: 300 600 1200 2400 4800 9600 19200 38400\n"
           "                     56000 57600 115200 (default 9600)\n"
           "  --stop 1|1.5|2     the module's stop bits (default 1)\n"
           "  --parity none|odd|even  the module's parity (default none)\n"
           "  --id N[,N...]      hardware identification number, 0..65535 (default 14972),\n"
           "                     one per module; a module without one gets the next ID\n"
           "                     after the module before it that no module holds\n"
           "  --temps T1,T2,T3,T4  set temperatures of the four channels in degrees\n"
           "                     (default 25.3,24.8,26.1,23.9)\n"
           "  --module-temp T    temperature inside the module in degrees (default 31.5)\n"
           "  --open CH          channel CH (1..4) has an open sensor; may be repeated\n"
           "  --no-drift         readings stay exactly at their set values\n"
           "  --swing T          the drift's slow swing either way, 0..100 degrees (default 0.3)\n"
           "  --refuse-writes    refuse every write with exception 04 (device failure), as a\n"
           "                     module whose settings memory has failed\n"
           "  --log              log every request and reply on standard error, in hex\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "A new station address holds at once; a new rate, stop bits or parity at the\n"
           "next restart. Writing the reset code within 2 seconds of power-up or restart\n"
           "restores 9600 8N1 and station address 1.\n";
}

// On failure, ok is false, error says why, and options holds whatever was set before the bad
// argument. Flags such as --help do not end the parsing, so an error after them still fails the
// call.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions r;
    SimOptions& o = r.options;
    auto fail = [&r](const std::string& why) {
        r.ok = false;
        r.error = why;
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--log") {
            o.log = true;
            continue;
        }
        if (a == "--no-drift") {
            o.module.drift = false;
            continue;
        }
        if (a == "--refuse-writes") {
            o.module.refusesWrites = true;
            continue;
        }
        if (a == "--twice") {
            o.twice = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        // Decides which options use up the next argument. A new option with a value must be added
        // here and in the chain below: listed only here, it would be accepted without effect;
        // handled only below, it would be refused as unknown.
        static const char* const kValueOptions[] = {"--link", "--device", "--tcp", "--split", "--late",
                                                    "--address", "--baud",
                                                    "--stop", "--parity", "--id", "--temps",
                                                    "--module-temp", "--open", "--swing"};
        const bool takesValue = std::find(std::begin(kValueOptions), std::end(kValueOptions),
                                          a) != std::end(kValueOptions);
        if (!takesValue) {
            if (a.rfind("-", 0) == 0) return fail("unknown option: " + a);
            return fail("unknown argument: " + a);
        }
        if (i + 1 >= args.size()) return fail(a + " needs a value");
        // Taken as it stands even if it begins with a dash, so that "--module-temp -5" works.
        const std::string& v = args[i + 1];
        const std::string bad = "bad value for " + a + ": " + v;
        if (a == "--link") {
            if (v.empty()) return fail(bad);
            o.link = v;
        } else if (a == "--device") {
            if (v.empty()) return fail(bad);
            o.device = v;
        } else if (a == "--tcp") {
            // The last colon separates the port, because an IPv6 host contains colons itself. An
            // empty host is refused here, and an empty port by ParseInt.
            const auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) return fail(bad + " (HOST:PORT)");
            const auto port = ParseInt(std::string_view(v).substr(colon + 1), 0, 65535);
            if (!port) return fail(bad + " (the port is 0 to 65535)");
            o.tcpHost = v.substr(0, colon);
            // Brackets only set an IPv6 host apart from the port, so they are removed before it is
            // stored.
            if (o.tcpHost.size() > 2 && o.tcpHost.front() == '[' && o.tcpHost.back() == ']')
                o.tcpHost = o.tcpHost.substr(1, o.tcpHost.size() - 2);
            // Port 0 is a valid choice, which is why the checks at the end test for >= 0 and not
            // for non-zero.
            o.tcpPort = static_cast<int>(*port);
        } else if (a == "--split") {
            const auto ms = ParseInt(v, 0, 5000);
            if (!ms) return fail(bad);
            o.splitMs = static_cast<int>(*ms);
        } else if (a == "--late") {
            const auto ms = ParseInt(v, 0, 5000);
            if (!ms) return fail(bad);
            o.lateMs = static_cast<int>(*ms);
        } else if (a == "--address") {
            // Set only when the list repeats a number, which selects the more precise of the two
            // messages.
            std::optional<long> twice;
            const auto list = ParseIntList(v, 1, 247, &twice);
            if (!list && twice)
                return fail(bad + " (station " + std::to_string(*twice) +
                            " twice: each module has a station of its own)");
            if (!list) return fail(bad);
            // Replaces the default station or an earlier --address instead of adding to it.
            o.addresses.clear();
            for (long n : *list) o.addresses.push_back(static_cast<std::uint8_t>(n));
            o.module.address = o.addresses.front();
        } else if (a == "--baud") {
            const auto idx = DeviceBaudIndex(v);
            if (!idx) return fail(bad);
            o.module.baudIndex = *idx;
        } else if (a == "--stop") {
            if (v == "1" || v == "1.0") {
                o.module.stopIndex = 0;
            } else if (v == "1.5") {
                o.module.stopIndex = 1;
            } else if (v == "2" || v == "2.0") {
                o.module.stopIndex = 2;
            } else {
                return fail(bad);
            }
        } else if (a == "--parity") {
            if (v == "none") {
                o.module.parityIndex = 0;
            } else if (v == "odd") {
                o.module.parityIndex = 1;
            } else if (v == "even") {
                o.module.parityIndex = 2;
            } else {
                return fail(bad);
            }
        } else if (a == "--id") {
            std::optional<long> twice;
            const auto list = ParseIntList(v, 0, 65535, &twice);
            if (!list && twice)
                return fail(bad + " (ID " + std::to_string(*twice) +
                            " twice: IDs are unique on a line)");
            if (!list) return fail(bad);
            o.ids.clear();
            for (long n : *list) o.ids.push_back(static_cast<std::uint16_t>(n));
            o.module.hardwareId = o.ids.front();
        } else if (a == "--temps") {
            // Collected in a local first, so channelTenths changes only once all four values are
            // good.
            std::array<std::int16_t, 4> t{};
            std::size_t start = 0;
            for (std::size_t ch = 0; ch < 4; ++ch) {
                const auto comma = v.find(',', start);
                const bool last = ch == 3;
                // Demands exactly four values: a comma must follow each of the first three and
                // none the fourth. "1,2,3" fails at the third value, "1,2,3,4,5" at the fourth.
                if (last != (comma == std::string::npos)) return fail(bad);
                // For the last value comma is npos, and substr cuts the oversized length to what
                // is left.
                const auto piece = std::string_view(v).substr(start, comma - start);
                const auto tenths = ParseTenths(piece);
                if (!tenths) return fail(bad);
                t[ch] = *tenths;
                start = comma + 1;
            }
            o.module.channelTenths = t;
        } else if (a == "--swing") {
            const auto tenths = ParseTenths(v);
            // The limits are in tenths, so 1000 stands for 100 degrees, and "0.3" is stored as 3.
            if (!tenths || *tenths < 0 || *tenths > 1000) return fail(bad);
            o.module.swingTenths = *tenths;
        } else if (a == "--module-temp") {
            const auto tenths = ParseTenths(v);
            if (!tenths) return fail(bad);
            o.module.moduleTempTenths = *tenths;
        } else if (a == "--open") {
            const auto n = ParseInt(v, 1, 4);
            if (!n) return fail(bad);
            // Channels count from 1 on the command line and from 0 in the array. Other channels
            // opened earlier stay open.
            o.module.channelOpen[static_cast<std::size_t>(*n - 1)] = true;
        }
        // Steps over the value just used; the loop's own increment then moves to the next option.
        ++i;
    }
    // Checked after the loop so that the order of the options does not matter: --id may come
    // before the --address that makes room for its IDs.
    if (o.ids.size() > o.addresses.size()) return fail("more IDs than modules (--address)");
    if (o.tcpPort >= 0 && !o.device.empty()) return fail("--tcp and --device exclude each other");
    if (o.tcpPort >= 0 && !o.link.empty()) return fail("--link needs a line, not --tcp");
    r.ok = true;
    return r;
}

}  // namespace tk52::sim
