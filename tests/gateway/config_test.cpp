// The gateway's configuration: a good file read whole, and every mistake of a
// bad one named by its line and key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tk52/gateway/Config.h"

namespace tk52::gateway {
namespace {

constexpr const char* kGood = R"(# the hall's gateway
name = "hall-2"
[broker]
host = "broker.plant"
port = 1884
prefix = "plant/tk52"
journal = "/tmp/j"
journal_max_mb = 0.5
discovery = true
[[line]]
port = "/dev/ttyUSB0"
baud = 19200
parity = "even"
stop = 2
timeout = 0.4
[[line.module]]
station = 1
name = "oven-1"
interval = 2.5
writes = ["offset1", "sensor"]
[[line.module]]
station = 7
name = "oven-2"
[[line]]
port = "tcp://192.0.2.5:4001"
[[line.module]]
station = 1
name = "kiln"
)";

TEST(GatewayConfig, ReadsEveryKeyOfAGoodFile) {
    const LoadedConfig c = ParseConfig(kGood, "g.toml");
    // front() is evaluated only when the assertion fails, so a clean parse never reaches into an
    // empty error list.
    ASSERT_TRUE(c.ok()) << FormatError("g.toml", c.errors.front());
    EXPECT_EQ(c.config.name, "hall-2");
    EXPECT_EQ(c.config.broker.host, "broker.plant");
    EXPECT_EQ(c.config.broker.Port(), 1884);
    EXPECT_EQ(c.config.broker.prefix, "plant/tk52");
    // The bound is given in units of 1024 * 1024 bytes and may be a fraction: 0.5 becomes 524288.
    EXPECT_EQ(c.config.broker.JournalMaxBytes(), 512u * 1024u);
    EXPECT_TRUE(c.config.broker.discovery);
    ASSERT_EQ(c.config.lines.size(), 2u);
    const LineConfig& l = c.config.lines[0];
    EXPECT_EQ(l.baud, 19200);
    EXPECT_EQ(l.parity, LineParity::Even);
    EXPECT_EQ(l.stopBits, 2);
    // Seconds in the file, whole milliseconds in the structure: 0.4 becomes 400.
    EXPECT_EQ(l.timeoutMs, 400);
    // Fatal, as the indexing below needs both modules.
    ASSERT_EQ(l.modules.size(), 2u);
    EXPECT_EQ(l.modules[0].intervalSeconds, 2.5);
    EXPECT_TRUE(l.modules[0].May(Writable::Offset1));
    EXPECT_TRUE(l.modules[0].May(Writable::Sensor));
    // Rights are granted one by one: "offset1" and "sensor" in the list leave Offset2 refused.
    EXPECT_FALSE(l.modules[0].May(Writable::Offset2));
    // Defaults where nothing is given: 9600 8N1, five seconds, no writes.
    const ModuleConfig& m = l.modules[1];
    EXPECT_EQ(m.intervalSeconds, 5);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(c.config.lines[1].baud, 9600);
    EXPECT_EQ(c.config.lines[1].parity, LineParity::None);
    EXPECT_EQ(c.config.ClientId(), "tk52-gateway-hall-2");
    // Counted over all lines: two on the first and one on the second.
    EXPECT_EQ(c.config.ModuleCount(), 3u);
}

// No port is given here; ca_file alone moves the default to 8883, the registered port of MQTT over
// TLS. A port given in the file would hide what is tested.
TEST(GatewayConfig, TlsTakesItsOwnPortByDefault) {
    const auto c = ParseConfig("name = \"a\"\n[broker]\nca_file = \"/ca.pem\"\n[[line]]\nport = \"COM3\"\n"
                               "[[line.module]]\nstation = 1\nname = \"m\"\n",
                               "t.toml");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.config.broker.Port(), 8883);
}

struct BadCase {
    const char* what;
    std::string text;
    // Counted from 1. For a key that is absent, it is the line of the table's header, or 1 at the
    // top level.
    int line;
    // The dotted path, with tables and list items counted from 1, as in line[1].module[2].name;
    // empty for a syntax error, which belongs to no key.
    const char* key;
    const char* says;  // part of the message
};

// A line and one module, with `module` appended to the module's table and
// `line` to the line's.
std::string File(const std::string& top, const std::string& line = "", const std::string& module = "") {
    return "name = \"hall\"\n" + top +  // line 1 and on
           "[[line]]\nport = \"/dev/ttyUSB0\"\n" + line + "[[line.module]]\nstation = 1\nname = \"m1\"\n" +
           module;
}

TEST(GatewayConfig, EachMistakeIsNamedByLineAndKey) {
    const std::vector<BadCase> cases = {
        {"syntax", "name = \"x\nport = 3\n", 1, "", "string"},
        {"unknown key", File("colour = 3\n"), 2, "colour", "unknown key"},
        {"typo in a module", File("", "", "intervall = 5\n"), 7, "line[1].module[1].intervall", "unknown key"},
        {"name with a slash", "name = \"a/b\"\n" + File("").substr(File("").find('\n') + 1), 1, "name", "letters, digits"},
        {"broker port", File("[broker]\nport = 70000\n"), 3, "broker.port", "1 to 65535"},
        {"port as text", File("[broker]\nport = \"1883\"\n"), 3, "broker.port", "whole number"},
        {"prefix with a wildcard", File("[broker]\nprefix = \"tk52/#\"\n"), 3, "broker.prefix", "'+', '#'"},
        {"journal bound", File("[broker]\njournal_max_mb = 0\n"), 3, "broker.journal_max_mb", "above 0"},
        {"discovery", File("[broker]\ndiscovery = \"yes\"\n"), 3, "broker.discovery", "true or false"},
        {"password inline", File("[broker]\nuser = \"u\"\npassword = \"secret\"\n"), 4, "broker.password",
         "password_file"},
        {"password file alone", File("[broker]\npassword_file = \"/p\"\n"), 3, "broker.password_file", "user"},
        {"certificate without key", File("[broker]\nca_file = \"/ca\"\ncert_file = \"/c\"\n"), 4,
         "broker.cert_file", "both cert_file and key_file"},
        {"rate", File("", "baud = 9601\n"), 4, "line[1].baud", "9600"},
        {"43000 is no rate", File("", "baud = 43000\n"), 4, "line[1].baud", "must be one of"},
        {"parity", File("", "parity = \"mark\"\n"), 4, "line[1].parity", "\"none\", \"odd\" or \"even\""},
        {"stop bits", File("", "stop = 3\n"), 4, "line[1].stop", "1 to 2"},
        {"no such port form", File("", "port2 = 1\n"), 4, "line[1].port2", "unknown key"},
        {"station 0", File("", "", "station = 0\n").replace(File("").find("station = 1\n"), 12, ""), 6,
         "line[1].module[1].station", "1 to 247"},
        {"interval 0", File("", "", "interval = 0\n"), 7, "line[1].module[1].interval", "above 0"},
        {"interval too short", File("", "", "interval = 0.01\n"), 7, "line[1].module[1].interval", "0.05"},
        {"writes a station", File("", "", "writes = [\"offset2\", \"station\"]\n"), 7,
         "line[1].module[1].writes[2]", "never written from the broker"},
        {"writes the rate", File("", "", "writes = [\"baud\"]\n"), 7, "line[1].module[1].writes[1]",
         "never written"},
        {"writes nonsense", File("", "", "writes = [\"colour\"]\n"), 7, "line[1].module[1].writes[1]",
         "no setting"},
        {"writes not a list", File("", "", "writes = \"offset1\"\n"), 7, "line[1].module[1].writes", "list"},
        {"station twice", File("", "", "[[line.module]]\nstation = 1\nname = \"m2\"\n"), 8,
         "line[1].module[2].station", "twice"},
        {"name twice", File("", "", "[[line.module]]\nstation = 2\nname = \"m1\"\n"), 9,
         "line[1].module[2].name", "used twice"},
        {"port twice", File("", "", "[[line]]\nport = \"/dev/ttyUSB0\"\n[[line.module]]\nstation = 1\nname = \"x\"\n"),
         8, "line[2].port", "another line"},
        {"no lines", "name = \"hall\"\n", 1, "line", "nothing to read"},
        {"line without modules", "name = \"hall\"\n[[line]]\nport = \"/dev/ttyS0\"\n", 2, "line[1].module",
         "at least one"},
        {"missing name", "[[line]]\nport = \"/dev/ttyS0\"\n[[line.module]]\nstation = 1\nname = \"a\"\n", 1,
         "name", "missing"},
        {"module without a name", File("").replace(File("").find("name = \"m1\"\n"), 12, ""), 4,
         "line[1].module[1].name", "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedConfig got = ParseConfig(c.text, "g.toml");
        // Fatal: a text that parses without error ends the whole test, and the cases after it do
        // not run.
        ASSERT_FALSE(got.ok()) << c.text;
        bool found = false;
        std::string all;
        for (const auto& e : got.errors) {
            all += FormatError("g.toml", e) + "\n";
            // Line, key and wording must match in the same error. Other errors beside it are
            // allowed, since one mistake may bring more.
            if (e.line == c.line && e.key == c.key && e.message.find(c.says) != std::string::npos) found = true;
        }
        EXPECT_TRUE(found) << "wanted line " << c.line << " key " << c.key << " saying " << c.says
                           << ", got:\n" << all;
    }
}

TEST(GatewayConfig, EveryMistakeOfAFileIsReportedInLineOrder) {
    const LoadedConfig got =
        ParseConfig(File("colour = 1\n[broker]\nport = 0\n", "baud = 7\n", "interval = -1\n"), "g.toml");
    // An exact count: no mistake may be dropped, and none may cause a second message.
    ASSERT_EQ(got.errors.size(), 4u);
    // The full printed form: file, line, key and message, parted by colons.
    EXPECT_EQ(FormatError("g.toml", got.errors[0]), "g.toml:2: colour: unknown key");
    EXPECT_EQ(got.errors[1].key, "broker.port");
    EXPECT_EQ(got.errors[2].key, "line[1].baud");
    EXPECT_EQ(got.errors[3].key, "line[1].module[1].interval");
    EXPECT_LT(got.errors[0].line, got.errors[1].line);
    EXPECT_LT(got.errors[2].line, got.errors[3].line);
}

TEST(GatewayConfig, FilesItNamesMustBeReadable) {
    // A folder left by an earlier run does no harm: create_directories accepts it, and the file is
    // written anew.
    const auto dir = std::filesystem::temp_directory_path() / "tk52-gateway-config-test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "g.toml";
    {
        // ca_file names the configuration file itself, which surely exists, so password_file is
        // the one path that fails. The user is given because a password file without one is a
        // mistake of its own. The temporary stream closes at the end of the statement, so the text
        // is on disk before it is loaded.
        std::ofstream(path) << File("[broker]\nuser = \"u\"\npassword_file = \"" + (dir / "none").string() +
                                    "\"\nca_file = \"" + path.string() + "\"\n");
    }
    const LoadedConfig got = LoadConfig(path.string());
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_EQ(got.errors[0].key, "broker.password_file");
    EXPECT_EQ(got.errors[0].line, 4);
    EXPECT_NE(got.errors[0].message.find("cannot read"), std::string::npos);
    // With the file itself absent there is neither line nor key to name, and the formatted error
    // leaves both out. Its prefix is the name handed to FormatError, not the path that was loaded.
    const LoadedConfig missing = LoadConfig((dir / "absent.toml").string());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(FormatError("absent.toml", missing.errors[0]), "absent.toml: cannot read the file");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tk52::gateway
